// FfsFindNextVolume and FfsFindFileByName over built flash images. The workbench keeps
// the image in a heap block of exactly its size, and the volumes of the malformed cases
// end where the image ends, so any read past a volume trips the sanitizer build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "tools/workbench/workbench.h"
#include "tests/support/case_name.h"

namespace {

using flash_image::Bytes;
using flash_image::FfsFile;
using flash_image::Image;
using flash_image::RawFile;

constexpr EFI_GUID FILE_A = {0xC91C3C17, 0xFC74, 0x46E5, {0xBD, 0xBE, 0x6F, 0x48, 0x6A, 0x5A, 0x9F, 0x3C}};
constexpr EFI_GUID FILE_B = {0x0B0B0B0B, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID FILE_C = {0x0C0C0C0C, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};

struct Lookup {
  EFI_STATUS Status;
  const UINT8 *File;
};

Lookup FindFile(bench::Workbench &Bench, const EFI_GUID &Name, EFI_PEI_FV_HANDLE Volume) {
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FILE_HANDLE File = nullptr;
  const EFI_STATUS Status = (*S)->FfsFindFileByName(&Name, Volume, &File);
  return {Status, static_cast<const UINT8 *>(File)};
}

Lookup FindInVolume(bench::Workbench &Bench, UINTN Instance, const EFI_GUID &Name) {
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FV_HANDLE Volume = nullptr;
  const EFI_STATUS Status = (*S)->FfsFindNextVolume(S, Instance, &Volume);
  if (EFI_ERROR(Status)) return {Status, nullptr};
  return FindFile(Bench, Name, Volume);
}

TEST(FirmwareVolumes, InstancesAreTheVolumesGivenAndFilesAreFoundByName) {
  Image Flash(0x30000);
  Flash.AddVolume(0x20000, {.Length = 0x10000, .Files = {RawFile(FILE_A, {1, 2, 3})}});
  Flash.AddVolume(0x0000, {.Length = 0x8000, .Files = {RawFile(FILE_B, {4}), RawFile(FILE_C, {5})}});
  bench::Workbench Bench;
  const UINT8 *Copy = Bench.GiveFlashImage(Flash);
  const EFI_PEI_SERVICES **S = Bench.PeiServices();

  EFI_PEI_FV_HANDLE Volume = nullptr;
  ASSERT_EQ((*S)->FfsFindNextVolume(S, 0, &Volume), EFI_SUCCESS);
  EXPECT_EQ(Volume, Copy + 0x20000);  // instance 0 is the boot firmware volume
  ASSERT_EQ((*S)->FfsFindNextVolume(S, 1, &Volume), EFI_SUCCESS);
  EXPECT_EQ(Volume, Copy);
  EXPECT_EQ((*S)->FfsFindNextVolume(S, 2, &Volume), EFI_NOT_FOUND);
  EXPECT_EQ((*S)->FfsFindNextVolume(S, 0, nullptr), EFI_INVALID_PARAMETER);

  // The handle is the address of the file's FFS header in the image.
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).File, Copy + *Flash.FileOffset(0, FILE_A));
  EXPECT_EQ(FindInVolume(Bench, 1, FILE_C).File, Copy + *Flash.FileOffset(1, FILE_C));
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_B).Status, EFI_NOT_FOUND);  // in the other volume

  const auto Calls = Bench.CallsOf(FoundationFfsFindFileByName);
  ASSERT_EQ(Calls.size(), 3u);
  EXPECT_EQ(Calls[0].Guids[0], FILE_A);
  EXPECT_EQ(Calls[0].Argument, Copy + 0x20000);
  EXPECT_EQ(Calls[2].Status, EFI_NOT_FOUND);
}

TEST(FirmwareVolumes, BadArgumentsAndForeignVolumesReadNothing) {
  Image Flash(0x10000);
  Flash.AddVolume(0, {.Length = 0x10000, .Files = {RawFile(FILE_A, {1})}});
  bench::Workbench Bench;
  Bench.GiveFlashImage(Flash);
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FILE_HANDLE File = nullptr;
  EXPECT_EQ((*S)->FfsFindFileByName(nullptr, Bench.Volume(0), &File), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*S)->FfsFindFileByName(&FILE_A, nullptr, &File), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*S)->FfsFindFileByName(&FILE_A, Bench.Volume(0), nullptr), EFI_INVALID_PARAMETER);
  // An address that is not one of the volumes given (here, one byte into the volume).
  auto *Inside = static_cast<UINT8 *>(Bench.Volume(0)) + 1;
  EXPECT_EQ((*S)->FfsFindFileByName(&FILE_A, Inside, &File), EFI_NOT_FOUND);
  EXPECT_EQ(File, nullptr);
}

// The same volume content under both erase polarities: the state bits, free space and
// padding read the same way.
class ErasePolarity : public testing::TestWithParam<bool> {};

TEST_P(ErasePolarity, FileStatesPaddingAndLargeHeadersAreReadThroughThePolarity) {
  FfsFile Deleted = RawFile(FILE_A, {0xD0});
  Deleted.State |= EFI_FILE_DELETED;
  FfsFile Unfinished = RawFile(FILE_A, {0xD1});  // header written, data not yet
  Unfinished.State = EFI_FILE_HEADER_CONSTRUCTION | EFI_FILE_HEADER_VALID;
  FfsFile Updating = RawFile(FILE_B, {0xB0});
  Updating.State |= EFI_FILE_MARKED_FOR_UPDATE;
  FfsFile Large = RawFile(FILE_C, Bytes(0x40, 0xC0));
  Large.Large = true;
  flash_image::Volume V{.Length = 0x4000, .ErasePolarity = GetParam()};
  V.Files = {Deleted, Unfinished, flash_image::PadFile(0x100), RawFile(FILE_A, {0xA0}),
             Updating, Large};
  Image Flash(0x4000);
  Flash.AddVolume(0, V);
  bench::Workbench Bench;
  const UINT8 *Copy = Bench.GiveFlashImage(Flash);

  const Lookup A = FindInVolume(Bench, 0, FILE_A);
  ASSERT_EQ(A.Status, EFI_SUCCESS);
  EXPECT_EQ(A.File[sizeof(EFI_FFS_FILE_HEADER)], 0xA0);  // neither the deleted nor the unfinished
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_B).Status, EFI_SUCCESS);
  const Lookup C = FindInVolume(Bench, 0, FILE_C);
  ASSERT_EQ(C.Status, EFI_SUCCESS);
  EXPECT_EQ(C.File, Copy + *Flash.FileOffset(0, FILE_C));
  EXPECT_EQ(C.File[sizeof(EFI_FFS_FILE_HEADER2)], 0xC0);
  EXPECT_EQ(reinterpret_cast<UINTN>(C.File) % 8, reinterpret_cast<UINTN>(Copy) % 8);
}

TEST_P(ErasePolarity, StateBitsAreReadOnlyWithTheVolumesOwnPolarity) {
  Image Flash(0x4000);
  Flash.AddVolume(0, {.Length = 0x4000, .ErasePolarity = GetParam(), .Files = {RawFile(FILE_A, {1})}});
  Flash.SetAttributes(0, GetParam() ? 0 : EFI_FVB2_ERASE_POLARITY);
  bench::Workbench Bench;
  Bench.GiveFlashImage(Flash);
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(Both, ErasePolarity, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &Info) {
                           return Info.param ? "Ones" : "Zeros";
                         });

// Rewrites the header of the file at Offset of the image and makes its header checksum
// hold again, so that only the edited field is wrong.
void RewriteFileHeader(Image &Flash, uint32_t Offset, size_t HeaderSize,
                       const std::function<void(Bytes &)> &Edit) {
  Bytes Header(Flash.Data().begin() + Offset, Flash.Data().begin() + Offset + HeaderSize);
  Edit(Header);
  Header[offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] = 0;
  UINT8 Sum = 0;
  for (size_t I = 0; I < HeaderSize; I++) {
    if (I != offsetof(EFI_FFS_FILE_HEADER, State) && I != offsetof(EFI_FFS_FILE_HEADER, FileChecksum)) {
      Sum = static_cast<UINT8>(Sum + Header[I]);
    }
  }
  Header[offsetof(EFI_FFS_FILE_HEADER, HeaderChecksum)] = static_cast<UINT8>(0x100 - Sum);
  Flash.Place(Offset, Header);
}

TEST(FfsFiles, DamagedDataIsPassedOverAndADamagedHeaderEndsTheSearch) {
  FfsFile Checked = RawFile(FILE_A, {1, 2, 3, 4});
  Checked.Attributes = FFS_ATTRIB_CHECKSUM;
  Image Flash(0x4000);
  Flash.AddVolume(0, {.Length = 0x4000, .Files = {Checked, RawFile(FILE_B, {5}), RawFile(FILE_C, {6})}});
  {
    bench::Workbench Bench;
    Bench.GiveFlashImage(Flash);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_SUCCESS);  // the checksum holds
  }
  Image DataDamaged = Flash;
  DataDamaged.Place(*Flash.FileOffset(0, FILE_A) + sizeof(EFI_FFS_FILE_HEADER), {0x99});
  Image HeaderDamaged = Flash;
  HeaderDamaged.Place(*Flash.FileOffset(0, FILE_B) + offsetof(EFI_FFS_FILE_HEADER, Type),
                      {EFI_FV_FILETYPE_FREEFORM});
  {
    bench::Workbench Bench;
    Bench.GiveFlashImage(DataDamaged);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_NOT_FOUND);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_C).Status, EFI_SUCCESS);
  }
  {
    bench::Workbench Bench;
    Bench.GiveFlashImage(HeaderDamaged);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_SUCCESS);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_B).Status, EFI_NOT_FOUND);
    EXPECT_EQ(FindInVolume(Bench, 0, FILE_C).Status, EFI_NOT_FOUND);  // its size is not trusted
  }
}

// Damage that leaves a volume whose header cannot be trusted: it is not offered as an
// instance, and a search in it fails, without a read outside the image.
struct BrokenVolume {
  const char *Name;
  std::function<void(Image &)> Damage;
};

class BrokenVolumes : public testing::TestWithParam<BrokenVolume> {};

TEST_P(BrokenVolumes, AreRefusedWithoutReadingOutsideTheImage) {
  Image Flash(0x2000);
  Flash.AddVolume(0, {.Length = 0x2000, .Files = {RawFile(FILE_A, {1})}});
  GetParam().Damage(Flash);
  bench::Workbench Bench;
  const UINT8 *Copy = Bench.GiveFlashImage(Flash);
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FV_HANDLE Volume = nullptr;
  EXPECT_EQ((*S)->FfsFindNextVolume(S, 0, &Volume), EFI_NOT_FOUND);
  EXPECT_EQ(Volume, nullptr);
  EXPECT_EQ(FindFile(Bench, FILE_A, const_cast<UINT8 *>(Copy)).Status, EFI_VOLUME_CORRUPTED);
}

void PrintTo(const BrokenVolume &B, std::ostream *Out) { *Out << B.Name; }

using Sum = Image::Checksum;
const BrokenVolume BROKEN_VOLUMES[] = {
    {"Signature", [](Image &F) { F.CorruptSignature(0); }},
    {"FvLengthBeyondImage", [](Image &F) { F.SetFvLength(0, 0x2008); }},
    {"FvLengthAbove4G", [](Image &F) { F.SetFvLength(0, 0x100002000ull); }},
    {"FvLengthShorterThanHeader", [](Image &F) { F.SetFvLength(0, 0x40); }},
    {"HeaderLengthBeyondFvLength", [](Image &F) { F.SetHeaderLength(0, 0x2010); }},
    {"HeaderLengthBelowBlockMap", [](Image &F) { F.SetHeaderLength(0, 0x38); }},
    {"HeaderLengthOdd", [](Image &F) { F.SetHeaderLength(0, 0x49); }},
    {"StaleChecksum", [](Image &F) { F.SetAttributes(0, 0, Sum::Stale); }},
    {"ExtHeaderBeyondFvLength", [](Image &F) { F.SetExtHeaderOffset(0, 0x1FF0); }},
    // Past FvLength, and past the image: FvLength - ExtHeaderOffset would wrap.
    {"ExtHeaderPastTheVolumeEnd", [](Image &F) { F.SetExtHeaderOffset(0, 0xFFF0); }},
    {"FileSystemUnknown", [](Image &F) { F.PatchVolume(0, 16, {0x11}, Sum::Recompute); }},
    {"Revision", [](Image &F) { F.PatchVolume(0, 55, {1}, Sum::Recompute); }},
    {"BlockMapUnterminated", [](Image &F) { F.PatchVolume(0, 64, {1}, Sum::Recompute); }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenVolumes, testing::ValuesIn(BROKEN_VOLUMES),
                         CaseName{});

TEST(BrokenVolumes, AHeaderCutShortByTheImageEndIsRefused) {
  Image Full(0x1000);
  Full.AddVolume(0, {.Length = 0x1000});
  // The image ends 40 bytes into the volume header: its signature is beyond the end.
  bench::Workbench Bench;
  Bytes Truncated(0x800 + 40, 0xFF);
  std::copy(Full.Data().begin(), Full.Data().begin() + 40, Truncated.begin() + 0x800);
  const UINT8 *Copy = Bench.GiveFlashImage(Truncated, {0x800});
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_PEI_FV_HANDLE Volume = nullptr;
  EXPECT_EQ((*S)->FfsFindNextVolume(S, 0, &Volume), EFI_NOT_FOUND);
  EXPECT_EQ(FindFile(Bench, FILE_A, const_cast<UINT8 *>(Copy + 0x800)).Status, EFI_VOLUME_CORRUPTED);
}

// A sound volume header over a file header that lies: the file is not offered, the
// files after it are out of reach, and nothing beyond FvLength is read (the image ends
// there). The file carries a data checksum, so taking its size on trust would read on.
struct BrokenFile {
  const char *Name;
  size_t HeaderSize;
  std::function<void(Bytes &)> Edit;
};

class BrokenFiles : public testing::TestWithParam<BrokenFile> {};

TEST_P(BrokenFiles, EndTheSearchWithinTheVolume) {
  FfsFile Lying = RawFile(FILE_A, Bytes(16, 0x55));
  Lying.Attributes = FFS_ATTRIB_CHECKSUM;
  Lying.Large = GetParam().HeaderSize == sizeof(EFI_FFS_FILE_HEADER2);
  Image Flash(0x1000);
  Flash.AddVolume(0, {.Length = 0x1000, .Files = {Lying, RawFile(FILE_B, {1})}});
  RewriteFileHeader(Flash, *Flash.FileOffset(0, FILE_A), GetParam().HeaderSize, GetParam().Edit);
  bench::Workbench Bench;
  Bench.GiveFlashImage(Flash);
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_NOT_FOUND);
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_B).Status, EFI_NOT_FOUND);
}

void PrintTo(const BrokenFile &B, std::ostream *Out) { *Out << B.Name; }

void SetSize24(Bytes &H, uint32_t Size) {
  H[20] = static_cast<UINT8>(Size);
  H[21] = static_cast<UINT8>(Size >> 8);
  H[22] = static_cast<UINT8>(Size >> 16);
}

void SetExtendedSize(Bytes &H, uint32_t Size) { std::memcpy(H.data() + 24, &Size, 4); }

const BrokenFile BROKEN_FILES[] = {
    {"SizeZero", 24, [](Bytes &H) { SetSize24(H, 0); }},
    {"SizeBelowHeader", 24, [](Bytes &H) { SetSize24(H, 23); }},
    {"SizeOneBeyondVolume", 24, [](Bytes &H) { SetSize24(H, 0x1000 - 0x48 + 1); }},
    {"SizeFarBeyondVolume", 24, [](Bytes &H) { SetSize24(H, 0xFFFFFF); }},
    {"LargeSizeBeyondVolume", 28, [](Bytes &H) { SetExtendedSize(H, 0xFFFFFFF0); }},
    {"LargeSizeBelowHeader", 28, [](Bytes &H) { SetExtendedSize(H, 24); }},
    {"StateReservedBitsSet", 24, [](Bytes &H) { H[23] = 0x38; }},
    {"StateNeverWritten", 24, [](Bytes &H) { H[23] = 0xFF; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, BrokenFiles, testing::ValuesIn(BROKEN_FILES),
                         CaseName{});

TEST(FfsFiles, AHeaderCutByTheVolumeEndIsNotRead) {
  // Free space is erased up to the last 16 bytes, which hold something that is not.
  Image Flash(0x1000);
  Flash.AddVolume(0, {.Length = 0x1000, .Files = {RawFile(FILE_B, {1})}});
  Flash.Place(0x1000 - 16, Bytes(16, 0x00));
  bench::Workbench Bench;
  Bench.GiveFlashImage(Flash);
  EXPECT_EQ(FindInVolume(Bench, 0, FILE_A).Status, EFI_NOT_FOUND);
}

}  // namespace
