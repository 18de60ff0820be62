#include <stdio.h>
#include <stdlib.h>

#include "platform/host/host_bus.h"
#include "platform/platform.h"

namespace {
HostBus *CurrentBus = nullptr;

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

UINT8 IoRead8(UINT16 Port) { return static_cast<UINT8>(Read(BusSpace::Port, Port, 1)); }
UINT16 IoRead16(UINT16 Port) { return static_cast<UINT16>(Read(BusSpace::Port, Port, 2)); }
UINT32 IoRead32(UINT16 Port) { return Read(BusSpace::Port, Port, 4); }
VOID IoWrite8(UINT16 Port, UINT8 Value) { Write(BusSpace::Port, Port, 1, Value); }
VOID IoWrite16(UINT16 Port, UINT16 Value) { Write(BusSpace::Port, Port, 2, Value); }
VOID IoWrite32(UINT16 Port, UINT32 Value) { Write(BusSpace::Port, Port, 4, Value); }

UINT8 MmioRead8(UINTN Address) { return static_cast<UINT8>(Read(BusSpace::Memory, Address, 1)); }
UINT16 MmioRead16(UINTN Address) {
  return static_cast<UINT16>(Read(BusSpace::Memory, Address, 2));
}
UINT32 MmioRead32(UINTN Address) { return Read(BusSpace::Memory, Address, 4); }
VOID MmioWrite8(UINTN Address, UINT8 Value) { Write(BusSpace::Memory, Address, 1, Value); }
VOID MmioWrite16(UINTN Address, UINT16 Value) { Write(BusSpace::Memory, Address, 2, Value); }
VOID MmioWrite32(UINTN Address, UINT32 Value) { Write(BusSpace::Memory, Address, 4, Value); }

UINTN ReadIdtBase(VOID) { return Bus().BusIdtBase(); }

VOID PlatformDebugText(const CHAR8 *Text, UINTN Length) { Bus().BusDebugText(Text, Length); }
