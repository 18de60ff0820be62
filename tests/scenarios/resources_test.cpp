// Every port, memory range and CMOS index the module touches, booting each file of
// scenarios/ on the workbench, is one the resource table of docs/integration.md lists.
// The test reads the table from the document, so the document and the module cannot
// drift apart unnoticed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "tools/scenario/boot.h"

namespace {

const std::string DOC =
    std::filesystem::path(ISR_SCENARIOS_DIR "/../docs/integration.md").lexically_normal().string();
constexpr char TABLE_MARK[] = "<!-- resources: the test reads this table -->";

constexpr uint32_t ECAM_BASE = 0xC0000000;
constexpr uint32_t ECAM_SEGMENT = 0x10000000;  // 256 buses of 1 MB
constexpr uint16_t CMOS_UPPER_INDEX_PORT = 0x72;

struct Range {
  uint32_t First, Last;
  bool Holds(uint32_t A, uint32_t B) const { return First <= A && B <= Last; }
};

// A configuration-space row: `cfg BB:DD.F FIRST[-LAST]` in segment 0; BB `xx` for any bus
// of segment 0 or 1 (bit 28 of the window address).
struct ConfigRange {
  int Bus;  // -1: any
  uint32_t Device, Function;
  Range Offsets;
};

struct Table {
  std::vector<Range> Ports, Memory, Cmos;
  std::vector<ConfigRange> Config;
};

Range ParseRange(const std::string &Text) {
  const size_t Dash = Text.find('-');
  const uint32_t First = static_cast<uint32_t>(std::stoul(Text.substr(0, Dash), nullptr, 0));
  const uint32_t Last =
      Dash == std::string::npos ? First : static_cast<uint32_t>(std::stoul(Text.substr(Dash + 1), nullptr, 0));
  return {First, Last};
}

void AddItem(const std::string &Item, Table &T) {
  std::istringstream In(Item);
  std::string Kind, A, B;
  In >> Kind >> A >> B;
  if (Kind == "port") {
    T.Ports.push_back(ParseRange(A));
  } else if (Kind == "mem") {
    T.Memory.push_back(ParseRange(A));
  } else if (Kind == "cmos") {
    T.Cmos.push_back(ParseRange(A));
  } else if (Kind == "cfg") {
    const int Bus = A.substr(0, 2) == "xx" ? -1 : std::stoi(A.substr(0, 2), nullptr, 16);
    T.Config.push_back({Bus, static_cast<uint32_t>(std::stoul(A.substr(3, 2), nullptr, 16)),
                        static_cast<uint32_t>(std::stoul(A.substr(6, 1), nullptr, 16)), ParseRange(B)});
  } else {
    ADD_FAILURE() << DOC << ": \"" << Item << "\" is not a port, mem, cmos or cfg item";
  }
}

// The backquoted items of the first column of each row after the mark.
Table ReadTable(std::istream &Doc) {
  Table T;
  std::string Line;
  while (std::getline(Doc, Line) && Line != TABLE_MARK) {
  }
  int Row = 0;
  while (std::getline(Doc, Line) && !Line.empty() && Line[0] == '|') {
    if (Row++ < 2) continue;  // the header and the rule under it
    const std::string First = Line.substr(1, Line.find('|', 1) - 1);
    for (size_t Open = First.find('`'); Open != std::string::npos; Open = First.find('`', Open + 1)) {
      const size_t Close = First.find('`', Open + 1);
      AddItem(First.substr(Open + 1, Close - Open - 1), T);
      Open = Close;
    }
  }
  return T;
}

bool Listed(const Table &T, const sim::Access &A) {
  const uint32_t Last = A.Address + A.Width - 1;
  auto In = [&](const std::vector<Range> &Ranges, uint32_t First, uint32_t End) {
    for (const Range &R : Ranges) {
      if (R.Holds(First, End)) return true;
    }
    return false;
  };
  if (A.Space == BusSpace::Port) {
    if (!In(T.Ports, A.Address, Last)) return false;
    // The index written to the upper bank's index port is a CMOS index.
    return A.Address != CMOS_UPPER_INDEX_PORT || A.Kind != sim::AccessKind::Write ||
           In(T.Cmos, A.Value & 0xFF, A.Value & 0xFF);
  }
  if (In(T.Memory, A.Address, Last)) return true;
  if (A.Address < ECAM_BASE || A.Address - ECAM_BASE >= 2 * ECAM_SEGMENT) return false;
  const uint32_t Cfg = A.Address - ECAM_BASE;
  for (const ConfigRange &C : T.Config) {
    const bool Bus = C.Bus < 0 || (Cfg < ECAM_SEGMENT && static_cast<uint32_t>(C.Bus) == ((Cfg >> 20) & 0xFF));
    if (Bus && C.Device == ((Cfg >> 15) & 0x1F) &&
        C.Function == ((Cfg >> 12) & 0x7) && C.Offsets.Holds(Cfg & 0xFFF, (Cfg & 0xFFF) + A.Width - 1)) {
      return true;
    }
  }
  return false;
}

std::string Describe(const sim::Access &A) {
  std::ostringstream Out;
  Out << A;
  if (A.Space == BusSpace::Port && A.Address == CMOS_UPPER_INDEX_PORT) Out << " (CMOS index)";
  return Out.str();
}

// The distinct accesses of a boot the table does not list.
std::set<std::string> Unlisted(const Table &T, const scenario::BootResult &Boot) {
  std::set<std::string> Out;
  auto Check = [&](const std::vector<sim::Access> &Trace) {
    for (const sim::Access &A : Trace) {
      if (!Listed(T, A)) Out.insert(Describe(A));
    }
  };
  Check(Boot.EntryTrace);
  for (const scenario::CallResult &C : Boot.Calls) Check(C.Trace);
  return Out;
}

Table DocumentTable() {
  std::ifstream Doc(DOC);
  EXPECT_TRUE(Doc) << DOC;
  return ReadTable(Doc);
}

TEST(PlatformResources, EveryScenarioTouchesOnlyWhatTheIntegrationTableLists) {
  const Table T = DocumentTable();
  ASSERT_FALSE(T.Ports.empty() || T.Memory.empty() || T.Cmos.empty() || T.Config.empty())
      << DOC << ": no resource table after " << TABLE_MARK;
  size_t Files = 0;
  for (const auto &Entry : std::filesystem::recursive_directory_iterator(ISR_SCENARIOS_DIR)) {
    if (Entry.path().extension() != ".json") continue;
    Files++;
    std::ifstream In(Entry.path());
    const scenario::Scenario S = scenario::ReadScenario(std::string(std::istreambuf_iterator<char>(In), {}));
    const scenario::BootResult Boot = scenario::RunBoot(S, scenario::FlashContentOf(S, ISR_SCENARIOS_DIR), true);
    for (const std::string &A : Unlisted(T, Boot)) {
      ADD_FAILURE() << Entry.path().filename().string() << ": " << A << " is not in the resource table of " << DOC;
    }
  }
  EXPECT_GT(Files, 0u);
}

// The check itself: a port, an ECAM register, a memory word and a CMOS index outside
// the table are each caught; their listed neighbours are not.
TEST(PlatformResources, AnAccessOutsideTheTableIsCaught) {
  std::istringstream Doc(std::string(TABLE_MARK) +
                         "\n| Where | What |\n|---|---|\n"
                         "| `port 0x60`, `port 0x72-0x73` | |\n| `mem 0xFED17A70-0xFED17A77` | |\n"
                         "| `cfg xx:1f.0 0x80-0x83` | |\n| `cmos 0x98` | |\n");
  const Table T = ReadTable(Doc);
  using sim::AccessKind;
  const struct {
    sim::Access A;
    bool Listed;
  } CASES[] = {
      {{AccessKind::Read, BusSpace::Port, 1, 0x60, 0}, true},
      {{AccessKind::Write, BusSpace::Port, 1, 0x80, 0}, false},
      {{AccessKind::Read, BusSpace::Port, 2, 0x73, 0}, false},  // runs past 0x73
      {{AccessKind::Write, BusSpace::Port, 1, 0x72, 0x98}, true},
      {{AccessKind::Write, BusSpace::Port, 1, 0x72, 0x97}, false},
      {{AccessKind::Write, BusSpace::Memory, 4, 0xFED17A74, 0}, true},
      {{AccessKind::Write, BusSpace::Memory, 4, 0xFED17A78, 0}, false},
      {{AccessKind::Write, BusSpace::Memory, 2, 0xC7FF8082, 0}, true},   // bus 0x7F
      {{AccessKind::Read, BusSpace::Memory, 2, 0xC00F8084, 0}, false},
      {{AccessKind::Read, BusSpace::Memory, 2, 0xC00F9080, 0}, false},  // function 1
      {{AccessKind::Write, BusSpace::Memory, 2, 0xD03F8080, 0}, true},   // segment 1, bus 3
      {{AccessKind::Read, BusSpace::Memory, 4, 0xD00F8048, 0}, false},
  };
  for (const auto &C : CASES) EXPECT_EQ(Listed(T, C.A), C.Listed) << C.A;
}

}  // namespace
