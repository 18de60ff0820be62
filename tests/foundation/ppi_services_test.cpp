// The read-only variable PPI (UEFI GetVariable semantics) and the PCD PPI.
#include <gtest/gtest.h>

#include <cctype>
#include <vector>

#include "tools/workbench/workbench.h"

namespace {

// Fills the workbench with variables and PCD values, finds the matching PPI through LocatePpi, and
// calls it through its function pointers as a PEI module would. Each call is then checked twice:
// by what the caller gets back, and by the record the workbench keeps of it. Variables are looked
// up by name and vendor GUID together, PCD values by token space and token number together, so the
// GUIDs here serve to show that a match on one half is not enough.
constexpr EFI_GUID VENDOR = {0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
constexpr EFI_GUID OTHER_VENDOR = {0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};
constexpr EFI_GUID TOKEN_SPACE = {0x1341BB5D, 0xB76B, 0x4CE2, {0xBF, 0xA1, 0x40, 0x3C, 0x5C, 0x58, 0xD7, 0x72}};

// Returns null when the PPI is not installed, which lets a test check for its absence as well as
// use it.
const EFI_PEI_READ_ONLY_VARIABLE2_PPI *LocateVariablePpi(bench::Workbench &Bench) {
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  VOID *Ppi = nullptr;
  if ((*S)->LocatePpi(S, &EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, 0, nullptr, &Ppi) != EFI_SUCCESS) {
    return nullptr;
  }
  return static_cast<const EFI_PEI_READ_ONLY_VARIABLE2_PPI *>(Ppi);
}

// One GetVariable call and its expected outcome. DataSizeOut is the caller's variable after the
// call, so where the size is not updated, or its pointer is not passed, it equals DataSize.
struct GetVariableCase {
  const char *What;
  const CHAR16 *Name;
  const EFI_GUID *Vendor;
  UINTN DataSize;  // on entry
  bool PassData;
  bool PassDataSize;
  EFI_STATUS Status;
  UINTN DataSizeOut;
  bool DataCopied;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description instead of
// its raw bytes.
void PrintTo(const GetVariableCase &C, std::ostream *Out) { *Out << C.What; }

class GetVariable : public testing::TestWithParam<GetVariableCase> {};

TEST_P(GetVariable, FollowsUefiSemantics) {
  const GetVariableCase &C = GetParam();
  bench::Workbench Bench;
  Bench.SetVariable(u"LastBoot", VENDOR, {1, 2, 3, 4, 5}, 0x7);
  Bench.SetVariable(u"Empty", VENDOR, {});
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Ppi = LocateVariablePpi(Bench);
  ASSERT_NE(Ppi, nullptr);

  // The 0xEE fill shows which bytes were written: a successful read of 5 bytes must leave the last
  // 3 as they were, and a failed one all 8.
  std::vector<UINT8> Buffer(8, 0xEE);
  UINTN DataSize = C.DataSize;
  UINT32 Attributes = 0;
  const EFI_STATUS Status =
      Ppi->GetVariable(Ppi, C.Name, C.Vendor, &Attributes, C.PassDataSize ? &DataSize : nullptr,
                       C.PassData ? Buffer.data() : nullptr);
  EXPECT_EQ(Status, C.Status);
  EXPECT_EQ(DataSize, C.DataSizeOut);
  if (C.DataCopied) {
    EXPECT_EQ(Buffer, (std::vector<UINT8>{1, 2, 3, 4, 5, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(Attributes, 0x7u);
  } else {
    EXPECT_EQ(Buffer, std::vector<UINT8>(8, 0xEE));
  }
  ASSERT_EQ(Bench.GetVariableCalls().size(), 1u);
  EXPECT_EQ(Bench.GetVariableCalls()[0].Status, C.Status);
}

// The size is compared before the data pointer is checked: a null buffer with size 0 answers
// EFI_BUFFER_TOO_SMALL and reports 5, while a null buffer with size 5 is an invalid parameter. A
// zero-length variable fits in size 0, so there the null buffer succeeds. The two near-miss names,
// one character shorter and one longer, catch a comparison that stops at the end of either string.
const GetVariableCase GET_VARIABLE_CASES[] = {
    {"exact size", u"LastBoot", &VENDOR, 5, true, true, EFI_SUCCESS, 5, true},
    {"larger buffer, size set to the data's", u"LastBoot", &VENDOR, 8, true, true, EFI_SUCCESS, 5, true},
    {"one byte short", u"LastBoot", &VENDOR, 4, true, true, EFI_BUFFER_TOO_SMALL, 5, false},
    {"size query with no buffer", u"LastBoot", &VENDOR, 0, false, true, EFI_BUFFER_TOO_SMALL, 5, false},
    {"NULL data with room", u"LastBoot", &VENDOR, 5, false, true, EFI_INVALID_PARAMETER, 5, false},
    {"zero-length variable", u"Empty", &VENDOR, 0, false, true, EFI_SUCCESS, 0, false},
    {"name differs in length", u"LastBoo", &VENDOR, 8, true, true, EFI_NOT_FOUND, 8, false},
    {"name longer", u"LastBootX", &VENDOR, 8, true, true, EFI_NOT_FOUND, 8, false},
    {"vendor differs", u"LastBoot", &OTHER_VENDOR, 8, true, true, EFI_NOT_FOUND, 8, false},
    {"NULL name", nullptr, &VENDOR, 8, true, true, EFI_INVALID_PARAMETER, 8, false},
    {"NULL vendor", u"LastBoot", nullptr, 8, true, true, EFI_INVALID_PARAMETER, 8, false},
    {"NULL DataSize", u"LastBoot", &VENDOR, 8, true, false, EFI_INVALID_PARAMETER, 8, false},
};

// GoogleTest accepts only letters, digits and underscores in these names, so other characters are
// dropped: "one byte short" becomes "onebyteshort". Descriptions must still differ once stripped,
// because duplicate test names are rejected.
INSTANTIATE_TEST_SUITE_P(Cases, GetVariable, testing::ValuesIn(GET_VARIABLE_CASES),
                         [](const testing::TestParamInfo<GetVariableCase> &Info) {
                           std::string Name;
                           for (const char *P = Info.param.What; *P != 0; P++) {
                             if (std::isalnum(static_cast<unsigned char>(*P))) Name += *P;
                           }
                           return Name;
                         });

TEST(VariablePpi, RecordsNamesAndSizesAndCanBeLeftOut) {
  bench::Workbench Bench;
  Bench.SetVariable(u"LastBoot", VENDOR, std::vector<UINT8>(39, 0));
  const EFI_PEI_READ_ONLY_VARIABLE2_PPI *Ppi = LocateVariablePpi(Bench);
  ASSERT_NE(Ppi, nullptr);
  // 0x26 is 38 bytes, one fewer than the 39 stored, so the call fails and the record shows both
  // the size on entry and the size needed.
  UINT8 Buffer[0x26];
  UINTN DataSize = sizeof(Buffer);
  // Attributes is optional, and passing null for it does not change the result.
  EXPECT_EQ(Ppi->GetVariable(Ppi, u"LastBoot", &VENDOR, nullptr, &DataSize, Buffer),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(Bench.GetVariableCalls(),
            (std::vector<bench::GetVariableCall>{
                {u"LastBoot", VENDOR, EFI_BUFFER_TOO_SMALL, 0x26, 39}}));

  Bench.RemoveVariable(u"LastBoot", VENDOR);
  DataSize = sizeof(Buffer);
  // The interface pointer obtained earlier still works after the removal and sees the changed set
  // of variables.
  EXPECT_EQ(Ppi->GetVariable(Ppi, u"LastBoot", &VENDOR, nullptr, &DataSize, Buffer), EFI_NOT_FOUND);

  // The PPI can be withdrawn from a running workbench or left out at construction; the latter
  // leaves the PCD PPI installed.
  Bench.OmitVariablePpi();
  EXPECT_EQ(LocateVariablePpi(Bench), nullptr);
  bench::Workbench Without({.VariablePpi = false});
  EXPECT_EQ(LocateVariablePpi(Without), nullptr);
  EXPECT_TRUE(Without.HasPpi(EFI_PEI_PCD_PPI_GUID));
}

TEST(PcdPpi, Get32ServesTheTableAndRecordsEachRead) {
  bench::Workbench Bench;
  Bench.SetPcd32(TOKEN_SPACE, 0x01000002, 0xFF800000);
  Bench.SetPcd32(TOKEN_SPACE, 0x01000002, 0xFFA00000);  // replaces
  // The same token number under another GUID is a separate entry and does not disturb the value
  // set above.
  Bench.SetPcd32(VENDOR, 0x01000002, 0x12345678);
  const EFI_PEI_SERVICES **S = Bench.PeiServices();
  VOID *Ppi = nullptr;
  ASSERT_EQ((*S)->LocatePpi(S, &EFI_PEI_PCD_PPI_GUID, 0, nullptr, &Ppi), EFI_SUCCESS);
  const auto *Pcd = static_cast<const EFI_PEI_PCD_PPI *>(Ppi);
  EXPECT_EQ(Pcd->Get32(&TOKEN_SPACE, 0x01000002), 0xFFA00000u);
  EXPECT_EQ(Pcd->Get32(&VENDOR, 0x01000002), 0x12345678u);
  // Get32 has no status to return, so an unknown token reads as 0, the same as a stored zero
  // would.
  EXPECT_EQ(Pcd->Get32(&TOKEN_SPACE, 0x01000003), 0u);  // unknown token
  EXPECT_EQ(Pcd->Get8(&TOKEN_SPACE, 0x01000002), 0u);    // only Get32 is served
  EXPECT_EQ(Pcd->Set32(&TOKEN_SPACE, 0x01000002, 1), EFI_UNSUPPORTED);
  // Records are in call order and include the unknown token with its 0, but neither the Get8 nor
  // the Set32 call.
  EXPECT_EQ(Bench.PcdCalls(), (std::vector<bench::PcdCall>{{TOKEN_SPACE, 0x01000002, 0xFFA00000},
                                                           {VENDOR, 0x01000002, 0x12345678},
                                                           {TOKEN_SPACE, 0x01000003, 0}}));
}

}  // namespace
