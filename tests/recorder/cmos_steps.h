// The port accesses of one step on the upper CMOS bank (index port 0x72, data port
// 0x73), appended to an expected trace.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/machine.h"

inline void CmosWrite(std::vector<sim::Access> &T, uint8_t Index, uint8_t Value) {
  T.push_back(sim::PortWrite(0x72, 1, Index));
  T.push_back(sim::PortWrite(0x73, 1, Value));
}
inline void CmosRead(std::vector<sim::Access> &T, uint8_t Index, uint8_t Value) {
  T.push_back(sim::PortWrite(0x72, 1, Index));
  T.push_back(sim::PortRead(0x73, 1, Value));
}
