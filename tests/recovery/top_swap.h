// The top-swap strap as the recovery tests see it: the BIOS control register of the LPC
// bridge (00:1f.0) and of the SPI controller (80:1f.5) through ECAM, and the messages the
// module prints when it reads the bit.
#pragma once

#include <cstdint>
#include <string>

#include "sim/pci.h"

constexpr uint16_t BIOS_CONTROL = 0xDC;
constexpr sim::PciLocation LPC_BUS0 = {0, 0x00, 31, 0};
constexpr sim::PciLocation SPI_BUS80 = {0, 0x80, 31, 5};
constexpr uint32_t BIOS_CONTROL_BUS0 = 0xC00F80DC;
constexpr uint32_t BIOS_CONTROL_BUS80 = 0xC80FD0DC;

inline const std::string TOP_SWAP_MESSAGE = "[RecoveryWhenTopSwap] TopSwap on, enter recovery mode\r\n";
inline const std::string CALLING_MESSAGE = "IsTopSwapRecovery: Calling KelIsTopSwapOn\r\n";
