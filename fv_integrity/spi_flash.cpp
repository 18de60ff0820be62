#include "fv_integrity/spi_flash.h"

#include "pch/pcie_cfg.h"
#include "pei/assume.h"
#include "pei/register_field.h"
#include "pei/unaligned.h"
#include "platform/platform.h"

namespace {
// PCI configuration of the SPI controller.
constexpr UINT64 SPI_COMMAND = PcieCfgAddress(0, 0, 31, 5, 0x04);
constexpr UINT64 SPI_BAR0 = PcieCfgAddress(0, 0, 31, 5, 0x10);
constexpr UINT16 PCI_COMMAND_MEMORY_SPACE = 0x2;
constexpr UINT32 SPI_TEMPORARY_BAR0 = 0xFE010000;
constexpr UINT32 SPI_BAR0_BASE_MASK = ~0xFFFu;

// Memory-mapped registers, from the BAR0 base.
constexpr UINTN R_HSFSTS_CTL = 0x04;
constexpr UINTN R_FADDR = 0x08;
constexpr UINTN R_FDATA0 = 0x10;
constexpr UINTN R_FREG1 = 0x58;

// Hardware sequencing flash status and control. FDONE and FCERR are cleared by writing
// 1; a cycle runs while SCIP is set, FGO starts one of FCYCLE's kind with FDBC + 1 bytes.
using HSFSTS_CTL_FDONE = REGISTER_FIELD<UINT32, 0, 0>;
using HSFSTS_CTL_FCERR = REGISTER_FIELD<UINT32, 1, 1>;
using HSFSTS_CTL_SCIP = REGISTER_FIELD<UINT32, 5, 5>;
using HSFSTS_CTL_FGO = REGISTER_FIELD<UINT32, 16, 16>;
using HSFSTS_CTL_FCYCLE = REGISTER_FIELD<UINT32, 20, 17>;
using HSFSTS_CTL_FDBC = REGISTER_FIELD<UINT32, 29, 24>;
constexpr UINT32 FCYCLE_READ = 0;
// The low byte alone, written to clear FDONE and FCERR.
constexpr UINT8 HSFSTS_CTL_CLEAR =
    static_cast<UINT8>(Compose(HSFSTS_CTL_FDONE::Is<1>() | HSFSTS_CTL_FCERR::Is<1>()));
constexpr UINT32 SPI_POLL_BOUND = 0x4000000;

// Flash region register: the region's first byte in 4 KB units.
using FREG_BASE = REGISTER_FIELD<UINT32, 14, 0>;
constexpr UINT32 FREG_UNIT_SHIFT = 12;
constexpr UINT32 FLASH_LINEAR_MASK = 0x7FFFFFF;
constexpr UINT32 SPI_LARGEST_CYCLE = 64;
constexpr UINT32 SPI_PAGE = 0x100;

// Polls until the controller has no cycle in progress, at most SPI_POLL_BOUND reads,
// then clears FDONE and FCERR, whether or not the wait ended. EFI_TIMEOUT when the bound
// ran out, EFI_DEVICE_ERROR when the status that ended the wait shows a cycle error (as
// an absent controller, reading all ones, does).
EFI_STATUS WaitWhileBusyThenClear(UINTN Base) {
  EFI_STATUS Result = EFI_TIMEOUT;
  for (UINT32 Reads = 0; Reads < SPI_POLL_BOUND; Reads++) {
    const UINT32 Status = MmioRead32(Base + R_HSFSTS_CTL);
    // Busy: a cycle in progress and not yet done.
    if (HSFSTS_CTL_SCIP::Get(Status) == 0 || HSFSTS_CTL_FDONE::Get(Status) != 0) {
      Result = HSFSTS_CTL_FCERR::Get(Status) != 0 ? EFI_DEVICE_ERROR : EFI_SUCCESS;
      break;
    }
  }
  MmioWrite8(Base + R_HSFSTS_CTL, HSFSTS_CTL_CLEAR);
  return Result;
}

// Bytes of the next cycle: up to the next 256-byte boundary, at most 64, else a multiple
// of 8, else the last 1 to 7. The distance to the boundary is taken from the low bits,
// so a Linear near 0xFFFFFFFF cannot wrap it and Count never exceeds Remaining.
UINT32 CycleLength(UINT32 Linear, UINT32 Remaining) {
  const UINT32 ToBoundary = SPI_PAGE - (Linear & (SPI_PAGE - 1));
  UINT32 Count = Remaining < ToBoundary ? Remaining : ToBoundary;
  if (Count >= SPI_LARGEST_CYCLE) {
    return SPI_LARGEST_CYCLE;
  }
  const UINT32 Multiple = Count & ~7u;
  return Multiple != 0 ? Multiple : Count;
}

// One read cycle of Count bytes at Linear, its data copied to Buffer: dwords when Count
// is a multiple of 8, bytes otherwise. A cycle that failed or never ended copies
// nothing: the data registers still hold an earlier cycle's bytes.
EFI_STATUS ReadCycle(UINTN Base, UINT32 Linear, UINT8 *Buffer, UINT32 Count) {
  MmioWrite32(Base + R_FADDR, Linear & FLASH_LINEAR_MASK);
  MmioWrite32(Base + R_HSFSTS_CTL,
              Modify(MmioRead32(Base + R_HSFSTS_CTL),
                     HSFSTS_CTL_FDBC::Of(Count - 1) | HSFSTS_CTL_FCYCLE::Is<FCYCLE_READ>() |
                         HSFSTS_CTL_FGO::Is<1>()));
  const EFI_STATUS Status = WaitWhileBusyThenClear(Base);
  if (EFI_ERROR(Status)) {
    return Status;
  }

  if (Count % 8 == 0) {
    for (UINT32 Index = 0; Index < Count; Index += 4) {
      *reinterpret_cast<UNALIGNED_UINT32 *>(Buffer + Index) = MmioRead32(Base + R_FDATA0 + Index);
    }
  } else {
    for (UINT32 Index = 0; Index < Count; Index++) {
      Buffer[Index] = MmioRead8(Base + R_FDATA0 + Index);
    }
  }
  return EFI_SUCCESS;
}
}  // namespace

EFI_STATUS SpiFlashRead(UINT32 Offset, VOID *Buffer, UINT32 Length) {
  // Nothing to read: the controller is not touched at all.
  if (Length == 0) {
    return EFI_SUCCESS;
  }

  BOOLEAN EnabledHere = FALSE;
  if ((PcieCfgRead16(SPI_COMMAND) & PCI_COMMAND_MEMORY_SPACE) == 0) {
    PcieCfgWrite32(SPI_BAR0, SPI_TEMPORARY_BAR0);
    PcieCfgWrite32(SPI_COMMAND, PcieCfgRead32(SPI_COMMAND) | PCI_COMMAND_MEMORY_SPACE);
    EnabledHere = TRUE;
  }
  const UINTN Base = PcieCfgRead32(SPI_BAR0) & SPI_BAR0_BASE_MASK;

  // Another user may have left a cycle running; an error it left is cleared with the wait.
  WaitWhileBusyThenClear(Base);

  UINT32 Linear = (FREG_BASE::Get(MmioRead32(Base + R_FREG1)) << FREG_UNIT_SHIFT) + Offset;
  UINT8 *To = static_cast<UINT8 *>(Buffer);
  EFI_STATUS Status = EFI_SUCCESS;
  // The first failed cycle ends the read; the bytes after it are not asked for.
  for (UINT32 Remaining = Length; Remaining != 0 && !EFI_ERROR(Status);) {
    // Count never exceeds Remaining, so neither does Remaining exceed Length. Told so, the
    // firmware's optimiser keeps for a constant Length (the volume check reads 4 bytes)
    // only the cycles that length can take.
    Assume(Remaining <= Length);
    const UINT32 Count = CycleLength(Linear, Remaining);
    Status = ReadCycle(Base, Linear, To, Count);
    Linear += Count;
    To += Count;
    Remaining -= Count;
  }

  // Leave the memory space as it was found; BAR0 keeps its new value.
  if (EnabledHere) {
    PcieCfgWrite8(SPI_COMMAND, PcieCfgRead8(SPI_COMMAND) & ~PCI_COMMAND_MEMORY_SPACE);
  }
  return Status;
}
