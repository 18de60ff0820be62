// Time per message of FormatMessageV, the module's one formatting path, against glibc's
// vsnprintf given the nearest equivalent format and arguments, in one run. Prints
// Google Benchmark's figures and then a table of both times and their ratio.
//
// vsnprintf has no GUID, time or status conversions: it gets the GUID as its fields
// and the status as its name (or its hexadecimal digits), and "\r\n" written out where
// the engine turns "\n" into "\r\n". Its "'" grouping flag groups nothing in the C
// locale, the only one installed here, so it does a little less work on that line.
#include <benchmark/benchmark.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <string>
#include <vector>

#include "format/format.h"

namespace {

constexpr size_t MESSAGE_BUFFER = 256;

UINT32 Engine(CHAR8 *Buffer, const CHAR8 *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  const UINT32 Length = FormatMessageV(Buffer, Format, Args);
  va_end(Args);
  return Length;
}

int Glibc(char *Buffer, const char *Format, ...) {
  va_list Args;
  va_start(Args, Format);
  const int Length = vsnprintf(Buffer, 255, Format, Args);
  va_end(Args);
  return Length;
}

constexpr EFI_GUID MODULE_GUID = {0xF13DA2ED, 0x6AFB, 0x45CC,
                                  {0xBF, 0x72, 0x55, 0x43, 0x59, 0x04, 0xC5, 0x68}};
const EFI_GUID &G = MODULE_GUID;

// A long string argument: a message that quotes a whole path or a volume's name list.
constexpr char LONG_TEXT[] =
    "FV_MAIN FV_RECOVERY FV_DATA FV_NETWORK: every area of the ROM area list marked for "
    "validation was read through the memory-mapped window and found with a signature _FVH at 40.";
static_assert(sizeof(LONG_TEXT) - 1 == 174);

struct Message {
  const char *Name;
  UINT32 (*Ours)(char *);
  int (*Theirs)(char *);
};

const Message MESSAGES[] = {
    {"install_ppi",
     [](char *B) { return Engine(B, "Install IsRecovery PPI: %r\n", EFI_SUCCESS); },
     [](char *B) { return Glibc(B, "Install IsRecovery PPI: %s\r\n", "Success"); }},
    {"fv_corrupt",
     [](char *B) { return Engine(B, "[IsFvCorrupted] FV-0x%8x corrupt detected!!\n", 0xFFE80000); },
     [](char *B) { return Glibc(B, "[IsFvCorrupted] FV-0x%8X corrupt detected!!\r\n", 0xFFE80000); }},
    {"p2sb_failed",
     [](char *B) { return Engine(B, "P2SB: MSG failed PID:%X, Resp:%d\n", 0xC7, 1); },
     [](char *B) { return Glibc(B, "P2SB: MSG failed PID:%X, Resp:%d\r\n", 0xC7, 1); }},
    {"espi_did",
     [](char *B) { return Engine(B, "PCH eSPI DID %X\n", 0x7A8B); },
     [](char *B) { return Glibc(B, "PCH eSPI DID %X\r\n", 0x7A8B); }},
    {"top_swap",
     [](char *B) { return Engine(B, "[RecoveryWhenTopSwap] TopSwap on, enter recovery mode\n"); },
     [](char *B) { return Glibc(B, "[RecoveryWhenTopSwap] TopSwap on, enter recovery mode\r\n"); }},
    {"long_string",
     [](char *B) { return Engine(B, "Areas: %a\n", LONG_TEXT); },
     [](char *B) { return Glibc(B, "Areas: %s\r\n", LONG_TEXT); }},
    {"guid_status_grouped",
     [](char *B) {
       return Engine(B, "%g: %r after %,d bytes, %,u reads (%r)\n", &G, EFI_NOT_FOUND, 1048576,
                     3000000000u, 0x80000022u);
     },
     [](char *B) {
       return Glibc(B, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X: %s after %'d bytes, %'u reads (%08X)\r\n",
                    G.Data1, G.Data2, G.Data3, G.Data4[0], G.Data4[1], G.Data4[2], G.Data4[3],
                    G.Data4[4], G.Data4[5], G.Data4[6], G.Data4[7], "Not Found", 1048576,
                    3000000000u, 0x80000022u);
     }},
};

// The text with its line ends spelled out, for the side-by-side listing.
std::string Visible(const char *Text) {
  std::string Out;
  for (const char *C = Text; *C != 0; C++) {
    if (*C == '\r') {
      Out += "\\r";
    } else if (*C == '\n') {
      Out += "\\n";
    } else {
      Out += *C;
    }
  }
  return Out;
}

template <class FUNCTION>
void Run(benchmark::State &State, FUNCTION Format) {
  char Buffer[MESSAGE_BUFFER];
  for (auto _ : State) {
    benchmark::DoNotOptimize(Format(Buffer));
    benchmark::ClobberMemory();
  }
}

// Keeps each benchmark's CPU time per iteration (ns) for the ratio table: the median
// when repetitions are asked for, else the one run.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> Nanoseconds;
  void ReportRuns(const std::vector<Run> &Runs) override {
    for (const Run &R : Runs) {
      const bool IsMedian = R.run_type == Run::RT_Aggregate && R.aggregate_name == "median";
      if (!R.error_occurred && (R.run_type == Run::RT_Iteration || IsMedian)) {
        Nanoseconds[R.run_name.str()] =
            R.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
            benchmark::GetTimeUnitMultiplier(R.time_unit);
      }
    }
    ConsoleReporter::ReportRuns(Runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  printf("Texts, engine then vsnprintf:\n");
  for (const Message &M : MESSAGES) {
    char Ours[MESSAGE_BUFFER], Theirs[MESSAGE_BUFFER];
    M.Ours(Ours);
    M.Theirs(Theirs);
    printf("  %-20s %s\n  %-20s %s\n", M.Name, Visible(Ours).c_str(), "", Visible(Theirs).c_str());
  }
  for (const Message &M : MESSAGES) {
    benchmark::RegisterBenchmark((std::string("engine/") + M.Name).c_str(),
                                 [F = M.Ours](benchmark::State &S) { Run(S, F); });
    benchmark::RegisterBenchmark((std::string("vsnprintf/") + M.Name).c_str(),
                                 [F = M.Theirs](benchmark::State &S) { Run(S, F); });
  }
  benchmark::Initialize(&argc, argv);
  RecordingReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);

  printf("\n%-22s %12s %12s %8s\n", "message", "engine ns", "vsnprintf ns", "ratio");
  double OursTotal = 0, TheirsTotal = 0;
  for (const Message &M : MESSAGES) {
    const auto O = Reporter.Nanoseconds.find(std::string("engine/") + M.Name);
    const auto T = Reporter.Nanoseconds.find(std::string("vsnprintf/") + M.Name);
    if (O == Reporter.Nanoseconds.end() || T == Reporter.Nanoseconds.end()) continue;
    printf("%-22s %12.1f %12.1f %8.2f\n", M.Name, O->second, T->second, O->second / T->second);
    OursTotal += O->second;
    TheirsTotal += T->second;
  }
  if (TheirsTotal > 0) {
    printf("%-22s %12.1f %12.1f %8.2f\n", "all messages", OursTotal, TheirsTotal,
           OursTotal / TheirsTotal);
  }
  benchmark::Shutdown();
  return 0;
}
