/* First instructions of the emulated machine. The processor starts in real mode at
   0xFFFFFFF0 with CS based at 0xFFFF0000; this code loads a flat GDT, enters 32-bit
   protected mode with flat 4 GB code and data segments, sets the stack at the top of
   the RAM area the image owns, and calls EmuMain, which never returns. */

#define CODE_SELECTOR 0x08
#define DATA_SELECTOR 0x10
#define CR0_PE 0x00000001

  .section .reset16, "ax"
  .code16
  .globl ResetStart16
ResetStart16:
  cli
  cld
  /* 32-bit operand: the GDT base is a 32-bit linear address in flash. */
  movw $GdtDescriptorOffset, %bx
  lgdtl %cs:(%bx)
  movl %cr0, %eax
  orl $CR0_PE, %eax
  movl %eax, %cr0
  ljmpl $CODE_SELECTOR, $ResetStart32

  .code32
ResetStart32:
  movw $DATA_SELECTOR, %ax
  movw %ax, %ds
  movw %ax, %es
  movw %ax, %ss
  movw %ax, %fs
  movw %ax, %gs
  movl EmuStackTop, %esp /* from the RAM layout, a constant in flash */
  xorl %ebp, %ebp
  call EmuMain
1:
  hlt
  jmp 1b

  .balign 8
Gdt:
  .quad 0x0000000000000000 /* null */
  .quad 0x00CF9B000000FFFF /* 0x08: code, base 0, limit 4 GB, 32-bit, execute/read */
  .quad 0x00CF93000000FFFF /* 0x10: data, base 0, limit 4 GB, read/write */
GdtEnd:
  .globl GdtDescriptor
GdtDescriptor:
  .word GdtEnd - Gdt - 1
  .long Gdt

  /* The reset vector: 16 bytes at 0xFFFFFFF0, a near jump back into this segment. */
  .section .resetvector, "ax"
  .code16
  .globl ResetVector
ResetVector:
  jmp ResetStart16
  .balign 16, 0xF4

  .section .note.GNU-stack, "", @progbits
