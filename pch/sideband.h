// The P2SB bridge (bus 0, device 31, function 1): where it and its sideband memory window
// are, and sideband messages composed in its SBI registers, one at a time.
#pragma once

#include "pei/pi_types.h"

struct P2sbController {
  UINT64 PciConfigAddress;  // configuration address of the P2SB
  UINT64 SidebandMmioBase;  // sideband memory window; low 32 bits used
  UINT64 HpetMmioBase;      // HPET register block; not used here
};
static_assert(sizeof(P2sbController) == 24);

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
