// The RAM area the emulated machine's start-up code owns, at a fixed address: the
// Foundation's state block, the IDT cell, the HOB list, the variables and PCD of the
// scenario, the PCH configuration table the hot-key check reads its policy from, and
// the dispatcher's records and load area.
#pragma once

#include "firmware/emu/emu_layout.h"
#include "foundation/dispatcher.h"

constexpr UINT32 EMU_MAX_VARIABLES = 8;
constexpr UINT32 EMU_VARIABLE_NAME_CHARS = 64;
constexpr UINT32 EMU_VARIABLE_DATA_SIZE = 1024;
constexpr UINT32 EMU_TEXT_SIZE = 4096;
constexpr UINT32 EMU_PCH_CONFIG_TABLE_SIZE = 0x1100;
// Room for a PEIM image that is not at its base, page-aligned inside.
constexpr UINT32 EMU_LOAD_AREA_SIZE = 0x11000;

struct EMU_VARIABLE_STORE {
  CHAR16 Name[EMU_VARIABLE_NAME_CHARS];
  UINT8 Data[EMU_VARIABLE_DATA_SIZE];
};

struct EMU_RAM {
  FOUNDATION_STATE Foundation;
  FOUNDATION_VARIABLE Variables[EMU_MAX_VARIABLES];
  EMU_VARIABLE_STORE VariableStore[EMU_MAX_VARIABLES];
  UINT32 VariableCount;
  FOUNDATION_PCD32 FvNetworkPcd;
  CHAR8 Text[EMU_TEXT_SIZE];  // a scenario text read from fw_cfg, NUL-terminated
  CHAR8 CallVariablesName[40];  // the per-call file being read ("opt/isr/variables@N", ...)
  // Why the scenario was refused: the fw_cfg file, its line (from 1) and the reason.
  const CHAR8 *ErrorFile;
  UINT32 ErrorLine;
  const CHAR8 *ErrorReason;
  alignas(8) UINT8 IdtArea[128];  // the services cell, then the gates up to #GP's
  alignas(8) UINT8 HobArea[0x10000];
  alignas(16) UINT8 PchConfigTables[4][EMU_PCH_CONFIG_TABLE_SIZE];  // EMU_MAX_CONFIG_TABLES
  FOUNDATION_DISPATCH Dispatch;
  UINT8 LoadArea[EMU_LOAD_AREA_SIZE];
};
static_assert(sizeof(EMU_RAM) <= EMU_RAM_SIZE, "the RAM area holds the whole block");

inline EMU_RAM *EmuRam(VOID) { return reinterpret_cast<EMU_RAM *>(EMU_RAM_BASE); }
