#include "pch/pcr_access.h"

#include "pei/mem.h"
#include "platform/platform.h"
#include "recorder/debug_log.h"

namespace {
constexpr UINT8 DEFAULT_PORT_ID = 0x6D;

// Sideband window address: port in bits 23-16, offset bits 19-16 in bits 27-24.
constexpr UINT32 WINDOW_PORT_SHIFT = 16;
constexpr UINT32 WINDOW_OFFSET_HIGH_MASK = 0xF0000;
constexpr UINT32 WINDOW_OFFSET_HIGH_SHIFT = 8;
constexpr UINT32 WINDOW_OFFSET_LOW_MASK = 0xFFFF;

constexpr UINT32 DWORD_ALIGN_MASK = ~0x3u;

// One memory access of T's width.
template <typename T> T MmioReadAs(UINTN Address);
template <> UINT8 MmioReadAs<UINT8>(UINTN Address) { return MmioRead8(Address); }
template <> UINT16 MmioReadAs<UINT16>(UINTN Address) { return MmioRead16(Address); }
template <> UINT32 MmioReadAs<UINT32>(UINTN Address) { return MmioRead32(Address); }
VOID MmioWriteAs(UINTN Address, UINT8 Value) { MmioWrite8(Address, Value); }
VOID MmioWriteAs(UINTN Address, UINT16 Value) { MmioWrite16(Address, Value); }
VOID MmioWriteAs(UINTN Address, UINT32 Value) { MmioWrite32(Address, Value); }

template <typename T> constexpr T FAILED = static_cast<T>(~static_cast<T>(0));

UINTN WindowAddress(const PcrAccess *This, UINT32 Effective) {
  return static_cast<UINT32>(This->Controller->SidebandMmioBase) |
         (static_cast<UINT32>(This->PortId) << WINDOW_PORT_SHIFT) |
         ((Effective & WINDOW_OFFSET_HIGH_MASK) << WINDOW_OFFSET_HIGH_SHIFT) |
         (Effective & WINDOW_OFFSET_LOW_MASK);
}

UINT32 ReadOpcode(UINT32 RegisterSpace) {
  return RegisterSpace == PCR_SPACE_MEMORY       ? SBI_MEMORY_READ
         : RegisterSpace == PCR_SPACE_PCI_CONFIG ? SBI_PCI_CONFIG_READ
                                                 : SBI_PRIVATE_READ;
}

UINT32 WriteOpcode(UINT32 RegisterSpace) {
  return RegisterSpace == PCR_SPACE_MEMORY       ? SBI_MEMORY_WRITE
         : RegisterSpace == PCR_SPACE_PCI_CONFIG ? SBI_PCI_CONFIG_WRITE
                                                 : SBI_PRIVATE_WRITE;
}

// Dword offset and byte enables of a message for a register of T's width at Effective.
// A 16-bit register at an odd offset gets no byte enables.
template <typename T> UINT32 MessageOffset(UINT32 Effective) {
  return sizeof(T) == 4 ? Effective : Effective & DWORD_ALIGN_MASK;
}
template <typename T> UINT8 MessageByteEnables(UINT32 Effective) {
  const UINT32 Lane = Effective & 3;
  if (sizeof(T) == 1) return static_cast<UINT8>(1u << Lane);
  if (sizeof(T) == 2) return Lane == 0 ? 0x3 : Lane == 2 ? 0xC : 0x0;
  return 0xF;
}
template <typename T> UINT32 LaneShift(UINT32 Effective) {
  return sizeof(T) == 4 ? 0 : 8 * (Effective & 3);
}

// TRUE for a method that can reach the registers; any other is reported once per call.
// An object without a controller has nowhere to go either.
BOOLEAN CanAccess(const PcrAccess *This) {
  if (This->AccessMethod != PCR_ACCESS_DIRECT && This->AccessMethod != PCR_ACCESS_MESSAGE) {
    DebugLog(LOG_ERROR, "P2SB: Incorrect access method %d\n", This->AccessMethod);
    return FALSE;
  }
  return This->Controller != nullptr ? TRUE : FALSE;
}

template <typename T> T PcrRead(const PcrAccess *This, UINT32 Offset) {
  if (!CanAccess(This)) {
    return FAILED<T>;
  }
  const UINT32 Effective = Offset + This->OffsetBias;
  if (This->AccessMethod == PCR_ACCESS_DIRECT) {
    return MmioReadAs<T>(WindowAddress(This, Effective));
  }
  UINT32 Data = 0;
  UINT8 Response = 0;
  const EFI_STATUS Status = SendSbiMessage(
      This->PortId, ReadOpcode(This->RegisterSpace), This->Controller->PciConfigAddress,
      MessageOffset<T>(Effective), FALSE, MessageByteEnables<T>(Effective), This->FunctionId,
      &Data, &Response);
  if (EFI_ERROR(Status)) {
    return FAILED<T>;
  }
  return static_cast<T>(Data >> LaneShift<T>(Effective));
}

template <typename T> T PcrWrite(const PcrAccess *This, UINT32 Offset, T Value) {
  if (!CanAccess(This)) {
    return FAILED<T>;
  }
  const UINT32 Effective = Offset + This->OffsetBias;
  if (This->AccessMethod == PCR_ACCESS_DIRECT) {
    const UINTN Address = WindowAddress(This, Effective);
    MmioWriteAs(Address, Value);
    return MmioReadAs<T>(Address);
  }
  UINT32 Data = static_cast<UINT32>(Value) << LaneShift<T>(Effective);
  UINT8 Response = 0;
  const EFI_STATUS Status = SendSbiMessage(
      This->PortId, WriteOpcode(This->RegisterSpace), This->Controller->PciConfigAddress,
      MessageOffset<T>(Effective), This->PostedWrites, MessageByteEnables<T>(Effective),
      This->FunctionId, &Data, &Response);
  return EFI_ERROR(Status) ? FAILED<T> : Value;
}

UINT8 EFIAPI Read8(const PcrAccess *This, UINT32 Offset) { return PcrRead<UINT8>(This, Offset); }
UINT8 EFIAPI Write8(const PcrAccess *This, UINT32 Offset, UINT8 Value) {
  return PcrWrite<UINT8>(This, Offset, Value);
}
UINT8 EFIAPI AndThenOr8(const PcrAccess *This, UINT32 Offset, UINT8 AndData, UINT8 OrData) {
  const UINT8 Read = This->Slots.Read8(This, Offset);
  return This->Slots.Write8(This, Offset, static_cast<UINT8>((Read & AndData) | OrData));
}
UINT8 EFIAPI Or8(const PcrAccess *This, UINT32 Offset, UINT8 OrData) {
  return This->Slots.Write8(This, Offset, This->Slots.Read8(This, Offset) | OrData);
}
UINT8 EFIAPI And8(const PcrAccess *This, UINT32 Offset, UINT8 AndData) {
  return This->Slots.Write8(This, Offset, This->Slots.Read8(This, Offset) & AndData);
}

UINT16 EFIAPI Read16(const PcrAccess *This, UINT32 Offset) {
  return PcrRead<UINT16>(This, Offset);
}
UINT16 EFIAPI Write16(const PcrAccess *This, UINT32 Offset, UINT16 Value) {
  return PcrWrite<UINT16>(This, Offset, Value);
}
UINT16 EFIAPI AndThenOr16(const PcrAccess *This, UINT32 Offset, UINT16 AndData,
                          UINT16 OrData) {
  const UINT16 Read = This->Slots.Read16(This, Offset);
  return This->Slots.Write16(This, Offset, static_cast<UINT16>((Read & AndData) | OrData));
}
UINT16 EFIAPI Or16(const PcrAccess *This, UINT32 Offset, UINT16 OrData) {
  return This->Slots.Write16(This, Offset, This->Slots.Read16(This, Offset) | OrData);
}
UINT16 EFIAPI And16(const PcrAccess *This, UINT32 Offset, UINT16 AndData) {
  return This->Slots.Write16(This, Offset, This->Slots.Read16(This, Offset) & AndData);
}

UINT32 EFIAPI Read32(const PcrAccess *This, UINT32 Offset) {
  return PcrRead<UINT32>(This, Offset);
}
UINT32 EFIAPI Write32(const PcrAccess *This, UINT32 Offset, UINT32 Value) {
  return PcrWrite<UINT32>(This, Offset, Value);
}
UINT32 EFIAPI AndThenOr32(const PcrAccess *This, UINT32 Offset, UINT32 AndData,
                          UINT32 OrData) {
  const UINT32 Read = This->Slots.Read32(This, Offset);
  return This->Slots.Write32(This, Offset, (Read & AndData) | OrData);
}
UINT32 EFIAPI Or32(const PcrAccess *This, UINT32 Offset, UINT32 OrData) {
  return This->Slots.Write32(This, Offset, This->Slots.Read32(This, Offset) | OrData);
}
UINT32 EFIAPI And32(const PcrAccess *This, UINT32 Offset, UINT32 AndData) {
  return This->Slots.Write32(This, Offset, This->Slots.Read32(This, Offset) & AndData);
}

// The operation table every object starts from, in slot order.
constexpr PcrAccessSlots PCR_ACCESS_SLOTS = {
    Read8,  Write8,  Or8,  And8,  AndThenOr8,  Read16, Write16,    Or16,
    And16, AndThenOr16, Read32, Write32, Or32, And32, AndThenOr32};
}  // namespace

VOID InitPcrAccess(const P2sbController *Controller, PcrAccess *Access) {
  // No object to fill.
  if (Access == nullptr) {
    return;
  }
  MemZero(Access, sizeof(*Access));
  MemCopy(&Access->Slots, &PCR_ACCESS_SLOTS, sizeof(PCR_ACCESS_SLOTS));
  Access->AccessMethod = PCR_ACCESS_DIRECT;
  Access->PortId = DEFAULT_PORT_ID;
  Access->FunctionId = 0;
  Access->RegisterSpace = PCR_SPACE_PRIVATE;
  Access->PostedWrites = FALSE;
  Access->Controller = Controller;
  Access->OffsetBias = 0;
}
