// The module's only door to hardware. Every call is exactly one access of its width,
// in program order; nothing is cached. One backend per build: ia32/ for the firmware
// target, host/ forwarding to the machine model on the workbench. The door is the
// lowest layer of the module, below the PI types: it speaks plain fixed-width integers.
#pragma once

#include <stdint.h>

// An I/O port, a type of its own: a port and the value written to it cannot swap places
// in a call, and a plain number is no port until it is named one (IO_PORT{0x60}).
// Compiled as the 16-bit number it holds.
enum class IO_PORT : uint16_t {};
constexpr uint16_t PortNumber(IO_PORT Port) { return static_cast<uint16_t>(Port); }

uint8_t IoRead8(IO_PORT Port);
uint16_t IoRead16(IO_PORT Port);
uint32_t IoRead32(IO_PORT Port);
void IoWrite8(IO_PORT Port, uint8_t Value);
void IoWrite16(IO_PORT Port, uint16_t Value);
void IoWrite32(IO_PORT Port, uint32_t Value);

uint8_t MmioRead8(uintptr_t Address);
uint16_t MmioRead16(uintptr_t Address);
uint32_t MmioRead32(uintptr_t Address);
void MmioWrite8(uintptr_t Address, uint8_t Value);
void MmioWrite16(uintptr_t Address, uint16_t Value);
void MmioWrite32(uintptr_t Address, uint32_t Value);

// Base address of the interrupt descriptor table, as SIDT gives it.
uintptr_t ReadIdtBase(void);

// Receives each formatted debug message. Empty on the target unless the image is built
// with the debug console; recorded by the workbench.
void PlatformDebugText(const char *Text, uintptr_t Length);

// What the module tells the workbench beyond its hardware accesses: each condition of a
// list as it is called and as it answers, and the hot-key policy word it found (Subject:
// the table, 0 for none). Hosted builds hand them to the machine model; freestanding
// builds (the firmware) compile them to nothing, so they add no byte to the image.
enum class OBSERVED : uint8_t { ConditionCalled, ConditionAnswered, HotKeyPolicy };
#if __STDC_HOSTED__
void PlatformObserve(OBSERVED What, uintptr_t Subject, uint32_t Value);
#else
inline void PlatformObserve(OBSERVED, uintptr_t, uint32_t) {}
#endif
