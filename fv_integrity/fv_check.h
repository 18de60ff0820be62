// The recovery condition that sends the boot into recovery when a firmware volume the
// platform depends on has lost its header: FV_NETWORK first, then every area of the ROM
// area list marked for validation.
#pragma once

#include "pei/pei_services_table.h"

// Memory address of the FV_NETWORK volume's header: a 32-bit PCD.
inline constexpr EFI_GUID FV_NETWORK_PCD_TOKEN_SPACE_GUID = {
    0x1341BB5D, 0xB76B, 0x4CE2, {0xBF, 0xA1, 0x40, 0x3C, 0x5C, 0x58, 0xD7, 0x72}};
constexpr UINTN FV_NETWORK_PCD_TOKEN = 0x01000002;

// Volumes based at or above this address are read in place; those below it through
// the SPI controller.
constexpr UINT32 FLASH_DIRECT_WINDOW_BASE = 0xFF000000;

// TRUE when the volume whose header is at Base holds "_FVH" in its Signature field;
// FALSE, with nothing read, for a base whose Signature field would not lie below 4 GB,
// and FALSE when the flash read through the SPI controller fails.
BOOLEAN IsFvHeaderValid(UINT32 Base);

// TRUE, with one message, at the first volume found without a valid header.
BOOLEAN EFIAPI IsFvCorrupted(const EFI_PEI_SERVICES **PeiServices);
