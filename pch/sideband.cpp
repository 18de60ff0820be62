#include "pch/sideband.h"

#include "pch/pch_info.h"
#include "pei/register_field.h"
#include "platform/platform.h"
#include "recorder/debug_log.h"

namespace {
constexpr UINT64 P2SB_CFG = PcieCfgAddress(0, 0, 31, 1, 0);
constexpr UINT64 SIDEBAND_MMIO_BASE = 0xE0000000;
constexpr UINT64 HPET_MMIO_BASE = 0xFED00000;

// SBI registers, offsets in the P2SB's configuration space.
constexpr UINT32 P2SB_VENDOR_ID = 0x00;
constexpr UINT32 SBI_ADDRESS = 0xD0;
constexpr UINT32 SBI_DATA = 0xD4;
constexpr UINT32 SBI_STATUS = 0xD8;
constexpr UINT32 SBI_ROUTING_ID = 0xDA;
constexpr UINT32 SBI_EXTENDED_ADDRESS = 0xDC;

constexpr UINT16 P2SB_ABSENT = 0xFFFF;

// SBI address: destination port and register offset bits 15-0 (bits 47-16 go to the
// extended address register).
using SBI_ADDRESS_PORT = REGISTER_FIELD<UINT32, 31, 24>;
using SBI_ADDRESS_OFFSET = REGISTER_FIELD<UINT32, 15, 0>;
constexpr UINT32 SBI_EXTENDED_ADDRESS_SHIFT = 16;
// SBI status: software sets busy to start a message, the hardware clears it when the
// message is complete and leaves its response; bits 6-3 are not interpreted.
using SBI_STATUS_BUSY = REGISTER_FIELD<UINT16, 0, 0>;
using SBI_STATUS_RESPONSE = REGISTER_FIELD<UINT16, 2, 1>;
using SBI_STATUS_POSTED = REGISTER_FIELD<UINT16, 7, 7>;
using SBI_STATUS_OPCODE = REGISTER_FIELD<UINT16, 15, 8>;
// SBI routing id: which bytes of the data are meant, and the function.
using SBI_ROUTING_BYTE_ENABLES = REGISTER_FIELD<UINT16, 15, 12>;
using SBI_ROUTING_FUNCTION = REGISTER_FIELD<UINT16, 7, 0>;
constexpr UINT8 SBI_ALL_BYTES = 0xF;

constexpr UINT8 SBI_RESPONSE_SUCCESS = 0;
constexpr UINT8 SBI_RESPONSE_UNSUCCESSFUL = 2;

// Status reads before a busy P2SB counts as hung.
constexpr UINT32 SBI_BUSY_POLL_LIMIT = 0x0FFFFFFF;

BOOLEAN IsAcceptedOpcode(UINT32 Opcode) {
  switch (Opcode) {
    case SBI_MEMORY_READ:
    case SBI_MEMORY_WRITE:
    case SBI_PCI_CONFIG_READ:
    case SBI_PCI_CONFIG_WRITE:
    case SBI_PRIVATE_READ:
    case SBI_PRIVATE_WRITE:
    case SBI_WRITE_TYPE:
      return TRUE;
    default:
      return FALSE;
  }
}

// Among the accepted opcodes the reads are the even ones; asked only of accepted ones.
static_assert(SBI_MEMORY_READ % 2 == 0 && SBI_PCI_CONFIG_READ % 2 == 0 &&
              SBI_PRIVATE_READ % 2 == 0 && SBI_MEMORY_WRITE % 2 == 1 &&
              SBI_PCI_CONFIG_WRITE % 2 == 1 && SBI_PRIVATE_WRITE % 2 == 1 &&
              SBI_WRITE_TYPE % 2 == 1);
BOOLEAN IsReadOpcode(UINT32 Opcode) { return Opcode % 2 == 0 ? TRUE : FALSE; }

// Reads the status register until the busy bit is clear; FALSE when it stays set for the
// whole bound. *LastStatus is the last value read. P2sb is the bridge's configuration
// space in the ECAM window.
BOOLEAN WaitWhileBusy(UINTN P2sb, UINT16 *LastStatus) {
  for (UINT32 Reads = 0; Reads < SBI_BUSY_POLL_LIMIT; Reads++) {
    *LastStatus = MmioRead16(P2sb + SBI_STATUS);
    if (SBI_STATUS_BUSY::Get(*LastStatus) == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS ResponseStatus(UINT8 Response) {
  return Response == SBI_RESPONSE_UNSUCCESSFUL ? EFI_NO_RESPONSE : EFI_DEVICE_ERROR;
}
}  // namespace

EFI_STATUS InitP2sbController(P2sbController *Controller) {
  if (Controller == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // Every field is set.
  Controller->PciConfigAddress = P2SB_CFG;
  Controller->SidebandMmioBase = SIDEBAND_MMIO_BASE;
  Controller->HpetMmioBase = HPET_MMIO_BASE;
  return EFI_SUCCESS;
}

EFI_STATUS SendSbiMessage(UINT8 PortId, UINT32 Opcode, UINT64 P2sbAddress, UINT64 Offset,
                          BOOLEAN Posted, UINT8 ByteEnables, UINT16 FunctionId, UINT32 *Data,
                          UINT8 *Response) {
  // Both pointers are always dereferenced below: refuse them before any register access.
  if (!IsAcceptedOpcode(Opcode) || Data == nullptr || Response == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The SBI registers lie in the bridge's own configuration space: its window address
  // is computed once, not per register.
  const UINTN P2sb = PcieCfgWindowAddress(P2sbAddress);
  if (MmioRead16(P2sb + P2SB_VENDOR_ID) == P2SB_ABSENT) {
    return EFI_DEVICE_ERROR;
  }
  UINT16 Status = 0;
  if (!WaitWhileBusy(P2sb, &Status)) {
    return EFI_TIMEOUT;
  }
  *Response = SBI_RESPONSE_INCOMPLETE;

  MmioWrite32(P2sb + SBI_ADDRESS, Compose(SBI_ADDRESS_PORT::Of(PortId) |
                                          SBI_ADDRESS_OFFSET::Of(static_cast<UINT32>(Offset))));
  // The low 32 bits of Offset >> 16, put together from the two halves of Offset: a caller
  // whose offsets fit 32 bits (as every PCR access) then leaves the upper half out.
  const UINT32 OffsetLow = static_cast<UINT32>(Offset);
  const UINT32 OffsetHigh = static_cast<UINT32>(Offset >> 32);
  MmioWrite32(P2sb + SBI_EXTENDED_ADDRESS,
              (OffsetLow >> SBI_EXTENDED_ADDRESS_SHIFT) |
                  (OffsetHigh << (32 - SBI_EXTENDED_ADDRESS_SHIFT)));
  // Any non-zero Posted is TRUE.
  MmioWrite16(P2sb + SBI_STATUS,
              Modify(MmioRead16(P2sb + SBI_STATUS),
                     SBI_STATUS_OPCODE::Of(static_cast<UINT16>(Opcode)) |
                         SBI_STATUS_POSTED::Of(Posted != FALSE ? 1 : 0)));
  const UINT8 Enables = IsHostVariant4() ? SBI_ALL_BYTES : ByteEnables;
  MmioWrite16(P2sb + SBI_ROUTING_ID,
              Compose(SBI_ROUTING_BYTE_ENABLES::Of(Enables) |
                      SBI_ROUTING_FUNCTION::Of(FunctionId)));
  MmioWrite32(P2sb + SBI_DATA, IsReadOpcode(Opcode) ? 0 : *Data);
  // Start: the busy bit ORed into the status as read.
  MmioWrite16(P2sb + SBI_STATUS,
              static_cast<UINT16>(MmioRead16(P2sb + SBI_STATUS) | SBI_STATUS_BUSY::MASK));

  if (!WaitWhileBusy(P2sb, &Status)) {
    return EFI_TIMEOUT;
  }
  const UINT8 Result = static_cast<UINT8>(SBI_STATUS_RESPONSE::Get(Status));
  *Response = Result;
  if (Result == SBI_RESPONSE_SUCCESS) {
    if (IsReadOpcode(Opcode)) {
      *Data = MmioRead32(P2sb + SBI_DATA);
    }
    return EFI_SUCCESS;
  }
  DebugLog(LOG_ERROR, "P2SB: MSG failed PID:%X, Resp:%d\n", static_cast<UINT32>(PortId),
           static_cast<UINT32>(Result));
  return ResponseStatus(Result);
}
