// IA-32 backend: port I/O, MMIO and SIDT in inline assembly and volatile accesses.
#include "platform/platform.h"

uint8_t IoRead8(IO_PORT Port) {
  uint8_t Value;
  __asm__ __volatile__("inb %w1, %b0" : "=a"(Value) : "Nd"(PortNumber(Port)));
  return Value;
}

uint16_t IoRead16(IO_PORT Port) {
  uint16_t Value;
  __asm__ __volatile__("inw %w1, %w0" : "=a"(Value) : "Nd"(PortNumber(Port)));
  return Value;
}

uint32_t IoRead32(IO_PORT Port) {
  uint32_t Value;
  __asm__ __volatile__("inl %w1, %0" : "=a"(Value) : "Nd"(PortNumber(Port)));
  return Value;
}

void IoWrite8(IO_PORT Port, uint8_t Value) {
  __asm__ __volatile__("outb %b0, %w1" : : "a"(Value), "Nd"(PortNumber(Port)));
}

void IoWrite16(IO_PORT Port, uint16_t Value) {
  __asm__ __volatile__("outw %w0, %w1" : : "a"(Value), "Nd"(PortNumber(Port)));
}

void IoWrite32(IO_PORT Port, uint32_t Value) {
  __asm__ __volatile__("outl %0, %w1" : : "a"(Value), "Nd"(PortNumber(Port)));
}

uint8_t MmioRead8(uintptr_t Address) { return *reinterpret_cast<volatile uint8_t *>(Address); }
uint16_t MmioRead16(uintptr_t Address) { return *reinterpret_cast<volatile uint16_t *>(Address); }
uint32_t MmioRead32(uintptr_t Address) { return *reinterpret_cast<volatile uint32_t *>(Address); }

void MmioWrite8(uintptr_t Address, uint8_t Value) {
  *reinterpret_cast<volatile uint8_t *>(Address) = Value;
}
void MmioWrite16(uintptr_t Address, uint16_t Value) {
  *reinterpret_cast<volatile uint16_t *>(Address) = Value;
}
void MmioWrite32(uintptr_t Address, uint32_t Value) {
  *reinterpret_cast<volatile uint32_t *>(Address) = Value;
}

uintptr_t ReadIdtBase(void) {
  struct __attribute__((packed)) {
    uint16_t Limit;
    uint32_t Base;
  } Idtr;
  __asm__ __volatile__("sidt %0" : "=m"(Idtr));
  return Idtr.Base;
}
