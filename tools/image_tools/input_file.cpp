#include "tools/image_tools/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/image_tools/image_error.h"

namespace image_tools {

namespace {

std::string TypeName(mode_t Mode) {
  if (S_ISDIR(Mode)) return "a directory";
  if (S_ISFIFO(Mode)) return "a FIFO";
  if (S_ISCHR(Mode)) return "a character device";
  if (S_ISBLK(Mode)) return "a block device";
  if (S_ISSOCK(Mode)) return "a socket";
  return "not a plain file";
}

void RefuseByStat(const std::string &Path, const struct stat &S, uint64_t MaxSize) {
  if (!S_ISREG(S.st_mode)) throw InputError(Path + ": " + TypeName(S.st_mode) + ", not a regular file");
  if (static_cast<uint64_t>(S.st_size) > MaxSize) {
    throw InputError(Path + ": " + Hex(static_cast<uint64_t>(S.st_size)) + " bytes, more than the " +
                     Hex(MaxSize) + " this input can be");
  }
}

[[noreturn]] void Failed(const std::string &Path, const char *What) {
  throw InputError(Path + ": cannot " + What + ": " + std::strerror(errno));
}

class Descriptor {
 public:
  explicit Descriptor(int Fd) : Fd(Fd) {}
  ~Descriptor() { close(Fd); }
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int Get() const { return Fd; }

 private:
  int Fd;
};

}  // namespace

std::vector<uint8_t> ReadInputFile(const std::string &Path, uint64_t MaxSize) {
  struct stat Before {};
  if (stat(Path.c_str(), &Before) != 0) Failed(Path, "read");
  RefuseByStat(Path, Before, MaxSize);
  // Non-blocking, so that a file swapped for a FIFO since the stat cannot hang the open;
  // the descriptor is checked again.
  const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (Fd < 0) Failed(Path, "open");
  const Descriptor File(Fd);
  struct stat Opened {};
  if (fstat(File.Get(), &Opened) != 0) Failed(Path, "read");
  RefuseByStat(Path, Opened, MaxSize);
  std::vector<uint8_t> Bytes(static_cast<size_t>(Opened.st_size));
  size_t Done = 0;
  while (Done < Bytes.size()) {
    const ssize_t Got = read(File.Get(), Bytes.data() + Done, Bytes.size() - Done);
    if (Got < 0 && errno == EINTR) continue;
    if (Got < 0) Failed(Path, "read");
    if (Got == 0) throw InputError(Path + ": ended at " + Hex(Done) + " while being read");
    Done += static_cast<size_t>(Got);
  }
  return Bytes;
}

}  // namespace image_tools
