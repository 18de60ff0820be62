#include "sim/keyboard_controller.h"

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "sim/machine.h"
#include "sim/pch_devices.h"
#include "sim/scan_codes.h"

namespace {

using Kbc = sim::KeyboardController;
using HostByte = sim::KeyboardController::HostByte;

class KeyboardControllerTest : public testing::Test {
 protected:
  uint8_t Status() { return IoRead8(IO_PORT{0x64}); }
  // Every byte the host can read now, one status check each, as a poll takes them.
  std::vector<uint8_t> Drain() {
    std::vector<uint8_t> Out;
    while (Status() & Kbc::STATUS_OUTPUT_FULL) Out.push_back(IoRead8(IO_PORT{0x60}));
    return Out;
  }
  void WriteCommandByte(uint8_t Value) {
    IoWrite8(IO_PORT{0x64}, 0x60);
    IoWrite8(IO_PORT{0x60}, Value);
  }

  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  Kbc &Controller = sim::AddKeyboardController(M, Clock);
  sim::ScopedMachine Installed{M};
};

TEST_F(KeyboardControllerTest, CommandByteProtocolSetsTranslationAndSystemFlag) {
  EXPECT_EQ(Controller.CommandByte(), 0x03);
  EXPECT_EQ(Status() & Kbc::STATUS_SYSTEM_FLAG, 0);
  WriteCommandByte(0x65);
  EXPECT_EQ(Controller.CommandByte(), 0x65);
  EXPECT_TRUE(Controller.IsTranslating());
  EXPECT_EQ(Status() & Kbc::STATUS_SYSTEM_FLAG, Kbc::STATUS_SYSTEM_FLAG);
  // A data byte without the command before it goes to the keyboard, not the command byte.
  IoWrite8(IO_PORT{0x60}, 0x30);
  EXPECT_EQ(Controller.CommandByte(), 0x65);
  EXPECT_EQ(Controller.Taken(), (std::vector<HostByte>{{true, 0x60}, {false, 0x65}, {false, 0x30}}));
}

TEST_F(KeyboardControllerTest, InputBufferStaysFullForTheDelayOrForEver) {
  Controller.SetInputDelay(100);
  IoWrite8(IO_PORT{0x64}, 0x60);
  int FullReads = 0;
  while (Status() & Kbc::STATUS_INPUT_FULL) FullReads++;
  EXPECT_EQ(FullReads, 99);  // the write and each status read cost a tick
  EXPECT_EQ(Controller.Taken(), (std::vector<HostByte>{{true, 0x60}}));

  Controller.StickInput();
  IoWrite8(IO_PORT{0x60}, 0x61);
  IoWrite8(IO_PORT{0x64}, 0x60);  // replaces the byte still waiting
  Clock.Advance(1000000);
  EXPECT_NE(Status() & Kbc::STATUS_INPUT_FULL, 0);
  EXPECT_EQ(Controller.Overwritten(), 1u);
  EXPECT_EQ(Controller.CommandByte(), 0x03);
}

TEST_F(KeyboardControllerTest, TranslationAppliesToBytesThatArriveWhileItIsOn) {
  using namespace sim::set2;
  Controller.Send(0, {CTRL});
  Controller.Send(50, {EXTENDED, KEYPAD_HOME, EXTENDED, BREAK, KEYPAD_HOME, BREAK, CTRL});
  EXPECT_EQ(Drain(), std::vector<uint8_t>{0x14});  // arrived before translation: set 2
  WriteCommandByte(0x61);
  Clock.Advance(50);
  EXPECT_EQ(Drain(), (std::vector<uint8_t>{0xE0, 0x47, 0xE0, 0xC7, 0x9D}));
  EXPECT_EQ(Controller.BytesUnread(), 0u);
}

TEST_F(KeyboardControllerTest, BytesWaitForTheirTimeAnEmptyBufferAndAnEnabledKeyboard) {
  WriteCommandByte(0x71);  // translating, keyboard interface disabled
  Controller.Send(10, {sim::set2::CTRL, sim::set2::KEYPAD_HOME});
  EXPECT_EQ(Status() & Kbc::STATUS_OUTPUT_FULL, 0);  // too early
  Clock.Advance(10);
  EXPECT_EQ(Status() & Kbc::STATUS_OUTPUT_FULL, 0);  // keyboard disabled
  WriteCommandByte(0x61);
  EXPECT_NE(Status() & Kbc::STATUS_OUTPUT_FULL, 0);
  EXPECT_EQ(Controller.BytesUnread(), 2u);  // the second waits behind the first
  EXPECT_EQ(IoRead8(IO_PORT{0x60}), 0x1D);
  EXPECT_EQ(IoRead8(IO_PORT{0x60}), 0x47);
  EXPECT_EQ(IoRead8(IO_PORT{0x60}), 0x47);  // an empty buffer reads its last byte again
  EXPECT_EQ(Status() & Kbc::STATUS_OUTPUT_FULL, 0);
}

TEST(KeyboardController, PortsReachItOnlyWhileTheLpcControllerDecodesThem) {
  sim::Machine M;
  sim::VirtualClock &Clock = M.Make<sim::VirtualClock>();
  sim::LpcController Lpc(0x1234);
  Kbc &Controller = sim::AddKeyboardController(M, Clock, &Lpc);
  sim::ScopedMachine Installed(M);
  IoWrite8(IO_PORT{0x64}, 0x60);
  EXPECT_EQ(IoRead8(IO_PORT{0x64}), 0xFF);
  EXPECT_TRUE(Controller.Taken().empty());
  Lpc.Set16(sim::LpcController::IO_ENABLES, sim::LpcController::KEYBOARD_ENABLE);
  EXPECT_EQ(IoRead8(IO_PORT{0x64}), Kbc::STATUS_UNINHIBITED);
  EXPECT_EQ(IoRead8(IO_PORT{0x61}), 0xFF);  // ports between the two are not the controller's
}

}  // namespace

namespace {

// The log is the host's view: each access that reached the controller, with its time
// (translation is off from reset, so the byte read is marked as set 2).
TEST_F(KeyboardControllerTest, LogKeepsEveryAccessInOrder) {
  using Kind = Kbc::HostAccessKind;
  Controller.Send(5, {sim::set2::CTRL});
  Clock.Advance(10);
  Status();
  IoRead8(IO_PORT{0x60});
  IoWrite8(IO_PORT{0x64}, 0x60);
  IoWrite8(IO_PORT{0x60}, 0x30);
  Status();
  const uint8_t Idle = Kbc::STATUS_UNINHIBITED;
  EXPECT_EQ(Controller.Log(), (std::vector<Kbc::HostAccess>{
                                  {10, Kind::StatusRead, Kbc::STATUS_OUTPUT_FULL | Idle},
                                  {11, Kind::DataRead, sim::set2::CTRL, true},
                                  {12, Kind::CommandWrite, 0x60},
                                  {13, Kind::DataWrite, 0x30},
                                  {14, Kind::StatusRead, Idle}}));
}

}  // namespace
