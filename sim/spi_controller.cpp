#include "sim/spi_controller.h"

#include "sim/flash.h"
#include "sim/machine.h"

namespace sim {

namespace {
constexpr uint16_t PCI_COMMAND = 0x04;
constexpr uint16_t PCI_COMMAND_MEMORY_SPACE = 0x2;
constexpr uint16_t PCI_BAR0 = 0x10;
constexpr uint32_t BAR0_FIXED_BITS = 0xFFF;  // type bits of a 4 KB memory BAR
constexpr uint32_t BLOCK_SIZE = 0x1000;

constexpr uint32_t FCYCLE_SHIFT = 17;
constexpr uint32_t FCYCLE_MASK = 0xF;
constexpr uint32_t FCYCLE_READ = 0;
constexpr uint32_t FDBC_SHIFT = 24;
constexpr uint32_t FDBC_MASK = 0x3F;
constexpr uint32_t FADDR_MASK = 0x7FFFFFF;
constexpr uint32_t FREG_BASE_MASK = 0x7FFF;
constexpr uint32_t FREG_LIMIT_SHIFT = 16;

constexpr bool Within(uint32_t Offset, uint32_t Register) {
  return Offset >= Register && Offset < Register + 4;
}
}  // namespace

SpiController::SpiController(Machine &M, Flash &Part)
    : PciFunction(VENDOR_ID, DEVICE_ID), Host(M), Part(Part) {
  SetBiosRegion(0, Part.Size() - 1);
}

void SpiController::ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value) {
  // The low twelve bits are saved before the base class handles the write and put back after it,
  // so a guest can move the block but not change the BAR's type bits.
  const uint32_t FixedBar = Get32(PCI_BAR0) & BAR0_FIXED_BITS;
  PciFunction::ConfigWrite(Offset, Width, Value);
  Set32(PCI_BAR0, (Get32(PCI_BAR0) & ~BAR0_FIXED_BITS) | FixedBar);
  UpdateMapping();
}

void SpiController::Program(uint32_t Bar0, bool MemorySpace) {
  // Goes around ConfigWrite, so the low bits of Bar0 are stored as given and become the ones later
  // guest writes preserve.
  Set32(PCI_BAR0, Bar0);
  const uint16_t Command = Get16(PCI_COMMAND);
  Set16(PCI_COMMAND, MemorySpace ? Command | PCI_COMMAND_MEMORY_SPACE
                                 : Command & ~PCI_COMMAND_MEMORY_SPACE);
  UpdateMapping();
}

void SpiController::SetBiosRegion(uint32_t BaseLinear, uint32_t LimitLinear) {
  // Both ends lose their low twelve bits and the limit names the last block included: 0 to
  // 0xFFFFFF gives 0x0FFF0000.
  Freg1 = ((BaseLinear >> 12) & FREG_BASE_MASK) |
          (((LimitLinear >> 12) & FREG_BASE_MASK) << FREG_LIMIT_SHIFT);
}

void SpiController::HoldBusy(uint32_t Reads) {
  Running = true;
  RunsForever = false;
  // With no data to load, Finish sets FDONE but leaves the data registers and the log alone.
  LoadsData = false;
  BusyLeft = Reads;
  Hsfsts = (Hsfsts | H_SCIP) & ~FDONE;
}

uint32_t SpiController::RegisterBase() const { return Get32(PCI_BAR0) & ~BAR0_FIXED_BITS; }

void SpiController::UpdateMapping() {
  const bool Enabled = (Get16(PCI_COMMAND) & PCI_COMMAND_MEMORY_SPACE) != 0;
  const uint32_t Base = Get32(PCI_BAR0) & ~BAR0_FIXED_BITS;
  // A block that moves while enabled is unmapped here and mapped again below; an unchanged base
  // and enable bit touch nothing.
  if (Mapped && (!Enabled || Base != MappedBase)) {
    Host.UnmapMemory(Block);
    Mapped = false;
  }
  if (Enabled && !Mapped) {
    Host.MapMemory(Base, BLOCK_SIZE, Block);
    Mapped = true;
    MappedBase = Base;
  }
}

uint8_t SpiController::RegisterByte(uint32_t Offset) {
  if (Within(Offset, HSFSTS_CTL)) return static_cast<uint8_t>(Hsfsts >> (8 * (Offset - HSFSTS_CTL)));
  if (Within(Offset, FADDR)) return static_cast<uint8_t>(Faddr >> (8 * (Offset - FADDR)));
  if (Within(Offset, FREG1)) return static_cast<uint8_t>(Freg1 >> (8 * (Offset - FREG1)));
  return Storage[Offset];
}

// W1C status bits, read-only cycle-in-progress, FGO starting a cycle, the rest storage.
void SpiController::WriteStatus(uint32_t Value, uint32_t ByteMask) {
  const uint32_t Written = Value & ByteMask;
  Hsfsts &= ~(Written & (FDONE | FCERR));
  if (!Running && (Hsfsts & FDONE) == 0) Hsfsts &= ~H_SCIP;  // a done cycle's SCIP, once cleared
  const uint32_t Plain = ByteMask & ~(FDONE | FCERR | H_SCIP | FGO);
  Hsfsts = (Hsfsts & ~Plain) | (Written & Plain);
  if ((Written & FGO) != 0) {
    StartCycle();
  }
}

void SpiController::StartCycle() {
  if (Running) {
    return;  // the controller ignores FGO while a cycle is in progress
  }
  Cycles++;
  const uint32_t Type = (Hsfsts >> FCYCLE_SHIFT) & FCYCLE_MASK;
  const uint32_t Count = ((Hsfsts >> FDBC_SHIFT) & FDBC_MASK) + 1;
  const uint64_t End = static_cast<uint64_t>(Faddr) + Count;
  // Logged before the checks, so a refused cycle has an entry too.
  Log.push_back({Faddr, Type, Count, false, false, {}, Part.Reads().size()});
  if (Fault == SpiFault::CycleError || Type != FCYCLE_READ || End > Part.Size()) {
    Hsfsts |= FDONE | FCERR;
    Log.back().Error = Log.back().Done = true;
    return;
  }
  Running = true;
  RunsForever = Fault == SpiFault::NeverCompletes;
  LoadsData = true;
  BusyLeft = BusyReads;
  Hsfsts |= H_SCIP;
  // With no busy reads the cycle ends inside the register write, and the first status read already
  // shows FDONE.
  if (!RunsForever && BusyLeft == 0) {
    Finish();
  }
}

void SpiController::Finish() {
  if (LoadsData) {
    const uint32_t Count = ((Hsfsts >> FDBC_SHIFT) & FDBC_MASK) + 1;
    for (uint32_t I = 0; I < Count; I++) {
      Storage[FDATA0 + I] = Part.Data()[Faddr + I];
    }
    Log.back().Data.assign(Storage.begin() + FDATA0, Storage.begin() + FDATA0 + Count);
    Log.back().Done = true;
  }
  Running = false;
  const uint32_t Scip = Fault == SpiFault::DoneInProgress ? H_SCIP : 0;
  Hsfsts = (Hsfsts & ~H_SCIP) | Scip | FDONE;
}

uint32_t SpiController::RegisterBlock::Read(uint32_t Offset, unsigned Width) {
  SpiController &C = Owner;
  // An access that overlaps any status byte counts once, whatever its width. With BusyLeft at 2,
  // two reads show H_SCIP and the third shows FDONE.
  if (Offset < HSFSTS_CTL + 4 && Offset + Width > HSFSTS_CTL && C.Running && !C.RunsForever) {
    if (C.BusyLeft == 0) {
      C.Finish();
    } else {
      C.BusyLeft--;
    }
  }
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width; I++) {
    Value |= static_cast<uint32_t>(C.RegisterByte((Offset + I) & (BLOCK_SIZE - 1))) << (8 * I);
  }
  return Value;
}

void SpiController::RegisterBlock::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  SpiController &C = Owner;
  uint32_t Status = 0;
  uint32_t StatusMask = 0;
  for (unsigned I = 0; I < Width; I++) {
    const uint32_t At = (Offset + I) & (BLOCK_SIZE - 1);
    const uint8_t Byte = static_cast<uint8_t>(Value >> (8 * I));
    // The shift follows the register's byte lane, not the position in Value: a one-byte write of
    // 0x01 at 0x06 becomes status 0x00010000, which is FGO.
    const unsigned Shift = 8 * (At & 3);
    if (Within(At, HSFSTS_CTL)) {
      Status |= static_cast<uint32_t>(Byte) << Shift;
      StatusMask |= 0xFFu << Shift;
    } else if (Within(At, FADDR)) {
      C.Faddr = ((C.Faddr & ~(0xFFu << Shift)) | (static_cast<uint32_t>(Byte) << Shift)) & FADDR_MASK;
    } else if (!Within(At, FREG1)) {
      C.Storage[At] = Byte;
    }
  }
  if (StatusMask != 0) {
    C.WriteStatus(Status, StatusMask);
  }
}

SpiController &InstallSpiController(Machine &M, Flash &Part) {
  SpiController &Spi = M.Make<SpiController>(M, Part);
  M.Pci().Attach(SpiController::LOCATION, Spi);
  return Spi;
}

}  // namespace sim
