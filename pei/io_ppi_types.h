// The two PPIs the PEI Services table points at directly, CpuIo and PciCfg, with the
// member order and IA-32 layout of the PI specification. The module reaches hardware
// through platform/ only; a Foundation still has to fill these slots.
#pragma once

#include "pei/pei_services_table.h"

// Widths are codes, not byte counts: 0, 1, 2 and 3 stand for 8, 16, 32 and 64 bits.
typedef UINT32 EFI_PEI_CPU_IO_PPI_WIDTH;
typedef UINT32 EFI_PEI_PCI_CFG_PPI_WIDTH;

// Count is the number of transfers, not of bytes: with Width 2 (32 bits) and Count 4, Buffer must
// hold 16 bytes.
typedef EFI_STATUS(EFIAPI *EFI_PEI_CPU_IO_PPI_IO_MEM)(const EFI_PEI_SERVICES **PeiServices,
                                                      const EFI_PEI_CPU_IO_PPI *This,
                                                      EFI_PEI_CPU_IO_PPI_WIDTH Width,
                                                      UINT64 Address, UINTN Count, VOID *Buffer);
struct EFI_PEI_CPU_IO_PPI_ACCESS {
  EFI_PEI_CPU_IO_PPI_IO_MEM Read;
  EFI_PEI_CPU_IO_PPI_IO_MEM Write;
};

// The single-value reads return the data itself, so unlike the Read slots above they have no
// status with which to report a failure.
typedef UINT8(EFIAPI *EFI_PEI_CPU_IO_PPI_READ8)(const EFI_PEI_SERVICES **PeiServices,
                                                const EFI_PEI_CPU_IO_PPI *This, UINT64 Address);
typedef UINT16(EFIAPI *EFI_PEI_CPU_IO_PPI_READ16)(const EFI_PEI_SERVICES **PeiServices,
                                                  const EFI_PEI_CPU_IO_PPI *This, UINT64 Address);
typedef UINT32(EFIAPI *EFI_PEI_CPU_IO_PPI_READ32)(const EFI_PEI_SERVICES **PeiServices,
                                                  const EFI_PEI_CPU_IO_PPI *This, UINT64 Address);
typedef uint64_t(EFIAPI *EFI_PEI_CPU_IO_PPI_READ64)(const EFI_PEI_SERVICES **PeiServices,
                                                    const EFI_PEI_CPU_IO_PPI *This,
                                                    UINT64 Address);
typedef VOID(EFIAPI *EFI_PEI_CPU_IO_PPI_WRITE8)(const EFI_PEI_SERVICES **PeiServices,
                                                const EFI_PEI_CPU_IO_PPI *This, UINT64 Address,
                                                UINT8 Data);
typedef VOID(EFIAPI *EFI_PEI_CPU_IO_PPI_WRITE16)(const EFI_PEI_SERVICES **PeiServices,
                                                 const EFI_PEI_CPU_IO_PPI *This, UINT64 Address,
                                                 UINT16 Data);
typedef VOID(EFIAPI *EFI_PEI_CPU_IO_PPI_WRITE32)(const EFI_PEI_SERVICES **PeiServices,
                                                 const EFI_PEI_CPU_IO_PPI *This, UINT64 Address,
                                                 UINT32 Data);
typedef VOID(EFIAPI *EFI_PEI_CPU_IO_PPI_WRITE64)(const EFI_PEI_SERVICES **PeiServices,
                                                 const EFI_PEI_CPU_IO_PPI *This, UINT64 Address,
                                                 UINT64 Data);

// Callers reach a slot by its offset, so members may not be reordered, added or dropped. With
// 4-byte pointers the two access pairs take 16 bytes, the eight port slots end at 48 and the eight
// memory slots at 80.
struct EFI_PEI_CPU_IO_PPI {
  EFI_PEI_CPU_IO_PPI_ACCESS Mem;
  EFI_PEI_CPU_IO_PPI_ACCESS Io;
  EFI_PEI_CPU_IO_PPI_READ8 IoRead8;
  EFI_PEI_CPU_IO_PPI_READ16 IoRead16;
  EFI_PEI_CPU_IO_PPI_READ32 IoRead32;
  EFI_PEI_CPU_IO_PPI_READ64 IoRead64;
  EFI_PEI_CPU_IO_PPI_WRITE8 IoWrite8;
  EFI_PEI_CPU_IO_PPI_WRITE16 IoWrite16;
  EFI_PEI_CPU_IO_PPI_WRITE32 IoWrite32;
  EFI_PEI_CPU_IO_PPI_WRITE64 IoWrite64;
  EFI_PEI_CPU_IO_PPI_READ8 MemRead8;
  EFI_PEI_CPU_IO_PPI_READ16 MemRead16;
  EFI_PEI_CPU_IO_PPI_READ32 MemRead32;
  EFI_PEI_CPU_IO_PPI_READ64 MemRead64;
  EFI_PEI_CPU_IO_PPI_WRITE8 MemWrite8;
  EFI_PEI_CPU_IO_PPI_WRITE16 MemWrite16;
  EFI_PEI_CPU_IO_PPI_WRITE32 MemWrite32;
  EFI_PEI_CPU_IO_PPI_WRITE64 MemWrite64;
};
static_assert(offsetof(EFI_PEI_CPU_IO_PPI, IoRead8) == 16);
static_assert(sizeof(EFI_PEI_CPU_IO_PPI) == 80);

// Address is packed differently from PcieCfgAddress: register in bits 0-7, function from bit 8,
// device from 16, bus from 24, and a register of 256 or more goes in the upper 32 bits instead.
// Device 31, function 1, register 0x10 is 0x001F0110 here but 0xF9010 there, so the two forms
// cannot be exchanged.
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCI_CFG2_PPI_IO)(const EFI_PEI_SERVICES **PeiServices,
                                                    const EFI_PEI_PCI_CFG2_PPI *This,
                                                    EFI_PEI_PCI_CFG_PPI_WIDTH Width,
                                                    UINT64 Address, VOID *Buffer);
// SetBits and ClearBits point to values of the given width. ClearBits names the bits to drop, the
// inverse of AndData in PcieCfgAndThenOr16: clearing 0x00FF and setting 0x0012 matches AndData
// 0xFF00 with OrData 0x0012.
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCI_CFG2_PPI_RW)(const EFI_PEI_SERVICES **PeiServices,
                                                    const EFI_PEI_PCI_CFG2_PPI *This,
                                                    EFI_PEI_PCI_CFG_PPI_WIDTH Width,
                                                    UINT64 Address, VOID *SetBits,
                                                    VOID *ClearBits);

struct EFI_PEI_PCI_CFG2_PPI {
  EFI_PEI_PCI_CFG2_PPI_IO Read;
  EFI_PEI_PCI_CFG2_PPI_IO Write;
  EFI_PEI_PCI_CFG2_PPI_RW Modify;
  // The segment this instance serves; Address has no field for it, so a caller picks the segment
  // by picking the PPI. Three 4-byte pointers put it at offset 12, and two bytes of padding bring
  // the size to 16.
  UINT16 Segment;
};
static_assert(offsetof(EFI_PEI_PCI_CFG2_PPI, Segment) == 12);
static_assert(sizeof(EFI_PEI_PCI_CFG2_PPI) == 16);
