// The fault matrix: named boots that combine what is true of the platform with faults
// the workbench injects, each with the path it must give, and a seeded random mode over
// the same faults. Every boot keeps the invariants (success, a path of 0 to 2 within
// the bound of accesses, PPIs, status codes and messages that fit the path). A row whose
// faults make the module miss a reason for recovery or flash update says so and names
// the rule that makes it so; every row's path is also the model's (ModelPath).
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "recovery/is_recovery_ppi.h"
#include "tests/faults/fault_bench.h"
#include "tests/support/case_name.h"

namespace {

using faults::Conditions;
using faults::FaultBench;

constexpr UINT32 NORMAL = BOOT_PATH_NORMAL;
constexpr UINT32 RECOVERY = BOOT_PATH_RECOVERY;
constexpr UINT32 FLASH_UPDATE = BOOT_PATH_FLASH_UPDATE;

struct Row {
  const char *Name;
  Conditions True;
  std::vector<const char *> Faults;
  UINT32 Path;
  const char *Missed = "";  // the rule by which a true reason goes unseen, if one does
};

const Conditions NOTHING{};
const Conditions TOP_SWAP{.TopSwap = true};
const Conditions CAPSULE{.MediaCapsule = true};
const Conditions NETWORK{.CorruptNetwork = true};
const Conditions AREA{.CorruptArea = true};
const Conditions HOT_KEY{.HotKey = true};

const Row ROWS[] = {
    // Foundation services that fail: the conditions fold the failure into an answer.
    {"InstallPpiFailsOnRecovery", TOP_SWAP, {"InstallPpiFailsOutOfResources"}, RECOVERY},
    {"StatusCodeFailsOnRecovery", NETWORK, {"ReportStatusCodeFailsDeviceError"}, RECOVERY},
    {"InstallPpiFailsOnFlashUpdate", CAPSULE, {"InstallPpiFailsOutOfResources"}, FLASH_UPDATE},
    {"LocatePpiFailsHidesTheCapsule", CAPSULE, {"LocatePpiFailsDeviceError"}, NORMAL,
     "a condition turns a missing PPI into FALSE: no variable PPI, no media-capsule variable"},
    {"LocatePpiFailsHidesFvNetwork", NETWORK, {"LocatePpiFailsDeviceError"}, NORMAL,
     "without the PCD PPI there is no FV_NETWORK base, so that volume is not checked"},
    {"LocatePpiFailsTopSwapStillSeen", TOP_SWAP, {"LocatePpiFailsNotFound"}, RECOVERY},
    {"GetVariableFailsHidesTheCapsule", CAPSULE, {"GetVariableFailsDeviceError"}, NORMAL,
     "an unreadable media-capsule variable answers FALSE"},
    {"CreateHobFailsHidesCorruptArea", AREA, {"CreateHobFailsOutOfResources"}, NORMAL,
     "no room for the ROM area list HOB: only FV_NETWORK is validated"},
    {"CreateHobFailsFvNetworkStillSeen", NETWORK, {"CreateHobFailsOutOfResources"}, RECOVERY},
    {"NoBootVolumeHidesCorruptArea", AREA, {"FfsFindNextVolumeFailsNotFound"}, NORMAL,
     "no boot firmware volume, no ROM layout file: no list, only FV_NETWORK is validated"},
    {"NoLayoutFileHidesCorruptArea", AREA, {"FfsFindFileByNameFailsNotFound"}, NORMAL,
     "no ROM layout file: no list, only FV_NETWORK is validated"},
    {"GetHobListFailsHidesCorruptArea", AREA, {"GetHobListFailsNotFound"}, NORMAL,
     "without the HOB list neither the list nor its build can be found"},
    {"GetHobListFailsCapsuleStillSeen", CAPSULE, {"GetHobListFailsDeviceError"}, FLASH_UPDATE},
    {"PpisMissingTopSwapStillSeen", TOP_SWAP, {"NoVariablePpi", "NoPcdPpi"}, RECOVERY},
    {"NoPcdPpiHidesFvNetwork", NETWORK, {"NoPcdPpi"}, NORMAL,
     "without the PCD PPI there is no FV_NETWORK base, so that volume is not checked"},
    {"NoPcdPpiCorruptAreaStillSeen", AREA, {"NoPcdPpi"}, RECOVERY},
    {"NoVariablePpiHidesTheCapsule", CAPSULE, {"NoVariablePpi"}, NORMAL,
     "a condition turns a missing PPI into FALSE: no media-capsule variable"},
    {"NoVariablePpiHidesTheHotKey", HOT_KEY, {"NoVariablePpi"}, NORMAL,
     "the hot-key check answers FALSE without polling when the variable PPI is missing"},
    {"NoPchConfigTableNormal", NOTHING, {"NoPchConfigTable"}, NORMAL},
    // The 8042 absent, slow, stuck or late.
    {"NoKeyboardControllerNoHotKey", HOT_KEY, {"NoKeyboardController"}, NORMAL,
     "no 8042: no key can be read"},
    {"KeyboardSlowHidesEarlyKeys", HOT_KEY, {"KeyboardSlow"}, NORMAL,
     "keys that arrive before the slow 8042 has taken the translation command do not count"},
    {"KeyboardStuckTopSwapStillSeen", TOP_SWAP, {"KeyboardInputStuck"}, RECOVERY},
    {"KeyboardStuckAfterOneByte", HOT_KEY, {"KeyboardInputStuckAfterOne"}, NORMAL,
     "an 8042 that stops taking bytes before translation is on gives no key to read"},
    {"KeysAfterThePollsNormal", NOTHING, {"KeysLate"}, NORMAL},
    // The PM timer stopped or wrapping: the polls still end.
    {"PmTimerStoppedTopSwapStillSeen", TOP_SWAP, {"PmTimerStopped"}, RECOVERY},
    {"PmTimerStoppedHotKey", HOT_KEY, {"PmTimerStopped"}, RECOVERY},
    {"PmTimerStopsMidwayHotKey", HOT_KEY, {"PmTimerStopsMidway"}, RECOVERY},
    {"PmTimerWrapsHotKey", HOT_KEY, {"PmTimerWraps"}, RECOVERY},
    {"PmTimer32WrapsHotKey", HOT_KEY, {"PmTimer32Wraps"}, RECOVERY},
    // The P2SB hidden or stuck busy: the keyboard decode cannot be opened.
    {"P2sbHiddenHotKey", HOT_KEY, {"P2sbHidden"}, RECOVERY},
    {"P2sbStuckBusyHotKey", HOT_KEY, {"P2sbStuckBusy"}, RECOVERY},
    {"P2sbSlowHotKey", HOT_KEY, {"P2sbSlow"}, RECOVERY},
    // The SPI controller erroring or slow on a volume below the window.
    {"SpiCycleErrorIsCorrupt", NOTHING, {"SpiCycleError"}, RECOVERY},
    {"SpiSlowReadsTheVolume", NOTHING, {"SpiSlow"}, NORMAL},
    {"LongSpiNeverCompletesIsCorrupt", NOTHING, {"SpiNeverCompletes"}, RECOVERY},
    // Several at once.
    {"EverythingTrueRecoveryWins", {.TopSwap = true, .MediaCapsule = true, .CorruptNetwork = true},
     {"InstallPpiFailsOutOfResources", "ReportStatusCodeFailsDeviceError", "PmTimerStopped"}, RECOVERY},
};

class FaultMatrix : public testing::TestWithParam<Row> {};

TEST_P(FaultMatrix, PathAndInvariants) {
  const Row &R = GetParam();
  FaultBench B(R.True);
  for (const char *Name : R.Faults) faults::FaultNamed(Name).Apply(B);
  const FaultBench::Outcome O = B.Run();
  EXPECT_EQ(faults::CheckInvariants(O), "");
  EXPECT_EQ(O.Path, R.Path) << (*R.Missed != 0 ? R.Missed : "no reason is missed in this row");
  std::vector<const faults::Fault *> Faults;
  for (const char *Name : R.Faults) Faults.push_back(&faults::FaultNamed(Name));
  EXPECT_EQ(faults::ModelPath(R.True, Faults), R.Path) << "the model of the condition lists";
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrix, testing::ValuesIn(ROWS),
                         CaseName{});

// Random boots over the same faults: a seed (ISR_FAULT_SEED, else a fixed one, printed)
// picks the conditions and one to three faults for each; each boot keeps the invariants
// and gives the path a model of the two condition lists gives (ModelPath: the reasons
// true, less those the faults hide). With long waits, every fourth boot's first fault
// is one of them, whatever the seed.
void RandomBoots(bool WithLong, unsigned Boots) {
  const char *Given = std::getenv("ISR_FAULT_SEED");
  const unsigned Seed = Given != nullptr ? static_cast<unsigned>(std::strtoul(Given, nullptr, 0)) : 20261224;
  std::mt19937 Random(Seed);
  std::vector<const faults::Fault *> Pool, LongPool;
  for (const faults::Fault &F : faults::AllFaults()) {
    if (WithLong || !F.Long) Pool.push_back(&F);
    if (F.Long) LongPool.push_back(&F);
  }
  for (unsigned Boot = 0; Boot < Boots; Boot++) {
    const unsigned Bits = Random();
    Conditions C{.TopSwap = (Bits & 1) != 0, .MediaCapsule = (Bits & 2) != 0,
                 .CorruptNetwork = (Bits & 4) != 0, .CorruptArea = (Bits & 8) != 0,
                 .HotKey = (Bits & 16) != 0};
    FaultBench B(C);
    std::vector<const faults::Fault *> Faults;
    std::string Names;
    for (unsigned I = 0, N = 1 + Random() % 3; I < N; I++) {
      const bool Long = WithLong && I == 0 && Boot % 4 == 0;
      const std::vector<const faults::Fault *> &From = Long ? LongPool : Pool;
      Faults.push_back(From[Random() % From.size()]);
      Faults.back()->Apply(B);
      Names += std::string(" ") + Faults.back()->Name;
    }
    const FaultBench::Outcome O = B.Run();
    const std::string Case = "ISR_FAULT_SEED=" + std::to_string(Seed) + " boot " + std::to_string(Boot) +
                              ": conditions " + std::to_string(Bits & 31) + ", faults" + Names;
    EXPECT_EQ(faults::CheckInvariants(O), "") << Case;
    EXPECT_EQ(O.Path, faults::ModelPath(C, Faults)) << Case;
  }
}

TEST(FaultMatrixRandom, PathsFollowTheModel) { RandomBoots(false, 60); }
TEST(FaultMatrixRandom, LongPathsFollowTheModelWithNeverEndingWaits) { RandomBoots(true, 20); }

}  // namespace
