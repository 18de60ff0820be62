/*
 * Runs the module's entry and then its PPI calls on one simulated platform, copying out what each
 * step left behind. RunBoot records the entry phase first, then hands the located interface to
 * RunCall for one call after another on the same Platform object. The machine's messages, history
 * and trace are cleared before each phase, while the keyboard, flash and SPI logs are cut at a
 * length noted beforehand. Reaching a limit becomes an error text and ends the boot early, with
 * the results so far still returned.
 */
#include "tools/scenario/boot.h"

#include <cstring>

#include "pch/config_table.h"
#include "recorder/debug_log.h"
#include "recovery/is_recovery.h"
#include "sim/virtual_clock.h"

namespace scenario {

namespace {
constexpr uint32_t MCHBAR_ENABLE = 1;
constexpr uint32_t SPI_BLOCK_SIZE = 0x1000;

CmosBank UpperCmos(sim::RtcCmos &Rtc) {
  CmosBank Bank{};
  for (size_t I = 0; I < Bank.size(); I++) Bank[I] = Rtc.Upper(static_cast<uint8_t>(I));
  return Bank;
}

// Runs Step; a machine limit reached on the way is the step's error. The access limit is
// named as the scenario wrote it.
template <class F>
std::optional<std::string> Guarded(F Step, const std::string &AccessLimit) {
  // Only these two limits become text; another exception passes on to RunBoot's caller.
  try {
    Step();
  } catch (const sim::AccessLimitReached &) {
    return "did not finish: the call reached its access_limit of " + AccessLimit + " hardware accesses";
  } catch (const sim::ClockLimitReached &E) {
    return std::string("did not finish: ") + E.what();
  }
  return std::nullopt;
}

// Copies a log from index First on: of 5 entries with First 3, the last 2. The clamp makes a log
// shorter than First give an empty result, not an iterator past its end.
template <class T>
std::vector<T> From(const std::vector<T> &All, size_t First) {
  return std::vector<T>(All.begin() + static_cast<std::ptrdiff_t>(std::min(First, All.size())), All.end());
}

// The keys of the PCH configuration HOBs, read from the HOB list as the module finds it.
std::vector<uint32_t> PchConfigKeys(const bench::Workbench &Bench) {
  std::vector<uint32_t> Keys;
  for (const EFI_HOB_GENERIC_HEADER *Hob : Bench.Hobs()) {
    if (Hob->HobType != EFI_HOB_TYPE_GUID_EXTENSION) continue;
    const auto *Guid = reinterpret_cast<const EFI_HOB_GUID_TYPE *>(Hob);
    // The length must cover the GUID header and the 4-byte key behind it, or the copy below would
    // read past the HOB.
    if (!(Guid->Name == PCH_CONFIG_HOB_GUID) || Hob->HobLength < sizeof(*Guid) + sizeof(UINT32)) continue;
    UINT32 Key;
    std::memcpy(&Key, Guid + 1, sizeof(Key));
    Keys.push_back(Key);
  }
  return Keys;
}

sim::AccessNames NamesOf(Platform &P) {
  sim::AccessNames Names;
  // Bit 0 of the register is the enable flag, not address: 0xFED10001 gives the base 0xFED10000.
  Names.AddBlock(sim::AccessNames::Block::MchBar, P.Pch().Host().Get32(sim::HostBridge::MCHBAR) & ~MCHBAR_ENABLE,
                 sim::MchBarBlock::SIZE);
  Names.AddBlock(sim::AccessNames::Block::Flash, P.FlashPart().Base(), P.FlashPart().Size());
  if (P.Spi().RegisterBase() != 0) Names.AddBlock(sim::AccessNames::Block::Spi, P.Spi().RegisterBase(), SPI_BLOCK_SIZE);
  return Names;
}

// Times of the call's events from the call's start.
std::vector<sim::Event> EventsFrom(const sim::Timeline &T, uint64_t Start) {
  // Times are unsigned, so the history must hold no event older than Start, which would wrap to a
  // huge time. With Start 1000, an event at 1250 becomes 250.
  std::vector<sim::Event> Out = T.Events();
  for (sim::Event &E : Out) {
    E.Time -= Start;
    E.LastTime -= Start;
  }
  return Out;
}

CallResult RunCall(Platform &P, const Call &C, const IS_RECOVERY_PPI *Ppi, bool Trace, const std::string &AccessLimit) {
  CallResult R;
  P.BeginCall(C);
  sim::Machine &M = P.Machine();
  bench::Workbench &Bench = P.Bench();
  // Noted after BeginCall, so that accesses it may log stay out of the call's share.
  const size_t Keyboard = P.Keyboard() ? P.Keyboard()->Log().size() : 0;
  const size_t Flash = P.FlashPart().Reads().size();
  const size_t Cycles = P.Spi().CycleLog().size();
  const uint64_t Start = P.Clock().Now();
  R.CmosBefore = UpperCmos(P.Cmos());
  R.PchConfigKeys = PchConfigKeys(Bench);
  M.ClearMessages();
  M.ClearHistory();
  M.ClearTrace();
  M.SetTracing(Trace);
  Bench.ClearCalls();

  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  // When a limit is reached the assignment never happens and Status keeps its initial EFI_SUCCESS,
  // so Error must be checked first.
  R.Error = Guarded([&] { R.Status = Ppi->IsRecovery(Services, &R.BootPath); }, AccessLimit);

  M.SetTracing(false);
  R.Trace = M.Trace();
  M.ClearTrace();
  R.Messages = M.Messages();
  R.Records = Bench.Calls();
  R.RecordsLost = Bench.CallsLost();
  R.Events = EventsFrom(M.History(), Start);
  R.EventsDropped = M.History().Dropped();
  R.Names = NamesOf(P);
  R.Traced = Trace;
  if (sim::KeyboardController *Kbc = P.Keyboard()) {
    R.KeyboardPresent = true;
    R.KeyboardAccesses = From(Kbc->Log(), Keyboard);
    R.KeyboardCommandByte = P.SettledCommandByte();
  }
  R.FlashReads = From(P.FlashPart().Reads(), Flash);
  R.SpiCycles = From(P.Spi().CycleLog(), Cycles);
  R.FlashSize = P.FlashPart().Size();
  R.CmosAfter = UpperCmos(P.Cmos());
  return R;
}
}  // namespace

BootResult RunBoot(const Scenario &S, FlashContent Flash, bool Trace) {
  Platform P(S, std::move(Flash));
  sim::Machine &M = P.Machine();
  M.SetClock(&P.Clock());
  M.KeepHistory(true);
  bench::Workbench &Bench = P.Bench();
  BootResult Result;
  Result.CmosBefore = UpperCmos(P.Cmos());
  M.ClearTrace();
  M.SetTracing(Trace);
  M.ClearHistory();
  M.ClearMessages();
  const uint64_t Start = P.Clock().Now();
  // Lines other modules' entries would have logged, through the module's own sink.
  for (const std::string &Line : S.EntryLines) DebugLog(LOG_INFO, "%a\n", Line.c_str());
  // Marks where the entry lines' messages end: if they left 2, EntryMessages starts at index 2.
  const size_t Lines = M.Messages().size();
  Result.EntryLines = M.Messages();

  const EFI_PEI_SERVICES **Services = Bench.PeiServices();
  Result.EntryError = Guarded([&] { Result.EntryStatus = ModuleEntry(nullptr, Services); }, S.AccessLimitText);
  Result.EntryMessages = From(M.Messages(), Lines);
  Result.EntryRecords = Bench.Calls();
  Result.CmosAfterEntry = UpperCmos(P.Cmos());
  Result.EntryTrace = M.Trace();
  Result.EntryEvents = EventsFrom(M.History(), Start);
  Result.EntryEventsDropped = M.History().Dropped();
  Result.Names = NamesOf(P);
  Result.Traced = Trace;
  if (Result.EntryError) return Result;

  // Another module's view: find the PPI by its GUID, call through its interface.
  VOID *Interface = nullptr;
  // EntryRecords is already copied and RunCall clears the records, so this lookup shows up in
  // neither the entry's nor a call's.
  Result.PpiLocated =
      !EFI_ERROR((*Services)->LocatePpi(Services, &IS_RECOVERY_PPI_GUID, 0, nullptr, &Interface));
  if (!Result.PpiLocated) return Result;
  const auto *Ppi = static_cast<const IS_RECOVERY_PPI *>(Interface);
  for (const Call &C : S.Calls) {
    Result.Calls.push_back(RunCall(P, C, Ppi, Trace, S.AccessLimitText));
    // The call that failed stays as the last element, so Calls can be shorter than S.Calls.
    if (Result.Calls.back().Error) break;
  }
  return Result;
}

}  // namespace scenario
