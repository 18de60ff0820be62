// A scenario: one description of a platform for the IsRecovery module, read once from a
// JSON file (docs/scenario.md) into this plain value. The workbench applier builds the
// machine model, the devices, the Foundation and the flash image from it; the fw_cfg
// applier turns the part the emulated machine can express into its fw_cfg files.
// Every field has the value of the default platform (a normal boot) until a file says
// otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/call_records.h"
#include "sim/spi_controller.h"
#include "tools/flash_image/platform_image.h"

namespace scenario {

// Refusal of a scenario: the field (a path such as "keyboard.keys[2].poll", empty for
// the document itself) and why.
class ScenarioError : public std::runtime_error {
 public:
  ScenarioError(std::string Field, std::string Reason)
      : std::runtime_error(Field.empty() ? Reason : Field + ": " + Reason),
        Field(std::move(Field)),
        Reason(std::move(Reason)) {}
  std::string Field;
  std::string Reason;
};

// Hardware accesses one IsRecovery call may make before the machine model stops it. The
// module's longest bounded wait is 0x4000000 status reads of the SPI controller per
// cycle; the default lets four such waits run out, so every wait with a bound of its own
// ends by that bound. The hot-key window takes about 323000 accesses, a stuck 8042 about
// 489000.
constexpr uint64_t DEFAULT_ACCESS_LIMIT = 0x10000000;
constexpr uint64_t MAX_ACCESS_LIMIT = 0x100000000;

struct Variable {
  std::string Name;  // ASCII, as the module's UTF-16 names are
  EFI_GUID Vendor{};
  uint32_t Attributes = 0x7;  // non-volatile, boot service and runtime access
  std::vector<uint8_t> Data;
};

// The PCH configuration table another module publishes, found by the eSPI device id
// it is keyed to; the module reads its policy word.
struct PchConfigTable {
  uint16_t Policy = 0;
  uint16_t Key = 0xFFFF;  // the id the module reads when no PCH location HOB names a bus
};

struct PchLocation {
  uint8_t Segment = 0;
  uint8_t Bus = 0;
};

struct Pch {
  int Series = 0;  // 0 to 3; -1: a device id the module does not recognise
  uint8_t HostVariant = 0;
  std::optional<uint8_t> SecondBus;  // the raw MCHBAR byte naming the second PCH bus
  bool P2sbHidden = false;
  std::optional<PchLocation> Location;  // the PCH location HOB
  // The PCH configuration HOBs, in list order, each with its table.
  std::vector<PchConfigTable> ConfigTables = {PchConfigTable{}};
};

// The BIOS control registers (0xDC) whose bit 4 is the top-swap strap: 00:1f.0 and
// 80:1f.5. No 80:1f.5 value: no function there (its configuration reads all ones).
struct TopSwap {
  uint8_t Bus0 = 0;
  std::optional<uint8_t> Bus80 = 0;
};

// Set-2 bytes the keyboard sends, at a virtual time from the start of the call or in a
// poll of the hot-key check (1 to 15).
struct KeyEvent {
  std::optional<uint64_t> AtTicks;
  std::optional<uint32_t> Poll;
  std::vector<uint8_t> Bytes;
};

struct Keyboard {
  std::vector<KeyEvent> Keys;
  uint64_t InputDelayTicks = 0;  // how long the controller takes to accept a byte
  std::optional<uint32_t> InputStuckAfter;  // the input buffer sticks after N bytes
  uint8_t CommandByte = 0x03;
  bool SystemFlag = true;  // set by the controller's self-test, as after any POST
};

struct PmTimer {
  uint32_t Start = 0;
  unsigned Width = 24;
  bool Stopped = false;  // reads Start for ever
};

// Damage to the platform image. Places are memory addresses inside the flash part,
// resolved from the names of the platform layout when the file is read.
struct Damage {
  enum class Kind { Signature, Patch, RomLayoutSignature, Layout };
  Kind What = Kind::Signature;
  std::string Volume;    // Signature: a volume of the platform layout
  uint32_t Address = 0;  // Patch: where the bytes go
  std::vector<uint8_t> Bytes;  // Patch
  // Layout: changes to the ROM layout file's table, by field.
  std::optional<uint32_t> EntryCount;
  std::optional<uint32_t> EntrySize;
  std::optional<size_t> Record;  // the record of the area named, in table order
  std::optional<uint32_t> RecordAddress;
  std::optional<uint32_t> RecordSize;
  std::optional<uint8_t> RecordAttributes;
};

struct Flash {
  std::optional<std::string> RomFile;  // a user's ROM, instead of the platform image
  std::vector<Damage> Damages;         // of the platform image
};

struct Spi {
  sim::SpiFault Fault = sim::SpiFault::None;
  uint32_t BusyReads = 0;  // status reads each cycle shows in progress
  // The BIOS region's first flash linear address (FREG1); none: the flash descriptor's,
  // or 0 for a part without one.
  std::optional<uint32_t> BiosBase;
};

struct Fault {
  FOUNDATION_SERVICE Service{};
  EFI_STATUS Status = 0;
  uint32_t Call = 0;  // 0: every call; N: the Nth call from the start of the IsRecovery call
  std::optional<std::string> Variable;  // GetVariable: only reads of this name fail
};

struct Foundation {
  bool VariablePpi = true;
  uint32_t HobAreaSize = 0x10000;
  std::vector<Fault> Faults;
};

// What a call is to answer: its boot path (BOOT_PATH_*) and, for a recovery or flash
// update, the condition that decides it.
struct Expectation {
  std::optional<uint32_t> Path;
  std::optional<std::string> Condition;
};

// What changes on the platform before one IsRecovery call.
struct Call {
  Expectation Expect;
  std::optional<std::vector<Variable>> Variables;  // the whole set, replaced
  std::optional<TopSwap> TopSwapBytes;
  std::vector<KeyEvent> Keys;
  std::vector<Damage> Damages;
  std::vector<Fault> Faults;
};

struct Scenario {
  std::string Description;
  std::optional<uint32_t> Expect;  // BOOT_PATH_* of the last call (also in Calls.back())
  std::vector<Variable> Variables;  // default: LastBoot, 16 bytes
  bool PcdPpi = true;
  std::optional<uint32_t> FvNetworkPcd = flash_image::PLATFORM_FV_NETWORK;
  Pch PchPart;
  TopSwap TopSwapBytes;
  std::optional<Keyboard> KeyboardPart = Keyboard{};  // none: no 8042 at the ports
  PmTimer Timer;
  Flash FlashPart;
  Spi SpiPart;
  Foundation FoundationPart;
  std::vector<std::string> EntryLines;  // handed to DebugLog before ModuleEntry
  uint64_t AccessLimit = DEFAULT_ACCESS_LIMIT;  // hardware accesses one call may make
  std::string AccessLimitText = "0x10000000";   // the limit as the file wrote it
  std::vector<Call> Calls = {Call{}};
};

// The LastBoot variable the default platform holds.
Variable DefaultLastBoot();

// Reads a scenario from JSON text; Settings ("FIELD=VALUE", VALUE in JSON or a plain
// string) change the document before it is read. Throws ScenarioError.
Scenario ReadScenario(std::string_view Text, const std::vector<std::string> &Settings = {});

// The Foundation services a fault may name, as files name them.
std::vector<std::string> FaultServiceNames();

// The names used in files.
std::string BootPathWord(uint32_t BootPath);  // normal, recovery, flash-update
std::optional<uint32_t> BootPathOfWord(std::string_view Word);

}  // namespace scenario
