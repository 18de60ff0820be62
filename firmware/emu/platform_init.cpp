#include "firmware/emu/platform_init.h"

#include "platform/platform.h"

// Legacy configuration mechanism, the only way in before the window is mapped.
constexpr IO_PORT PCI_CONFIG_ADDRESS_PORT{0xCF8};
constexpr IO_PORT PCI_CONFIG_DATA_PORT{0xCFC};
constexpr UINT32 PCI_CONFIG_ENABLE = 0x80000000;

// Host bridge (00:00.0): PCIEXBAR, low and high halves. Bit 0 enables the window;
// length bits 2:1 = 0 give 256 MB.
constexpr UINT32 HOST_BRIDGE = 0x00000000;
constexpr UINT8 PCIEXBAR_LOW = 0x60;
constexpr UINT8 PCIEXBAR_HIGH = 0x64;
constexpr UINT32 PCIEXBAR_VALUE = 0xC0000000 | 0x1;

// LPC bridge (00:1f.0): ACPI I/O base and its decode enable.
constexpr UINT32 LPC_BRIDGE = (31u << 11) | (0u << 8);
constexpr UINT8 LPC_PMBASE = 0x40;
constexpr UINT8 LPC_ACPI_CONTROL = 0x44;
constexpr UINT32 ACPI_IO_BASE = 0x1800;
constexpr UINT8 ACPI_DECODE_ENABLE = 0x80;
constexpr UINT8 LPC_BIOS_CONTROL = 0xDC;
constexpr IO_PORT PM_TIMER_PORT{ACPI_IO_BASE + 0x08};

static UINT32 ConfigAddress(UINT32 Function, UINT8 Offset) {
  return PCI_CONFIG_ENABLE | Function | (Offset & 0xFC);
}

static VOID ConfigWrite32(UINT32 Function, UINT8 Offset, UINT32 Value) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  IoWrite32(PCI_CONFIG_DATA_PORT, Value);
}

static VOID ConfigOr8(UINT32 Function, UINT8 Offset, UINT8 Bits) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  const IO_PORT Port{static_cast<UINT16>(PortNumber(PCI_CONFIG_DATA_PORT) + (Offset & 3))};
  IoWrite8(Port, IoRead8(Port) | Bits);
}

static VOID ConfigAnd8(UINT32 Function, UINT8 Offset, UINT8 Bits) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(Function, Offset));
  const IO_PORT Port{static_cast<UINT16>(PortNumber(PCI_CONFIG_DATA_PORT) + (Offset & 3))};
  IoWrite8(Port, IoRead8(Port) & Bits);
}

VOID PlatformInit(VOID) {
  // The window is mapped when the enable bit is written, so the address goes in first.
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_LOW, 0);
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_HIGH, 0);
  ConfigWrite32(HOST_BRIDGE, PCIEXBAR_LOW, PCIEXBAR_VALUE);

  ConfigWrite32(LPC_BRIDGE, LPC_PMBASE, ACPI_IO_BASE);
  ConfigOr8(LPC_BRIDGE, LPC_ACPI_CONTROL, ACPI_DECODE_ENABLE);
}

VOID WriteBiosControl(UINT8 Value) {
  IoWrite32(PCI_CONFIG_ADDRESS_PORT, ConfigAddress(LPC_BRIDGE, LPC_BIOS_CONTROL));
  IoWrite8(IO_PORT{static_cast<UINT16>(PortNumber(PCI_CONFIG_DATA_PORT) + (LPC_BIOS_CONTROL & 3))}, Value);
}

VOID AcpiDecodeOff(VOID) {
  ConfigAnd8(LPC_BRIDGE, LPC_ACPI_CONTROL, static_cast<UINT8>(~ACPI_DECODE_ENABLE));
}

// The NMI that ends the halt returns at once.
extern "C" VOID EmuNmiReturn(VOID);
__asm__(".text\n.globl EmuNmiReturn\nEmuNmiReturn:\n  iretl\n");

constexpr UINT16 CODE_SELECTOR = 0x08;          // the flat code segment of the reset code
constexpr UINT8 INTERRUPT_GATE_32 = 0x8E;      // present, ring 0, 32-bit interrupt gate
constexpr UINT32 NMI_VECTOR = 2;

struct IDT_GATE {
  UINT16 OffsetLow;
  UINT16 Selector;
  UINT8 Reserved;
  UINT8 Type;
  UINT16 OffsetHigh;
};
struct __attribute__((packed)) IDT_REGISTER {
  UINT16 Limit;
  UINT32 Base;
};

// QEMU delivers the monitor's NMI through the local APIC's LINT1, masked from reset
// and while the APIC is software-disabled.
constexpr uintptr_t LOCAL_APIC_BASE = 0xFEE00000;
constexpr uintptr_t APIC_SPURIOUS_VECTOR = LOCAL_APIC_BASE + 0xF0;
constexpr uintptr_t APIC_LVT_LINT1 = LOCAL_APIC_BASE + 0x360;
constexpr UINT32 APIC_SOFTWARE_ENABLE = 0x100;
constexpr UINT32 APIC_SPURIOUS_VECTOR_NUMBER = 0xFF;
constexpr UINT32 LVT_DELIVERY_NMI = 0x400;

// The table in use (the Foundation's, empty) and the APIC's reset state are put back
// once the NMI has come.
VOID StopForHost(VOID) {
  const UINT32 Spurious = MmioRead32(APIC_SPURIOUS_VECTOR);
  const UINT32 Lint1 = MmioRead32(APIC_LVT_LINT1);
  MmioWrite32(APIC_SPURIOUS_VECTOR, APIC_SOFTWARE_ENABLE | APIC_SPURIOUS_VECTOR_NUMBER);
  MmioWrite32(APIC_LVT_LINT1, LVT_DELIVERY_NMI);
  IDT_GATE Gates[NMI_VECTOR + 1] = {};
  const UINT32 Handler = static_cast<UINT32>(reinterpret_cast<UINTN>(&EmuNmiReturn));
  Gates[NMI_VECTOR] = {static_cast<UINT16>(Handler), CODE_SELECTOR, 0, INTERRUPT_GATE_32,
                       static_cast<UINT16>(Handler >> 16)};
  IDT_REGISTER Saved;
  const IDT_REGISTER Wake = {sizeof(Gates) - 1, static_cast<UINT32>(reinterpret_cast<UINTN>(Gates))};
  __asm__ __volatile__("sidt %0" : "=m"(Saved));
  __asm__ __volatile__("lidt %0; hlt; lidt %1" : : "m"(Wake), "m"(Saved) : "memory");
  MmioWrite32(APIC_LVT_LINT1, Lint1);
  MmioWrite32(APIC_SPURIOUS_VECTOR, Spurious);
}

UINT32 PmTimerRead(VOID) { return IoRead32(PM_TIMER_PORT) & PM_TIMER_MASK; }
