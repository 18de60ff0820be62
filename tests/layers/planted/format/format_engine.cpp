// Includes that climb out of the folder or name the Foundation.
#include "../tests/support/workbench.h"
#include "format/format.h"
#include "foundation/foundation.h"
