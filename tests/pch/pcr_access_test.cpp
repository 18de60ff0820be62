/*
 * Tests the PcrAccess object, whose slots read and modify sideband registers of one port at 8, 16
 * and 32 bits. AccessMethod selects the path at each call: direct goes through the memory window
 * at 0xE0000000, message goes through the P2SB bridge's SBI registers, and other values are
 * refused with a message. The same slots serve both paths, so the tests switch fields on the
 * object and then compare results, traces and the messages the bridge received. Failures on either
 * path come back as all ones at the width of the slot.
 */
#include "pch/pcr_access.h"

#include <functional>
#include <string>

#include "pch_fixture.h"

namespace {

using sim::MemRead;
using sim::MemWrite;

// A PcrAccess on port 0x6D, set up for direct access. Access stores the address of Controller,
// which must therefore live as long as Access is used. Tests that need the message path set
// AccessMethod themselves.
class PcrAccessTest : public PchTest {
 protected:
  PcrAccessTest() {
    InitP2sbController(&Controller);
    InitPcrAccess(&Controller, &Access);
  }
  // A message as sent: full offset, byte enables, opcode and data register.
  struct Sent {
    UINT32 Offset;
    UINT8 ByteEnables;
    UINT8 Opcode;
    UINT32 Data;
    bool operator==(const Sent &) const = default;
  };

  P2sbController Controller;
  PcrAccess Access;
  // Register contents are set up here from the simulator's side, without adding to the machine's
  // trace of accesses.
  sim::SidebandWindow &Window = Pch.Sideband();
};

TEST_F(PcrAccessTest, InitialisedObjectReachesPort6DThroughTheWindow) {
  EXPECT_EQ(Access.PortId, 0x6D);
  EXPECT_EQ(Access.AccessMethod, PCR_ACCESS_DIRECT);
  EXPECT_EQ(Access.FunctionId, 0);
  EXPECT_EQ(Access.RegisterSpace, PCR_SPACE_PRIVATE);
  EXPECT_EQ(Access.PostedWrites, FALSE);
  EXPECT_EQ(Access.Controller, &Controller);
  EXPECT_EQ(Access.OffsetBias, 0u);
  Window.SetPcr32(0x6D, 0xC210, 0x00001000);
  EXPECT_EQ(Access.Slots.Read32(&Access, 0xC210), 0x00001000u);
  EXPECT_EQ(M.Trace(), std::vector<sim::Access>{MemRead(0xE06DC210, 4, 0x1000)});
}

// The window address is 0xE0000000, plus offset bits 16 to 19 moved up to bits 24 to 27, plus the
// port at bits 16 to 23, plus the low 16 offset bits. For offset 0x3C210 on port 0x6D that is
// 0xE0000000 + 0x3000000 + 0x6D0000 + 0xC210 = 0xE36DC210.
TEST_F(PcrAccessTest, DirectAddressPlacesOffsetBits16To19AboveThePort) {
  struct Case {
    UINT32 Offset;
    UINT32 Bias;
    UINT32 Address;
  };
  const Case Cases[] = {
      {0xC210, 0, 0xE06DC210},   {0xC218, 0, 0xE06DC218}, {0xC21C, 0, 0xE06DC21C},
      {0x3C210, 0, 0xE36DC210},  {0x10C210, 0, 0xE06DC210},  // offset bit 20 is dropped
      {0x0010, 0xC200, 0xE06DC210},                          // bias added first
      {0xFFFFFFF0, 0x10, 0xE06D0000},                        // 32-bit sum wraps
  };
  for (const Case &C : Cases) {
    Access.OffsetBias = C.Bias;
    M.ClearTrace();
    Access.Slots.Read32(&Access, C.Offset);
    // Stops the test before entry 0 is indexed if no access was made.
    ASSERT_EQ(M.Trace().size(), 1u);
    EXPECT_EQ(M.Trace()[0].Address, C.Address) << std::hex << C.Offset;
  }
}

// A register whose bit 0 cannot be written: writes return what reads back.
TEST_F(PcrAccessTest, DirectOperationsMakeTheirAccessesAndReturnTheReadBack) {
  const UINT32 A = 0xE06D1000;
  struct Case {
    const char *Slot;
    std::function<UINT32()> Call;
    UINT32 Result;
    std::vector<sim::Access> Trace;
  };
  // Each write is followed by a read of the same width, and that read is the result. Or8 reads
  // 0x44, writes 0x47 and returns 0x46, because bit 0 stays clear. Or16 with 0x0100 changes
  // nothing in 0x3344 but is still written; there is no shortcut for an unchanged value.
  const Case Cases[] = {
      {"Read8", [&] { return Access.Slots.Read8(&Access, 0x1000); }, 0x44, {MemRead(A, 1, 0x44)}},
      {"Write8", [&] { return Access.Slots.Write8(&Access, 0x1000, 0x55); }, 0x54,
       {MemWrite(A, 1, 0x55), MemRead(A, 1, 0x54)}},
      {"Or8", [&] { return Access.Slots.Or8(&Access, 0x1000, 0x03); }, 0x46,
       {MemRead(A, 1, 0x44), MemWrite(A, 1, 0x47), MemRead(A, 1, 0x46)}},
      {"And8", [&] { return Access.Slots.And8(&Access, 0x1000, 0xF0); }, 0x40,
       {MemRead(A, 1, 0x44), MemWrite(A, 1, 0x40), MemRead(A, 1, 0x40)}},
      {"AndThenOr8", [&] { return Access.Slots.AndThenOr8(&Access, 0x1000, 0x0F, 0xA1); }, 0xA4,
       {MemRead(A, 1, 0x44), MemWrite(A, 1, 0xA5), MemRead(A, 1, 0xA4)}},
      {"Read16", [&] { return Access.Slots.Read16(&Access, 0x1000); }, 0x3344,
       {MemRead(A, 2, 0x3344)}},
      {"Write16", [&] { return Access.Slots.Write16(&Access, 0x1000, 0xBEEF); }, 0xBEEE,
       {MemWrite(A, 2, 0xBEEF), MemRead(A, 2, 0xBEEE)}},
      {"Or16", [&] { return Access.Slots.Or16(&Access, 0x1000, 0x0100); }, 0x3344,
       {MemRead(A, 2, 0x3344), MemWrite(A, 2, 0x3344), MemRead(A, 2, 0x3344)}},
      {"And16", [&] { return Access.Slots.And16(&Access, 0x1000, 0x00FF); }, 0x0044,
       {MemRead(A, 2, 0x3344), MemWrite(A, 2, 0x0044), MemRead(A, 2, 0x0044)}},
      {"AndThenOr16", [&] { return Access.Slots.AndThenOr16(&Access, 0x1000, 0xFF00, 0x0011); },
       0x3310, {MemRead(A, 2, 0x3344), MemWrite(A, 2, 0x3311), MemRead(A, 2, 0x3310)}},
      {"Read32", [&] { return Access.Slots.Read32(&Access, 0x1000); }, 0x11223344,
       {MemRead(A, 4, 0x11223344)}},
      {"Write32", [&] { return Access.Slots.Write32(&Access, 0x1000, 0xCAFEF00D); }, 0xCAFEF00C,
       {MemWrite(A, 4, 0xCAFEF00D), MemRead(A, 4, 0xCAFEF00C)}},
      {"Or32", [&] { return Access.Slots.Or32(&Access, 0x1000, 0x80000000); }, 0x91223344,
       {MemRead(A, 4, 0x11223344), MemWrite(A, 4, 0x91223344), MemRead(A, 4, 0x91223344)}},
      {"And32", [&] { return Access.Slots.And32(&Access, 0x1000, 0xFFFF0000); }, 0x11220000,
       {MemRead(A, 4, 0x11223344), MemWrite(A, 4, 0x11220000), MemRead(A, 4, 0x11220000)}},
      {"AndThenOr32",
       [&] { return Access.Slots.AndThenOr32(&Access, 0x1000, 0x0000FFFF, 0xAB000001); },
       0xAB003344,
       {MemRead(A, 4, 0x11223344), MemWrite(A, 4, 0xAB003345), MemRead(A, 4, 0xAB003344)}},
  };
  // Makes bit 0 of the byte at 0x1000 read-only, so that the value written and the value read back
  // differ and a slot returning the wrong one is caught.
  Window.SetReadOnly(0x6D, 0x1000, 1, 0x01);
  for (const Case &C : Cases) {
    // Earlier cases changed the register, so each one starts again from the same value.
    Window.SetPcr32(0x6D, 0x1000, 0x11223344);
    M.ClearTrace();
    EXPECT_EQ(C.Call(), C.Result) << C.Slot;
    EXPECT_EQ(M.Trace(), C.Trace) << C.Slot;
  }
}

// A message addresses a whole dword, and the low two offset bits choose the byte lane. Reading a
// byte at 0x1003 sends offset 0x1000 with byte enables 0x8 and takes bits 24 to 31 of the reply:
// 0xAB000000 gives 0xAB. Writing 0x5A at 0x1002 sends byte enables 0x4 and data 0x005A0000. Unlike
// direct writes, a message write returns the value it was given.
TEST_F(PcrAccessTest, MessagesCarryDwordOffsetByteEnablesAndLaneData) {
  Access.AccessMethod = PCR_ACCESS_MESSAGE;
  struct Case {
    const char *What;
    std::function<UINT32()> Call;
    UINT32 ReplyData;
    UINT32 Result;
    Sent Message;
  };
  const Case Cases[] = {
      {"Read8 lane 3", [&] { return Access.Slots.Read8(&Access, 0x1003); }, 0xAB000000, 0xAB,
       {0x1000, 0x8, 0x06, 0}},
      {"Read8 lane 1", [&] { return Access.Slots.Read8(&Access, 0x1001); }, 0x0000CD00, 0xCD,
       {0x1000, 0x2, 0x06, 0}},
      {"Read16 lane 2", [&] { return Access.Slots.Read16(&Access, 0x1002); }, 0xABCD1234, 0xABCD,
       {0x1000, 0xC, 0x06, 0}},
      {"Read16 lane 0", [&] { return Access.Slots.Read16(&Access, 0x1000); }, 0xABCD1234, 0x1234,
       {0x1000, 0x3, 0x06, 0}},
      {"Read16 odd offset", [&] { return Access.Slots.Read16(&Access, 0x1001); }, 0xABCD1234,
       0xCD12, {0x1000, 0x0, 0x06, 0}},
      {"Read32", [&] { return Access.Slots.Read32(&Access, 0x12344); }, 0xDEADBEEF, 0xDEADBEEF,
       {0x12344, 0xF, 0x06, 0}},
      {"Write8 lane 2", [&] { return Access.Slots.Write8(&Access, 0x1002, 0x5A); }, 0, 0x5A,
       {0x1000, 0x4, 0x07, 0x005A0000}},
      {"Write16 lane 2", [&] { return Access.Slots.Write16(&Access, 0x1002, 0xABCD); }, 0, 0xABCD,
       {0x1000, 0xC, 0x07, 0xABCD0000}},
      {"Write32", [&] { return Access.Slots.Write32(&Access, 0x1004, 0x01020304); }, 0,
       0x01020304, {0x1004, 0xF, 0x07, 0x01020304}},
  };
  for (const Case &C : Cases) {
    // A new machine per case keeps earlier messages out of Received, while the fixture's Access
    // object carries over with its message method.
    sim::Machine Fresh;
    sim::PchPlatform Platform(Fresh);
    sim::ScopedMachine Use(Fresh);
    Platform.P2sb().Script({.Data = C.ReplyData});
    EXPECT_EQ(C.Call(), C.Result) << C.What;
    ASSERT_EQ(Platform.P2sb().Received().size(), 1u) << C.What;
    const sim::SbiMessage &Msg = Platform.P2sb().Received()[0];
    // Puts the full offset back together from its two parts. For 0x12344 the extended address is
    // 0x1 and the low half of the address is 0x2344; the port in the upper bits of the address is
    // masked off.
    EXPECT_EQ((Sent{(Msg.ExtendedAddress << 16) | (Msg.Address & 0xFFFF), Msg.ByteEnables,
                    Msg.Opcode, Msg.Data}),
              C.Message)
        << C.What;
    EXPECT_EQ(Msg.PortId, 0x6D);
    EXPECT_FALSE(Msg.Posted);
    EXPECT_TRUE(Fresh.TraceOf(BusSpace::Memory, 0xE0000000, 0xEFFFFFFF).empty()) << C.What;
  }
}

TEST_F(PcrAccessTest, RegisterSpaceChoosesOpcodesAndPostedWritesThePostedBit) {
  struct Case {
    UINT32 Space;
    BOOLEAN Posted;
    UINT8 ReadOpcode;
    UINT8 WriteOpcode;
  };
  // An unknown register space, 9 here, falls back to the opcodes of the private space.
  const Case Cases[] = {{PCR_SPACE_MEMORY, FALSE, 0x00, 0x01},
                        {PCR_SPACE_PCI_CONFIG, TRUE, 0x04, 0x05},
                        {PCR_SPACE_PRIVATE, TRUE, 0x06, 0x07},
                        {9, FALSE, 0x06, 0x07}};
  Access.AccessMethod = PCR_ACCESS_MESSAGE;
  Access.PortId = 0x2C;
  // Wider than 8 bits on purpose: the message carries only the low byte, 0xF8.
  Access.FunctionId = 0x1F8;
  for (const Case &C : Cases) {
    Access.RegisterSpace = C.Space;
    Access.PostedWrites = C.Posted;
    Pch.P2sb().Script({.Data = 0x10});
    // One Or32 sends two messages. The read returns the scripted 0x10, and the write then carries
    // 0x10 | 0x1 = 0x11.
    EXPECT_EQ(Access.Slots.Or32(&Access, 0x40, 0x1), 0x11u);
    const std::vector<sim::SbiMessage> &Got = Pch.P2sb().Received();
    ASSERT_GE(Got.size(), 2u);
    // Received keeps growing over the cases, so the last two entries are this case's read and
    // write. The read is not posted even when PostedWrites is set.
    const sim::SbiMessage &Read = Got[Got.size() - 2];
    const sim::SbiMessage &Write = Got.back();
    EXPECT_EQ(Read.Opcode, C.ReadOpcode);
    EXPECT_FALSE(Read.Posted);
    EXPECT_EQ(Write.Opcode, C.WriteOpcode);
    EXPECT_EQ(Write.Posted, C.Posted != FALSE);
    EXPECT_EQ(Write.Data, 0x11u);
    EXPECT_EQ(Write.PortId, 0x2C);
    EXPECT_EQ(Write.FunctionId, 0xF8);
  }
}

TEST_F(PcrAccessTest, FailedMessageGivesAllOnesAndAFailedReadStillFeedsTheWrite) {
  Access.AccessMethod = PCR_ACCESS_MESSAGE;
  Pch.P2sb().Script({.Response = 1});
  EXPECT_EQ(Access.Slots.Read8(&Access, 0x20), 0xFF);
  Pch.P2sb().Script({.Response = 2});
  EXPECT_EQ(Access.Slots.Write32(&Access, 0x20, 5), 0xFFFFFFFFu);
  // The two scripted replies are used in order, the failure by the read and the success by the
  // write. The failed read gives 0xFFFF, so the write carries (0xFFFF & 0x0F0F) | 0x2000 = 0x2F0F.
  Pch.P2sb().Script({.Response = 3});
  Pch.P2sb().Script({.Response = 0});
  EXPECT_EQ(Access.Slots.AndThenOr16(&Access, 0x20, 0x0F0F, 0x2000), 0x2F0F);
  EXPECT_EQ(Pch.P2sb().Received().back().Data, 0x2F0Fu);
  // With the bridge hidden a read gives all ones, just as after a failed response.
  Pch.HideP2sb();
  EXPECT_EQ(Access.Slots.Read16(&Access, 0x20), 0xFFFF);
}

// A write message is answered with a response alone: the SBI data register is written
// with the value and never read back, whether the message succeeds or fails.
TEST_F(PcrAccessTest, WriteMessagesNeverReadTheSbiDataRegister) {
  constexpr UINT32 SBI_DATA = 0xC00F90D4;
  Access.AccessMethod = PCR_ACCESS_MESSAGE;
  for (const UINT8 Response : {0, 1}) {
    M.ClearTrace();
    // 0x600D is data the reply offers; a read of the data register would show up as a second entry
    // in the trace.
    Pch.P2sb().Script({.Response = Response, .Data = 0x600D});
    Access.Slots.Write32(&Access, 0x20, 5);
    const std::vector<sim::Access> Data = M.TraceOf(BusSpace::Memory, SBI_DATA, SBI_DATA + 3);
    EXPECT_EQ(Data, std::vector<sim::Access>{MemWrite(SBI_DATA, 4, 5)}) << int(Response);
  }
}

TEST_F(PcrAccessTest, RefusedMethodReportsOncePerReadOrWriteAndTouchesNothing) {
  Access.AccessMethod = 2;
  // Or32 is a read and a write, and each is refused on its own, hence two messages. The refused
  // write returns all ones as well.
  EXPECT_EQ(Access.Slots.Or32(&Access, 0xC210, 0x1), 0xFFFFFFFFu);
  EXPECT_EQ(M.Messages(), std::vector<std::string>(2, "P2SB: Incorrect access method 2\r\n"));
  M.ClearMessages();
  Access.AccessMethod = 0xFFFFFFFF;
  EXPECT_EQ(Access.Slots.Read8(&Access, 0xC210), 0xFF);
  EXPECT_EQ(Access.Slots.Write16(&Access, 0xC210, 0x1234), 0xFFFF);
  // The method is printed as a signed decimal, so 0xFFFFFFFF appears as -1.
  EXPECT_EQ(M.Messages(), std::vector<std::string>(2, "P2SB: Incorrect access method -1\r\n"));
  EXPECT_TRUE(M.Trace().empty());
}

// A null controller still leaves the slots callable: they return all ones at their width and make
// no access. A null object is accepted and ignored.
TEST_F(PchTest, ObjectWithoutControllerReachesNothing) {
  PcrAccess Access;
  InitPcrAccess(nullptr, &Access);
  EXPECT_EQ(Access.Slots.Read32(&Access, 0xC210), 0xFFFFFFFFu);
  EXPECT_EQ(Access.Slots.Write8(&Access, 0xC210, 1), 0xFF);
  InitPcrAccess(nullptr, nullptr);
  EXPECT_TRUE(M.Trace().empty());
}

}  // namespace
