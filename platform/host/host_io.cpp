#include <stdio.h>
#include <stdlib.h>

#include "platform/host/host_bus.h"
#include "platform/platform.h"

namespace {
// Not owned: whoever installs a bus must keep it alive until it is replaced or removed. There is
// no locking.
HostBus *CurrentBus = nullptr;

// Tested at every access, so removing the bus takes effect at the next call.
HostBus &Bus() {
  if (CurrentBus == nullptr) {
    fprintf(stderr, "platform: hardware access with no machine installed\n");
    abort();
  }
  return *CurrentBus;
}

uint32_t Read(BusSpace Space, uint32_t Address, unsigned Width) {
  return Bus().BusRead(Space, Address, Width);
}

void Write(BusSpace Space, uint32_t Address, unsigned Width, uint32_t Value) {
  Bus().BusWrite(Space, Address, Width, Value);
}
}  // namespace

void SetHostBus(HostBus *NewBus) { CurrentBus = NewBus; }
HostBus *GetHostBus() { return CurrentBus; }

uint8_t IoRead8(IO_PORT Port) {
  // Keeps the low byte of the bus's 32-bit answer: 0x1FF is returned as 0xFF.
  return static_cast<uint8_t>(Read(BusSpace::Port, PortNumber(Port), 1));
}
uint16_t IoRead16(IO_PORT Port) {
  return static_cast<uint16_t>(Read(BusSpace::Port, PortNumber(Port), 2));
}
uint32_t IoRead32(IO_PORT Port) { return Read(BusSpace::Port, PortNumber(Port), 4); }
// The value is widened with zeros, and the width tells the bus how much of it counts.
void IoWrite8(IO_PORT Port, uint8_t Value) { Write(BusSpace::Port, PortNumber(Port), 1, Value); }
void IoWrite16(IO_PORT Port, uint16_t Value) { Write(BusSpace::Port, PortNumber(Port), 2, Value); }
void IoWrite32(IO_PORT Port, uint32_t Value) { Write(BusSpace::Port, PortNumber(Port), 4, Value); }

uint8_t MmioRead8(uintptr_t Address) { return static_cast<uint8_t>(Read(BusSpace::Memory, Address, 1)); }
uint16_t MmioRead16(uintptr_t Address) {
  return static_cast<uint16_t>(Read(BusSpace::Memory, Address, 2));
}
uint32_t MmioRead32(uintptr_t Address) { return Read(BusSpace::Memory, Address, 4); }
void MmioWrite8(uintptr_t Address, uint8_t Value) { Write(BusSpace::Memory, Address, 1, Value); }
void MmioWrite16(uintptr_t Address, uint16_t Value) { Write(BusSpace::Memory, Address, 2, Value); }
void MmioWrite32(uintptr_t Address, uint32_t Value) { Write(BusSpace::Memory, Address, 4, Value); }

uintptr_t ReadIdtBase(void) { return Bus().BusIdtBase(); }

// Length is passed along as given; no terminator is looked for here.
void PlatformDebugText(const char *Text, uintptr_t Length) { Bus().BusDebugText(Text, Length); }

// Not a hardware access: with no machine installed there is nobody to tell.
void PlatformObserve(OBSERVED What, uintptr_t Subject, uint32_t Value) {
  if (CurrentBus != nullptr) CurrentBus->BusObserve(What, Subject, Value);
}
