#include "tools/image_tools/flash_map.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

constexpr int WIDTH = 1000;
constexpr int MARGIN = 40;
constexpr int RULER_X = 120;  // the ruler's line; its labels to the left
constexpr int VOLUME_X = 140;
constexpr int AREA_X = 570;
constexpr int COLUMN_WIDTH = 410;
constexpr int HEIGHT = 900;  // of the part itself
constexpr int MIN_BAND = 28;  // a band never drawn thinner, so two lines of its label fit
constexpr int RULER_TICKS = 16;
constexpr uint32_t UNSIZED_AREA = 0x1000;  // an area with no size and no volume at it
constexpr int LEGEND_ROW = 20;
constexpr double LANE_GAP = 6;  // between bands drawn side by side
constexpr double EPSILON = 0.01;  // screen pixels: bands that only touch do not overlap
// Labels: monospace glyphs advance 0.6 em (a little more here, for slack); a line takes
// 1.3 em; the padding inside the band's border.
constexpr double MONO_ADVANCE = 0.62;
constexpr double LINE_HEIGHT = 1.3;
constexpr double LABEL_PAD_X = 5;
constexpr double LABEL_PAD_Y = 2;

const char *const PLAIN_FILL = "#dfe7f2";
const char *const MARKED_FILL = "#fbe3b5";
const char *const RECOVERY_FILL = "#e8a0a0";
const char *const NO_RECOVERY_FILL = "#a8d8a8";
const char *const UNCHECKED_FILL = "#f2c14e";  // the list was not built: a gap, not harmless
const char *const MIXED_FILL = "#c9b3e6";
const char *const MARKED_STROKE = "#b06000";

// What a band's damage gives, over every damaged copy of it the sweep ran.
enum class Outcome { NotSwept, Recovery, NoRecovery, Unchecked, Mixed };

struct OutcomeText {
  const char *Fill;
  const char *Verdict;  // the band's data-verdict and its label
  const char *Legend;
};

OutcomeText TextOf(Outcome O) {
  switch (O) {
    case Outcome::Recovery: return {RECOVERY_FILL, "damage: recovery", "damage here: recovery"};
    case Outcome::NoRecovery: return {NO_RECOVERY_FILL, "damage: no recovery", "damage here: no recovery"};
    case Outcome::Unchecked:
      return {UNCHECKED_FILL, "damage: list not built, marked areas unchecked",
              "damage here: list not built, marked areas unchecked"};
    case Outcome::Mixed: return {MIXED_FILL, "damage: verdict depends on the damage", "verdict depends on the damage"};
    case Outcome::NotSwept: break;
  }
  return {PLAIN_FILL, "not swept", "not swept"};
}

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
  const char *Kind;  // "volume", "layout" or "area"
  uint32_t Offset;
  uint64_t Size;
  std::string Name;
  bool Marked;
  const char *Fill;
  Outcome Result = Outcome::NotSwept;
  // Where it is drawn.
  double Top = 0, Height = 0, X = 0, Width = 0;
};

Outcome Classify(const CheckResult &R) {
  if (R.Recovery) return Outcome::Recovery;
  return R.ListSought && !R.ListBuilt ? Outcome::Unchecked : Outcome::NoRecovery;
}

// The sweep's outcome for damage at Address, over all its damage kinds.
Outcome OutcomeAt(const SweepResult &S, uint32_t Address, bool Layout) {
  std::optional<Outcome> Seen;
  for (const SweepRow &R : S.Rows) {
    const bool LayoutRow = R.Target.Kind == TargetKind::LayoutFile;
    if (LayoutRow != Layout || R.Target.Address != Address) continue;
    const Outcome O = Classify(R.Result);
    if (Seen && *Seen != O) return Outcome::Mixed;
    Seen = O;
  }
  return Seen ? *Seen : Outcome::NotSwept;
}

// A label's lines in the largest font, 11 down to 8 px, at which the widest line shown
// fits; lines that still do not fit are cut. Lines the band has no height for are left
// out, the last ones first; the band's tooltip holds the whole text. Label texts are
// ASCII: one byte, one glyph.
struct Label {
  double FontSize;
  std::vector<std::string> Lines;
};

Label Fit(const std::vector<std::string> &Lines, double Width, double Height) {
  constexpr double LARGEST = 11, SMALLEST = 8;
  const double Room = Width - 2 * LABEL_PAD_X;
  size_t Widest = 0;
  Label L{LARGEST, {}};
  for (const std::string &Line : Lines) {
    if (LABEL_PAD_Y + (L.Lines.size() + 1) * LINE_HEIGHT * SMALLEST > Height) break;
    Widest = std::max(Widest, Line.size());
    L.Lines.push_back(Line);
  }
  const double Fits = Room / (MONO_ADVANCE * std::max<size_t>(Widest, 1));
  const double ByHeight = (Height - LABEL_PAD_Y) / (LINE_HEIGHT * std::max<size_t>(L.Lines.size(), 1));
  L.FontSize = std::max(SMALLEST, std::min({LARGEST, Fits, ByHeight}));
  L.FontSize = std::floor(L.FontSize * 2) / 2;  // half pixels: a tidy attribute
  const size_t MaxChars = static_cast<size_t>(Room / (MONO_ADVANCE * L.FontSize));
  for (std::string &Line : L.Lines) {
    if (Line.size() > MaxChars) Line = Line.substr(0, std::max<size_t>(MaxChars, 2) - 1) + "\u2026";
  }
  return L;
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
             false, PLAIN_FILL};
      if (S) B.Result = OutcomeAt(*S, I.AddressOf(Vol.Offset), false);
      VolumeBands.push_back(B);
    }
    if (I.Layout) {
      const FileInfo &F = I.Volumes[I.Layout->Volume].Files[I.Layout->File];
      Band B{"layout", F.Offset, F.Size, "ROM layout file", false, PLAIN_FILL};
      if (S) B.Result = OutcomeAt(*S, I.AddressOf(F.Offset), true);
      VolumeBands.push_back(B);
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
      Size = std::max<uint64_t>(std::min<uint64_t>(Size, I.Size - *Offset), 1);
      Band B{"area", *Offset, Size, A.Name.empty() ? "area" : A.Name, A.Validate(),
             A.Validate() ? MARKED_FILL : PLAIN_FILL};
      if (S) B.Result = OutcomeAt(*S, A.Address, false);
      AreaBands.push_back(B);
    }
  }

  std::string Svg() {
    Place(VolumeBands, VOLUME_X);
    Place(AreaBands, AREA_X);
    const std::vector<std::pair<const char *, std::string>> Keys = LegendKeys();
    const int Total = MARGIN + HEIGHT + 24 + static_cast<int>(Keys.size()) * LEGEND_ROW + MARGIN / 2;
    std::ostringstream Out;
    Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << WIDTH << "\" height=\"" << Total
        << "\" viewBox=\"0 0 " << WIDTH << ' ' << Total << "\" font-family=\"monospace\" font-size=\"11\">\n"
        << "<title>Flash map: " << SizeText(I.Size) << " at " << Hex(I.Base, 8) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
        << "<text x=\"" << VOLUME_X << "\" y=\"" << MARGIN - 16 << "\" font-weight=\"bold\">volumes</text>\n"
        << "<text x=\"" << AREA_X << "\" y=\"" << MARGIN - 16 << "\" font-weight=\"bold\">ROM layout areas</text>\n";
    Ruler(Out);
    for (const Band &B : VolumeBands) Draw(Out, B);
    for (const Band &B : AreaBands) Draw(Out, B);
    Legend(Out, Keys);
    Out << "</svg>\n";
    return Out.str();
  }

 private:
  // Screen y of an image offset: the image's end at the top.
  double Y(uint64_t Offset) const {
    return MARGIN + HEIGHT - static_cast<double>(Offset) * HEIGHT / I.Size;
  }

  // Heights from the addresses (a thin band grows upwards from its start, or down from
  // the part's top); then bands that overlap on screen, a nested area or the layout file
  // in its volume, side by side: each a lane of the group of bands that overlap.
  void Place(std::vector<Band> &Bands, double X) const {
    for (Band &B : Bands) {
      const double Bottom = Y(B.Offset);
      B.Height = std::max<double>(Bottom - Y(uint64_t{B.Offset} + B.Size), MIN_BAND);
      B.Top = std::max<double>(Bottom - B.Height, MARGIN);  // at the part's top it grows down
    }
    std::vector<size_t> Order(Bands.size());
    for (size_t N = 0; N < Order.size(); N++) Order[N] = N;
    // Top down; of bands that start together, the larger (the container) first.
    std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
      return Bands[A].Top != Bands[B].Top ? Bands[A].Top < Bands[B].Top : Bands[A].Height > Bands[B].Height;
    });
    std::vector<size_t> Lane(Bands.size());
    for (size_t Start = 0; Start < Order.size();) {
      // One group: bands reached through overlaps; lanes by first fit.
      std::vector<double> LaneEnd;
      double GroupEnd = Bands[Order[Start]].Top;
      size_t End = Start;
      for (; End == Start || (End < Order.size() && Bands[Order[End]].Top < GroupEnd - EPSILON); End++) {
        const Band &B = Bands[Order[End]];
        size_t L = 0;
        while (L < LaneEnd.size() && LaneEnd[L] > B.Top + EPSILON) L++;
        if (L == LaneEnd.size()) LaneEnd.push_back(0);
        LaneEnd[L] = B.Top + B.Height;
        Lane[Order[End]] = L;
        GroupEnd = std::max(GroupEnd, B.Top + B.Height);
      }
      const double LaneWidth = static_cast<double>(COLUMN_WIDTH) / LaneEnd.size();
      for (size_t N = Start; N < End; N++) {
        Band &B = Bands[Order[N]];
        B.X = X + Lane[Order[N]] * LaneWidth;
        B.Width = LaneWidth - (LaneEnd.size() > 1 ? LANE_GAP : 0);
      }
      Start = End;
    }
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

  std::vector<std::string> LabelLines(const Band &B, const std::string &Address) const {
    std::vector<std::string> Lines = {B.Name + "  " + SizeText(B.Size), Address + (B.Marked ? "  validated" : "")};
    if (S) {
      const std::string Verdict = TextOf(B.Result).Verdict;
      const size_t Comma = Verdict.find(", ");
      if (Comma == std::string::npos) {
        Lines.push_back(Verdict);
      } else {  // two lines: the reason, then what it costs
        Lines.push_back(Verdict.substr(0, Comma + 1));
        Lines.push_back(Verdict.substr(Comma + 2));
      }
    }
    return Lines;
  }

  void Draw(std::ostringstream &Out, const Band &B) const {
    const uint32_t Address = I.AddressOf(B.Offset);
    const char *Fill = S ? TextOf(B.Result).Fill : B.Fill;
    const std::string Verdict = S ? TextOf(B.Result).Verdict : "";
    const std::vector<std::string> Lines = LabelLines(B, Hex(Address, 8));
    std::string Whole;
    for (const std::string &Line : Lines) Whole += (Whole.empty() ? "" : " ") + Line;
    Out << "<g class=\"band\" data-kind=\"" << B.Kind << "\" data-address=\"" << Hex(Address, 8)
        << "\" data-size=\"" << Hex(B.Size) << "\"" << (B.Marked ? " data-marked=\"yes\"" : "")
        << (Verdict.empty() ? "" : " data-verdict=\"" + Verdict + "\"") << ">\n"
        << "<title>" << Escape(Whole) << "</title>\n"
        << "<rect x=\"" << B.X << "\" y=\"" << B.Top << "\" width=\"" << B.Width << "\" height=\"" << B.Height
        << "\" fill=\"" << Fill << "\" stroke=\"" << (B.Marked ? MARKED_STROKE : "#445")
        << "\" stroke-width=\"" << (B.Marked ? 3 : 1) << "\"/>\n";
    const Label L = Fit(Lines, B.Width, B.Height);
    for (size_t N = 0; N < L.Lines.size(); N++) {
      Out << "<text x=\"" << B.X + LABEL_PAD_X << "\" y=\"" << B.Top + LABEL_PAD_Y / 2 + (N * LINE_HEIGHT + 1) * L.FontSize
          << "\" font-size=\"" << L.FontSize << "\">" << Escape(L.Lines[N]) << "</text>\n";
    }
    Out << "</g>\n";
  }

  // Fills and texts of the legend: what the map uses, nothing it does not.
  std::vector<std::pair<const char *, std::string>> LegendKeys() const {
    std::vector<std::pair<const char *, std::string>> Keys;
    if (!S) {
      Keys.push_back({MARKED_FILL, "area marked for validation (thick border)"});
      return Keys;
    }
    for (Outcome O : {Outcome::Recovery, Outcome::NoRecovery, Outcome::Unchecked, Outcome::Mixed, Outcome::NotSwept}) {
      const auto Uses = [O](const Band &B) { return B.Result == O; };
      if (std::any_of(VolumeBands.begin(), VolumeBands.end(), Uses) ||
          std::any_of(AreaBands.begin(), AreaBands.end(), Uses)) {
        Keys.push_back({TextOf(O).Fill, TextOf(O).Legend});
      }
    }
    Keys.push_back({"white", "thick border: area marked for validation"});
    return Keys;
  }

  void Legend(std::ostringstream &Out, const std::vector<std::pair<const char *, std::string>> &Keys) const {
    const int Y0 = MARGIN + HEIGHT + 24;
    Out << "<g class=\"legend\">\n";
    for (size_t K = 0; K < Keys.size(); K++) {
      const int Y = Y0 + static_cast<int>(K) * LEGEND_ROW;
      const bool Border = K + 1 == Keys.size();
      Out << "<rect x=\"" << VOLUME_X << "\" y=\"" << Y << "\" width=\"14\" height=\"14\" fill=\"" << Keys[K].first
          << "\" stroke=\"" << (Border ? MARKED_STROKE : "#445") << "\" stroke-width=\"" << (Border ? 3 : 1)
          << "\"/>\n<text x=\"" << VOLUME_X + 22 << "\" y=\"" << Y + 11 << "\">" << Keys[K].second << "</text>\n";
    }
    Out << "</g>\n";
  }

  const Inspection &I;
  const SweepResult *S;
  std::vector<Band> VolumeBands;
  std::vector<Band> AreaBands;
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
