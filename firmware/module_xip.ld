/* The module alone, linked to execute in place in a 64 KB flash window at a fixed
   address, given on the command line (--defsym=FLASH_BASE=...). The linker fails on
   any byte that falls outside the window. */
MEMORY
{
  FLASH (rx) : ORIGIN = FLASH_BASE, LENGTH = 64K
}
SECTIONS
{
  .text : { *(.text.unlikely .text.unlikely.*) *(.text .text.*) } > FLASH
  .rodata : { *(.rodata .rodata.*) } > FLASH
  INCLUDE no_writable.ld
}
