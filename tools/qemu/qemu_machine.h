// Boots the emulated machine's flash image in QEMU (q35, software emulation, no
// display) for one scenario: fw_cfg files, machine options, the RTC's start time, a QMP
// monitor on a UNIX socket. The machine runs on virtual time: the PM timer and the
// keyboard queue follow executed instructions, never the host's clock, so a busy host
// changes no figure the image reports. The debug console (the module's messages and the
// image's report) is read live from QEMU's standard output, its diagnostics apart;
// every wait has a time bound.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/qemu/key_stroke.h"

namespace qemu {

using namespace std::chrono_literals;

struct QemuOptions {
  std::vector<uint8_t> Image;                // the flash image to boot
  std::map<std::string, std::string> Files;  // fw_cfg file name -> contents
  std::string MachineOptions;                // appended to "-machine q35,pit=off", e.g. ",i8042=off"
  std::string RtcBase = "2024-06-15T12:30:00";
  bool Monitor = false;                      // a QMP monitor on a UNIX socket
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
  // At a stop the image announced ("EMU: call N stops for the host"): waits until the
  // processor is halted there, queues Strokes on the virtual clock and wakes the
  // machine. false when QEMU ended (or the time ran out) first.
  bool TypeAtStop(const std::vector<KeyStroke> &Strokes, std::chrono::milliseconds Timeout = 10s);
  // Reads the console until QEMU exits; kills it when Timeout runs out. Answers QEMU's
  // exit status, or -1 when it had to be killed or died of a signal.
  int Finish(std::chrono::milliseconds Timeout = 20s);

  const std::string &Output() const { return Console; }
  // What QEMU itself wrote on its standard error.
  std::string Diagnostics() const;
  // Why the last monitor command failed.
  const std::string &MonitorFailure() const { return MonitorError; }

 private:
  bool ReadSome(std::chrono::steady_clock::time_point Deadline);
  void ConnectMonitor();
  // One QMP command; its "return" value, or nothing when QEMU answered with an error,
  // closed the socket or did not answer in time.
  std::optional<nlohmann::json> Execute(const std::string &Command, const nlohmann::json &Arguments,
                                        std::chrono::steady_clock::time_point Deadline);
  std::optional<nlohmann::json> ReadMessage(std::chrono::steady_clock::time_point Deadline);

  std::string Directory;
  pid_t Child = -1;
  int ConsoleFd = -1;
  int MonitorFd = -1;
  bool Ended = false;
  int Status = -1;
  std::string Console;
  size_t Scanned = 0;
  std::string MonitorInput;
  std::string MonitorError;
  bool MonitorClosed = false;  // QEMU closed the socket
};

}  // namespace qemu
