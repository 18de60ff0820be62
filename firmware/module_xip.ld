/* The module alone, linked to execute in place at a fixed flash address. The address is
   given on the command line (--defsym=FLASH_BASE=...). */
SECTIONS
{
  . = FLASH_BASE;
  .text : { *(.text.unlikely .text.unlikely.*) *(.text .text.*) }
  .rodata : { *(.rodata .rodata.*) }
  INCLUDE no_writable.ld
}
