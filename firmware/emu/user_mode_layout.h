/* Where the emulated board keeps what running the module unprivileged needs: a RAM block
   above the stack with the saved ring-0 stack pointer, the GDT, the task state segment
   and its I/O permission bitmap, the upper CMOS bank's stand-in and the stack the
   fault handler runs on. Plain defines: the assembly code includes this too. */
#pragma once

#define EMU_USER_BLOCK_BASE 0x00210000
#define EMU_USER_BLOCK_SIZE 0x00010000
/* The ring-0 state while the function runs, the first words of the block: the stack
   pointer after the return, the return address and the callee-saved registers. */
#define EMU_USER_SAVED_ESP (EMU_USER_BLOCK_BASE + 0)
#define EMU_USER_SAVED_RETURN (EMU_USER_BLOCK_BASE + 4)
#define EMU_USER_SAVED_EBX (EMU_USER_BLOCK_BASE + 8)
#define EMU_USER_SAVED_ESI (EMU_USER_BLOCK_BASE + 12)
#define EMU_USER_SAVED_EDI (EMU_USER_BLOCK_BASE + 16)
#define EMU_USER_SAVED_EBP (EMU_USER_BLOCK_BASE + 20)
#define EMU_USER_SAVED_WORDS 8
#define EMU_USER_HANDLER_STACK_TOP (EMU_USER_BLOCK_BASE + EMU_USER_BLOCK_SIZE)

#define EMU_KERNEL_CODE_SELECTOR 0x08
#define EMU_KERNEL_DATA_SELECTOR 0x10
#define EMU_USER_CODE_SELECTOR 0x1B /* 0x18, requested privilege 3 */
#define EMU_USER_DATA_SELECTOR 0x23 /* 0x20, requested privilege 3 */
#define EMU_TSS_SELECTOR 0x28
#define EMU_RETURN_GATE_SELECTOR 0x33 /* a call gate back to ring 0 */
