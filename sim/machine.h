// The host machine model: a 32-bit physical address space and a 16-bit port space made
// of device regions, plus an ordered trace of every access. Unclaimed addresses and
// ports read all ones and ignore writes.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/host_bus.h"
#include "sim/device.h"
#include "sim/timeline.h"
#include "sim/virtual_clock.h"

namespace sim {

class PciEcam;

enum class AccessKind : uint8_t { Read, Write };

struct Access {
  AccessKind Kind;
  BusSpace Space;
  uint8_t Width;
  uint32_t Address;  // memory address or port
  uint32_t Value;
  bool operator==(const Access &Other) const = default;
};

std::ostream &operator<<(std::ostream &Out, const Access &A);

// Thrown by the access past the machine's limit: a wait of the module that would never
// end on this platform ends here instead.
class AccessLimitReached : public std::runtime_error {
 public:
  explicit AccessLimitReached(uint64_t Limit)
      : std::runtime_error("the machine model's limit of " + std::to_string(Limit) +
                           " hardware accesses was reached") {}
};

// Shorthands for expected trace entries.
Access MemRead(uint32_t Address, unsigned Width, uint32_t Value);
Access MemWrite(uint32_t Address, unsigned Width, uint32_t Value);
Access PortRead(uint16_t Port, unsigned Width, uint32_t Value);
Access PortWrite(uint16_t Port, unsigned Width, uint32_t Value);

class Machine : public HostBus {
 public:
  Machine();
  ~Machine() override;
  Machine(const Machine &) = delete;
  Machine &operator=(const Machine &) = delete;

  // Creates a part (device or anything a device needs) that lives as long as the machine.
  template <class T, class... Args>
  T &Make(Args &&...A) {
    auto Owned = std::make_shared<T>(std::forward<Args>(A)...);
    T &Ref = *Owned;
    Parts.push_back(std::move(Owned));
    return Ref;
  }

  // Claims [Base, Base + Size) of a space for Dev. Later claims win where they overlap.
  void MapMemory(uint32_t Base, uint64_t Size, Device &Dev);
  void MapPorts(uint16_t Base, uint32_t Count, Device &Dev);
  void UnmapMemory(Device &Dev);

  // The PCI Express configuration window at 0xC0000000 (two segments), made on first use.
  PciEcam &Pci();

  // Trace of accesses. Switch it off for long polls.
  void SetTracing(bool On) { Tracing = On; }
  bool IsTracing() const { return Tracing; }
  const std::vector<Access> &Trace() const { return Log; }
  void ClearTrace() { Log.clear(); }
  // The traced accesses of one space, or those touching [First, Last] of it.
  std::vector<Access> TraceOf(BusSpace Space) const;
  std::vector<Access> TraceOf(BusSpace Space, uint32_t First, uint32_t Last) const;

  // The timeline of accesses, Foundation calls, the module's observation points and
  // messages, kept while asked for (trace on or off); times from the clock given, 0
  // without one.
  void KeepHistory(bool On) { Keeping = On; }
  const Timeline &History() const { return Events; }
  void ClearHistory() { Events.Clear(); }
  void SetClock(const VirtualClock *C) { Clock = C; }
  void Mark(EventKind Kind, uint32_t Subject, uint32_t Value = 0) {
    if (Keeping) Events.Mark(Kind, Subject, Value, Now());
  }

  // Counted accesses (trace on or off): reads and writes since the machine was made.
  uint64_t AccessCount() const { return Accesses; }
  // The count (reads and writes since the machine was made) no access may pass; none
  // by default.
  void SetAccessLimit(uint64_t Count) { AccessLimit = Count; }

  // IDT base as SIDT reports it.
  void SetIdtBase(uint32_t Base) { IdtBase = Base; }

  // Debug texts the module handed to the platform, one per message.
  const std::vector<std::string> &Messages() const { return DebugTexts; }
  void ClearMessages() { DebugTexts.clear(); }

  // Direct access for tests and tools: goes to the devices like a module access, but
  // is neither traced nor counted.
  uint32_t Peek(BusSpace Space, uint32_t Address, unsigned Width);
  void Poke(BusSpace Space, uint32_t Address, unsigned Width, uint32_t Value);

  // HostBus
  uint32_t BusRead(BusSpace Space, uint32_t Address, unsigned Width) override;
  void BusWrite(BusSpace Space, uint32_t Address, unsigned Width, uint32_t Value) override;
  uint32_t BusIdtBase() override { return IdtBase; }
  void BusDebugText(const char *Text, size_t Length) override;
  void BusObserve(OBSERVED What, uintptr_t Subject, uint32_t Value) override;

 private:
  // Regions are kept as inclusive 32-bit ranges: the hot path of a long poll is one
  // compare and one virtual call.
  struct Region {
    uint32_t Base;
    uint32_t LastOffset;  // size - 1
    Device *Dev;
  };
  struct Space {
    std::vector<Region> Regions;  // newest last; searched newest first
    const Region *Last = nullptr;  // last region hit, checked first
    const Region *Find(uint32_t Address) {
      if (Last != nullptr && Address - Last->Base <= Last->LastOffset) {
        return Last;
      }
      return Search(Address);
    }
    const Region *Search(uint32_t Address);
  };
  Space &SpaceOf(BusSpace S) { return S == BusSpace::Memory ? Memory : Ports; }
  uint64_t Now() const { return Clock != nullptr ? Clock->Now() : 0; }

  Space Memory;
  Space Ports;
  std::vector<std::shared_ptr<void>> Parts;
  PciEcam *Ecam = nullptr;
  std::vector<Access> Log;
  Timeline Events;
  const VirtualClock *Clock = nullptr;
  bool Keeping = false;
  std::vector<std::string> DebugTexts;
  uint64_t Accesses = 0;
  uint64_t AccessLimit = std::numeric_limits<uint64_t>::max();
  uint32_t IdtBase = 0;
  bool Tracing = true;
};

// Installs a machine as the target of the module's hardware accesses for its lifetime.
class ScopedMachine {
 public:
  explicit ScopedMachine(Machine &M);
  ~ScopedMachine();
  ScopedMachine(const ScopedMachine &) = delete;
  ScopedMachine &operator=(const ScopedMachine &) = delete;

 private:
  HostBus *Previous;
};

}  // namespace sim
