/*
 * Reads QEMU's fw_cfg items byte by byte through two I/O ports. Writing a selector puts the device
 * at the start of that item and each data read moves one byte on, so the read position is device
 * state that the functions here share. A file takes two steps: FwCfgFind gets its selector and
 * size from the directory, then FwCfgRead selects it and copies its bytes.
 */
#include "firmware/emu/fw_cfg.h"

#include "platform/platform.h"

constexpr IO_PORT FW_CFG_SELECTOR_PORT{0x510};
constexpr IO_PORT FW_CFG_DATA_PORT{0x511};
constexpr UINT16 FW_CFG_SIGNATURE = 0x0000;
constexpr UINT16 FW_CFG_FILE_DIR = 0x0019;
constexpr UINT32 FW_CFG_NAME_SIZE = 56;

static UINT32 ReadBigEndian32(VOID) {
  UINT32 Value = 0;
  // The first byte read ends up highest: 00 00 01 2C gives 0x0000012C, which is 300.
  for (UINT32 Index = 0; Index < 4; Index++) {
    Value = (Value << 8) | IoRead8(FW_CFG_DATA_PORT);
  }
  return Value;
}

VOID FwCfgRead(UINT16 Selector, VOID *Buffer, UINT32 Length) {
  IoWrite16(FW_CFG_SELECTOR_PORT, Selector);
  UINT8 *Bytes = static_cast<UINT8 *>(Buffer);
  for (UINT32 Index = 0; Index < Length; Index++) {
    Bytes[Index] = IoRead8(FW_CFG_DATA_PORT);
  }
}

BOOLEAN FwCfgPresent(VOID) {
  CHAR8 Signature[4];
  FwCfgRead(FW_CFG_SIGNATURE, Signature, sizeof(Signature));
  return Signature[0] == 'Q' && Signature[1] == 'E' && Signature[2] == 'M' &&
         Signature[3] == 'U';
}

// Directory entries follow one another: size (4), selector (2), reserved (2), name (56).
BOOLEAN FwCfgFind(const CHAR8 *Name, UINT16 *Selector, UINT32 *Size) {
  IoWrite16(FW_CFG_SELECTOR_PORT, FW_CFG_FILE_DIR);
  const UINT32 Count = ReadBigEndian32();
  for (UINT32 Entry = 0; Entry < Count; Entry++) {
    const UINT32 EntrySize = ReadBigEndian32();
    // The selector is the upper half of this word: bytes 00 21 00 00 give 0x00210000, and the
    // shift by 16 leaves 0x21.
    const UINT32 SelectorWord = ReadBigEndian32();
    // The whole name is read either way, to reach the next entry.
    BOOLEAN Same = TRUE;
    BOOLEAN Decided = FALSE;
    for (UINT32 Index = 0; Index < FW_CFG_NAME_SIZE; Index++) {
      const CHAR8 Character = static_cast<CHAR8>(IoRead8(FW_CFG_DATA_PORT));
      // Once decided, Name is no longer indexed, since it may end well before 56 characters.
      if (Decided) {
        continue;
      }
      if (Character != Name[Index]) {
        Same = FALSE;
        Decided = TRUE;
      } else if (Character == '\0') {
        Decided = TRUE;
      }
    }
    if (Same) {
      *Selector = static_cast<UINT16>(SelectorWord >> 16);
      *Size = EntrySize;
      return TRUE;
    }
  }
  return FALSE;
}

VOID FwCfgForEachFile(VOID (*Visit)(const CHAR8 *Name)) {
  IoWrite16(FW_CFG_SELECTOR_PORT, FW_CFG_FILE_DIR);
  const UINT32 Count = ReadBigEndian32();
  for (UINT32 Entry = 0; Entry < Count; Entry++) {
    ReadBigEndian32();  // size
    ReadBigEndian32();  // selector, reserved
    CHAR8 Name[FW_CFG_NAME_SIZE];
    for (UINT32 Index = 0; Index < FW_CFG_NAME_SIZE; Index++) {
      Name[Index] = static_cast<CHAR8>(IoRead8(FW_CFG_DATA_PORT));
    }
    // Visit gets a terminated string even if the name fills its field.
    Name[FW_CFG_NAME_SIZE - 1] = '\0';
    Visit(Name);
  }
}
