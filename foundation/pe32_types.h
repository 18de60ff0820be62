// PE/COFF headers of a PE32 image (IA-32), as a PEI Foundation and the image tools read
// and write them: DOS header, file and optional headers, section table, base
// relocations, and the Terse Executable (TE) header that replaces the first three in an
// image executed in place from a boot volume.
#pragma once

#include "pei/pi_types.h"

constexpr UINT16 EFI_IMAGE_DOS_SIGNATURE = 0x5A4D;  // "MZ"
constexpr UINT32 EFI_IMAGE_NT_SIGNATURE = 0x00004550;  // "PE\0\0"
constexpr UINT16 EFI_IMAGE_MACHINE_IA32 = 0x014C;
constexpr UINT16 EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x010B;
constexpr UINT16 EFI_IMAGE_FILE_RELOCS_STRIPPED = 0x0001;
constexpr UINT32 EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC = 5;
constexpr UINT32 EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES = 16;
constexpr UINT32 EFI_IMAGE_DIRECTORY_ENTRY_DEBUG = 6;

// File header characteristics.
constexpr UINT16 EFI_IMAGE_FILE_EXECUTABLE_IMAGE = 0x0002;
constexpr UINT16 EFI_IMAGE_FILE_LINE_NUMS_STRIPPED = 0x0004;
constexpr UINT16 EFI_IMAGE_FILE_LOCAL_SYMS_STRIPPED = 0x0008;
constexpr UINT16 EFI_IMAGE_FILE_32BIT_MACHINE = 0x0100;
constexpr UINT16 EFI_IMAGE_FILE_DEBUG_STRIPPED = 0x0200;
constexpr UINT16 EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER = 11;
constexpr UINT16 EFI_IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE = 0x0040;

// Section characteristics.
constexpr UINT32 EFI_IMAGE_SCN_CNT_CODE = 0x00000020;
constexpr UINT32 EFI_IMAGE_SCN_CNT_INITIALIZED_DATA = 0x00000040;
constexpr UINT32 EFI_IMAGE_SCN_MEM_DISCARDABLE = 0x02000000;
constexpr UINT32 EFI_IMAGE_SCN_MEM_EXECUTE = 0x20000000;
constexpr UINT32 EFI_IMAGE_SCN_MEM_READ = 0x40000000;
constexpr UINT32 EFI_IMAGE_SCN_MEM_WRITE = 0x80000000;

// Base relocation entries: type in the top 4 bits, page offset in the low 12.
constexpr UINT16 EFI_IMAGE_REL_BASED_ABSOLUTE = 0;  // padding, nothing to fix
constexpr UINT16 EFI_IMAGE_REL_BASED_HIGHLOW = 3;   // a 32-bit address

struct EFI_IMAGE_DOS_HEADER {
  UINT16 e_magic;
  UINT16 e_unused[29];
  UINT32 e_lfanew;  // file offset of the PE signature
};
static_assert(sizeof(EFI_IMAGE_DOS_HEADER) == 64);
static_assert(offsetof(EFI_IMAGE_DOS_HEADER, e_lfanew) == 0x3C);

struct EFI_IMAGE_FILE_HEADER {
  UINT16 Machine;
  UINT16 NumberOfSections;
  UINT32 TimeDateStamp;
  UINT32 PointerToSymbolTable;
  UINT32 NumberOfSymbols;
  UINT16 SizeOfOptionalHeader;
  UINT16 Characteristics;
};
static_assert(sizeof(EFI_IMAGE_FILE_HEADER) == 20);

struct EFI_IMAGE_DATA_DIRECTORY {
  UINT32 VirtualAddress;
  UINT32 Size;
};

struct EFI_IMAGE_OPTIONAL_HEADER32 {
  UINT16 Magic;
  UINT8 MajorLinkerVersion;
  UINT8 MinorLinkerVersion;
  UINT32 SizeOfCode;
  UINT32 SizeOfInitializedData;
  UINT32 SizeOfUninitializedData;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT32 BaseOfData;
  UINT32 ImageBase;
  UINT32 SectionAlignment;
  UINT32 FileAlignment;
  UINT16 MajorOperatingSystemVersion;
  UINT16 MinorOperatingSystemVersion;
  UINT16 MajorImageVersion;
  UINT16 MinorImageVersion;
  UINT16 MajorSubsystemVersion;
  UINT16 MinorSubsystemVersion;
  UINT32 Win32VersionValue;
  UINT32 SizeOfImage;
  UINT32 SizeOfHeaders;
  UINT32 CheckSum;
  UINT16 Subsystem;
  UINT16 DllCharacteristics;
  UINT32 SizeOfStackReserve;
  UINT32 SizeOfStackCommit;
  UINT32 SizeOfHeapReserve;
  UINT32 SizeOfHeapCommit;
  UINT32 LoaderFlags;
  UINT32 NumberOfRvaAndSizes;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES];
};
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, ImageBase) == 28);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage) == 56);
static_assert(offsetof(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory) == 96);
static_assert(sizeof(EFI_IMAGE_OPTIONAL_HEADER32) == 224);

struct EFI_IMAGE_NT_HEADERS32 {
  UINT32 Signature;
  EFI_IMAGE_FILE_HEADER FileHeader;
  EFI_IMAGE_OPTIONAL_HEADER32 OptionalHeader;
};
static_assert(sizeof(EFI_IMAGE_NT_HEADERS32) == 248);

struct EFI_IMAGE_SECTION_HEADER {
  UINT8 Name[8];
  UINT32 VirtualSize;
  UINT32 VirtualAddress;
  UINT32 SizeOfRawData;
  UINT32 PointerToRawData;
  UINT32 PointerToRelocations;
  UINT32 PointerToLinenumbers;
  UINT16 NumberOfRelocations;
  UINT16 NumberOfLinenumbers;
  UINT32 Characteristics;
};
static_assert(sizeof(EFI_IMAGE_SECTION_HEADER) == 40);

struct EFI_IMAGE_BASE_RELOCATION {
  UINT32 VirtualAddress;  // of the 4 KB page the entries fix
  UINT32 SizeOfBlock;     // this header and its 16-bit entries
};
static_assert(sizeof(EFI_IMAGE_BASE_RELOCATION) == 8);

// The TE header: the fields a loader needs of the DOS, file and optional headers,
// which the image no longer holds. The section table follows it. StrippedSize is the
// number of bytes stripped from the PE32 image (everything before its section table);
// this 40-byte header takes their place. Sections keep their VirtualAddress (relative to
// ImageBase) and PointerToRawData from the PE32 image, so the byte at address A lies at
// A - StrippedSize + 40 from the TE header. ImageBase is the PE32 image's base.
constexpr UINT16 EFI_TE_IMAGE_HEADER_SIGNATURE = 0x5A56;  // "VZ"
constexpr UINT32 EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC = 0;
constexpr UINT32 EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG = 1;

struct EFI_TE_IMAGE_HEADER {
  UINT16 Signature;
  UINT16 Machine;
  UINT8 NumberOfSections;
  UINT8 Subsystem;
  UINT16 StrippedSize;
  UINT32 AddressOfEntryPoint;
  UINT32 BaseOfCode;
  UINT64 ImageBase;
  EFI_IMAGE_DATA_DIRECTORY DataDirectory[2];  // base relocations, debug
};
static_assert(offsetof(EFI_TE_IMAGE_HEADER, ImageBase) == 16);
static_assert(offsetof(EFI_TE_IMAGE_HEADER, DataDirectory) == 24);
static_assert(sizeof(EFI_TE_IMAGE_HEADER) == 40);
