// Boots the emulated machine's flash image in QEMU (q35, software emulation, no
// display) for one scenario: fw_cfg files, machine options, a second RTC chip, a
// monitor socket for sendkey. The debug console (the module's messages and the image's
// report) is read live from QEMU's standard output; every wait has a time bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qemu {

using namespace std::chrono_literals;

struct QemuOptions {
  std::vector<uint8_t> Image;                // the flash image to boot
  std::map<std::string, std::string> Files;  // fw_cfg file name -> contents
  std::string MachineOptions;                // appended to "-machine q35", e.g. ",i8042=off"
  bool SecondRtc = false;                    // a second RTC chip at 0x72 (upper CMOS bank)
  std::string RtcBase = "2024-06-15T12:30:00";
  bool Monitor = false;                      // a monitor on a UNIX socket
};

class QemuMachine {
 public:
  explicit QemuMachine(const QemuOptions &Options);
  ~QemuMachine();
  QemuMachine(const QemuMachine &) = delete;
  QemuMachine &operator=(const QemuMachine &) = delete;

  // Reads the console until a line starting with Prefix has arrived; false when QEMU
  // ended or the time ran out first.
  bool WaitForLine(const std::string &Prefix, std::chrono::milliseconds Timeout = 10s);
  // Sends one command to the monitor (Monitor must be set).
  void MonitorCommand(const std::string &Command);
  // Reads the console until QEMU exits; kills it when Timeout runs out. Answers QEMU's
  // exit status, or -1 when it had to be killed or died of a signal.
  int Finish(std::chrono::milliseconds Timeout = 20s);

  const std::string &Output() const { return Console; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point Deadline);
  void ConnectMonitor();

  std::string Directory;
  pid_t Child = -1;
  int ConsoleFd = -1;
  int MonitorFd = -1;
  bool Ended = false;
  int Status = -1;
  std::string Console;
  size_t Scanned = 0;
};

}  // namespace qemu
