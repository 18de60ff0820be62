// Writes the seed corpus of every harness: fuzz_seeds DIR gives DIR/<harness>/<seed>.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/support/seeds.h"

// Walks the registry that FUZZ_SEEDS fills during static initialization, so linking in a seeds
// file is enough to get its corpus written, and stops at the first failure it sees.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path Root = argv[1];
  for (const auto &[Harness, Make] : fuzz::SeedMakers()) {
    const std::filesystem::path Dir = Root / Harness;
    // Clearing first drops seeds since renamed or removed, along with anything else kept in that
    // harness's directory.
    std::filesystem::remove_all(Dir);
    std::filesystem::create_directories(Dir);
    for (const auto &[Name, Data] : Make()) {
      std::ofstream Out(Dir / Name, std::ios::binary);
      Out.write(reinterpret_cast<const char *>(Data.data()), static_cast<std::streamsize>(Data.size()));
      if (!Out) {
        std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", (Dir / Name).c_str());
        return 1;
      }
    }
  }
  return 0;
}
