// Assume(Condition): a condition that the code around it guarantees, stated where the
// optimiser can use it. Hosted builds (the workbench, the sanitizer and fuzz builds)
// check it and trap when it does not hold, so a broken guarantee fails the tests; the
// freestanding firmware build tells the optimiser, which may then drop the paths the
// condition rules out.
#pragma once

__attribute__((always_inline)) inline void Assume(bool Condition) {
  if (!Condition) {
#if __STDC_HOSTED__
    __builtin_trap();
#else
    __builtin_unreachable();
#endif
  }
}
