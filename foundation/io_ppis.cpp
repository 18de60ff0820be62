// The CpuIo and PciCfg PPIs of the services table. This Foundation offers no hardware
// access of its own: transfers answer EFI_UNSUPPORTED, reads give all ones (as from an
// absent device) and writes do nothing. Every call is recorded.
#include "foundation/internal.h"

namespace {
VOID Record(const EFI_PEI_SERVICES **PeiServices, FOUNDATION_SERVICE Service) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State != nullptr) FoundationRecordCall(State, Service)->Status = EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Transfer(const EFI_PEI_SERVICES **S, const EFI_PEI_CPU_IO_PPI *,
                           EFI_PEI_CPU_IO_PPI_WIDTH, UINT64, UINTN, VOID *) {
  Record(S, FoundationCpuIo);
  return EFI_UNSUPPORTED;
}

template <class T>
T EFIAPI Read(const EFI_PEI_SERVICES **S, const EFI_PEI_CPU_IO_PPI *, UINT64) {
  Record(S, FoundationCpuIo);
  return static_cast<T>(~T{0});
}

template <class T>
VOID EFIAPI Write(const EFI_PEI_SERVICES **S, const EFI_PEI_CPU_IO_PPI *, UINT64, T) {
  Record(S, FoundationCpuIo);
}

EFI_STATUS EFIAPI ConfigTransfer(const EFI_PEI_SERVICES **S, const EFI_PEI_PCI_CFG2_PPI *,
                                 EFI_PEI_PCI_CFG_PPI_WIDTH, UINT64, VOID *) {
  Record(S, FoundationPciCfg);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI ConfigModify(const EFI_PEI_SERVICES **S, const EFI_PEI_PCI_CFG2_PPI *,
                               EFI_PEI_PCI_CFG_PPI_WIDTH, UINT64, VOID *, VOID *) {
  Record(S, FoundationPciCfg);
  return EFI_UNSUPPORTED;
}
}  // namespace

const EFI_PEI_CPU_IO_PPI FOUNDATION_CPU_IO_PPI = {
    {Transfer, Transfer},   {Transfer, Transfer}, Read<UINT8>,      Read<UINT16>,
    Read<UINT32>,           Read<uint64_t>,       Write<UINT8>,     Write<UINT16>,
    Write<UINT32>,          Write<UINT64>,        Read<UINT8>,      Read<UINT16>,
    Read<UINT32>,           Read<uint64_t>,       Write<UINT8>,     Write<UINT16>,
    Write<UINT32>,          Write<UINT64>};

const EFI_PEI_PCI_CFG2_PPI FOUNDATION_PCI_CFG_PPI = {ConfigTransfer, ConfigTransfer, ConfigModify, 0};
