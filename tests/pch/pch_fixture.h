// A machine with the default PCH platform installed for the module's accesses.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sim/machine.h"
#include "sim/pch_platform.h"

class PchTest : public testing::Test {
 protected:
  // Memory accesses of one kind, in order.
  std::vector<sim::Access> MemoryAccesses(sim::AccessKind Kind) const {
    std::vector<sim::Access> Out;
    for (const sim::Access &A : M.TraceOf(BusSpace::Memory)) {
      if (A.Kind == Kind) Out.push_back(A);
    }
    return Out;
  }
  std::vector<sim::Access> Writes() const { return MemoryAccesses(sim::AccessKind::Write); }

  sim::Machine M;
  sim::PchPlatform Pch{M};
  sim::ScopedMachine Installed{M};
};
