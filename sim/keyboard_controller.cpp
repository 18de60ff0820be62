#include "sim/keyboard_controller.h"

#include <algorithm>

#include "sim/machine.h"
#include "sim/pch_devices.h"
#include "sim/scan_codes.h"

namespace sim {

namespace {
// Offsets from port 0x60 that the controller's Read and Write take.
constexpr uint32_t DATA_OFFSET = 0;
constexpr uint32_t STATUS_OFFSET = KeyboardController::STATUS_PORT - KeyboardController::DATA_PORT;

// One port of the controller, so that 0x61 to 0x63 stay free for other devices.
class ControllerPort : public Device {
 public:
  ControllerPort(KeyboardController &Kbc, uint32_t Offset) : Kbc(Kbc), Offset(Offset) {}
  uint32_t Read(uint32_t, unsigned Width) override { return Kbc.Read(Offset, Width); }
  void Write(uint32_t, unsigned Width, uint32_t Value) override { Kbc.Write(Offset, Width, Value); }

 private:
  KeyboardController &Kbc;
  uint32_t Offset;
};
}  // namespace

void KeyboardController::SetCommandByte(uint8_t Value) {
  Command = Value;
  // The status flag follows the command byte here, so a value set earlier through SetSystemFlag is
  // replaced.
  SystemFlag = (Value & COMMAND_BYTE_SYSTEM_FLAG) != 0;
}

void KeyboardController::Send(uint64_t At, const std::vector<uint8_t> &Bytes) {
  // Kept in time order; bytes of the same time stay in the order they were sent.
  auto Place = std::upper_bound(Script.begin(), Script.end(), At,
                                [](uint64_t T, const Scripted &S) { return T < S.At; });
  // The returned iterator is used because insertion into a deque invalidates the old one; stepping
  // past it keeps Bytes in order.
  for (uint8_t Byte : Bytes) Place = std::next(Script.insert(Place, {At, Byte}));
}

void KeyboardController::Update() {
  // The count is of bytes already taken: after StickInput(2) two bytes go through and the third
  // stays in the buffer.
  const bool Stuck = InputStuck && TakenBytes.size() >= StuckAfter;
  // Input goes first, so a command byte taken now already governs the translation and enable
  // checks in FillOutput.
  if (InputFull && !Stuck && Clock.Now() >= InputReadyAt) TakeInput();
  FillOutput();
}

void KeyboardController::TakeInput() {
  InputFull = false;
  TakenBytes.push_back(Input);
  if (Input.Command) {
    CommandByteNext = Input.Value == WRITE_COMMAND_BYTE;
  } else if (CommandByteNext) {
    SetCommandByte(Input.Value);
    CommandByteNext = false;
  }
}

void KeyboardController::FillOutput() {
  while (!OutputFull && (Command & COMMAND_BYTE_KEYBOARD_DISABLED) == 0 && !Script.empty() &&
         Script.front().At <= Clock.Now()) {
    const uint8_t Byte = Script.front().Byte;
    Script.pop_front();
    OutputSet2 = !Translating();
    if (OutputSet2) {
      Output = Byte;
    } else if (Byte == set2::BREAK) {
      BreakPending = true;
      continue;
    } else {
      Output = set2::TranslateToSet1(Byte) | (BreakPending ? 0x80 : 0x00);
      BreakPending = false;
    }
    OutputFull = true;
  }
}

uint8_t KeyboardController::Status() const {
  return (OutputFull ? STATUS_OUTPUT_FULL : 0) | (InputFull ? STATUS_INPUT_FULL : 0) |
         (SystemFlag ? STATUS_SYSTEM_FLAG : 0) | (LastWasCommand ? STATUS_COMMAND : 0) |
         STATUS_UNINHIBITED;
}

uint32_t KeyboardController::Read(uint32_t Offset, unsigned Width) {
  uint32_t Value = AllOnes(Width);
  if (IsDecoded() && (Offset == DATA_OFFSET || Offset == STATUS_OFFSET)) {
    Update();
    if (Offset == STATUS_OFFSET) {
      Value = Status();
    } else {
      Value = Output;
      OutputFull = false;
    }
    const HostAccessKind Kind =
        Offset == DATA_OFFSET ? HostAccessKind::DataRead : HostAccessKind::StatusRead;
    Accesses.push_back({Clock.Now(), Kind, static_cast<uint8_t>(Value), Kind == HostAccessKind::DataRead && OutputSet2});
  }
  Clock.Tick();
  return Value;
}

void KeyboardController::Write(uint32_t Offset, unsigned, uint32_t Value) {
  if (IsDecoded() && (Offset == DATA_OFFSET || Offset == STATUS_OFFSET)) {
    // Lets a waiting byte whose delay is over be taken first; only one still waiting counts as
    // overwritten below.
    Update();
    const HostAccessKind Kind =
        Offset == STATUS_OFFSET ? HostAccessKind::CommandWrite : HostAccessKind::DataWrite;
    Accesses.push_back({Clock.Now(), Kind, static_cast<uint8_t>(Value)});
    if (InputFull) ++OverwrittenBytes;
    Input = {Offset == STATUS_OFFSET, static_cast<uint8_t>(Value)};
    InputFull = true;
    InputReadyAt = Clock.Now() + InputDelay;
    LastWasCommand = Input.Command;
    // With an input delay of 0 the byte is taken here, within the same write.
    Update();
  }
  Clock.Tick();
}

KeyboardController &AddKeyboardController(Machine &M, VirtualClock &Clock,
                                          const LpcController *Decoder) {
  KeyboardController &Kbc = M.Make<KeyboardController>(Clock);
  // The gate keeps the pointer and asks at each access, so Decoder must outlive the use of the
  // ports.
  if (Decoder != nullptr) Kbc.SetDecodeGate([Decoder] { return Decoder->IsKeyboardDecoded(); });
  M.MapPorts(KeyboardController::DATA_PORT, 1, M.Make<ControllerPort>(Kbc, DATA_OFFSET));
  M.MapPorts(KeyboardController::STATUS_PORT, 1, M.Make<ControllerPort>(Kbc, STATUS_OFFSET));
  return Kbc;
}

}  // namespace sim
