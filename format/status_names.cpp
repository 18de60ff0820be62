// Names of the EFI_STATUS values the r conversion shows by name, in fixed-width
// NUL-padded slots: warnings indexed by the status, errors by its low 31 bits.
#include "format/format_internal.h"

namespace {

// The longest warning text, "Warning Buffer Too Small", has 24 characters, and its NUL makes 25. A
// longer name needs a wider slot, or the table does not compile.
constexpr UINT32 WARNING_NAME_SLOT = 25;
// Set by "Incompatible Version": 20 characters and the NUL.
constexpr UINT32 ERROR_NAME_SLOT = 21;
constexpr UINT32 LAST_NAMED_WARNING = 5;
// Also the number of error slots, since error 0 has none; the warning table needs one slot more
// than its last number because 0 is "Success".
constexpr UINT32 LAST_NAMED_ERROR = 33;

constexpr CHAR8 WarningStatusNames[LAST_NAMED_WARNING + 1][WARNING_NAME_SLOT] = {
    "Success",                   // 0
    "Warning Unknown Glyph",     // 1
    "Warning Delete Failure",    // 2
    "Warning Write Failure",     // 3
    "Warning Buffer Too Small",  // 4
    "Warning Stale Data",        // 5
};

// Slot 0 holds the name of error 1.
constexpr CHAR8 ErrorStatusNames[LAST_NAMED_ERROR][ERROR_NAME_SLOT] = {
    "Load Error",            // 1
    "Invalid Parameter",     // 2
    "Unsupported",           // 3
    "Bad Buffer Size",       // 4
    "Buffer Too Small",      // 5
    "Not Ready",             // 6
    "Device Error",          // 7
    "Write Protected",       // 8
    "Out of Resources",      // 9
    "Volume Corrupt",        // 10
    "Volume Full",           // 11
    "No Media",              // 12
    "Media changed",         // 13
    "Not Found",             // 14
    "Access Denied",         // 15
    "No Response",           // 16
    "No mapping",            // 17
    "Time out",              // 18
    "Not started",           // 19
    "Already started",       // 20
    "Aborted",               // 21
    "ICMP Error",            // 22
    "TFTP Error",            // 23
    "Protocol Error",        // 24
    "Incompatible Version",  // 25
    "Security Violation",    // 26
    "CRC Error",             // 27
    "End of Media",          // 28
    "Reserved (29)",         // 29
    "Reserved (30)",         // 30
    "End of File",           // 31
    "Invalid Language",      // 32
    "Compromised Data",      // 33
};

}  // namespace

const CHAR8 *StatusName(EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    // With the error bit cleared the number is left: 0x80000002 gives 2, found in slot 1 as
    // "Invalid Parameter".
    const UINT32 Number = Status & ~EFI_ERROR_BIT;
    // The lower bound matters: a bare error bit gives 0, and Number - 1 would then index outside
    // the table.
    if (Number >= 1 && Number <= LAST_NAMED_ERROR) {
      return ErrorStatusNames[Number - 1];
    }
    return NULL;
  }
  // The error bit is clear here, so the upper bound alone keeps the index inside the table.
  if (Status <= LAST_NAMED_WARNING) {
    return WarningStatusNames[Status];
  }
  return NULL;
}
