// LPC/eSPI I/O decode programming. The decode ranges and I/O enables of device 31,
// function 0 have copies in the host's MCHBAR block and, on PCH series 1 and 3, on the
// controller of the second PCH bus; the setters keep all of them in step, and keep the
// I/O enables covering every present additional I/O enables register (targets 1 to 3).
#pragma once

#include "pch/pcr_access.h"

// Opens the keyboard controller ports 0x60 and 0x64 on every decode path.
VOID EnableKeyboardDecode(VOID);
// Makes the I/O decode ranges Value everywhere; writes nothing when bus 0 holds it already.
VOID SetIoDecodeRanges(UINT16 Value);
// Target 0: the I/O enables become Value plus the bits of the present targets 1 to 3.
// Target 1 to 3: that additional register becomes Value and the I/O enables gain it.
VOID SetIoDecodeEnables(UINT32 Target, UINT16 Value, const PcrAccess *Access);
// Targets 1 to 3 are present when the host variant is not 5 and port 0x6D enables them.
BOOLEAN IsDecodeTargetPresent(UINT32 Target, const PcrAccess *Access);
