// Runs a harness over files, without libFuzzer: the regression replay of the plain and
// sanitizer builds. Arguments are files or directories (each file in them, sorted);
// a directory that does not exist is skipped. A failing input aborts in the harness.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size);

namespace {
void RunFile(const std::filesystem::path &File) {
  std::ifstream In(File, std::ios::binary);
  std::vector<uint8_t> Data((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  std::fprintf(stderr, "replay %s (%zu bytes)\n", File.c_str(), Data.size());
  // A copy of exactly the input's size, as libFuzzer gives it, so over-reads show.
  std::vector<uint8_t> Exact(Data);
  LLVMFuzzerTestOneInput(Exact.empty() ? nullptr : Exact.data(), Exact.size());
}
}  // namespace

int main(int argc, char **argv) {
  size_t Count = 0;
  for (int I = 1; I < argc; I++) {
    const std::filesystem::path Path = argv[I];
    if (std::filesystem::is_directory(Path)) {
      std::vector<std::filesystem::path> Files;
      for (const auto &Entry : std::filesystem::directory_iterator(Path)) {
        if (Entry.is_regular_file()) Files.push_back(Entry.path());
      }
      std::sort(Files.begin(), Files.end());
      for (const auto &File : Files) RunFile(File), Count++;
    } else if (std::filesystem::exists(Path)) {
      RunFile(Path);
      Count++;
    }
  }
  std::fprintf(stderr, "replayed %zu inputs\n", Count);
  return 0;
}
