// PEI dependency expressions: a stack machine over BOOLEANs, one opcode byte each, a
// PUSH followed by the 16-byte GUID of a PPI that is TRUE when installed.
#include "foundation/dispatcher.h"
#include "foundation/internal.h"
#include "pei/fv_types.h"

namespace {
constexpr UINT32 DEPEX_STACK_DEPTH = 16;  // deeper expressions are refused as malformed

BOOLEAN PpiInstalled(const FOUNDATION_STATE *State, const UINT8 *GuidBytes) {
  EFI_GUID Guid;
  FoundationCopyBytes(&Guid, GuidBytes, sizeof(Guid));
  for (UINT32 Index = 0; Index < State->PpiCount; Index++) {
    if (FoundationGuidEquals(&State->Ppis[Index].Guid, &Guid)) return TRUE;
  }
  return FALSE;
}
}  // namespace

DEPEX_VALUE FoundationEvaluateDepex(const FOUNDATION_STATE *State, const UINT8 *Expression,
                                    UINT32 Size) {
  BOOLEAN Stack[DEPEX_STACK_DEPTH];
  UINT32 Depth = 0;
  for (UINT32 At = 0; At < Size; At++) {
    const UINT8 Opcode = Expression[At];
    switch (Opcode) {
      case EFI_DEP_PUSH:
        if (Size - At - 1 < sizeof(EFI_GUID) || Depth == DEPEX_STACK_DEPTH) return DepexMalformed;
        Stack[Depth++] = PpiInstalled(State, Expression + At + 1);
        At += sizeof(EFI_GUID);
        break;
      case EFI_DEP_TRUE:
      case EFI_DEP_FALSE:
        if (Depth == DEPEX_STACK_DEPTH) return DepexMalformed;
        Stack[Depth++] = Opcode == EFI_DEP_TRUE;
        break;
      case EFI_DEP_NOT:
        if (Depth < 1) return DepexMalformed;
        Stack[Depth - 1] = !Stack[Depth - 1];
        break;
      case EFI_DEP_AND:
      case EFI_DEP_OR:
        if (Depth < 2) return DepexMalformed;
        Depth--;
        Stack[Depth - 1] = Opcode == EFI_DEP_AND ? (Stack[Depth - 1] && Stack[Depth])
                                                 : (Stack[Depth - 1] || Stack[Depth]);
        break;
      case EFI_DEP_END:
        // END closes the expression: one value left, and nothing after it.
        if (Depth != 1 || At + 1 != Size) return DepexMalformed;
        return Stack[0] ? DepexTrue : DepexFalse;
      default:
        return DepexUnknownOpcode;
    }
  }
  return DepexMalformed;  // no END
}
