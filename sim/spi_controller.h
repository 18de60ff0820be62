// The PCH SPI controller, PCI function 00:1f.5. Command bit 1 (memory space enable)
// maps its 4 KB register block at BAR0 & ~0xFFF in the machine's memory space; clearing
// it unmaps the block. The registers run hardware-sequencing read cycles against the
// flash part's bytes:
//   0x04 HSFSTS_CTL  FDONE (0, write 1 to clear), FCERR (1, write 1 to clear),
//                    H_SCIP (5, read-only), FGO (16, starts a cycle, reads 0),
//                    FCYCLE (17-20, 0 = read), FDBC (24-29, byte count - 1)
//   0x08 FADDR       flash linear address, bits 0-26
//   0x10 FDATA0..15  the 64 data bytes of the last read cycle
//   0x58 FREG1       BIOS region: base in bits 0-14, limit in bits 16-30 (4 KB units),
//                    read-only
// Every other register of the block is plain storage. Each cycle FGO starts is logged:
// its address, size, outcome and the bytes it loaded (CycleLog).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/device.h"
#include "sim/pci.h"

namespace sim {

class Flash;
class Machine;

enum class SpiFault : uint8_t {
  None,
  CycleError,      // every cycle ends at once with FDONE and FCERR; data untouched
  NeverCompletes,  // every cycle stays in progress for ever
  DoneInProgress,  // a cycle that ends shows FDONE with SCIP still set until FDONE is cleared
};

class SpiController : public PciFunction {
 public:
  static constexpr PciLocation LOCATION = {0, 0, 31, 5};
  static constexpr uint16_t VENDOR_ID = 0x8086;
  static constexpr uint16_t DEVICE_ID = 0x1F05;

  static constexpr uint32_t HSFSTS_CTL = 0x04;
  static constexpr uint32_t FADDR = 0x08;
  static constexpr uint32_t FDATA0 = 0x10;
  static constexpr uint32_t FREG1 = 0x58;
  static constexpr uint32_t FDONE = 1u << 0;
  static constexpr uint32_t FCERR = 1u << 1;
  static constexpr uint32_t H_SCIP = 1u << 5;
  static constexpr uint32_t FGO = 1u << 16;

  // One cycle the controller ran, as it logs it.
  struct Cycle {
    uint32_t Linear;  // FADDR: the flash linear address
    uint32_t Type;    // FCYCLE
    uint32_t Count;   // bytes, FDBC + 1
    bool Error;       // ended with FCERR, nothing read
    bool Done;        // ended (with or without error); data loaded unless Error
    std::vector<uint8_t> Data;  // the bytes loaded into FDATA
    // Reads the part had served through its memory map when the cycle started: where
    // the cycle falls among them.
    size_t MappedReadsBefore;
    bool operator==(const Cycle &) const = default;
  };

  SpiController(Machine &M, Flash &Part);
  SpiController(const SpiController &) = delete;
  SpiController &operator=(const SpiController &) = delete;

  void ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value) override;

  // Set-up: programs BAR0 and the memory space enable as firmware would.
  void Program(uint32_t Bar0, bool MemorySpace);
  // Set-up: the BIOS region as flash linear addresses (4 KB granular). By default the
  // whole part.
  void SetBiosRegion(uint32_t BaseLinear, uint32_t LimitLinear);

  // Faults and timing of the cycles started from now on.
  void SetFault(SpiFault F) { Fault = F; }
  // Each cycle reads as in progress for this many HSFSTS_CTL reads before it is done.
  void SetBusyReads(uint32_t Reads) { BusyReads = Reads; }
  // Another user's cycle is in progress now, for the next Reads HSFSTS_CTL reads.
  void HoldBusy(uint32_t Reads);

  // State, for tests.
  bool IsMapped() const { return Mapped; }
  // Where BAR0 places the register block (mapped or not).
  uint32_t RegisterBase() const;
  uint32_t Status() const { return Hsfsts; }
  uint32_t CyclesStarted() const { return Cycles; }
  // Every cycle FGO started, in order.
  const std::vector<Cycle> &CycleLog() const { return Log; }

 private:
  class RegisterBlock : public Device {
   public:
    explicit RegisterBlock(SpiController &Owner) : Owner(Owner) {}
    uint32_t Read(uint32_t Offset, unsigned Width) override;
    void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

   private:
    SpiController &Owner;
  };

  uint8_t RegisterByte(uint32_t Offset);
  void WriteStatus(uint32_t Value, uint32_t ByteMask);
  void StartCycle();
  void Finish();
  void UpdateMapping();

  Machine &Host;
  Flash &Part;
  RegisterBlock Block{*this};
  std::array<uint8_t, 0x1000> Storage{};
  uint32_t Hsfsts = 0;
  uint32_t Faddr = 0;
  uint32_t Freg1 = 0;
  SpiFault Fault = SpiFault::None;
  uint32_t BusyReads = 0;
  // A cycle in progress: done after BusyLeft more status reads, unless it never ends.
  bool Running = false;
  bool RunsForever = false;
  bool LoadsData = false;
  uint32_t BusyLeft = 0;
  uint32_t Cycles = 0;
  std::vector<Cycle> Log;
  bool Mapped = false;
  uint32_t MappedBase = 0;
};

// Makes the controller, attaches it at 00:1f.5 of the machine's ECAM window.
SpiController &InstallSpiController(Machine &M, Flash &Part);

}  // namespace sim
