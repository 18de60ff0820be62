#include "recovery/conditions.h"

#include <gtest/gtest.h>

#include <optional>

#include "sim/pci.h"
#include "tools/workbench/workbench.h"
#include "tests/support/case_name.h"
#include "tests/support/shared_guids.h"
#include "tests/recovery/top_swap.h"

namespace {

using sim::MemRead;

// The two functions whose BIOS control register holds the top-swap bit; a function
// given no value stays absent and reads all ones.
class TopSwapFunctions {
 public:
  TopSwapFunctions(sim::Machine &M, std::optional<uint8_t> Bus0, std::optional<uint8_t> Bus80) {
    Place(M, LPC_BUS0, Lpc, Bus0);
    Place(M, SPI_BUS80, Spi, Bus80);
  }

 private:
  // The machine refers to the attached object itself and does not copy it, so a TopSwapFunctions
  // has to stay alive until the check under test has returned.
  static void Place(sim::Machine &M, sim::PciLocation Loc, sim::PciFunction &Fn,
                    std::optional<uint8_t> Value) {
    if (!Value) return;
    Fn.Set8(BIOS_CONTROL, *Value);
    M.Pci().Attach(Loc, Fn);
  }
  sim::PciFunction Lpc{0x8086, 0x1234};
  sim::PciFunction Spi{0x8086, 0x5678};
};

struct TopSwapCase {
  const char *Name;
  std::optional<uint8_t> Bus0;
  std::optional<uint8_t> Bus80;
  bool On;
};
// GoogleTest finds this overload through the namespace of the type and prints the case name;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const TopSwapCase &Case, std::ostream *Out) { *Out << Case.Name; }

// The answer is on only when bit 0x10 is set in both bytes. 0xEF is every bit except that one, so
// it reads as off, while 0x91 and 0x3C both contain it. An absent function reads 0xFF, which has
// the bit set, and so leaves the decision to the other one.
const TopSwapCase TOP_SWAP_CASES[] = {
    {"BothSet", 0x10, 0x10, true},
    {"OnlyBus0Set", 0x10, 0x00, false},
    {"OnlyBus80Set", 0x00, 0x10, false},
    {"NeitherSet", 0x00, 0x00, false},
    {"OtherBitsDoNotCount", 0xEF, 0xEF, false},
    {"SetAmongOtherBits", 0x91, 0x3C, true},
    {"Bus80AbsentBus0Decides_On", 0x10, std::nullopt, true},
    {"Bus80AbsentBus0Decides_Off", 0x00, std::nullopt, false},
    {"Bus0AbsentBus80Decides_Off", std::nullopt, 0xEF, false},
    {"BothAbsentReadAllOnes", std::nullopt, std::nullopt, true},
};

class TopSwap : public testing::TestWithParam<TopSwapCase> {
 protected:
  // The bytes the two reads return, absent functions giving all ones.
  uint8_t Bus0Byte() const { return GetParam().Bus0.value_or(0xFF); }
  uint8_t Bus80Byte() const { return GetParam().Bus80.value_or(0xFF); }
  // Both reads are expected in every case, even when the bus 0 byte already has the bit clear: a
  // check that stopped after the first read would fail here.
  std::vector<sim::Access> OneCheck() const {
    return {MemRead(BIOS_CONTROL_BUS0, 1, Bus0Byte()), MemRead(BIOS_CONTROL_BUS80, 1, Bus80Byte())};
  }

  // Bench has to be declared before Functions, whose initializer uses its machine: members are
  // initialized in declaration order.
  bench::Workbench Bench;
  TopSwapFunctions Functions{Bench.Machine(), GetParam().Bus0, GetParam().Bus80};
};

TEST_P(TopSwap, KelIsTopSwapOnReadsEachByteOnceInOrder) {
  EXPECT_EQ(KelIsTopSwapOn() != FALSE, GetParam().On);
  EXPECT_EQ(Bench.Machine().Trace(), OneCheck());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
}

TEST_P(TopSwap, RecoveryWhenTopSwapSpeaksOnlyWhenOn) {
  EXPECT_EQ(RecoveryWhenTopSwap(Bench.PeiServices()) != FALSE, GetParam().On);
  EXPECT_EQ(Bench.Machine().Trace(), OneCheck());
  const std::vector<std::string> Expected =
      GetParam().On ? std::vector<std::string>{TOP_SWAP_MESSAGE} : std::vector<std::string>{};
  EXPECT_EQ(Bench.Machine().Messages(), Expected);
}

TEST_P(TopSwap, IsTopSwapRecoveryAlwaysAnnouncesItself) {
  EXPECT_EQ(IsTopSwapRecovery(Bench.PeiServices()) != FALSE, GetParam().On);
  EXPECT_EQ(Bench.Machine().Trace(), OneCheck());
  // The same single message is expected whether top swap is on or off, so the text that
  // RecoveryWhenTopSwap prints must not appear here.
  EXPECT_EQ(Bench.Machine().Messages(), std::vector<std::string>{CALLING_MESSAGE});
}

INSTANTIATE_TEST_SUITE_P(Conditions, TopSwap, testing::ValuesIn(TOP_SWAP_CASES),
                         CaseName{});

// A BIOS control register that notes how many messages had been issued when it was read.
class WatchedFunction : public sim::PciFunction {
 public:
  WatchedFunction(const sim::Machine &M) : PciFunction(0x8086, 0x1234), M(M) {}
  uint32_t ConfigRead(uint16_t Offset, unsigned Width) override {
    // The count is taken before the read is passed on, and only for offset 0xDC, so reads of other
    // registers add no entry.
    if (Offset == BIOS_CONTROL) MessagesAtRead.push_back(M.Messages().size());
    return PciFunction::ConfigRead(Offset, Width);
  }
  std::vector<size_t> MessagesAtRead;

 private:
  const sim::Machine &M;
};

TEST(Conditions, IsTopSwapRecoveryPrintsBeforeReadingTheRegisters) {
  bench::Workbench Bench;
  WatchedFunction Lpc(Bench.Machine());
  Bench.Machine().Pci().Attach(LPC_BUS0, Lpc);
  IsTopSwapRecovery(Bench.PeiServices());
  // One entry means the register was read once; its value 1 means the announcement was already
  // out. Printing after the read would give 0.
  EXPECT_EQ(Lpc.MessagesAtRead, std::vector<size_t>{1});
}

TEST(Conditions, AlwaysFalseCheckTouchesNothing) {
  bench::Workbench Bench;
  // Both top-swap bits and the capsule variable are set up, so a check that consulted either would
  // leave a trace or a recorded call.
  TopSwapFunctions Functions(Bench.Machine(), 0x10, 0x10);
  Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR, {1});
  EXPECT_EQ(AlwaysFalseCheck(Bench.PeiServices()), FALSE);
  EXPECT_TRUE(Bench.Machine().Trace().empty());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
  EXPECT_TRUE(Bench.Calls().empty());
}

constexpr EFI_GUID OTHER_VENDOR = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6C}};

// An empty optional means the variable is not created, whereas 0 asks for one with no data; the
// two are separate cases though both must answer false.
struct MediaCapsuleCase {
  const char *Name;
  std::optional<size_t> DataSize;  // the variable under its own vendor; none: absent
  std::optional<size_t> OtherVendorSize;  // the same name under another vendor
  EFI_STATUS Fault;  // what GetVariable is made to answer instead, when not EFI_SUCCESS
  bool Present;
};
void PrintTo(const MediaCapsuleCase &Case, std::ostream *Out) { *Out << Case.Name; }

// Asking with size 0 makes GetVariable report EFI_BUFFER_TOO_SMALL when there is data, so finding
// the capsule shows up as an error status. The device-error case keeps 8 bytes in place to prove
// that not just any error counts as present.
const MediaCapsuleCase MEDIA_CAPSULE_CASES[] = {
    {"OneByte", 1, std::nullopt, EFI_SUCCESS, true},
    {"LargeData", 0x10000, std::nullopt, EFI_SUCCESS, true},
    {"ZeroLengthDataIsNotPresent", 0, std::nullopt, EFI_SUCCESS, false},
    {"Absent", std::nullopt, std::nullopt, EFI_SUCCESS, false},
    {"OnlyUnderAnotherVendor", std::nullopt, 8, EFI_SUCCESS, false},
    {"GetVariableDeviceError", 8, std::nullopt, EFI_DEVICE_ERROR, false},
};

class MediaCapsule : public testing::TestWithParam<MediaCapsuleCase> {};

TEST_P(MediaCapsule, PresentOnlyWhenAskingForTheSizeFindsData) {
  const MediaCapsuleCase &Case = GetParam();
  bench::Workbench Bench;
  if (Case.DataSize) {
    Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR,
                      std::vector<uint8_t>(*Case.DataSize, 0xA5));
  }
  if (Case.OtherVendorSize) {
    Bench.SetVariable(MEDIA_CAPSULE_NAME, OTHER_VENDOR,
                      std::vector<uint8_t>(*Case.OtherVendorSize, 0xA5));
  }
  if (Case.Fault != EFI_SUCCESS) Bench.FailService(FoundationGetVariable, Case.Fault);

  // The caller's services pointer is not used: the PPI is found through the IDT.
  EXPECT_EQ(IsMediaCapsulePresent(nullptr) != FALSE, Case.Present);

  // Exactly one lookup, of instance 0, is allowed, and it succeeds in every case here; the missing
  // PPI has its own test below.
  EXPECT_EQ(Bench.LocatePpiCalls(),
            (std::vector<bench::LocatePpiCall>{
                {EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, 0, EFI_SUCCESS}}));
  const std::vector<bench::GetVariableCall> Calls = Bench.GetVariableCalls();
  // This has to be an ASSERT: the lines below index the first call, which an EXPECT would let them
  // do on an empty vector.
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Name, MEDIA_CAPSULE_NAME);
  EXPECT_EQ(Calls[0].Vendor, MEDIA_CAPSULE_VENDOR);
  EXPECT_EQ(Calls[0].DataSizeIn, 0u);
  EXPECT_EQ(Bench.CallsOf(FoundationGetVariable)[0].Argument, nullptr);  // no data buffer
  EXPECT_TRUE(Bench.Machine().Trace().empty());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
}

INSTANTIATE_TEST_SUITE_P(Conditions, MediaCapsule, testing::ValuesIn(MEDIA_CAPSULE_CASES),
                         CaseName{});

TEST(Conditions, MediaCapsuleWithoutVariablePpiIsNotPresent) {
  bench::Workbench Bench(bench::WorkbenchOptions{.VariablePpi = false});
  // The variable is present with data, so only the missing PPI can account for the false answer.
  Bench.SetVariable(MEDIA_CAPSULE_NAME, MEDIA_CAPSULE_VENDOR, {1, 2, 3});
  EXPECT_EQ(IsMediaCapsulePresent(Bench.PeiServices()), FALSE);
  ASSERT_EQ(Bench.LocatePpiCalls().size(), 1u);
  EXPECT_TRUE(EFI_ERROR(Bench.LocatePpiCalls()[0].Status));
  EXPECT_TRUE(Bench.GetVariableCalls().empty());
  EXPECT_TRUE(Bench.Machine().Messages().empty());
}

TEST(Conditions, VariablePpiLocatedWithoutInterfaceIsNotCalled) {
  bench::Workbench Bench(bench::WorkbenchOptions{.VariablePpi = false});
  // The lookup now succeeds but yields a null interface, so the status alone cannot tell the check
  // to stop; it has to test the pointer before calling through it.
  Bench.InstallPpi(EFI_PEI_READ_ONLY_VARIABLE2_PPI_GUID, nullptr);
  EXPECT_EQ(IsMediaCapsulePresent(Bench.PeiServices()), FALSE);
  EXPECT_EQ(Bench.LocatePpiCalls().size(), 1u);
}

}  // namespace
