// The platform set-up that earlier firmware has done by the time the module runs, for
// QEMU's q35 machine: the PCI Express configuration window at 0xC0000000 and the ACPI
// PM timer at I/O port 0x1808.
#pragma once

#include "pei/pi_types.h"

VOID PlatformInit(VOID);
// Writes the LPC bridge's BIOS control register (00:1f.0 0xDC), which q35 keeps.
VOID WriteBiosControl(UINT8 Value);
// Clears the LPC bridge's ACPI decode enable: the PM timer's port then reads all ones.
VOID AcpiDecodeOff(VOID);
// Halts the processor until the host sends an NMI. On virtual time with no guest timer
// armed (QEMU's -icount with sleep=off, no PIT), the clock stands still meanwhile, so
// input events the host queues then run at fixed guest times from this point.
VOID StopForHost(VOID);
// The 24-bit ACPI PM timer (3.579545 MHz).
UINT32 PmTimerRead(VOID);
constexpr UINT32 PM_TIMER_MASK = 0xFFFFFF;
constexpr UINT32 PM_TIMER_TICKS_PER_MS = 3580;
