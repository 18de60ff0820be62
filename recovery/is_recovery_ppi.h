// The IsRecovery PPI, as another module includes it: locate the PPI by its GUID and call
// its one service to learn the path of this boot. Also the GUIDs of the PPIs the
// service installs, for modules that wait on them.
#pragma once

#include "pei/pei_services_table.h"

inline constexpr EFI_GUID IS_RECOVERY_PPI_GUID = {
    0xF13DA2ED, 0x6AFB, 0x45CC, {0xBF, 0x72, 0x55, 0x43, 0x59, 0x04, 0xC5, 0x68}};

// Values the service stores through BootPath.
constexpr UINT32 BOOT_PATH_NORMAL = 0;
constexpr UINT32 BOOT_PATH_RECOVERY = 1;
constexpr UINT32 BOOT_PATH_FLASH_UPDATE = 2;

typedef EFI_STATUS(EFIAPI *IS_RECOVERY)(const EFI_PEI_SERVICES **PeiServices,
                                         UINT32 *BootPath);

struct IS_RECOVERY_PPI {
  IS_RECOVERY IsRecovery;
};
static_assert(sizeof(IS_RECOVERY_PPI) == 4);

// Installed (without an interface) when the service chooses recovery.
inline constexpr EFI_GUID EFI_PEI_BOOT_IN_RECOVERY_MODE_PPI_GUID = {
    0x17EE496A, 0xD8E4, 0x4B9A, {0x94, 0xD1, 0xCE, 0x82, 0x72, 0x30, 0x08, 0x50}};

// Installed together (without interfaces) when the service chooses flash update.
inline constexpr EFI_GUID FLASH_UPDATE_SIGNAL1_PPI_GUID = {
    0x6512CEC3, 0x76E5, 0x4092, {0xB4, 0x42, 0x14, 0x0A, 0xB6, 0xAD, 0x95, 0xAD}};
inline constexpr EFI_GUID FLASH_UPDATE_SIGNAL2_PPI_GUID = {
    0x2A6E902B, 0xF1F3, 0x4275, {0xBC, 0x7B, 0x40, 0xFD, 0x4B, 0x54, 0x81, 0xE7}};
