#include "tools/image_tools/flash_map.h"

#include <algorithm>
#include <sstream>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

constexpr int WIDTH = 860;
constexpr int MARGIN = 40;
constexpr int RULER_X = 120;  // the ruler's line; its labels to the left
constexpr int VOLUME_X = 140;
constexpr int AREA_X = 480;
constexpr int COLUMN_WIDTH = 300;
constexpr int HEIGHT = 900;  // of the part itself
constexpr int MIN_BAND = 16;  // a band never drawn thinner, so its label stays legible
constexpr int RULER_TICKS = 16;
constexpr uint32_t UNSIZED_AREA = 0x1000;  // an area with no size and no volume at it

const char *const PLAIN_FILL = "#dfe7f2";
const char *const MARKED_FILL = "#fbe3b5";
const char *const RECOVERY_FILL = "#e8a0a0";
const char *const NO_RECOVERY_FILL = "#a8d8a8";
const char *const MIXED_FILL = "#f0d080";

std::string Escape(const std::string &Text) {
  std::string Out;
  for (char C : Text) {
    switch (C) {
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '&': Out += "&amp;"; break;
      case '"': Out += "&quot;"; break;
      default: Out += C;
    }
  }
  return Out;
}

std::string SizeText(uint64_t Size) {
  if (Size >= 0x100000 && Size % 0x100000 == 0) return std::to_string(Size >> 20) + " MB";
  if (Size >= 0x400 && Size % 0x400 == 0) return std::to_string(Size >> 10) + " KB";
  return std::to_string(Size) + " bytes";
}

struct Band {
  const char *Kind;  // "volume" or "area"
  uint32_t Offset;
  uint64_t Size;
  std::string Name;
  bool Marked;
  const char *Fill;
  std::string Verdict;  // with a sweep
};

// The sweep's verdict for damage at Address: recovery, no recovery, or mixed.
std::pair<const char *, std::string> VerdictFill(const SweepResult &S, uint32_t Address, bool Layout) {
  int Recovery = 0, Normal = 0;
  for (const SweepRow &R : S.Rows) {
    const bool LayoutRow = R.Target.Kind == TargetKind::LayoutFile;
    if (LayoutRow != Layout || R.Target.Address != Address) continue;
    (R.Result.Recovery ? Recovery : Normal)++;
  }
  if (Recovery + Normal == 0) return {PLAIN_FILL, "not swept"};
  if (Normal == 0) return {RECOVERY_FILL, "damage: recovery"};
  if (Recovery == 0) return {NO_RECOVERY_FILL, "damage: no recovery"};
  return {MIXED_FILL, "damage: mixed"};
}

class Map {
 public:
  Map(const Inspection &I, const SweepResult *S) : I(I), S(S) {}

  void Volumes() {
    const std::vector<std::string> Names = I.VolumeNames();
    for (size_t V = 0; V < I.Volumes.size(); V++) {
      const VolumeInfo &Vol = I.Volumes[V];
      const uint64_t Size = std::min<uint64_t>(Vol.Length, I.Size - Vol.Offset);
      Band B{"volume", Vol.Offset, std::max<uint64_t>(Size, 1), Names[V].empty() ? "volume" : Names[V],
             false, PLAIN_FILL, ""};
      if (S) std::tie(B.Fill, B.Verdict) = VerdictFill(*S, I.AddressOf(Vol.Offset), false);
      Bands.push_back(B);
    }
    if (I.Layout) {
      const FileInfo &F = I.Volumes[I.Layout->Volume].Files[I.Layout->File];
      Band B{"layout", F.Offset, F.Size, "ROM layout file", false, PLAIN_FILL, ""};
      if (S) std::tie(B.Fill, B.Verdict) = VerdictFill(*S, I.AddressOf(F.Offset), true);
      Bands.push_back(B);
    }
  }

  void Areas(const std::vector<AreaInfo> &Areas) {
    for (const AreaInfo &A : Areas) {
      const std::optional<uint32_t> Offset = I.OffsetOf(A.Address);
      if (!Offset) continue;
      uint64_t Size = A.Size;
      if (Size == 0) {
        const std::optional<size_t> V = I.VolumeAt(A.Address);
        Size = V ? I.Volumes[*V].Length : UNSIZED_AREA;
      }
      Size = std::min<uint64_t>(Size, I.Size - *Offset);
      Band B{"area", *Offset, Size, A.Name.empty() ? "area" : A.Name, A.Validate(),
             A.Validate() ? MARKED_FILL : PLAIN_FILL, ""};
      if (S) std::tie(B.Fill, B.Verdict) = VerdictFill(*S, A.Address, false);
      Bands.push_back(B);
    }
  }

  std::string Svg() const {
    std::ostringstream Out;
    const int Total = HEIGHT + 2 * MARGIN + 60;
    Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << Total
        << "\" viewBox=\"0 0 " << WIDTH << ' ' << Total << "\" font-family=\"monospace\" font-size=\"11\">\n"
        << "<title>Flash map: " << SizeText(I.Size) << " at " << Hex(I.Base, 8) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << VOLUME_X << "\" y=\"" << MARGIN - 16 << "\" font-weight=\"bold\">volumes</text>\n"
        << "<text x=\"" << AREA_X << "\" y=\"" << MARGIN - 16 << "\" font-weight=\"bold\">ROM layout areas</text>\n";
    Ruler(Out);
    for (const Band &B : Bands) Draw(Out, B);
    Legend(Out);
    Out << "</svg>\n";
    return Out.str();
  }

 private:
  // Screen y of an image offset: the image's end at the top.
  double Y(uint64_t Offset) const {
    return MARGIN + HEIGHT - static_cast<double>(Offset) * HEIGHT / I.Size;
  }

  void Ruler(std::ostringstream &Out) const {
    Out << "<g class=\"ruler\">\n<line x1=\"" << RULER_X << "\" y1=\"" << MARGIN << "\" x2=\"" << RULER_X
        << "\" y2=\"" << MARGIN + HEIGHT << "\" stroke=\"black\"/>\n";
    for (int T = 0; T <= RULER_TICKS; T++) {
      const uint64_t Offset = uint64_t{I.Size} * T / RULER_TICKS;
      const double At = Y(Offset);
      Out << "<line x1=\"" << RULER_X - 6 << "\" y1=\"" << At << "\" x2=\"" << RULER_X << "\" y2=\"" << At
          << "\" stroke=\"black\"/>\n<text x=\"" << RULER_X - 8 << "\" y=\"" << At + 4
          << "\" text-anchor=\"end\">" << Hex(uint64_t{I.Base} + Offset, 8) << "</text>\n";
    }
    Out << "</g>\n";
  }

  void Draw(std::ostringstream &Out, const Band &B) const {
    const int X = B.Kind == std::string("area") ? AREA_X : VOLUME_X;
    const int Indent = B.Kind == std::string("layout") ? 20 : 0;
    const double Top = Y(uint64_t{B.Offset} + B.Size);
    const double Height = std::max<double>(Y(B.Offset) - Top, MIN_BAND);
    const uint32_t Address = I.AddressOf(B.Offset);
    Out << "<g class=\"band\" data-kind=\"" << B.Kind << "\" data-address=\"" << Hex(Address, 8)
        << "\" data-size=\"" << Hex(B.Size) << "\"" << (B.Marked ? " data-marked=\"yes\"" : "")
        << (B.Verdict.empty() ? "" : " data-verdict=\"" + B.Verdict + "\"") << ">\n"
        << "<rect x=\"" << X + Indent << "\" y=\"" << Top << "\" width=\"" << COLUMN_WIDTH - 2 * Indent
        << "\" height=\"" << Height << "\" fill=\"" << B.Fill << "\" stroke=\"" << (B.Marked ? "#b06000" : "#445")
        << "\" stroke-width=\"" << (B.Marked ? 3 : 1) << "\"/>\n"
        << "<text x=\"" << X + Indent + 6 << "\" y=\"" << Top + 12 << "\">" << Escape(B.Name) << "  "
        << Hex(Address, 8) << "  " << SizeText(B.Size) << (B.Marked ? "  validated" : "")
        << (B.Verdict.empty() ? "" : "  " + B.Verdict) << "</text>\n</g>\n";
  }

  void Legend(std::ostringstream &Out) const {
    const int Y0 = MARGIN + HEIGHT + 24;
    struct Key { const char *Fill; const char *Text; };
    std::vector<Key> Keys = {{MARKED_FILL, "area marked for validation (thick border)"}};
    if (S) {
      Keys = {{RECOVERY_FILL, "damage here: recovery"},
              {NO_RECOVERY_FILL, "damage here: no recovery"},
              {MIXED_FILL, "verdict depends on the damage"}};
    }
    Out << "<g class=\"legend\">\n";
    for (size_t K = 0; K < Keys.size(); K++) {
      const int X = VOLUME_X + static_cast<int>(K) * 240;
      Out << "<rect x=\"" << X << "\" y=\"" << Y0 << "\" width=\"14\" height=\"14\" fill=\"" << Keys[K].Fill
          << "\" stroke=\"#445\"/>\n<text x=\"" << X + 20 << "\" y=\"" << Y0 + 11 << "\">" << Keys[K].Text
          << "</text>\n";
    }
    Out << "</g>\n";
  }

  const Inspection &I;
  const SweepResult *S;
  std::vector<Band> Bands;
};

}  // namespace

std::string RenderFlashMap(const Inspection &I, const std::optional<std::vector<RomArea>> &ModuleAreas,
                           const SweepResult *Sweep) {
  Map M(I, Sweep);
  M.Volumes();
  if (ModuleAreas) {
    std::vector<AreaInfo> Areas;
    for (const RomArea &R : *ModuleAreas) Areas.push_back(AreaOf(R));
    M.Areas(Areas);
  } else if (I.Layout) {
    M.Areas(I.Layout->Areas);
  }
  return M.Svg();
}

}  // namespace image_tools
