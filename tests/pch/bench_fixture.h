// The test workbench (machine and stand-in Foundation with its HOB list) with the
// default PCH platform, and the PCH location HOB that names the eSPI controller's bus.
#pragma once

#include <gtest/gtest.h>

#include "pch/pch_info.h"
#include "sim/pch_platform.h"
#include "tools/workbench/workbench.h"

class PchBenchTest : public testing::Test {
 protected:
  void AddPchLocation(UINT8 Segment, UINT8 Bus) {
    Bench.AddGuidHob(PCH_LOCATION_HOB_GUID, {Segment, Bus, 0xAA, 0x55});
  }

  bench::Workbench Bench;
  sim::Machine &M = Bench.Machine();
  sim::PchPlatform Pch{M};
};
