// ReportStatusCode: nothing is shown anywhere; the call is recorded for tests.
#include "foundation/internal.h"

// Without a Foundation there is nowhere to record, so the call is refused.
EFI_STATUS EFIAPI FoundationServiceReportStatusCode(const EFI_PEI_SERVICES **PeiServices,
                                                    EFI_STATUS_CODE_TYPE Type,
                                                    EFI_STATUS_CODE_VALUE Value,
                                                    UINT32 Instance, const EFI_GUID *CallerId,
                                                    const EFI_STATUS_CODE_DATA *Data) {
  FOUNDATION_STATE *State = FoundationFromServices(PeiServices);
  if (State == nullptr) return EFI_INVALID_PARAMETER;
  FOUNDATION_CALL_RECORD *Record = FoundationRecordCall(State, FoundationReportStatusCode);
  Record->Type = Type;
  Record->Value = Value;
  Record->Instance = Instance;
  FoundationRecordGuid(Record, CallerId);
  // Only the address of the data is kept; its contents are not copied into the record.
  Record->Argument = Data;
  // The injected fault check alone decides the answer; the type and value reported have no
  // influence on it.
  Record->Status = FoundationInjectedFault(State, FoundationReportStatusCode);
  return Record->Status;
}
