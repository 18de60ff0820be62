// Firmware volume and FFS file lookup over the volumes the Foundation was given. Every
// read is bounded by the volume's FvLength, itself checked against the bytes of the
// image that follow the volume, so no header field can lead a read outside the image.
// Headers are read byte by byte: a volume may sit at any address.
#include "foundation/internal.h"
#include "pei/fv_types.h"

namespace {
constexpr UINT32 FV_SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);
constexpr UINT32 FV_LENGTH_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, FvLength);
constexpr UINT32 FV_ATTRIBUTES_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Attributes);
constexpr UINT32 FV_HEADER_LENGTH_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength);
constexpr UINT32 FV_EXT_HEADER_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, ExtHeaderOffset);
constexpr UINT32 FV_REVISION_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Revision);
constexpr UINT32 FV_FILE_SYSTEM_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, FileSystemGuid);
constexpr UINT32 FV_BLOCK_MAP_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, BlockMap);
// The fixed part, one block-map entry and the terminating entry.
constexpr UINT32 FV_MIN_HEADER_LENGTH = FV_BLOCK_MAP_OFFSET + 2 * sizeof(EFI_FV_BLOCK_MAP_ENTRY);
constexpr UINT32 FV_EXT_SIZE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_EXT_HEADER, ExtHeaderSize);

constexpr UINT32 FFS_NAME_OFFSET = offsetof(EFI_FFS_FILE_HEADER, Name);
constexpr UINT32 FFS_FILE_CHECKSUM_OFFSET = offsetof(EFI_FFS_FILE_HEADER, FileChecksum);
constexpr UINT32 FFS_TYPE_OFFSET = offsetof(EFI_FFS_FILE_HEADER, Type);
constexpr UINT32 FFS_ATTRIBUTES_OFFSET = offsetof(EFI_FFS_FILE_HEADER, Attributes);
constexpr UINT32 FFS_SIZE_OFFSET = offsetof(EFI_FFS_FILE_HEADER, Size);
constexpr UINT32 FFS_STATE_OFFSET = offsetof(EFI_FFS_FILE_HEADER, State);
constexpr UINT32 FFS_EXTENDED_SIZE_OFFSET = offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize);
constexpr UINT32 FFS_FILE_ALIGNMENT = 8;
constexpr UINT8 FFS_STATE_RESERVED_BITS = 0xC0;

UINT32 Read16(const UINT8 *At) { return At[0] | (static_cast<UINT32>(At[1]) << 8); }
UINT32 Read24(const UINT8 *At) { return Read16(At) | (static_cast<UINT32>(At[2]) << 16); }
UINT32 Read32(const UINT8 *At) { return Read24(At) | (static_cast<UINT32>(At[3]) << 24); }

BOOLEAN SameGuid(const UINT8 *At, const EFI_GUID *Guid) {
  EFI_GUID Copy;
  FoundationCopyBytes(&Copy, At, sizeof(Copy));
  return FoundationGuidEquals(&Copy, Guid);
}

UINT32 AlignFile(UINT32 Offset) { return (Offset + FFS_FILE_ALIGNMENT - 1) & ~(FFS_FILE_ALIGNMENT - 1); }

// A volume whose header has been checked: Length bytes from Base may be read, and the
// first file header is at FilesStart.
struct VOLUME_VIEW {
  const UINT8 *Base;
  UINT32 Length;
  UINT32 FilesStart;
  UINT8 Erased;  // the value of an erased byte: the volume's erase polarity
};

BOOLEAN HeaderChecksumIsZero(const UINT8 *Base, UINT32 HeaderLength) {
  UINT32 Sum = 0;
  for (UINT32 Offset = 0; Offset < HeaderLength; Offset += 2) Sum += Read16(Base + Offset);
  return (Sum & 0xFFFF) == 0;
}

BOOLEAN BlockMapTerminates(const UINT8 *Base, UINT32 HeaderLength) {
  for (UINT32 Offset = FV_BLOCK_MAP_OFFSET; Offset + sizeof(EFI_FV_BLOCK_MAP_ENTRY) <= HeaderLength;
       Offset += sizeof(EFI_FV_BLOCK_MAP_ENTRY)) {
    if (Read32(Base + Offset) == 0 && Read32(Base + Offset + 4) == 0) return TRUE;
  }
  return FALSE;
}

// Where the files start: after the extension header when there is one.
BOOLEAN FindFilesStart(const UINT8 *Base, UINT32 Length, UINT32 HeaderLength, UINT32 *Start) {
  const UINT32 ExtOffset = Read16(Base + FV_EXT_HEADER_OFFSET);
  if (ExtOffset == 0) {
    *Start = AlignFile(HeaderLength);
    return TRUE;
  }
  if (ExtOffset < HeaderLength || ExtOffset > Length ||
      Length - ExtOffset < sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER)) {
    return FALSE;
  }
  const UINT32 ExtSize = Read32(Base + ExtOffset + FV_EXT_SIZE_OFFSET);
  if (ExtSize < sizeof(EFI_FIRMWARE_VOLUME_EXT_HEADER) || ExtSize > Length - ExtOffset) {
    return FALSE;
  }
  *Start = AlignFile(ExtOffset + ExtSize);
  return TRUE;
}

BOOLEAN OpenVolume(const FOUNDATION_VOLUME &Volume, VOLUME_VIEW *View) {
  const UINT8 *Base = static_cast<const UINT8 *>(Volume.Base);
  if (Base == nullptr || Volume.Limit < sizeof(EFI_FIRMWARE_VOLUME_HEADER)) return FALSE;
  if (Read32(Base + FV_SIGNATURE_OFFSET) != EFI_FVH_SIGNATURE) return FALSE;
  if (Base[FV_REVISION_OFFSET] != EFI_FVH_REVISION) return FALSE;
  // Large files are accepted in FFS2 volumes too: nothing is lost by reading them.
  if (!SameGuid(Base + FV_FILE_SYSTEM_OFFSET, &EFI_FIRMWARE_FILE_SYSTEM2_GUID) &&
      !SameGuid(Base + FV_FILE_SYSTEM_OFFSET, &EFI_FIRMWARE_FILE_SYSTEM3_GUID)) {
    return FALSE;
  }
  if (Read32(Base + FV_LENGTH_OFFSET + 4) != 0) return FALSE;
  const UINT32 Length = Read32(Base + FV_LENGTH_OFFSET);
  const UINT32 HeaderLength = Read16(Base + FV_HEADER_LENGTH_OFFSET);
  if (Length > Volume.Limit || HeaderLength < FV_MIN_HEADER_LENGTH || HeaderLength > Length ||
      HeaderLength % 2 != 0) {
    return FALSE;
  }
  if (!HeaderChecksumIsZero(Base, HeaderLength) || !BlockMapTerminates(Base, HeaderLength)) {
    return FALSE;
  }
  UINT32 FilesStart = 0;
  if (!FindFilesStart(Base, Length, HeaderLength, &FilesStart)) return FALSE;
  View->Base = Base;
  View->Length = Length;
  View->FilesStart = FilesStart;
  View->Erased = (Read32(Base + FV_ATTRIBUTES_OFFSET) & EFI_FVB2_ERASE_POLARITY) != 0 ? 0xFF : 0x00;
  return TRUE;
}

BOOLEAN IsErased(const UINT8 *Bytes, UINT32 Count, UINT8 Erased) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Bytes[Index] != Erased) return FALSE;
  }
  return TRUE;
}

// The highest state bit set, read with the volume's polarity: the file's state.
UINT8 FileState(UINT8 RawState, UINT8 Erased) {
  UINT8 State = Erased != 0 ? static_cast<UINT8>(~RawState) : RawState;
  if ((State & FFS_STATE_RESERVED_BITS) != 0) return 0;
  for (UINT8 Bit = EFI_FILE_HEADER_INVALID; Bit != 0; Bit >>= 1) {
    if ((State & Bit) != 0) return Bit;
  }
  return 0;
}

BOOLEAN HeaderChecksumHolds(const UINT8 *File, UINT32 HeaderSize) {
  UINT8 Sum = 0;
  for (UINT32 Index = 0; Index < HeaderSize; Index++) {
    if (Index != FFS_STATE_OFFSET && Index != FFS_FILE_CHECKSUM_OFFSET) Sum += File[Index];
  }
  return Sum == 0;
}

BOOLEAN DataChecksumHolds(const UINT8 *File, UINT32 HeaderSize, UINT32 Size) {
  if ((File[FFS_ATTRIBUTES_OFFSET] & FFS_ATTRIB_CHECKSUM) == 0) {
    return File[FFS_FILE_CHECKSUM_OFFSET] == FFS_FIXED_CHECKSUM;
  }
  UINT8 Sum = File[FFS_FILE_CHECKSUM_OFFSET];
  for (UINT32 Index = HeaderSize; Index < Size; Index++) Sum += File[Index];
  return Sum == 0;
}

enum FILE_STEP { FILE_SKIP, FILE_CANDIDATE, FILE_LIST_ENDS };

// Looks at the file header at Offset: what to do with it and how far the next one is.
FILE_STEP StepFile(const VOLUME_VIEW &View, UINT32 Offset, UINT32 *Size, UINT32 *HeaderSize) {
  const UINT8 *File = View.Base + Offset;
  const UINT32 Room = View.Length - Offset;
  // A header of erased bytes is the start of the free space.
  if (IsErased(File, sizeof(EFI_FFS_FILE_HEADER), View.Erased)) return FILE_LIST_ENDS;
  const BOOLEAN Large = (File[FFS_ATTRIBUTES_OFFSET] & FFS_ATTRIB_LARGE_FILE) != 0;
  *HeaderSize = Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
  if (Room < *HeaderSize) return FILE_LIST_ENDS;
  const UINT8 State = FileState(File[FFS_STATE_OFFSET], View.Erased);
  if (State == EFI_FILE_HEADER_CONSTRUCTION || State == EFI_FILE_HEADER_INVALID) {
    *Size = *HeaderSize;  // its size cannot be trusted: step over the header alone
    return FILE_SKIP;
  }
  if (State == 0) return FILE_LIST_ENDS;
  *Size = Large ? Read32(File + FFS_EXTENDED_SIZE_OFFSET) : Read24(File + FFS_SIZE_OFFSET);
  if (*Size < *HeaderSize || *Size > Room) return FILE_LIST_ENDS;
  const BOOLEAN Valid = State == EFI_FILE_DATA_VALID || State == EFI_FILE_MARKED_FOR_UPDATE;
  return Valid ? FILE_CANDIDATE : FILE_SKIP;
}

// The next valid file (not a pad file) from *Offset on, with its size and header size;
// *Offset moves past it. NULL where the file list ends.
const UINT8 *NextFile(const VOLUME_VIEW &View, UINT32 *Offset, UINT32 *Size, UINT32 *HeaderSize) {
  while (*Offset < View.Length && View.Length - *Offset >= sizeof(EFI_FFS_FILE_HEADER)) {
    const FILE_STEP Step = StepFile(View, *Offset, Size, HeaderSize);
    if (Step == FILE_LIST_ENDS) return nullptr;
    const UINT8 *File = View.Base + *Offset;
    BOOLEAN Found = FALSE;
    if (Step == FILE_CANDIDATE) {
      // A header that does not add up has no trustworthy size: the list ends there.
      if (!HeaderChecksumHolds(File, *HeaderSize)) return nullptr;
      // A file with damaged data is passed over.
      Found = DataChecksumHolds(File, *HeaderSize, *Size) &&
              File[FFS_TYPE_OFFSET] != EFI_FV_FILETYPE_FFS_PAD;
    }
    *Offset += *Size;
    *Offset = View.Length - *Offset < FFS_FILE_ALIGNMENT ? View.Length : AlignFile(*Offset);
    if (Found) return File;
  }
  return nullptr;
}

const UINT8 *FindFile(const VOLUME_VIEW &View, const EFI_GUID *Name) {
  UINT32 Offset = View.FilesStart;
  UINT32 Size = 0;
  UINT32 HeaderSize = 0;
  while (const UINT8 *File = NextFile(View, &Offset, &Size, &HeaderSize)) {
    if (SameGuid(File + FFS_NAME_OFFSET, Name)) return File;
  }
  return nullptr;
}

const FOUNDATION_VOLUME *KnownVolume(const FOUNDATION_STATE *State, EFI_PEI_FV_HANDLE Handle) {
  for (UINT32 Index = 0; Index < State->VolumeCount; Index++) {
    if (State->Volumes[Index].Base == Handle) return &State->Volumes[Index];
  }
  return nullptr;
}
}  // namespace

const UINT8 *FoundationNextFile(const FOUNDATION_STATE *State, UINT32 VolumeIndex, UINT32 *Cursor,
                               UINT32 *Size, UINT32 *HeaderSize) {
  VOLUME_VIEW View;
  if (VolumeIndex >= State->VolumeCount || !OpenVolume(State->Volumes[VolumeIndex], &View)) {
    return nullptr;
  }
  if (*Cursor == 0) *Cursor = View.FilesStart;
  return NextFile(View, Cursor, Size, HeaderSize);
}

EFI_STATUS EFIAPI FoundationServiceFfsFindNextVolume(const EFI_PEI_SERVICES **PeiServices,
                                                     UINTN Instance,
                                                     EFI_PEI_FV_HANDLE *VolumeHandle) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationFfsFindNextVolume);
  Record->Instance = Instance;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationFfsFindNextVolume);
  VOLUME_VIEW View;
  if (!EFI_ERROR(Status)) {
    if (VolumeHandle == nullptr) {
      Status = EFI_INVALID_PARAMETER;
    } else if (Instance >= State->VolumeCount || !OpenVolume(State->Volumes[Instance], &View)) {
      // A volume with a broken header is not offered; the others keep their numbers.
      Status = EFI_NOT_FOUND;
    } else {
      *VolumeHandle = const_cast<VOID *>(State->Volumes[Instance].Base);
      Record->Result = *VolumeHandle;
    }
  }
  Record->Status = Status;
  return Status;
}

EFI_STATUS EFIAPI FoundationServiceFfsFindFileByName(const EFI_GUID *FileName,
                                                     EFI_PEI_FV_HANDLE VolumeHandle,
                                                     EFI_PEI_FILE_HANDLE *FileHandle) {
  FOUNDATION_STATE *State = FoundationFromIdt();
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationFfsFindFileByName);
  FoundationRecordGuid(Record, FileName);
  Record->Argument = VolumeHandle;
  EFI_STATUS Status = FoundationInjectedFault(State, FoundationFfsFindFileByName);
  if (!EFI_ERROR(Status)) {
    const FOUNDATION_VOLUME *Volume = KnownVolume(State, VolumeHandle);
    VOLUME_VIEW View;
    if (FileName == nullptr || VolumeHandle == nullptr || FileHandle == nullptr) {
      Status = EFI_INVALID_PARAMETER;
    } else if (Volume == nullptr) {
      Status = EFI_NOT_FOUND;  // not a volume of ours: nothing of it can be read safely
    } else if (!OpenVolume(*Volume, &View)) {
      Status = EFI_VOLUME_CORRUPTED;
    } else {
      const UINT8 *File = FindFile(View, FileName);
      Status = File == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS;
      if (File != nullptr) *FileHandle = const_cast<UINT8 *>(File);
      Record->Result = const_cast<UINT8 *>(File);
    }
  }
  Record->Status = Status;
  return Status;
}
