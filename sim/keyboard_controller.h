// The 8042 keyboard controller at ports 0x60 (data) and 0x64 (status / command), on the
// machine's virtual clock, with the keyboard behind it.
//
// Status (port 0x64 read): bit 0 output buffer full, bit 1 input buffer full, bit 2
// system flag, bit 3 last byte written was a command, bit 4 keyboard not inhibited.
// Every byte the host writes fills the input buffer; the controller takes it after the
// input delay (0: at once), or never once the input buffer is stuck.
// A byte written while the buffer is still full replaces the one waiting there.
// Commands taken: 0x60 (the next data byte becomes the command byte); other commands
// and data bytes are only recorded. Command byte: bit 2 system flag, bit 4 keyboard
// interface disabled, bit 5 auxiliary interface disabled, bit 6 translation to set 1;
// 0x03 from reset, as the emulated machine has it.
//
// The keyboard sends scripted set-2 bytes at given virtual times. A byte moves into the
// output buffer once its time has come, the buffer is empty and the keyboard interface
// is enabled; it is translated (set2::TranslateToSet1, F0 folded into the next byte) if
// translation is on at that moment, so a byte that entered before translation was
// turned on stays in set 2. Reading port 0x60 empties the buffer; with nothing in it the
// last byte is read again.
//
// The controller logs every access of its ports that reaches it, in order: status and
// data reads with what they answered, command and data writes with the byte written,
// each with its virtual time, and for a data read whether the byte was untranslated.
// Accesses the decode gate stops are not in it.
//
// Every access costs one access of the clock. A decode gate, when set, decides whether
// the ports reach the controller at all: closed, reads give 0xFF and writes are lost.
// No controller at all is simply no device at the ports (they read 0xFF).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "sim/device.h"
#include "sim/virtual_clock.h"

namespace sim {

class Machine;
class LpcController;

class KeyboardController : public Device {
 public:
  static constexpr uint16_t DATA_PORT = 0x60;
  static constexpr uint16_t STATUS_PORT = 0x64;
  static constexpr uint8_t STATUS_OUTPUT_FULL = 0x01;
  static constexpr uint8_t STATUS_INPUT_FULL = 0x02;
  static constexpr uint8_t STATUS_SYSTEM_FLAG = 0x04;
  static constexpr uint8_t STATUS_COMMAND = 0x08;
  static constexpr uint8_t STATUS_UNINHIBITED = 0x10;
  static constexpr uint8_t COMMAND_BYTE_SYSTEM_FLAG = 0x04;
  static constexpr uint8_t COMMAND_BYTE_KEYBOARD_DISABLED = 0x10;
  static constexpr uint8_t COMMAND_BYTE_TRANSLATE = 0x40;
  static constexpr uint8_t WRITE_COMMAND_BYTE = 0x60;
  static constexpr uint8_t RESET_COMMAND_BYTE = 0x03;

  // A byte the controller took from its input buffer.
  struct HostByte {
    bool Command;  // written to port 0x64
    uint8_t Value;
    bool operator==(const HostByte &) const = default;
  };

  enum class HostAccessKind : uint8_t {
    StatusRead,    // port 0x64 read
    DataRead,      // port 0x60 read
    CommandWrite,  // port 0x64 written
    DataWrite,     // port 0x60 written
  };
  // One access of port 0x64 or 0x60 that reached the controller.
  struct HostAccess {
    uint64_t At;  // virtual time of the access
    HostAccessKind Kind;
    uint8_t Value;  // the status or byte read, the byte written
    // A data byte that entered the output buffer while translation was off: set 2.
    bool Set2 = false;
    bool operator==(const HostAccess &) const = default;
  };

  explicit KeyboardController(VirtualClock &Clock) : Clock(Clock) {}

  // Set-up.
  void SetCommandByte(uint8_t Value);
  void SetSystemFlag(bool On) { SystemFlag = On; }
  void SetInputDelay(uint64_t Ticks) { InputDelay = Ticks; }
  // The input buffer sticks full once the controller has taken AfterTaken bytes.
  void StickInput(uint32_t AfterTaken = 0) {
    InputStuck = true;
    StuckAfter = AfterTaken;
  }
  void SetDecodeGate(std::function<bool()> Gate) { Decoded = std::move(Gate); }
  // The keyboard sends Bytes (set 2), one after the other, from virtual time At on.
  void Send(uint64_t At, const std::vector<uint8_t> &Bytes);

  // State, as of the clock's present time.
  uint8_t CommandByte() {
    Update();
    return Command;
  }
  bool IsTranslating() { return (CommandByte() & COMMAND_BYTE_TRANSLATE) != 0; }
  // Bytes the controller took, in order, and bytes lost to a later write.
  const std::vector<HostByte> &Taken() {
    Update();
    return TakenBytes;
  }
  uint32_t Overwritten() const { return OverwrittenBytes; }
  // Every access of the ports that reached the controller, in order.
  const std::vector<HostAccess> &Log() const { return Accesses; }
  // Scripted bytes the host has not read yet (queued or in the output buffer).
  size_t BytesUnread() {
    Update();
    return Script.size() + (OutputFull ? 1 : 0);
  }

  // Offset 0 is port 0x60, offset 4 port 0x64; other offsets are no register.
  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

 private:
  struct Scripted {
    uint64_t At;
    uint8_t Byte;
  };
  bool IsDecoded() const { return !Decoded || Decoded(); }
  bool Translating() const { return (Command & COMMAND_BYTE_TRANSLATE) != 0; }
  void Update();
  void TakeInput();
  void FillOutput();
  uint8_t Status() const;

  VirtualClock &Clock;
  std::function<bool()> Decoded;
  uint8_t Command = RESET_COMMAND_BYTE;
  bool SystemFlag = false;
  bool LastWasCommand = false;
  bool CommandByteNext = false;  // 0x60 taken: the next data byte is the command byte
  // Input buffer.
  bool InputFull = false;
  HostByte Input{};
  uint64_t InputReadyAt = 0;
  uint64_t InputDelay = 0;
  bool InputStuck = false;
  uint32_t StuckAfter = 0;
  // Output buffer and the keyboard's queue.
  bool OutputFull = false;
  uint8_t Output = 0;
  bool OutputSet2 = false;  // Output entered untranslated
  bool BreakPending = false;
  std::deque<Scripted> Script;
  std::vector<HostByte> TakenBytes;
  std::vector<HostAccess> Accesses;
  uint32_t OverwrittenBytes = 0;
};

// Makes a keyboard controller of M on Clock and maps it at ports 0x60 and 0x64. With an
// LPC/eSPI controller given, the ports reach it only while that controller decodes them.
KeyboardController &AddKeyboardController(Machine &M, VirtualClock &Clock,
                                          const LpcController *Decoder = nullptr);

}  // namespace sim
