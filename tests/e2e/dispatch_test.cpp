// How the module starts on the emulated machine: the Foundation dispatches it from its
// FFS file in the boot volume and runs its TE image in place, at the address its image
// base names (or, put back at base 0, from a relocated copy in RAM); without the PCD
// PPI its dependency is not met and it does not run; and the four builds (the TE and
// PE32 modules with the debug console, the shipped TE FFS file byte for byte, the link
// they are converted from placed in the image's code) give the same report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "firmware/emu/emu_layout.h"
#include "foundation/pe32_types.h"
#include "tests/e2e/scenario.h"
#include "tools/flash_image/pe32_rebase.h"

namespace e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

template <class T>
T Read(const std::vector<uint8_t> &Image, uint32_t Offset) {
  T Value;
  std::memcpy(&Value, Image.data() + Offset, sizeof(Value));
  return Value;
}

TEST(Dispatch, ReportNamesTheFileAndTheAddressItRanAtItsImageBase) {
  QemuOptions Options = DefaultOptions();
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Dispatched.size(), 1u) << B.Console;
  const DispatchedFile &File = B.Report.Dispatched[0];
  EXPECT_EQ(File.Name, MODULE_FILE);
  EXPECT_TRUE(File.InPlace);
  EXPECT_THAT(B.Report.NotDispatched, IsEmpty());
  // In flash, inside the boot volume, where a TE image starts whose base puts it there.
  ASSERT_GE(File.ImageAddress, EMU_BOOT_FV_BASE);
  ASSERT_LT(File.ImageAddress, EMU_CODE_BASE);
  const uint32_t At = File.ImageAddress - EMU_FLASH_BASE;
  const auto Te = Read<EFI_TE_IMAGE_HEADER>(Options.Image, At);
  EXPECT_EQ(Te.Signature, EFI_TE_IMAGE_HEADER_SIGNATURE);
  EXPECT_EQ(Te.ImageBase + Te.StrippedSize - sizeof(Te), File.ImageAddress);
  EXPECT_EQ(File.EntryPoint, Te.ImageBase + Te.AddressOfEntryPoint);
  ASSERT_TRUE(B.Report.Entry.has_value()) << B.Console;
  EXPECT_THAT(B.Report.Entry->Installed, ElementsAre(IS_RECOVERY_PPI));
}

TEST(Dispatch, WithoutThePcdPpiTheModuleIsNotDispatched) {
  QemuOptions Options = DefaultOptions();
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  Options.Files["opt/isr/pcd-ppi"] = "0";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  EXPECT_THAT(B.Report.Dispatched, IsEmpty());
  ASSERT_EQ(B.Report.NotDispatched.size(), 1u) << B.Console;
  EXPECT_EQ(B.Report.NotDispatched[0].Name, MODULE_FILE);
  EXPECT_EQ(B.Report.NotDispatched[0].Reason, "dependency not met");
  EXPECT_FALSE(B.Report.Entry.has_value()) << "the entry point ran";
  EXPECT_THAT(B.Report.Calls, IsEmpty());
  EXPECT_NE(B.Console.find("EMU: IsRecovery PPI not found"), std::string::npos) << B.Console;
}

// The module's image put back at base 0 in the flash image, as a volume build that does
// not rebase would leave it: the dispatcher runs a relocated copy in RAM instead, and
// the boot goes as before.
TEST(Dispatch, ImageNotAtItsBaseRunsFromARelocatedCopyInRam) {
  QemuOptions Options = DefaultOptions();
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  const Boot InPlace = RunBoot(Options);
  ASSERT_EQ(InPlace.Report.Dispatched.size(), 1u) << InPlace.Console;
  const uint32_t At = InPlace.Report.Dispatched[0].ImageAddress - EMU_FLASH_BASE;
  // The TE section's 24-bit size, in the 4-byte section header before the image.
  const uint32_t Size = (Read<uint32_t>(Options.Image, At - 4) & 0xFFFFFF) - 4;
  const std::vector<uint8_t> Image(Options.Image.begin() + At, Options.Image.begin() + At + Size);
  const auto Te = Read<EFI_TE_IMAGE_HEADER>(Image, 0);
  const std::vector<uint8_t> AtZero = flash_image::RebaseTe(Image, Te.StrippedSize - sizeof(Te));
  std::copy(AtZero.begin(), AtZero.end(), Options.Image.begin() + At);

  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  ASSERT_EQ(B.Report.Dispatched.size(), 1u) << B.Console;
  const DispatchedFile &File = B.Report.Dispatched[0];
  EXPECT_FALSE(File.InPlace);
  EXPECT_GE(File.ImageAddress, EMU_RAM_BASE);
  EXPECT_LT(File.ImageAddress, EMU_RAM_BASE + EMU_RAM_SIZE);
  EXPECT_EQ(File.EntryPoint - File.ImageAddress,
            InPlace.Report.Dispatched[0].EntryPoint - InPlace.Report.Dispatched[0].ImageAddress);
  ASSERT_TRUE(B.Report.Entry.has_value()) << B.Console;
  EXPECT_THAT(B.Report.Entry->Installed, ElementsAre(IS_RECOVERY_PPI));
  ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
  EXPECT_EQ(B.Report.Calls[0].BootPath, InPlace.Report.Calls.at(0).BootPath);
  EXPECT_EQ(B.Report.Messages, InPlace.Report.Messages);
}

// Everything but timing: statuses, paths, PPIs, status codes, the machine afterwards.
void ExpectSameOutcome(const BootReport &A, const BootReport &B) {
  ASSERT_TRUE(A.Entry.has_value());
  ASSERT_TRUE(B.Entry.has_value());
  EXPECT_EQ(A.Entry->Status, B.Entry->Status);
  EXPECT_EQ(A.Entry->Installed, B.Entry->Installed);
  ASSERT_EQ(A.Calls.size(), B.Calls.size());
  for (size_t Index = 0; Index < A.Calls.size(); Index++) {
    SCOPED_TRACE("call " + std::to_string(Index + 1));
    EXPECT_EQ(A.Calls[Index].Status, B.Calls[Index].Status);
    EXPECT_EQ(A.Calls[Index].BootPath, B.Calls[Index].BootPath);
    EXPECT_EQ(A.Calls[Index].Installed, B.Calls[Index].Installed);
    EXPECT_EQ(A.Calls[Index].StatusCodes, B.Calls[Index].StatusCodes);
  }
  EXPECT_EQ(A.KeyboardCommandByte, B.KeyboardCommandByte);
  EXPECT_EQ(A.Cmos, B.Cmos);
}

TEST(Dispatch, TeAndPe32BuildsAndTheLinkPlacedInTheCodeGiveTheSameReport) {
  Boot Boots[4];
  const char *Images[] = {TE_IMAGE, SHIPPED_IMAGE, XIP_IMAGE, PE32_IMAGE};
  for (int Index = 0; Index < 4; Index++) {
    QemuOptions Options = DefaultOptions(Images[Index]);
    ASSERT_FALSE(Options.Image.empty()) << Images[Index] << " has not been built";
    Options.Files["opt/isr/variables"] = std::string(MEDIA_CAPSULE_VARIABLE) + " 8\n" +
                                         LAST_BOOT_VARIABLE + " 16\n";
    Options.Files["opt/isr/calls"] = "2";
    Boots[Index] = RunBoot(Options);
    ASSERT_EQ(Boots[Index].ExitStatus, EXIT_REPORT_DONE) << Images[Index] << "\n" << Boots[Index].Console;
  }
  const Boot &Te = Boots[0], &Shipped = Boots[1], &Xip = Boots[2], &Pe32 = Boots[3];
  ASSERT_EQ(Te.Report.Calls.size(), 2u) << Te.Console;
  EXPECT_EQ(Te.Report.Calls[1].BootPath, 2u);
  EXPECT_THAT(Te.Report.Calls[1].Installed, ElementsAre(FLASH_UPDATE_PPI_1, FLASH_UPDATE_PPI_2));
  {
    SCOPED_TRACE("shipped FFS file");
    ExpectSameOutcome(Te.Report, Shipped.Report);
  }
  {
    SCOPED_TRACE("link placed in the code");
    ExpectSameOutcome(Te.Report, Xip.Report);
  }
  {
    SCOPED_TRACE("PE32 FFS file");
    ExpectSameOutcome(Te.Report, Pe32.Report);
  }
  // The builds with the debug console say the same; the shipped one says nothing.
  EXPECT_EQ(Te.Report.Messages, Xip.Report.Messages);
  EXPECT_EQ(Te.Report.Messages, Pe32.Report.Messages);
  EXPECT_FALSE(Te.Report.Messages.empty());
  EXPECT_THAT(Shipped.Report.Messages, IsEmpty());
  // How each started.
  ASSERT_EQ(Shipped.Report.Dispatched.size(), 1u) << Shipped.Console;
  EXPECT_EQ(Shipped.Report.Dispatched[0].ImageAddress, Te.Report.Dispatched.at(0).ImageAddress);
  ASSERT_EQ(Pe32.Report.Dispatched.size(), 1u) << Pe32.Console;
  EXPECT_TRUE(Pe32.Report.Dispatched[0].InPlace);
  EXPECT_THAT(Xip.Report.Dispatched, IsEmpty());
  ASSERT_TRUE(Xip.Report.LinkedEntry.has_value()) << Xip.Console;
  EXPECT_GE(*Xip.Report.LinkedEntry, EMU_CODE_BASE);
}

}  // namespace
}  // namespace e2e
