// The test workbench: a machine model installed for the test's duration and a started
// stand-in PEI Foundation (its state, IDT area and HOB area allocated on the host), with
// short calls to set up HOBs, PPIs, variables, PCDs and a flash image, to read what the
// module asked of the Foundation, and to make services fail.
//
//   bench::Workbench Bench;                       // variable and PCD PPIs installed
//   Bench.SetVariable(u"LastBoot", LAST_BOOT_GUID, {1, 2, 3});
//   Bench.AddGuidHob(PCH_HOB_GUID, Bytes);
//   ... call the module ...
//   EXPECT_EQ(Bench.StatusCodes().size(), 1u);
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/foundation.h"
#include "sim/machine.h"
#include "tools/workbench/pi_compare.h"
#include "tools/flash_image/flash_image.h"

namespace bench {

// Bytes of the HOB area that no HOB has written yet: HOB data that a creator leaves
// unwritten reads as this.
constexpr uint8_t HOB_AREA_POISON = 0xCC;

constexpr UINT32 VARIABLE_NON_VOLATILE = 0x00000001;
constexpr UINT32 VARIABLE_BOOTSERVICE_ACCESS = 0x00000002;
constexpr UINT32 VARIABLE_RUNTIME_ACCESS = 0x00000004;
constexpr UINT32 VARIABLE_DEFAULT_ATTRIBUTES =
    VARIABLE_NON_VOLATILE | VARIABLE_BOOTSERVICE_ACCESS | VARIABLE_RUNTIME_ACCESS;

struct WorkbenchOptions {
  bool VariablePpi = true;  // install the read-only variable PPI at start
  bool PcdPpi = true;       // install the PCD PPI at start
  uint32_t HobAreaSize = 0x10000;
  EFI_BOOT_MODE BootMode = 0;  // BOOT_WITH_FULL_CONFIGURATION
};

struct InstallPpiCall {
  EFI_STATUS Status;
  std::vector<EFI_GUID> Guids;  // of the list's descriptors, at most FOUNDATION_RECORD_GUIDS
  UINT32 DescriptorCount;
  const EFI_PEI_PPI_DESCRIPTOR *List;
  bool operator==(const InstallPpiCall &) const = default;
};

struct LocatePpiCall {
  EFI_GUID Guid;
  UINTN Instance;
  EFI_STATUS Status;
  bool operator==(const LocatePpiCall &) const = default;
};

struct CreateHobCall {
  UINT16 Type;
  UINT16 Length;  // as asked for
  EFI_STATUS Status;
  VOID *Hob;  // NULL when it failed
  bool operator==(const CreateHobCall &) const = default;
};

struct StatusCode {
  EFI_STATUS_CODE_TYPE Type;
  EFI_STATUS_CODE_VALUE Value;
  UINT32 Instance;
  std::optional<EFI_GUID> CallerId;  // none when the caller passed NULL
  const VOID *Data;
  EFI_STATUS Status;  // what ReportStatusCode answered
  bool operator==(const StatusCode &) const = default;
};

struct GetVariableCall {
  std::u16string Name;  // cut to FOUNDATION_RECORD_NAME_CHARS - 1 characters
  EFI_GUID Vendor;
  EFI_STATUS Status;
  UINT32 DataSizeIn;
  UINT32 DataSizeOut;
  bool operator==(const GetVariableCall &) const = default;
};

struct PcdCall {
  EFI_GUID TokenSpace;
  UINTN Token;
  UINT32 Value;
  bool operator==(const PcdCall &) const = default;
};

class Workbench {
 public:
  explicit Workbench(const WorkbenchOptions &Options = {});
  ~Workbench();
  Workbench(const Workbench &) = delete;
  Workbench &operator=(const Workbench &) = delete;

  sim::Machine &Machine() { return M; }
  const sim::Machine &Machine() const { return M; }
  // The EFI_PEI_SERVICES ** the Foundation keeps below the IDT.
  const EFI_PEI_SERVICES **PeiServices() { return FoundationPeiServices(State.get()); }
  FOUNDATION_STATE &Foundation() { return *State; }
  UINTN IdtBase() const { return Idt; }

  // HOBs. The added HOBs are appended to the list like any other, and not recorded.
  VOID *HobList() const { return State->HobList; }
  // A GUID HOB holding Data; returns the HOB's header.
  EFI_HOB_GUID_TYPE *AddGuidHob(const EFI_GUID &Name, const std::vector<uint8_t> &Data);
  template <class T>
  EFI_HOB_GUID_TYPE *AddGuidHobOf(const EFI_GUID &Name, const T &Value) {
    const auto *Bytes = reinterpret_cast<const uint8_t *>(&Value);
    return AddGuidHob(Name, std::vector<uint8_t>(Bytes, Bytes + sizeof(T)));
  }
  // A HOB of any type with its generic header filled in and Length - 8 poison bytes.
  VOID *AddHob(UINT16 Type, UINT16 Length);
  // Every HOB of the list after the PHIT HOB, in order, the end-of-list HOB excluded.
  std::vector<const EFI_HOB_GENERIC_HEADER *> Hobs() const;
  // Bytes still free for HOBs, the end-of-list HOB's 8 not counted.
  uint32_t HobSpaceLeft() const;

  // PPIs. Installed without being recorded; the descriptor list stays the caller's.
  EFI_STATUS InstallPpis(const EFI_PEI_PPI_DESCRIPTOR *List);
  // Installs Interface under Guid with a descriptor the workbench keeps.
  void InstallPpi(const EFI_GUID &Guid, VOID *Interface);
  void RemovePpi(const EFI_GUID &Guid);
  void InstallVariablePpi() { FoundationAddVariablePpi(State.get()); }
  void OmitVariablePpi() { RemovePpi(EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID); }
  void InstallPcdPpi() { FoundationAddPcdPpi(State.get()); }
  void OmitPcdPpi() { RemovePpi(EFI_PEI_PCD_PPI_GUID); }
  // The PPI database, in installation order.
  std::vector<EFI_GUID> InstalledPpis() const;
  bool HasPpi(const EFI_GUID &Guid) const;
  // The Foundation's own PPI interfaces (whether installed or not).
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *VariablePpi() const { return &State->VariablePpi; }
  const EFI_PEI_PCD_PPI *PcdPpi() const;

  // Variables served by the read-only variable PPI. Setting a variable again replaces it.
  void SetVariable(std::u16string_view Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data,
                   UINT32 Attributes = VARIABLE_DEFAULT_ATTRIBUTES);
  void RemoveVariable(std::u16string_view Name, const EFI_GUID &Vendor);

  // 32-bit PCD tokens. Setting a token again replaces its value.
  void SetPcd32(const EFI_GUID &TokenSpace, UINTN Token, UINT32 Value);

  // Gives the Foundation a flash image: a copy of Image in a heap buffer of exactly its
  // size (so the sanitizers catch any read past it), and the volumes at VolumeOffsets,
  // the first being the boot firmware volume. Answers the copy's address; the volume
  // handles are addresses inside it.
  const uint8_t *GiveFlashImage(std::vector<uint8_t> Image, std::vector<uint32_t> VolumeOffsets);
  // The same for a built image and all its volumes, in the order they were added.
  const uint8_t *GiveFlashImage(const flash_image::Image &Image) {
    return GiveFlashImage(Image.Data(), Image.VolumeOffsets());
  }
  const uint8_t *FlashImage() const { return Flash.get(); }
  size_t FlashImageSize() const { return FlashSize; }
  EFI_PEI_FV_HANDLE Volume(size_t Index) const;

  // What the module asked of the Foundation, in call order.
  std::vector<FOUNDATION_CALL_RECORD> Calls() const;
  std::vector<FOUNDATION_CALL_RECORD> CallsOf(FOUNDATION_SERVICE Service) const;
  // Calls of Service since the Foundation started (ClearCalls does not reset it).
  uint32_t CallCount(FOUNDATION_SERVICE Service) const { return State->CallCounts[Service]; }
  std::vector<InstallPpiCall> InstallPpiCalls() const;
  std::vector<LocatePpiCall> LocatePpiCalls() const;
  std::vector<CreateHobCall> CreateHobCalls() const;
  std::vector<StatusCode> StatusCodes() const;
  std::vector<GetVariableCall> GetVariableCalls() const;
  std::vector<PcdCall> PcdCalls() const;
  // True when more calls were made than the Foundation's log holds.
  bool CallsLost() const { return State->RecordsLost != 0; }
  void ClearCalls() { FoundationClearRecords(State.get()); }

  // Faults: Service answers Status instead of working, on every call (NthCall 0) or on
  // the NthCall-th call from now only (1 = the next one).
  void FailService(FOUNDATION_SERVICE Service, EFI_STATUS Status, uint32_t NthCall = 0);
  void FailInstallPpi(EFI_STATUS Status = EFI_OUT_OF_RESOURCES, uint32_t NthCall = 0) {
    FailService(FoundationInstallPpi, Status, NthCall);
  }
  void FailReportStatusCode(EFI_STATUS Status = EFI_DEVICE_ERROR, uint32_t NthCall = 0) {
    FailService(FoundationReportStatusCode, Status, NthCall);
  }
  void FailCreateHob(EFI_STATUS Status = EFI_OUT_OF_RESOURCES, uint32_t NthCall = 0) {
    FailService(FoundationCreateHob, Status, NthCall);
  }
  void FailGetHobList(EFI_STATUS Status = EFI_NOT_FOUND, uint32_t NthCall = 0) {
    FailService(FoundationGetHobList, Status, NthCall);
  }
  // Reads of the variable Name (of any vendor) answer Status: every read (NthRead 0) or
  // the NthRead-th read of that name from now only.
  void FailVariable(std::u16string_view Name, EFI_STATUS Status, uint32_t NthRead = 0);
  void ClearFaults();

 private:
  struct Variable {
    std::u16string Name;
    EFI_GUID Vendor;
    UINT32 Attributes;
    std::vector<uint8_t> Data;
  };
  void PublishVariables();

  sim::Machine M;
  sim::ScopedMachine Installed{M};
  std::unique_ptr<FOUNDATION_STATE> State;
  std::unique_ptr<uint8_t[]> IdtArea;
  std::unique_ptr<uint8_t[]> HobArea;
  UINTN Idt = 0;
  std::list<Variable> Variables;
  std::vector<FOUNDATION_VARIABLE> VariableTable;
  std::vector<FOUNDATION_PCD32> Pcds;
  std::deque<std::u16string> FaultNames;  // a deque keeps each name where it is
  std::vector<FOUNDATION_VARIABLE_FAULT> VariableFaults;
  std::unique_ptr<uint8_t[]> Flash;
  size_t FlashSize = 0;
  std::vector<FOUNDATION_VOLUME> Volumes;
  std::deque<EFI_GUID> OwnedGuids;
  std::deque<EFI_PEI_PPI_DESCRIPTOR> OwnedDescriptors;
};

// A second Foundation, apart from the workbench's: the services table a calling module
// was handed, or one a test moves the IDT to (IdtBase). Its own records tell the calls
// made through its pointer from those made through the pointer below the IDT.
class CallerFoundation {
 public:
  explicit CallerFoundation(bool WithVariablePpi = false);
  const EFI_PEI_SERVICES **PeiServices() { return FoundationPeiServices(State.get()); }
  FOUNDATION_STATE &Foundation() { return *State; }
  UINTN IdtBase() const { return Idt; }
  UINT32 Calls(FOUNDATION_SERVICE Service) const { return State->CallCounts[Service]; }
  // The descriptors' GUIDs of each InstallPpi call made through it, one entry per call.
  std::vector<std::vector<EFI_GUID>> InstallPpiGuids() const;

 private:
  static constexpr UINT32 HOB_AREA_SIZE = 0x400;
  static constexpr UINT32 IDT_AREA_SIZE = 0x40;
  std::unique_ptr<FOUNDATION_STATE> State = std::make_unique<FOUNDATION_STATE>();
  std::unique_ptr<uint64_t[]> HobArea = std::make_unique<uint64_t[]>(HOB_AREA_SIZE / 8);
  std::unique_ptr<uint8_t[]> IdtArea = std::make_unique<uint8_t[]>(IDT_AREA_SIZE);
  UINTN Idt = 0;
};

}  // namespace bench
