/* Running a function at ring 3 and coming back.
   EmuEnterUserMode(Function, First, Second, UserStack) keeps the ring-0 state in the
   user block (not on the stack: the function's stack may cover this frame) and returns
   to ring 3 through an iret into EmuUserTrampoline, with the stack pointer at
   UserStack. The trampoline calls Function(First, Second), as a direct call would, and
   comes back through the call gate to EmuUserModeReturn, which takes up the ring-0 state
   and returns Function's result. EmuGpFault is the general protection handler: the port
   accesses the I/O bitmap refuses land there. */
#include "firmware/emu/user_mode_layout.h"

  .text
  .globl EmuEnterUserMode
EmuEnterUserMode:
  movl %ebx, EMU_USER_SAVED_EBX
  movl %esi, EMU_USER_SAVED_ESI
  movl %edi, EMU_USER_SAVED_EDI
  movl %ebp, EMU_USER_SAVED_EBP
  popl %eax /* the return address */
  movl %eax, EMU_USER_SAVED_RETURN
  movl %esp, EMU_USER_SAVED_ESP
  movl 0(%esp), %esi /* Function */
  movl 4(%esp), %edi /* First */
  movl 8(%esp), %ebx /* Second */
  movl 12(%esp), %eax /* UserStack */
  movw $EMU_USER_DATA_SELECTOR, %cx
  movw %cx, %ds
  movw %cx, %es
  movw %cx, %fs
  movw %cx, %gs
  pushl $EMU_USER_DATA_SELECTOR
  pushl %eax
  pushfl
  pushl $EMU_USER_CODE_SELECTOR
  pushl $EmuUserTrampoline
  iretl

EmuUserTrampoline:
  pushl %ebx
  pushl %edi
  call *%esi
  lcall $EMU_RETURN_GATE_SELECTOR, $0

  .globl EmuUserModeReturn
EmuUserModeReturn:
  movw $EMU_KERNEL_DATA_SELECTOR, %cx
  movw %cx, %ds
  movw %cx, %es
  movw %cx, %fs
  movw %cx, %gs
  movw %cx, %ss
  movl EMU_USER_SAVED_ESP, %esp
  movl EMU_USER_SAVED_EBX, %ebx
  movl EMU_USER_SAVED_ESI, %esi
  movl EMU_USER_SAVED_EDI, %edi
  movl EMU_USER_SAVED_EBP, %ebp
  jmp *EMU_USER_SAVED_RETURN

  .globl EmuGpFault
EmuGpFault:
  pushal
  pushl %esp /* the registers, then the error code and the interrupted frame */
  call EmuEmulatePortAccess
  addl $4, %esp
  popal
  addl $4, %esp /* the error code */
  iretl

  .section .note.GNU-stack, "", @progbits
