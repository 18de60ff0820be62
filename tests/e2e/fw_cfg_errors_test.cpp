// The emulated image's answer to scenario files it cannot use: the file, the line and the
// reason in its failure, and a warning for an opt/isr/ name it does not read.
#include <gtest/gtest.h>

#include "tests/e2e/scenario.h"

namespace e2e {
namespace {

// Evaluates to 35; the low bit is set, so it can't be mistaken for a zero exit status.
constexpr int EXIT_IMAGE_FAILED = (0x11 << 1) | 1;

// Failure is the exact text expected in the report, and also labels the case in the test output.
struct BadFile {
  const char *Name;
  const char *Contents;
  const char *Failure;
};

const BadFile BAD_FILES[] = {
    {"opt/isr/variables",
     "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 16\nB540A530-6978-4DA7 LastBoot 16\n",
     "opt/isr/variables line 2: not a GUID in registry form"},
    {"opt/isr/variables", "B540A530-6978-4DA7-91CB-7207D764D262 LastBoot 2000",
     "opt/isr/variables line 1: data size above 1024"},
    {"opt/isr/calls", "65", "opt/isr/calls line 1: number too large"},
    {"opt/isr/policy", "bit 14", "opt/isr/policy line 1: not a decimal or 0x-prefixed number"},
};

TEST(FwCfgFiles, BadFileIsNamedWithItsLineAndTheModuleNotRun) {
  for (const BadFile &Case : BAD_FILES) {
    SCOPED_TRACE(Case.Failure);
    // Built afresh for each case, so the bad file of one case doesn't carry over into the next.
    QemuOptions Options = DefaultOptions();
    ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
    Options.Files[Case.Name] = Case.Contents;
    const Boot B = RunBoot(Options);
    EXPECT_EQ(B.ExitStatus, EXIT_IMAGE_FAILED) << B.Console;
    EXPECT_EQ(B.Report.Failure, Case.Failure) << B.Console;
    // An absent entry report shows that the image stopped before the module's entry point.
    EXPECT_FALSE(B.Report.Entry.has_value()) << B.Console;
  }
}

TEST(FwCfgFiles, UnknownScenarioNameIsWarnedOfAndTheBootGoesOn) {
  QemuOptions Options = DefaultOptions();
  ASSERT_FALSE(Options.Image.empty()) << "the flash image has not been built";
  Options.Files["opt/isr/polcy"] = "0x4000";
  // Lies outside opt/isr/, so it must draw no warning; the comparison of the whole list below
  // would fail on a second one.
  Options.Files["opt/other/tool"] = "1";
  const Boot B = RunBoot(Options);
  ASSERT_EQ(B.ExitStatus, EXIT_REPORT_DONE) << B.Console;
  EXPECT_EQ(B.Report.Warnings, std::vector<std::string>{"unknown fw_cfg file opt/isr/polcy"});
  EXPECT_EQ(B.Report.Calls.size(), 1u);
}

}  // namespace
}  // namespace e2e
