/*
 * Runs QEMU as a child process on files in a temporary directory and collects its console through
 * a pipe. The constructor writes the files, forks, and connects the monitor socket if asked.
 * WaitForLine and Finish both pull text through ReadSome into one growing buffer, so what one
 * reads the other still has. Finish reaps the child and gives its exit status; the destructor
 * kills a child that was not finished and removes the directory.
 */
#include "tools/qemu/qemu_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace qemu {
namespace {

constexpr const char *QEMU = "qemu-system-i386";

void WriteFile(const std::string &Path, const void *Data, size_t Size) {
  std::ofstream Out(Path, std::ios::binary);
  Out.write(static_cast<const char *>(Data), static_cast<std::streamsize>(Size));
  if (!Out) throw std::runtime_error("cannot write " + Path);
}

std::vector<std::string> CommandLine(const QemuOptions &Options, const std::string &Directory) {
  std::vector<std::string> Args = {QEMU, "-machine", "q35" + Options.MachineOptions,
                                   "-accel", "tcg", "-m", "64", "-nodefaults", "-no-user-config",
                                   "-bios", Directory + "/flash.rom", "-display", "none",
                                   "-serial", "none", "-rtc", "base=" + Options.RtcBase,
                                   "-chardev", "stdio,id=console",
                                   "-device", "isa-debugcon,iobase=0x402,chardev=console",
                                   "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-no-reboot"};
  // QEMU listens on the socket but does not hold the guest back for a client, so the boot may
  // already be running when ConnectMonitor gets through.
  Args.insert(Args.end(), {"-monitor", Options.Monitor
                                           ? "unix:" + Directory + "/monitor,server=on,wait=off"
                                           : "none"});
  if (Options.SecondRtc) Args.insert(Args.end(), {"-device", "mc146818rtc,iobase=0x72"});
  int Index = 0;
  for (const auto &[Name, Contents] : Options.Files) {
    // The contents go to numbered files because fw_cfg names may hold slashes; the real name is
    // passed on the command line.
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
    // Both streams go into the pipe, so QEMU's own error messages end up in the console text too.
    dup2(Pipe[1], STDOUT_FILENO);
    dup2(Pipe[1], STDERR_FILENO);
    const int Null = open("/dev/null", O_RDONLY);
    dup2(Null, STDIN_FILENO);
    close(Pipe[0]);
    std::vector<char *> Argv;
    for (const std::string &Arg : Args) Argv.push_back(const_cast<char *>(Arg.c_str()));
    Argv.push_back(nullptr);
    execvp(Argv[0], Argv.data());
    // Reached only when execvp failed. _exit skips the exit handlers and buffered output copied
    // from the parent, and Finish then returns 127.
    _exit(127);
  }
  // The parent must give up its write end, or reading would not see the end of the console when
  // QEMU exits.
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
    // Each try takes a fresh socket, since the state of one whose connect failed is unspecified.
    MonitorFd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (connect(MonitorFd, reinterpret_cast<sockaddr *>(&Address), sizeof(Address)) == 0) return;
    close(MonitorFd);
    MonitorFd = -1;
    std::this_thread::sleep_for(2ms);
  }
  throw std::runtime_error("the QEMU monitor socket did not open");
}

void QemuMachine::MonitorCommand(const std::string &Command) {
  const std::string Line = Command + "\n";
  // MSG_NOSIGNAL turns a closed connection into an error return; otherwise SIGPIPE would end this
  // process.
  if (MonitorFd < 0 || send(MonitorFd, Line.data(), Line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(Line.size())) {
    throw std::runtime_error("cannot send to the QEMU monitor");
  }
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
