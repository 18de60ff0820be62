#include "sim/machine.h"

#include <iomanip>

#include "sim/pci.h"

namespace sim {

namespace {
constexpr uint32_t ECAM_BASE = 0xC0000000;
constexpr uint64_t ECAM_SIZE = 0x20000000;  // two segments of 256 buses
}  // namespace

std::ostream &operator<<(std::ostream &Out, const Access &A) {
  Out << (A.Kind == AccessKind::Read ? "read" : "write") << (A.Width * 8) << ' '
      << (A.Space == BusSpace::Memory ? "mem " : "port ") << "0x" << std::hex
      << std::uppercase << A.Address << " = 0x" << A.Value << std::dec << std::nouppercase;
  return Out;
}

Access MemRead(uint32_t Address, unsigned Width, uint32_t Value) {
  return {AccessKind::Read, BusSpace::Memory, static_cast<uint8_t>(Width), Address, Value};
}
Access MemWrite(uint32_t Address, unsigned Width, uint32_t Value) {
  return {AccessKind::Write, BusSpace::Memory, static_cast<uint8_t>(Width), Address, Value};
}
Access PortRead(uint16_t Port, unsigned Width, uint32_t Value) {
  return {AccessKind::Read, BusSpace::Port, static_cast<uint8_t>(Width), Port, Value};
}
Access PortWrite(uint16_t Port, unsigned Width, uint32_t Value) {
  return {AccessKind::Write, BusSpace::Port, static_cast<uint8_t>(Width), Port, Value};
}

Machine::Machine() = default;

Machine::~Machine() {
  // Clears the host bus only if it still points here, so another installed machine stays in place.
  if (GetHostBus() == this) {
    SetHostBus(nullptr);
  }
}

void Machine::MapMemory(uint32_t Base, uint64_t Size, Device &Dev) {
  // An empty claim must not get through: size - 1 would wrap and claim far more than nothing.
  if (Size == 0) return;
  const uint64_t Room = (1ull << 32) - Base;
  // Cuts the claim off at 4 GB: from base 0xFFFF0000 there is room for 0x10000 bytes, so
  // LastOffset is at most 0xFFFF.
  Memory.Regions.push_back({Base, static_cast<uint32_t>((Size < Room ? Size : Room) - 1), &Dev});
  // The cached pointer must go: push_back may move the regions, and the new one may cover the
  // region it points to.
  Memory.Last = nullptr;
}

void Machine::MapPorts(uint16_t Base, uint32_t Count, Device &Dev) {
  if (Count == 0) return;
  Ports.Regions.push_back({Base, Count - 1, &Dev});
  Ports.Last = nullptr;
}

void Machine::UnmapMemory(Device &Dev) {
  // Drops every memory region of Dev, which uncovers older claims beneath; its port claims stay.
  std::erase_if(Memory.Regions, [&](const Region &R) { return R.Dev == &Dev; });
  Memory.Last = nullptr;
}

PciEcam &Machine::Pci() {
  if (Ecam == nullptr) {
    Ecam = &Make<PciEcam>();
    MapMemory(ECAM_BASE, ECAM_SIZE, *Ecam);
  }
  return *Ecam;
}

const Machine::Region *Machine::Space::Search(uint32_t Address) {
  for (auto It = Regions.rbegin(); It != Regions.rend(); ++It) {
    // One unsigned compare checks both ends: an address below Base wraps to a huge difference. For
    // base 0x60 and LastOffset 0, address 0x5F gives 0xFFFFFFFF and misses.
    if (Address - It->Base <= It->LastOffset) {
      Last = &*It;
      return Last;
    }
  }
  return nullptr;
}

uint32_t Machine::Peek(BusSpace S, uint32_t Address, unsigned Width) {
  const Region *R = SpaceOf(S).Find(Address);
  const uint32_t Mask = AllOnes(Width);
  if (R == nullptr) {
    return Mask;
  }
  return R->Dev->Read(Address - R->Base, Width) & Mask;
}

void Machine::Poke(BusSpace S, uint32_t Address, unsigned Width, uint32_t Value) {
  const Region *R = SpaceOf(S).Find(Address);
  if (R != nullptr) {
    R->Dev->Write(Address - R->Base, Width, Value & AllOnes(Width));
  }
}

uint32_t Machine::BusRead(BusSpace S, uint32_t Address, unsigned Width) {
  if (++Accesses > AccessLimit) throw AccessLimitReached(AccessLimit);
  const uint64_t Start = Now();
  const uint32_t Value = Peek(S, Address, Width);
  if (Keeping) Events.Access(true, S, Width, Address, Value, Start);
  if (Tracing) {
    Log.push_back({AccessKind::Read, S, static_cast<uint8_t>(Width), Address, Value});
  }
  return Value;
}

void Machine::BusWrite(BusSpace S, uint32_t Address, unsigned Width, uint32_t Value) {
  if (++Accesses > AccessLimit) throw AccessLimitReached(AccessLimit);
  if (Tracing) {
    Log.push_back({AccessKind::Write, S, static_cast<uint8_t>(Width), Address, Value});
  }
  if (Keeping) Events.Access(false, S, Width, Address, Value, Now());
  Poke(S, Address, Width, Value);
}

void Machine::BusDebugText(const char *Text, size_t Length) {
  DebugTexts.emplace_back(Text, Length);
  Mark(EventKind::Message, static_cast<uint32_t>(DebugTexts.size() - 1));
}

void Machine::BusObserve(OBSERVED What, uintptr_t Subject, uint32_t Value) {
  const EventKind Kind = What == OBSERVED::ConditionCalled     ? EventKind::ConditionCalled
                         : What == OBSERVED::ConditionAnswered ? EventKind::ConditionAnswered
                                                               : EventKind::HotKeyPolicy;
  Mark(Kind, static_cast<uint32_t>(Subject), Value);
}

std::vector<Access> Machine::TraceOf(BusSpace S) const {
  std::vector<Access> Out;
  for (const Access &A : Log) {
    if (A.Space == S) Out.push_back(A);
  }
  return Out;
}

std::vector<Access> Machine::TraceOf(BusSpace S, uint32_t First, uint32_t Last) const {
  std::vector<Access> Out;
  for (const Access &A : Log) {
    // Tests for overlap, not just the start address: a 4-byte access at 0x1000 also counts for a
    // range that begins at 0x1003.
    if (A.Space == S && A.Address <= Last && A.Address + A.Width - 1 >= First) Out.push_back(A);
  }
  return Out;
}

// Scopes may nest if they end in reverse order, as each one restores the bus it found.
ScopedMachine::ScopedMachine(Machine &M) : Previous(GetHostBus()) { SetHostBus(&M); }
ScopedMachine::~ScopedMachine() { SetHostBus(Previous); }

}  // namespace sim
