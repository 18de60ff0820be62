#include "tools/image_tools/flash_map.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

constexpr int MARGIN = 40;
constexpr int RULER_X = 120;  // the ruler's line; its labels to the left
constexpr int FIRST_COLUMN_X = 140;
constexpr int COLUMN_GAP = 20;
constexpr int REGION_COLUMN_WIDTH = 190;
constexpr int COLUMN_WIDTH = 410;  // of the volume and area columns, one lane
constexpr int LANE_MIN_WIDTH = 220;  // a column widens before a lane gets narrower
constexpr double LANE_GAP = 6;      // between bands drawn side by side
constexpr double SCALE_HEIGHT = 520;  // shared by the stretches bands cover, by size
constexpr double MIN_SEGMENT = 4;
constexpr double GAP_HEIGHT = 26;  // a stretch no volume or area covers, folded
constexpr double RULER_LABEL_ROOM = 13;
constexpr uint32_t UNSIZED_AREA = 0x1000;  // an area with no size and no volume at it
constexpr int LEGEND_ROW = 20;
// Labels: monospace glyphs advance 0.6 em (a little more here, for slack); a line takes
// 1.3 em; the padding inside the band's border.
constexpr double MONO_ADVANCE = 0.62;
constexpr double LINE_HEIGHT = 1.3;
constexpr double LABEL_PAD_X = 5;
constexpr double LABEL_PAD_Y = 4;
constexpr double LABEL_FONT = 10;
constexpr double SMALLEST_FONT = 8;
constexpr double RULER_FONT = 10;

const char *const PLAIN_FILL = "#dfe7f2";
const char *const MARKED_FILL = "#fbe3b5";
const char *const REGION_FILL = "#ececec";
const char *const BIOS_REGION_FILL = "#d9e6f5";
const char *const GAP_FILL = "#f7f7f7";
// With a sweep, as an integrator reads them: green where damage is caught, the warning
// colours where it goes unnoticed (the darker where it also costs the ROM area list).
const char *const CAUGHT_FILL = "#9fd69f";
const char *const UNNOTICED_FILL = "#f3a6a0";
const char *const LIST_LOST_FILL = "#e0603a";
const char *const MIXED_FILL = "#c9b3e6";
const char *const MARKED_STROKE = "#b06000";

// What a band's damage gives, over every damaged copy of it the sweep ran.
enum class Outcome { NotSwept, Recovery, NoRecovery, Unchecked, Mixed };

struct OutcomeText {
  const char *Fill;
  const char *Verdict;  // the band's data-verdict and its label line
  const char *Legend;
};

OutcomeText TextOf(Outcome O) {
  switch (O) {
    case Outcome::Recovery: return {CAUGHT_FILL, "caught: recovery", "damage here is caught: recovery"};
    case Outcome::NoRecovery:
      return {UNNOTICED_FILL, "unnoticed: no recovery", "damage here goes unnoticed: no recovery"};
    case Outcome::Unchecked:
      return {LIST_LOST_FILL, "unnoticed: list lost",
              "damage here goes unnoticed and costs the ROM area list: nothing marked is checked"};
    case Outcome::Mixed: return {MIXED_FILL, "depends on the damage", "the verdict depends on the damage kind"};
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
  const char *Kind;  // "region", "volume", "layout" or "area"
  uint32_t Offset;
  uint64_t Size;
  std::string Name;
  bool Marked;
  const char *Fill;
  std::string Detail;  // the second label line: an address
  Outcome Result = Outcome::NotSwept;
  std::vector<std::string> Lines{};
  // Where it is drawn.
  double Top = 0, Height = 0, X = 0, Width = 0;
  uint64_t End() const { return uint64_t{Offset} + Size; }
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

double LabelHeight(size_t Lines, double Font) { return 2 * LABEL_PAD_Y + Lines * LINE_HEIGHT * Font; }

// The font size, 10 down to 8 px, at which the widest line fits Width; lines that still
// do not fit are cut (the band's tooltip holds the whole text). ASCII: a byte a glyph.
double FitFont(std::vector<std::string> &Lines, double Width) {
  size_t Widest = 1;
  for (const std::string &L : Lines) Widest = std::max(Widest, L.size());
  const double Room = Width - 2 * LABEL_PAD_X;
  const double Font = std::floor(std::max(SMALLEST_FONT, std::min(LABEL_FONT, Room / (MONO_ADVANCE * Widest))) * 2) / 2;
  const size_t MaxChars = static_cast<size_t>(Room / (MONO_ADVANCE * Font));
  for (std::string &L : Lines) {
    if (L.size() > MaxChars) L = L.substr(0, std::max<size_t>(MaxChars, 2) - 1) + "~";
  }
  return Font;
}

// The vertical axis: the part cut at every band's start and end, highest offset at the
// top. A stretch a volume or area covers takes height by its size (at least a few
// pixels); one none covers folds into a gap of fixed height. Each band then grows, where
// it lies, to the height its label needs.
class Scale {
 public:
  Scale(uint64_t Size, const std::vector<const Band *> &Covering, const std::vector<const Band *> &All) {
    Bounds = {0, Size};
    for (const Band *B : All) {
      Bounds.push_back(B->Offset);
      Bounds.push_back(std::min<uint64_t>(B->End(), Size));
    }
    std::sort(Bounds.begin(), Bounds.end());
    Bounds.erase(std::unique(Bounds.begin(), Bounds.end()), Bounds.end());
    uint64_t CoveredBytes = 0;
    for (size_t S = 0; S + 1 < Bounds.size(); S++) {
      Gap.push_back(std::none_of(Covering.begin(), Covering.end(), [&](const Band *B) {
        return B->Offset <= Bounds[S] && Bounds[S + 1] <= B->End();
      }));
      if (!Gap.back()) CoveredBytes += Bounds[S + 1] - Bounds[S];
    }
    for (size_t S = 0; S + 1 < Bounds.size(); S++) {
      const double Share = CoveredBytes ? static_cast<double>(Bounds[S + 1] - Bounds[S]) / CoveredBytes : 0;
      Heights.push_back(Gap[S] ? GAP_HEIGHT : MIN_SEGMENT + SCALE_HEIGHT * Share);
    }
  }

  // Makes the stretch [Start, End) at least Needed high, spreading the growth over it.
  void Grow(uint64_t Start, uint64_t End, double Needed) {
    const auto [First, Last] = Segments(Start, End);
    double Have = 0;
    for (size_t S = First; S < Last; S++) Have += Heights[S];
    if (Have >= Needed || First == Last) return;
    for (size_t S = First; S < Last; S++) Heights[S] += (Needed - Have) / (Last - First);
  }

  // Screen y of a boundary offset (of a band or the part): the part's end at the top.
  double Y(uint64_t Offset) const {
    double Y = MARGIN;
    for (size_t S = Heights.size(); S-- > 0 && Bounds[S + 1] > Offset;) Y += Heights[S];
    return Y;
  }
  double Height() const {
    double H = 0;
    for (double S : Heights) H += S;
    return H;
  }
  size_t Count() const { return Heights.size(); }
  bool IsGap(size_t S) const { return Gap[S]; }
  uint64_t Start(size_t S) const { return Bounds[S]; }
  uint64_t End(size_t S) const { return Bounds[S + 1]; }

 private:
  std::pair<size_t, size_t> Segments(uint64_t Start, uint64_t End) const {
    const size_t First = std::lower_bound(Bounds.begin(), Bounds.end(), Start) - Bounds.begin();
    const size_t Last = std::lower_bound(Bounds.begin(), Bounds.end(), End) - Bounds.begin();
    return {First, std::min(Last, Heights.size())};
  }

  std::vector<uint64_t> Bounds;
  std::vector<double> Heights;
  std::vector<bool> Gap;
};

// Lanes by address: a band shares a row only with bands whose bytes it overlaps (an area
// nested in another, the layout file in its volume), each overlapping group split into
// as many lanes as it needs. Answers the lanes of each band and the most any group needs.
size_t AssignLanes(std::vector<Band> &Bands, std::vector<std::pair<size_t, size_t>> &Lanes) {
  std::vector<size_t> Order(Bands.size());
  for (size_t N = 0; N < Order.size(); N++) Order[N] = N;
  std::stable_sort(Order.begin(), Order.end(), [&](size_t A, size_t B) {
    return Bands[A].Offset != Bands[B].Offset ? Bands[A].Offset < Bands[B].Offset : Bands[A].Size > Bands[B].Size;
  });
  Lanes.assign(Bands.size(), {0, 1});
  size_t Most = 1;
  for (size_t Start = 0; Start < Order.size();) {
    std::vector<uint64_t> LaneEnd;
    uint64_t GroupEnd = Bands[Order[Start]].End();
    size_t End = Start;
    for (; End == Start || (End < Order.size() && Bands[Order[End]].Offset < GroupEnd); End++) {
      const Band &B = Bands[Order[End]];
      size_t L = 0;
      while (L < LaneEnd.size() && LaneEnd[L] > B.Offset) L++;
      if (L == LaneEnd.size()) LaneEnd.push_back(0);
      LaneEnd[L] = B.End();
      Lanes[Order[End]].first = L;
      GroupEnd = std::max(GroupEnd, B.End());
    }
    for (size_t N = Start; N < End; N++) Lanes[Order[N]].second = LaneEnd.size();
    Most = std::max(Most, LaneEnd.size());
    Start = End;
  }
  return Most;
}

struct Column {
  const char *Title;
  std::vector<Band> *Bands;
  double X = 0, Width = 0;
  std::vector<std::pair<size_t, size_t>> Lanes{};  // per band: lane, lanes of its group
};

class Map {
 public:
  Map(const Inspection &I, const SweepResult *S, const Bytes *Image) : I(I), S(S), Image(Image) {}

  void Regions() {
    if (!I.Descriptor) return;
    for (const FlashRegion &R : I.Descriptor->Regions) {
      RegionBands.push_back({"region", R.Base, R.Size(), R.Name, false,
                             R.Index == REGION_BIOS ? BIOS_REGION_FILL : REGION_FILL,
                             "flash " + Hex(R.Base, 8)});
    }
  }

  void Volumes() {
    const std::vector<std::string> Names = I.VolumeNames();
    for (size_t V = 0; V < I.Volumes.size(); V++) {
      const VolumeInfo &Vol = I.Volumes[V];
      const uint64_t Size = std::min<uint64_t>(Vol.Length, I.Size - Vol.Offset);
      Band B{"volume", Vol.Offset, std::max<uint64_t>(Size, 1), Names[V].empty() ? "volume" : Names[V],
             false, PLAIN_FILL, Hex(I.AddressOf(Vol.Offset), 8)};
      if (S) B.Result = OutcomeAt(*S, I.AddressOf(Vol.Offset), false);
      VolumeBands.push_back(B);
    }
    if (I.Layout) {
      const FileInfo &F = I.Volumes[I.Layout->Volume].Files[I.Layout->File];
      Band B{"layout", F.Offset, F.Size, "ROM layout file", false, PLAIN_FILL, Hex(I.AddressOf(F.Offset), 8)};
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
             A.Validate() ? MARKED_FILL : PLAIN_FILL, Hex(A.Address, 8) + (A.Validate() ? "  validated" : "")};
      if (S) B.Result = OutcomeAt(*S, A.Address, false);
      AreaBands.push_back(B);
    }
  }

  std::string Svg() {
    std::vector<Column> Columns;
    if (!RegionBands.empty()) Columns.push_back({"flash regions", &RegionBands});
    Columns.push_back({"volumes", &VolumeBands});
    Columns.push_back({"ROM layout areas", &AreaBands});
    double X = FIRST_COLUMN_X;
    for (Column &C : Columns) {
      const size_t Most = AssignLanes(*C.Bands, C.Lanes);
      const double Base = C.Bands == &RegionBands ? REGION_COLUMN_WIDTH : COLUMN_WIDTH;
      C.X = X;
      C.Width = std::max(Base, Most * static_cast<double>(LANE_MIN_WIDTH));
      X += C.Width + COLUMN_GAP;
    }
    const double Width = X + MARGIN / 2;
    Layout(Columns);
    const std::vector<std::pair<const char *, std::string>> Keys = LegendKeys();
    const double PartBottom = MARGIN + Axis->Height();
    const double Total = PartBottom + 24 + Keys.size() * LEGEND_ROW + MARGIN / 2;
    std::ostringstream Out;
    Out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << Width << "\" height=\"" << Total
        << "\" viewBox=\"0 0 " << Width << ' ' << Total << "\" font-family=\"monospace\" font-size=\"11\">\n"
        << "<title>Flash map: " << SizeText(I.Size) << " at " << Hex(I.Base, 8) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    for (const Column &C : Columns) {
      Out << "<text x=\"" << C.X << "\" y=\"" << MARGIN - 16 << "\" font-weight=\"bold\">" << C.Title << "</text>\n";
    }
    Ruler(Out);
    Gaps(Out, Columns);
    for (const Column &C : Columns) {
      for (const Band &B : *C.Bands) Draw(Out, B);
    }
    Legend(Out, Keys, PartBottom + 24);
    Out << "</svg>\n";
    return Out.str();
  }

 private:
  std::vector<std::string> LabelLines(const Band &B) const {
    std::vector<std::string> Lines = {B.Name + "  " + SizeText(B.Size), B.Detail};
    if (S && B.Kind != std::string("region")) Lines.push_back(TextOf(B.Result).Verdict);
    return Lines;
  }

  // Widths from the lanes, then the axis from the bands' places and the heights their
  // labels need, then each band's box.
  void Layout(std::vector<Column> &Columns) {
    std::vector<const Band *> Covering;
    std::vector<Band *> All;
    for (const Column &C : Columns) {
      for (size_t N = 0; N < C.Bands->size(); N++) {
        Band &B = (*C.Bands)[N];
        const double LaneWidth = C.Width / C.Lanes[N].second;
        B.X = C.X + C.Lanes[N].first * LaneWidth;
        B.Width = LaneWidth - (C.Lanes[N].second > 1 ? LANE_GAP : 0);
        B.Lines = LabelLines(B);
        All.push_back(&B);
        if (C.Bands != &RegionBands) Covering.push_back(&B);
      }
    }
    Axis.emplace(I.Size, Covering, std::vector<const Band *>(All.begin(), All.end()));
    for (const Band *B : All) {
      std::vector<std::string> Lines = B->Lines;
      Axis->Grow(B->Offset, std::min<uint64_t>(B->End(), I.Size), LabelHeight(Lines.size(), FitFont(Lines, B->Width)));
    }
    for (Band *B : All) {
      B->Top = Axis->Y(std::min<uint64_t>(B->End(), I.Size));
      B->Height = Axis->Y(B->Offset) - B->Top;
    }
  }

  void Ruler(std::ostringstream &Out) const {
    Out << "<g class=\"ruler\">\n<line x1=\"" << RULER_X << "\" y1=\"" << MARGIN << "\" x2=\"" << RULER_X
        << "\" y2=\"" << MARGIN + Axis->Height() << "\" stroke=\"black\"/>\n";
    // A tick at every boundary, top down; an address beside it where it has room.
    double LastLabel = -1e9;
    for (size_t S = Axis->Count() + 1; S-- > 0;) {
      const uint64_t Offset = S == Axis->Count() ? I.Size : Axis->Start(S);
      const double At = Axis->Y(Offset);
      Out << "<line x1=\"" << RULER_X - 6 << "\" y1=\"" << At << "\" x2=\"" << RULER_X << "\" y2=\"" << At
          << "\" stroke=\"black\"/>\n";
      if (At - LastLabel < RULER_LABEL_ROOM) continue;
      LastLabel = At;
      Out << "<text x=\"" << RULER_X - 8 - 10 * MONO_ADVANCE * RULER_FONT << "\" y=\"" << At + 4
          << "\" font-size=\"" << RULER_FONT << "\">" << Hex(std::min<uint64_t>(uint64_t{I.Base} + Offset, 0xFFFFFFFF), 8)
          << "</text>\n";
    }
    Out << "</g>\n";
  }

  bool Erased(uint64_t Start, uint64_t End) const {
    return Image && std::all_of(Image->begin() + Start, Image->begin() + End, [](uint8_t B) { return B == 0xFF; });
  }

  // The folded stretches: a dashed box across the volume and area columns.
  void Gaps(std::ostringstream &Out, const std::vector<Column> &Columns) const {
    const double Left = Columns[RegionBands.empty() ? 0 : 1].X;
    const double Right = Columns.back().X + Columns.back().Width;
    for (size_t S = 0; S < Axis->Count(); S++) {
      if (!Axis->IsGap(S)) continue;
      const double Top = Axis->Y(Axis->End(S)), Bottom = Axis->Y(Axis->Start(S));
      const uint64_t Size = Axis->End(S) - Axis->Start(S);
      const std::string Text = "gap: " + SizeText(Size) + (Erased(Axis->Start(S), Axis->End(S)) ? " erased" : " without volume") +
                               ", not to scale";
      Out << "<g class=\"gap\" data-offset=\"" << Hex(Axis->Start(S)) << "\" data-size=\"" << Hex(Size) << "\">\n"
          << "<rect x=\"" << Left << "\" y=\"" << Top << "\" width=\"" << Right - Left << "\" height=\"" << Bottom - Top
          << "\" fill=\"" << GAP_FILL << "\" stroke=\"#999\" stroke-dasharray=\"6 4\"/>\n"
          << "<text x=\"" << Left + LABEL_PAD_X << "\" y=\"" << (Top + Bottom) / 2 + 0.35 * LABEL_FONT
          << "\" font-size=\"" << LABEL_FONT << "\" fill=\"#555\">" << Escape(Text) << "</text>\n</g>\n";
    }
  }

  void Draw(std::ostringstream &Out, const Band &B) const {
    const bool Swept = S && B.Kind != std::string("region");
    const char *Fill = Swept ? TextOf(B.Result).Fill : B.Fill;
    const std::string Verdict = Swept ? TextOf(B.Result).Verdict : "";
    std::string Whole;
    for (const std::string &Line : B.Lines) Whole += (Whole.empty() ? "" : " ") + Line;
    Out << "<g class=\"band\" data-kind=\"" << B.Kind << "\" data-address=\""
        << (B.Kind == std::string("region") ? Hex(B.Offset, 8) : Hex(I.AddressOf(B.Offset), 8)) << "\" data-size=\""
        << Hex(B.Size) << "\"" << (B.Marked ? " data-marked=\"yes\"" : "")
        << (Verdict.empty() ? "" : " data-verdict=\"" + Verdict + "\"") << ">\n"
        << "<title>" << Escape(Whole) << "</title>\n"
        << "<rect x=\"" << B.X << "\" y=\"" << B.Top << "\" width=\"" << B.Width << "\" height=\"" << B.Height
        << "\" fill=\"" << Fill << "\" stroke=\"" << (B.Marked ? MARKED_STROKE : "#445")
        << "\" stroke-width=\"" << (B.Marked ? 3 : 1) << "\"/>\n";
    std::vector<std::string> Lines = B.Lines;
    const double Font = FitFont(Lines, B.Width);
    for (size_t N = 0; N < Lines.size() && LabelHeight(N + 1, Font) <= B.Height + 0.01; N++) {
      Out << "<text x=\"" << B.X + LABEL_PAD_X << "\" y=\"" << B.Top + LABEL_PAD_Y + (N * LINE_HEIGHT + 1) * Font
          << "\" font-size=\"" << Font << "\">" << Escape(Lines[N]) << "</text>\n";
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

  void Legend(std::ostringstream &Out, const std::vector<std::pair<const char *, std::string>> &Keys, double Y0) const {
    Out << "<g class=\"legend\">\n";
    for (size_t K = 0; K < Keys.size(); K++) {
      const double Y = Y0 + static_cast<double>(K) * LEGEND_ROW;
      const bool Border = K + 1 == Keys.size();
      Out << "<rect x=\"" << FIRST_COLUMN_X << "\" y=\"" << Y << "\" width=\"14\" height=\"14\" fill=\"" << Keys[K].first
          << "\" stroke=\"" << (Border ? MARKED_STROKE : "#445") << "\" stroke-width=\"" << (Border ? 3 : 1)
          << "\"/>\n<text x=\"" << FIRST_COLUMN_X + 22 << "\" y=\"" << Y + 11 << "\">" << Keys[K].second << "</text>\n";
    }
    Out << "</g>\n";
  }

  const Inspection &I;
  const SweepResult *S;
  const Bytes *Image;
  std::vector<Band> RegionBands;
  std::vector<Band> VolumeBands;
  std::vector<Band> AreaBands;
  std::optional<Scale> Axis;
};

}  // namespace

std::string RenderFlashMap(const Inspection &I, const std::optional<std::vector<RomArea>> &ModuleAreas,
                           const SweepResult *Sweep, const Bytes *Image) {
  Map M(I, Sweep, Image);
  M.Regions();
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
