// A base header that includes a layer above it.
#pragma once
#include "pei/pi_types.h"
#  include "recorder/debug_log.h"
