// A condition file that reaches into the machine model: the include the check exists for.
#include "pch/io_decode.h"
#include "recovery/conditions.h"
#include "sim/machine.h"
#include <stdint.h>
