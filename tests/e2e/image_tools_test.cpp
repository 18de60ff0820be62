// The image tools against the emulated machine itself: the sweep's verdicts are those
// of booting the same damaged images, and the CMOS decoder reads the image's report of
// the upper bank after entry lines as the machine model's CMOS holds them and names the
// image's files behind the records.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"
#include "tools/image_tools/cmos_decode.h"
#include "tools/image_tools/pi_text.h"
#include "tools/image_tools/sweep.h"

namespace e2e {
namespace {

constexpr uint32_t EMU_FV_NETWORK = 0xFFF00000;

// One row of each kind: FV_NETWORK, a marked area, the unmarked FV_DATA, the boot
// volume and the layout file (the last two cost the list). The image with the module
// linked in place boots them: in the others the Foundation dispatches the module from
// the boot volume, which a damaged volume header hides from it as from any PEI
// Foundation.
TEST(ImageTools, SweepVerdictsAreThoseOfBootingTheDamagedImages) {
  const QemuOptions Base = DefaultOptions(XIP_IMAGE);
  ASSERT_FALSE(Base.Image.empty()) << "the flash image has not been built";
  const image_tools::SweepResult S = image_tools::Sweep(Base.Image, {.FvNetwork = EMU_FV_NETWORK});
  ASSERT_EQ(S.Rows.size(), 16u);
  for (size_t Index : {0u, 5u, 8u, 11u, 14u}) {
    const image_tools::SweepRow &Row = S.Rows[Index];
    SCOPED_TRACE(Row.Target.Label + " " + image_tools::DamageName(Row.What));
    QemuOptions Options = Base;
    Options.Image = image_tools::DamagedCopy(Base.Image, Row);
    Options.Files["opt/isr/variables"] = std::string(LAST_BOOT_VARIABLE) + " 16";
    const Boot B = RunBoot(Options);
    ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
    ASSERT_EQ(B.Report.Calls.size(), 1u) << B.Console;
    EXPECT_EQ(B.Report.Calls[0].BootPath, Row.Result.Recovery ? 1u : 0u) << B.Console;
  }
}

// Three core entries archive three records: every history slot is filled, and this
// module's entry is the current record.
const std::vector<std::string> FULL_TRAIL_LINES = {
    "PEICORE.ENTRY([00112233-4455-6677-8899-AABBCCDDEEFF])",
    "PlatformPei.Entry([8BBBD1B6-E3D0-4D7F-BEC5-6E7DF66FF946])",
    "PeiCore.Entry([43F5A093-A7DC-4574-A166-741D23CF9C35])",
    "Network.Entry([973D3823-86E5-4CE1-B721-C01FFF7D01F6])",
    "PEICORE.ENTRY([42E3A8B9-4157-45F3-A916-2E6FD6A0F579])",
    "Recovery.Entry([F13DA2ED-6AFB-45CC-BF72-55435904C568])",
    "PEICORE.ENTRY([17EE496A-D8E4-4B9A-94D1-CE8272300850])",
    "IsRecovery.Entry([BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80])",
};

TEST(ImageTools, CmosDecodeOfAFullTrailMatchesTheModelAndNamesTheFiles) {
  const QemuOptions Options = EntryLineOptions(FULL_TRAIL_LINES);
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  const image_tools::CmosBank EmuBank =
      image_tools::ReadCmosDump(std::vector<uint8_t>(B.Console.begin(), B.Console.end())).Bank;

  const std::array<uint8_t, 256> ModelCmos = ModelCmosAfter(FULL_TRAIL_LINES);
  image_tools::CmosBank ModelBank{};
  for (int I = 0x80; I < 0x100; I++) ModelBank[I] = ModelCmos[I];
  for (int I = 0x80; I < 0x100; I++) EXPECT_EQ(EmuBank[I], ModelBank[I]) << "CMOS index 0x" << std::hex << I;

  const image_tools::BootRecords Emu = image_tools::DecodeBootRecords(EmuBank);
  EXPECT_EQ(Emu.HistoryCount, 3) << "every history slot holds a record";
  ASSERT_EQ(Emu.History.size(), 3u);
  const image_tools::Inspection I = image_tools::Inspect(Options.Image);
  const auto Last = image_tools::FilesWithDigest(I, Emu.Current.Digest, I.VolumeNames());
  ASSERT_EQ(Last.size(), 1u);
  EXPECT_EQ(image_tools::GuidText(Last[0].Name), "BE16B71C-A5CA-4B00-A559-BBD6DA2E2B80");
  const auto Oldest = image_tools::FilesWithDigest(I, Emu.History[0].Digest, I.VolumeNames());
  ASSERT_EQ(Oldest.size(), 1u);
  EXPECT_EQ(image_tools::GuidText(Oldest[0].Name), "8BBBD1B6-E3D0-4D7F-BEC5-6E7DF66FF946");
  EXPECT_EQ(Oldest[0].Where, "file 1 of FV_MAIN");
}

}  // namespace
}  // namespace e2e
