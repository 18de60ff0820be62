#include "tests/e2e/scenario.h"

#include "tests/support/emu_artifacts.h"

namespace e2e {

QemuOptions DefaultOptions(const char *Image) {
  QemuOptions Options;
  Options.Image = emu::ReadArtifact(Image);
  return Options;
}

Boot RunBoot(const QemuOptions &Options, const std::function<void(QemuMachine &)> &During) {
  QemuMachine Machine(Options);
  if (During) During(Machine);
  const int Status = Machine.Finish();
  return {Status, ParseBootReport(Machine.Output()), Machine.Output()};
}

}  // namespace e2e
