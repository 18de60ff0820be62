// The module runs at ring 3 on the emulated board, its port accesses allowed by the task
// state segment's I/O bitmap except those of the upper CMOS bank (0x72/0x73). Those fault
// to the board, which keeps the bank's bytes itself, plain, the way the machine model
// does: QEMU has no device with 128 plain bytes behind an index port there (a second
// RTC chip maps its clock and century registers into the bank). The module's code is
// the same; only the board behind its port accesses differs.
#pragma once

#include "pei/pi_types.h"

// Sets up the GDT with ring-3 segments, the task state segment and the fault handler,
// in the IDT at IdtBase (the Foundation's, which keeps its base).
VOID UserModeStart(UINTN IdtBase);

// Calls Function(First, Second) at ring 3 with the stack pointer at UserStack, and
// answers its result; the stack below UserStack is the function's.
extern "C" UINT32 EmuEnterUserMode(UINTN Function, UINTN First, UINTN Second, UINTN UserStack);

template <class Result, class A, class B>
Result RunUnprivileged(Result(EFIAPI *Function)(A, B), A First, B Second, UINTN UserStack) {
  return static_cast<Result>(EmuEnterUserMode(reinterpret_cast<UINTN>(Function), (UINTN)First,
                                              (UINTN)Second, UserStack));
}

// The same on the stack below the caller's frame.
template <class Result, class A, class B>
__attribute__((always_inline)) inline Result RunUnprivilegedHere(Result(EFIAPI *Function)(A, B), A First,
                                                                  B Second) {
  UINTN Stack;
  __asm__ __volatile__("movl %%esp, %0" : "=r"(Stack));
  return RunUnprivileged(Function, First, Second, Stack);
}

// The upper bank's bytes as the module left them (index 0x80 to 0xFF).
UINT8 UpperCmosByte(UINT8 Index);

// Room the IDT needs after its base: the gates up to the general protection fault's.
constexpr UINT32 USER_MODE_IDT_SIZE = 14 * 8;
