// Readings of the emulated machine's devices that the report shows after the module
// ran: the 8042's command byte and the upper CMOS bank (firmware/emu/user_mode.h).
#pragma once

#include "pei/pi_types.h"

// The 8042 command byte, or 0xFF when no controller answers (bounded wait).
UINT8 ReadKeyboardCommandByte(VOID);
// One byte of the upper CMOS bank (index port 0x72, data port 0x73), read or written;
// at ring 3 these reach the board's stand-in.
UINT8 ReadUpperCmos(UINT8 Index);
VOID WriteUpperCmos(UINT8 Index, UINT8 Value);
