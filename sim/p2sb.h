// The P2SB bridge (bus 0, device 31, function 1) and its sideband memory window.
//
// SBI registers of the bridge's configuration space:
//   0xD0 address (port id in 31-24, offset 15-0)    0xD4 data
//   0xD8 status: busy (0), response (2-1, read-only), posted (7), opcode (15-8)
//   0xDA routing id: byte enables (15-12), function id (7-0)
//   0xDC extended address (offset 47-16)
// Writing 1 to the busy bit of an idle bridge starts a message: the bridge records it and
// completes it as the next scripted reply says (response status, data for a read, status
// reads that still show busy, or busy for ever). A hidden bridge reads all ones.
#pragma once

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "sim/device.h"
#include "sim/pci.h"

namespace sim {

struct SbiMessage {
  uint8_t PortId;
  uint32_t Address;          // SBI address register as sent
  uint32_t ExtendedAddress;  // SBI extended address register as sent
  uint8_t Opcode;
  bool Posted;
  uint8_t ByteEnables;
  uint8_t FunctionId;
  uint16_t RoutingId;        // routing id register as sent
  uint32_t Data;             // data register at the start
  bool operator==(const SbiMessage &) const = default;
};

struct SbiReply {
  uint8_t Response = 0;      // response status, 0 to 3
  uint32_t Data = 0;         // data register after a read message completes
  uint32_t BusyReads = 0;    // status reads that show busy before completion
  bool StuckBusy = false;    // never completes
};

class P2sbBridge : public PciFunction {
 public:
  static constexpr PciLocation LOCATION = {0, 0, 31, 1};
  static constexpr uint16_t VENDOR_ID = 0x8086;
  static constexpr uint16_t DEVICE_ID = 0x7E20;
  static constexpr uint16_t SBI_ADDRESS = 0xD0;
  static constexpr uint16_t SBI_DATA = 0xD4;
  static constexpr uint16_t SBI_STATUS = 0xD8;
  static constexpr uint16_t SBI_ROUTING_ID = 0xDA;
  static constexpr uint16_t SBI_EXTENDED_ADDRESS = 0xDC;
  static constexpr uint16_t STATUS_BUSY = 0x0001;
  static constexpr uint16_t STATUS_RESPONSE = 0x0006;

  P2sbBridge() : PciFunction(VENDOR_ID, DEVICE_ID) {}

  uint32_t ConfigRead(uint16_t Offset, unsigned Width) override;
  void ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value) override;

  // Replies for the messages started from now on, in order; a message without a
  // scripted reply succeeds at its first status read with data 0.
  void Script(const SbiReply &Reply) { Replies.push_back(Reply); }
  // A message still in flight: the next Reads status reads show busy (for ever if
  // Stuck), before any new message can start.
  void SetBusy(uint32_t Reads, bool Stuck = false);
  void SetHidden(bool Hidden) { IsHidden = Hidden; }

  bool IsBusy() const { return Busy; }
  const std::vector<SbiMessage> &Received() const { return Messages; }

 private:
  static bool Touches(uint16_t Offset, unsigned Width, uint16_t Register);
  void Start();
  void StatusRead();
  void Complete();

  std::deque<SbiReply> Replies;
  std::vector<SbiMessage> Messages;
  SbiReply Current;          // reply of the message in flight
  bool InFlightMessage = false;
  bool Busy = false;
  bool IsHidden = false;
};

// The P2SB sideband window: address bits 23-16 select the port, bits 15-0 and 27-24 give
// the register offset (offset bits 15-0 and 19-16). Ports that were added hold sparse
// byte registers (0 until set); other ports read all ones and ignore writes.
class SidebandWindow : public Device {
 public:
  static constexpr uint32_t BASE = 0xE0000000;
  static constexpr uint64_t SIZE = 0x10000000;

  uint32_t Read(uint32_t Offset, unsigned Width) override;
  void Write(uint32_t Offset, unsigned Width, uint32_t Value) override;

  void AddPort(uint8_t Port) { Ports[Port]; }
  // Register set-up and inspection (the port is added if needed).
  void SetPcr32(uint8_t Port, uint32_t Offset, uint32_t Value);
  uint32_t Pcr32(uint8_t Port, uint32_t Offset) const;
  // Bits of Mask at Offset keep their value when written.
  void SetReadOnly(uint8_t Port, uint32_t Offset, unsigned Width, uint32_t Mask);

  // Window address of a port's register, as the hardware decodes it.
  static uint32_t AddressOf(uint8_t Port, uint32_t Offset);

 private:
  struct PortRegisters {
    std::unordered_map<uint32_t, uint8_t> Bytes;
    std::unordered_map<uint32_t, uint8_t> ReadOnlyBits;
  };
  std::unordered_map<uint8_t, PortRegisters> Ports;
};

}  // namespace sim
