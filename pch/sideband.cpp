#include "pch/sideband.h"

#include "pch/pch_info.h"
#include "pei/mem.h"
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
constexpr UINT16 SBI_STATUS_BUSY = 0x0001;
constexpr UINT32 SBI_STATUS_RESPONSE_SHIFT = 1;
constexpr UINT16 SBI_STATUS_RESPONSE_MASK = 0x3;
constexpr UINT16 SBI_STATUS_KEEP = 0x007F;  // bits 6-0 survive the opcode update
constexpr UINT32 SBI_STATUS_POSTED_SHIFT = 7;
constexpr UINT32 SBI_ADDRESS_PORT_SHIFT = 24;
constexpr UINT32 SBI_ADDRESS_OFFSET_MASK = 0xFFFF;  // offset bits 15-0; 47-16 go extended
constexpr UINT32 SBI_EXTENDED_ADDRESS_SHIFT = 16;
constexpr UINT32 SBI_ROUTING_BYTE_ENABLES_SHIFT = 12;
constexpr UINT16 SBI_ROUTING_FUNCTION_MASK = 0x00FF;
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

BOOLEAN IsReadOpcode(UINT32 Opcode) {
  return Opcode == SBI_MEMORY_READ || Opcode == SBI_PCI_CONFIG_READ ||
                 Opcode == SBI_PRIVATE_READ
             ? TRUE
             : FALSE;
}

// Reads the status register until the busy bit is clear; FALSE when it stays set for the
// whole bound. *LastStatus is the last value read. P2sb is the bridge's configuration
// space in the ECAM window.
BOOLEAN WaitWhileBusy(UINTN P2sb, UINT16 *LastStatus) {
  for (UINT32 Reads = 0; Reads < SBI_BUSY_POLL_LIMIT; Reads++) {
    *LastStatus = MmioRead16(P2sb + SBI_STATUS);
    if ((*LastStatus & SBI_STATUS_BUSY) == 0) {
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
  MemZero(Controller, sizeof(*Controller));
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

  const UINT32 Address = (static_cast<UINT32>(PortId) << SBI_ADDRESS_PORT_SHIFT) |
                         (static_cast<UINT32>(Offset) & SBI_ADDRESS_OFFSET_MASK);
  MmioWrite32(P2sb + SBI_ADDRESS, Address);
  MmioWrite32(P2sb + SBI_EXTENDED_ADDRESS,
              static_cast<UINT32>(Offset >> SBI_EXTENDED_ADDRESS_SHIFT));
  // Any non-zero Posted is TRUE; only bit 7 may carry it, the opcode sits above.
  const UINT32 PostedBit = Posted != FALSE ? 1 : 0;
  const UINT16 Command =
      static_cast<UINT16>(((Opcode << 1) | PostedBit) << SBI_STATUS_POSTED_SHIFT);
  MmioWrite16(P2sb + SBI_STATUS,
              static_cast<UINT16>((MmioRead16(P2sb + SBI_STATUS) & SBI_STATUS_KEEP) | Command));
  const UINT8 Enables = IsHostVariant4() ? SBI_ALL_BYTES : ByteEnables;
  MmioWrite16(P2sb + SBI_ROUTING_ID,
              static_cast<UINT16>((Enables << SBI_ROUTING_BYTE_ENABLES_SHIFT) |
                                  (FunctionId & SBI_ROUTING_FUNCTION_MASK)));
  MmioWrite32(P2sb + SBI_DATA, IsReadOpcode(Opcode) ? 0 : *Data);
  MmioWrite16(P2sb + SBI_STATUS,
              static_cast<UINT16>(MmioRead16(P2sb + SBI_STATUS) | SBI_STATUS_BUSY));

  if (!WaitWhileBusy(P2sb, &Status)) {
    return EFI_TIMEOUT;
  }
  const UINT8 Result =
      static_cast<UINT8>((Status >> SBI_STATUS_RESPONSE_SHIFT) & SBI_STATUS_RESPONSE_MASK);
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
