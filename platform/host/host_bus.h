// Host backend of the hardware door: every access is handed to the bus that the
// workbench installed (the machine model). Host builds only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

enum class BusSpace : uint8_t { Memory, Port };

class HostBus {
 public:
  virtual ~HostBus() = default;
  virtual uint32_t BusRead(BusSpace Space, uint32_t Address, unsigned Width) = 0;
  virtual void BusWrite(BusSpace Space, uint32_t Address, unsigned Width, uint32_t Value) = 0;
  virtual uint32_t BusIdtBase() = 0;
  virtual void BusDebugText(const char *Text, size_t Length) = 0;
  // PlatformObserve; ignored unless the bus records it.
  virtual void BusObserve(OBSERVED, uintptr_t, uint32_t) {}
};

// Installs Bus as the target of every platform call; nullptr removes it. A platform
// call made with no bus installed aborts with a message: it is a workbench bug.
void SetHostBus(HostBus *Bus);
HostBus *GetHostBus();
