/*
 * Models a PCI function that sends sideband messages through its configuration registers, and a
 * memory window onto per-port registers. When software sets busy, Start records the message and
 * takes the next queued reply; status reads then use up the reply's busy count until Complete
 * stores the response. The window has its own byte store, which messages do not touch.
 */
#include "sim/p2sb.h"

namespace sim {

namespace {
constexpr unsigned STATUS_OPCODE_SHIFT = 8;
constexpr uint16_t STATUS_POSTED = 0x0080;
constexpr unsigned ROUTING_BYTE_ENABLES_SHIFT = 12;
constexpr uint16_t ROUTING_FUNCTION_ID = 0x00FF;
constexpr unsigned ADDRESS_PORT_SHIFT = 24;

bool IsReadOpcode(uint8_t Opcode) { return Opcode == 0x00 || Opcode == 0x04 || Opcode == 0x06; }
}  // namespace

bool P2sbBridge::Touches(uint16_t Offset, unsigned Width, uint16_t Register) {
  // Register is two bytes wide: for register 0x10, a byte access at 0x11 touches it, while a
  // 2-byte access at 0x0E ends just before it.
  return Offset <= Register + 1 && Offset + Width > Register;
}

void P2sbBridge::SetBusy(uint32_t Reads, bool Stuck) {
  Busy = true;
  // This busy state has no message behind it, so Complete only clears the status bits and leaves
  // the data register alone.
  InFlightMessage = false;
  Current = SbiReply{};
  Current.BusyReads = Reads;
  Current.StuckBusy = Stuck;
  Set16(SBI_STATUS, Get16(SBI_STATUS) | STATUS_BUSY);
}

uint32_t P2sbBridge::ConfigRead(uint16_t Offset, unsigned Width) {
  if (IsHidden) {
    return AllOnes(Width);
  }
  if (Busy && Touches(Offset, Width, SBI_STATUS)) {
    // Runs before the value is fetched, so the read that completes the transaction already sees
    // busy cleared. With BusyReads 2, two reads show busy and the third shows the result.
    StatusRead();
  }
  return Get(Offset, Width);
}

// One status read of a busy bridge: it shows busy while reads remain, else completes.
void P2sbBridge::StatusRead() {
  if (Current.StuckBusy) {
    return;
  }
  if (Current.BusyReads != 0) {
    Current.BusyReads--;
    return;
  }
  Complete();
}

void P2sbBridge::Complete() {
  uint16_t Status = Get16(SBI_STATUS) & ~(STATUS_BUSY | STATUS_RESPONSE);
  if (InFlightMessage) {
    Status |= static_cast<uint16_t>((Current.Response & 3) << 1);
    // The last recorded message is the one in flight, since Start runs only while the bridge is
    // idle. For other opcodes the data register keeps what software wrote.
    if (IsReadOpcode(Messages.back().Opcode)) {
      Set32(SBI_DATA, Current.Data);
    }
  }
  Set16(SBI_STATUS, Status);
  Busy = false;
  InFlightMessage = false;
}

void P2sbBridge::ConfigWrite(uint16_t Offset, unsigned Width, uint32_t Value) {
  if (IsHidden) {
    return;
  }
  if (!Touches(Offset, Width, SBI_STATUS)) {
    PciFunction::ConfigWrite(Offset, Width, Value);
    return;
  }
  // Must be saved before the base class stores the write, as the hardware-owned bits are put back
  // from it.
  const uint16_t Before = Get16(SBI_STATUS);
  PciFunction::ConfigWrite(Offset, Width, Value);
  // Busy and response bits belong to the bridge; software only sets busy to start.
  const uint16_t Written = Get16(SBI_STATUS);
  const uint16_t Hardware = STATUS_BUSY | STATUS_RESPONSE;
  Set16(SBI_STATUS, static_cast<uint16_t>((Written & ~Hardware) | (Before & Hardware)));
  // Setting busy during a transaction starts nothing, so one message is in flight at a time.
  if (!Busy && (Written & STATUS_BUSY) != 0) {
    Start();
  }
}

void P2sbBridge::Start() {
  const uint16_t Status = Get16(SBI_STATUS);
  const uint16_t Routing = Get16(SBI_ROUTING_ID);
  const uint32_t Address = Get32(SBI_ADDRESS);
  // Copies the registers as they are at the start; later writes to them do not alter the record.
  // The port is the top address byte: 0xC7000000 gives 0xC7.
  Messages.push_back({static_cast<uint8_t>(Address >> ADDRESS_PORT_SHIFT), Address,
                      Get32(SBI_EXTENDED_ADDRESS),
                      static_cast<uint8_t>(Status >> STATUS_OPCODE_SHIFT),
                      (Status & STATUS_POSTED) != 0,
                      static_cast<uint8_t>(Routing >> ROUTING_BYTE_ENABLES_SHIFT),
                      static_cast<uint8_t>(Routing & ROUTING_FUNCTION_ID), Routing,
                      Get32(SBI_DATA)});
  Current = SbiReply{};
  // With no reply queued, the message is answered by a default SbiReply.
  if (!Replies.empty()) {
    Current = Replies.front();
    Replies.pop_front();
  }
  InFlightMessage = true;
  Busy = true;
  Set16(SBI_STATUS, Status | STATUS_BUSY);
}

uint32_t SidebandWindow::AddressOf(uint8_t Port, uint32_t Offset) {
  // Offset bits 16 to 19 move to address bits 24 to 27, above the port: port 0xC7 with offset
  // 0x12345 gives BASE | 0x01C72345.
  return BASE | (static_cast<uint32_t>(Port) << 16) | ((Offset & 0xF0000) << 8) |
         (Offset & 0xFFFF);
}

namespace {
struct Decoded {
  uint8_t Port;
  uint32_t Offset;
};
Decoded Decode(uint32_t WindowOffset) {
  // Reverses AddressOf: window offset 0x01C72345 gives port 0xC7, as the cast drops the higher
  // bits, and register offset 0x12345.
  return {static_cast<uint8_t>(WindowOffset >> 16),
          (WindowOffset & 0xFFFF) | (((WindowOffset >> 24) & 0xF) << 16)};
}
}  // namespace

uint32_t SidebandWindow::Read(uint32_t Offset, unsigned Width) {
  const Decoded D = Decode(Offset);
  auto Port = Ports.find(D.Port);
  // An unknown port reads all ones, but a byte never set in a known port reads 0.
  if (Port == Ports.end()) {
    return AllOnes(Width);
  }
  uint32_t Value = 0;
  for (unsigned I = 0; I < Width; I++) {
    auto Byte = Port->second.Bytes.find(D.Offset + I);
    if (Byte != Port->second.Bytes.end()) {
      Value |= static_cast<uint32_t>(Byte->second) << (8 * I);
    }
  }
  return Value;
}

void SidebandWindow::Write(uint32_t Offset, unsigned Width, uint32_t Value) {
  const Decoded D = Decode(Offset);
  auto Port = Ports.find(D.Port);
  if (Port == Ports.end()) {
    return;
  }
  for (unsigned I = 0; I < Width; I++) {
    const uint32_t At = D.Offset + I;
    const uint8_t Kept = Port->second.ReadOnlyBits.count(At) ? Port->second.ReadOnlyBits[At] : 0;
    uint8_t &Byte = Port->second.Bytes[At];
    // Read-only bits keep their old value: stored 0xA5 with mask 0xF0, written with 0x3C, becomes
    // 0xAC.
    Byte = static_cast<uint8_t>((Byte & Kept) | ((Value >> (8 * I)) & ~Kept));
  }
}

void SidebandWindow::SetPcr32(uint8_t Port, uint32_t Offset, uint32_t Value) {
  // Indexing creates the port if needed, which makes the window answer for it. Read-only masks are
  // not applied on this path.
  PortRegisters &Registers = Ports[Port];
  for (unsigned I = 0; I < 4; I++) {
    Registers.Bytes[Offset + I] = static_cast<uint8_t>(Value >> (8 * I));
  }
}

uint32_t SidebandWindow::Pcr32(uint8_t Port, uint32_t Offset) const {
  auto It = Ports.find(Port);
  if (It == Ports.end()) {
    return 0xFFFFFFFF;
  }
  uint32_t Value = 0;
  for (unsigned I = 0; I < 4; I++) {
    auto Byte = It->second.Bytes.find(Offset + I);
    if (Byte != It->second.Bytes.end()) {
      Value |= static_cast<uint32_t>(Byte->second) << (8 * I);
    }
  }
  return Value;
}

void SidebandWindow::SetReadOnly(uint8_t Port, uint32_t Offset, unsigned Width, uint32_t Mask) {
  // This also creates the port, so its unset bytes then read 0 instead of all ones. A new mask
  // replaces the old one for the bytes it covers.
  PortRegisters &Registers = Ports[Port];
  for (unsigned I = 0; I < Width; I++) {
    Registers.ReadOnlyBits[Offset + I] = static_cast<uint8_t>(Mask >> (8 * I));
  }
}

}  // namespace sim
