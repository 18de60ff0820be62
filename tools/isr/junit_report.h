// JUnit XML for a CI: one test suite, one test case per scenario file, a failure for
// each file whose boot missed what it expected and an error for each file refused.
#pragma once

#include <string>
#include <vector>

#include "tools/isr/boot_run.h"

namespace isr {

std::string JunitXml(const std::string &SuiteName, const std::vector<BootRun> &Runs);

}  // namespace isr
