// The module's only door to hardware. Every call is exactly one access of its width,
// in program order; nothing is cached. One backend per build: ia32/ for the firmware
// target, host/ forwarding to the machine model on the workbench.
#pragma once

#include "pei/pi_types.h"

UINT8 IoRead8(UINT16 Port);
UINT16 IoRead16(UINT16 Port);
UINT32 IoRead32(UINT16 Port);
VOID IoWrite8(UINT16 Port, UINT8 Value);
VOID IoWrite16(UINT16 Port, UINT16 Value);
VOID IoWrite32(UINT16 Port, UINT32 Value);

UINT8 MmioRead8(UINTN Address);
UINT16 MmioRead16(UINTN Address);
UINT32 MmioRead32(UINTN Address);
VOID MmioWrite8(UINTN Address, UINT8 Value);
VOID MmioWrite16(UINTN Address, UINT16 Value);
VOID MmioWrite32(UINTN Address, UINT32 Value);

// Base address of the interrupt descriptor table, as SIDT gives it.
UINTN ReadIdtBase(VOID);

// Receives each formatted debug message. Empty on the target unless the image is built
// with the debug console; recorded by the workbench.
VOID PlatformDebugText(const CHAR8 *Text, UINTN Length);
