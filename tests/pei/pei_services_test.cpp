// The module's way to the PEI Foundation: the pointer below the IDT and the wrappers.
#include "pei/pei_services.h"

#include <gtest/gtest.h>

#include <memory>

#include "tools/workbench/workbench.h"

namespace {

constexpr EFI_GUID SOME_PPI = {0xF13DA2ED, 0x6AFB, 0x45CC, {0xBF, 0x72, 0x55, 0x43, 0x59, 0x04, 0xC5, 0x68}};
constexpr EFI_GUID CALLER = {0x8E199D3F, 0x3A74, 0x492B, {0x8C, 0xB3, 0x93, 0xD6, 0x68, 0xD8, 0x7D, 0x07}};

// The services pointer must be looked up through the current IDT base on each call. A cached
// pointer would pass the first check and fail after the cell or the base changes.
TEST(FindPeiServices, ReadsTheCellBelowTheIdtAtEveryCall) {
  bench::Workbench Bench;
  EXPECT_EQ(FindPeiServices(), Bench.PeiServices());

  // Another value in the cell is seen at once.
  auto *Cell = reinterpret_cast<const EFI_PEI_SERVICES ***>(Bench.IdtBase() - 4);
  // Only the address of Elsewhere matters: the lookup has to hand back the cell's value as it
  // stands, whatever table pointer lies behind it.
  const EFI_PEI_SERVICES *Elsewhere = nullptr;
  *Cell = &Elsewhere;
  EXPECT_EQ(FindPeiServices(), &Elsewhere);
  *Cell = Bench.PeiServices();

  // So is another IDT base, and the wrappers follow it.
  bench::CallerFoundation Second;
  // Bench stays alive with its own valid cell, so the call count on Second and the empty status
  // code list on Bench together prove which foundation the wrapper reached.
  Bench.Machine().SetIdtBase(static_cast<uint32_t>(Second.IdtBase()));
  EXPECT_EQ(FindPeiServices(), Second.PeiServices());
  EXPECT_EQ(PeiReportStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Second.Calls(FoundationReportStatusCode), 1u);
  EXPECT_TRUE(Bench.StatusCodes().empty());
}

TEST(PeiWrappers, PassTheirArgumentsAndHandBackTheStatus) {
  flash_image::Image Flash(0x2000);
  // The volume fills the whole 0x2000-byte image. Its one file is named SOME_PPI, so the same GUID
  // serves both the PPI lookup and the file lookup below.
  Flash.AddVolume(0, {.Length = 0x2000, .Files = {flash_image::RawFile(SOME_PPI, {1})}});
  bench::Workbench Bench;
  Bench.GiveFlashImage(Flash);
  int Interface = 0;
  // The terminate flag sits on the only descriptor, so the list needs no closing entry after it.
  const EFI_PEI_PPI_DESCRIPTOR List[] = {
      {EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &SOME_PPI, &Interface}};

  EXPECT_EQ(PeiInstallPpi(List), EFI_SUCCESS);
  VOID *Ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
  EXPECT_EQ(PeiLocatePpi(&SOME_PPI, 0, &Descriptor, &Ppi), EFI_SUCCESS);
  EXPECT_EQ(Ppi, &Interface);
  EXPECT_EQ(Descriptor, &List[0]);
  // Instances count from 0, and one is installed, so instance 1 is not found. The descriptor
  // output is optional and may be null.
  EXPECT_EQ(PeiLocatePpi(&SOME_PPI, 1, nullptr, &Ppi), EFI_NOT_FOUND);
  VOID *HobList = nullptr;
  EXPECT_EQ(PeiGetHobList(&HobList), EFI_SUCCESS);
  EXPECT_EQ(HobList, Bench.HobList());
  EFI_PEI_FV_HANDLE Volume = nullptr;
  EXPECT_EQ(PeiFfsFindNextVolume(0, &Volume), EFI_SUCCESS);
  EXPECT_EQ(Volume, Bench.Volume(0));
  EFI_PEI_FILE_HANDLE File = nullptr;
  EXPECT_EQ(PeiFfsFindFileByName(&SOME_PPI, Volume, &File), EFI_SUCCESS);
  // The handle is the file's address in the mapped flash image: the image base plus the file's
  // offset.
  EXPECT_EQ(File, Bench.FlashImage() + *Flash.FileOffset(0, SOME_PPI));
  EXPECT_EQ(PeiReportStatusCode(EFI_PROGRESS_CODE, 0x03031004, 0, &CALLER, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bench.StatusCodes(), (std::vector<bench::StatusCode>{
                                     {EFI_PROGRESS_CODE, 0x03031004, 0, CALLER, nullptr, EFI_SUCCESS}}));

  // Failures come back unchanged.
  Bench.FailInstallPpi(EFI_OUT_OF_RESOURCES);
  // The six injected errors all differ, so a wrapper that calls the wrong service or replaces the
  // status fails its own check.
  Bench.FailService(FoundationLocatePpi, EFI_DEVICE_ERROR);
  Bench.FailGetHobList(EFI_NOT_READY);
  Bench.FailService(FoundationFfsFindNextVolume, EFI_NOT_FOUND);
  Bench.FailService(FoundationFfsFindFileByName, EFI_VOLUME_CORRUPTED);
  Bench.FailReportStatusCode(EFI_TIMEOUT);
  EXPECT_EQ(PeiInstallPpi(List), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(PeiLocatePpi(&SOME_PPI, 0, nullptr, &Ppi), EFI_DEVICE_ERROR);
  EXPECT_EQ(PeiGetHobList(&HobList), EFI_NOT_READY);
  EXPECT_EQ(PeiFfsFindNextVolume(0, &Volume), EFI_NOT_FOUND);
  EXPECT_EQ(PeiFfsFindFileByName(&SOME_PPI, Volume, &File), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(PeiReportStatusCode(EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr), EFI_TIMEOUT);
}

TEST(PeiCreateHob, GivesTheHeaderFilledHobOrNullOnFailure) {
  // The area holds 56 bytes for the PHIT HOB, 8 for the end-of-list HOB and 32 for new HOBs. The
  // first request takes 24 of them.
  bench::Workbench Bench({.HobAreaSize = 56 + 8 + 32});
  auto *Hob = static_cast<EFI_HOB_GENERIC_HEADER *>(PeiCreateHob(EFI_HOB_TYPE_GUID_EXTENSION, 24));
  ASSERT_NE(Hob, nullptr);
  EXPECT_EQ(Hob->HobType, EFI_HOB_TYPE_GUID_EXTENSION);
  EXPECT_EQ(Hob->HobLength, 24u);
  EXPECT_EQ(PeiCreateHob(EFI_HOB_TYPE_GUID_EXTENSION, 16), nullptr);  // 8 bytes left
  // An 8-byte HOB would still fit in the space left, so the null below can come only from the
  // injected error.
  Bench.FailCreateHob(EFI_DEVICE_ERROR);
  EXPECT_EQ(PeiCreateHob(EFI_HOB_TYPE_GUID_EXTENSION, 8), nullptr);
  // Neither failed request may leave a HOB in the list.
  EXPECT_EQ(Bench.Hobs().size(), 1u);
}

TEST(GetPcdPpi, GivesTheInterfaceOrNullWhenItIsNotInstalled) {
  bench::Workbench Bench;
  const EFI_PEI_PCD_PPI *Pcd = GetPcdPpi();
  ASSERT_NE(Pcd, nullptr);
  EXPECT_EQ(Pcd, Bench.PcdPpi());
  EXPECT_EQ(Bench.LocatePpiCalls(), (std::vector<bench::LocatePpiCall>{
                                        {EFI_PEI_PCD_PPI_GUID, 0, EFI_SUCCESS}}));
  Bench.OmitPcdPpi();
  EXPECT_EQ(GetPcdPpi(), nullptr);
  // The PPI is put back first, so that the null below is due to the failing service and not to a
  // missing PPI.
  Bench.InstallPcdPpi();
  Bench.FailService(FoundationLocatePpi, EFI_DEVICE_ERROR);  // any error, not only NOT_FOUND
  EXPECT_EQ(GetPcdPpi(), nullptr);
}

}  // namespace
