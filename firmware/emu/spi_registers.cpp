// The SPI controller's register block as the module finds it on this machine. The q35
// machine has no function 00:1f.5: its configuration space reads all ones, so the
// module takes memory space as enabled and BAR0 as 0xFFFFF000, which lies in this
// image. The image holds there the registers of a controller whose last read cycle
// failed: cycle done and cycle error set, the data registers still holding "_FVH" from
// an earlier good read, the BIOS region at linear 0. A volume below the memory-mapped
// window thus cannot be read on this machine, and the stale "_FVH" must not pass for
// its header.
#include "pei/pi_types.h"

namespace {
constexpr UINT32 HSFSTS_CTL_FDONE_FCERR = 0x00000003;
constexpr UINT32 STALE_FDATA0 = 0x4856465F;  // "_FVH"
constexpr UINT32 REGISTER_BLOCK_WORDS = 0x5C / sizeof(UINT32);  // up to FREG1
}  // namespace

// Word offsets: 1 HSFSTS_CTL, 2 FADDR, 4 FDATA0, 22 FREG1.
extern "C" __attribute__((section(".spi_registers"), used))
const UINT32 EmuSpiRegisters[REGISTER_BLOCK_WORDS] = {0, HSFSTS_CTL_FDONE_FCERR, 0, 0, STALE_FDATA0};
