/*
 * Turns firmware identifiers and codes into text for messages, and reads GUIDs back from text. The
 * functions share no state and can be called in any order. Type codes without a name of their own
 * fall back to a number written by Hex(), while an unfamiliar GUID gives an empty name.
 */
#include "tools/image_tools/pi_text.h"

#include <cstdio>
#include <cstring>

#include "format/format.h"
#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "tools/flash_image/flash_image.h"
#include "tools/image_tools/image_error.h"

namespace image_tools {

// Digits is a minimum, padded with zeros: Hex(0x5, 2) gives 0x05, and with 0 only the digits
// needed appear.
std::string Hex(uint64_t Value, int Digits) {
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%0*llX", Digits, static_cast<unsigned long long>(Value));
  return Text;
}

std::string GuidText(const EFI_GUID &Guid) {
  CHAR8 Text[40];
  const UINT32 Length = FormatMessage(Text, sizeof(Text), 0, "%g", &Guid);
  return std::string(Text, Length);
}

std::optional<EFI_GUID> ParseGuid(const std::string &Text) {
  unsigned Part[11];
  int End = 0;
  // 32 digits and 4 dashes make 36 characters. %n stores how much was consumed without counting as
  // a conversion; End stays 0 when matching stops early, and 36 shows that nothing was left over.
  if (Text.size() != 36 ||
      std::sscanf(Text.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &Part[0], &Part[1],
                  &Part[2], &Part[3], &Part[4], &Part[5], &Part[6], &Part[7], &Part[8], &Part[9],
                  &Part[10], &End) != 11 ||
      End != 36) {
    return std::nullopt;
  }
  for (size_t I : {8u, 13u, 18u, 23u}) {
    if (Text[I] != '-') return std::nullopt;
  }
  EFI_GUID Guid{Part[0], static_cast<UINT16>(Part[1]), static_cast<UINT16>(Part[2]), {}};
  // Parts 3 and 4 come from the fourth group, 5 to 10 from the last; they are single bytes kept in
  // written order.
  for (int I = 0; I < 8; I++) Guid.Data4[I] = static_cast<UINT8>(Part[3 + I]);
  return Guid;
}

std::string FileTypeName(uint8_t Type) {
  switch (Type) {
    case 0x01: return "raw";
    case 0x02: return "freeform";
    case 0x03: return "security core";
    case 0x04: return "PEI core";
    case 0x05: return "DXE core";
    case 0x06: return "PEIM";
    case 0x07: return "driver";
    case 0x08: return "combined PEIM/driver";
    case 0x09: return "application";
    case 0x0A: return "MM";
    case 0x0B: return "volume image";
    case 0xF0: return "pad";
    default: return "type " + Hex(Type, 2);
  }
}

std::string SectionTypeName(uint8_t Type) {
  switch (Type) {
    case 0x01: return "compression";
    case 0x02: return "GUID defined";
    case 0x03: return "disposable";
    case 0x10: return "PE32";
    case 0x11: return "PIC";
    case 0x12: return "TE";
    case 0x13: return "DXE dependency";
    case 0x14: return "version";
    case 0x15: return "user interface";
    case 0x16: return "compatibility16";
    case 0x17: return "volume image";
    case 0x18: return "freeform sub-type GUID";
    case 0x19: return "raw";
    case 0x1B: return "PEI dependency";
    case 0x1C: return "MM dependency";
    default: return "type " + Hex(Type, 2);
  }
}

// State bits pile up as a file is written and retired, so the latest stage is tested first: 0x07
// has construction, header valid and data valid set and gives "valid". The erase polarity must
// already be undone.
std::string FileStateName(uint8_t State) {
  if (State & EFI_FILE_HEADER_INVALID) return "header invalid";
  if (State & EFI_FILE_DELETED) return "deleted";
  if (State & EFI_FILE_MARKED_FOR_UPDATE) return "marked for update";
  if (State & EFI_FILE_DATA_VALID) return "valid";
  if (State & EFI_FILE_HEADER_VALID) return "header valid, data incomplete";
  if (State & EFI_FILE_HEADER_CONSTRUCTION) return "header under construction";
  return "unwritten";
}

bool SameGuid(const EFI_GUID &A, const EFI_GUID &B) { return std::memcmp(&A, &B, sizeof(A)) == 0; }

std::string KnownGuidName(const EFI_GUID &Guid) {
  if (SameGuid(Guid, EFI_FIRMWARE_FILE_SYSTEM2_GUID)) return "FFS2";
  if (SameGuid(Guid, EFI_FIRMWARE_FILE_SYSTEM3_GUID)) return "FFS3";
  if (SameGuid(Guid, ROM_LAYOUT_FILE_GUID)) return "ROM layout file";
  if (SameGuid(Guid, flash_image::EFI_FFS_VOLUME_TOP_FILE_GUID)) return "Volume Top File";
  return "";
}

}  // namespace image_tools
