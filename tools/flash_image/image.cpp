// A flash image: erased bytes with volumes and other data placed at given offsets, and
// the damage tests do to a volume.
#include <cstring>
#include <stdexcept>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

size_t Image::AddVolume(uint32_t Offset, const Volume &V) {
  // The image is mapped at a 64 KB multiple, so an aligned offset is an aligned address.
  if (Offset % VolumeAlignment(V) != 0) throw std::invalid_argument("volume offset off its alignment");
  std::vector<uint32_t> FileOffsets;
  const Bytes Built = BuildVolume(V, &FileOffsets);
  // Place throws when the volume does not fit, before Offsets or Files change, so a failed call
  // leaves no half-recorded volume.
  Place(Offset, Built);
  Offsets.push_back(Offset);
  std::vector<PlacedFile> Placed;
  // BuildVolume reports offsets within the volume; adding Offset makes them image offsets. A file
  // at 0x48 in a volume at 0xF0000 is recorded at 0xF0048.
  for (size_t I = 0; I < V.Files.size(); I++) Placed.push_back({V.Files[I].Name, Offset + FileOffsets[I]});
  Files.push_back(std::move(Placed));
  return Offsets.size() - 1;
}

void Image::Place(uint32_t Offset, const Bytes &Data) {
  // The first test keeps the subtraction from wrapping, and no sum of offset and size is formed
  // that could overflow. Empty data at the very end is accepted.
  if (Offset > Content.size() || Data.size() > Content.size() - Offset) {
    throw std::out_of_range("data does not fit the image");
  }
  std::memcpy(Content.data() + Offset, Data.data(), Data.size());
}

std::optional<uint32_t> Image::FileOffset(size_t Index, const EFI_GUID &Name) const {
  // An unknown Index throws std::out_of_range; when several files share a name, the first one
  // placed is found.
  for (const PlacedFile &F : Files.at(Index)) {
    if (std::memcmp(&F.Name, &Name, sizeof(EFI_GUID)) == 0) return F.Offset;
  }
  return std::nullopt;
}

uint8_t *Image::VolumeAt(size_t Index) { return Content.data() + Offsets.at(Index); }

void Image::Finish(size_t Index, Checksum C) {
  if (C == Checksum::Recompute) {
    FixHeaderChecksum(VolumeAt(Index), Content.size() - Offsets.at(Index));
  }
}

void Image::CorruptSignature(size_t Index, Checksum C) {
  // Inverting the first signature byte always changes it, and a second call restores it.
  VolumeAt(Index)[offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature)] ^= 0xFF;
  Finish(Index, C);
}

void Image::SetFvLength(size_t Index, uint64_t Length, Checksum C) {
  // Only the header field changes; the volume's bytes and the recorded offsets stay as built.
  std::memcpy(VolumeAt(Index) + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength), &Length, 8);
  Finish(Index, C);
}

void Image::SetHeaderLength(size_t Index, uint16_t Length, Checksum C) {
  std::memcpy(VolumeAt(Index) + offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), &Length, 2);
  // The checksum runs over HeaderLength bytes, so Recompute sums over the new length, limited to
  // what is left of the image.
  Finish(Index, C);
}

void Image::SetExtHeaderOffset(size_t Index, uint16_t Offset, Checksum C) {
  std::memcpy(VolumeAt(Index) + offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset), &Offset, 2);
  Finish(Index, C);
}

void Image::SetAttributes(size_t Index, UINT32 Attributes, Checksum C) {
  std::memcpy(VolumeAt(Index) + offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes), &Attributes, 4);
  Finish(Index, C);
}

void Image::PatchVolume(size_t Index, uint32_t Offset, const Bytes &Data, Checksum C) {
  // File checksums are not renewed; Recompute touches only the volume header's.
  Place(Offsets.at(Index) + Offset, Data);
  Finish(Index, C);
}

}  // namespace flash_image
