/*
 * Tests SendSbiMessage, which sends one sideband message through the SBI registers in the P2SB
 * bridge's configuration space. A send checks its arguments, checks that the bridge is present,
 * waits until it is idle, fills the registers, starts the message and waits for completion. Only
 * then does it take the response and, for a successful read, the data. The tests cover the
 * register order, the encoding of the fields, the status for each outcome and the bounds of both
 * waits. Data and Response start with marker values, so an output that was not written can be
 * recognised.
 */
#include "pch/sideband.h"

#include <string>

#include "pch_fixture.h"

namespace {

using sim::MemRead;
using sim::MemWrite;

// Bus 0, device 31, function 1 in configuration address form: 31 << 15 is 0xF8000, and function 1
// adds 0x1000.
constexpr UINT64 P2SB = 0xF9000;
constexpr UINT32 DATA_UNTOUCHED = 0x5EED5EED;
constexpr UINT8 RESPONSE_UNTOUCHED = 0xEE;
constexpr UINT32 SBI_DATA = 0xC00F90D4;  // P2SB configuration space, offset 0xD4

class SidebandTest : public PchTest {
 protected:
  // The defaults describe a valid private read, so a test names only the fields it varies.
  struct Call {
    UINT8 PortId = 0x6D;
    UINT32 Opcode = SBI_PRIVATE_READ;
    UINT64 Offset = 0xC210;
    BOOLEAN Posted = FALSE;
    UINT8 ByteEnables = 0xF;
    UINT16 FunctionId = 0;
  };
  // Data goes both ways: it is the payload of a write and receives the result of a read. A test
  // that sends more than once must set it again when it relies on the marker.
  EFI_STATUS Send(const Call &C) {
    return SendSbiMessage(C.PortId, C.Opcode, P2SB, C.Offset, C.Posted, C.ByteEnables,
                          C.FunctionId, &Data, &Response);
  }
  std::vector<sim::Access> MemoryReadsOf(UINT32 Address) const {
    std::vector<sim::Access> Out;
    for (const sim::Access &A : M.TraceOf(BusSpace::Memory, Address, Address + 3)) {
      if (A.Kind == sim::AccessKind::Read) Out.push_back(A);
    }
    return Out;
  }
  UINT32 Data = DATA_UNTOUCHED;
  UINT8 Response = RESPONSE_UNTOUCHED;
};

TEST_F(PchTest, InitP2sbControllerFillsTheWholeDescription) {
  P2sbController Controller;
  // The two fields start with wrong values, to show that the call overwrites all 64 bits of each
  // and does not rely on cleared memory.
  Controller.HpetMmioBase = 0x1234;
  Controller.SidebandMmioBase = 0xFFFFFFFFFFFFFFFFull;
  EXPECT_EQ(InitP2sbController(&Controller), EFI_SUCCESS);
  EXPECT_EQ(Controller.PciConfigAddress, 0xF9000u);
  EXPECT_EQ(Controller.SidebandMmioBase, 0xE0000000u);
  EXPECT_EQ(Controller.HpetMmioBase, 0xFED00000u);
  EXPECT_EQ(InitP2sbController(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_TRUE(M.Trace().empty());
}

// Status holds earlier bits 6-1 (a previous response among them); they survive the opcode.
TEST_F(SidebandTest, PrivateReadWritesTheSbiRegistersInOrder) {
  Pch.P2sb().Set16(0xD8, 0x005A);
  Pch.P2sb().Script({.Response = 0, .Data = 0x87654321});
  EXPECT_EQ(Send({}), EFI_SUCCESS);
  EXPECT_EQ(Data, 0x87654321u);
  EXPECT_EQ(Response, 0);
  // The vendor ID read proves the bridge present, and the first status read finds it idle. Port
  // 0x6D and the low offset half form 0x6D00C210, opcode 0x06 turns status 0x005A into 0x065A, and
  // byte enables 0xF become 0xF000. Bit 0 is set last, in 0x065B, because it starts the message
  // and the other registers must be ready by then. In 0x0658 bit 0 is clear again and response
  // bits 2-1 are 0, so the data can be read.
  EXPECT_EQ(M.Trace(), (std::vector<sim::Access>{
                           MemRead(0xC00F9000, 2, 0x8086),
                           MemRead(0xC00F90D8, 2, 0x005A),
                           MemWrite(0xC00F90D0, 4, 0x6D00C210),
                           MemWrite(0xC00F90DC, 4, 0),
                           MemRead(0xC00F90D8, 2, 0x005A),
                           MemWrite(0xC00F90D8, 2, 0x065A),
                           MemRead(0xC00000FC, 1, 0),
                           MemWrite(0xC00F90DA, 2, 0xF000),
                           MemWrite(0xC00F90D4, 4, 0),
                           MemRead(0xC00F90D8, 2, 0x065A),
                           MemWrite(0xC00F90D8, 2, 0x065B),
                           MemRead(0xC00F90D8, 2, 0x0658),
                           MemRead(0xC00F90D4, 4, 0x87654321),
                       }));
}

TEST_F(SidebandTest, MessageFieldsReachTheBridge) {
  struct Case {
    const char *What;
    Call In;
    UINT8 Variant;
    sim::SbiMessage Out;
  };
  // Offset bits above 16 go to the extended address, so 0x123456789 splits into 0x6789 and
  // 0x12345. The last two numbers of each message are the byte enables at bit 12 joined with the
  // function ID, as in 0xF0A5, and the data: 0 for reads, the caller's Data for writes. Variant 4
  // replaces the caller's byte enables with 0xF.
  const Case Cases[] = {
      {"offset above 16 bits", {.Offset = 0x12345}, 0,
       {0x6D, 0x6D002345, 0x1, 0x06, false, 0xF, 0x00, 0xF000, 0}},
      {"offset above 32 bits", {.Offset = 0x123456789ull}, 0,
       {0x6D, 0x6D006789, 0x12345, 0x06, false, 0xF, 0x00, 0xF000, 0}},
      {"function id low byte only", {.FunctionId = 0x1A5}, 0,
       {0x6D, 0x6D00C210, 0, 0x06, false, 0xF, 0xA5, 0xF0A5, 0}},
      {"posted write",
       {.PortId = 0x2A, .Opcode = SBI_PRIVATE_WRITE, .Posted = TRUE, .ByteEnables = 0x3}, 0,
       {0x2A, 0x2A00C210, 0, 0x07, true, 0x3, 0x00, 0x3000, DATA_UNTOUCHED}},
      {"any non-zero Posted", {.Opcode = SBI_MEMORY_WRITE, .Posted = 0x02}, 0,
       {0x6D, 0x6D00C210, 0, 0x01, true, 0xF, 0x00, 0xF000, DATA_UNTOUCHED}},
      {"write-type opcode", {.Opcode = SBI_WRITE_TYPE, .ByteEnables = 0x1}, 0,
       {0x6D, 0x6D00C210, 0, 0x13, false, 0x1, 0x00, 0x1000, DATA_UNTOUCHED}},
      {"variant 4 sends all byte enables", {.ByteEnables = 0x1}, 4,
       {0x6D, 0x6D00C210, 0, 0x06, false, 0xF, 0x00, 0xF000, 0}},
      {"configuration read", {.Opcode = SBI_PCI_CONFIG_READ, .ByteEnables = 0x8}, 5,
       {0x6D, 0x6D00C210, 0, 0x04, false, 0x8, 0x00, 0x8000, 0}},
  };
  for (const Case &C : Cases) {
    sim::Machine Fresh;
    sim::PchPlatform Platform(Fresh);
    Platform.HostVariant(C.Variant);
    sim::ScopedMachine Use(Fresh);
    // A successful read in an earlier case has stored its result here, and the write cases expect
    // to send the marker.
    Data = DATA_UNTOUCHED;
    EXPECT_EQ(Send(C.In), EFI_SUCCESS) << C.What;
    EXPECT_EQ(Platform.P2sb().Received(), std::vector<sim::SbiMessage>{C.Out}) << C.What;
  }
}

TEST_F(SidebandTest, ResponseGivesStatusAndMessageAndOnlySuccessfulReadsStoreData) {
  struct Case {
    UINT8 PortId;
    UINT32 Opcode;
    UINT8 Response;
    EFI_STATUS Status;
    UINT32 DataAfter;
    std::vector<std::string> Messages;
  };
  // Response 2 has a status of its own, while 1 and 3 both become a device error. The port is
  // printed in hex without a leading zero, so 0x0A shows as A. A failure is returned through
  // Response as well as in the status.
  const Case Cases[] = {
      {0x6D, SBI_PRIVATE_READ, 0, EFI_SUCCESS, 0xA1B2C3D4, {}},
      {0x6D, SBI_MEMORY_READ, 0, EFI_SUCCESS, 0xA1B2C3D4, {}},
      {0x6D, SBI_PRIVATE_WRITE, 0, EFI_SUCCESS, DATA_UNTOUCHED, {}},
      {0x6D, SBI_PRIVATE_READ, 1, EFI_DEVICE_ERROR, DATA_UNTOUCHED,
       {"P2SB: MSG failed PID:6D, Resp:1\r\n"}},
      {0xC5, SBI_PRIVATE_READ, 2, EFI_NO_RESPONSE, DATA_UNTOUCHED,
       {"P2SB: MSG failed PID:C5, Resp:2\r\n"}},
      {0x0A, SBI_PCI_CONFIG_WRITE, 3, EFI_DEVICE_ERROR, DATA_UNTOUCHED,
       {"P2SB: MSG failed PID:A, Resp:3\r\n"}},
  };
  for (const Case &C : Cases) {
    Data = DATA_UNTOUCHED;
    M.ClearMessages();
    M.ClearTrace();
    // The busy reads make the completion wait poll several times before it sees the response.
    Pch.P2sb().Script({.Response = C.Response, .Data = 0xA1B2C3D4, .BusyReads = 3});
    EXPECT_EQ(Send({.PortId = C.PortId, .Opcode = C.Opcode}), C.Status)
        << C.Opcode << "/" << int(C.Response);
    EXPECT_EQ(Response, C.Response);
    EXPECT_EQ(Data, C.DataAfter);
    EXPECT_EQ(M.Messages(), C.Messages);
    // The data register is read back only for a successful read: after a failed message
    // or a write it holds nothing of the reply.
    const std::vector<sim::Access> DataReads = MemoryReadsOf(SBI_DATA);
    EXPECT_EQ(DataReads.size(), C.DataAfter == DATA_UNTOUCHED ? 0u : 1u)
        << C.Opcode << "/" << int(C.Response);
  }
}

TEST_F(SidebandTest, RefusedCallsTouchNothing) {
  // 0x12 and 0x14 are the neighbours of the valid opcode 0x13. 0x106 has the valid 0x06 in its low
  // byte, so the opcode must be checked before it is cut to 8 bits.
  for (const UINT32 Opcode : {0x02u, 0x03u, 0x08u, 0x12u, 0x14u, 0x106u}) {
    EXPECT_EQ(Send({.Opcode = Opcode}), EFI_INVALID_PARAMETER) << Opcode;
  }
  EXPECT_EQ(SendSbiMessage(0x6D, SBI_PRIVATE_READ, P2SB, 0, FALSE, 0xF, 0, nullptr, &Response),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendSbiMessage(0x6D, SBI_PRIVATE_READ, P2SB, 0, FALSE, 0xF, 0, &Data, nullptr),
            EFI_INVALID_PARAMETER);
  EXPECT_TRUE(M.Trace().empty());
  EXPECT_EQ(Data, DATA_UNTOUCHED);
  EXPECT_EQ(Response, RESPONSE_UNTOUCHED);
}

TEST_F(SidebandTest, HiddenBridgeIsADeviceErrorWithoutSbiAccess) {
  Pch.HideP2sb();
  EXPECT_EQ(Send({}), EFI_DEVICE_ERROR);
  // A vendor ID of 0xFFFF means that no function answers, and the send ends there, before Response
  // is written.
  EXPECT_EQ(M.Trace(), std::vector<sim::Access>{MemRead(0xC00F9000, 2, 0xFFFF)});
  EXPECT_EQ(Response, RESPONSE_UNTOUCHED);
}

TEST_F(SidebandTest, MessageInFlightIsAwaitedBeforeSending) {
  Pch.P2sb().SetBusy(5);
  EXPECT_EQ(Send({}), EFI_SUCCESS);
  // Vendor id, five busy status reads and the idle one, then the address register.
  const std::vector<sim::Access> &Trace = M.Trace();
  // Guards the iterators and indexes below, which reach up to entry 7.
  ASSERT_GE(Trace.size(), 8u);
  EXPECT_EQ(std::vector<sim::Access>(Trace.begin() + 1, Trace.begin() + 6),
            std::vector<sim::Access>(5, MemRead(0xC00F90D8, 2, 0x0001)));
  EXPECT_EQ(Trace[6], MemRead(0xC00F90D8, 2, 0x0000));
  EXPECT_EQ(Trace[7], MemWrite(0xC00F90D0, 4, 0x6D00C210));
  EXPECT_EQ(Pch.P2sb().Received().size(), 1u);
}

// The two waits are bounded by 0x0FFFFFFF status reads each.
constexpr UINT32 POLL_LIMIT = 0x0FFFFFFF;

TEST_F(SidebandTest, LongIdleWaitEndsJustInsideItsBound) {
  // The wait makes some 268 million reads, too many to record one by one. AccessCount still counts
  // them with tracing off.
  M.SetTracing(false);
  // One busy read fewer than the bound, so the last permitted read finds the bridge idle.
  Pch.P2sb().SetBusy(POLL_LIMIT - 1);
  Pch.P2sb().Script({.Data = 0x600D});
  EXPECT_EQ(Send({}), EFI_SUCCESS);
  EXPECT_EQ(Data, 0x600Du);
}

TEST_F(SidebandTest, LongIdleWaitTimesOutWithoutSending) {
  M.SetTracing(false);
  // Every permitted read is busy, so the wait gives up before any message register is written and
  // Response keeps its marker.
  Pch.P2sb().SetBusy(POLL_LIMIT);
  EXPECT_EQ(Send({}), EFI_TIMEOUT);
  EXPECT_EQ(M.AccessCount(), 1u + POLL_LIMIT);  // vendor id, then the status reads
  EXPECT_TRUE(Pch.P2sb().Received().empty());
  EXPECT_EQ(Response, RESPONSE_UNTOUCHED);
}

TEST_F(SidebandTest, LongCompletionWaitTimesOutWithMessageIncomplete) {
  M.SetTracing(false);
  // The bridge accepts the message but stays busy, so here it is the second wait that runs out.
  // Response then holds the incomplete code instead of its marker, which tells this timeout from
  // the one before sending.
  Pch.P2sb().Script({.StuckBusy = true});
  EXPECT_EQ(Send({}), EFI_TIMEOUT);
  EXPECT_EQ(Response, SBI_RESPONSE_INCOMPLETE);
  EXPECT_EQ(Data, DATA_UNTOUCHED);
  // Eleven accesses compose and start the message; the wait adds exactly its bound.
  EXPECT_EQ(M.AccessCount(), 11u + POLL_LIMIT);
}

}  // namespace
