// Seeds: the platform's shapes: FV_NETWORK in the window with marked areas, one damaged;
// FV_NETWORK below the window through the controller with memory space off or on, slow,
// busy with another cycle, or erroring; a Signature field across a 256-byte boundary; a
// base near 4 GB; no PCD PPI.
#include "tests/fuzz/support/seeds.h"

namespace {
struct V {
  uint8_t Kind;
  uint32_t Value;
  uint8_t Marks;
};
fuzz::Bytes Case(uint8_t Setup, uint8_t Pcd, V Network, std::vector<V> Areas) {
  fuzz::Writer W;
  W.U8(Setup).U16(0).U8(3).U8(20).U8(Pcd);
  W.U8(Network.Kind).U32(Network.Value).U8(Network.Marks);
  W.U8(static_cast<uint8_t>(Areas.size()));
  for (const V &A : Areas) W.U8(A.Kind).U32(A.Value).U8(A.Marks);
  return W.U8(0).Data();
}
}  // namespace

FUZZ_SEEDS(fv_check) {
  fuzz::SeedList Out;
  Out.emplace_back("window", Case(0, 0, {0, 0x100, 1}, {{0, 0x4000, 9}, {0, 0x8000, 9}, {1, 0, 0}}));
  Out.emplace_back("damaged_area", Case(0, 0, {0, 0x100, 1}, {{0, 0x4000, 9}, {0, 0x8000, 8}, {0, 0x9000, 8}}));
  Out.emplace_back("spi_memory_off", Case(0, 0, {2, 0x6000, 1}, {{2, 0x7000, 9}}));
  Out.emplace_back("spi_memory_on_busy", Case(1 | 8, 0, {2, 0x6000, 1}, {}));
  Out.emplace_back("spi_cycle_error", Case(0xE0, 0, {2, 0x6000, 1}, {}));
  Out.emplace_back("spi_page_boundary", Case(0, 0, {2, 0x60FE, 1}, {{2, 0x61FF, 9}}));
  Out.emplace_back("near_4gb", Case(0, 0, {3, 0xFFFFFFD8, 1}, {{3, 0xFFFFFFD4, 9}}));
  Out.emplace_back("no_pcd", Case(0, 7, {1, 0, 0}, {{0, 0x200, 9}}));
  return Out;
}
