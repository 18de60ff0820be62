/*
 * Boots the emulated machine with a test's options and parses its console, and replays the same
 * entry lines on the machine model so both CMOS banks can be compared.
 */
#include "tests/e2e/scenario.h"

#include "recorder/debug_log.h"
#include "sim/machine.h"
#include "sim/rtc_cmos.h"
#include "tests/support/emu_artifacts.h"

namespace e2e {

QemuOptions DefaultOptions(const char *Image) {
  QemuOptions Options;
  Options.Image = emu::ReadArtifact(Image);
  return Options;
}

QemuOptions EntryLineOptions(const std::vector<std::string> &Lines) {
  QemuOptions Options = DefaultOptions();
  Options.RtcBase = "2024-06-15T12:30:00";
  // Each line ends in a newline; with no lines the key is never created.
  for (const std::string &Line : Lines) Options.Files["opt/isr/entries"] += Line + "\n";
  return Options;
}

std::array<uint8_t, 256> ModelCmosAfter(const std::vector<std::string> &Lines) {
  sim::Machine M;
  sim::ScopedMachine Installed(M);
  sim::RtcCmos &Rtc = sim::AddRtcCmos(M);
  Rtc.SetTime(6, 15, 12, 30);  // the RtcBase of EntryLineOptions
  for (const std::string &Line : Lines) DebugLog(LOG_INFO, "%a\n", Line.c_str());
  // Indexes below 0x80 stay 0, as only the upper bank is copied.
  std::array<uint8_t, 256> Bank{};
  for (int Index = 0x80; Index < 0x100; Index++) Bank[Index] = Rtc.Upper(static_cast<uint8_t>(Index));
  return Bank;
}

Boot RunBoot(const QemuOptions &Options, const std::function<void(QemuMachine &)> &During) {
  QemuMachine Machine(Options);
  if (During) During(Machine);
  // During needs the machine before it finishes; the output is read only after Finish returns.
  const int Status = Machine.Finish();
  return {Status, ParseBootReport(Machine.Output()), Machine.Output()};
}

}  // namespace e2e
