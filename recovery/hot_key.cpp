#include "recovery/hot_key.h"

#include "pch/config_table.h"
#include "pch/io_decode.h"
#include "pei/pei_services.h"
#include "pei/register_field.h"
#include "pei/unaligned.h"
#include "platform/platform.h"

namespace {
constexpr EFI_GUID LAST_BOOT_VARIABLE_GUID = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr CHAR16 LAST_BOOT_VARIABLE_NAME[] = u"LastBoot";
constexpr UINTN LAST_BOOT_BUFFER_SIZE = 0x26;

// Policy word of the PCH configuration table: poll the keyboard on every boot.
constexpr UINT16 POLICY_POLL_HOT_KEY_ALWAYS = 0x4000;

// 8042 keyboard controller.
constexpr IO_PORT KBC_DATA_PORT{0x60};
constexpr IO_PORT KBC_STATUS_PORT{0x64};  // read: status; write: command
using KBC_STATUS_OUTPUT_FULL = REGISTER_FIELD<UINT8, 0, 0>;
using KBC_STATUS_INPUT_FULL = REGISTER_FIELD<UINT8, 1, 1>;
using KBC_STATUS_SYSTEM_FLAG = REGISTER_FIELD<UINT8, 2, 2>;
constexpr UINT8 KBC_STATUS_NO_CONTROLLER = 0xFF;
constexpr UINT8 KBC_WRITE_COMMAND_BYTE = 0x60;
// The command byte.
using KBC_COMMAND_KEYBOARD_INTERRUPT = REGISTER_FIELD<UINT8, 0, 0>;
using KBC_COMMAND_SYSTEM_FLAG = REGISTER_FIELD<UINT8, 2, 2>;
using KBC_COMMAND_KEYBOARD_DISABLE = REGISTER_FIELD<UINT8, 4, 4>;
using KBC_COMMAND_AUXILIARY_DISABLE = REGISTER_FIELD<UINT8, 5, 5>;
using KBC_COMMAND_TRANSLATE = REGISTER_FIELD<UINT8, 6, 6>;
// Keyboard interrupt on, keyboard interface on, auxiliary interface off, translation to
// set 1 on; the system flag is added from the status.
constexpr FIELD_VALUE<UINT8> KBC_POLL_COMMAND = KBC_COMMAND_KEYBOARD_INTERRUPT::Is<1>() |
                                                KBC_COMMAND_AUXILIARY_DISABLE::Is<1>() |
                                                KBC_COMMAND_TRANSLATE::Is<1>();
// Keyboard and auxiliary interfaces off; no interrupt, system flag or translation.
constexpr UINT8 KBC_CLOSING_COMMAND_BYTE =
    Compose(KBC_COMMAND_KEYBOARD_DISABLE::Is<1>() | KBC_COMMAND_AUXILIARY_DISABLE::Is<1>());

constexpr UINT8 SCAN_CTRL = 0x1D;
constexpr UINT8 SCAN_HOME = 0x47;
constexpr UINT32 HOT_KEY_POLLS = 15;
// Which of the two keys the polls have seen.
constexpr UINT8 CTRL_SEEN = 1;
constexpr UINT8 HOME_SEEN = 2;

constexpr IO_PORT PM_TIMER_PORT{0x1808};
constexpr UINT32 PM_TIMER_COUNT_MASK = 0x00FFFFFF;
constexpr UINT32 PM_TIMER_COUNT_BITS = 24;
constexpr UINT32 KEYBOARD_STALL_TICKS = 21480;
// How long the controller may keep its input buffer full: 10 ms, far beyond what a
// working 8042 needs, short enough that a stuck one barely delays the boot.
constexpr UINT32 INPUT_BUFFER_TIMEOUT_TICKS = 35795;
// The same waits counted in status reads, for when the timer cannot tell the time: at
// about 1 us a port read on an LPC bus, some 65 ms, far more than a working 8042 needs.
constexpr UINT32 INPUT_BUFFER_WAIT_READS = 0x10000;
// Equal timer readings in a row that a counting timer cannot give: it moves every 280 ns,
// and no bus reads a port this many times in that. After so many the timer has stopped
// (ACPI decode off, an undecoded port reading all ones, a stuck counter).
constexpr UINT32 PM_TIMER_STOPPED_READINGS = 1024;

// The count is 24 bits wide. Bits 24 to 31 are dropped: on a 32-bit-wide timer (or one
// whose upper bits are not zero) they would make the stall wait for up to 255 more wraps,
// minutes to hours, instead of one. Out of line: the stall and the input-buffer wait read
// the timer in four places, and a call takes less than the port read and mask.
__attribute__((noinline)) UINT32 ReadPmTimer(VOID) {
  return IoRead32(PM_TIMER_PORT) & PM_TIMER_COUNT_MASK;
}

// The variable PPI's interface, or NULL when PeiServices has none.
const EFI_PEI_READ_ONLY_VARIABLE2_PPI *LocateVariablePpi(const EFI_PEI_SERVICES **PeiServices) {
  // A Foundation that reports success with no interface gets the answer of a missing PPI.
  return static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI *>(
      LocatePpiInterface(PeiServices, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID));
}

// No table means no policy that could force polling: the word is taken as 0.
UINT16 ReadHotKeyPolicy(VOID) {
  const auto *Table = static_cast<const UINT8 *>(GetPchConfigTable());
  if (Table == nullptr) {
    PlatformObserve(OBSERVED::HotKeyPolicy, 0, 0);
    return 0;
  }
  // Read as unaligned: the table's address is another module's and need not be even.
  const UINT16 Policy = *reinterpret_cast<const UNALIGNED_UINT16 *>(Table + PCH_CONFIG_POLICY_OFFSET);
  PlatformObserve(OBSERVED::HotKeyPolicy, reinterpret_cast<uintptr_t>(Table), Policy);
  return Policy;
}

// The keyboard is polled unless LastBoot was read and the policy does not ask for it.
BOOLEAN ShouldPollKeyboard(const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables) {
  const UINT16 Policy = ReadHotKeyPolicy();
  UINT8 Buffer[LAST_BOOT_BUFFER_SIZE];
  UINTN DataSize = sizeof(Buffer);
  const EFI_STATUS Status = Variables->GetVariable(
      Variables, LAST_BOOT_VARIABLE_NAME, &LAST_BOOT_VARIABLE_GUID, nullptr, &DataSize, Buffer);
  return EFI_ERROR(Status) || (Policy & POLICY_POLL_HOT_KEY_ALWAYS) != 0 ? TRUE : FALSE;
}

BOOLEAN IsInputBufferFull(VOID) {
  return KBC_STATUS_INPUT_FULL::Get(IoRead8(KBC_STATUS_PORT)) != 0 ? TRUE : FALSE;
}

// TRUE once the controller has taken the last byte written. Bounded by 10 ms of PM-timer
// time so that a controller whose input buffer never empties cannot hang the boot, and
// by a count of status reads for a timer that does not count; the timer is read only
// when the first status read finds the buffer still full.
BOOLEAN WaitForInputBufferEmpty(VOID) {
  if (!IsInputBufferFull()) return TRUE;
  const UINT32 Start = ReadPmTimer();
  for (UINT32 Reads = 1; Reads < INPUT_BUFFER_WAIT_READS; Reads++) {
    if (!IsInputBufferFull()) return TRUE;
    if (((ReadPmTimer() - Start) & PM_TIMER_COUNT_MASK) >= INPUT_BUFFER_TIMEOUT_TICKS) {
      return FALSE;
    }
  }
  return FALSE;
}

// A closing write goes out once the controller has taken the byte before it, or after
// at most MostReads status reads: the write is the last chance to leave the keyboard
// closed, so it is made either way. Status reads alone bound it, as the timer may be
// what failed.
VOID WriteWhenInputBufferEmpty(IO_PORT Port, UINT8 Value, UINT32 MostReads) {
  for (UINT32 ReadsLeft = MostReads; ReadsLeft != 0 && IsInputBufferFull(); ReadsLeft--) {
  }
  IoWrite8(Port, Value);
}

// Keyboard on, translation on, system flag kept. A controller that does not take the
// command is left as it is and polled like an absent one: the closing writes follow.
VOID ProgramForPoll(UINT8 Status) {
  IoWrite8(KBC_STATUS_PORT, KBC_WRITE_COMMAND_BYTE);
  if (!WaitForInputBufferEmpty()) return;
  IoWrite8(KBC_DATA_PORT,
           Compose(KBC_POLL_COMMAND |
                   KBC_COMMAND_SYSTEM_FLAG::Of(KBC_STATUS_SYSTEM_FLAG::Get(Status))));
  WaitForInputBufferEmpty();
}

// At most one byte per poll, each poll after a stall; the two keys may come in either
// order and need not be down together.
BOOLEAN PollForHotKey(VOID) {
  UINT8 Seen = 0;
  for (UINT32 Poll = 0; Poll < HOT_KEY_POLLS; Poll++) {
    KeyboardStall();
    if (KBC_STATUS_OUTPUT_FULL::Get(IoRead8(KBC_STATUS_PORT)) != 0) {
      const UINT8 Code = IoRead8(KBC_DATA_PORT);
      if (Code == SCAN_CTRL) Seen |= CTRL_SEEN;
      if (Code == SCAN_HOME) Seen |= HOME_SEEN;
    }
    if (Seen == (CTRL_SEEN | HOME_SEEN)) return TRUE;
  }
  return FALSE;
}
}  // namespace

BOOLEAN EFIAPI IsRecoveryHotKeyPressed(const EFI_PEI_SERVICES **PeiServices) {
  // No services table: no variable PPI can be found, the answer of a missing one.
  if (PeiServices == nullptr || *PeiServices == nullptr) return FALSE;
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Variables = LocateVariablePpi(PeiServices);
  if (Variables == nullptr || !ShouldPollKeyboard(Variables)) return FALSE;

  EnableKeyboardDecode();
  const UINT8 Status = IoRead8(KBC_STATUS_PORT);
  // 0xFF: nothing answers at the port; the polls still run and find no key.
  if (Status != KBC_STATUS_NO_CONTROLLER) ProgramForPoll(Status);
  const BOOLEAN Pressed = PollForHotKey();
  // The closing command byte. A controller still busy with the command would lose the
  // byte, so each write waits for the input buffer; with nothing at the port there is
  // nothing to wait for.
  const UINT32 WaitReads = Status == KBC_STATUS_NO_CONTROLLER ? 0 : INPUT_BUFFER_WAIT_READS;
  WriteWhenInputBufferEmpty(KBC_STATUS_PORT, KBC_WRITE_COMMAND_BYTE, WaitReads);
  WriteWhenInputBufferEmpty(KBC_DATA_PORT, KBC_CLOSING_COMMAND_BYTE, WaitReads);
  return Pressed;
}

// Counts a run of equal readings; TRUE once it is longer than a counting timer allows.
inline BOOLEAN HasTimerStopped(UINT32 Now, UINT32 Last, UINT32 *Unchanged) {
  *Unchanged = Now == Last ? *Unchanged + 1 : 0;
  return *Unchanged >= PM_TIMER_STOPPED_READINGS ? TRUE : FALSE;
}

// Counts the wraps the addition carried past the counter's width, then waits for a
// reading at or beyond the target; a wrap seen once no more are owed also ends the wait.
// A timer that stops moving ends it too, so that the poll still ends in bounded time.
VOID KeyboardStall(VOID) {
  UINT32 Last = ReadPmTimer();
  UINT32 Target = Last + KEYBOARD_STALL_TICKS;
  UINT32 Wraps = Target >> PM_TIMER_COUNT_BITS;
  Target &= PM_TIMER_COUNT_MASK;

  UINT32 Unchanged = 0;
  while (Wraps != 0 || Last < Target) {
    const UINT32 Now = ReadPmTimer();
    if (HasTimerStopped(Now, Last, &Unchanged)) return;
    if (Now < Last) {
      if (Wraps == 0) return;
      Wraps--;
    }
    Last = Now;
  }
}
