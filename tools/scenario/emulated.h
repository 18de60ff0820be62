// The fw_cfg applier: what of a scenario the emulated q35 machine can express, as its
// fw_cfg files, machine options, image damage and keys typed through QEMU's monitor.
// A field it cannot express is refused by name, never dropped.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/qemu/key_stroke.h"
#include "tools/scenario/scenario.h"

namespace scenario {


struct ImagePatch {
  uint32_t Offset;  // in the flash image, or from the ROM layout file's table
  std::vector<uint8_t> Bytes;
  bool Xor = false;          // the bytes are XORed in rather than written
  bool InLayoutTable = false;  // Offset counts from the ROM layout table's header
};

struct EmulatedBoot {
  std::map<std::string, std::string> Files;  // fw_cfg name -> contents
  std::string MachineOptions;                // appended to "-machine q35"
  std::vector<ImagePatch> Patches;
  // Keys queued while the machine stands before call N (from 1): the image stops there
  // (fw_cfg "opt/isr/stop-before") and the strokes run on its virtual clock.
  std::map<uint32_t, std::vector<qemu::KeyStroke>> Keys;
  std::vector<std::string> Notes;  // fields only the simulator models, told to the user
};

// Throws ScenarioError naming the first field the emulated machine cannot express.
EmulatedBoot EmulatedBootOf(const Scenario &S);

}  // namespace scenario
