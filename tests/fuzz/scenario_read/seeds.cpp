// Seeds: every scenario file of the project, as read with no settings and with one.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/support/seeds.h"

// Each .json file becomes two inputs in the harness's layout: a setting count, that many
// length-prefixed settings, then the document, which needs no length because it runs to the end.
FUZZ_SEEDS(scenario_read) {
  fuzz::SeedList Out;
  const std::filesystem::path Dir = std::filesystem::path(ISR_SOURCE_DIR) / "scenarios";
  for (const auto &Entry : std::filesystem::directory_iterator(Dir)) {
    if (Entry.path().extension() != ".json") continue;
    std::ifstream In(Entry.path(), std::ios::binary);
    const std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    Out.emplace_back(Entry.path().stem().string(), fuzz::Writer().U8(0).Put(Text).Data());
    // The suffix keeps the names apart: seeds are written under their names, so a repeated one
    // would overwrite the first.
    Out.emplace_back(Entry.path().stem().string() + "_setting",
                     fuzz::Writer().U8(1).Blob(std::string("keyboard.controller=false")).Put(Text).Data());
  }
  return Out;
}
