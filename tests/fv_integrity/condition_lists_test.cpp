// The order in which IsRecovery asks its conditions, seen from the services each one
// uses: the recovery hot key (the variable PPI and LastBoot) first, the volume check
// (the FV_NETWORK PCD) second, then the top-swap conditions (the BIOS control
// registers), and the flash-update list (the media-capsule variable) only after the
// whole recovery list answered FALSE. The stub conditions touch nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recovery/is_recovery.h"
#include "sim/pch_platform.h"
#include "tests/support/shared_guids.h"
#include "tools/workbench/workbench.h"

namespace {

constexpr uint16_t BIOS_CONTROL = 0xDC;
constexpr uint8_t TOP_SWAP = 0x10;
constexpr uint32_t BIOS_CONTROL_BUS0 = 0xC00F80DC;

// A condition's service call: the PPI located, the variable read or the PCD asked for.
struct Asked {
  FOUNDATION_SERVICE Service;
  EFI_GUID Guid;
  bool operator==(const Asked &) const = default;
};

void PrintTo(const Asked &A, std::ostream *Out) {
  *Out << "service " << A.Service << " " << testing::PrintToString(A.Guid);
}

// The platform with no condition true, without the PCD PPI: the volume check looks for
// it and answers FALSE without reading the flash.
class ConditionLists : public testing::Test {
 protected:
  ConditionLists() : Bench(bench::WorkbenchOptions{.PcdPpi = false}) {
    Bench.SetVariable(LAST_BOOT_NAME, LAST_BOOT_VENDOR, {0x01});
    SetTopSwap(false);
  }
  void SetTopSwap(bool On) {
    Pch.Lpc().Set8(BIOS_CONTROL, On ? TOP_SWAP : 0);
    Pch.Function({0, 0x80, 31, 5}).Set8(BIOS_CONTROL, On ? TOP_SWAP : 0);
  }
  UINT32 Ask() {
    UINT32 BootPath = 0xDEADBEEF;
    EXPECT_EQ(IsRecovery(Bench.PeiServices(), &BootPath), EFI_SUCCESS);
    return BootPath;
  }
  // The PPI lookups and variable reads, in the order they were made.
  std::vector<Asked> ServicesAsked() const {
    std::vector<Asked> Out;
    for (const FOUNDATION_CALL_RECORD &R : Bench.Calls()) {
      if ((R.Service == FoundationLocatePpi || R.Service == FoundationGetVariable) &&
          R.GuidCount > 0) {
        Out.push_back({R.Service, R.Guids[0]});
      }
    }
    return Out;
  }
  size_t TopSwapReads() const {
    return Bench.Machine().TraceOf(BusSpace::Memory, BIOS_CONTROL_BUS0, BIOS_CONTROL_BUS0).size();
  }

  bench::Workbench Bench;
  sim::PchPlatform Pch{Bench.Machine()};
};

const Asked HOT_KEY_PPI = {FoundationLocatePpi, EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID};
const Asked HOT_KEY_VARIABLE = {FoundationGetVariable, LAST_BOOT_VENDOR};
const Asked VOLUME_CHECK_PCD = {FoundationLocatePpi, EFI_PEI_PCD_PPI_GUID};
const Asked MEDIA_CAPSULE_PPI = {FoundationLocatePpi, EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID};
const Asked MEDIA_CAPSULE_VARIABLE = {FoundationGetVariable, MEDIA_CAPSULE_VENDOR};

TEST_F(ConditionLists, RecoveryListAsksEachConditionInItsPlace) {
  EXPECT_EQ(Ask(), BOOT_PATH_NORMAL);
  EXPECT_EQ(ServicesAsked(), (std::vector<Asked>{HOT_KEY_PPI, HOT_KEY_VARIABLE, VOLUME_CHECK_PCD,
                                                 MEDIA_CAPSULE_PPI, MEDIA_CAPSULE_VARIABLE}));
  // RecoveryWhenTopSwap and IsTopSwapRecovery each read the strap once.
  EXPECT_EQ(TopSwapReads(), 2u);
  EXPECT_EQ(Bench.Machine().Messages(),
            std::vector<std::string>{"IsTopSwapRecovery: Calling KelIsTopSwapOn\r\n"});

  // Top swap answers TRUE after the volume check was asked, and before the other top-swap
  // condition and the flash-update list.
  Bench.ClearCalls();
  Bench.Machine().ClearMessages();
  SetTopSwap(true);
  EXPECT_EQ(Ask(), BOOT_PATH_RECOVERY);
  EXPECT_EQ(ServicesAsked(), (std::vector<Asked>{HOT_KEY_PPI, HOT_KEY_VARIABLE, VOLUME_CHECK_PCD}));
  EXPECT_EQ(TopSwapReads(), 3u);
  EXPECT_EQ(Bench.Machine().Messages(),
            (std::vector<std::string>{"[RecoveryWhenTopSwap] TopSwap on, enter recovery mode\r\n",
                                      "Switch to recovery mode\r\n"}));
}

TEST_F(ConditionLists, FlashUpdateListAsksTheMediaCapsuleFirst) {
  Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR, {0x5A});
  EXPECT_EQ(Ask(), BOOT_PATH_FLASH_UPDATE);
  const std::vector<Asked> Services = ServicesAsked();
  ASSERT_EQ(Services.size(), 5u);
  EXPECT_EQ(Services[3], MEDIA_CAPSULE_PPI);
  EXPECT_EQ(Services[4], MEDIA_CAPSULE_VARIABLE);
}

}  // namespace
