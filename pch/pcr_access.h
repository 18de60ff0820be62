// Access to the private configuration registers (PCRs) behind one sideband port of the
// PCH, through the P2SB's sideband memory window or through sideband messages. Callers
// use the object's fifteen operation slots and pass the object itself as This.
#pragma once

#include "pch/sideband.h"

struct PcrAccess;

typedef UINT8(EFIAPI *PCR_READ8)(const PcrAccess *This, UINT32 Offset);
typedef UINT8(EFIAPI *PCR_WRITE8)(const PcrAccess *This, UINT32 Offset, UINT8 Value);
typedef UINT8(EFIAPI *PCR_AND_THEN_OR8)(const PcrAccess *This, UINT32 Offset, UINT8 AndData,
                                        UINT8 OrData);
typedef UINT16(EFIAPI *PCR_READ16)(const PcrAccess *This, UINT32 Offset);
typedef UINT16(EFIAPI *PCR_WRITE16)(const PcrAccess *This, UINT32 Offset, UINT16 Value);
typedef UINT16(EFIAPI *PCR_AND_THEN_OR16)(const PcrAccess *This, UINT32 Offset, UINT16 AndData,
                                          UINT16 OrData);
typedef UINT32(EFIAPI *PCR_READ32)(const PcrAccess *This, UINT32 Offset);
typedef UINT32(EFIAPI *PCR_WRITE32)(const PcrAccess *This, UINT32 Offset, UINT32 Value);
typedef UINT32(EFIAPI *PCR_AND_THEN_OR32)(const PcrAccess *This, UINT32 Offset, UINT32 AndData,
                                          UINT32 OrData);

// The fifteen operations, in slot order. Or and And take their one mask as Value.
struct PcrAccessSlots {
  PCR_READ8 Read8;
  PCR_WRITE8 Write8;
  PCR_WRITE8 Or8;
  PCR_WRITE8 And8;
  PCR_AND_THEN_OR8 AndThenOr8;
  PCR_READ16 Read16;
  PCR_WRITE16 Write16;
  PCR_WRITE16 Or16;
  PCR_WRITE16 And16;
  PCR_AND_THEN_OR16 AndThenOr16;
  PCR_READ32 Read32;
  PCR_WRITE32 Write32;
  PCR_WRITE32 Or32;
  PCR_WRITE32 And32;
  PCR_AND_THEN_OR32 AndThenOr32;
};
static_assert(sizeof(PcrAccessSlots) == 15 * sizeof(VOID *));

constexpr UINT32 PCR_ACCESS_DIRECT = 0;   // the sideband memory window
constexpr UINT32 PCR_ACCESS_MESSAGE = 1;  // sideband messages through the SBI registers

// Message opcodes by register space: 0 memory, 1 PCI configuration, others private.
constexpr UINT32 PCR_SPACE_MEMORY = 0;
constexpr UINT32 PCR_SPACE_PCI_CONFIG = 1;
constexpr UINT32 PCR_SPACE_PRIVATE = 2;

struct PcrAccess {
  PcrAccessSlots Slots;
  UINT32 AccessMethod;
  UINT8 PortId;
  UINT16 FunctionId;  // low 8 bits are sent
  UINT32 RegisterSpace;
  BOOLEAN PostedWrites;
  const P2sbController *Controller;  // not owned; must outlive the object
  UINT32 OffsetBias;                 // added to every register offset
};

// Fills Access for port 0x6D, direct access, private register space, through Controller.
VOID InitPcrAccess(const P2sbController *Controller, PcrAccess *Access);
