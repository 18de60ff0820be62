// Names the boot report gives to what it shows: a GUID by the PPI, file or HOB it names,
// a Foundation call in one line, a status by its PI name, numbers in hexadecimal.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/call_records.h"

namespace scenario {

std::string Hex(uint32_t Value, int Digits = 0);  // "0x1F", "0x001F" with Digits 4
std::string StatusText(EFI_STATUS Status);
std::string GuidName(const EFI_GUID &Guid);  // "name {GUID}", or "{GUID}" when unknown
const char *ServiceName(FOUNDATION_SERVICE Service);
// "LocatePpi EFI_PEI_READ_ONLY_VARIABLE2_PPI {...}: Success", "GetVariable LastBoot
// {...}: Not Found", "PcdGet32 {...} token 0x1000002 = 0xFFF00000".
std::string FoundationCallText(const FOUNDATION_CALL_RECORD &R);
// A message on one line: line ends at the end dropped, those inside turned into spaces.
std::string OneLine(std::string Text);

}  // namespace scenario
