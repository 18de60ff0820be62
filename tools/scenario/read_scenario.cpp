// The scenario file, field by field (docs/scenario.md describes each).
#include <cmath>
#include <map>

#include "recovery/is_recovery_ppi.h"
#include "sim/scan_codes.h"
#include "sim/virtual_clock.h"
#include "tools/flash_image/layout_file.h"
#include "tools/flash_image/platform_image.h"
#include "tools/scenario/expectation.h"
#include "tools/scenario/json_fields.h"
#include "tools/scenario/settings.h"

namespace scenario {

namespace {

// Vendor GUID of the LastBoot variable that DefaultLastBoot builds.
constexpr EFI_GUID LAST_BOOT_VENDOR = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
// Several refusals spell these limits out as text: "longer than 64 KB", "polls count from 1 to
// 15", "1 to 1000 calls", "must be at least 256 bytes", "more than 64 tables". A changed limit
// needs its message changed with it.
constexpr size_t MAX_VARIABLE_NAME = 64;
constexpr size_t MAX_VARIABLE_SIZE = 0x10000;
constexpr uint32_t HOT_KEY_POLLS = 15;
constexpr uint64_t MAX_KEY_TIME_MS = 60000;
constexpr uint32_t MAX_CALLS = 1000;
constexpr uint32_t MIN_HOB_AREA = 0x100;
constexpr uint32_t MAX_HOB_AREA = 0x100000;
constexpr uint32_t BIOS_REGION_UNIT = 0x1000;
// The largest base is 0x7FFF units of 0x1000 bytes, which gives 0x7FFF000.
constexpr uint32_t MAX_BIOS_BASE = 0x7FFF000;  // FREG1's 15-bit base, in 4 KB units
constexpr size_t MAX_CONFIG_TABLES = 64;

// Keys by name, as the keyboard sends them in scan code set 2.
const std::map<std::string, std::vector<uint8_t>> &KeyNames() {
  using namespace sim::set2;
  // Built on the first call and kept, so the references and iterators handed out stay valid. An
  // extended key starts with its prefix byte, and in a release the break byte stands between that
  // prefix and the key's own code. The map is sorted, so a refusal lists the known names
  // alphabetically.
  static const std::map<std::string, std::vector<uint8_t>> NAMES = {
      {"ctrl", {CTRL}},
      {"right-ctrl", {EXTENDED, CTRL}},
      {"home", {EXTENDED, KEYPAD_HOME}},
      {"keypad-home", {KEYPAD_HOME}},
      {"ctrl-release", {BREAK, CTRL}},
      {"home-release", {EXTENDED, BREAK, KEYPAD_HOME}},
      {"escape", {ESCAPE}},
      {"w", {KEY_W}},
  };
  return NAMES;
}

// One service a fault can be set on: the name a scenario uses and the Foundation's own identifier
// for it.
struct NamedService {
  const char *Name;
  FOUNDATION_SERVICE Service;
};
// ReadFault looks names up here and FaultServiceNames lists them from here, so a service added to
// this table is accepted and listed at once.
constexpr NamedService SERVICES[] = {
    {"InstallPpi", FoundationInstallPpi},
    {"LocatePpi", FoundationLocatePpi},
    {"GetHobList", FoundationGetHobList},
    {"CreateHob", FoundationCreateHob},
    {"FfsFindNextVolume", FoundationFfsFindNextVolume},
    {"FfsFindFileByName", FoundationFfsFindFileByName},
    {"ReportStatusCode", FoundationReportStatusCode},
    {"GetVariable", FoundationGetVariable},
    {"PcdGet32", FoundationPcdGet32},
};

// An error status by name, so that a scenario need not give its number.
struct NamedStatus {
  const char *Name;
  EFI_STATUS Status;
};
// The values are the 32-bit form of the statuses: bit 31 marks an error and the low bits hold the
// code, so EFI_NOT_FOUND, code 14, is 0x8000000E. ReadStatus returns an entry without its bit 31
// check, so an entry added here must carry that bit itself.
constexpr NamedStatus STATUSES[] = {
    {"EFI_INVALID_PARAMETER", 0x80000002}, {"EFI_UNSUPPORTED", 0x80000003},
    {"EFI_BUFFER_TOO_SMALL", 0x80000005},  {"EFI_NOT_READY", 0x80000006},
    {"EFI_DEVICE_ERROR", 0x80000007},      {"EFI_OUT_OF_RESOURCES", 0x80000009},
    {"EFI_NOT_FOUND", 0x8000000E},         {"EFI_NO_RESPONSE", 0x80000010},
    {"EFI_TIMEOUT", 0x80000012},
};

// Joins names with ", " for a refusal's list of what would be accepted; an empty list gives an
// empty string.
std::string Choices(const std::vector<std::string> &Names) {
  std::string Out;
  for (const std::string &N : Names) Out += (Out.empty() ? "" : ", ") + N;
  return Out;
}

// An array whose elements ReadOne reads.
template <class T>
std::vector<T> ReadList(const Json &V, const std::string &P, T (*ReadOne)(const Json &, const std::string &)) {
  std::vector<T> Out;
  // ForEach hands over each element with its own path, so a refusal inside ReadOne points at the
  // element and not just at the list.
  ForEach(V, P, [&](const Json &X, const std::string &Q) { Out.push_back(ReadOne(X, Q)); });
  return Out;
}

// In this and the next two readers the cast loses nothing, because ReadUnsigned has already
// refused a value above the type's largest.
uint8_t ReadByte(const Json &V, const std::string &P) { return static_cast<uint8_t>(ReadUnsigned(V, P, 0xFF)); }
uint16_t ReadWord(const Json &V, const std::string &P) { return static_cast<uint16_t>(ReadUnsigned(V, P, 0xFFFF)); }
uint32_t ReadDword(const Json &V, const std::string &P) {
  return static_cast<uint32_t>(ReadUnsigned(V, P, 0xFFFFFFFF));
}

// Milliseconds, fractions allowed, as PM timer ticks.
uint64_t ReadMilliseconds(const Json &V, const std::string &P) {
  // The range is checked on the floating-point value before any conversion, so llround below gets
  // neither a negative nor a huge number. At most 60000 ms is taken.
  if (!V.is_number() || V.get<double>() < 0 || V.get<double>() > MAX_KEY_TIME_MS) {
    Refuse(P, "must be a number of milliseconds from 0 to " + std::to_string(MAX_KEY_TIME_MS));
  }
  // Ticks are HZ / 1000 per millisecond, rounded to the nearest whole tick rather than cut off, so
  // 0.5 ms becomes HZ / 2000 ticks.
  return static_cast<uint64_t>(std::llround(V.get<double>() * sim::VirtualClock::HZ / 1000.0));
}

std::string ReadVariableName(const Json &V, const std::string &P) {
  const std::string Name = ReadString(V, P);
  if (Name.empty() || Name.size() > MAX_VARIABLE_NAME) {
    Refuse(P, "must hold 1 to " + std::to_string(MAX_VARIABLE_NAME) + " characters");
  }
  // The platform widens names to UTF-16 one char at a time, which is right for ASCII only. A byte
  // of 0x80 or more is refused whether char is signed (it is then negative, below 0x20) or
  // unsigned (above 0x7E).
  for (char C : Name) {
    if (C < 0x20 || C > 0x7E) Refuse(P, "must be printable ASCII");
  }
  return Name;
}

Variable ReadVariable(const Json &V, const std::string &P) {
  Variable Out;
  Fields F(V, P);
  F.Required("guid", [&](const Json &X, const std::string &Q) { Out.Vendor = ReadGuid(X, Q); });
  F.Required("name", [&](const Json &X, const std::string &Q) { Out.Name = ReadVariableName(X, Q); });
  F.Optional("attributes", [&](const Json &X, const std::string &Q) { Out.Attributes = ReadDword(X, Q); });
  // Both members fill Out.Data, and size is read second, so without this check its pattern would
  // replace the bytes given as data.
  if (F.Has("data") && F.Has("size")) Refuse(P, "give either data or size, not both");
  F.Optional("data", [&](const Json &X, const std::string &Q) {
    Out.Data = ReadHex(X, Q);
    if (Out.Data.size() > MAX_VARIABLE_SIZE) Refuse(Q, "longer than 64 KB");
  });
  // Size alone: that many bytes of a counting pattern.
  F.Optional("size", [&](const Json &X, const std::string &Q) {
    Out.Data.resize(ReadUnsigned(X, Q, MAX_VARIABLE_SIZE));
    // The pattern wraps every 256 bytes: byte 255 is 0xFF, byte 256 is 0x00 again.
    for (size_t I = 0; I < Out.Data.size(); I++) Out.Data[I] = static_cast<uint8_t>(I);
  });
  F.Done();
  return Out;
}

std::vector<Variable> ReadVariables(const Json &V, const std::string &P) { return ReadList(V, P, ReadVariable); }

TopSwap ReadTopSwap(const Json &V, const std::string &P) {
  TopSwap Out;
  Fields F(V, P);
  F.Optional("bus0", [&](const Json &X, const std::string &Q) { Out.Bus0 = ReadByte(X, Q); });
  F.Optional("bus80", [&](const Json &X, const std::string &Q) {
    // Null means the bus 80h function is absent, and the platform then detaches it. Leaving the
    // member out is different: the default of TopSwap stays.
    Out.Bus80 = X.is_null() ? std::nullopt : std::optional<uint8_t>(ReadByte(X, Q));
  });
  F.Done();
  return Out;
}

KeyEvent ReadKey(const Json &V, const std::string &P) {
  KeyEvent Out;
  Fields F(V, P);
  // Comparing the two answers refuses both cases at once: both members given, or neither. SendKeys
  // relies on this, since it reads AtTicks without a test whenever Poll is empty.
  if (F.Has("at_ms") == F.Has("poll")) Refuse(P, "give either at_ms or poll");
  if (F.Has("keys") == F.Has("bytes")) Refuse(P, "give either keys or bytes");
  F.Optional("at_ms", [&](const Json &X, const std::string &Q) { Out.AtTicks = ReadMilliseconds(X, Q); });
  F.Optional("poll", [&](const Json &X, const std::string &Q) {
    Out.Poll = static_cast<uint32_t>(ReadUnsigned(X, Q, HOT_KEY_POLLS));
    // ReadUnsigned sets only the upper bound. Zero must be refused here because SendKeys subtracts
    // 1 from the poll: poll 1 lands at 0 * 21480 + 10740 = 10740 ticks from the moment the keys
    // are sent, poll 2 at 32220.
    if (*Out.Poll == 0) Refuse(Q, "polls count from 1 to 15");
  });
  F.Optional("bytes", [&](const Json &X, const std::string &Q) { Out.Bytes = ReadHex(X, Q); });
  F.Optional("keys", [&](const Json &X, const std::string &Q) {
    ForEach(X, Q, [&](const Json &K, const std::string &R) {
      const std::string Name = ReadString(K, R);
      const auto Found = KeyNames().find(Name);
      if (Found == KeyNames().end()) {
        std::vector<std::string> Known;
        for (const auto &[N, Bytes] : KeyNames()) Known.push_back(N);
        Refuse(R, "unknown key '" + Name + "' (known: " + Choices(Known) + "; or give bytes)" +
                      Suggestion(Name, Known));
      }
      // Codes are appended in the order the names are listed, so ["ctrl", "home"] becomes one run
      // of three bytes: CTRL, EXTENDED, KEYPAD_HOME. The whole run is sent as a single event.
      Out.Bytes.insert(Out.Bytes.end(), Found->second.begin(), Found->second.end());
    });
  });
  F.Done();
  return Out;
}

std::vector<KeyEvent> ReadKeys(const Json &V, const std::string &P) { return ReadList(V, P, ReadKey); }

Keyboard ReadKeyboard(const Json &V, const std::string &P) {
  Keyboard Out;
  Fields F(V, P);
  F.Optional("keys", [&](const Json &X, const std::string &Q) { Out.Keys = ReadKeys(X, Q); });
  // Given in microseconds, at most one second, and kept in clock ticks. The platform also advances
  // its clock by this delay before it reads back the settled command byte.
  F.Optional("input_delay_us", [&](const Json &X, const std::string &Q) {
    Out.InputDelayTicks = sim::VirtualClock::Microseconds(ReadUnsigned(X, Q, 1000000));
  });
  F.Optional("input_stuck_after", [&](const Json &X, const std::string &Q) {
    Out.InputStuckAfter = X.is_null() ? std::nullopt
                                      : std::optional<uint32_t>(ReadUnsigned(X, Q, 1000));
  });
  F.Optional("command_byte", [&](const Json &X, const std::string &Q) { Out.CommandByte = ReadByte(X, Q); });
  F.Optional("system_flag", [&](const Json &X, const std::string &Q) { Out.SystemFlag = ReadBool(X, Q); });
  F.Done();
  return Out;
}

PmTimer ReadPmTimer(const Json &V, const std::string &P) {
  PmTimer Out;
  Fields F(V, P);
  F.Optional("width", [&](const Json &X, const std::string &Q) {
    Out.Width = static_cast<unsigned>(ReadUnsigned(X, Q, 32));
    // ReadUnsigned lets through anything up to 32; this narrows it to the two widths allowed.
    if (Out.Width != 24 && Out.Width != 32) Refuse(Q, "must be 24 or 32");
  });
  F.Optional("start", [&](const Json &X, const std::string &Q) {
    Out.Start = ReadDword(X, Q);
    // This compares with Out.Width, so width has to be read before start. The order of the calls
    // here decides that, not the order of the members in the file.
    if (Out.Width == 24 && Out.Start > 0xFFFFFF) Refuse(Q, "larger than a 24-bit timer holds");
  });
  F.Optional("stopped", [&](const Json &X, const std::string &Q) { Out.Stopped = ReadBool(X, Q); });
  F.Done();
  return Out;
}

// Names of the platform image's volumes and areas, from its layout file. The boot volume
// is FV_BOOT; BFV, its older name, is still understood.
const flash_image::Layout &PlatformLayout() {
  // The layout text is parsed on the first call only. Later calls share the result, so references
  // to its volumes and areas may be kept.
  static const flash_image::Layout LAYOUT = flash_image::ParseLayout(flash_image::PLATFORM_LAYOUT_TEXT);
  return LAYOUT;
}
constexpr char BOOT_VOLUME_ALIAS[] = "BFV";
constexpr char BOOT_VOLUME[] = "FV_BOOT";

// A place of the image: its first address and size.
struct AddressSpan {
  uint32_t Address;
  uint32_t Size;
};

// Finds a volume by its exact name and gives its whole span. The names passed on the way are
// collected, so when none matches the list is complete for the refusal. Refuse does not return,
// which is why nothing follows it.
AddressSpan ReadVolumeName(const Json &V, const std::string &P) {
  std::string Name = ReadString(V, P);
  // The alias is replaced before the search, so the rest of the function, its refusal included,
  // knows the volume by its current name only.
  if (Name == BOOT_VOLUME_ALIAS) Name = BOOT_VOLUME;
  std::vector<std::string> Names;
  for (const flash_image::LayoutVolume &Volume : PlatformLayout().Volumes) {
    if (Volume.Name == Name) return {Volume.Address, Volume.Length};
    Names.push_back(Volume.Name);
  }
  Refuse(P, "unknown volume '" + Name + "' (" + Choices(Names) + ")" + Suggestion(Name, Names));
}

// Answers the area's position in the layout, not its address. ReadPatchPlace uses it to index the
// areas, and ReadLayoutEdit stores it as the record number, from which EditLayout computes the
// record's offset in the ROM layout table. The order of the areas in the layout therefore matters.
size_t ReadAreaName(const Json &V, const std::string &P) {
  const std::string Name = ReadString(V, P);
  std::vector<std::string> Names;
  const auto &Areas = PlatformLayout().Areas;
  for (size_t I = 0; I < Areas.size(); I++) {
    if (Areas[I].Name == Name) return I;
    Names.push_back(Areas[I].Name);
  }
  Refuse(P, "unknown area '" + Name + "' (" + Choices(Names) + ")" + Suggestion(Name, Names));
}

// Where a patch goes: an offset inside a volume or area, or a memory address inside the
// part. Answers the address and the bytes from there to the end of that place.
AddressSpan ReadPatchPlace(Fields &F, const std::string &P) {
  // Each Has counts as 0 or 1, so the sum is the number of places named; none and several are both
  // refused.
  const int Ways = F.Has("volume") + F.Has("area") + F.Has("address");
  if (Ways != 1) Refuse(P, "give one of volume, area or address");
  const flash_image::Layout &L = PlatformLayout();
  std::optional<AddressSpan> Within;
  F.Optional("volume", [&](const Json &X, const std::string &Q) { Within = ReadVolumeName(X, Q); });
  F.Optional("area", [&](const Json &X, const std::string &Q) {
    const flash_image::LayoutArea &A = L.Areas[ReadAreaName(X, Q)];
    Within = AddressSpan{A.Address, A.Size};
  });
  AddressSpan Out{};
  F.Optional("address", [&](const Json &X, const std::string &Q) {
    Out.Address = ReadDword(X, Q);
    // An address below the part has no offset in the image: ImageOffset would wrap around. The
    // refusal repeats the address in the base the user wrote it in.
    if (Out.Address < L.Base()) {
      Refuse(Q, InBaseOf(X, Out.Address) + " lies below the flash part, which starts at " + HexText(L.Base()));
    }
    // The part ends at 4 GB, so the room left runs from the address up to there: 0xFFFFFFF0 leaves
    // 0x10 bytes. The 64-bit constant keeps the subtraction from overflowing 32 bits.
    Out.Size = static_cast<uint32_t>(0x100000000ull - Out.Address);
  });
  // An offset is asked for only with a volume or an area. Beside an address nothing asks for it,
  // so Done in ReadDamage refuses it as an unknown member.
  if (Within) {
    F.Required("offset", [&](const Json &X, const std::string &Q) {
      // The largest offset is the last byte of the place, so at least one byte is left. In a
      // volume of 0x1000 bytes, offset 0xFF0 leaves 0x10.
      const uint32_t Offset = static_cast<uint32_t>(ReadUnsigned(X, Q, Within->Size - 1));
      Out = {Within->Address + Offset, Within->Size - Offset};
    });
  }
  return Out;
}

// Reads the members of a "layout" damage other than op. It shares the caller's Fields, so the
// names asked for here count as known when ReadDamage calls Done. Header fields and one area's
// record can be changed in the same edit.
Damage ReadLayoutEdit(Fields &F, const std::string &P) {
  Damage Out;
  Out.What = Damage::Kind::Layout;
  F.Optional("entry_count", [&](const Json &X, const std::string &Q) { Out.EntryCount = ReadDword(X, Q); });
  F.Optional("entry_size", [&](const Json &X, const std::string &Q) { Out.EntrySize = ReadDword(X, Q); });
  F.Optional("area", [&](const Json &X, const std::string &Q) { Out.Record = ReadAreaName(X, Q); });
  const bool RecordField = F.Has("address") || F.Has("size") || F.Has("attributes");
  // EditLayout stops after the header fields when no record is chosen, so an address, size or
  // attributes without an area would otherwise be dropped in silence. The next check refuses the
  // reverse, an area with nothing to change.
  if (RecordField && !Out.Record) Refuse(P, "name the area whose record changes (area)");
  if (Out.Record && !RecordField) Refuse(P, "give the record's address, size or attributes");
  F.Optional("address", [&](const Json &X, const std::string &Q) { Out.RecordAddress = ReadDword(X, Q); });
  F.Optional("size", [&](const Json &X, const std::string &Q) { Out.RecordSize = ReadDword(X, Q); });
  F.Optional("attributes", [&](const Json &X, const std::string &Q) { Out.RecordAttributes = ReadByte(X, Q); });
  // Reached with no record only when no record field was given either, so this catches an edit
  // that would change nothing.
  if (!Out.EntryCount && !Out.EntrySize && !Out.Record) {
    Refuse(P, "give entry_count, entry_size, or an area with its address, size or attributes");
  }
  return Out;
}

Damage ReadDamage(const Json &V, const std::string &P) {
  Damage Out;
  Fields F(V, P);
  static const std::vector<std::string> OPS = {"signature", "patch", "layout", "rom-layout-signature"};
  // The op is read first because it decides which other members are asked for. A member that
  // belongs to another op, such as bytes with "signature", is never asked for and Done refuses it.
  F.Required("op", [&](const Json &X, const std::string &Q) {
    const std::string Op = ReadString(X, Q);
    if (Op == "signature") Out.What = Damage::Kind::Signature;
    else if (Op == "patch") Out.What = Damage::Kind::Patch;
    else if (Op == "layout") Out.What = Damage::Kind::Layout;
    else if (Op == "rom-layout-signature") Out.What = Damage::Kind::RomLayoutSignature;
    else Refuse(Q, "unknown damage '" + Op + "' (" + Choices(OPS) + ")" + Suggestion(Op, OPS));
  });
  switch (Out.What) {
    case Damage::Kind::Signature:
      F.Required("volume", [&](const Json &X, const std::string &Q) {
        Out.Volume = ReadString(X, Q);
        // The address is the start of the volume, where the platform looks for the volume's
        // header; the name is kept as the user wrote it.
        Out.Address = ReadVolumeName(X, Q).Address;
      });
      break;
    case Damage::Kind::Patch: {
      const AddressSpan Place = ReadPatchPlace(F, P);
      Out.Address = Place.Address;
      F.Required("bytes", [&](const Json &X, const std::string &Q) {
        Out.Bytes = ReadHex(X, Q);
        if (Out.Bytes.empty()) Refuse(Q, "must hold 1 byte or more");
        // Place.Size counts from the patch's first byte, not from the start of the volume or area,
        // so a patch that exactly reaches the end is accepted. A patch in an area may not spill
        // over into what follows it.
        if (Out.Bytes.size() > Place.Size) {
          Refuse(Q, std::to_string(Out.Bytes.size()) + " bytes run past the end of the " +
                        (F.Has("address") ? "flash part" : F.Has("area") ? "area" : "volume") + " (" +
                        std::to_string(Place.Size) + " fit there)");
        }
      });
      break;
    }
    case Damage::Kind::Layout:
      // This replaces the whole of Out, the kind included, which is why ReadLayoutEdit sets What
      // itself.
      Out = ReadLayoutEdit(F, P);
      break;
    case Damage::Kind::RomLayoutSignature:
      break;
  }
  F.Done();
  return Out;
}

std::vector<Damage> ReadDamages(const Json &V, const std::string &P) { return ReadList(V, P, ReadDamage); }

Flash ReadFlash(const Json &V, const std::string &P) {
  Flash Out;
  Fields F(V, P);
  // The test is on the members being there, so even an empty damage list beside rom_file is
  // refused.
  if (F.Has("rom_file") && F.Has("damage")) Refuse(P, "damage applies to the platform image, not to a ROM file");
  F.Optional("rom_file", [&](const Json &X, const std::string &Q) {
    Out.RomFile = ReadString(X, Q);
    if (Out.RomFile->empty()) Refuse(Q, "must name a file");
  });
  F.Optional("damage", [&](const Json &X, const std::string &Q) { Out.Damages = ReadDamages(X, Q); });
  F.Done();
  return Out;
}

Spi ReadSpi(const Json &V, const std::string &P) {
  Spi Out;
  Fields F(V, P);
  F.Optional("fault", [&](const Json &X, const std::string &Q) {
    const std::string Name = ReadString(X, Q);
    if (Name == "none") Out.Fault = sim::SpiFault::None;
    else if (Name == "cycle-error") Out.Fault = sim::SpiFault::CycleError;
    else if (Name == "never-completes") Out.Fault = sim::SpiFault::NeverCompletes;
    else Refuse(Q, "unknown fault '" + Name + "' (none, cycle-error, never-completes)" +
                   Suggestion(Name, {"none", "cycle-error", "never-completes"}));
  });
  F.Optional("busy_reads", [&](const Json &X, const std::string &Q) {
    Out.BusyReads = static_cast<uint32_t>(ReadUnsigned(X, Q, 1000000));
  });
  // FREG1 holds the base in 4 KB units.
  F.Optional("bios_base", [&](const Json &X, const std::string &Q) {
    Out.BiosBase = static_cast<uint32_t>(ReadUnsigned(X, Q, MAX_BIOS_BASE));
    // 0x1800 leaves a remainder of 0x800 and is refused; 0x2000 passes. The platform uses this
    // base in place of the one from the flash descriptor and keeps the limit.
    if (*Out.BiosBase % BIOS_REGION_UNIT != 0) Refuse(Q, InBaseOf(X, *Out.BiosBase) + " is not a multiple of 4 KB");
  });
  F.Done();
  return Out;
}

// Takes a status by name or by number. Listed names are tried first, and a string that is no name
// can still be a number such as "0x80000007", which ReadDword reads.
EFI_STATUS ReadStatus(const Json &V, const std::string &P) {
  if (V.is_string()) {
    for (const NamedStatus &S : STATUSES) {
      if (V.get<std::string>() == S.Name) return S.Status;
    }
  }
  // A string starting with EFI_ was clearly meant as a name, so it is refused here with a
  // suggestion rather than by ReadDword as a malformed number.
  if (V.is_string() && V.get<std::string>().rfind("EFI_", 0) == 0) {
    std::vector<std::string> Known;
    for (const NamedStatus &S : STATUSES) Known.push_back(S.Name);
    Refuse(P, "unknown status '" + V.get<std::string>() + "'" + Suggestion(V.get<std::string>(), Known));
  }
  const uint32_t Status = ReadDword(V, P);
  // A number may be any 32-bit value, so it is checked for the error bit: 0x80000007 passes, 7
  // does not.
  if (!EFI_ERROR(Status)) Refuse(P, "a fault must be an error status (bit 31 set)");
  return Status;
}

Fault ReadFault(const Json &V, const std::string &P) {
  Fault Out;
  Fields F(V, P);
  F.Required("service", [&](const Json &X, const std::string &Q) {
    const std::string Name = ReadString(X, Q);
    std::vector<std::string> Known;
    for (const NamedService &S : SERVICES) {
      Known.push_back(S.Name);
      if (Name == S.Name) {
        Out.Service = S.Service;
        // Leaves only this callback; ReadFault goes on with the status.
        return;
      }
    }
    Refuse(Q, "unknown service '" + Name + "' (" + Choices(Known) + ")" + Suggestion(Name, Known));
  });
  F.Required("status", [&](const Json &X, const std::string &Q) { Out.Status = ReadStatus(X, Q); });
  F.Optional("call", [&](const Json &X, const std::string &Q) {
    Out.Call = static_cast<uint32_t>(ReadUnsigned(X, Q, 100000));
  });
  F.Optional("variable", [&](const Json &X, const std::string &Q) {
    // Out.Service must be set by now, so service is read before variable. With a variable named,
    // the platform sets the fault on that variable instead of on the service.
    if (Out.Service != FoundationGetVariable) Refuse(Q, "only a GetVariable fault names a variable");
    Out.Variable = ReadVariableName(X, Q);
  });
  F.Done();
  return Out;
}

// The Foundation holds one fault per service and one per variable name: a second one in
// the same list would silently replace the first.
std::vector<Fault> ReadFaults(const Json &V, const std::string &P) {
  std::vector<Fault> Faults = ReadList(V, P, ReadFault);
  for (size_t I = 0; I < Faults.size(); I++) {
    for (size_t J = 0; J < I; J++) {
      // Both the service and the variable must match, and two faults without a variable count as
      // equal there. Two GetVariable faults on different variables may stand together, as may one
      // that names a variable and one that does not. The refusal names the later fault and points
      // back to the earlier one.
      if (Faults[I].Service == Faults[J].Service && Faults[I].Variable == Faults[J].Variable) {
        Refuse(IndexPath(P, I), std::string("a second fault on the same ") + (Faults[I].Variable ? "variable" : "service") +
                                    " (as " + IndexPath(P, J) + "); the Foundation holds one each");
      }
    }
  }
  return Faults;
}

Foundation ReadFoundation(const Json &V, const std::string &P) {
  Foundation Out;
  Fields F(V, P);
  F.Optional("variable_ppi", [&](const Json &X, const std::string &Q) { Out.VariablePpi = ReadBool(X, Q); });
  F.Optional("hob_area_size", [&](const Json &X, const std::string &Q) {
    Out.HobAreaSize = static_cast<uint32_t>(ReadUnsigned(X, Q, MAX_HOB_AREA));
    if (Out.HobAreaSize < MIN_HOB_AREA) Refuse(Q, "must be at least 256 bytes");
  });
  F.Optional("faults", [&](const Json &X, const std::string &Q) { Out.Faults = ReadFaults(X, Q); });
  F.Done();
  return Out;
}

PchConfigTable ReadConfigTable(const Json &V, const std::string &P) {
  Fields T(V, P);
  PchConfigTable Table;
  T.Optional("policy", [&](const Json &Y, const std::string &R) { Table.Policy = ReadWord(Y, R); });
  T.Optional("key", [&](const Json &Y, const std::string &R) { Table.Key = ReadWord(Y, R); });
  T.Done();
  return Table;
}

Pch ReadPch(const Json &V, const std::string &P) {
  Pch Out;
  Fields F(V, P);
  F.Optional("series", [&](const Json &X, const std::string &Q) {
    if (X.is_string() && X.get<std::string>() == "unknown") {
      // The word "unknown" is kept as -1, outside the numbers 0 to 3 that the other branch
      // accepts. Any other string goes to ReadUnsigned, so "2" works like 2.
      Out.Series = -1;
    } else {
      Out.Series = static_cast<int>(ReadUnsigned(X, Q, 3));
    }
  });
  F.Optional("host_variant", [&](const Json &X, const std::string &Q) { Out.HostVariant = ReadByte(X, Q); });
  F.Optional("second_bus", [&](const Json &X, const std::string &Q) {
    Out.SecondBus = X.is_null() ? std::nullopt : std::optional<uint8_t>(ReadByte(X, Q));
  });
  F.Optional("p2sb_hidden", [&](const Json &X, const std::string &Q) { Out.P2sbHidden = ReadBool(X, Q); });
  F.Optional("location", [&](const Json &X, const std::string &Q) {
    // Null removes the location, and the platform then adds no location HOB. Without the member,
    // the default of Pch stays.
    if (X.is_null()) return Out.Location.reset();
    Fields L(X, Q);
    // Starts from the defaults of PchLocation, so an object that gives only one of segment and bus
    // leaves the other at its default.
    PchLocation Location;
    L.Optional("segment", [&](const Json &Y, const std::string &R) {
      Location.Segment = static_cast<uint8_t>(ReadUnsigned(Y, R, 1));
    });
    L.Optional("bus", [&](const Json &Y, const std::string &R) { Location.Bus = ReadByte(Y, R); });
    L.Done();
    Out.Location = Location;
  });
  // One table, several (one HOB each, in list order), or none.
  F.Optional("config_table", [&](const Json &X, const std::string &Q) {
    // Any value given here replaces the default tables, so they are cleared before the three forms
    // are told apart. Null and an empty array both end with no table, and the platform then adds
    // no configuration HOB.
    Out.ConfigTables.clear();
    if (X.is_null()) return;
    // A single object is read with the member's own path; in a list each table's path carries its
    // index.
    if (!X.is_array()) return Out.ConfigTables.push_back(ReadConfigTable(X, Q));
    Out.ConfigTables = ReadList(X, Q, ReadConfigTable);
    if (Out.ConfigTables.size() > MAX_CONFIG_TABLES) Refuse(Q, "more than 64 tables");
  });
  F.Done();
  return Out;
}

// A path word, or {"path": WORD, "condition": NAME}: the condition that answers TRUE.
Expectation ReadExpectation(const Json &V, const std::string &P) {
  Expectation Out;
  // Shared by the two forms: in the short form it reads the value itself, in the object form the
  // member "path".
  auto ReadPath = [&](const Json &X, const std::string &Q) {
    Out.Path = BootPathOfWord(ReadString(X, Q));
    if (!Out.Path) Refuse(Q, "must be normal, recovery or flash-update");
  };
  if (V.is_string()) {
    ReadPath(V, P);
    return Out;
  }
  Fields F(V, P);
  F.Required("path", ReadPath);
  F.Optional("condition", [&](const Json &X, const std::string &Q) {
    // Out.Path can be read without a test because path is a required member and was read just
    // before.
    if (*Out.Path == BOOT_PATH_NORMAL) Refuse(Q, "a normal boot is decided by no condition");
    Out.Condition = ReadString(X, Q);
    const std::vector<std::string> Known = ListedConditions();
    if (std::find(Known.begin(), Known.end(), *Out.Condition) == Known.end()) {
      Refuse(Q, "unknown condition '" + *Out.Condition + "' (" + Choices(Known) + ")" + Suggestion(*Out.Condition, Known));
    }
  });
  F.Done();
  return Out;
}

// Members left out change nothing before the call. A variables list that is given replaces all
// variables then set, so an empty list removes them all, while no list keeps them.
Call ReadCall(const Json &V, const std::string &P) {
  Call Out;
  Fields F(V, P);
  F.Optional("expect", [&](const Json &X, const std::string &Q) { Out.Expect = ReadExpectation(X, Q); });
  F.Optional("variables", [&](const Json &X, const std::string &Q) { Out.Variables = ReadVariables(X, Q); });
  F.Optional("top_swap", [&](const Json &X, const std::string &Q) { Out.TopSwapBytes = ReadTopSwap(X, Q); });
  F.Optional("keys", [&](const Json &X, const std::string &Q) { Out.Keys = ReadKeys(X, Q); });
  F.Optional("damage", [&](const Json &X, const std::string &Q) { Out.Damages = ReadDamages(X, Q); });
  F.Optional("faults", [&](const Json &X, const std::string &Q) { Out.Faults = ReadFaults(X, Q); });
  F.Done();
  return Out;
}

std::vector<Call> ReadCalls(const Json &V, const std::string &P) {
  std::vector<Call> Out;
  if (V.is_array()) {
    ForEach(V, P, [&](const Json &X, const std::string &Q) { Out.push_back(ReadCall(X, Q)); });
  } else {
    // A plain number stands for that many calls with default contents: 3 gives three calls that
    // change nothing and expect nothing of their own.
    Out.resize(ReadUnsigned(V, P, MAX_CALLS));
  }
  // Catches an empty array, the number 0 and an array that is too long. Later code takes
  // S.Calls.back() without a test, so the list must never be empty.
  if (Out.empty() || Out.size() > MAX_CALLS) Refuse(P, "1 to 1000 calls");
  return Out;
}

void ReadPcd(const Json &V, const std::string &P, Scenario &S) {
  // Null means a platform without the PCD PPI; an object, even an empty one, means the PPI is
  // there. The platform sets the token only when both the PPI and a value are present.
  S.PcdPpi = !V.is_null();
  if (V.is_null()) return;
  Fields F(V, P);
  S.FvNetworkPcd.reset();  // a PCD PPI without the token answers 0
  F.Optional("fv_network", [&](const Json &X, const std::string &Q) { S.FvNetworkPcd = ReadDword(X, Q); });
  F.Done();
}

// The file's expect is the last call's; one stated there too must agree.
void SetLastExpectation(Scenario &S, const Expectation &E) {
  // Needs at least one call, so it runs after the calls have been read.
  Expectation &Last = S.Calls.back().Expect;
  // Only what the last call states is compared. If it says "recovery" and the file adds a
  // condition to the same path, the file's fuller version is taken. If the call names a condition
  // and the file gives only the path, they disagree.
  const bool Disagree = (Last.Path && Last.Path != E.Path) || (Last.Condition && Last.Condition != E.Condition);
  if (Disagree) Refuse("expect", "differs from the last call's expect (" + IndexPath("calls", S.Calls.size() - 1) + ".expect)");
  Last = E;
}

// Changes between calls need the parts they change.
void CheckCalls(const Scenario &S) {
  for (size_t I = 0; I < S.Calls.size(); I++) {
    const std::string At = IndexPath("calls", I);
    if (!S.Calls[I].Keys.empty() && !S.KeyboardPart) Refuse(At + ".keys", "the platform has no keyboard controller");
    if (!S.Calls[I].Damages.empty() && S.FlashPart.RomFile) {
      Refuse(At + ".damage", "damage applies to the platform image, not to a ROM file");
    }
  }
}

// Turns the whole document into a Scenario. Each member overwrites the default of its part, so an
// empty object is valid. Checks that span several members come after Done, when all of them have
// been read.
Scenario ReadDocument(const Json &Document) {
  Scenario S;
  // Set before the members are read: a variables list in the file replaces this one entirely, so a
  // scenario that gives its own list and still wants LastBoot must include it.
  S.Variables = {DefaultLastBoot()};
  Fields F(Document, "");
  F.Optional("description", [&](const Json &X, const std::string &Q) { S.Description = ReadString(X, Q); });
  // Held back until the calls are read, because it belongs to the last of them.
  std::optional<Expectation> LastExpect;
  F.Optional("expect", [&](const Json &X, const std::string &Q) { LastExpect = ReadExpectation(X, Q); });
  F.Optional("access_limit", [&](const Json &X, const std::string &Q) {
    S.AccessLimit = ReadUnsigned(X, Q, MAX_ACCESS_LIMIT);
    // ReadUnsigned checks only the upper limit, so zero is refused separately. The text kept below
    // repeats the limit in the base the user wrote it in.
    if (S.AccessLimit == 0) Refuse(Q, "a call makes at least one access");
    S.AccessLimitText = InBaseOf(X, S.AccessLimit);
  });
  F.Optional("variables", [&](const Json &X, const std::string &Q) { S.Variables = ReadVariables(X, Q); });
  F.Optional("pcd", [&](const Json &X, const std::string &Q) { ReadPcd(X, Q, S); });
  F.Optional("pch", [&](const Json &X, const std::string &Q) {
    if (X.is_null()) Refuse(Q, "the PCH cannot be absent; describe its parts instead");
    S.PchPart = ReadPch(X, Q);
  });
  F.Optional("top_swap", [&](const Json &X, const std::string &Q) { S.TopSwapBytes = ReadTopSwap(X, Q); });
  F.Optional("keyboard", [&](const Json &X, const std::string &Q) {
    // Null means a platform without a keyboard controller; an empty object means one with default
    // settings.
    S.KeyboardPart = X.is_null() ? std::nullopt : std::optional<Keyboard>(ReadKeyboard(X, Q));
  });
  F.Optional("pm_timer", [&](const Json &X, const std::string &Q) { S.Timer = ReadPmTimer(X, Q); });
  F.Optional("flash", [&](const Json &X, const std::string &Q) { S.FlashPart = ReadFlash(X, Q); });
  F.Optional("spi", [&](const Json &X, const std::string &Q) { S.SpiPart = ReadSpi(X, Q); });
  F.Optional("foundation", [&](const Json &X, const std::string &Q) { S.FoundationPart = ReadFoundation(X, Q); });
  F.Optional("entry_lines", [&](const Json &X, const std::string &Q) {
    ForEach(X, Q, [&](const Json &L, const std::string &R) { S.EntryLines.push_back(ReadString(L, R)); });
  });
  F.Optional("calls", [&](const Json &X, const std::string &Q) { S.Calls = ReadCalls(X, Q); });
  F.Done();
  if (LastExpect) SetLastExpectation(S, *LastExpect);
  // Taken after the merge above, so it is the same whether the path was given for the file or in
  // the last call.
  S.Expect = S.Calls.back().Expect.Path;
  CheckCalls(S);
  return S;
}

// Line and column (from 1) of a byte offset of Text.
std::string Position(std::string_view Text, size_t Byte) {
  size_t Line = 1;
  size_t Column = 1;
  for (size_t I = 0; I < Byte && I < Text.size(); I++) {
    if (Text[I] == '\n') {
      Line++;
      Column = 1;
    } else {
      Column++;
    }
  }
  return "line " + std::to_string(Line) + ", column " + std::to_string(Column);
}

}  // namespace

// 16 bytes of the counting pattern, as "size": 16 gives (the module reads only the status).
Variable DefaultLastBoot() {
  Variable LastBoot{"LastBoot", LAST_BOOT_VENDOR, 0x7, std::vector<uint8_t>(16)};
  for (size_t I = 0; I < LastBoot.Data.size(); I++) LastBoot.Data[I] = static_cast<uint8_t>(I);
  return LastBoot;
}

// Parses the text, applies the settings to the parsed document and only then reads the fields, so
// a setting goes through the same checks as a value in the file. Settings are applied in list
// order. Text that is no valid JSON ends in a ScenarioError with an empty path, as no field is
// known yet.
Scenario ReadScenario(std::string_view Text, const std::vector<std::string> &Settings) {
  Json Document;
  try {
    Document = Json::parse(Text.begin(), Text.end());
  } catch (const Json::parse_error &E) {
    // The library's message names the token it stopped at; the place is ours.
    std::string What = E.what();
    // The library's message starts with its own identifier and position. The cut keeps what
    // follows the ": ", beginning with "syntax error"; a message without that phrase is kept
    // whole.
    const size_t Cut = What.find(": syntax error");
    if (Cut != std::string::npos) What = What.substr(Cut + 2);
    // E.byte is one past the character the parser stopped at.
    throw ScenarioError("", "JSON " + What + " at " + Position(Text, E.byte == 0 ? 0 : E.byte - 1));
  } catch (const Json::out_of_range &E) {
    // A number too large for any JSON number type (such as 8e8888) is refused the same way.
    throw ScenarioError("", std::string("JSON ") + E.what());
  }
  for (const std::string &Setting : Settings) ApplySetting(Document, Setting);
  return ReadDocument(Document);
}

std::vector<std::string> FaultServiceNames() {
  std::vector<std::string> Names;
  for (const NamedService &S : SERVICES) Names.push_back(S.Name);
  return Names;
}

// The reverse of BootPathOfWord for the three known paths. Any other value gives "unknown", a word
// BootPathOfWord does not accept, so it cannot be used as an expectation.
std::string BootPathWord(uint32_t BootPath) {
  switch (BootPath) {
    case BOOT_PATH_NORMAL: return "normal";
    case BOOT_PATH_RECOVERY: return "recovery";
    case BOOT_PATH_FLASH_UPDATE: return "flash-update";
  }
  return "unknown";
}

// The match is exact, case included. No value means the word is not a path, and the caller decides
// how to refuse it.
std::optional<uint32_t> BootPathOfWord(std::string_view Word) {
  if (Word == "normal") return BOOT_PATH_NORMAL;
  if (Word == "recovery") return BOOT_PATH_RECOVERY;
  if (Word == "flash-update") return BOOT_PATH_FLASH_UPDATE;
  return std::nullopt;
}

}  // namespace scenario
