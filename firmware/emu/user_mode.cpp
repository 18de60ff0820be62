/*
 * Prepares the processor to run code at ring 3 and serves the upper CMOS bank's two ports in
 * software. UserModeStart builds the descriptor table, the task state and the gates, then loads
 * them; it must run before ring 3 is entered. From then on a ring-3 access to port 0x72 or 0x73
 * raises a general protection fault, and EmuEmulatePortAccess reads or writes the bytes kept in
 * the RAM block and steps over the instruction. Faults it does not recognise are reported and stop
 * the machine.
 */
#include "firmware/emu/user_mode.h"

#include "firmware/emu/report.h"
#include "firmware/emu/user_mode_layout.h"
#include "platform/platform.h"

extern "C" VOID EmuUserModeReturn(VOID);
extern "C" VOID EmuGpFault(VOID);

namespace {
constexpr UINT8 CMOS_UPPER_INDEX_PORT = 0x72;
constexpr UINT8 CMOS_UPPER_DATA_PORT = 0x73;
constexpr UINT32 GP_FAULT_VECTOR = 13;
constexpr UINT32 IO_BITMAP_BYTES = 0x10000 / 8;
constexpr UINT8 INTERRUPT_GATE_32 = 0x8E;  // present, ring 0
constexpr UINT8 CALL_GATE_32_RING3 = 0xEC;  // present, callable from ring 3
constexpr UINT8 EXIT_PORT = 0xF4;
constexpr UINT8 EXIT_FAILED = 0x11;

// The instructions a port access at an immediate or DX port compiles to.
constexpr UINT8 IN_AL_IMM8 = 0xE4;
constexpr UINT8 OUT_IMM8_AL = 0xE6;
constexpr UINT8 IN_AL_DX = 0xEC;
constexpr UINT8 OUT_DX_AL = 0xEE;

struct __attribute__((packed)) TASK_STATE {
  UINT32 Link;
  UINT32 Esp0;
  UINT32 Ss0;
  UINT32 Unused[22];
  UINT16 Trap;
  UINT16 IoMapBase;
  UINT8 IoBitmap[IO_BITMAP_BYTES];
  UINT8 IoBitmapEnd;  // all ones, as the processor reads a byte past the last port's
};
// The processor's layout puts 104 bytes before the bitmap: 25 double words and two words. The
// bitmap then has one bit for each of the 65536 ports.
static_assert(sizeof(TASK_STATE) == 104 + IO_BITMAP_BYTES + 1);

// Saved must stay first: the EMU_USER_SAVED_ addresses are fixed offsets from the block's base.
struct USER_BLOCK {
  UINT32 Saved[EMU_USER_SAVED_WORDS];  // EMU_USER_SAVED_ESP, ...
  UINT64 Gdt[7];
  TASK_STATE Task;
  UINT8 UpperIndex;
  UINT8 UpperBank[256];
};
static_assert(sizeof(USER_BLOCK) < EMU_USER_BLOCK_SIZE / 2, "the handler's stack has the rest");

USER_BLOCK *Block(VOID) { return reinterpret_cast<USER_BLOCK *>(EMU_USER_BLOCK_BASE); }

// The registers as the fault handler's pushal leaves them, then the processor's frame.
struct FAULT_FRAME {
  UINT32 Edi, Esi, Ebp, Esp, Ebx, Edx, Ecx, Eax;
  // The processor pushes UserEsp and UserSs only when the fault came from a less privileged ring.
  UINT32 ErrorCode, Eip, Cs, Eflags, UserEsp, UserSs;
};

constexpr UINT64 FLAT_CODE_RING0 = 0x00CF9B000000FFFFull;
constexpr UINT64 FLAT_DATA_RING0 = 0x00CF93000000FFFFull;
constexpr UINT64 FLAT_CODE_RING3 = 0x00CFFB000000FFFFull;
constexpr UINT64 FLAT_DATA_RING3 = 0x00CFF3000000FFFFull;

// Base and limit are scattered over the descriptor: base 0x00210058 and limit 0x2068 give
// 0x0000892100582068.
UINT64 TaskDescriptor(UINT32 Base, UINT32 Limit) {
  const UINT64 Low = (static_cast<UINT64>(Base & 0xFFFFFF) << 16) | (Limit & 0xFFFF);
  const UINT64 High = (static_cast<UINT64>(Base >> 24) << 56) | (static_cast<UINT64>((Limit >> 16) & 0xF) << 48) |
                      (0x89ull << 40);  // present, ring 0, available 32-bit task state
  return Low | High;
}

// The offset is split around type and selector: offset 0xFFFF1234, selector 0x08 and type 0x8E
// give 0xFFFF8E0000081234.
UINT64 GateDescriptor(UINT32 Offset, UINT16 Selector, UINT8 Type) {
  return (static_cast<UINT64>(Offset >> 16) << 48) | (static_cast<UINT64>(Type) << 40) |
         (static_cast<UINT64>(Selector) << 16) | (Offset & 0xFFFF);
}

UINT32 Address(VOID (*Function)(VOID)) { return static_cast<UINT32>(reinterpret_cast<UINTN>(Function)); }

[[noreturn]] VOID Refuse(const FAULT_FRAME *Frame) {
  ReportText("EMU: failed: general protection fault at ");
  ReportHex(Frame->Eip);
  ReportText(" error ");
  ReportHex(Frame->ErrorCode);
  ReportText("\n");
  IoWrite8(IO_PORT{EXIT_PORT}, EXIT_FAILED);
  // hlt can end, for instance on an NMI, so the loop halts again and control does not return.
  for (;;) __asm__ __volatile__("cli; hlt");
}
}  // namespace

VOID UserModeStart(UINTN IdtBase) {
  USER_BLOCK *B = Block();
  B->Gdt[0] = 0;
  // Dividing by 8 drops the selector's privilege bits: 0x1B is entry 3.
  B->Gdt[EMU_KERNEL_CODE_SELECTOR / 8] = FLAT_CODE_RING0;
  B->Gdt[EMU_KERNEL_DATA_SELECTOR / 8] = FLAT_DATA_RING0;
  B->Gdt[EMU_USER_CODE_SELECTOR / 8] = FLAT_CODE_RING3;
  B->Gdt[EMU_USER_DATA_SELECTOR / 8] = FLAT_DATA_RING3;
  B->Gdt[EMU_TSS_SELECTOR / 8] =
      TaskDescriptor(static_cast<UINT32>(reinterpret_cast<UINTN>(&B->Task)), sizeof(TASK_STATE) - 1);
  B->Gdt[EMU_RETURN_GATE_SELECTOR / 8] =
      GateDescriptor(Address(EmuUserModeReturn), EMU_KERNEL_CODE_SELECTOR, CALL_GATE_32_RING3);

  TASK_STATE *T = &B->Task;
  UINT8 *Bytes = reinterpret_cast<UINT8 *>(T);
  // A zero bit in the bitmap permits its port, so clearing the structure opens them all before the
  // two below are closed.
  for (UINT32 Index = 0; Index < sizeof(TASK_STATE); Index++) Bytes[Index] = 0;
  // A fault or a call through the gate from ring 3 makes the processor switch to this stack.
  T->Esp0 = EMU_USER_HANDLER_STACK_TOP;
  T->Ss0 = EMU_KERNEL_DATA_SELECTOR;
  T->IoMapBase = static_cast<UINT16>(__builtin_offsetof(TASK_STATE, IoBitmap));
  // Port 0x72 is bit 2 of byte 14 and 0x73 is bit 3, so that byte becomes 0x0C.
  T->IoBitmap[CMOS_UPPER_INDEX_PORT / 8] |= static_cast<UINT8>(1u << (CMOS_UPPER_INDEX_PORT % 8));
  T->IoBitmap[CMOS_UPPER_DATA_PORT / 8] |= static_cast<UINT8>(1u << (CMOS_UPPER_DATA_PORT % 8));
  T->IoBitmapEnd = 0xFF;
  B->UpperIndex = 0;
  for (UINT8 &Byte : B->UpperBank) Byte = 0;

  UINT64 *Gates = reinterpret_cast<UINT64 *>(IdtBase);
  // Only this gate is written; the others in the table at IdtBase stay as they are.
  Gates[GP_FAULT_VECTOR] = GateDescriptor(Address(EmuGpFault), EMU_KERNEL_CODE_SELECTOR, INTERRUPT_GATE_32);
  struct __attribute__((packed)) {
    UINT16 Limit;
    UINT32 Base;
  } Gdtr = {sizeof(B->Gdt) - 1, static_cast<UINT32>(reinterpret_cast<UINTN>(B->Gdt))},
    Idtr = {USER_MODE_IDT_SIZE - 1, static_cast<UINT32>(IdtBase)};
  const UINT16 Task = EMU_TSS_SELECTOR;
  // ltr reads its descriptor from the table that lgdt has just loaded, so it must come after it.
  __asm__ __volatile__("lgdt %0; lidt %1; ltr %2" : : "m"(Gdtr), "m"(Idtr), "r"(Task) : "memory");
}

UINT8 UpperCmosByte(UINT8 Index) { return Block()->UpperBank[Index]; }

// A byte access to 0x72 or 0x73 at an immediate port or at DX: the index register, or
// the byte it selects; the instruction is stepped over. Anything else is a real fault.
extern "C" VOID EmuEmulatePortAccess(FAULT_FRAME *Frame) {
  // The code segments are flat, so Eip is directly the address of the faulting instruction.
  const UINT8 *Code = reinterpret_cast<const UINT8 *>(static_cast<UINTN>(Frame->Eip));
  UINT32 Port;
  UINT32 Length = 1;
  const BOOLEAN Immediate = Code[0] == IN_AL_IMM8 || Code[0] == OUT_IMM8_AL;
  if (Immediate) {
    Port = Code[1];
    Length = 2;
  } else if (Code[0] == IN_AL_DX || Code[0] == OUT_DX_AL) {
    Port = Frame->Edx & 0xFFFF;
  } else {
    Refuse(Frame);
  }
  if (Port != CMOS_UPPER_INDEX_PORT && Port != CMOS_UPPER_DATA_PORT) Refuse(Frame);
  USER_BLOCK *B = Block();
  const BOOLEAN Write = Code[0] == OUT_IMM8_AL || Code[0] == OUT_DX_AL;
  // The index is one byte and the bank has 256, so no index falls outside. After 0x85 is written
  // to port 0x72, port 0x73 reaches UpperBank[0x85].
  UINT8 *Target = Port == CMOS_UPPER_INDEX_PORT ? &B->UpperIndex : &B->UpperBank[B->UpperIndex];
  if (Write) {
    *Target = static_cast<UINT8>(Frame->Eax);
  } else {
    // A byte-wide IN changes AL alone, so the upper 24 bits are kept.
    Frame->Eax = (Frame->Eax & 0xFFFFFF00) | *Target;
  }
  // The saved Eip points at the faulting instruction itself; without this step it would run and
  // fault again endlessly.
  Frame->Eip += Length;
}
