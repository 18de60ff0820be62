#include "recovery/is_recovery.h"

#include <gtest/gtest.h>

#include <memory>

#include "fv_integrity/fv_check.h"
#include "sim/flash.h"
#include "sim/pch_platform.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/platform_image.h"
#include "tests/support/case_name.h"
#include "tests/support/shared_guids.h"
#include "tests/recovery/top_swap.h"

namespace {

constexpr uint8_t TOP_SWAP = 0x10;

constexpr EFI_STATUS_CODE_VALUE RECOVERY_PROGRESS_CODE = 0x03031004;

const std::string RECOVERY_MESSAGE = "Switch to recovery mode\r\n";
const std::string FLASH_UPDATE_MESSAGE = "Switch to flash update mode\r\n";

const bench::StatusCode RECOVERY_CODE = {EFI_PROGRESS_CODE, RECOVERY_PROGRESS_CODE, 0,
                                         RECOVERY_CALLER_ID, nullptr, EFI_SUCCESS};

using Messages = std::vector<std::string>;
using Guids = std::vector<EFI_GUID>;

// The platform with no condition true: a PCH whose two BIOS control registers have top
// swap clear, LastBoot readable (so the hot-key check leaves the keyboard alone), and no
// media-capsule variable.
class IsRecoveryTest : public testing::Test {
 protected:
  IsRecoveryTest() {
    SetTopSwap(false);
    GiveIntactFlash();
    Bench.SetVariable(LAST_BOOT_NAME, LAST_BOOT_VENDOR, {0x01});
  }

  // Firmware volumes with valid headers, so that IsFvCorrupted answers FALSE.
  void GiveIntactFlash() {
    // One image feeds both the bench and the simulated flash, and the PCD value comes from the
    // same flash_image constants, so all three describe one layout.
    const flash_image::Image Image = flash_image::PlatformImage();
    Bench.GiveFlashImage(Image);
    sim::InstallFlash(Bench.Machine(), Image.Data());
    Bench.SetPcd32(FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN,
                   flash_image::PLATFORM_FV_NETWORK);
  }

  // Sets both registers alike, to 0x10 or 0. The whole byte is written, so no other bit is set.
  // Tests that expect an empty bus trace call this first, so setting a register here must not
  // count as an access.
  void SetTopSwap(bool On) {
    Pch.Lpc().Set8(BIOS_CONTROL, On ? TOP_SWAP : 0);
    Pch.Function(SPI_BUS80).Set8(BIOS_CONTROL, On ? TOP_SWAP : 0);
  }
  void SetMediaCapsule() { Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR, {0x5A}); }

  // BootPath after one call through Services (the IDT's when none is given).
  UINT32 Ask(const EFI_PEI_SERVICES **Services = nullptr) {
    // The odd starting value exposes a call that returns success without writing BootPath. A null
    // Services is replaced by the bench's pointer, so the null-services test has to call
    // IsRecovery directly.
    UINT32 BootPath = 0xDEADBEEF;
    EXPECT_EQ(IsRecovery(Services ? Services : Bench.PeiServices(), &BootPath), EFI_SUCCESS);
    return BootPath;
  }
  // Counts accesses to the bus 0 register alone: a check reads both registers once, so counting
  // both would double the result. The trace is not cleared between calls, so the count covers the
  // whole test.
  size_t TopSwapChecks() {
    return Bench.Machine().TraceOf(BusSpace::Memory, BIOS_CONTROL_BUS0, BIOS_CONTROL_BUS0).size();
  }
  // Adds 1 for a call whose name matches and 0 for others, which leaves out reads of LastBoot.
  size_t MediaCapsuleReads() const {
    size_t Reads = 0;
    for (const auto &Call : Bench.GetVariableCalls()) Reads += Call.Name == MEDIA_CAPSULE_NAME;
    return Reads;
  }
  // Flattens the recorded calls into one list in call order, so how GUIDs were grouped into calls
  // is lost. Installs made through a CallerFoundation do not appear here.
  Guids InstalledThroughIdt() const {
    Guids Out;
    for (const auto &Call : Bench.InstallPpiCalls()) {
      Out.insert(Out.end(), Call.Guids.begin(), Call.Guids.end());
    }
    return Out;
  }

  // Must stay declared before Pch, whose initializer takes Bench.Machine(): members are built in
  // declaration order and destroyed in reverse.
  bench::Workbench Bench;
  sim::PchPlatform Pch{Bench.Machine()};
};

TEST_F(IsRecoveryTest, EntryInstallsThePpiThatAnotherModuleLocatesAndCalls) {
  // Neither argument is read: the services come from below the IDT.
  EXPECT_EQ(ModuleEntry(nullptr, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Bench.Machine().Messages(), Messages{"Install IsRecovery PPI: Success\r\n"});
  // No bus access means that installing the PPI does not evaluate the hardware conditions; they
  // wait for a call through the PPI.
  EXPECT_TRUE(Bench.Machine().Trace().empty());
  ASSERT_EQ(Bench.InstallPpiCalls().size(), 1u);
  EXPECT_EQ(Bench.InstallPpiCalls()[0].Guids, Guids{IS_RECOVERY_PPI_GUID});

  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  VOID *Interface = nullptr;
  // Goes the way another module would: look up the GUID, then call through the interface that
  // comes back.
  ASSERT_EQ((*Services)->LocatePpi(Services, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface),
            EFI_SUCCESS);
  const auto *Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
  UINT32 BootPath = 0xDEADBEEF;
  EXPECT_EQ(Ppi->IsRecovery(Services, &BootPath), EFI_SUCCESS);
  EXPECT_EQ(BootPath, BOOT_PATH_NORMAL);
}

TEST_F(IsRecoveryTest, EntryReturnsAndLogsAFailingInstall) {
  Bench.FailInstallPpi(EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(ModuleEntry(nullptr, nullptr), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Bench.Machine().Messages(), Messages{"Install IsRecovery PPI: Out of Resources\r\n"});
  EXPECT_FALSE(Bench.HasPpi(IS_RECOVERY_PPI_GUID));
}

TEST_F(IsRecoveryTest, NullBootPathIsRefusedBeforeAnyCondition) {
  // Both conditions are made true so that evaluating either one before the null check would show
  // up as a trace entry, a message or a service call.
  SetTopSwap(true);
  SetMediaCapsule();
  EXPECT_EQ(IsRecovery(Bench.PeiServices(), nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Bench.Machine().Trace().empty());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
  EXPECT_TRUE(Bench.Calls().empty());
}

TEST_F(IsRecoveryTest, NullServicesPointerIsRefusedBeforeAnyCondition) {
  SetMediaCapsule();
  UINT32 BootPath = 0xDEADBEEF;
  EXPECT_EQ(IsRecovery(nullptr, &BootPath), EFI_INVALID_PARAMETER);
  // The refused call must leave the caller's variable untouched, so it still holds the starting
  // value.
  EXPECT_EQ(BootPath, 0xDEADBEEFu);
  EXPECT_TRUE(Bench.Machine().Trace().empty());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
  EXPECT_TRUE(Bench.Calls().empty());
}

// Which conditions ran, seen from their traces: a top-swap check is one read of each
// register, IsTopSwapRecovery announces itself, the media-capsule check reads the variable.
struct PathCase {
  const char *Name;
  bool TopSwap;
  bool MediaCapsule;
  UINT32 BootPath;
  // 1 when the first top-swap condition ends the walk, 2 when IsTopSwapRecovery gets its turn as
  // well.
  size_t TopSwapChecks;
  size_t MediaCapsuleReads;
  Messages Said;
  Guids Installed;
  size_t ProgressCodes;
};
// GoogleTest finds this overload through the namespace of PathCase and prints the case name
// instead of raw bytes.
void PrintTo(const PathCase &Case, std::ostream *Out) { *Out << Case.Name; }

// With nothing true, both top-swap conditions run (2 checks) and the capsule variable is read
// once. With top swap on, the first of them decides: 1 check, no "Calling" line, and 0 capsule
// reads even when the capsule is present.
const PathCase PATH_CASES[] = {
    {"NothingTrue", false, false, BOOT_PATH_NORMAL, 2, 1, {CALLING_MESSAGE}, {}, 0},
    {"TopSwapDecidesAtPosition3", true, false, BOOT_PATH_RECOVERY, 1, 0,
     {TOP_SWAP_MESSAGE, RECOVERY_MESSAGE}, {EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID}, 1},
    {"RecoveryWinsOverMediaCapsule", true, true, BOOT_PATH_RECOVERY, 1, 0,
     {TOP_SWAP_MESSAGE, RECOVERY_MESSAGE}, {EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID}, 1},
    {"OnlyMediaCapsule", false, true, BOOT_PATH_FLASH_UPDATE, 2, 1,
     {CALLING_MESSAGE, FLASH_UPDATE_MESSAGE},
     {FLASH_UPDATE_SIGNAL1_PPI_GUID, FLASH_UPDATE_SIGNAL2_PPI_GUID}, 0},
};

// The fixture already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class IsRecoveryPath : public IsRecoveryTest, public testing::WithParamInterface<PathCase> {};

TEST_P(IsRecoveryPath, FirstTrueConditionDecides) {
  const PathCase &Case = GetParam();
  SetTopSwap(Case.TopSwap);
  if (Case.MediaCapsule) SetMediaCapsule();
  EXPECT_EQ(Ask(), Case.BootPath);
  EXPECT_EQ(TopSwapChecks(), Case.TopSwapChecks);
  EXPECT_EQ(MediaCapsuleReads(), Case.MediaCapsuleReads);
  EXPECT_EQ(Bench.Machine().Messages(), Case.Said);
  EXPECT_EQ(InstalledThroughIdt(), Case.Installed);  // the caller's services are the IDT's here
  EXPECT_EQ(Bench.StatusCodes().size(), Case.ProgressCodes);
}

INSTANTIATE_TEST_SUITE_P(IsRecovery, IsRecoveryPath, testing::ValuesIn(PATH_CASES),
                         CaseName{});

TEST_F(IsRecoveryTest, RecoveryGoesThroughTheServicesBelowTheIdt) {
  SetTopSwap(true);
  // A second, separate set of services with its own records, which makes it visible which of the
  // two a signal went through.
  bench::CallerFoundation Caller;
  EXPECT_EQ(Ask(Caller.PeiServices()), BOOT_PATH_RECOVERY);
  EXPECT_EQ(InstalledThroughIdt(), Guids{EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID});
  EXPECT_EQ(Bench.StatusCodes(), std::vector<bench::StatusCode>{RECOVERY_CODE});
  // Conditions may look up PPIs through the caller's services; the decision goes below the IDT.
  EXPECT_TRUE(Caller.InstallPpiGuids().empty());
  EXPECT_EQ(Caller.Calls(FoundationReportStatusCode), 0u);

  // Starts non-null so that the null found afterwards must have been written by LocatePpi.
  VOID *Interface = reinterpret_cast<VOID *>(1);
  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  EXPECT_EQ((*Services)->LocatePpi(Services, &EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID, 0,
                                   nullptr, &Interface),
            EFI_SUCCESS);
  EXPECT_EQ(Interface, nullptr);  // the PPI's presence is the signal
}

TEST_F(IsRecoveryTest, FlashUpdateInstallsBothPpisInOneCallThroughTheCallersServices) {
  SetMediaCapsule();
  bench::CallerFoundation Caller;
  EXPECT_EQ(Ask(Caller.PeiServices()), BOOT_PATH_FLASH_UPDATE);
  // The outer list has one element per install call and the inner one its GUIDs; two calls with
  // one GUID each would not match.
  EXPECT_EQ(Caller.InstallPpiGuids(),
            (std::vector<Guids>{{FLASH_UPDATE_SIGNAL1_PPI_GUID, FLASH_UPDATE_SIGNAL2_PPI_GUID}}));
  EXPECT_EQ(Caller.Calls(FoundationReportStatusCode), 0u);
  EXPECT_TRUE(Bench.InstallPpiCalls().empty());
  EXPECT_TRUE(Bench.StatusCodes().empty());
}

TEST_F(IsRecoveryTest, FailingInstallAndStatusCodeDoNotChangeTheAnswer) {
  SetTopSwap(true);
  Bench.FailInstallPpi(EFI_OUT_OF_RESOURCES);
  Bench.FailReportStatusCode(EFI_DEVICE_ERROR);
  EXPECT_EQ(Ask(), BOOT_PATH_RECOVERY);
  // The report is still attempted after the install has failed, and its own error does not reach
  // the caller either.
  EXPECT_EQ(Bench.StatusCodes().size(), 1u);
  EXPECT_FALSE(Bench.HasPpi(EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID));

  SetTopSwap(false);
  SetMediaCapsule();
  bench::CallerFoundation Caller;
  // The fault set on the bench does not cover this route, since flash update installs through the
  // caller's services; they need a fault of their own.
  FoundationSetFault(&Caller.Foundation(), FoundationInstallPpi, EFI_OUT_OF_RESOURCES, 0);
  EXPECT_EQ(Ask(Caller.PeiServices()), BOOT_PATH_FLASH_UPDATE);
  EXPECT_EQ(Caller.InstallPpiGuids().size(), 1u);
}

TEST_F(IsRecoveryTest, EachCallDecidesAndSignalsAfresh) {
  SetTopSwap(true);
  EXPECT_EQ(Ask(), BOOT_PATH_RECOVERY);
  EXPECT_EQ(Ask(), BOOT_PATH_RECOVERY);
  EXPECT_EQ(Bench.Machine().Messages(),
            (Messages{TOP_SWAP_MESSAGE, RECOVERY_MESSAGE, TOP_SWAP_MESSAGE, RECOVERY_MESSAGE}));
  EXPECT_EQ(InstalledThroughIdt(), (Guids{EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID,
                                          EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID}));
  EXPECT_EQ(Bench.StatusCodes(), (std::vector<bench::StatusCode>{RECOVERY_CODE, RECOVERY_CODE}));

  SetTopSwap(false);  // nothing is remembered from the calls before
  // The recovery PPIs installed by the two earlier calls are still there, yet the answer follows
  // the current registers.
  EXPECT_EQ(Ask(), BOOT_PATH_NORMAL);
}

// Conditions of a test-made list: each notes the services pointer it received and
// gives the answer set for it.
struct FakeCondition {
  BOOLEAN Answer = FALSE;
  std::vector<const EFI_PEI_SERVICES **> Calls;
};
// Kept at namespace scope because a condition is a plain function pointer and cannot carry state.
// The contents outlive a test case, so each case must reset them.
FakeCondition Fakes[3];

// Each Index yields a distinct function tied to its own slot in Fakes, which lets one list hold
// three distinguishable conditions.
template <int Index>
BOOLEAN EFIAPI Fake(const EFI_PEI_SERVICES **PeiServices) {
  Fakes[Index].Calls.push_back(PeiServices);
  return Fakes[Index].Answer;
}

struct WalkCase {
  const char *Name;
  BOOLEAN Answers[3];
  BOOLEAN Result;
  size_t CallsMade[3];
};
void PrintTo(const WalkCase &Case, std::ostream *Out) { *Out << Case.Name; }

// In the third case the second condition answers 0x80, which is neither FALSE nor TRUE; the walk
// must stop there, so the calls are 1, 1, 0.
const WalkCase WALK_CASES[] = {
    {"NoneTrueCallsAllInOrder", {FALSE, FALSE, FALSE}, FALSE, {1, 1, 1}},
    {"FirstTrueStopsTheWalk", {TRUE, TRUE, TRUE}, TRUE, {1, 0, 0}},
    {"AnyNonZeroCountsAsTrue", {FALSE, 0x80, TRUE}, TRUE, {1, 1, 0}},
    {"LastTrue", {FALSE, FALSE, 2}, TRUE, {1, 1, 1}},
};

class WalkCheckListTest : public testing::TestWithParam<WalkCase> {};

TEST_P(WalkCheckListTest, EveryConditionGetsTheCallersPointer) {
  // WalkCheckList gets no length, so the null entry marks the end; a walk in which nothing is true
  // runs up to it.
  const CONDITION_CHECK List[] = {Fake<0>, Fake<1>, Fake<2>, nullptr};
  // Replaces the whole slot, which also drops the calls recorded by the previous case.
  for (int I = 0; I < 3; I++) Fakes[I] = {GetParam().Answers[I], {}};
  // Not a real service table: the fakes only store and compare the pointer, and dereferencing it
  // would be invalid.
  const auto Services = reinterpret_cast<const EFI_PEI_SERVICES **>(0x1234);

  // Both sides are reduced to zero or non-zero, so the walk may return 1 or the condition's own
  // value.
  EXPECT_EQ(WalkCheckList(List, Services) != FALSE, GetParam().Result != FALSE);
  for (int I = 0; I < 3; I++) {
    EXPECT_EQ(Fakes[I].Calls.size(), GetParam().CallsMade[I]) << "condition " << I;
    for (const EFI_PEI_SERVICES **Received : Fakes[I].Calls) EXPECT_EQ(Received, Services);
  }
}

INSTANTIATE_TEST_SUITE_P(IsRecovery, WalkCheckListTest, testing::ValuesIn(WALK_CASES),
                         CaseName{});

}  // namespace
