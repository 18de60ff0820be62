// Names of the EFI_STATUS values the r conversion shows by name, one after another, each
// ended by its NUL: the warnings from 0, then the errors from 1.
#include "format/format_internal.h"

namespace {

constexpr UINT32 LAST_NAMED_WARNING = 5;
constexpr UINT32 LAST_NAMED_ERROR = 33;
// The place of error 1 in the list, after the warnings.
constexpr UINT32 FIRST_ERROR_NAME = LAST_NAMED_WARNING + 1;
constexpr UINT32 NAMED_STATUSES = FIRST_ERROR_NAME + LAST_NAMED_ERROR;

constexpr CHAR8 StatusNames[] =
    "Success\0"                // warning 0
    "Warning Unknown Glyph\0"  // warning 1
    "Warning Delete Failure\0" // warning 2
    "Warning Write Failure\0"  // warning 3
    "Warning Buffer Too Small\0" // warning 4
    "Warning Stale Data\0"     // warning 5
    "Load Error\0"             // error 1
    "Invalid Parameter\0"      // error 2
    "Unsupported\0"            // error 3
    "Bad Buffer Size\0"        // error 4
    "Buffer Too Small\0"       // error 5
    "Not Ready\0"              // error 6
    "Device Error\0"           // error 7
    "Write Protected\0"        // error 8
    "Out of Resources\0"       // error 9
    "Volume Corrupt\0"         // error 10
    "Volume Full\0"            // error 11
    "No Media\0"               // error 12
    "Media changed\0"          // error 13
    "Not Found\0"              // error 14
    "Access Denied\0"          // error 15
    "No Response\0"            // error 16
    "No mapping\0"             // error 17
    "Time out\0"               // error 18
    "Not started\0"            // error 19
    "Already started\0"        // error 20
    "Aborted\0"                // error 21
    "ICMP Error\0"             // error 22
    "TFTP Error\0"             // error 23
    "Protocol Error\0"         // error 24
    "Incompatible Version\0"   // error 25
    "Security Violation\0"     // error 26
    "CRC Error\0"              // error 27
    "End of Media\0"           // error 28
    "Reserved (29)\0"          // error 29
    "Reserved (30)\0"          // error 30
    "End of File\0"            // error 31
    "Invalid Language\0"       // error 32
    "Compromised Data";        // error 33

constexpr UINT32 NamesIn(const CHAR8 *Names, UINT32 Bytes) {
  UINT32 Count = 0;
  for (UINT32 Index = 0; Index < Bytes; Index++) {
    Count += Names[Index] == 0 ? 1 : 0;
  }
  return Count;
}
// One NUL ends each name: a missing one would join two names and shift every later one.
static_assert(NamesIn(StatusNames, sizeof(StatusNames)) == NAMED_STATUSES);

// The name at Place in the list (below NAMED_STATUSES): past as many NULs.
const CHAR8 *NameAt(UINT32 Place) {
  const CHAR8 *Name = StatusNames;
  for (; Place != 0; Place--) {
    while (*Name++ != 0) {
    }
  }
  return Name;
}

}  // namespace

const CHAR8 *StatusName(EFI_STATUS Status) {
  if (EFI_ERROR(Status)) {
    const UINT32 Number = Status & ~EFI_ERROR_BIT;
    if (Number >= 1 && Number <= LAST_NAMED_ERROR) {
      return NameAt(FIRST_ERROR_NAME + Number - 1);
    }
    return NULL;
  }
  if (Status <= LAST_NAMED_WARNING) {
    return NameAt(Status);
  }
  return NULL;
}
