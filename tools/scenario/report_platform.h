// The platform a scenario describes, in one line of facts read from the scenario as it
// was built (after any --set): the variables, the PCH and its configuration table, the
// top-swap bytes, the keyboard, the PM timer, the flash and the Foundation's faults. The
// report shows it when settings changed the file, whose description may no longer hold.
#pragma once

#include <string>

#include "tools/scenario/scenario.h"

namespace scenario {

std::string PlatformSummary(const Scenario &S);

}  // namespace scenario
