/* The emulated machine's code: start-up, Foundation, report code and the module, linked
   to execute in place from FLASH_BASE to the top of the 4 GB address space (the flash
   window, a memory region: the linker fails on any byte outside it). The reset code must
   lie in the last 64 KB (the real-mode segment the processor starts in); the reset
   vector fills the last 16 bytes. RAM needs no set-up on the emulated machine. */
MEMORY
{
  FLASH (rx) : ORIGIN = FLASH_BASE, LENGTH = 0x100000000 - FLASH_BASE
}
SECTIONS
{
  .text : { *(.text.unlikely .text.unlikely.*) *(.text .text.*) } > FLASH
  .rodata : { *(.rodata .rodata.*) } > FLASH
  /* Where the module looks for the SPI controller's registers (firmware/emu/spi_registers.cpp). */
  .spi_registers 0xFFFFF000 : { KEEP(*(.spi_registers)) } > FLASH
  .reset16 0xFFFFFF80 : { KEEP(*(.reset16)) } > FLASH
  .resetvector 0xFFFFFFF0 : { KEEP(*(.resetvector)) } > FLASH
  ASSERT(. == 0x100000000, "the reset vector must end the 4 GB address space")
  ASSERT(ADDR(.spi_registers) >= ADDR(.rodata) + SIZEOF(.rodata), "code overlaps the SPI registers")
  ASSERT(ADDR(.reset16) >= ADDR(.spi_registers) + SIZEOF(.spi_registers), "SPI registers overlap the reset code")
  INCLUDE no_writable.ld
}
/* Offsets within the real-mode segment at 0xFFFF0000, for 16-bit addressing. */
GdtDescriptorOffset = GdtDescriptor & 0xFFFF;
