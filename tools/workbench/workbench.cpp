/*
 * Runs a Foundation inside the host process, feeds it HOBs, PPIs, variables, PCDs, flash volumes
 * and faults, and copies its call log back out as typed lists. The constructor starts the
 * Foundation in memory the object owns and ties it to the simulated machine. The tables for
 * variables, PCDs, volumes and variable faults also stay in the object, and their setters hand the
 * table over again after a change, because growing a vector can move it. CallerFoundation starts a
 * second, plainer Foundation with its own state.
 */
#include "tools/workbench/workbench.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {
constexpr uint32_t IDT_AREA_SIZE = 0x108;  // the services cell, then 32 empty gates

std::vector<EFI_GUID> GuidsOf(const FOUNDATION_CALL_RECORD &R) {
  return std::vector<EFI_GUID>(R.Guids, R.Guids + R.GuidCount);
}

std::optional<EFI_GUID> FirstGuid(const FOUNDATION_CALL_RECORD &R) {
  if (R.GuidCount == 0) return std::nullopt;
  return R.Guids[0];
}
}  // namespace

Workbench::Workbench(const WorkbenchOptions &Options)
    : State(std::make_unique<FOUNDATION_STATE>()),
      IdtArea(std::make_unique<uint8_t[]>(IDT_AREA_SIZE)),
      HobArea(std::make_unique<uint8_t[]>(Options.HobAreaSize)) {
  // Replaces the zeros make_unique leaves, so unwritten bytes do not look like cleared ones. It
  // has to come before FoundationStart, which is handed this area for its HOBs.
  std::memset(HobArea.get(), HOB_AREA_POISON, Options.HobAreaSize);
  FOUNDATION_CONFIG Config = {};
  Config.HobArea = HobArea.get();
  Config.HobAreaSize = Options.HobAreaSize;
  Config.BootMode = Options.BootMode;
  Config.InstallVariablePpi = Options.VariablePpi;
  Config.InstallPcdPpi = Options.PcdPpi;
  Idt = FoundationStart(State.get(), &Config, IdtArea.get(), IDT_AREA_SIZE);
  if (Idt == 0) throw std::invalid_argument("workbench: the Foundation did not start");
  M.SetIdtBase(static_cast<uint32_t>(Idt));
  // Each Foundation call takes its place in the machine's timeline as it starts.
  State->CallObserverContext = &M;
  // A lambda without captures can serve as a plain function pointer, so the machine comes in
  // through the context. That context is the address of M, so the Workbench must stay where it is
  // while its Foundation is in use.
  State->CallObserver = [](VOID *Machine, UINT32 Index) {
    static_cast<sim::Machine *>(Machine)->Mark(sim::EventKind::FoundationCall, Index);
  };
}

Workbench::~Workbench() = default;

EFI_HOB_GUID_TYPE *Workbench::AddGuidHob(const EFI_GUID &Name, const std::vector<uint8_t> &Data) {
  // Checked before the cast: UINT16 would wrap a larger length to a small HOB, and the copy would
  // run past it.
  if (Data.size() > GUID_HOB_MAX_DATA_LENGTH) throw std::length_error("GUID HOB data too long");
  const auto Length = static_cast<UINT16>(sizeof(EFI_HOB_GUID_TYPE) + Data.size());
  auto *Hob = static_cast<EFI_HOB_GUID_TYPE *>(AddHob(EFI_HOB_TYPE_GUID_EXTENSION, Length));
  Hob->Name = Name;
  // data() of an empty vector may be null, which memcpy must not be given even for zero bytes.
  if (!Data.empty()) std::memcpy(Hob + 1, Data.data(), Data.size());
  return Hob;
}

VOID *Workbench::AddHob(UINT16 Type, UINT16 Length) {
  VOID *Hob = FoundationAppendHob(State.get(), Type, Length);
  if (Hob == nullptr) throw std::length_error("workbench: no room for the HOB");
  return Hob;
}

std::vector<const EFI_HOB_GENERIC_HEADER *> Workbench::Hobs() const {
  std::vector<const EFI_HOB_GENERIC_HEADER *> Out;
  const auto *Hob = reinterpret_cast<const uint8_t *>(State->HobList);
  // Steps over the hand-off HOB that opens the list, so callers see what came after it; the end
  // marker is not returned either.
  Hob += reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobLength;
  while (reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob)->HobType !=
         EFI_HOB_TYPE_END_OF_HOB_LIST) {
    Out.push_back(reinterpret_cast<const EFI_HOB_GENERIC_HEADER *>(Hob));
    Hob += Out.back()->HobLength;
  }
  return Out;
}

uint32_t Workbench::HobSpaceLeft() const {
  const auto End = static_cast<UINTN>(State->HobList->EfiEndOfHobList);
  // The end marker has to fit behind a new HOB, so its 8 bytes are taken off: 0x100 bytes from End
  // to the end of the area leave 0xF8.
  return static_cast<uint32_t>(reinterpret_cast<UINTN>(State->HobAreaEnd) - End -
                               sizeof(EFI_HOB_GENERIC_HEADER));
}

EFI_STATUS Workbench::InstallPpis(const EFI_PEI_PPI_DESCRIPTOR *List) {
  return FoundationAddPpis(State.get(), List);
}

void Workbench::InstallPpi(const EFI_GUID &Guid, VOID *Interface) {
  // The descriptor points at this copy and not at the caller's GUID, which may be a temporary.
  // OwnedGuids must not move its elements as it grows.
  const EFI_GUID &Kept = OwnedGuids.emplace_back(Guid);
  const EFI_PEI_PPI_DESCRIPTOR &Descriptor = OwnedDescriptors.emplace_back(EFI_PEI_PPI_DESCRIPTOR{
      EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &Kept, Interface});
  if (EFI_ERROR(InstallPpis(&Descriptor))) throw std::length_error("workbench: PPI database full");
}

void Workbench::RemovePpi(const EFI_GUID &Guid) { FoundationRemovePpis(State.get(), &Guid); }

std::vector<EFI_GUID> Workbench::InstalledPpis() const {
  std::vector<EFI_GUID> Out;
  for (UINT32 I = 0; I < State->PpiCount; I++) Out.push_back(State->Ppis[I].Guid);
  return Out;
}

bool Workbench::HasPpi(const EFI_GUID &Guid) const {
  const std::vector<EFI_GUID> All = InstalledPpis();
  return std::find(All.begin(), All.end(), Guid) != All.end();
}

const EFI_PEI_PCD_PPI *Workbench::PcdPpi() const {
  for (UINT32 I = 0; I < State->PpiCount; I++) {
    if (State->Ppis[I].Guid == EFI_PEI_PCD_PPI_GUID) {
      return static_cast<const EFI_PEI_PCD_PPI *>(State->Ppis[I].Descriptor->Ppi);
    }
  }
  return nullptr;
}

void Workbench::SetVariable(std::u16string_view Name, const EFI_GUID &Vendor,
                            std::vector<uint8_t> Data, UINT32 Attributes) {
  // Removing first keeps one entry per name and vendor; a variable set again moves to the end of
  // the table.
  RemoveVariable(Name, Vendor);
  Variables.push_back({std::u16string(Name), Vendor, Attributes, std::move(Data)});
  PublishVariables();
}

void Workbench::RemoveVariable(std::u16string_view Name, const EFI_GUID &Vendor) {
  // Until PublishVariables runs, the Foundation's table still points at the freed name and data,
  // so the two steps belong together.
  Variables.remove_if([&](const Variable &V) { return V.Name == Name && V.Vendor == Vendor; });
  PublishVariables();
}

// The entries borrow the name and data pointers of Variables, whose list nodes keep their place.
// VariableTable itself may be reallocated, so its address is passed each time.
void Workbench::PublishVariables() {
  VariableTable.clear();
  for (const Variable &V : Variables) {
    VariableTable.push_back({V.Name.c_str(), V.Vendor, V.Attributes, V.Data.data(),
                             static_cast<UINT32>(V.Data.size())});
  }
  FoundationSetVariables(State.get(), VariableTable.data(),
                         static_cast<UINT32>(VariableTable.size()));
}

void Workbench::SetPcd32(const EFI_GUID &TokenSpace, UINTN Token, UINT32 Value) {
  std::erase_if(Pcds, [&](const FOUNDATION_PCD32 &P) {
    return P.TokenSpace == TokenSpace && P.TokenNumber == Token;
  });
  Pcds.push_back({TokenSpace, Token, Value});
  FoundationSetPcds(State.get(), Pcds.data(), static_cast<UINT32>(Pcds.size()));
}

const uint8_t *Workbench::GiveFlashImage(std::vector<uint8_t> Image,
                                         std::vector<uint32_t> VolumeOffsets) {
  // Refused before anything is replaced, so the earlier image stays in use.
  if (VolumeOffsets.size() > FOUNDATION_MAX_VOLUMES) {
    throw std::length_error("workbench: too many volumes");
  }
  // Frees the earlier image: pointers from an earlier GiveFlashImage or Volume call are dead from
  // here.
  Flash.reset(new uint8_t[Image.size()]);
  FlashSize = Image.size();
  std::copy(Image.begin(), Image.end(), Flash.get());
  Volumes.clear();
  for (uint32_t Offset : VolumeOffsets) {
    if (Offset >= FlashSize) throw std::out_of_range("workbench: volume outside the image");
    // A volume's size runs to the end of the image, not to the next volume: offset 0x400 in a
    // 0x1000-byte image gives 0xC00.
    Volumes.push_back({Flash.get() + Offset, static_cast<UINT32>(FlashSize - Offset)});
  }
  FoundationSetVolumes(State.get(), Volumes.data(), static_cast<UINT32>(Volumes.size()));
  return Flash.get();
}

EFI_PEI_FV_HANDLE Workbench::Volume(size_t Index) const {
  return const_cast<VOID *>(Volumes.at(Index).Base);
}

std::vector<FOUNDATION_CALL_RECORD> Workbench::Calls() const {
  // A snapshot: later calls do not show in it, while pointers inside a record, such as Argument,
  // are copied as they are.
  return std::vector<FOUNDATION_CALL_RECORD>(State->Records, State->Records + State->RecordCount);
}

std::vector<FOUNDATION_CALL_RECORD> Workbench::CallsOf(FOUNDATION_SERVICE Service) const {
  std::vector<FOUNDATION_CALL_RECORD> Out;
  for (const FOUNDATION_CALL_RECORD &R : Calls()) {
    if (R.Service == Service) Out.push_back(R);
  }
  return Out;
}

std::vector<InstallPpiCall> Workbench::InstallPpiCalls() const {
  std::vector<InstallPpiCall> Out;
  for (const auto &R : CallsOf(FoundationInstallPpi)) {
    Out.push_back({R.Status, GuidsOf(R), R.DescriptorCount,
                   static_cast<const EFI_PEI_PPI_DESCRIPTOR *>(R.Argument)});
  }
  return Out;
}

std::vector<LocatePpiCall> Workbench::LocatePpiCalls() const {
  std::vector<LocatePpiCall> Out;
  for (const auto &R : CallsOf(FoundationLocatePpi)) {
    Out.push_back({FirstGuid(R).value_or(EFI_GUID{}), R.Instance, R.Status});
  }
  return Out;
}

std::vector<CreateHobCall> Workbench::CreateHobCalls() const {
  std::vector<CreateHobCall> Out;
  for (const auto &R : CallsOf(FoundationCreateHob)) {
    // Type and Value hold the HOB's type and length for this service, as FoundationCallText also
    // reads them.
    Out.push_back({static_cast<UINT16>(R.Type), static_cast<UINT16>(R.Value), R.Status, R.Result});
  }
  return Out;
}

std::vector<StatusCode> Workbench::StatusCodes() const {
  std::vector<StatusCode> Out;
  // The GUID stays optional here, so a report without one can be told from one with a zero GUID.
  for (const auto &R : CallsOf(FoundationReportStatusCode)) {
    Out.push_back({R.Type, R.Value, static_cast<UINT32>(R.Instance), FirstGuid(R), R.Argument,
                   R.Status});
  }
  return Out;
}

std::vector<GetVariableCall> Workbench::GetVariableCalls() const {
  std::vector<GetVariableCall> Out;
  for (const auto &R : CallsOf(FoundationGetVariable)) {
    Out.push_back({std::u16string(R.Name), FirstGuid(R).value_or(EFI_GUID{}), R.Status, R.Value,
                   R.DataSizeOut});
  }
  return Out;
}

std::vector<PcdCall> Workbench::PcdCalls() const {
  std::vector<PcdCall> Out;
  for (const auto &R : CallsOf(FoundationPcdGet32)) {
    Out.push_back({FirstGuid(R).value_or(EFI_GUID{}), R.Instance, R.Value});
  }
  return Out;
}

void Workbench::FailService(FOUNDATION_SERVICE Service, EFI_STATUS Status, uint32_t NthCall) {
  FoundationSetFault(State.get(), Service, Status, NthCall);
}

void Workbench::FailVariable(std::u16string_view Name, EFI_STATUS Status, uint32_t NthRead) {
  // A fault on a name replaces the one set on it before, as a service's fault does.
  std::erase_if(VariableFaults, [&](const FOUNDATION_VARIABLE_FAULT &F) { return std::u16string_view(F.Name) == Name; });
  // The fault entry points at this string, so a name is kept even after its fault is replaced, and
  // it must not move as FaultNames grows.
  FaultNames.emplace_back(Name);
  // The Foundation counts reads in this table; it is handed the table's new place.
  VariableFaults.push_back({FaultNames.back().c_str(), Status, NthRead, 0});
  FoundationSetVariableFaults(State.get(), VariableFaults.data(), static_cast<UINT32>(VariableFaults.size()));
}

void Workbench::ClearFaults() {
  for (UINT32 S = 0; S < FoundationServiceCount; S++) {
    // EFI_SUCCESS with call 0 stands for no fault.
    FoundationSetFault(State.get(), static_cast<FOUNDATION_SERVICE>(S), EFI_SUCCESS, 0);
  }
  VariableFaults.clear();
  FoundationSetVariableFaults(State.get(), nullptr, 0);
}

CallerFoundation::CallerFoundation(bool WithVariablePpi) {
  // The zeroed configuration leaves the PCD PPI out and the boot mode at 0. No observer is set
  // either, so this Foundation's calls leave no marks in a machine's timeline.
  FOUNDATION_CONFIG Config = {};
  Config.HobArea = HobArea.get();
  Config.HobAreaSize = HOB_AREA_SIZE;
  Config.InstallVariablePpi = WithVariablePpi ? TRUE : FALSE;
  Idt = FoundationStart(State.get(), &Config, IdtArea.get(), IDT_AREA_SIZE);
  if (Idt == 0) throw std::runtime_error("the caller's Foundation did not start");
}

std::vector<std::vector<EFI_GUID>> CallerFoundation::InstallPpiGuids() const {
  std::vector<std::vector<EFI_GUID>> Out;
  for (UINT32 I = 0; I < State->RecordCount; I++) {
    const FOUNDATION_CALL_RECORD &R = State->Records[I];
    // One inner list per InstallPpi call, also for a call that failed, since Status is not looked
    // at.
    if (R.Service == FoundationInstallPpi) Out.emplace_back(R.Guids, R.Guids + R.GuidCount);
  }
  return Out;
}

}  // namespace bench
