// The damage sweep: FV_NETWORK, each area of the ROM area list (marked or not), the
// ROM layout file and each other volume, damaged one at a time in a copy of the image,
// each copy run through the module's volume check. Shows which parts of an image the
// module protects and which it does not.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/image_tools/check.h"

namespace image_tools {

enum class Damage {
  SignatureByte,     // the first byte of "_FVH" flipped
  HeaderErased,      // the whole volume header erased to 0xFF
  LayoutSignature,   // the first byte of "ROML" flipped
  LayoutEntryCount,  // the table's EntryCount erased to 0xFFFFFFFF
};
std::string DamageName(Damage D);

enum class TargetKind { FvNetwork, Area, LayoutFile, Volume };

struct SweepTarget {
  TargetKind Kind;
  uint32_t Address;      // of the volume or area; the layout file's header for LayoutFile
  int Area = -1;         // index in the ROM area list, for areas
  bool Marked = false;   // an area marked for validation
  std::string Label;     // what a reader calls it: "FV_NETWORK", "area 2", ...
  bool Boot = false;     // the boot firmware volume
  // Where in the image the damage goes: where the module read the volume's signature in
  // the undamaged check (below the window, through the SPI controller), else the
  // address's place in the image; none outside the image.
  std::optional<uint32_t> Offset{};
};

struct SweepRow {
  SweepTarget Target;
  Damage What;
  uint32_t Offset;  // first damaged byte, in the image
  uint32_t Length;  // bytes damaged
  CheckResult Result;
};

struct SweepResult {
  CheckResult Undamaged;
  std::vector<SweepTarget> Skipped;  // areas that lie outside the image
  std::vector<SweepRow> Rows;
};

// The rows whose damage the module lets pass although a layout could have it caught:
// damage to FV_NETWORK, to an area marked for validation or to the boot firmware volume
// that ends in "no recovery". Damage to the ROM layout file is not among them: the check
// reads no field of the table it could find wrong, so no layout catches it.
std::vector<const SweepRow *> Unnoticed(const SweepResult &S);

// The image with Row's damage applied: what the row's check ran on.
Bytes DamagedCopy(const Bytes &Image, const SweepRow &Row);

// Progress is called after each damaged check with the rows done and the total.
SweepResult Sweep(const Bytes &Image, const CheckOptions &Options,
                  const std::function<void(size_t, size_t)> &Progress = {});

}  // namespace image_tools
