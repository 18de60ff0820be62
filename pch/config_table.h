// Lookup of the PCH configuration table that another module published for the PCH
// variant present, keyed by that variant's eSPI device id.
#pragma once

#include "pei/pi_types.h"

// Names the HOBs that each hold a table address (data offset 4) under an eSPI device id
// key (data offset 0).
inline constexpr EFI_GUID PCH_CONFIG_HOB_GUID = {
    0x35349311, 0x74F6, 0x40CC, {0x90, 0x69, 0x3A, 0x1F, 0x4A, 0x30, 0x46, 0xFE}};

// Policy word of the table read by the recovery hot-key check.
constexpr UINT32 PCH_CONFIG_POLICY_OFFSET = 0x1020;

// The table of the PCH present, or NULL when no HOB's key matches its eSPI device id.
VOID *GetPchConfigTable(VOID);
