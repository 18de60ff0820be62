#include "pch/pcr_access.h"

#include "pei/mem.h"
#include "pei/register_field.h"
#include "platform/platform.h"
#include "recorder/debug_log.h"

namespace {
constexpr UINT8 DEFAULT_PORT_ID = 0x6D;

// Address of a register in the sideband window, ORed into the window's base: the port,
// and the register offset with its bits 19-16 moved up to 27-24.
using WINDOW_OFFSET_HIGH = REGISTER_FIELD<UINT32, 27, 24>;
using WINDOW_PORT = REGISTER_FIELD<UINT32, 23, 16>;
using WINDOW_OFFSET_LOW = REGISTER_FIELD<UINT32, 15, 0>;
constexpr UINT32 OFFSET_HIGH_SHIFT = 16;

constexpr UINT32 DWORD_ALIGN_MASK = ~0x3u;

// Register widths in bytes; the transfer below takes the width as a value, so the six
// read and write slots share one body.
constexpr UINT32 WIDTH8 = 1;
constexpr UINT32 WIDTH16 = 2;
constexpr UINT32 WIDTH32 = 4;

// What a failed operation returns: all ones, cut to the register's width by the slots.
constexpr UINT32 FAILED = ~0u;

UINTN WindowAddress(const PcrAccess *This, UINT32 Effective) {
  return static_cast<UINT32>(This->Controller->SidebandMmioBase) |
         Compose(WINDOW_OFFSET_HIGH::Of(Effective >> OFFSET_HIGH_SHIFT) |
                 WINDOW_PORT::Of(This->PortId) | WINDOW_OFFSET_LOW::Of(Effective));
}

// Each write opcode is its space's read opcode plus one.
static_assert(SBI_MEMORY_WRITE == SBI_MEMORY_READ + 1 &&
              SBI_PCI_CONFIG_WRITE == SBI_PCI_CONFIG_READ + 1 &&
              SBI_PRIVATE_WRITE == SBI_PRIVATE_READ + 1);
UINT32 MessageOpcode(UINT32 RegisterSpace, BOOLEAN Write) {
  const UINT32 Read = RegisterSpace == PCR_SPACE_MEMORY       ? SBI_MEMORY_READ
                      : RegisterSpace == PCR_SPACE_PCI_CONFIG ? SBI_PCI_CONFIG_READ
                                                              : SBI_PRIVATE_READ;
  return Write ? Read + 1 : Read;
}

// The byte lane of a register of Width bytes at Effective in its message's dword: a
// 32-bit register takes the whole dword at its own offset, aligned or not, and counts as
// lane 0. The message goes to Effective less the lane, and the data moves 8 bits a lane.
UINT32 MessageLane(UINT32 Effective, UINT32 Width) {
  return Width == WIDTH32 ? 0 : Effective & ~DWORD_ALIGN_MASK;
}
// A message's byte enables, one bit for each byte of the register from its lane up: by
// the register's width (rows for 8, 16 and 32 bits) and its lane. A 16-bit register at an
// odd offset gets none.
constexpr UINT8 MESSAGE_BYTE_ENABLES[3][4] = {
    {0x1, 0x2, 0x4, 0x8}, {0x3, 0x0, 0xC, 0x0}, {0xF, 0xF, 0xF, 0xF}};
// The row of a register width: 1, 2 and 4 bytes give rows 0, 1 and 2.
constexpr UINT32 ByteEnablesRow(UINT32 Width) { return Width / 2; }
static_assert(ByteEnablesRow(WIDTH8) == 0 && ByteEnablesRow(WIDTH16) == 1 &&
              ByteEnablesRow(WIDTH32) == 2);

// TRUE for a method that can reach the registers; any other is reported once per call.
// An object without a controller has nowhere to go either.
BOOLEAN CanAccess(const PcrAccess *This) {
  if (This->AccessMethod != PCR_ACCESS_DIRECT && This->AccessMethod != PCR_ACCESS_MESSAGE) {
    DebugLog(LOG_ERROR, "P2SB: Incorrect access method %d\n", This->AccessMethod);
    return FALSE;
  }
  return This->Controller != nullptr ? TRUE : FALSE;
}

// A transfer's width in bytes, and whether it writes.
constexpr UINT32 TRANSFER_WIDTH = 0x7;
constexpr UINT32 TRANSFER_WRITE = 0x8;

// One read, or one write of Value (no bits above Width bytes) followed in the window by
// the read-back. Returns what was read (in the low Width bytes; the slots drop any bits
// above), Value for a written message, or FAILED.
UINT32 PcrTransfer(const PcrAccess *This, UINT32 Offset, UINT32 Value, UINT32 Operation) {
  const UINT32 Width = Operation & TRANSFER_WIDTH;
  const BOOLEAN Write = (Operation & TRANSFER_WRITE) != 0 ? TRUE : FALSE;
  if (!CanAccess(This)) {
    return FAILED;
  }
  const UINT32 Effective = Offset + This->OffsetBias;
  if (This->AccessMethod == PCR_ACCESS_DIRECT) {
    const UINTN Address = WindowAddress(This, Effective);
    if (Width == WIDTH8) {
      if (Write) MmioWrite8(Address, static_cast<UINT8>(Value));
      return MmioRead8(Address);
    }
    if (Width == WIDTH16) {
      if (Write) MmioWrite16(Address, static_cast<UINT16>(Value));
      return MmioRead16(Address);
    }
    if (Write) MmioWrite32(Address, Value);
    return MmioRead32(Address);
  }
  const UINT32 Lane = MessageLane(Effective, Width);
  const UINT32 Shift = 8 * Lane;
  // A read sends no data (the reading slots pass a Value of 0 anyway).
  UINT32 Data = Value << Shift;
  UINT8 Response = 0;
  // Posted only for a write of an object that asks for posted writes.
  const BOOLEAN Posted = Write && This->PostedWrites != FALSE;
  const EFI_STATUS Status = SendSbiMessage(
      This->PortId, MessageOpcode(This->RegisterSpace, Write), This->Controller->PciConfigAddress,
      Effective - Lane, Posted, MESSAGE_BYTE_ENABLES[ByteEnablesRow(Width)][Lane],
      This->FunctionId, &Data, &Response);
  if (EFI_ERROR(Status)) {
    return FAILED;
  }
  return Write ? Value : Data >> Shift;
}

// AndThenOr goes through the object's own Read and Write slots of its width. Inlined
// into each of the three: its width folds there, and the two slot calls take less than a
// call with five arguments and a width dispatch.
__attribute__((always_inline)) inline UINT32 PcrModify(const PcrAccess *This, UINT32 Offset,
                                                       UINT32 Width, UINT32 AndData,
                                                       UINT32 OrData) {
  UINT32 Read;
  if (Width == WIDTH8) {
    Read = This->Slots.Read8(This, Offset);
  } else if (Width == WIDTH16) {
    Read = This->Slots.Read16(This, Offset);
  } else {
    Read = This->Slots.Read32(This, Offset);
  }
  const UINT32 Value = (Read & AndData) | OrData;
  if (Width == WIDTH8) return This->Slots.Write8(This, Offset, static_cast<UINT8>(Value));
  if (Width == WIDTH16) return This->Slots.Write16(This, Offset, static_cast<UINT16>(Value));
  return This->Slots.Write32(This, Offset, Value);
}

// Or and And are AndThenOr through the object's own slot with the other mask left
// neutral: the same read, the same value written, the same result.
constexpr UINT8 KEEP_ALL8 = 0xFF;
constexpr UINT16 KEEP_ALL16 = 0xFFFF;
constexpr UINT32 KEEP_ALL32 = ~0u;
constexpr UINT32 SET_NONE = 0;

UINT8 EFIAPI Read8(const PcrAccess *This, UINT32 Offset) {
  return static_cast<UINT8>(PcrTransfer(This, Offset, 0, WIDTH8));
}
UINT8 EFIAPI Write8(const PcrAccess *This, UINT32 Offset, UINT8 Value) {
  return static_cast<UINT8>(PcrTransfer(This, Offset, Value, WIDTH8 | TRANSFER_WRITE));
}
UINT8 EFIAPI AndThenOr8(const PcrAccess *This, UINT32 Offset, UINT8 AndData, UINT8 OrData) {
  return static_cast<UINT8>(PcrModify(This, Offset, WIDTH8, AndData, OrData));
}
UINT8 EFIAPI Or8(const PcrAccess *This, UINT32 Offset, UINT8 OrData) {
  return This->Slots.AndThenOr8(This, Offset, KEEP_ALL8, OrData);
}
UINT8 EFIAPI And8(const PcrAccess *This, UINT32 Offset, UINT8 AndData) {
  return This->Slots.AndThenOr8(This, Offset, AndData, SET_NONE);
}

UINT16 EFIAPI Read16(const PcrAccess *This, UINT32 Offset) {
  return static_cast<UINT16>(PcrTransfer(This, Offset, 0, WIDTH16));
}
UINT16 EFIAPI Write16(const PcrAccess *This, UINT32 Offset, UINT16 Value) {
  return static_cast<UINT16>(PcrTransfer(This, Offset, Value, WIDTH16 | TRANSFER_WRITE));
}
UINT16 EFIAPI AndThenOr16(const PcrAccess *This, UINT32 Offset, UINT16 AndData,
                          UINT16 OrData) {
  return static_cast<UINT16>(PcrModify(This, Offset, WIDTH16, AndData, OrData));
}
UINT16 EFIAPI Or16(const PcrAccess *This, UINT32 Offset, UINT16 OrData) {
  return This->Slots.AndThenOr16(This, Offset, KEEP_ALL16, OrData);
}
UINT16 EFIAPI And16(const PcrAccess *This, UINT32 Offset, UINT16 AndData) {
  return This->Slots.AndThenOr16(This, Offset, AndData, SET_NONE);
}

UINT32 EFIAPI Read32(const PcrAccess *This, UINT32 Offset) {
  return PcrTransfer(This, Offset, 0, WIDTH32);
}
UINT32 EFIAPI Write32(const PcrAccess *This, UINT32 Offset, UINT32 Value) {
  return PcrTransfer(This, Offset, Value, WIDTH32 | TRANSFER_WRITE);
}
UINT32 EFIAPI AndThenOr32(const PcrAccess *This, UINT32 Offset, UINT32 AndData,
                          UINT32 OrData) {
  return PcrModify(This, Offset, WIDTH32, AndData, OrData);
}
UINT32 EFIAPI Or32(const PcrAccess *This, UINT32 Offset, UINT32 OrData) {
  return This->Slots.AndThenOr32(This, Offset, KEEP_ALL32, OrData);
}
UINT32 EFIAPI And32(const PcrAccess *This, UINT32 Offset, UINT32 AndData) {
  return This->Slots.AndThenOr32(This, Offset, AndData, SET_NONE);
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
  // Assigned, not copied as bytes: the build can then see which slot each call reaches.
  Access->Slots = PCR_ACCESS_SLOTS;
  // Zeroed above: direct access, function 0, no posted writes, no offset bias.
  static_assert(PCR_ACCESS_DIRECT == 0);
  Access->PortId = DEFAULT_PORT_ID;
  Access->RegisterSpace = PCR_SPACE_PRIVATE;
  Access->Controller = Controller;
}
