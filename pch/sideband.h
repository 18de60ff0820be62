// The P2SB bridge (bus 0, device 31, function 1): where it and its sideband memory window
// are, and sideband messages composed in its SBI registers, one at a time.
#pragma once

#include "pei/pi_types.h"

// The controller's 64-bit fields need only the 4-byte alignment of IA-32: the layout is
// the same as with 8-aligned fields (offsets 0, 8 and 16), and a frame holding one does
// not realign the stack.
typedef uint64_t __attribute__((aligned(4))) P2SB_UINT64;

struct P2sbController {
  P2SB_UINT64 PciConfigAddress;  // configuration address of the P2SB
  P2SB_UINT64 SidebandMmioBase;  // sideband memory window; low 32 bits used
  P2SB_UINT64 HpetMmioBase;      // HPET register block; not used here
};
static_assert(sizeof(P2sbController) == 24);
static_assert(offsetof(P2sbController, SidebandMmioBase) == 8 &&
              offsetof(P2sbController, HpetMmioBase) == 16);

// SBI opcodes.
constexpr UINT32 SBI_MEMORY_READ = 0x00;
constexpr UINT32 SBI_MEMORY_WRITE = 0x01;
constexpr UINT32 SBI_PCI_CONFIG_READ = 0x04;
constexpr UINT32 SBI_PCI_CONFIG_WRITE = 0x05;
constexpr UINT32 SBI_PRIVATE_READ = 0x06;
constexpr UINT32 SBI_PRIVATE_WRITE = 0x07;
constexpr UINT32 SBI_WRITE_TYPE = 0x13;

// Response byte of a message that was started but did not complete.
constexpr UINT8 SBI_RESPONSE_INCOMPLETE = 4;

// Fills Controller with the platform's P2SB and window addresses.
EFI_STATUS InitP2sbController(P2sbController *Controller);

// Sends one message and waits for its completion, each wait bounded by 0x0FFFFFFF status
// reads. *Response gets the 2-bit response status (or SBI_RESPONSE_INCOMPLETE); *Data is
// sent by write opcodes and receives the data of a successful read.
EFI_STATUS SendSbiMessage(UINT8 PortId, UINT32 Opcode, UINT64 P2sbAddress, UINT64 Offset,
                          BOOLEAN Posted, UINT8 ByteEnables, UINT16 FunctionId, UINT32 *Data,
                          UINT8 *Response);
