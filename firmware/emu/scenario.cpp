#include "firmware/emu/scenario.h"

#include "firmware/emu/fw_cfg.h"

static BOOLEAN IsBlank(CHAR8 Character) { return Character == ' ' || Character == '\t'; }
static BOOLEAN IsLineEnd(CHAR8 Character) {
  return Character == '\0' || Character == '\n' || Character == '\r' || Character == ';';
}

static VOID SkipBlanks(const CHAR8 **Text) {
  while (IsBlank(**Text)) (*Text)++;
}

static BOOLEAN HexValue(CHAR8 Character, UINT32 *Value) {
  if (Character >= '0' && Character <= '9') *Value = static_cast<UINT32>(Character - '0');
  else if (Character >= 'a' && Character <= 'f') *Value = static_cast<UINT32>(Character - 'a' + 10);
  else if (Character >= 'A' && Character <= 'F') *Value = static_cast<UINT32>(Character - 'A' + 10);
  else return FALSE;
  return TRUE;
}

// Exactly Digits hexadecimal digits.
static BOOLEAN ParseHexDigits(const CHAR8 **Text, UINT32 Digits, UINT32 *Value) {
  UINT32 Result = 0;
  for (UINT32 Index = 0; Index < Digits; Index++) {
    UINT32 Digit;
    if (!HexValue((*Text)[Index], &Digit)) return FALSE;
    Result = (Result << 4) | Digit;
  }
  *Text += Digits;
  *Value = Result;
  return TRUE;
}

BOOLEAN ParseNumber(const CHAR8 **Text, UINT32 *Value) {
  SkipBlanks(Text);
  const CHAR8 *At = *Text;
  UINT32 Result = 0;
  UINT32 Digit;
  if (At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    At += 2;
    if (!HexValue(*At, &Digit)) return FALSE;
    while (HexValue(*At, &Digit)) Result = (Result << 4) | Digit, At++;
  } else {
    if (*At < '0' || *At > '9') return FALSE;
    while (*At >= '0' && *At <= '9') Result = Result * 10 + static_cast<UINT32>(*At++ - '0');
  }
  *Text = At;
  *Value = Result;
  return TRUE;
}

BOOLEAN ParseGuid(const CHAR8 **Text, EFI_GUID *Guid) {
  SkipBlanks(Text);
  const CHAR8 *At = *Text;
  UINT32 Part;
  if (!ParseHexDigits(&At, 8, &Part) || *At++ != '-') return FALSE;
  Guid->Data1 = Part;
  if (!ParseHexDigits(&At, 4, &Part) || *At++ != '-') return FALSE;
  Guid->Data2 = static_cast<UINT16>(Part);
  if (!ParseHexDigits(&At, 4, &Part) || *At++ != '-') return FALSE;
  Guid->Data3 = static_cast<UINT16>(Part);
  for (UINT32 Index = 0; Index < 8; Index++) {
    if (Index == 2 && *At++ != '-') return FALSE;
    if (!ParseHexDigits(&At, 2, &Part)) return FALSE;
    Guid->Data4[Index] = static_cast<UINT8>(Part);
  }
  *Text = At;
  return TRUE;
}

BOOLEAN ReadScenarioText(EMU_RAM *Ram, const CHAR8 *Name) {
  UINT16 Selector;
  UINT32 Size;
  if (!FwCfgFind(Name, &Selector, &Size)) return FALSE;
  if (Size > EMU_TEXT_SIZE - 1) Size = EMU_TEXT_SIZE - 1;
  FwCfgRead(Selector, Ram->Text, Size);
  Ram->Text[Size] = '\0';
  return TRUE;
}

// One variable per line: "GUID Name Size"; the data are Size bytes of a counting
// pattern (the module looks at a variable's size and status, never at its bytes).
static BOOLEAN ParseVariable(EMU_RAM *Ram, const CHAR8 **Text) {
  if (Ram->VariableCount == EMU_MAX_VARIABLES) return FALSE;
  FOUNDATION_VARIABLE *Variable = &Ram->Variables[Ram->VariableCount];
  EMU_VARIABLE_STORE *Store = &Ram->VariableStore[Ram->VariableCount];
  if (!ParseGuid(Text, &Variable->VendorGuid)) return FALSE;
  SkipBlanks(Text);
  UINT32 Length = 0;
  while (!IsBlank(**Text) && !IsLineEnd(**Text)) {
    if (Length == EMU_VARIABLE_NAME_CHARS - 1) return FALSE;
    Store->Name[Length++] = static_cast<CHAR16>(*(*Text)++);
  }
  Store->Name[Length] = 0;
  UINT32 Size;
  if (Length == 0 || !ParseNumber(Text, &Size) || Size > EMU_VARIABLE_DATA_SIZE) return FALSE;
  for (UINT32 Index = 0; Index < Size; Index++) Store->Data[Index] = static_cast<UINT8>(Index);
  Variable->Name = Store->Name;
  Variable->Attributes = 0x7;  // non-volatile, boot service and runtime access
  Variable->Data = Store->Data;
  Variable->DataSize = Size;
  Ram->VariableCount++;
  return TRUE;
}

static BOOLEAN ParseVariables(EMU_RAM *Ram) {
  const CHAR8 *Text = Ram->Text;
  while (*Text != '\0') {
    SkipBlanks(&Text);
    if (!IsLineEnd(*Text) && !ParseVariable(Ram, &Text)) return FALSE;
    SkipBlanks(&Text);
    if (!IsLineEnd(*Text)) return FALSE;
    if (*Text != '\0') Text++;
  }
  return TRUE;
}

// A file holding one number.
static BOOLEAN ReadNumber(EMU_RAM *Ram, const CHAR8 *Name, UINT32 *Value) {
  if (!ReadScenarioText(Ram, Name)) return TRUE;
  const CHAR8 *Text = Ram->Text;
  if (!ParseNumber(&Text, Value)) return FALSE;
  SkipBlanks(&Text);
  return IsLineEnd(*Text);
}

BOOLEAN ReadScenario(EMU_RAM *Ram, EMU_SCENARIO *Scenario) {
  Scenario->Calls = 1;
  Scenario->DelayMs = 0;
  Scenario->FvNetworkBase = EMU_FV_NETWORK_BASE;
  Scenario->AcpiOffAfter = 0;
  Scenario->PcdPpi = 1;
  UINT32 Policy = 0;
  Ram->VariableCount = 0;
  if (!ReadNumber(Ram, EMU_CFG_CALLS, &Scenario->Calls) || Scenario->Calls > EMU_MAX_CALLS ||
      !ReadNumber(Ram, EMU_CFG_DELAY_MS, &Scenario->DelayMs) ||
      !ReadNumber(Ram, EMU_CFG_POLICY, &Policy) || Policy > 0xFFFF ||
      !ReadNumber(Ram, EMU_CFG_FV_NETWORK, &Scenario->FvNetworkBase) ||
      !ReadNumber(Ram, EMU_CFG_ACPI_OFF_AFTER, &Scenario->AcpiOffAfter) ||
      !ReadNumber(Ram, EMU_CFG_PCD_PPI, &Scenario->PcdPpi) || Scenario->PcdPpi > 1) {
    return FALSE;
  }
  Scenario->Policy = static_cast<UINT16>(Policy);
  return !ReadScenarioText(Ram, EMU_CFG_VARIABLES) || ParseVariables(Ram);
}
