#include "tools/qemu/qemu_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace qemu {
namespace {

constexpr const char *QEMU = "qemu-system-i386";
// One instruction every 2^6 ns of virtual time: a PM-timer poll loop of a dozen
// instructions then reads the port about every 0.8 us, as a port read on an LPC bus
// takes. sleep=off: time never runs on while the processor is halted, and with no
// timer of the guest armed (no PIT) it stands still then.
constexpr const char *VIRTUAL_TIME = "shift=6,sleep=off";
// A key no keyboard has (QEMU's key number 0): pressed and released, it only takes time.
constexpr int NO_KEY = 0;

void WriteFile(const std::string &Path, const void *Data, size_t Size) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(static_cast<const char *>(Data), static_cast<std::streamsize>(Size));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

std::vector<std::string> CommandLine(const QemuOptions &Options, const std::string &Directory) {
  std::vector<std::string> Args = {QEMU, "-machine", "q35,pit=off" + Options.MachineOptions,
                                   "-accel", "tcg", "-icount", VIRTUAL_TIME, "-m", "64", "-nodefaults", "-no-user-config",
                                   "-bios", Directory + "/flash.rom", "-display", "none",
                                   "-serial", "none", "-rtc", "base=" + Options.RtcBase,
                                   "-chardev", "stdio,id=console",
                                   "-device", "isa-debugcon,iobase=0x402,chardev=console",
                                   "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-no-reboot"};
  Args.insert(Args.end(), {"-monitor", "none"});
  if (Options.Monitor) Args.insert(Args.end(), {"-qmp", "unix:" + Directory + "/monitor,server=on,wait=off"});
  int Index = 0;
  for (const auto &[Name, Contents] : Options.Files) {
    const std::string Path = Directory + "/cfg" + std::to_string(Index++);
    WriteFile(Path, Contents.data(), Contents.size());
    Args.insert(Args.end(), {"-fw_cfg", "name=" + Name + ",file=" + Path});
  }
  return Args;
}

}  // namespace

QemuMachine::QemuMachine(const QemuOptions &Options) {
  char Template[] = "/tmp/isr-e2e-XXXXXX";
  if (mkdtemp(Template) == nullptr) throw std::runtime_error("mkdtemp failed");
  Directory = Template;
  WriteFile(Directory + "/flash.rom", Options.Image.data(), Options.Image.size());
  const std::vector<std::string> Args = CommandLine(Options, Directory);

  int Pipe[2];
  if (pipe(Pipe) != 0) throw std::runtime_error("pipe failed");
  Child = fork();
  if (Child == 0) {
    dup2(Pipe[1], STDOUT_FILENO);
    const int Errors = open((Directory + "/qemu.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(Errors, STDERR_FILENO);
    const int Null = open("/dev/null", O_RDONLY);
    dup2(Null, STDIN_FILENO);
    close(Pipe[0]);
    std::vector<char *> Argv;
    for (const std::string &Arg : Args) Argv.push_back(const_cast<char *>(Arg.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    _exit(127);
  }
  close(Pipe[1]);
  ConsoleFd = Pipe[0];
  if (Options.Monitor) ConnectMonitor();
}

QemuMachine::~QemuMachine() {
  // After Finish the child is already reaped and its number may belong to another process, so no
  // signal is sent then.
  if (!Ended && Child > 0) {
    kill(Child, SIGKILL);
    waitpid(Child, nullptr, 0);
  }
  if (ConsoleFd >= 0) close(ConsoleFd);
  if (MonitorFd >= 0) close(MonitorFd);
  std::filesystem::remove_all(Directory);
}

// QEMU opens the socket before the guest starts; it may take a moment to appear.
void QemuMachine::ConnectMonitor() {
  sockaddr_un Address{};
  Address.sun_family = AF_UNIX;
  std::strncpy(Address.sun_path, (Directory + "/monitor").c_str(), sizeof(Address.sun_path) - 1);
  const auto Deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < Deadline) {
    MonitorFd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(MonitorFd, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)) == 0) {
      // The greeting, then the handshake that opens command mode.
      if (ReadMessage(Deadline) && Execute("qmp_capabilities", nullptr, Deadline)) return;
      close(MonitorFd);
      MonitorFd = -1;
      return;
    }
    close(MonitorFd);
    MonitorFd = -1;
    siginfo_t Exit{};
    if (waitid(P_PID, static_cast<id_t>(Child), &Exit, WEXITED | WNOHANG | WNOWAIT) == 0 && Exit.si_pid != 0) return;
    std::this_thread::sleep_for(2ms);
  }
  // QEMU that ended at once (a bad option) has no socket; Finish tells its status.
}

std::string QemuMachine::Diagnostics() const {
  std::ifstream In(Directory + "/qemu.err");
  return std::string(std::istreambuf_iterator<char>(In), {});
}

std::optional<nlohmann::json> QemuMachine::ReadMessage(std::chrono::steady_clock::time_point Deadline) {
  for (;;) {
    const size_t End = MonitorInput.find('\n');
    if (End != std::string::npos) {
      const std::string Line = MonitorInput.substr(0, End);
      MonitorInput.erase(0, End + 1);
      nlohmann::json Message = nlohmann::json::parse(Line, nullptr, false);
      if (Message.is_discarded()) return std::nullopt;
      return Message;
    }
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    pollfd Poll{MonitorFd, POLLIN, 0};
    if (Left.count() <= 0 || poll(&Poll, 1, static_cast<int>(Left.count())) <= 0) return std::nullopt;
    char Buffer[4096];
    const ssize_t Count = read(MonitorFd, Buffer, sizeof(Buffer));
    if (Count <= 0) {
      MonitorClosed = true;
      return std::nullopt;
    }
    MonitorInput.append(Buffer, static_cast<size_t>(Count));
  }
}

std::optional<nlohmann::json> QemuMachine::Execute(const std::string &Command, const nlohmann::json &Arguments,
                                                   std::chrono::steady_clock::time_point Deadline) {
  if (MonitorFd < 0) {
    MonitorError = "no QMP connection";
    return std::nullopt;
  }
  nlohmann::json Request = {{"execute", Command}};
  if (!Arguments.is_null()) Request["arguments"] = Arguments;
  const std::string Line = Request.dump() + "\n";
  if (send(MonitorFd, Line.data(), Line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Line.size())) {
    return std::nullopt;
  }
  for (;;) {
    std::optional<nlohmann::json> Message = ReadMessage(Deadline);
    if (!Message) {
      MonitorError = Command + ": no answer";
      return std::nullopt;
    }
    if (Message->contains("return")) return (*Message)["return"];
    if (Message->contains("error")) {
      MonitorError = Command + ": " + (*Message)["error"].dump();
      return std::nullopt;
    }
    // Events ("RESUME", ...) and the greeting are not answers.
  }
}

bool QemuMachine::TypeAtStop(const std::vector<KeyStroke> &Strokes, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  const nlohmann::json Registers = {{"command-line", "info registers"}};
  for (;;) {
    const std::optional<nlohmann::json> Text = Execute("human-monitor-command", Registers, Deadline);
    if (!Text || !Text->is_string()) return false;
    if (Text->get<std::string>().find("HLT=1") != std::string::npos) break;
    std::this_thread::sleep_for(1ms);
  }
  // The processor shows halted before its thread has counted the instructions of its
  // last slice into the virtual clock; stopping the machine waits for that thread to
  // park, so the strokes below start at the halt's own time. It stays halted on cont.
  if (!Execute("stop", nullptr, Deadline) || !Execute("cont", nullptr, Deadline)) return false;
  for (const KeyStroke &Stroke : Strokes) {
    nlohmann::json Keys = nlohmann::json::array();
    if (Stroke.Keys.empty()) Keys.push_back({{"type", "number"}, {"data", NO_KEY}});
    for (const std::string &Key : Stroke.Keys) Keys.push_back({{"type", "qcode"}, {"data", Key}});
    // A hold time of 0 would be QEMU's default.
    const nlohmann::json Arguments = {{"keys", Keys}, {"hold-time", std::max<uint32_t>(Stroke.HoldMs, 1)}};
    if (!Execute("send-key", Arguments, Deadline)) return false;
  }
  // The machine may run to its end and QEMU close the socket before the answer.
  return Execute("inject-nmi", nullptr, Deadline).has_value() || MonitorClosed;
}

// Appends what the console has to Console; false once QEMU has closed it or the
// deadline passed.
bool QemuMachine::ReadSome(std::chrono::steady_clock::time_point Deadline) {
  const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
      Deadline - std::chrono::steady_clock::now());
  if (Left.count() <= 0) return false;
  pollfd Poll{ConsoleFd, POLLIN, 0};
  if (poll(&Poll, 1, static_cast<int>(Left.count())) <= 0) return false;
  char Buffer[4096];
  const ssize_t Count = read(ConsoleFd, Buffer, sizeof(Buffer));
  // Zero means the write end is closed, which is how the end of QEMU shows up here.
  if (Count <= 0) return false;
  Console.append(Buffer, static_cast<size_t>(Count));
  return true;
}

// Scanned is kept between calls, so each complete line is examined once and a second wait for the
// same prefix finds a later line. A line still without its newline stays unexamined until more
// text arrives. Buffered lines are checked before the deadline is.
bool QemuMachine::WaitForLine(const std::string &Prefix, std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  for (;;) {
    size_t End;
    while ((End = Console.find('\n', Scanned)) != std::string::npos) {
      const bool Found = Console.compare(Scanned, Prefix.size(), Prefix) == 0;
      Scanned = End + 1;
      if (Found) return true;
    }
    if (!ReadSome(Deadline)) return false;
  }
}

int QemuMachine::Finish(std::chrono::milliseconds Timeout) {
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  // Reading to the end first keeps QEMU from blocking on a full pipe while it is waited for.
  while (ReadSome(Deadline)) {
  }
  int WaitStatus = 0;
  // The console can close slightly before the process is gone, so the child is polled until the
  // same deadline. Past it the child is killed and reaped, and the status is -1.
  while (waitpid(Child, &WaitStatus, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= Deadline) {
      kill(Child, SIGKILL);
      waitpid(Child, &WaitStatus, 0);
      Ended = true;
      return Status = -1;
    }
    std::this_thread::sleep_for(1ms);
  }
  Ended = true;
  // A child ended by a signal also gives -1, which no normal exit status can equal.
  Status = WIFEXITED(WaitStatus) ? WEXITSTATUS(WaitStatus) : -1;
  return Status;
}

}  // namespace qemu
