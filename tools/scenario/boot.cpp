#include "tools/scenario/boot.h"

#include "recorder/debug_log.h"
#include "recovery/is_recovery.h"
#include "sim/virtual_clock.h"

namespace scenario {

namespace {
CmosBank UpperCmos(sim::RtcCmos &Rtc) {
  CmosBank Bank{};
  for (size_t I = 0; I < Bank.size(); I++) Bank[I] = Rtc.Upper(static_cast<uint8_t>(I));
  return Bank;
}

// Runs Step; a machine limit reached on the way is the step's error.
template <class F>
std::optional<std::string> Guarded(F Step) {
  try {
    Step();
  } catch (const sim::AccessLimitReached &E) {
    return std::string("did not finish: ") + E.what();
  } catch (const sim::ClockLimitReached &E) {
    return std::string("did not finish: ") + E.what();
  }
  return std::nullopt;
}

template <class T>
std::vector<T> From(const std::vector<T> &All, size_t First) {
  return std::vector<T>(All.begin() + static_cast<std::ptrdiff_t>(std::min(First, All.size())), All.end());
}

CallResult RunCall(Platform &P, const Call &C, const IS_RECOVERY_PPI *Ppi, bool Trace) {
  CallResult R;
  P.BeginCall(C);
  sim::Machine &M = P.Machine();
  bench::Workbench &Bench = P.Bench();
  const size_t Keyboard = P.Keyboard() ? P.Keyboard()->Log().size() : 0;
  const size_t Flash = P.FlashPart().Reads().size();
  const uint32_t Cycles = P.Spi().CyclesStarted();
  const uint64_t Start = P.Clock().Now();
  const uint64_t TimerReads = P.PmTimer().Reads();
  R.CmosBefore = UpperCmos(P.Cmos());
  M.ClearMessages();
  M.ClearTrace();
  M.SetTracing(Trace);
  Bench.ClearCalls();

  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  R.Error = Guarded([&] { R.Status = Ppi->IsRecovery(Services, &R.BootPath); });

  M.SetTracing(false);
  R.Messages = M.Messages();
  R.Records = Bench.Calls();
  R.RecordsLost = Bench.CallsLost();
  R.Trace = M.Trace();
  M.ClearTrace();
  R.PmTimerReads = P.PmTimer().Reads() - TimerReads;
  R.Ticks = P.Clock().Now() - Start;
  if (sim::KeyboardController *Kbc = P.Keyboard()) {
    R.KeyboardPresent = true;
    R.KeyboardAccesses = From(Kbc->Log(), Keyboard);
    R.KeyboardCommandByte = P.SettledCommandByte();
  }
  R.FlashReads = From(P.FlashPart().Reads(), Flash);
  R.SpiCycles = P.Spi().CyclesStarted() - Cycles;
  R.SpiStatus = P.Spi().Status();
  std::tie(R.TopSwapBus0, R.TopSwapBus80) = P.TopSwapBytes();
  R.Policy = P.Policy();
  R.CmosAfter = UpperCmos(P.Cmos());
  return R;
}
}  // namespace

BootResult RunBoot(const Scenario &S, FlashContent Flash, bool Trace) {
  Platform P(S, std::move(Flash));
  sim::Machine &M = P.Machine();
  bench::Workbench &Bench = P.Bench();
  BootResult Result;
  Result.CmosBefore = UpperCmos(P.Cmos());
  M.ClearTrace();
  M.SetTracing(Trace);
  // Lines other modules' entries would have logged, through the module's own sink.
  for (const std::string &Line : S.EntryLines) DebugLog(LOG_INFO, "%a\n", Line.c_str());
  Result.EntryLines = M.Messages();
  M.ClearMessages();

  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  Result.EntryError = Guarded([&] { Result.EntryStatus = ModuleEntry(nullptr, Services); });
  Result.EntryMessages = M.Messages();
  Result.EntryRecords = Bench.Calls();
  Result.CmosAfterEntry = UpperCmos(P.Cmos());
  Result.EntryTrace = M.Trace();
  if (Result.EntryError) return Result;

  // Another module's view: find the PPI by its GUID, call through its interface.
  VOID *Interface = nullptr;
  Result.PpiLocated =
      !EFI_ERROR((*Services)->LocatePpi(Services, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface));
  if (!Result.PpiLocated) return Result;
  const auto *Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
  for (const Call &C : S.Calls) {
    Result.Calls.push_back(RunCall(P, C, Ppi, Trace));
    if (Result.Calls.back().Error) break;
  }
  return Result;
}

}  // namespace scenario
