/*
 * Turns the host's fw_cfg text files into a scenario and a variable list, refusing malformed input
 * with a file, line and reason. ReadScenario sets defaults first, then lets the files that are
 * present override them. File text goes through the one buffer Ram->Text, so a file must be parsed
 * before the next is read. The parsers take a pointer to the text position and advance it past
 * what they accept. The per-call readers later replace the variables or give a BIOS control value
 * for one call, and a separate pass over the file list warns of unknown names.
 */
#include "firmware/emu/scenario.h"

#include "firmware/emu/fw_cfg.h"
#include "firmware/emu/report.h"

// Every scenario file the image reads.
static const CHAR8 *const SCENARIO_FILES[] = {
    EMU_CFG_CALLS,  EMU_CFG_DELAY_MS, EMU_CFG_CONFIG_TABLES, EMU_CFG_VARIABLES,     EMU_CFG_POLICY,
    EMU_CFG_FV_NETWORK, EMU_CFG_ENTRIES, EMU_CFG_ACPI_OFF_AFTER, EMU_CFG_PCD_PPI,
    EMU_CFG_STOP_BEFORE, EMU_CFG_CMOS_FILL, EMU_CFG_ACPI_OFF_BEFORE, EMU_CFG_BIOS_CONTROL,
};
static const CHAR8 SCENARIO_PREFIX[] = "opt/isr/";

// Records where and why parsing stopped, and answers FALSE so that a parser can refuse in one
// return statement.
static BOOLEAN Refuse(EMU_RAM *Ram, const CHAR8 *File, UINT32 Line, const CHAR8 *Reason) {
  Ram->ErrorFile = File;
  Ram->ErrorLine = Line;
  Ram->ErrorReason = Reason;
  return FALSE;
}

static BOOLEAN IsBlank(CHAR8 Character) { return Character == ' ' || Character == '\t'; }
// A semicolon ends a line too. ParseVariables reads on after it as a new line, ReadConfigTables
// skips from it to the newline, and ReadStops takes it as a separator.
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
  // HexValue rejects the NUL, so a short string stops the loop before it reads past the end, and
  // *Text then stays where it was.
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
  // Works on a copy, so a refused number leaves *Text at its first character.
  const CHAR8 *At = *Text;
  UINT32 Result = 0;
  UINT32 Digit;
  if (At[0] == '0' && (At[1] == 'x' || At[1] == 'X')) {
    At += 2;
    // A bare 0x is refused: at least one digit must follow the prefix.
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

// The fields are filled as they are parsed, so after a FALSE answer Guid may be partly written.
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
    // The last hyphen comes after two bytes of Data4: in C000-000000000046 the bytes C0 and 00
    // precede it.
    if (Index == 2 && *At++ != '-') return FALSE;
    if (!ParseHexDigits(&At, 2, &Part)) return FALSE;
    Guid->Data4[Index] = static_cast<UINT8>(Part);
  }
  *Text = At;
  return TRUE;
}

// FALSE means that the file was not found, which the callers take as "keep the default", not as an
// error.
BOOLEAN ReadScenarioText(EMU_RAM *Ram, const CHAR8 *Name) {
  UINT16 Selector;
  UINT32 Size;
  if (!FwCfgFind(Name, &Selector, &Size)) return FALSE;
  // Leaves one byte of the buffer for the terminator that the parsers stop at.
  if (Size > EMU_TEXT_SIZE - 1) Size = EMU_TEXT_SIZE - 1;
  FwCfgRead(Selector, Ram->Text, Size);
  Ram->Text[Size] = '\0';
  return TRUE;
}

// One variable per line: "GUID Name Size"; the data are Size bytes of a counting
// pattern (the module looks at a variable's size and status, never at its bytes).
// NULL when the line is understood, else why not.
static const CHAR8 *ParseVariable(EMU_RAM *Ram, const CHAR8 **Text) {
  if (Ram->VariableCount == EMU_MAX_VARIABLES) return "more than 8 variables";
  // The next free slot is filled in place and counted only at the end, so a refused line leaves
  // VariableCount as it was.
  FOUNDATION_VARIABLE *Variable = &Ram->Variables[Ram->VariableCount];
  EMU_VARIABLE_STORE *Store = &Ram->VariableStore[Ram->VariableCount];
  if (!ParseGuid(Text, &Variable->VendorGuid)) return "not a GUID in registry form";
  SkipBlanks(Text);
  UINT32 Length = 0;
  while (!IsBlank(**Text) && !IsLineEnd(**Text)) {
    if (Length == EMU_VARIABLE_NAME_CHARS - 1) return "name longer than 63 characters";
    Store->Name[Length++] = static_cast<CHAR16>(*(*Text)++);
  }
  Store->Name[Length] = 0;
  if (Length == 0) return "no variable name";
  UINT32 Size;
  if (!ParseNumber(Text, &Size)) return "no data size";
  if (Size > EMU_VARIABLE_DATA_SIZE) return "data size above 1024";
  // The pattern repeats every 256 bytes: Data[255] is 255 and Data[256] is 0 again.
  for (UINT32 Index = 0; Index < Size; Index++) Store->Data[Index] = static_cast<UINT8>(Index);
  Variable->Name = Store->Name;
  Variable->Attributes = 0x7;  // non-volatile, boot service and runtime access
  Variable->Data = Store->Data;
  Variable->DataSize = Size;
  Ram->VariableCount++;
  return nullptr;
}

static BOOLEAN ParseVariables(EMU_RAM *Ram, const CHAR8 *File) {
  const CHAR8 *Text = Ram->Text;
  for (UINT32 Line = 1; *Text != '\0'; Line++) {
    SkipBlanks(&Text);
    // An empty line is passed over. Otherwise ParseVariable leaves Text after the size, where only
    // blanks may come before the line end.
    const CHAR8 *Reason = IsLineEnd(*Text) ? nullptr : ParseVariable(Ram, &Text);
    SkipBlanks(&Text);
    if (Reason == nullptr && !IsLineEnd(*Text)) Reason = "text after the data size";
    if (Reason != nullptr) return Refuse(Ram, File, Line, Reason);
    // Steps over one line-end character but not over the NUL, which has to end the loop.
    if (*Text != '\0') Text++;
  }
  return TRUE;
}

// A file holding one number, at most Max.
static BOOLEAN ReadNumber(EMU_RAM *Ram, const CHAR8 *Name, UINT32 *Value, UINT32 Max) {
  // An absent file is a success that leaves *Value alone, so the caller must have stored the
  // default before.
  if (!ReadScenarioText(Ram, Name)) return TRUE;
  const CHAR8 *Text = Ram->Text;
  if (!ParseNumber(&Text, Value)) return Refuse(Ram, Name, 1, "not a decimal or 0x-prefixed number");
  SkipBlanks(&Text);
  // The number must stand alone on the first line; text after that line's end is not looked at.
  if (!IsLineEnd(*Text)) return Refuse(Ram, Name, 1, "text after the number");
  if (*Value > Max) return Refuse(Ram, Name, 1, "number too large");
  return TRUE;
}

// One table per line: the key, then the policy word. With no file, the one table
// opt/isr/policy gives, keyed to the device id the module reads here (0xFFFF).
static BOOLEAN ReadConfigTables(EMU_RAM *Ram, EMU_SCENARIO *Scenario, UINT32 Policy) {
  Scenario->Tables[0] = {0xFFFF, static_cast<UINT16>(Policy)};
  Scenario->TableCount = 1;
  if (!ReadScenarioText(Ram, EMU_CFG_CONFIG_TABLES)) return TRUE;
  // The default table stands only when the file is absent; a file that is present but has no
  // entries gives zero tables.
  Scenario->TableCount = 0;
  const CHAR8 *Text = Ram->Text;
  for (UINT32 Line = 1; *Text != '\0'; Line++) {
    SkipBlanks(&Text);
    if (!IsLineEnd(*Text)) {
      UINT32 Key, Word;
      if (Scenario->TableCount == EMU_MAX_CONFIG_TABLES) {
        return Refuse(Ram, EMU_CFG_CONFIG_TABLES, Line, "more than 4 tables");
      }
      // ParseNumber skips blanks first, so the line "0xFFFF 0x12" gives key 0xFFFF and policy
      // 0x12. Larger values are refused here, before the casts below could cut them to 16 bits.
      if (!ParseNumber(&Text, &Key) || !ParseNumber(&Text, &Word) || Key > 0xFFFF || Word > 0xFFFF) {
        return Refuse(Ram, EMU_CFG_CONFIG_TABLES, Line, "not a key and a policy word");
      }
      Scenario->Tables[Scenario->TableCount++] = {static_cast<UINT16>(Key), static_cast<UINT16>(Word)};
      SkipBlanks(&Text);
      if (!IsLineEnd(*Text)) return Refuse(Ram, EMU_CFG_CONFIG_TABLES, Line, "text after the policy word");
    }
    while (*Text != '\0' && *Text != '\n') Text++;
    if (*Text != '\0') Text++;
  }
  return TRUE;
}

// Call numbers from 1 to EMU_MAX_CALLS, separated by blanks or line ends.
static BOOLEAN ReadStops(EMU_RAM *Ram, BOOLEAN *StopBefore) {
  // Entry 0 exists so that call numbers index the array directly; it has EMU_MAX_CALLS + 1
  // entries, hence the <=.
  for (UINT32 Call = 0; Call <= EMU_MAX_CALLS; Call++) StopBefore[Call] = FALSE;
  if (!ReadScenarioText(Ram, EMU_CFG_STOP_BEFORE)) return TRUE;
  const CHAR8 *Text = Ram->Text;
  // The header has no step: each pass consumes a separator or a number, and Line grows at newlines
  // only. "2 5" with "7" on the next line marks calls 2, 5 and 7.
  for (UINT32 Line = 1; *Text != '\0';) {
    SkipBlanks(&Text);
    if (IsLineEnd(*Text)) {
      if (*Text == '\n') Line++;
      if (*Text != '\0') Text++;
      continue;
    }
    UINT32 Call;
    if (!ParseNumber(&Text, &Call)) return Refuse(Ram, EMU_CFG_STOP_BEFORE, Line, "not a call number");
    // This check keeps the store below inside StopBefore.
    if (Call == 0 || Call > EMU_MAX_CALLS) return Refuse(Ram, EMU_CFG_STOP_BEFORE, Line, "no such call");
    StopBefore[Call] = TRUE;
  }
  return TRUE;
}

BOOLEAN ReadScenario(EMU_RAM *Ram, EMU_SCENARIO *Scenario) {
  Scenario->Calls = 1;
  Scenario->DelayMs = 0;
  Scenario->FvNetworkBase = EMU_FV_NETWORK_BASE;
  Scenario->AcpiOffAfter = 0;
  Scenario->AcpiOffBefore = 0;
  Scenario->PcdPpi = 1;
  // 0x100 lies above the 0xFF that the file may hold, so no file can give the value that means "no
  // fill"; BiosControl works the same way.
  Scenario->CmosFill = EMU_NO_CMOS_FILL;
  Scenario->BiosControl = EMU_NO_BIOS_CONTROL;
  UINT32 Policy = 0;
  Ram->VariableCount = 0;
  // The chain stops at the first refusal, so the error fields describe that file and the later
  // ones are not read.
  if (!ReadNumber(Ram, EMU_CFG_CALLS, &Scenario->Calls, EMU_MAX_CALLS) ||
      !ReadNumber(Ram, EMU_CFG_DELAY_MS, &Scenario->DelayMs, 0xFFFFFFFF) ||
      !ReadNumber(Ram, EMU_CFG_POLICY, &Policy, 0xFFFF) ||
      !ReadNumber(Ram, EMU_CFG_FV_NETWORK, &Scenario->FvNetworkBase, 0xFFFFFFFF) ||
      !ReadNumber(Ram, EMU_CFG_ACPI_OFF_AFTER, &Scenario->AcpiOffAfter, 0xFFFFFFFF) ||
      !ReadNumber(Ram, EMU_CFG_ACPI_OFF_BEFORE, &Scenario->AcpiOffBefore, 0xFFFFFFFF) ||
      !ReadNumber(Ram, EMU_CFG_PCD_PPI, &Scenario->PcdPpi, 1) ||
      !ReadNumber(Ram, EMU_CFG_CMOS_FILL, &Scenario->CmosFill, 0xFF) ||
      !ReadNumber(Ram, EMU_CFG_BIOS_CONTROL, &Scenario->BiosControl, 0xFF) ||
      !ReadStops(Ram, Scenario->StopBefore)) {
    return FALSE;
  }
  // Policy must have been read by now, since it goes into the default table.
  if (!ReadConfigTables(Ram, Scenario, Policy)) return FALSE;
  // Without a variables file this succeeds with the empty list set above.
  return !ReadScenarioText(Ram, EMU_CFG_VARIABLES) || ParseVariables(Ram, EMU_CFG_VARIABLES);
}

static BOOLEAN SameText(const CHAR8 *A, const CHAR8 *B) {
  while (*A != '\0' && *A == *B) A++, B++;
  // True only if both strings ended together: for "ab" and "abc" this compares the NUL with 'c'.
  return *A == *B;
}

// A per-call file's name: Prefix ("opt/isr/variables@", ...) and the call number in
// decimal (Name holds 40 characters).
static VOID CallFileName(const CHAR8 *Prefix, UINT32 Call, CHAR8 *Name) {
  UINT32 Length = 0;
  for (; *Prefix != '\0'; Prefix++) Name[Length++] = *Prefix;
  // Continues right after the prefix and adds the terminator: call 12 gives
  // "opt/isr/variables@12".
  DecimalText(Call, Name + Length);
}
static const CHAR8 *const CALL_FILE_PREFIXES[] = {EMU_CFG_CALL_VARIABLES, EMU_CFG_CALL_BIOS_CONTROL};

BOOLEAN ReadCallVariables(EMU_RAM *Ram, UINT32 Call, BOOLEAN *Changed) {
  // The prefix's size already counts the NUL, and a 32-bit number has at most ten digits, so any
  // call number fits.
  static_assert(sizeof(Ram->CallVariablesName) >= sizeof(EMU_CFG_CALL_VARIABLES) + 10);
  CallFileName(EMU_CFG_CALL_VARIABLES, Call, Ram->CallVariablesName);
  *Changed = ReadScenarioText(Ram, Ram->CallVariablesName);
  if (!*Changed) return TRUE;
  // The file replaces the whole list instead of adding to it, so an empty one leaves no variables.
  // Without a file the earlier list stays.
  Ram->VariableCount = 0;
  return ParseVariables(Ram, Ram->CallVariablesName);
}

BOOLEAN ReadCallBiosControl(EMU_RAM *Ram, UINT32 Call, UINT32 *Value) {
  // Reuses the name buffer of ReadCallVariables, so the name left there by that function is
  // overwritten.
  CallFileName(EMU_CFG_CALL_BIOS_CONTROL, Call, Ram->CallVariablesName);
  *Value = EMU_NO_BIOS_CONTROL;
  return ReadNumber(Ram, Ram->CallVariablesName, Value, 0xFF);
}

// A per-call file for a call N from 2 to EMU_MAX_CALLS.
static BOOLEAN IsCallFile(const CHAR8 *Name) {
  for (const CHAR8 *Prefix : CALL_FILE_PREFIXES) {
    for (UINT32 Call = 2; Call <= EMU_MAX_CALLS; Call++) {
      CHAR8 Known[40];
      // Building each valid name and comparing it whole also rules out endings such as @1, @02 or
      // @65.
      CallFileName(Prefix, Call, Known);
      if (SameText(Name, Known)) return TRUE;
    }
  }
  return FALSE;
}

static VOID WarnIfUnknown(const CHAR8 *Name) {
  // sizeof counts the NUL, so the loop compares just the eight visible characters. A shorter name
  // differs at its own NUL and returns there; names outside the prefix get no warning.
  for (UINT32 Index = 0; Index + 1 < sizeof(SCENARIO_PREFIX); Index++) {
    if (Name[Index] != SCENARIO_PREFIX[Index]) return;
  }
  for (const CHAR8 *Known : SCENARIO_FILES) {
    if (SameText(Name, Known)) return;
  }
  if (IsCallFile(Name)) return;
  ReportText("EMU: warning: unknown fw_cfg file ");
  ReportText(Name);
  ReportText("\n");
}

VOID WarnUnknownScenarioFiles(VOID) { FwCfgForEachFile(WarnIfUnknown); }
