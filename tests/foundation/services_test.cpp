// The services table, its place behind the IDT, the PPI database and the call records.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "pei/io_ppi_types.h"
#include "pei/pei_services.h"
#include "tools/workbench/workbench.h"
#include "tools/flash_image/flash_image.h"
#include "tests/support/case_name.h"

namespace {

// The two GUIDs differ in their first field alone, so a lookup that compared less than the whole
// GUID could mix them up.
constexpr EFI_GUID PPI_A = {0xA0A0A0A0, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID PPI_B = {0xB0B0B0B0, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr UINTN PPI = EFI_PEI_PPI_DESCRIPTOR_PPI;
// An entry flagged PPI is followed by another descriptor; LAST adds the terminate bit that ends
// the list.
constexpr UINTN LAST = EFI_PEI_PPI_DESCRIPTOR_PPI | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST;

TEST(ServicesTable, SitsBehindTheIdtWithAValidHeaderAndEverySlotFilled) {
  bench::Workbench Bench;
  const EFI_PEI_SERVICES **PeiServices = Bench.PeiServices();
  // The address found through the IDT must be the very pointer the bench hands out, not just one
  // that leads to an equal table.
  ASSERT_EQ(FindPeiServices(), PeiServices);
  const EFI_PEI_SERVICES *Table = *PeiServices;
  EXPECT_EQ(Table->Hdr.Signature, PEI_SERVICES_SIGNATURE);
  EXPECT_EQ(Table->Hdr.Revision, PEI_SERVICES_REVISION);
  EXPECT_EQ(Table->Hdr.HeaderSize, sizeof(EFI_PEI_SERVICES));

  // Every slot in table order, the CpuIo and PciCfg PPIs included, and their members.
  auto ExpectFilled = [](const VOID *Start, size_t Bytes, const char *What) {
    // This reads the range as an array of pointers, so the caller may pass only memory that holds
    // nothing else. The label and index name the empty slot in a failure.
    const auto *Slots = static_cast<const VOID *const *>(Start);
    for (size_t I = 0; I < Bytes / sizeof(VOID *); I++) EXPECT_NE(Slots[I], nullptr) << What << I;
  };
  // InstallPpi is the first member after the header, so the table size less the header covers the
  // slots from there to the end.
  ExpectFilled(&Table->InstallPpi, sizeof(EFI_PEI_SERVICES) - sizeof(EFI_TABLE_HEADER), "slot ");
  ExpectFilled(Table->CpuIo, sizeof(EFI_PEI_CPU_IO_PPI), "CpuIo member ");
  // The check stops before Segment, which is a number and not a pointer; zero is a valid value for
  // it.
  ExpectFilled(Table->PciCfg, offsetof(EFI_PEI_PCI_CFG2_PPI, Segment), "PciCfg member ");
}

TEST(ServicesTable, ServicesNotOfferedAnswerUnsupportedAndAreRecorded) {
  bench::Workbench Bench;
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EFI_BOOT_MODE Mode = 0;
  VOID *Buffer = nullptr;
  EXPECT_EQ((*S)->GetBootMode(S, &Mode), EFI_UNSUPPORTED);
  EXPECT_EQ((*S)->SetBootMode(S, 1), EFI_UNSUPPORTED);
  // The null list does not turn the answer into EFI_INVALID_PARAMETER: an unsupported service
  // refuses whatever its arguments are.
  EXPECT_EQ((*S)->NotifyPpi(S, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ((*S)->AllocatePool(S, 16, &Buffer), EFI_UNSUPPORTED);
  EXPECT_EQ((*S)->ResetSystem(S), EFI_UNSUPPORTED);
  // The CpuIo and PciCfg PPIs offer no hardware access: reads give all ones.
  EXPECT_EQ((*S)->CpuIo->IoRead8(S, (*S)->CpuIo, 0x64), 0xFF);
  EXPECT_EQ((*S)->PciCfg->Read(S, (*S)->PciCfg, 0, 0, &Buffer), EFI_UNSUPPORTED);
  EXPECT_EQ(Bench.CallsOf(FoundationGetBootMode).size(), 1u);
  EXPECT_EQ(Bench.CallsOf(FoundationSetBootMode).size(), 1u);
  EXPECT_EQ(Bench.CallsOf(FoundationCpuIo).size(), 1u);
  // Five services, one port read and one PCI read make seven. The exact total also shows that
  // building the bench leaves no records of its own.
  EXPECT_EQ(Bench.Calls().size(), 7u);

  // CopyMem and SetMem cannot fail, so they do the work.
  UINT8 Bytes[6] = {1, 2, 3, 4, 5, 6};
  (*S)->CopyMem(Bytes + 1, Bytes, 4);
  // Source and target overlap: bytes 0 to 3 move to 1 to 4. A plain forward copy would read bytes
  // it had just written and give 1, 1, 1, 1, 1, 6.
  EXPECT_EQ(std::vector<UINT8>(Bytes, Bytes + 6), (std::vector<UINT8>{1, 1, 2, 3, 4, 6}));
  (*S)->SetMem(Bytes, 2, 0xEE);
  EXPECT_EQ(Bytes[1], 0xEE);
  // Index 2 lies just past the two filled bytes and still holds the 2 that CopyMem put there.
  EXPECT_EQ(Bytes[2], 2);
}

TEST(PpiDatabase, LocatesByGuidAndInstanceInInstallationOrder) {
  // Without the bench's own two PPIs the database holds only what this test installs.
  bench::Workbench Bench({.VariablePpi = false, .PcdPpi = false});
  int InterfaceA1 = 0, InterfaceA2 = 0, InterfaceB = 0;
  const EFI_PEI_PPI_DESCRIPTOR First[] = {{PPI, &PPI_A, &InterfaceA1}, {LAST, &PPI_B, &InterfaceB}};
  const EFI_PEI_PPI_DESCRIPTOR Second[] = {{LAST, &PPI_A, &InterfaceA2}};
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  ASSERT_EQ((*S)->InstallPpi(S, First), EFI_SUCCESS);
  ASSERT_EQ((*S)->InstallPpi(S, Second), EFI_SUCCESS);

  VOID *Ppi = nullptr;
  EFI_PEI_PPI_DESCRIPTOR *Descriptor = nullptr;
  // Instances are counted per GUID and across lists. The database order is A, B, A, so instance 1
  // of PPI_A is the entry from the second list.
  EXPECT_EQ((*S)->LocatePpi(S, &PPI_A, 1, &Descriptor, &Ppi), EFI_SUCCESS);
  EXPECT_EQ(Ppi, &InterfaceA2);
  // The descriptor returned is the caller's own, not a copy, so an installed list must outlive its
  // use through the database.
  EXPECT_EQ(Descriptor, &Second[0]);
  EXPECT_EQ((*S)->LocatePpi(S, &PPI_A, 0, nullptr, &Ppi), EFI_SUCCESS);  // descriptor optional
  EXPECT_EQ(Ppi, &InterfaceA1);
  EXPECT_EQ((*S)->LocatePpi(S, &PPI_B, 0, nullptr, &Ppi), EFI_SUCCESS);
  EXPECT_EQ(Ppi, &InterfaceB);
  // Pointing the variable at itself gives a non-null value that no descriptor carries, so any
  // write by the failing call would show.
  Ppi = &Ppi;
  EXPECT_EQ((*S)->LocatePpi(S, &PPI_A, 2, nullptr, &Ppi), EFI_NOT_FOUND);
  EXPECT_EQ(Ppi, &Ppi);  // untouched
  EXPECT_EQ((*S)->LocatePpi(S, nullptr, 0, nullptr, &Ppi), EFI_INVALID_PARAMETER);
  // PPI_A instance 0 does exist here, so only the missing output pointer can be the cause of the
  // refusal.
  EXPECT_EQ((*S)->LocatePpi(S, &PPI_A, 0, nullptr, nullptr), EFI_INVALID_PARAMETER);

  const auto Installs = Bench.InstallPpiCalls();
  ASSERT_EQ(Installs.size(), 2u);
  // One install call makes one record, which holds the GUID of each descriptor in the list.
  EXPECT_EQ(Installs[0].Guids, (std::vector<EFI_GUID>{PPI_A, PPI_B}));
  EXPECT_EQ(Installs[0].List, First);
  EXPECT_EQ(Bench.LocatePpiCalls()[0], (bench::LocatePpiCall{PPI_A, 1, EFI_SUCCESS}));
  // Index 3 is the fourth lookup, the one that asked for instance 2 of PPI_A; the successful
  // lookups before it are recorded too.
  EXPECT_EQ(Bench.LocatePpiCalls()[3].Status, EFI_NOT_FOUND);
}

TEST(PpiDatabase, RefusesBadListsWholeAndInstallsNothing) {
  bench::Workbench Bench({.VariablePpi = false, .PcdPpi = false});
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  // The first entry is valid by itself. Installing entry by entry would leave PPI_A behind when
  // the second entry's null GUID is met, so the list must be checked before anything is stored.
  const EFI_PEI_PPI_DESCRIPTOR NullGuidSecond[] = {{PPI, &PPI_A, nullptr}, {LAST, nullptr, nullptr}};
  // GUID and terminate bit are in order; what this entry lacks is the PPI flag.
  const EFI_PEI_PPI_DESCRIPTOR NotifyOnly[] = {
      {EFI_PEI_PPI_DESCRIPTOR_NOTIFY_CALLBACK | EFI_PEI_PPI_DESCRIPTOR_TERMINATE_LIST, &PPI_A,
       nullptr}};
  EXPECT_EQ((*S)->InstallPpi(S, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*S)->InstallPpi(S, NullGuidSecond), EFI_INVALID_PARAMETER);
  EXPECT_EQ((*S)->InstallPpi(S, NotifyOnly), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(Bench.InstalledPpis().empty());
}

// A list that never ends is read only as far as the database has room: the list lives in
// a heap block of exactly that many descriptors, so a read past it trips the sanitizer.
TEST(PpiDatabase, UnterminatedListIsReadOnlyUpToTheDatabaseBound) {
  bench::Workbench Bench;  // two PPIs already installed
  // The 2 stands for the PPIs the default bench installs; if that number changes, this must change
  // with it.
  const UINT32 Room = FOUNDATION_MAX_PPIS - 2;
  auto List = std::make_unique<EFI_PEI_PPI_DESCRIPTOR[]>(Room);
  for (UINT32 I = 0; I < Room; I++) List[I] = {PPI, &PPI_A, nullptr};
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  EXPECT_EQ((*S)->InstallPpi(S, List.get()), EFI_OUT_OF_RESOURCES);
  // Running out of room refuses the whole list, so none of the entries already read may stay.
  EXPECT_EQ(Bench.InstalledPpis().size(), 2u);

  // Terminated at the last slot, the same list fills the database exactly.
  List[Room - 1].Flags = LAST;
  EXPECT_EQ((*S)->InstallPpi(S, List.get()), EFI_SUCCESS);
  EXPECT_EQ(Bench.InstalledPpis().size(), FOUNDATION_MAX_PPIS);
  const EFI_PEI_PPI_DESCRIPTOR One[] = {{LAST, &PPI_B, nullptr}};
  EXPECT_EQ((*S)->InstallPpi(S, One), EFI_OUT_OF_RESOURCES);
  // The database was full to the last slot before this call, and the refused PPI must not be found
  // afterwards.
  EXPECT_FALSE(Bench.HasPpi(PPI_B));
}

TEST(Faults, FailEveryCallOrOnlyTheNthFromNow) {
  bench::Workbench Bench({.VariablePpi = false, .PcdPpi = false});
  const EFI_PEI_PPI_DESCRIPTOR ListA[] = {{LAST, &PPI_A, nullptr}};
  const EFI_PEI_PPI_DESCRIPTOR ListB[] = {{LAST, &PPI_B, nullptr}};
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  ASSERT_EQ((*S)->InstallPpi(S, ListA), EFI_SUCCESS);
  // The count starts at this line: the install above does not use it up, the next call succeeds,
  // the second one fails, and the fault is then spent.
  Bench.FailInstallPpi(EFI_OUT_OF_RESOURCES, 2);
  EXPECT_EQ((*S)->InstallPpi(S, ListA), EFI_SUCCESS);
  EXPECT_EQ((*S)->InstallPpi(S, ListB), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ((*S)->InstallPpi(S, ListB), EFI_SUCCESS);
  // PPI_A appears twice because installing a GUID again adds an instance and replaces nothing.
  // PPI_B appears once, from the retry after the failed call.
  EXPECT_EQ(Bench.InstalledPpis(), (std::vector<EFI_GUID>{PPI_A, PPI_A, PPI_B}));
  // The failed call still shows what it was asked to install.
  EXPECT_EQ(Bench.InstallPpiCalls()[2],
            (bench::InstallPpiCall{EFI_OUT_OF_RESOURCES, {PPI_B}, 1, ListB}));

  // With no count given, the fault hits each call until ClearFaults.
  Bench.FailReportStatusCode(EFI_DEVICE_ERROR);
  EXPECT_EQ((*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, 1, 0, nullptr, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ((*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, 2, 0, nullptr, nullptr), EFI_DEVICE_ERROR);
  Bench.ClearFaults();
  EXPECT_EQ((*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, 3, 0, nullptr, nullptr), EFI_SUCCESS);
}

// Every injectable fault reaches the caller, with the status that matters most for the
// service, on a call that would succeed without it; the call is recorded with it.
struct ServiceFault {
  const char *Name;
  FOUNDATION_SERVICE Service;
  EFI_STATUS Status;
  // The call runs twice on the same bench, first without and then with the fault, so it must be
  // repeatable. It must also make the faulted service its last recorded call.
  std::function<EFI_STATUS(bench::Workbench &)> Call;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const ServiceFault &F, std::ostream *Out) { *Out << F.Name; }

// The list sits at namespace scope because the database refers to the caller's descriptors after
// InstallPpi returns; a local in the lambda would be gone by then.
const EFI_PEI_PPI_DESCRIPTOR LIST_A[] = {{LAST, &PPI_A, nullptr}};
constexpr EFI_GUID FILE_GUID = {0xF11EF11E, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

const ServiceFault SERVICE_FAULTS[] = {
    {"InstallPpi", FoundationInstallPpi, EFI_OUT_OF_RESOURCES,
     [](bench::Workbench &B) { return (*B.PeiServices())->InstallPpi(B.PeiServices(), LIST_A); }},
    {"LocatePpi", FoundationLocatePpi, EFI_NOT_FOUND,
     [](bench::Workbench &B) {
       VOID *Ppi = nullptr;
       // The default bench installs this PPI, so the lookup succeeds until the fault is set.
       return (*B.PeiServices())->LocatePpi(B.PeiServices(), &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID,
                                            0, nullptr, &Ppi);
     }},
    {"GetHobList", FoundationGetHobList, EFI_NOT_FOUND,
     [](bench::Workbench &B) {
       VOID *List = nullptr;
       return (*B.PeiServices())->GetHobList(B.PeiServices(), &List);
     }},
    {"CreateHob", FoundationCreateHob, EFI_OUT_OF_RESOURCES,
     [](bench::Workbench &B) {
       VOID *Hob = nullptr;
       return (*B.PeiServices())->CreateHob(B.PeiServices(), EFI_HOB_TYPE_GUID_EXTENSION, 32, &Hob);
     }},
    {"FfsFindNextVolume", FoundationFfsFindNextVolume, EFI_NOT_FOUND,
     [](bench::Workbench &B) {
       EFI_PEI_FV_HANDLE Volume = nullptr;
       return (*B.PeiServices())->FfsFindNextVolume(B.PeiServices(), 0, &Volume);
     }},
    {"FfsFindFileByName", FoundationFfsFindFileByName, EFI_NOT_FOUND,
     [](bench::Workbench &B) {
       EFI_PEI_FILE_HANDLE File = nullptr;
       // Both the volume and the file come from the flash image that ReachTheCaller builds.
       return (*B.PeiServices())->FfsFindFileByName(&FILE_GUID, B.Volume(0), &File);
     }},
    {"ReportStatusCode", FoundationReportStatusCode, EFI_DEVICE_ERROR,
     [](bench::Workbench &B) {
       return (*B.PeiServices())->ReportStatusCode(B.PeiServices(), EFI_PROGRESS_CODE, 1, 0,
                                                   nullptr, nullptr);
     }},
    {"GetVariable", FoundationGetVariable, EFI_NOT_FOUND,
     [](bench::Workbench &B) {
       UINT8 Data[4];
       // Size is both input and output, so it is set afresh on each call; four bytes are just
       // enough for the variable's value.
       UINTN Size = sizeof(Data);
       return B.VariablePpi()->GetVariable(B.VariablePpi(), u"Present", &PPI_B, nullptr, &Size,
                                           Data);
     }},
};

class InjectedFaults : public testing::TestWithParam<ServiceFault> {};

// One setup serves all rows: the volume, file and variable are there for the rows that look them
// up, and the others ignore them.
TEST_P(InjectedFaults, ReachTheCaller) {
  const ServiceFault &F = GetParam();
  bench::Workbench Bench;
  flash_image::Image Flash(0x1000);
  Flash.AddVolume(0, {.Length = 0x1000, .Files = {flash_image::RawFile(FILE_GUID, {1})}});
  Bench.GiveFlashImage(Flash);
  Bench.SetVariable(u"Present", PPI_B, {1, 2, 3, 4});
  // Without this baseline, a call that fails for a reason of its own could pass for the injected
  // fault, above all with EFI_NOT_FOUND.
  ASSERT_EQ(F.Call(Bench), EFI_SUCCESS) << "the call succeeds without the fault";
  Bench.FailService(F.Service, F.Status);
  EXPECT_EQ(F.Call(Bench), F.Status);
  const std::vector<FOUNDATION_CALL_RECORD> Calls = Bench.Calls();
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // recorded.
  ASSERT_FALSE(Calls.empty());
  EXPECT_EQ(Calls.back().Service, F.Service);
  EXPECT_EQ(Calls.back().Status, F.Status);
}

INSTANTIATE_TEST_SUITE_P(Services, InjectedFaults, testing::ValuesIn(SERVICE_FAULTS),
                         CaseName{});

TEST(StatusCodes, RecordWhatTheCallerGave) {
  bench::Workbench Bench;
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  constexpr EFI_GUID CALLER = {0x8E199D3F, 0x3A74, 0x492B, {0x8C, 0xB3, 0x93, 0xD6, 0x68, 0xD8, 0x7D, 0x07}};
  const EFI_STATUS_CODE_DATA Data = {sizeof(EFI_STATUS_CODE_DATA), 0, {}};
  (*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, 0x03031004, 0, &CALLER, nullptr);
  (*S)->ReportStatusCode(S, EFI_ERROR_CODE, 7, 2, nullptr, &Data);
  // The caller's GUID is compared by value, with nullopt for a null pointer, while the data is
  // compared by address.
  EXPECT_EQ(Bench.StatusCodes(),
            (std::vector<bench::StatusCode>{
                {EFI_PROGRESS_CODE, 0x03031004, 0, CALLER, nullptr, EFI_SUCCESS},
                {EFI_ERROR_CODE, 7, 2, std::nullopt, &Data, EFI_SUCCESS}}));
}

TEST(CallRecords, TheLogIsBoundedAndSaysWhenCallsWereLost) {
  bench::Workbench Bench;
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  // This fills the log to its last record, which must not yet count as a loss.
  for (UINT32 I = 0; I < FOUNDATION_MAX_RECORDS; I++) {
    (*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, I, 0, nullptr, nullptr);
  }
  EXPECT_FALSE(Bench.CallsLost());
  (*S)->ReportStatusCode(S, EFI_PROGRESS_CODE, 0xFFFF, 0, nullptr, nullptr);
  EXPECT_TRUE(Bench.CallsLost());
  EXPECT_EQ(Bench.Calls().size(), FOUNDATION_MAX_RECORDS);
  // The log keeps the oldest records: the loop's last value is still at the end, and the extra
  // call with 0xFFFF was dropped.
  EXPECT_EQ(Bench.StatusCodes().back().Value, FOUNDATION_MAX_RECORDS - 1);
  // The per-service count goes on past the log's bound, so it includes the call that has no
  // record.
  EXPECT_EQ(Bench.CallCount(FoundationReportStatusCode), FOUNDATION_MAX_RECORDS + 1);
  Bench.ClearCalls();
  EXPECT_TRUE(Bench.Calls().empty());
  EXPECT_FALSE(Bench.CallsLost());
}

}  // namespace
