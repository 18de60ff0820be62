/* Shared tail of the flash link scripts. Code executes in place from flash, so any
   writable or constructor section is an error: each is gathered into an output section
   of its own, in the script's FLASH region, and must come out empty. Tables of function
   addresses stay in .rodata because the objects are built without PIC. */
.data : { *(.data .data.* .gnu.linkonce.d.*) *(.data.rel.ro .data.rel.ro.*) } > FLASH
.bss : { *(.bss .bss.* .gnu.linkonce.b.*) *(COMMON) } > FLASH
.init_array : { *(.init_array .init_array.*) *(.ctors .ctors.*) *(.preinit_array) } > FLASH
.fini_array : { *(.fini_array .fini_array.*) *(.dtors .dtors.*) } > FLASH
.got : { *(.got) *(.got.plt) *(.igot .igot.plt) *(.plt .iplt) } > FLASH
.rel.dyn : { *(.rel.*) *(.rela.*) } > FLASH

ASSERT(SIZEOF(.data) == 0, "flash image: .data holds bytes (writable data in code that executes in place)")
ASSERT(SIZEOF(.bss) == 0, "flash image: .bss holds bytes (writable data in code that executes in place)")
ASSERT(SIZEOF(.init_array) == 0, "flash image: .init_array holds bytes (static constructors)")
ASSERT(SIZEOF(.fini_array) == 0, "flash image: .fini_array holds bytes (static destructors)")
ASSERT(SIZEOF(.got) == 0, "flash image: .got holds bytes (position-independent code)")
ASSERT(SIZEOF(.rel.dyn) == 0, "flash image: dynamic relocations")

/DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.interp) *(.dynamic) *(.dynsym) *(.dynstr) *(.hash) *(.gnu.hash) }
