// Builds the PCH side of a machine in a line or two:
//
//   sim::PchPlatform Pch(M);                           // series 0, no second bus
//   Pch.Series(1).SecondBus(0x7F).HostVariant(4);      // second controller on bus 0x80
//
// Default platform: host bridge with MCHBAR at 0xFED10000 (enabled) and variant 0; a
// series-0 LPC/eSPI controller at 00:1f.0 with keyboard decode off; the P2SB at 00:1f.1,
// visible and idle; its sideband window at 0xE0000000 with port 0x6D present and no
// additional decode target enabled; no second PCH bus. Nothing is attached at 00:1f.5.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/machine.h"
#include "sim/p2sb.h"
#include "sim/pch_devices.h"
#include "sim/pci.h"

namespace sim {

class PchPlatform {
 public:
  static constexpr uint32_t DEFAULT_MCHBAR = 0xFED10000;
  static constexpr uint8_t DECODE_PORT = 0x6D;

  explicit PchPlatform(Machine &M);
  PchPlatform(const PchPlatform &) = delete;
  PchPlatform &operator=(const PchPlatform &) = delete;

  // A device id of the series (0 to 3), or an unrecognised one for any other value, on
  // both LPC/eSPI controllers.
  PchPlatform &Series(int Series);
  PchPlatform &LpcDeviceId(uint16_t Id);
  // The raw byte at MCHBAR + 0x6DA8, with a second LPC/eSPI controller on the bus that
  // byte names (one higher on variant-4 hosts). The series decides whether the module
  // looks there.
  PchPlatform &SecondBus(uint8_t RawByte);
  PchPlatform &HostVariant(uint8_t Variant);
  PchPlatform &MchBarBase(uint32_t Base);
  PchPlatform &HideP2sb(bool Hidden = true);
  PchPlatform &KeyboardDecode(bool On);
  // Decode target 1 to 3 present (its bit in port 0x6D set), with its additional I/O
  // enables register on bus 0 holding Enables.
  PchPlatform &DecodeTarget(unsigned Target, uint16_t Enables);

  HostBridge &Host() { return HostFn; }
  LpcController &Lpc() { return LpcFn; }
  // The controller on the second PCH bus, or nullptr when there is none.
  LpcController *SecondLpc() { return SecondAt ? &SecondLpcFn : nullptr; }
  std::optional<uint8_t> SecondLpcBus() const;
  P2sbBridge &P2sb() { return P2sbFn; }
  MchBarBlock &MchBar() { return MchBarRegs; }
  SidebandWindow &Sideband() { return Window; }
  // A plain function at Loc (vendor 0x8086), attached on first use; for registers no
  // model here owns, such as 80:1f.5 register 0xDC.
  PciFunction &Function(PciLocation Loc);

 private:
  void PlaceSecondLpc();

  Machine &M;
  HostBridge &HostFn;
  LpcController &LpcFn;
  LpcController &SecondLpcFn;
  P2sbBridge &P2sbFn;
  MchBarBlock &MchBarRegs;
  SidebandWindow &Window;
  std::optional<uint8_t> SecondBusByte;
  std::optional<PciLocation> SecondAt;
};

}  // namespace sim
