#include "fv_integrity/fv_check.h"

#include "fv_integrity/rom_area_list.h"
#include "fv_integrity/spi_flash.h"
#include "pei/fv_types.h"
#include "pei/pei_services.h"
#include "platform/platform.h"
#include "recorder/debug_log.h"

namespace {
constexpr UINT32 FV_SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);
// Offset of a volume's Signature field counted from the start of the BIOS region, which
// the flash is taken to map at FLASH_DIRECT_WINDOW_BASE: Base - 0xFF000000 + 40, modulo
// 2^32.
constexpr UINT32 SPI_SIGNATURE_BIAS = 0x1000000 + FV_SIGNATURE_OFFSET;
static_assert(SPI_SIGNATURE_BIAS == 0x1000028);
// The highest base whose Signature field lies below 4 GB: a volume cannot start above
// it, and Base + 40 would wrap into low memory.
constexpr UINT32 FV_HIGHEST_BASE = 0xFFFFFFFF - FV_SIGNATURE_OFFSET - sizeof(UINT32) + 1;
static_assert(FV_HIGHEST_BASE == 0xFFFFFFD4);

// A partly read signature keeps zero bytes, which "_FVH" has none of.
static_assert((EFI_FVH_SIGNATURE & 0x000000FF) != 0 && (EFI_FVH_SIGNATURE & 0x0000FF00) != 0 &&
              (EFI_FVH_SIGNATURE & 0x00FF0000) != 0 && (EFI_FVH_SIGNATURE & 0xFF000000) != 0);

}  // namespace

BOOLEAN IsFvHeaderValid(UINT32 Base) {
  if (Base > FV_HIGHEST_BASE) {
    return FALSE;
  }
  if (Base >= FLASH_DIRECT_WINDOW_BASE) {
    return MmioRead32(Base + FV_SIGNATURE_OFFSET) == EFI_FVH_SIGNATURE;
  }
  // A read that fails leaves the bytes of its failed cycle and of those after it zero,
  // and "_FVH" has no zero byte: a signature that could not be read never matches, so
  // the read's status need not be looked at.
  UINT32 Signature = 0;
  SpiFlashRead(Base + SPI_SIGNATURE_BIAS, &Signature, sizeof(Signature));
  return Signature == EFI_FVH_SIGNATURE;
}

BOOLEAN EFIAPI IsFvCorrupted(const EFI_PEI_SERVICES **PeiServices) {
  (VOID)PeiServices;
  // Without the PCD PPI no FV_NETWORK base can be had: that check is skipped and the
  // marked ROM areas are still validated.
  const EFI_PEI_PCD_PPI *Pcd = GetPcdPpi();
  if (Pcd != nullptr) {
    const UINT32 FvNetworkBase = Pcd->Get32(&FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN);
    if (!IsFvHeaderValid(FvNetworkBase)) {
      DebugLog(LOG_ERROR, "[IsFvCorrupted] FV_NETWORK corrupt detected!!\n");
      return TRUE;
    }
  }

  for (const RomArea *Area = GetRomAreaList(); Area != nullptr; Area = GetNextRomArea(Area)) {
    if ((Area->Attributes & ROM_AREA_VALIDATE_FV) != 0 && !IsFvHeaderValid(Area->Address)) {
      DebugLog(LOG_ERROR, "[IsFvCorrupted] FV-0x%8x corrupt detected!!\n", Area->Address);
      return TRUE;
    }
  }
  return FALSE;
}
