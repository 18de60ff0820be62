// PI firmware volumes: header, block map, optional extension header, files.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/pe32_rebase.h"

namespace flash_image {

namespace {
constexpr uint32_t FILE_ALIGNMENT = 8;
// The fixed header, one block-map entry and the terminating entry.
constexpr uint16_t HEADER_LENGTH =
    offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);

uint32_t Align(uint32_t Offset, uint32_t To) { return (Offset + To - 1) & ~(To - 1); }

unsigned Log2(uint32_t PowerOfTwo) {
  unsigned Bits = 0;
  while ((1u << Bits) < PowerOfTwo) Bits++;
  return Bits;
}

// The volume's attributes with its erase polarity and a base alignment that covers its
// files.
UINT32 AttributesOf(const Volume &V) {
  const UINT32 Need = Log2(VolumeAlignment(V)) << EFI_FVB2_ALIGNMENT_SHIFT;
  const UINT32 Given = V.Attributes & EFI_FVB2_ALIGNMENT;
  if (Given != 0 && Given < Need) throw std::invalid_argument("volume alignment below its files'");
  return V.Attributes | (Given == 0 ? Need : 0) | (V.ErasePolarity ? EFI_FVB2_ERASE_POLARITY : 0);
}

// Where File goes at or after Offset (8-aligned): there, or further on so that its data
// lies on its alignment with room for a pad file in between.
uint32_t FileStart(uint32_t Offset, const FfsFile &File) {
  const uint32_t Alignment = FileDataAlignment(File.Attributes);
  if (Alignment <= FILE_ALIGNMENT) return Offset;
  // 8-aligned files with 28-byte headers have their data at 4 modulo 8.
  if (File.Large) throw std::invalid_argument("a large file's data cannot be aligned");
  constexpr uint32_t HEADER = sizeof(EFI_FFS_FILE_HEADER);
  uint32_t Start = Align(Offset + HEADER, Alignment) - HEADER;
  while (Start != Offset && Start - Offset < sizeof(EFI_FFS_FILE_HEADER)) Start += Alignment;
  return Start;
}

bool IsVolumeTopFile(const FfsFile &File) {
  return std::memcmp(&File.Name, &EFI_FFS_VOLUME_TOP_FILE_GUID, sizeof(EFI_GUID)) == 0;
}

uint32_t HeaderSize(const FfsFile &File) {
  return File.Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
}

// The Volume Top File ends the volume: it is the last file, after a pad file when the
// files before it leave room.
uint32_t TopFileStart(const Volume &V, size_t Index, uint32_t Offset, const FfsFile &File) {
  if (Index + 1 != V.Files.size()) throw std::invalid_argument("the Volume Top File must be the last file");
  const uint64_t Size = HeaderSize(File) + File.Data.size();
  if (Size > V.Length - Offset) throw std::length_error("files do not fit the volume");
  const auto Start = static_cast<uint32_t>(V.Length - Size);
  if (Start % FILE_ALIGNMENT != 0) throw std::invalid_argument("the Volume Top File cannot start 8-byte aligned");
  if (Start != Offset && Start - Offset < sizeof(EFI_FFS_FILE_HEADER)) {
    throw std::length_error("no room for a pad file before the Volume Top File");
  }
  return Start;
}

// Copies Data to Offset of the volume Out.
void PutFile(Bytes &Out, uint32_t Offset, const Bytes &Data) {
  if (Offset > Out.size() || Data.size() > Out.size() - Offset) {
    throw std::length_error("files do not fit the volume");
  }
  std::memcpy(Out.data() + Offset, Data.data(), Data.size());
}

EFI_GUID FileSystemOf(const Volume &V) {
  if (V.FileSystem) return *V.FileSystem;
  for (const FfsFile &F : V.Files) {
    if (F.Large) return EFI_FIRMWARE_FILE_SYSTEM3_GUID;
  }
  return EFI_FIRMWARE_FILE_SYSTEM2_GUID;
}

// Out holds V.Length bytes.
void WriteHeader(const Volume &V, uint8_t *Out) {
  EFI_FIRMWARE_VOLUME_HEADER Header = {};
  Header.FileSystemGuid = FileSystemOf(V);
  Header.FvLength = V.Length;
  Header.Signature = EFI_FVH_SIGNATURE;
  Header.Attributes = AttributesOf(V);
  Header.HeaderLength = HEADER_LENGTH;
  Header.Revision = EFI_FVH_REVISION;
  const bool Blocks = V.BlockSize != 0 && V.Length % V.BlockSize == 0;
  Header.BlockMap[0] = {Blocks ? V.Length / V.BlockSize : 1, Blocks ? V.BlockSize : V.Length};
  if (V.FvName) Header.ExtHeaderOffset = HEADER_LENGTH;
  std::memcpy(Out, &Header, sizeof(Header));
  std::memset(Out + sizeof(Header), 0, sizeof(EFI_FV_BLOCK_MAP_ENTRY));  // block map ends
  FixHeaderChecksum(Out, V.Length);
}
}  // namespace

uint32_t VolumeAlignment(const Volume &V) {
  uint32_t Alignment = 1;
  for (const FfsFile &F : V.Files) Alignment = std::max(Alignment, FileDataAlignment(F.Attributes));
  return Alignment;
}

void FixHeaderChecksum(uint8_t *Header, size_t Available) {
  auto *Fv = reinterpret_cast<EFI_FIRMWARE_VOLUME_HEADER *>(Header);
  Fv->Checksum = 0;
  uint16_t Sum = 0;
  const size_t Length = std::min<size_t>(Fv->HeaderLength, Available);
  for (size_t I = 0; I + 1 < Length; I += 2) {
    Sum = static_cast<uint16_t>(Sum + (Header[I] | (Header[I + 1] << 8)));
  }
  Fv->Checksum = static_cast<uint16_t>(0x10000 - Sum);
}

Bytes BuildVolume(const Volume &V, std::vector<uint32_t> *FileOffsets) {
  if (V.Length < HEADER_LENGTH) throw std::length_error("volume shorter than its header");
  const uint8_t Erased = V.ErasePolarity ? 0xFF : 0x00;
  Bytes Out(V.Length, Erased);
  WriteHeader(V, Out.data());
  uint32_t Offset = HEADER_LENGTH;
  if (V.FvName) {
    EFI_FIRMWARE_VOLUME_EXT_HEADER Ext = {*V.FvName, sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER)};
    if (Offset + sizeof(Ext) > V.Length) throw std::length_error("no room for the extension header");
    std::memcpy(Out.data() + Offset, &Ext, sizeof(Ext));
    Offset += sizeof(Ext);
  }
  if (FileOffsets != nullptr) FileOffsets->clear();
  for (size_t Index = 0; Index < V.Files.size(); Index++) {
    const FfsFile &File = V.Files[Index];
    Offset = Align(Offset, FILE_ALIGNMENT);
    const uint32_t Start =
        IsVolumeTopFile(File) ? TopFileStart(V, Index, Offset, File) : FileStart(Offset, File);
    if (Start != Offset) PutFile(Out, Offset, FileBytes(PadFile(Start - Offset), V.ErasePolarity));
    Offset = Start;
    const bool Rebase = V.Address.has_value() && ExecutesInPlace(File.Type);
    const Bytes Data = FileBytes(
        Rebase ? RebaseFileImages(File, *V.Address + Offset + HeaderSize(File)) : File,
        V.ErasePolarity);
    PutFile(Out, Offset, Data);
    if (FileOffsets != nullptr) FileOffsets->push_back(Offset);
    Offset += static_cast<uint32_t>(Data.size());
  }
  return Out;
}

}  // namespace flash_image
