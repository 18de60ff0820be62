#include "tools/flash_image/layout_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <nlohmann/json.hpp>

#include "tools/flash_image/ffs_read.h"
#include "tools/flash_image/module_ffs.h"
#include "tools/flash_image/rom_layout.h"

namespace flash_image {

namespace {

using nlohmann::json;

constexpr uint64_t FOUR_GB = 0x100000000ull;
constexpr size_t AREA_NAME_BYTES = sizeof(RomArea::Opaque0);
constexpr size_t AREA_SIZE_OFFSET = offsetof(RomArea, Address) + sizeof(UINT32);

[[noreturn]] void Fail(const std::string &Where, const std::string &What) {
  throw LayoutError(Where + ": " + What);
}

// A number as JSON writes it, or a string in C notation ("0xFFF00000", "65536").
uint64_t Number(const json &J, const std::string &Where, uint64_t Max = 0xFFFFFFFFull) {
  uint64_t Value = 0;
  // The JSON parser stores only non-negative integers as unsigned, so -1 and 1.0 end in the last
  // branch and are refused.
  if (J.is_number_unsigned()) {
    Value = J.get<uint64_t>();
  } else if (J.is_string()) {
    const std::string Text = J.get<std::string>();
    size_t End = 0;
    try {
      // Base 0 takes the base from the prefix: "0x10" is 16, "10" is 10 and "010" is octal 8. Text
      // without a leading number, or a value beyond 64 bits, throws.
      Value = std::stoull(Text, &End, 0);
    } catch (const std::exception &) {
      End = 0;
    }
    // End must reach the end of the text, which refuses "64K". An empty string needs its own test,
    // since End and the size are both 0 then; so does a leading minus, which stoull accepts and
    // wraps to a large value.
    if (Text.empty() || End != Text.size() || Text[0] == '-') Fail(Where, "\"" + Text + "\" is not a number");
  } else {
    Fail(Where, "a number is expected");
  }
  // The default Max lets callers cast the result to uint32_t without losing bits; narrower fields
  // pass 0xFF or 0xFFFFFF.
  if (Value > Max) Fail(Where, "above " + std::to_string(Max));
  return Value;
}

// The result refers into Object and is valid only while the parsed document lives.
const json &Field(const json &Object, const char *Name, const std::string &Where) {
  if (!Object.contains(Name)) Fail(Where, std::string("\"") + Name + "\" is missing");
  return Object.at(Name);
}

// An absent flag counts as false, but a present one must be a JSON boolean: 1 or "true" is an
// error.
bool Flag(const json &Object, const char *Name, const std::string &Where) {
  if (!Object.contains(Name)) return false;
  if (!Object.at(Name).is_boolean()) Fail(Where + "." + Name, "true or false is expected");
  return Object.at(Name).get<bool>();
}

std::string Text(const json &Object, const char *Name, const std::string &Where) {
  const json &J = Field(Object, Name, Where);
  if (!J.is_string()) Fail(Where + "." + Name, "a string is expected");
  return J.get<std::string>();
}

EFI_GUID Guid(const json &Object, const std::string &Where) {
  const std::string G = Text(Object, "name", Where);
  unsigned P[11];
  int End = 0;
  // %n stores the number of characters read and is not counted among the 11 conversions; End stays
  // 0 when the scan stops early. %4x also takes fewer digits, so the dash positions are tested to
  // hold the groups to their widths.
  if (G.size() != 36 ||
      std::sscanf(G.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%n", &P[0], &P[1], &P[2], &P[3], &P[4],
                  &P[5], &P[6], &P[7], &P[8], &P[9], &P[10], &End) != 11 ||
      End != 36 || G[8] != '-' || G[13] != '-' || G[18] != '-' || G[23] != '-') {
    Fail(Where + ".name", "\"" + G + "\" is not a GUID in registry form");
  }
  EFI_GUID Out{P[0], static_cast<UINT16>(P[1]), static_cast<UINT16>(P[2]), {}};
  for (int I = 0; I < 8; I++) Out.Data4[I] = static_cast<UINT8>(P[3 + I]);
  return Out;
}

const std::map<std::string, EFI_FV_FILETYPE> FILE_TYPES = {
    {"raw", EFI_FV_FILETYPE_RAW}, {"freeform", EFI_FV_FILETYPE_FREEFORM}, {"peim", EFI_FV_FILETYPE_PEIM}};

LayoutFileEntry ParseFile(const json &J, const std::string &Where) {
  LayoutFileEntry F;
  if (!J.is_object()) Fail(Where, "an object is expected");
  if (Flag(J, "layout_file", Where)) {
    F.Kind = FileKind::LayoutFile;
    return F;
  }
  if (J.contains("volume_top_file")) {
    F.Kind = FileKind::VolumeTopFile;
    F.Name = EFI_FFS_VOLUME_TOP_FILE_GUID;
    F.Input = Text(J, "volume_top_file", Where);
    return F;
  }
  if (J.contains("pad")) {
    F.Kind = FileKind::Pad;
    F.Size = static_cast<uint32_t>(Number(J.at("pad"), Where + ".pad", 0xFFFFFF));
    if (F.Size < sizeof(EFI_FFS_FILE_HEADER)) Fail(Where + ".pad", "a pad file has at least 24 bytes");
    return F;
  }
  if (J.contains("ffs")) {
    F.Kind = FileKind::Ffs;
    F.Input = Text(J, "ffs", Where);
    return F;
  }
  F.Name = Guid(J, Where);
  if (J.contains("module")) {
    F.Kind = FileKind::Module;
    F.Input = Text(J, "module", Where);
    return F;
  }
  if (J.contains("type")) {
    const auto Type = FILE_TYPES.find(Text(J, "type", Where));
    if (Type == FILE_TYPES.end()) Fail(Where + ".type", "raw, freeform or peim is expected");
    F.Type = Type->second;
  }
  if (J.contains("input")) {
    F.Input = Text(J, "input", Where);
  } else {
    F.Size = static_cast<uint32_t>(Number(Field(J, "size", Where), Where + ".size", 0xFFFFFF));
    F.Fill = static_cast<uint8_t>(J.contains("fill") ? Number(J.at("fill"), Where + ".fill", 0xFF) : 0);
  }
  return F;
}

LayoutVolume ParseVolume(const json &J, const std::string &Where) {
  if (!J.is_object()) Fail(Where, "an object is expected");
  LayoutVolume V;
  V.Name = Text(J, "name", Where);
  V.Address = static_cast<uint32_t>(Number(Field(J, "address", Where), Where + ".address"));
  V.Length = static_cast<uint32_t>(Number(Field(J, "length", Where), Where + ".length"));
  V.Boot = Flag(J, "boot", Where);
  V.ExecuteInPlace = Flag(J, "execute_in_place", Where);
  // Added in 64 bits: 0xFFF00000 + 0x100000 is exactly 4 GB and allowed, while a 32-bit sum would
  // wrap to 0 and hide a volume that runs past the end.
  if (V.Length == 0 || V.Address + uint64_t{V.Length} > FOUR_GB) Fail(Where, "the volume does not end below 4 GB");
  if (J.contains("files")) {
    const json &Files = J.at("files");
    if (!Files.is_array()) Fail(Where + ".files", "an array is expected");
    for (size_t I = 0; I < Files.size(); I++) V.Files.push_back(ParseFile(Files[I], Where + ".files[" + std::to_string(I) + "]"));
  }
  return V;
}

// An area names a volume (and takes its address and length) or gives its own.
LayoutArea ParseArea(const json &J, const std::string &Where, const std::vector<LayoutVolume> &Volumes) {
  if (!J.is_object()) Fail(Where, "an object is expected");
  LayoutArea A;
  if (J.contains("volume")) {
    A.Name = Text(J, "volume", Where);
    const auto V = std::find_if(Volumes.begin(), Volumes.end(), [&](const LayoutVolume &X) { return X.Name == A.Name; });
    if (V == Volumes.end()) Fail(Where + ".volume", "no volume is named \"" + A.Name + "\"");
    A.Address = V->Address;
    A.Size = V->Length;
  } else {
    A.Name = Text(J, "name", Where);
    A.Address = static_cast<uint32_t>(Number(Field(J, "address", Where), Where + ".address"));
    A.Size = static_cast<uint32_t>(Number(Field(J, "size", Where), Where + ".size"));
  }
  // This holds for names taken from a volume too; a longer volume name is accepted as long as no
  // area refers to it.
  if (A.Name.size() > AREA_NAME_BYTES) Fail(Where, "a name has at most 16 characters");
  A.Attributes = static_cast<uint8_t>(J.contains("attributes") ? Number(J.at("attributes"), Where + ".attributes", 0xFF) : 0);
  // Only adds the bit: "validate": false does not clear it when "attributes" already has it set.
  if (Flag(J, "validate", Where)) A.Attributes |= ROM_AREA_VALIDATE_FV;
  return A;
}

}  // namespace

const LayoutVolume &Layout::Volume(const std::string &Name) const {
  for (const LayoutVolume &V : Volumes) {
    if (V.Name == Name) return V;
  }
  throw LayoutError("no volume is named \"" + Name + "\"");
}

const LayoutArea &Layout::Area(const std::string &Name) const {
  for (const LayoutArea &A : Areas) {
    if (A.Name == Name) return A;
  }
  throw LayoutError("no area is named \"" + Name + "\"");
}

namespace {
json ParseObject(const std::string &Text) {
  json J;
  try {
    J = json::parse(Text);
  } catch (const json::parse_error &E) {
    throw LayoutError(std::string("not JSON: ") + E.what());
  }
  if (!J.is_object()) throw LayoutError("the layout is a JSON object");
  return J;
}

void ParseAreas(const json &J, Layout &L) {
  if (J.contains("layout_info")) L.LayoutInfo = static_cast<uint32_t>(Number(J.at("layout_info"), "layout_info"));
  if (!J.contains("areas")) return;
  const json &Areas = J.at("areas");
  if (!Areas.is_array()) Fail("areas", "an array is expected");
  for (size_t I = 0; I < Areas.size(); I++) L.Areas.push_back(ParseArea(Areas[I], "areas[" + std::to_string(I) + "]", L.Volumes));
}
}  // namespace

Layout ParseAreasFile(const std::string &Text) {
  const json J = ParseObject(Text);
  Layout L;
  ParseAreas(J, L);
  return L;
}

FfsFile RomLayoutFileOf(const Layout &L) {
  RomLayout R;
  R.LayoutInfo = L.LayoutInfo;
  for (const LayoutArea &A : L.Areas) R.Areas.push_back(LayoutAreaRecord(A));
  return RomLayoutFile(R);
}

Layout ParseLayout(const std::string &Text) {
  const json J = ParseObject(Text);
  Layout L;
  L.Size = static_cast<uint32_t>(Number(Field(J, "size", "layout"), "size"));
  if (L.Size == 0 || L.Size % 0x1000 != 0) Fail("size", "a positive multiple of 4 KB is expected");
  const json &Volumes = Field(J, "volumes", "layout");
  if (!Volumes.is_array()) Fail("volumes", "an array is expected");
  for (size_t I = 0; I < Volumes.size(); I++) {
    const std::string Where = "volumes[" + std::to_string(I) + "]";
    L.Volumes.push_back(ParseVolume(Volumes[I], Where));
    if (L.Volumes.back().Address < L.Base()) Fail(Where + ".address", "below the part, which starts at " + std::to_string(L.Base()));
  }
  for (size_t I = 0; I < L.Volumes.size(); I++) {
    for (size_t K = 0; K < I; K++) {
      const LayoutVolume &A = L.Volumes[I], &B = L.Volumes[K];
      if (A.Address < uint64_t{B.Address} + B.Length && B.Address < uint64_t{A.Address} + A.Length) {
        Fail("volumes[" + std::to_string(I) + "]", "overlaps " + B.Name);
      }
    }
  }
  if (std::count_if(L.Volumes.begin(), L.Volumes.end(), [](const LayoutVolume &V) { return V.Boot; }) != 1) {
    Fail("volumes", "exactly one volume is the boot volume (\"boot\": true)");
  }
  ParseAreas(J, L);
  return L;
}

RomArea LayoutAreaRecord(const LayoutArea &Area) {
  // Comes first because it sets the whole record: the zeros it leaves pad a shorter name, while a
  // name of 16 bytes has no terminator.
  RomArea R = MakeRomArea(Area.Address, Area.Attributes);
  std::memcpy(R.Opaque0, Area.Name.data(), std::min(Area.Name.size(), AREA_NAME_BYTES));
  std::memcpy(reinterpret_cast<uint8_t *>(&R) + AREA_SIZE_OFFSET, &Area.Size, sizeof(Area.Size));
  return R;
}

namespace {

std::optional<FfsFile> BuildFile(const Layout &L, const LayoutFileEntry &F, const LayoutInputs &Inputs,
                                 bool SkipMissing, const std::string &Where) {
  const Bytes *Input = nullptr;
  if (!F.Input.empty()) {
    const auto Found = Inputs.find(F.Input);
    if (Found == Inputs.end()) {
      if (SkipMissing) return std::nullopt;
      Fail(Where, "the input \"" + F.Input + "\" is not given");
    }
    Input = &Found->second;
  }
  switch (F.Kind) {
    case FileKind::LayoutFile:
      return RomLayoutFileOf(L);
    case FileKind::Ffs:
      try {
        return ReadFfsFile(*Input);
      } catch (const std::invalid_argument &E) {
        Fail(Where, "input \"" + F.Input + "\": " + E.what());
      }
    case FileKind::Pad:
      return PadFile(F.Size);
    case FileKind::VolumeTopFile:
      return RawFile(F.Name, *Input);
    case FileKind::Module:
      return ModuleFfsFile(F.Name, *Input);
    case FileKind::Raw:
      return RawFile(F.Name, Input ? *Input : Bytes(F.Size, F.Fill), F.Type);
  }
  return std::nullopt;
}

}  // namespace

Image BuildLayout(const Layout &L, const LayoutInputs &Inputs, bool SkipMissing) {
  Image Flash(L.Size);
  std::vector<size_t> Order(L.Volumes.size());
  for (size_t I = 0; I < Order.size(); I++) Order[I] = I;
  // Moves the boot volume's index to the front and keeps the others in order: with the boot volume
  // at 2 of three, Order becomes 2, 0, 1. Indices are moved, not volumes, so that Where still
  // gives the position in the JSON file.
  std::stable_partition(Order.begin(), Order.end(), [&](size_t I) { return L.Volumes[I].Boot; });
  for (size_t I : Order) {
    const LayoutVolume &LV = L.Volumes[I];
    const std::string Where = "volumes[" + std::to_string(I) + "]";
    Volume V;
    V.Length = LV.Length;
    // BuildVolume rebases PE32 images only when an address is set; otherwise they keep the base
    // they were linked for.
    if (LV.ExecuteInPlace) V.Address = LV.Address;
    try {
      for (size_t F = 0; F < LV.Files.size(); F++) {
        if (auto File = BuildFile(L, LV.Files[F], Inputs, SkipMissing, Where + ".files[" + std::to_string(F) + "]")) {
          V.Files.push_back(std::move(*File));
        }
      }
      Flash.AddVolume(LV.Address - L.Base(), V);
    } catch (const LayoutError &) {
      throw;
    } catch (const std::logic_error &E) {
      // std::invalid_argument and std::length_error, which the module and volume code throw,
      // derive from std::logic_error; they know no JSON path, so the volume's is added here.
      Fail(Where, E.what());
    }
  }
  return Flash;
}

}  // namespace flash_image
