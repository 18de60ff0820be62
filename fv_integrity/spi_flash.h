// Reads flash bytes outside the memory-mapped window with hardware-sequencing read
// cycles of the PCH SPI controller (bus 0, device 31, function 5).
#pragma once

#include "pei/pi_types.h"

// Reads Length bytes at Offset from the start of the BIOS region into Buffer. The flash
// linear address is the BIOS region base plus Offset in 32-bit arithmetic, of which 27
// bits reach the flash, so an Offset that wraps the sum reads flash below the region.
// EFI_DEVICE_ERROR when a cycle ended with the cycle-error bit, EFI_TIMEOUT when its
// wait ran out; the read stops there and Buffer holds only the bytes of the cycles
// before it.
EFI_STATUS SpiFlashRead(UINT32 Offset, VOID *Buffer, UINT32 Length);
