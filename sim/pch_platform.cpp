/*
 * Wires the host bridge, LPC controllers, P2SB and their memory windows into a Machine, with
 * chained setters to adjust them. The constructor makes two LPC controllers but attaches just the
 * bus-0 one. The second's place depends on both the raw bus byte and the host variant, so either
 * setter recomputes it through PlaceSecondLpc and they can be called in any order.
 */
#include "sim/pch_platform.h"

namespace sim {

namespace {
constexpr uint16_t SERIES_DEVICE_IDS[] = {0x7E01, 0xAE01, 0x7701, 0xB701};
constexpr uint16_t UNRECOGNISED_DEVICE_ID = 0x2918;
constexpr uint8_t VARIANT_WITH_SHIFTED_BUS = 4;
constexpr uint32_t MCHBAR_ENABLE = 1;

struct TargetPresence {
  uint32_t PcrOffset;
  uint32_t Bit;
};
// Indexed by target number minus 1, so target 2 is bit 0 of register 0xC218.
constexpr TargetPresence TARGET_PRESENCE[] = {{0xC210, 1u << 12}, {0xC218, 1u}, {0xC21C, 1u}};
}  // namespace

PchPlatform::PchPlatform(Machine &Mach)
    : M(Mach),
      HostFn(Mach.Make<HostBridge>()),
      LpcFn(Mach.Make<LpcController>(SERIES_DEVICE_IDS[0])),
      SecondLpcFn(Mach.Make<LpcController>(SERIES_DEVICE_IDS[0])),
      P2sbFn(Mach.Make<P2sbBridge>()),
      MchBarRegs(Mach.Make<MchBarBlock>()),
      Window(Mach.Make<SidebandWindow>()) {
  M.Pci().Attach(HostBridge::LOCATION, HostFn);
  M.Pci().Attach({0, 0, 31, 0}, LpcFn);
  M.Pci().Attach(P2sbBridge::LOCATION, P2sbFn);
  HostFn.SetMchBar(DEFAULT_MCHBAR | MCHBAR_ENABLE);
  M.MapMemory(DEFAULT_MCHBAR, MchBarBlock::SIZE, MchBarRegs);
  M.MapMemory(SidebandWindow::BASE, SidebandWindow::SIZE, Window);
  Window.AddPort(DECODE_PORT);
}

PchPlatform &PchPlatform::Series(int Series) {
  return LpcDeviceId(Series >= 0 && Series <= 3 ? SERIES_DEVICE_IDS[Series]
                                                : UNRECOGNISED_DEVICE_ID);
}

PchPlatform &PchPlatform::LpcDeviceId(uint16_t Id) {
  LpcFn.SetDeviceId(Id);
  SecondLpcFn.SetDeviceId(Id);
  return *this;
}

PchPlatform &PchPlatform::SecondBus(uint8_t RawByte) {
  SecondBusByte = RawByte;
  MchBarRegs.SetSecondPchBus(RawByte);
  PlaceSecondLpc();
  return *this;
}

PchPlatform &PchPlatform::HostVariant(uint8_t Variant) {
  HostFn.SetVariant(Variant);
  PlaceSecondLpc();
  return *this;
}

PchPlatform &PchPlatform::MchBarBase(uint32_t Base) {
  HostFn.SetMchBar(Base | MCHBAR_ENABLE);
  // The block moves along with the register just set; being the same object, it keeps its bytes
  // and logged writes.
  M.UnmapMemory(MchBarRegs);
  M.MapMemory(Base, MchBarBlock::SIZE, MchBarRegs);
  return *this;
}

PchPlatform &PchPlatform::HideP2sb(bool Hidden) {
  P2sbFn.SetHidden(Hidden);
  return *this;
}

PchPlatform &PchPlatform::KeyboardDecode(bool On) {
  const uint16_t Enables = LpcFn.IoEnables();
  LpcFn.Set16(LpcController::IO_ENABLES,
              On ? Enables | LpcController::KEYBOARD_ENABLE
                 : Enables & ~LpcController::KEYBOARD_ENABLE);
  return *this;
}

PchPlatform &PchPlatform::DecodeTarget(unsigned Target, uint16_t Enables) {
  // Both the table index and TargetRegister, whose default is target 3, need 1 to 3.
  if (Target < 1 || Target > 3) {
    return *this;
  }
  const TargetPresence &P = TARGET_PRESENCE[Target - 1];
  Window.SetPcr32(DECODE_PORT, P.PcrOffset, Window.Pcr32(DECODE_PORT, P.PcrOffset) | P.Bit);
  LpcFn.Set16(LpcController::TargetRegister(Target), Enables);
  return *this;
}

std::optional<uint8_t> PchPlatform::SecondLpcBus() const {
  if (!SecondBusByte) {
    return std::nullopt;
  }
  const bool Shifted = HostFn.Get8(HostBridge::VARIANT) == VARIANT_WITH_SHIFTED_BUS;
  // Raw byte 0x7F on a variant-4 host gives 0x80; 0xFF wraps to 0 in the cast.
  return static_cast<uint8_t>(*SecondBusByte + (Shifted ? 1 : 0));
}

void PchPlatform::PlaceSecondLpc() {
  // The old place is vacated first, or the controller would answer on two buses after a move.
  // SecondAt then stays empty if no bus qualifies, which SecondLpc() reports as nullptr.
  if (SecondAt) {
    M.Pci().Detach(*SecondAt);
    SecondAt.reset();
  }
  // A second bus that wraps to 0 names the bus-0 controller itself.
  if (const auto Bus = SecondLpcBus(); Bus && *Bus != 0) {
    SecondAt = PciLocation{0, *Bus, 31, 0};
    M.Pci().Attach(*SecondAt, SecondLpcFn);
  }
}

PciFunction &PchPlatform::Function(PciLocation Loc) {
  // Attach would replace a function already at Loc, so an existing one is returned as it is.
  if (PciFunction *Existing = M.Pci().Find(Loc)) {
    return *Existing;
  }
  PciFunction &Fn = M.Make<PciFunction>(0x8086, 0x0000);
  M.Pci().Attach(Loc, Fn);
  return Fn;
}

}  // namespace sim
