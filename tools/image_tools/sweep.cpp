#include "tools/image_tools/sweep.h"

#include <algorithm>

#include "fv_integrity/rom_area_list.h"
#include "pei/fv_types.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/volume_header.h"

namespace image_tools {

namespace {

// A header of the fixed part, one block-map entry and the terminating entry: what is
// erased where no sound header tells its length.
constexpr uint32_t FV_PLAIN_HEADER_LENGTH = 72;
constexpr uint8_t ERASED = 0xFF;

// Damaged writes the range without a bounds check, so Plan has to keep it inside the image.
struct Planned {
  SweepTarget Target;
  Damage What;
  uint32_t Offset;
  uint32_t Length;
};

// Image offsets of the volumes whose signatures the undamaged check read, by address:
// the module's own reading of where each lies, through the SPI controller or in place.
std::vector<std::pair<uint32_t, std::optional<uint32_t>>> PlacesRead(const Inspection &I, const CheckResult &R,
                                                                     uint32_t FvNetwork) {
  std::vector<uint32_t> Addresses = {FvNetwork};
  for (const RomArea &A : R.Areas) {
    if ((A.Attributes & ROM_AREA_VALIDATE_FV) != 0) Addresses.push_back(A.Address);
  }
  std::vector<std::pair<uint32_t, std::optional<uint32_t>>> Places;
  for (size_t N = 0; N < R.Reads.size() && N < Addresses.size(); N++) {
    const SignatureRead &Read = R.Reads[N];
    std::optional<uint32_t> Offset = Read.Spi ? std::optional<uint32_t>(Read.Address) : I.OffsetOf(Read.Address);
    if (Offset && (*Offset < FV_SIGNATURE_OFFSET || *Offset >= I.Size)) Offset.reset();
    if (Offset) *Offset -= FV_SIGNATURE_OFFSET;
    Places.push_back({Addresses[N], Offset});
  }
  return Places;
}

std::vector<SweepTarget> Targets(const Inspection &I, const CheckResult &Undamaged, uint32_t FvNetwork,
                                 uint32_t Boot, std::vector<SweepTarget> &Skipped) {
  const auto Places = PlacesRead(I, Undamaged, FvNetwork);
  const auto OffsetOf = [&](uint32_t Address) {
    for (const auto &[Read, Offset] : Places) {
      if (Read == Address) return Offset;
    }
    return I.OffsetOf(Address);
  };
  std::vector<SweepTarget> Out;
  Out.push_back({TargetKind::FvNetwork, FvNetwork, -1, false, "FV_NETWORK", FvNetwork == Boot, OffsetOf(FvNetwork)});
  for (size_t A = 0; A < Undamaged.Areas.size(); A++) {
    const RomArea &Area = Undamaged.Areas[A];
    const bool Marked = (Area.Attributes & ROM_AREA_VALIDATE_FV) != 0;
    const std::string Name = AreaOf(Area).Name;
    SweepTarget T{TargetKind::Area, Area.Address, static_cast<int>(A), Marked,
                  "area " + std::to_string(A) + (Name.empty() ? "" : " " + Name), Area.Address == Boot,
                  OffsetOf(Area.Address)};
    (T.Offset ? Out : Skipped).push_back(T);
  }
  if (I.Layout) {
    const FileInfo &F = I.Volumes[I.Layout->Volume].Files[I.Layout->File];
    Out.push_back({TargetKind::LayoutFile, I.AddressOf(F.Offset), -1, false, "ROM layout file", false, F.Offset});
  }
  const std::vector<std::string> Names = I.VolumeNames();
  for (size_t N = 0; N < I.Volumes.size(); N++) {
    const uint32_t Address = I.AddressOf(I.Volumes[N].Offset);
    if (std::none_of(Out.begin(), Out.end(), [&](const SweepTarget &T) {
          return T.Kind != TargetKind::LayoutFile && T.Offset == I.Volumes[N].Offset;
        })) {
      Out.push_back({TargetKind::Volume, Address, -1, false, Names[N].empty() ? "volume" : Names[N], Address == Boot,
                     I.Volumes[N].Offset});
    }
  }
  return Out;
}

void Plan(const Inspection &I, const SweepTarget &T, std::vector<Planned> &Out) {
  const std::optional<uint32_t> Offset = T.Offset;
  if (!Offset) return;
  if (T.Kind == TargetKind::LayoutFile) {
    const uint32_t Table = I.Layout->TableOffset;
    if (I.Layout->TableOffset + sizeof(ROM_LAYOUT_HEADER) > I.Size) return;
    Out.push_back({T, Damage::LayoutSignature, Table, 1});
    Out.push_back({T, Damage::LayoutEntryCount, Table + offsetof(ROM_LAYOUT_HEADER, EntryCount), 4});
    return;
  }
  uint32_t HeaderLength = FV_PLAIN_HEADER_LENGTH;
  for (const VolumeInfo &V : I.Volumes) {
    if (V.Offset == *Offset && V.HeaderSound) HeaderLength = V.HeaderLength;
  }
  const uint32_t Room = I.Size - *Offset;
  if (Room > FV_SIGNATURE_OFFSET) Out.push_back({T, Damage::SignatureByte, *Offset + FV_SIGNATURE_OFFSET, 1});
  Out.push_back({T, Damage::HeaderErased, *Offset, std::min(HeaderLength, Room)});
}

Bytes Damaged(const Bytes &Image, Damage What, uint32_t Offset, uint32_t Length) {
  Bytes Copy = Image;
  if (What == Damage::SignatureByte || What == Damage::LayoutSignature) {
    // Flipping all eight bits changes the byte whatever it held: '_' (0x5F) becomes 0xA0.
    Copy[Offset] ^= 0xFF;
  } else {
    std::fill_n(Copy.begin() + Offset, Length, ERASED);
  }
  return Copy;
}

}  // namespace

std::vector<const SweepRow *> Unnoticed(const SweepResult &S) {
  std::vector<const SweepRow *> Rows;
  for (const SweepRow &Row : S.Rows) {
    const SweepTarget &T = Row.Target;
    const bool Counted = T.Kind == TargetKind::FvNetwork || T.Marked || T.Boot;
    if (Counted && !Row.Result.Recovery) Rows.push_back(&Row);
  }
  return Rows;
}

Bytes DamagedCopy(const Bytes &Image, const SweepRow &Row) {
  return Damaged(Image, Row.What, Row.Offset, Row.Length);
}

std::string DamageName(Damage D) {
  switch (D) {
    case Damage::SignatureByte: return "signature byte";
    case Damage::HeaderErased: return "header erased";
    case Damage::LayoutSignature: return "ROML signature byte";
    case Damage::LayoutEntryCount: return "EntryCount erased";
  }
  return "";
}

SweepResult Sweep(const Bytes &Image, const CheckOptions &Options,
                  const std::function<void(size_t, size_t)> &Progress) {
  const Inspection I = Inspect(Image);
  CheckOptions Fixed = Options;
  // The boot firmware volume stays where the undamaged image has it: damage to its
  // header must not move the boot to another volume.
  if (!Fixed.BootVolume) {
    const std::optional<size_t> Boot = I.BootVolume();
    if (!Boot) {
      throw InputError("no volume holds the reset vector at 0xFFFFFFF0: the image has no boot firmware volume "
                       "(name one with --bfv)");
    }
    Fixed.BootVolume = I.AddressOf(I.Volumes[*Boot].Offset);
  }
  SweepResult R;
  R.Undamaged = RunCheck(Image, Fixed);
  std::vector<Planned> Plans;
  for (const SweepTarget &T : Targets(I, R.Undamaged, Fixed.FvNetwork, *Fixed.BootVolume, R.Skipped)) {
    Plan(I, T, Plans);
  }
  for (const Planned &P : Plans) {
    R.Rows.push_back({P.Target, P.What, P.Offset, P.Length, RunCheck(Damaged(Image, P.What, P.Offset, P.Length), Fixed)});
    if (Progress) Progress(R.Rows.size(), Plans.size());
  }
  return R;
}

}  // namespace image_tools
