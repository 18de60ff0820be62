// The hardware door taking its types from the layer above.
#pragma once
#include <pei/pi_types.h>
