#include "sim/trace_names.h"

#include <cstdio>

#include "sim/keyboard_controller.h"
#include "sim/p2sb.h"
#include "sim/pch_devices.h"
#include "sim/spi_controller.h"

namespace sim {

namespace {
constexpr uint32_t ECAM_BASE = 0xC0000000;
constexpr uint32_t ECAM_SIZE = 0x20000000;  // two segments of 256 buses
constexpr uint32_t ECAM_SEGMENT_BIT = 28;

struct PortName {
  uint16_t Port;
  const char *Read;
  const char *Write;
};
constexpr PortName PORTS[] = {
    {KeyboardController::DATA_PORT, "8042 data", "8042 data"},
    {KeyboardController::STATUS_PORT, "8042 status", "8042 command"},
    {0x70, "RTC index", "RTC index"},
    {0x71, "RTC data", "RTC data"},
    {0x72, "CMOS upper index", "CMOS upper index"},
    {0x73, "CMOS upper data", "CMOS upper data"},
    {0x80, "POST code", "POST code"},
    {0x1808, "ACPI PM timer", "ACPI PM timer"},
    {0xCF8, "PCI configuration address", "PCI configuration address"},
    {0xCFC, "PCI configuration data", "PCI configuration data"},
};

// Registers by device, function and offset (any bus), then those of every header.
struct RegisterName {
  int Device;  // -1: any
  int Function;
  uint16_t Offset;
  const char *Name;
};
constexpr RegisterName REGISTERS[] = {
    {0, 0, HostBridge::MCHBAR, "MCHBAR"},
    {0, 0, HostBridge::VARIANT, "host variant"},
    {31, 0, LpcController::IO_DECODE_RANGES, "I/O decode ranges"},
    {31, 0, LpcController::IO_ENABLES, "I/O enables"},
    {31, 0, LpcController::IO_ENABLES_TARGET1, "I/O enables, target 1"},
    {31, 0, LpcController::IO_ENABLES_TARGET2, "I/O enables, target 2"},
    {31, 0, LpcController::IO_ENABLES_TARGET3, "I/O enables, target 3"},
    {31, 0, LpcController::BIOS_CONTROL, "BIOS control"},
    {31, 1, P2sbBridge::SBI_ADDRESS, "SBI address"},
    {31, 1, P2sbBridge::SBI_DATA, "SBI data"},
    {31, 1, P2sbBridge::SBI_STATUS, "SBI status"},
    {31, 1, P2sbBridge::SBI_ROUTING_ID, "SBI routing id"},
    {31, 1, P2sbBridge::SBI_EXTENDED_ADDRESS, "SBI extended address"},
    {31, 5, 0xDC, "BIOS control"},
    {-1, -1, 0x00, "vendor id"},
    {-1, -1, 0x02, "device id"},
    {-1, -1, 0x04, "command"},
    {-1, -1, 0x10, "BAR0"},
};

struct SpiRegister {
  uint32_t Offset;
  const char *Name;
};
constexpr SpiRegister SPI_REGISTERS[] = {
    {SpiController::HSFSTS_CTL, "HSFSTS_CTL"},
    {SpiController::FADDR, "FADDR"},
    {SpiController::FREG1, "FREG1"},
};

std::string Hex(uint32_t Value) {
  char Text[16];
  snprintf(Text, sizeof(Text), "0x%X", Value);
  return Text;
}

std::string ConfigName(uint32_t Address) {
  const uint32_t Segment = (Address - ECAM_BASE) >> ECAM_SEGMENT_BIT;
  const int Bus = (Address >> 20) & 0xFF, Device = (Address >> 15) & 0x1F, Function = (Address >> 12) & 7;
  const uint16_t Offset = Address & 0xFFF;
  char Text[48];
  snprintf(Text, sizeof(Text), "%s%02x:%02x.%d +0x%02X", Segment != 0 ? "1:" : "", Bus, Device, Function, Offset);
  std::string Out = Text;
  for (const RegisterName &R : REGISTERS) {
    const bool Here = (R.Device < 0 || (R.Device == Device && R.Function == Function)) && R.Offset == Offset;
    if (Here) return Out + " " + R.Name;
  }
  return Out;
}

std::string SpiName(uint32_t Offset) {
  std::string Out = "SPI +" + Hex(Offset);
  if (Offset >= SpiController::FDATA0 && Offset < SpiController::FDATA0 + 64) {
    return Out + " FDATA" + std::to_string((Offset - SpiController::FDATA0) / 4);
  }
  for (const SpiRegister &R : SPI_REGISTERS) {
    if (R.Offset == Offset) return Out + " " + R.Name;
  }
  return Out;
}

// The window's address bits 23-16 name the port, 15-0 and 27-24 the offset.
std::string SidebandName(uint32_t Offset) {
  const uint32_t Port = (Offset >> 16) & 0xFF;
  const uint32_t Register = (Offset & 0xFFFF) | ((Offset >> 24) & 0xF) << 16;
  return "sideband port " + Hex(Port) + " +" + Hex(Register);
}
}  // namespace

AccessNames::AccessNames() { AddBlock(Block::Sideband, SidebandWindow::BASE, SidebandWindow::SIZE); }

void AccessNames::AddBlock(Block Kind, uint32_t Base, uint64_t Size) {
  // Later blocks win where they overlap, as the machine's later claims do.
  Blocks.insert(Blocks.begin(), {Kind, Base, Size});
}

std::string AccessNames::Name(BusSpace Space, bool IsRead, uint32_t Address) const {
  if (Space == BusSpace::Memory) return MemoryName(Address);
  for (const PortName &P : PORTS) {
    if (P.Port == Address) return IsRead ? P.Read : P.Write;
  }
  return "";
}

std::string AccessNames::MemoryName(uint32_t Address) const {
  if (Address - ECAM_BASE < ECAM_SIZE) return ConfigName(Address);
  for (const Placed &B : Blocks) {
    if (Address - B.Base >= B.Size) continue;
    const uint32_t Offset = Address - B.Base;
    switch (B.Kind) {
      case Block::Flash: return "flash linear " + Hex(Offset);
      case Block::MchBar: return "MCHBAR +" + Hex(Offset);
      case Block::Spi: return SpiName(Offset);
      case Block::Sideband: return SidebandName(Offset);
    }
  }
  return "";
}

}  // namespace sim
