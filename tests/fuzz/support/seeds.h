// Seed corpora: each harness registers a function that builds its seeds, and the
// fuzz_seeds program writes them to <dir>/<harness>/<name>.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/support/fuzz_bytes.h"

namespace fuzz {

using SeedList = std::vector<std::pair<std::string, Bytes>>;
using SeedMaker = std::function<SeedList()>;

inline std::map<std::string, SeedMaker> &SeedMakers() {
  static std::map<std::string, SeedMaker> Makers;
  return Makers;
}

struct RegisterSeeds {
  RegisterSeeds(const char *Harness, SeedMaker Maker) { SeedMakers()[Harness] = std::move(Maker); }
};

}  // namespace fuzz

#define FUZZ_SEEDS(Harness)                                                        \
  static fuzz::SeedList Harness##_seeds();                                         \
  static const fuzz::RegisterSeeds Harness##_registered(#Harness, Harness##_seeds); \
  static fuzz::SeedList Harness##_seeds()
