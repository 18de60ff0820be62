// Base types of the UEFI PI environment on IA-32, laid out as the firmware target
// lays them out. Every later header of the module builds on these.
#pragma once

#include <stddef.h>
#include <stdint.h>

typedef uint8_t BOOLEAN;
typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef int64_t INT64;
// The PE32 target aligns 64-bit members to 8 inside structures; the Linux -m32 ABI only
// to 4. Forcing 8 keeps every PI structure identical in both builds.
typedef uint64_t __attribute__((aligned(8))) UINT64;
typedef char CHAR8;
typedef char16_t CHAR16;
typedef void VOID;
typedef uintptr_t UINTN;
typedef intptr_t INTN;

static_assert(sizeof(UINTN) == 4, "IA-32: UINTN and pointers are 32 bits");
static_assert(alignof(UINT64) == 8, "64-bit PI members are 8-aligned");

constexpr BOOLEAN TRUE = 1;
constexpr BOOLEAN FALSE = 0;

// EFIAPI on IA-32 is the C calling convention: every argument on the stack, the caller
// pops them. Spelled out as regparm(0) too, so that each boundary another module or the
// Foundation calls keeps it even in a build that passes internal arguments in registers
// (-mregparm).
#define EFIAPI __attribute__((cdecl, regparm(0)))

typedef UINTN EFI_STATUS;

constexpr EFI_STATUS EFI_ERROR_BIT = 0x80000000u;
constexpr EFI_STATUS EFI_SUCCESS = 0;
constexpr EFI_STATUS EFI_LOAD_ERROR = EFI_ERROR_BIT | 1;
constexpr EFI_STATUS EFI_INVALID_PARAMETER = EFI_ERROR_BIT | 2;
constexpr EFI_STATUS EFI_UNSUPPORTED = EFI_ERROR_BIT | 3;
constexpr EFI_STATUS EFI_BAD_BUFFER_SIZE = EFI_ERROR_BIT | 4;
constexpr EFI_STATUS EFI_BUFFER_TOO_SMALL = EFI_ERROR_BIT | 5;
constexpr EFI_STATUS EFI_NOT_READY = EFI_ERROR_BIT | 6;
constexpr EFI_STATUS EFI_DEVICE_ERROR = EFI_ERROR_BIT | 7;
constexpr EFI_STATUS EFI_WRITE_PROTECTED = EFI_ERROR_BIT | 8;
constexpr EFI_STATUS EFI_OUT_OF_RESOURCES = EFI_ERROR_BIT | 9;
constexpr EFI_STATUS EFI_VOLUME_CORRUPTED = EFI_ERROR_BIT | 10;
constexpr EFI_STATUS EFI_NOT_FOUND = EFI_ERROR_BIT | 14;
constexpr EFI_STATUS EFI_NO_RESPONSE = EFI_ERROR_BIT | 16;
constexpr EFI_STATUS EFI_TIMEOUT = EFI_ERROR_BIT | 18;

constexpr bool EFI_ERROR(EFI_STATUS Status) { return (Status & EFI_ERROR_BIT) != 0; }

struct EFI_GUID {
  UINT32 Data1;
  UINT16 Data2;
  UINT16 Data3;
  UINT8 Data4[8];
};
static_assert(sizeof(EFI_GUID) == 16);

typedef UINT64 EFI_PHYSICAL_ADDRESS;
typedef UINT32 EFI_BOOT_MODE;

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

struct EFI_TIME {
  UINT16 Year;
  UINT8 Month;
  UINT8 Day;
  UINT8 Hour;
  UINT8 Minute;
  UINT8 Second;
  UINT8 Pad1;
  UINT32 Nanosecond;
  INT16 TimeZone;
  UINT8 Daylight;
  UINT8 Pad2;
};
static_assert(sizeof(EFI_TIME) == 16);
