/*
 * Polls the 8042 and reaches the upper CMOS bank by direct port I/O, with each wait bounded so
 * that a silent controller cannot hang the report.
 */
#include "firmware/emu/machine_probe.h"

#include "platform/platform.h"

constexpr IO_PORT KBC_DATA_PORT{0x60};
constexpr IO_PORT KBC_STATUS_PORT{0x64};
constexpr UINT8 KBC_READ_COMMAND_BYTE = 0x20;
constexpr UINT8 KBC_OUTPUT_FULL = 0x01;
constexpr UINT8 KBC_INPUT_FULL = 0x02;
constexpr UINT32 KBC_WAIT_READS = 100000;
constexpr IO_PORT UPPER_CMOS_INDEX_PORT{0x72};
constexpr IO_PORT UPPER_CMOS_DATA_PORT{0x73};

UINT8 ReadKeyboardCommandByte(VOID) {
  // A port that nobody decodes reads 0xFF; both full bits would then look set and the first two
  // waits would run to their limit.
  if (IoRead8(KBC_STATUS_PORT) == 0xFF) return 0xFF;
  for (UINT32 Read = 0; Read < KBC_WAIT_READS && (IoRead8(KBC_STATUS_PORT) & KBC_INPUT_FULL); Read++) {
  }
  // Key bytes still waiting would be taken for the answer.
  for (UINT32 Read = 0; Read < KBC_WAIT_READS && (IoRead8(KBC_STATUS_PORT) & KBC_OUTPUT_FULL); Read++) {
    IoRead8(KBC_DATA_PORT);
  }
  IoWrite8(KBC_STATUS_PORT, KBC_READ_COMMAND_BYTE);
  for (UINT32 Read = 0; Read < KBC_WAIT_READS; Read++) {
    if (IoRead8(KBC_STATUS_PORT) & KBC_OUTPUT_FULL) return IoRead8(KBC_DATA_PORT);
  }
  return 0xFF;
}

UINT8 ReadUpperCmos(UINT8 Index) {
  // The index goes out first, as it selects the byte behind the data port.
  IoWrite8(UPPER_CMOS_INDEX_PORT, Index);
  return IoRead8(UPPER_CMOS_DATA_PORT);
}

VOID WriteUpperCmos(UINT8 Index, UINT8 Value) {
  IoWrite8(UPPER_CMOS_INDEX_PORT, Index);
  IoWrite8(UPPER_CMOS_DATA_PORT, Value);
}
