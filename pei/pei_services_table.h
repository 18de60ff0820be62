// The PEI Services table, PPI descriptors, status codes and the two PPIs the module
// calls, with the member order and IA-32 layout of the PI specification.
#pragma once

#include "pei/pi_types.h"

// Declared ahead because the function types below take pointers to the table, while the table
// itself is built from those types.
struct EFI_PEI_SERVICES;

// PPI descriptors.
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_PIC = 0x00000001;
// Marks an entry that publishes an interface, as opposed to the two notify kinds. A list of one
// such entry carries 0x80000010: this bit plus the terminator.
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_PPI = 0x00000010;
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK = 0x00000020;
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_DISPATCH = 0x00000040;
// Mask of both notify bits, 0x20 | 0x40 = 0x60, so one AND tells whether an entry is a
// notification of either kind.
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_NOTIFY_TYPES = 0x00000060;
// Descriptor lists carry no count. The Foundation walks the array until it meets this bit, so the
// last entry must have it or the walk runs into whatever follows.
constexpr UINTN EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST = 0x80000000;

// One entry of a PPI list. The Foundation keeps the address of an installed descriptor instead of
// copying it, so the descriptor, its GUID and its interface must stay valid after InstallPpi
// returns; a list on the stack would dangle.
struct EFI_PEI_PPI_DESCRIPTOR {
  UINTN Flags;
  const EFI_GUID *Guid;
  VOID *Ppi;
};
// Three 4-byte members. The size is also the stride with which a list is walked, so an added
// member would break every list of more than one entry.
static_assert(sizeof(EFI_PEI_PPI_DESCRIPTOR) == 12);

// Left incomplete: only a pointer to it appears, in the NotifyPpi prototype.
struct EFI_PEI_NOTIFY_DESCRIPTOR;

// Status codes.
typedef UINT32 EFI_STATUS_CODE_TYPE;
typedef UINT32 EFI_STATUS_CODE_VALUE;
// The kinds are numbers and not flags: 3 is a debug code, not progress and error together. They
// occupy the low byte of the type, and a severity may be set in the top byte, so mask before
// comparing.
constexpr EFI_STATUS_CODE_TYPE EFI_PROGRESS_CODE = 0x00000001;
constexpr EFI_STATUS_CODE_TYPE EFI_ERROR_CODE = 0x00000002;
constexpr EFI_STATUS_CODE_TYPE EFI_DEBUG_CODE = 0x00000003;

// Header of the optional data sent with a status code; the payload follows it directly. HeaderSize
// is the size of this structure and Size counts only the payload, so 8 bytes of payload give 20
// and 8, 28 bytes in total.
struct EFI_STATUS_CODE_DATA {
  UINT16 HeaderSize;
  UINT16 Size;
  EFI_GUID Type;
};
// 2 + 2 + 16 bytes: the GUID needs 4-byte alignment and starts at offset 4, so no padding appears.
static_assert(sizeof(EFI_STATUS_CODE_DATA) == 20);

// Handles of firmware volumes and files: the address of their header in memory.
typedef VOID *EFI_PEI_FV_HANDLE;
// Both handle types are plain VOID *, so the compiler accepts a volume handle where a file handle
// is due. Check the argument order by eye.
typedef VOID *EFI_PEI_FILE_HANDLE;
typedef UINT8 EFI_FV_FILETYPE;
typedef UINT8 EFI_SECTION_TYPE;
// The specification makes this and the reset type enumerations; a fixed 32-bit type gives them the
// same width on IA-32.
typedef UINT32 EFI_MEMORY_TYPE;
typedef UINT32 EFI_RESET_TYPE;

struct EFI_FV_FILE_INFO;
struct EFI_FV_FILE_INFO2;
struct EFI_FV_INFO;
// This PPI and the PCI one are reached through data pointers in the table, so their size does not
// affect its layout.
struct EFI_PEI_CPU_IO_PPI;
struct EFI_PEI_PCI_CFG2_PPI;

// PpiList may hold several entries, ended by the terminator flag.
typedef EFI_STATUS(EFIAPI *EFI_PEI_INSTALL_PPI)(const EFI_PEI_SERVICES **PeiServices,
                                                 const EFI_PEI_PPI_DESCRIPTOR *PpiList);
// Swaps one installed descriptor for another. OldPpi is matched as the descriptor that was
// installed, so pass that pointer and not a copy.
typedef EFI_STATUS(EFIAPI *EFI_PEI_REINSTALL_PPI)(const EFI_PEI_SERVICES **PeiServices,
                                                   const EFI_PEI_PPI_DESCRIPTOR *OldPpi,
                                                   const EFI_PEI_PPI_DESCRIPTOR *NewPpi);
// Instance counts from 0 among the PPIs with the same GUID. PpiDescriptor may be NULL when only
// the interface is needed.
typedef EFI_STATUS(EFIAPI *EFI_PEI_LOCATE_PPI)(const EFI_PEI_SERVICES **PeiServices,
                                                const EFI_GUID *Guid, UINTN Instance,
                                                EFI_PEI_PPI_DESCRIPTOR **PpiDescriptor,
                                                VOID **Ppi);
typedef EFI_STATUS(EFIAPI *EFI_PEI_NOTIFY_PPI)(const EFI_PEI_SERVICES **PeiServices,
                                                const EFI_PEI_NOTIFY_DESCRIPTOR *NotifyList);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_BOOT_MODE)(const EFI_PEI_SERVICES **PeiServices,
                                                   EFI_BOOT_MODE *BootMode);
typedef EFI_STATUS(EFIAPI *EFI_PEI_SET_BOOT_MODE)(const EFI_PEI_SERVICES **PeiServices,
                                                   EFI_BOOT_MODE BootMode);
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_HOB_LIST)(const EFI_PEI_SERVICES **PeiServices,
                                                  VOID **HobList);
// The 16-bit Length limits one HOB to less than 64 KiB, header included. The HOB is added to the
// list that GetHobList returns.
typedef EFI_STATUS(EFIAPI *EFI_PEI_CREATE_HOB)(const EFI_PEI_SERVICES **PeiServices,
                                                UINT16 Type, UINT16 Length, VOID **Hob);
// Instance counts from 0; a caller visits the volumes by raising it until an error comes back.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_NEXT_VOLUME2)(const EFI_PEI_SERVICES **PeiServices,
                                                           UINTN Instance,
                                                           EFI_PEI_FV_HANDLE *VolumeHandle);
// FileHandle is read as well as written: NULL starts the search, and a handle from the previous
// call continues after that file. Initialize it before the first call.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_NEXT_FILE2)(const EFI_PEI_SERVICES **PeiServices,
                                                         EFI_FV_FILETYPE SearchType,
                                                         EFI_PEI_FV_HANDLE VolumeHandle,
                                                         EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA2)(const EFI_PEI_SERVICES **PeiServices,
                                                            EFI_SECTION_TYPE SectionType,
                                                            EFI_PEI_FILE_HANDLE FileHandle,
                                                            VOID **SectionData);
// On IA-32 each of the two 64-bit arguments takes two stack slots, so a wrong width here would
// shift everything after it.
typedef EFI_STATUS(EFIAPI *EFI_PEI_INSTALL_PEI_MEMORY)(const EFI_PEI_SERVICES **PeiServices,
                                                        EFI_PHYSICAL_ADDRESS MemoryBegin,
                                                        UINT64 MemoryLength);
// Pages counts units of 4 KiB: 3 pages are 12288 bytes. Memory receives the address as 64 bits
// even on IA-32.
typedef EFI_STATUS(EFIAPI *EFI_PEI_ALLOCATE_PAGES)(const EFI_PEI_SERVICES **PeiServices,
                                                    EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                                    EFI_PHYSICAL_ADDRESS *Memory);
// Size is in bytes. The table has no matching service to free pool memory, so repeated allocations
// add up.
typedef EFI_STATUS(EFIAPI *EFI_PEI_ALLOCATE_POOL)(const EFI_PEI_SERVICES **PeiServices,
                                                   UINTN Size, VOID **Buffer);
// Takes no PeiServices and returns no status, so a caller learns nothing about a failure. The same
// goes for SetMem.
typedef VOID(EFIAPI *EFI_PEI_COPY_MEM)(VOID *Destination, const VOID *Source, UINTN Length);
// Size comes before Value, the reverse of the C library's memset; swapped arguments would still
// compile.
typedef VOID(EFIAPI *EFI_PEI_SET_MEM)(VOID *Buffer, UINTN Size, UINT8 Value);
// CallerId and Data are optional and may be NULL.
typedef EFI_STATUS(EFIAPI *EFI_PEI_REPORT_STATUS_CODE)(const EFI_PEI_SERVICES **PeiServices,
                                                        EFI_STATUS_CODE_TYPE Type,
                                                        EFI_STATUS_CODE_VALUE Value,
                                                        UINT32 Instance,
                                                        const EFI_GUID *CallerId,
                                                        const EFI_STATUS_CODE_DATA *Data);
// A return from this call means that the reset did not happen.
typedef EFI_STATUS(EFIAPI *EFI_PEI_RESET_SYSTEM)(const EFI_PEI_SERVICES **PeiServices);
// Has no PeiServices argument. A NULL VolumeHandle searches all firmware volumes.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_BY_NAME)(const EFI_GUID *FileName,
                                                      EFI_PEI_FV_HANDLE VolumeHandle,
                                                      EFI_PEI_FILE_HANDLE *FileHandle);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_FILE_INFO)(EFI_PEI_FILE_HANDLE FileHandle,
                                                       EFI_FV_FILE_INFO *FileInfo);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_VOLUME_INFO)(EFI_PEI_FV_HANDLE VolumeHandle,
                                                         EFI_FV_INFO *VolumeInfo);
// Asks for the calling PEIM to be run again from permanent memory. Its entry point must therefore
// cope with being entered a second time.
typedef EFI_STATUS(EFIAPI *EFI_PEI_REGISTER_FOR_SHADOW)(EFI_PEI_FILE_HANDLE FileHandle);
// Adds a section instance, counted from 0, and an authentication status to what the older call
// above offers.
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_FIND_SECTION_DATA3)(
    const EFI_PEI_SERVICES **PeiServices, EFI_SECTION_TYPE SectionType,
    UINTN SectionInstance, EFI_PEI_FILE_HANDLE FileHandle, VOID **SectionData,
    UINT32 *AuthenticationStatus);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FFS_GET_FILE_INFO2)(EFI_PEI_FILE_HANDLE FileHandle,
                                                        EFI_FV_FILE_INFO2 *FileInfo);
// Returns nothing, unlike ResetSystem. DataSize is the size of ResetData in bytes.
typedef VOID(EFIAPI *EFI_PEI_RESET2_SYSTEM)(EFI_RESET_TYPE ResetType, EFI_STATUS ResetStatus,
                                             UINTN DataSize, VOID *ResetData);
typedef EFI_STATUS(EFIAPI *EFI_PEI_FREE_PAGES)(const EFI_PEI_SERVICES **PeiServices,
                                                EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);

// The text reads backwards in the constant because IA-32 is little-endian: the lowest byte, 0x50,
// is 'P' and comes first in memory.
constexpr UINT64 PEI_SERVICES_SIGNATURE = 0x5652455320494550ull;  // "PEI SERV"
// Major version in the upper half and minor in the lower: 1.70 becomes 0x00010046.
constexpr UINT32 PEI_SERVICES_REVISION = (1u << 16) | 70u;

// The Foundation fills this table and the module only calls through it, so each member's position
// is a binary contract. Inserting, removing or reordering one would make calls land in a different
// service without any compile error, which is what the offset checks below guard against.
struct EFI_PEI_SERVICES {
  EFI_TABLE_HEADER Hdr;
  EFI_PEI_INSTALL_PPI InstallPpi;
  EFI_PEI_REINSTALL_PPI ReInstallPpi;
  EFI_PEI_LOCATE_PPI LocatePpi;
  EFI_PEI_NOTIFY_PPI NotifyPpi;
  EFI_PEI_GET_BOOT_MODE GetBootMode;
  EFI_PEI_SET_BOOT_MODE SetBootMode;
  EFI_PEI_GET_HOB_LIST GetHobList;
  EFI_PEI_CREATE_HOB CreateHob;
  EFI_PEI_FFS_FIND_NEXT_VOLUME2 FfsFindNextVolume;
  EFI_PEI_FFS_FIND_NEXT_FILE2 FfsFindNextFile;
  EFI_PEI_FFS_FIND_SECTION_DATA2 FfsFindSectionData;
  EFI_PEI_INSTALL_PEI_MEMORY InstallPeiMemory;
  EFI_PEI_ALLOCATE_PAGES AllocatePages;
  EFI_PEI_ALLOCATE_POOL AllocatePool;
  EFI_PEI_COPY_MEM CopyMem;
  EFI_PEI_SET_MEM SetMem;
  EFI_PEI_REPORT_STATUS_CODE ReportStatusCode;
  EFI_PEI_RESET_SYSTEM ResetSystem;
  // This member and the next point to PPI structures and not to functions, yet each takes the same
  // 4 bytes as a service.
  EFI_PEI_CPU_IO_PPI *CpuIo;
  EFI_PEI_PCI_CFG2_PPI *PciCfg;
  EFI_PEI_FFS_FIND_BY_NAME FfsFindFileByName;
  EFI_PEI_FFS_GET_FILE_INFO FfsGetFileInfo;
  EFI_PEI_FFS_GET_VOLUME_INFO FfsGetVolumeInfo;
  EFI_PEI_REGISTER_FOR_SHADOW RegisterForShadow;
  EFI_PEI_FFS_FIND_SECTION_DATA3 FindSectionData3;
  EFI_PEI_FFS_GET_FILE_INFO2 FfsGetFileInfo2;
  EFI_PEI_RESET2_SYSTEM ResetSystem2;
  EFI_PEI_FREE_PAGES FreePages;
};
// The services start right after the 24-byte header; from there, member n, counted from 0, is at
// 24 + 4 * n.
static_assert(offsetof(EFI_PEI_SERVICES, InstallPpi) == 24);
static_assert(offsetof(EFI_PEI_SERVICES, LocatePpi) == 32);
static_assert(offsetof(EFI_PEI_SERVICES, GetHobList) == 48);
static_assert(offsetof(EFI_PEI_SERVICES, CreateHob) == 52);
static_assert(offsetof(EFI_PEI_SERVICES, FfsFindNextVolume) == 56);
// ReportStatusCode is member 16, so 24 + 64 = 88. The checked offsets belong to the services that
// the wrappers call.
static_assert(offsetof(EFI_PEI_SERVICES, ReportStatusCode) == 88);
// Member 20, so 24 + 80 = 104; it also proves that the two PPI pointers before it are in place.
static_assert(offsetof(EFI_PEI_SERVICES, FfsFindFileByName) == 104);
// 24 bytes of header and 28 pointers of 4 bytes make 136, already a multiple of the header's
// 8-byte alignment, so there is no tail padding.
static_assert(sizeof(EFI_PEI_SERVICES) == 136);

// EFI_PEI_READ_ONLY_VARIABLE2_PPI
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI;
// DataSize holds the buffer's size on entry and the data's size on return. With a buffer that is
// too small the call fails with EFI_BUFFER_TOO_SMALL and reports the size needed. Attributes may
// be NULL.
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_VARIABLE2)(const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This,
                                                   const CHAR16 *VariableName,
                                                   const EFI_GUID *VariableGuid,
                                                   UINT32 *Attributes, UINTN *DataSize,
                                                   VOID *Data);
// Name and GUID are both input and output: an empty name starts the enumeration, and each result
// is passed back to get the next. VariableNameSize is in bytes, so a CHAR16 counts as two.
typedef EFI_STATUS(EFIAPI *EFI_PEI_GET_NEXT_VARIABLE_NAME2)(
    const EFI_PEI_READ_ONLY_VARIABLE2_PPI *This, UINTN *VariableNameSize,
    CHAR16 *VariableName, EFI_GUID *VariableGuid);
struct EFI_PEI_READ_ONLY_VARIABLE2_PPI {
  EFI_PEI_GET_VARIABLE2 GetVariable;
  EFI_PEI_GET_NEXT_VARIABLE_NAME2 NextVariableName;
};
static_assert(sizeof(EFI_PEI_READ_ONLY_VARIABLE2_PPI) == 8);

// Being inline, the constant is one object with one address across all sources that include the
// header.
inline constexpr EFI_GUID EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID = {
    0x2AB86EF5, 0xECB5, 0x4134, {0xB5, 0x56, 0x38, 0x54, 0xCA, 0x1F, 0xE1, 0xB4}};

// EFI_PEI_PCD_PPI: every accessor names its token space by GUID.
typedef VOID(EFIAPI *EFI_PEI_PCD_PPI_SET_SKU)(UINTN SkuId);
// The getters return the bare value with no status, so a caller cannot tell a failed lookup from a
// real value.
typedef UINT8(EFIAPI *EFI_PEI_PCD_PPI_GET8)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT16(EFIAPI *EFI_PEI_PCD_PPI_GET16)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINT32(EFIAPI *EFI_PEI_PCD_PPI_GET32)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef uint64_t(EFIAPI *EFI_PEI_PCD_PPI_GET64)(const EFI_GUID *Guid, UINTN TokenNumber);
// Gives the address of the value and not its length; GetSize on the same GUID and token supplies
// that in bytes.
typedef VOID *(EFIAPI *EFI_PEI_PCD_PPI_GET_POINTER)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef BOOLEAN(EFIAPI *EFI_PEI_PCD_PPI_GET_BOOLEAN)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef UINTN(EFIAPI *EFI_PEI_PCD_PPI_GET_SIZE)(const EFI_GUID *Guid, UINTN TokenNumber);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET8)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                  UINT8 Value);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET16)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                   UINT16 Value);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET32)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                   UINT32 Value);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET64)(const EFI_GUID *Guid, UINTN TokenNumber,
                                                   uint64_t Value);
// SizeOfValue is a pointer because it works both ways: the caller's size goes in, and when that is
// too large the maximum allowed comes back with the error.
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET_POINTER)(const EFI_GUID *Guid,
                                                         UINTN TokenNumber,
                                                         UINTN *SizeOfValue, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_SET_BOOLEAN)(const EFI_GUID *Guid,
                                                         UINTN TokenNumber, BOOLEAN Value);
// Called when the watched token is set, with the new data and its size. The function must be
// declared EFIAPI, since the call comes from another module.
typedef VOID(EFIAPI *EFI_PEI_PCD_PPI_CALLBACK)(const EFI_GUID *Guid, UINTN CallBackToken,
                                                VOID *TokenData, UINTN TokenDataSize);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_CALLBACK_ON_SET)(const EFI_GUID *Guid,
                                                             UINTN CallBackToken,
                                                             EFI_PEI_PCD_PPI_CALLBACK Function);
// Must be given the same GUID, token and function as the registration it undoes.
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_CANCEL_CALLBACK)(const EFI_GUID *Guid,
                                                             UINTN CallBackToken,
                                                             EFI_PEI_PCD_PPI_CALLBACK Function);
// TokenNumber is input and output: 0 asks for the first token, and each result leads to the next.
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_GET_NEXT_TOKEN)(const EFI_GUID *Guid,
                                                            UINTN *TokenNumber);
typedef EFI_STATUS(EFIAPI *EFI_PEI_PCD_PPI_GET_NEXT_TOKEN_SPACE)(const EFI_GUID **Guid);

// Unlike the variable PPI, these functions take neither a This pointer nor PeiServices, so only
// the interface pointer is needed to call them. Order is fixed here too.
struct EFI_PEI_PCD_PPI {
  EFI_PEI_PCD_PPI_SET_SKU SetSku;
  EFI_PEI_PCD_PPI_GET8 Get8;
  EFI_PEI_PCD_PPI_GET16 Get16;
  EFI_PEI_PCD_PPI_GET32 Get32;
  EFI_PEI_PCD_PPI_GET64 Get64;
  EFI_PEI_PCD_PPI_GET_POINTER GetPtr;
  EFI_PEI_PCD_PPI_GET_BOOLEAN GetBool;
  EFI_PEI_PCD_PPI_GET_SIZE GetSize;
  EFI_PEI_PCD_PPI_SET8 Set8;
  EFI_PEI_PCD_PPI_SET16 Set16;
  EFI_PEI_PCD_PPI_SET32 Set32;
  EFI_PEI_PCD_PPI_SET64 Set64;
  EFI_PEI_PCD_PPI_SET_POINTER SetPtr;
  EFI_PEI_PCD_PPI_SET_BOOLEAN SetBool;
  EFI_PEI_PCD_PPI_CALLBACK_ON_SET CallbackOnSet;
  EFI_PEI_PCD_PPI_CANCEL_CALLBACK CancelCallback;
  EFI_PEI_PCD_PPI_GET_NEXT_TOKEN GetNextToken;
  EFI_PEI_PCD_PPI_GET_NEXT_TOKEN_SPACE GetNextTokenSpace;
};
static_assert(offsetof(EFI_PEI_PCD_PPI, Get32) == 12, "Get32 is the fourth member");
// 18 function pointers of 4 bytes each.
static_assert(sizeof(EFI_PEI_PCD_PPI) == 72);

// GetPcdPpi passes the address of this constant to find the interface.
inline constexpr EFI_GUID EFI_PEI_PCD_PPI_GUID = {
    0x01F34D25, 0x4DE2, 0x23AD, {0x3F, 0xF3, 0x36, 0x35, 0x3F, 0xF3, 0x23, 0xF1}};
