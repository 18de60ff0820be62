// Firmware volume, FFS file and section headers of the PI specification.
#pragma once

#include "pei/pi_types.h"

// Stored little-endian, so the bytes in the volume are 5F 46 56 48, which spell the text in order.
constexpr UINT32 EFI_FVH_SIGNATURE = 0x4856465F;  // "_FVH"
// Set when erased bits read as 1. File State bits are then stored inverted, and a reader must flip
// them before testing.
constexpr UINT32 EFI_FVB2_ERASE_POLARITY = 0x00000800;

inline constexpr EFI_GUID EFI_FIRMWARE_FILE_SYSTEM2_GUID = {
    0x8C8CE578, 0x8A3D, 0x4F1C, {0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3}};
// Volumes of this format may also hold files too large for a 24-bit size; the previous format has
// no such files.
inline constexpr EFI_GUID EFI_FIRMWARE_FILE_SYSTEM3_GUID = {
    0x5473C07A, 0x3DCB, 0x4DCA, {0xBD, 0x6F, 0x1E, 0x96, 0x89, 0xE7, 0x34, 0x9A}};

// One run of equal blocks: 16 blocks of 0x1000 bytes cover 0x10000. An entry with both fields zero
// ends the map.
struct EFI_FV_BLOCK_MAP_ENTRY {
  UINT32 NumBlocks;
  UINT32 Length;
};

struct EFI_FIRMWARE_VOLUME_HEADER {
  UINT8 ZeroVector[16];
  EFI_GUID FileSystemGuid;
  UINT64 FvLength;
  UINT32 Signature;
  UINT32 Attributes;
  // Covers the whole block map, so it, not sizeof, tells where the header ends.
  UINT16 HeaderLength;
  // Chosen so that the header's 16-bit words add up to 0; changing any header field means
  // computing it again.
  UINT16 Checksum;
  // Counted from the start of the volume; 0 means there is no extended header.
  UINT16 ExtHeaderOffset;
  UINT8 Reserved[1];
  UINT8 Revision;
  EFI_FV_BLOCK_MAP_ENTRY BlockMap[1];
};
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength) == 32);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature) == 40);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength) == 48);
static_assert(offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap) == 56);
static_assert(sizeof(EFI_FIRMWARE_VOLUME_HEADER) == 64);

constexpr UINT8 EFI_FVH_REVISION = 0x02;

struct EFI_FIRMWARE_VOLUME_EXT_HEADER {
  EFI_GUID FvName;
  UINT32 ExtHeaderSize;
};
static_assert(sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) == 20);

// FFS files.
constexpr UINT8 EFI_FV_FILETYPE_RAW = 0x01;
constexpr UINT8 EFI_FV_FILETYPE_FREEFORM = 0x02;
constexpr UINT8 EFI_FV_FILETYPE_SECURITY_CORE = 0x03;
constexpr UINT8 EFI_FV_FILETYPE_PEI_CORE = 0x04;
constexpr UINT8 EFI_FV_FILETYPE_PEIM = 0x06;
constexpr UINT8 EFI_FV_FILETYPE_FFS_PAD = 0xF0;

// The file starts with EFI_FFS_FILE_HEADER2, and its size is read from ExtendedSize instead of the
// three Size bytes.
constexpr UINT8 FFS_ATTRIB_LARGE_FILE = 0x01;
constexpr UINT8 FFS_ATTRIB_CHECKSUM = 0x40;
// Stands in FileChecksum when FFS_ATTRIB_CHECKSUM is clear, so the file's contents are then not
// summed.
constexpr UINT8 FFS_FIXED_CHECKSUM = 0xAA;

// State bits are added as a file moves through its life and earlier ones stay set, so the highest
// set bit gives the current state.
constexpr UINT8 EFI_FILE_HEADER_CONSTRUCTION = 0x01;
constexpr UINT8 EFI_FILE_HEADER_VALID = 0x02;
constexpr UINT8 EFI_FILE_DATA_VALID = 0x04;
constexpr UINT8 EFI_FILE_MARKED_FOR_UPDATE = 0x08;
constexpr UINT8 EFI_FILE_DELETED = 0x10;
constexpr UINT8 EFI_FILE_HEADER_INVALID = 0x20;

struct EFI_FFS_FILE_HEADER {
  EFI_GUID Name;
  UINT8 HeaderChecksum;  // IntegrityCheck.Checksum.Header
  UINT8 FileChecksum;    // IntegrityCheck.Checksum.File
  UINT8 Type;
  UINT8 Attributes;
  // Little-endian 24-bit size that includes the header: bytes 34 12 00 mean 0x1234.
  UINT8 Size[3];
  UINT8 State;
};
static_assert(sizeof(EFI_FFS_FILE_HEADER) == 24);

struct EFI_FFS_FILE_HEADER2 {
  EFI_FFS_FILE_HEADER Header;
  UINT32 ExtendedSize;
};
static_assert(sizeof(EFI_FFS_FILE_HEADER2) == 28);

// Sections.
constexpr UINT8 EFI_SECTION_GUID_DEFINED = 0x02;
constexpr UINT8 EFI_SECTION_PE32 = 0x10;
constexpr UINT8 EFI_SECTION_TE = 0x12;
constexpr UINT8 EFI_SECTION_VERSION = 0x14;            // UINT16 build number, UTF-16 text
constexpr UINT8 EFI_SECTION_USER_INTERFACE = 0x15;     // UTF-16 name
constexpr UINT8 EFI_SECTION_FREEFORM_SUBTYPE_GUID = 0x18;
constexpr UINT8 EFI_SECTION_RAW = 0x19;
constexpr UINT8 EFI_SECTION_PEI_DEPEX = 0x1B;

struct EFI_COMMON_SECTION_HEADER {
  // Same 24-bit form as a file's size, header included. The next section starts at the following
  // multiple of 4.
  UINT8 Size[3];
  UINT8 Type;
};
static_assert(sizeof(EFI_COMMON_SECTION_HEADER) == 4);

struct EFI_FREEFORM_SUBTYPE_GUID_SECTION {
  EFI_COMMON_SECTION_HEADER CommonHeader;
  EFI_GUID SubTypeGuid;
};
static_assert(sizeof(EFI_FREEFORM_SUBTYPE_GUID_SECTION) == 20);

// Dependency expression opcodes.
constexpr UINT8 EFI_DEP_BEFORE = 0x00;
constexpr UINT8 EFI_DEP_AFTER = 0x01;
// Followed by a 16-byte GUID, so the next opcode is 17 bytes on; AND, OR and NOT are single bytes
// working on the stack of results.
constexpr UINT8 EFI_DEP_PUSH = 0x02;
constexpr UINT8 EFI_DEP_AND = 0x03;
constexpr UINT8 EFI_DEP_OR = 0x04;
constexpr UINT8 EFI_DEP_NOT = 0x05;
constexpr UINT8 EFI_DEP_TRUE = 0x06;
constexpr UINT8 EFI_DEP_FALSE = 0x07;
constexpr UINT8 EFI_DEP_END = 0x08;
