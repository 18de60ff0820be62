// The GUIDs and variable names the module shares with other firmware, as the tests give
// them: written out from their registry forms independently of the module's own
// constants (which are private to its files), so a wrong digit there fails a test.
#pragma once

#include "pei/pi_types.h"

// {01368881-C4AD-4B1D-B631-D57A8EC8DB6B}: vendor of the media-capsule variable.
constexpr EFI_GUID MEDIA_CAPSULE_VENDOR = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
constexpr char16_t MEDIA_CAPSULE_NAME[] = u"KelMediaCapsuleVariableName";
// {B540A530-6978-4DA7-91CB-7207D764D262}: vendor of the LastBoot variable.
constexpr EFI_GUID LAST_BOOT_VENDOR = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr char16_t LAST_BOOT_NAME[] = u"LastBoot";
// {8E199D3F-3A74-492B-8CB3-93D668D87D07}: caller id of the recovery progress code.
constexpr EFI_GUID RECOVERY_CALLER_ID = {
    0x8E199D3F, 0x3A74, 0x492B, {0x8C, 0xB3, 0x93, 0xD6, 0x68, 0xD8, 0x7D, 0x07}};
