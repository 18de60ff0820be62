// Names of the hardware the module reaches, for traces: the PCI function and register
// of a configuration-space address ("00:1f.0 +0xDC BIOS control"), the device behind a
// port ("8042 status"), and the register block a memory address falls in ("MCHBAR
// +0x7A74", "sideband port 0x6D +0xC210", "SPI +0x08 FADDR"). Blocks whose place the
// platform decides (the flash window, MCHBAR, the SPI registers) are added by whoever
// built it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/host_bus.h"

namespace sim {

class AccessNames {
 public:
  enum class Block : uint8_t { Flash, MchBar, Spi, Sideband };
  AccessNames();
  void AddBlock(Block Kind, uint32_t Base, uint64_t Size);

  // Empty when nothing is known at the address.
  std::string Name(BusSpace Space, bool IsRead, uint32_t Address) const;

 private:
  struct Placed {
    Block Kind;
    uint32_t Base;
    uint64_t Size;
  };
  std::string MemoryName(uint32_t Address) const;
  std::vector<Placed> Blocks;
};

}  // namespace sim
