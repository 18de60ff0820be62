// PI firmware volumes: header, block map, optional extension header, files.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

namespace {
constexpr uint32_t FILE_ALIGNMENT = 8;
// The fixed header, one block-map entry and the terminating entry.
constexpr uint16_t HEADER_LENGTH =
    offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);

uint32_t Align(uint32_t Offset, uint32_t To) { return (Offset + To - 1) & ~(To - 1); }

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
  Header.Attributes = V.Attributes | (V.ErasePolarity ? EFI_FVB2_ERASE_POLARITY : 0);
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
  for (const FfsFile &File : V.Files) {
    Offset = Align(Offset, FILE_ALIGNMENT);
    const Bytes Data = FileBytes(File, V.ErasePolarity);
    if (Offset > V.Length || Data.size() > V.Length - Offset) {
      throw std::length_error("files do not fit the volume");
    }
    std::memcpy(Out.data() + Offset, Data.data(), Data.size());
    if (FileOffsets != nullptr) FileOffsets->push_back(Offset);
    Offset += static_cast<uint32_t>(Data.size());
  }
  return Out;
}

}  // namespace flash_image
