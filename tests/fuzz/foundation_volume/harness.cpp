// The Foundation's volume and file lookup, and its file walk, over flash contents of
// any shape. A volume the image builder made and left alone must be opened and each of
// its files found and walked at the place the builder put it; any damage to it, or raw bytes, may make lookups fail
// but never read outside the image (handed over in a block of its exact size) nor give
// a file that does not lie whole inside the volume under the name asked for.
//
// Input: U8 mode (bit 0: built volume). Raw: Blob image. Built: U8 shape (erase
// polarity, extension header, length), U8 file count, per file U8 name, U8 kind, Blob
// data; then U8 patch count (bit 7: header checksum fixed after) and per patch U16
// offset, U8 value.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "foundation/internal.h"
#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/flash_image.h"

namespace {

constexpr const char *HARNESS = "foundation_volume";

const EFI_GUID NAMES[] = {
    {0xC91C3C17, 0xFC74, 0x46E5, {0xBD, 0xBE, 0x6F, 0x48, 0x6A, 0x5A, 0x9F, 0x3C}},
    {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
    {0xA5A5A5A5, 0x0000, 0xFFFF, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
    {0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
};
constexpr EFI_FV_FILETYPE TYPES[] = {EFI_FV_FILETYPE_RAW, EFI_FV_FILETYPE_FREEFORM,
                                     EFI_FV_FILETYPE_PEIM, EFI_FV_FILETYPE_FFS_PAD};

struct Built {
  fuzz::Bytes Image;
  std::vector<flash_image::FfsFile> Files;
  std::vector<uint32_t> Offsets;
  bool Intact = false;
};

bool Build(fuzz::Reader &In, Built &Out) {
  const uint8_t Shape = In.U8();
  flash_image::Volume V;
  V.ErasePolarity = (Shape & 1) != 0;
  if ((Shape & 2) != 0) V.FvName = NAMES[1];
  V.Length = 0x1000u << ((Shape >> 2) % 3);
  const unsigned Count = In.U8() % 6;
  for (unsigned I = 0; I < Count; I++) {
    const uint8_t Name = In.U8(), Kind = In.U8();
    fuzz::Bytes Data = In.Blob(0x300);
    flash_image::FfsFile F =
        flash_image::RawFile(NAMES[Name % 4], Data, TYPES[Kind % 4 == 3 && (Kind & 0x80) == 0 ? 0 : Kind % 4]);
    if ((Kind & 0x10) != 0) F.Attributes |= FFS_ATTRIB_CHECKSUM;
    F.Large = (Kind & 0x60) == 0x60;
    Out.Files.push_back(F);
  }
  V.Files = Out.Files;
  try {
    Out.Image = flash_image::BuildVolume(V, &Out.Offsets);
  } catch (const std::exception &) {
    return false;  // the files do not fit: nothing to look at
  }
  const uint8_t PatchSelector = In.U8();
  const unsigned Patches = PatchSelector % 5;
  Out.Intact = Patches == 0;
  for (unsigned I = 0; I < Patches; I++) {
    const uint16_t At = In.U16();
    Out.Image[At % Out.Image.size()] = In.U8();
  }
  // Bit 7: the header checksum made good again, so that only the patched fields are wrong.
  if ((PatchSelector & 0x80) != 0) flash_image::FixHeaderChecksum(Out.Image.data(), Out.Image.size());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  Built B;
  if ((In.U8() & 1) == 0) {
    B.Image = In.Blob(0x4000);
    if (B.Image.empty()) return 0;
  } else if (!Build(In, B)) {
    return 0;
  }
  bench::Workbench Bench;
  const UINT8 *Base = Bench.GiveFlashImage(B.Image, {0});
  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  EFI_PEI_FV_HANDLE Volume = nullptr;
  const EFI_STATUS Opened = (*Services)->FfsFindNextVolume(Services, 0, &Volume);
  FUZZ_CHECK(HARNESS, !B.Intact || Opened == EFI_SUCCESS, "a volume the builder made was not opened");
  EFI_PEI_FV_HANDLE Second = nullptr;
  FUZZ_CHECK(HARNESS, (*Services)->FfsFindNextVolume(Services, 1, &Second) == EFI_NOT_FOUND,
             "a second volume where there is none");
  if (EFI_ERROR(Opened)) return 0;
  FUZZ_CHECK(HARNESS, Volume == Base, "the volume handle is not the volume's base");
  uint64_t Length = 0;
  std::memcpy(&Length, Base + offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength), sizeof(Length));
  FUZZ_CHECK(HARNESS, Length <= B.Image.size(), "a volume longer than the image was opened");
  for (const EFI_GUID &Name : NAMES) {
    EFI_PEI_FILE_HANDLE File = nullptr;
    const EFI_STATUS Found = (*Services)->FfsFindFileByName(&Name, Volume, &File);
    const UINT8 *At = static_cast<const UINT8 *>(File);
    if (!EFI_ERROR(Found)) {
      FUZZ_CHECK(HARNESS, At >= Base + sizeof(EFI_FIRMWARE_VOLUME_HEADER) &&
                              At + sizeof(EFI_FFS_FILE_HEADER) <= Base + Length,
                 "a file outside the volume");
      FUZZ_CHECK(HARNESS, std::memcmp(At, &Name, sizeof(Name)) == 0, "a file of another name");
    }
    if (!B.Intact) continue;
    // The first file of that name that is no pad file, where the builder put it.
    const UINT8 *Want = nullptr;
    for (size_t I = 0; I < B.Files.size() && Want == nullptr; I++) {
      if (std::memcmp(&B.Files[I].Name, &Name, sizeof(Name)) == 0 && B.Files[I].Type != EFI_FV_FILETYPE_FFS_PAD) {
        Want = Base + B.Offsets[I];
      }
    }
    FUZZ_CHECK(HARNESS, (Found == EFI_SUCCESS ? At : nullptr) == Want,
               "file lookup in an intact volume: found " + std::to_string(Found == EFI_SUCCESS));
  }
  // The walk the dispatcher makes: every file whole inside the volume, in order, and for
  // an intact volume the builder's files that are no pad files.
  std::vector<const UINT8 *> Walked;
  UINT32 Cursor = 0, FileSize = 0, HeaderSize = 0;
  while (const UINT8 *Next = FoundationNextFile(&Bench.Foundation(), 0, &Cursor, &FileSize, &HeaderSize)) {
    FUZZ_CHECK(HARNESS, Walked.size() < 4096 && (Walked.empty() || Next > Walked.back()), "the file walk does not end");
    FUZZ_CHECK(HARNESS, Next >= Base + sizeof(EFI_FIRMWARE_VOLUME_HEADER) && HeaderSize <= FileSize &&
                            Next + FileSize <= Base + Length,
               "a walked file outside the volume");
    Walked.push_back(Next);
  }
  if (B.Intact) {
    std::vector<const UINT8 *> Want;
    for (size_t I = 0; I < B.Files.size(); I++) {
      if (B.Files[I].Type != EFI_FV_FILETYPE_FFS_PAD) Want.push_back(Base + B.Offsets[I]);
    }
    FUZZ_CHECK(HARNESS, Walked == Want, "the file walk of an intact volume");
  }
  // A handle that is not one of the Foundation's volumes is refused, not read.
  EFI_PEI_FILE_HANDLE File = nullptr;
  FUZZ_CHECK(HARNESS, (*Services)->FfsFindFileByName(&NAMES[0], const_cast<UINT8 *>(Base) + 8, &File) == EFI_NOT_FOUND,
             "a foreign volume handle was searched");
  return 0;
}
