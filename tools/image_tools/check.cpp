#include "tools/image_tools/check.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/foundation.h"
#include "fv_integrity/fv_check.h"
#include "pei/fv_types.h"
#include "pei/hob.h"
#include "sim/flash.h"
#include "sim/machine.h"
#include "sim/spi_controller.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/volume_header.h"

namespace image_tools {

namespace {

constexpr uint32_t IDT_AREA_SIZE = 0x108;  // the services cell, then 32 empty gates
constexpr uint32_t HOB_AREA_SIZE = 0x20000;  // room for the largest ROM area list
// Where the platform's early code left the SPI controller's registers, memory space on.
constexpr uint32_t SPI_REGISTERS = 0xFE010000;

// The signatures the module read, from the logs of the flash part and the SPI
// controller: a 32-bit read through the part's memory map, or an SPI read, its cycles'
// first four bytes (a read split at a page boundary continues in the next cycle). The
// controller's log says where each cycle fell among the part's reads.
std::vector<SignatureRead> SignatureReads(const std::vector<sim::Flash::MappedRead> &InPlace,
                                          const std::vector<sim::SpiController::Cycle> &Cycles) {
  std::vector<SignatureRead> Reads;
  size_t Next = 0;
  const auto InPlaceUpTo = [&](size_t End) {
    for (; Next < End; Next++) {
      if (InPlace[Next].Width == 4) Reads.push_back({false, InPlace[Next].Address, InPlace[Next].Value});
    }
  };
  unsigned Bytes = 4;  // of the SPI read in Reads.back(); 4: none open
  uint32_t NextLinear = 0;
  for (const sim::SpiController::Cycle &C : Cycles) {
    const size_t Before = Next;
    InPlaceUpTo(C.MappedReadsBefore);
    if (Bytes == 4 || C.Linear != NextLinear || Next != Before) {
      Reads.push_back({true, C.Linear, 0});
      Bytes = 0;
    }
    for (size_t I = 0; I < C.Data.size() && Bytes < 4; I++, Bytes++) {
      Reads.back().Value |= uint32_t{C.Data[I]} << (8 * Bytes);
    }
    // A cycle that failed ends its read: the module asks for no more bytes.
    if (C.Error || !C.Done) Bytes = 4;
    NextLinear = C.Linear + C.Count;
  }
  InPlaceUpTo(InPlace.size());
  return Reads;
}

// The machine and the started Foundation for one run of the module on an image.
class Board {
 public:
  Board(const Bytes &Image, const CheckOptions &Options) : Copy(new uint8_t[Image.size()]) {
    const FlashPart Flash = ReadFlashPart(Image);
    const Inspection Layout = Inspect(Image);
    RefuseTableBeyondImage(Layout);
    BiosBase = Options.BiosBase ? *Options.BiosBase : Flash.BiosBase;
    if (BiosBase >= Layout.Size || BiosBase % 0x1000 != 0) {
      throw InputError("BIOS region base " + Hex(BiosBase) + " is not a 4 KB boundary inside the image");
    }
    std::memcpy(Copy.get(), Image.data(), Image.size());
    StartFoundation(Options.FvNetwork);
    GiveVolumes(Layout, Options.BootVolume);
    Part = &sim::InstallFlash(M, Image);
    Spi = &sim::InstallSpiController(M, *Part);
    Spi->SetBiosRegion(BiosBase, Flash.BiosLimit);
    Spi->Program(SPI_REGISTERS, true);
    M.SetTracing(false);  // what the module read comes from the devices' own logs
  }

  // The module reads the ROML table where the file handle points, through a host
  // pointer into the copy below; on the board, records past the image would lie past
  // 4 GB. That reading cannot be modelled here, so such an image is refused.
  static void RefuseTableBeyondImage(const Inspection &I) {
    if (!I.Layout || I.Layout->EntrySize > ROM_AREA_MAX_ENTRY_SIZE ||
        I.Layout->EntryCount > ROM_AREA_MAX_ENTRY_COUNT) {
      return;
    }
    const uint64_t End = uint64_t{I.Layout->TableOffset} + sizeof(ROM_LAYOUT_HEADER) +
                         uint64_t{I.Layout->EntryCount} * I.Layout->EntrySize;
    if (End > I.Size) {
      throw InputError("ROML table at " + Hex(I.Layout->TableOffset) +
                       " holds records past the end of the image, which the module would read past 4 GB");
    }
  }

  const EFI_PEI_SERVICES **PeiServices() { return FoundationPeiServices(State.get()); }
  sim::Machine &Machine() { return M; }
  std::vector<SignatureRead> SignaturesRead() const { return SignatureReads(Part->Reads(), Spi->CycleLog()); }
  uint32_t Calls(FOUNDATION_SERVICE S) const { return State->CallCounts[S]; }

 private:
  void StartFoundation(uint32_t FvNetwork) {
    FOUNDATION_CONFIG Config = {};
    Config.HobArea = HobArea.get();
    Config.HobAreaSize = HOB_AREA_SIZE;
    Config.InstallPcdPpi = TRUE;
    const UINTN Idt = FoundationStart(State.get(), &Config, IdtArea.get(), IDT_AREA_SIZE);
    if (Idt == 0) throw std::logic_error("the Foundation did not start");
    M.SetIdtBase(static_cast<uint32_t>(Idt));
    Pcd = {FV_NETWORK_PCD_TOKEN_SPACE_GUID, FV_NETWORK_PCD_TOKEN, FvNetwork};
    FoundationSetPcds(State.get(), &Pcd, 1);
  }

  // The boot firmware volume first (at its address even when damaged: the reset code
  // hands it over whatever it holds), then the others the image holds.
  void GiveVolumes(const Inspection &Layout, std::optional<uint32_t> BootAddress) {
    std::optional<uint32_t> Boot;
    if (BootAddress) {
      Boot = Layout.OffsetOf(*BootAddress);
      if (!Boot) throw InputError("boot firmware volume address " + Hex(*BootAddress) + " lies outside the image");
    } else if (const std::optional<size_t> Index = Layout.BootVolume()) {
      Boot = Layout.Volumes[*Index].Offset;
    } else {
      throw InputError("no volume holds the reset vector at 0xFFFFFFF0: the image has no boot firmware volume "
                       "(name one with --bfv)");
    }
    Volumes.push_back(VolumeAt(*Boot, Layout.Size));
    for (const VolumeInfo &V : Layout.Volumes) {
      if (V.Offset != *Boot && Volumes.size() < FOUNDATION_MAX_VOLUMES) {
        Volumes.push_back(VolumeAt(V.Offset, Layout.Size));
      }
    }
    FoundationSetVolumes(State.get(), Volumes.data(), static_cast<UINT32>(Volumes.size()));
  }

  FOUNDATION_VOLUME VolumeAt(uint32_t Offset, uint32_t Size) const {
    return {Copy.get() + Offset, Size - Offset};
  }

  sim::Machine M;
  sim::ScopedMachine Installed{M};
  // The Foundation reads the volumes from a host copy of exactly the image's size, so
  // the sanitizer build catches any read past it.
  std::unique_ptr<uint8_t[]> Copy;
  std::unique_ptr<FOUNDATION_STATE> State = std::make_unique<FOUNDATION_STATE>();
  std::unique_ptr<uint8_t[]> IdtArea = std::make_unique<uint8_t[]>(IDT_AREA_SIZE);
  std::unique_ptr<uint64_t[]> HobArea = std::make_unique<uint64_t[]>(HOB_AREA_SIZE / 8);
  std::vector<FOUNDATION_VOLUME> Volumes;
  FOUNDATION_PCD32 Pcd{};
  uint32_t BiosBase = 0;
  sim::Flash *Part = nullptr;
  sim::SpiController *Spi = nullptr;
};

std::vector<RomArea> WalkList() {
  std::vector<RomArea> Areas;
  for (const RomArea *A = GetRomAreaList(); A != nullptr; A = GetNextRomArea(A)) Areas.push_back(*A);
  return Areas;
}

}  // namespace

bool SignatureRead::Valid() const { return Value == EFI_FVH_SIGNATURE; }

CheckResult RunCheck(const Bytes &Image, const CheckOptions &Options) {
  Board B(Image, Options);
  CheckResult R;
  R.Recovery = IsFvCorrupted(B.PeiServices()) != FALSE;
  R.Messages = B.Machine().Messages();
  R.ListSought = B.Calls(FoundationGetHobList) > 0;
  R.ListBuilt = FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID) != nullptr;
  if (R.ListBuilt) R.Areas = WalkList();
  // In place, only the Signature fields of the volumes the check names are signature
  // reads; anything else the module reads from the flash window is not.
  const auto Named = [&](uint32_t Address) {
    const uint32_t Base = Address - FV_SIGNATURE_OFFSET;
    return Base == Options.FvNetwork || std::any_of(R.Areas.begin(), R.Areas.end(), [&](const RomArea &A) {
             return A.Address == Base;
           });
  };
  for (const SignatureRead &Read : B.SignaturesRead()) {
    if (Read.Spi || Named(Read.Address)) R.Reads.push_back(Read);
  }
  return R;
}

std::optional<std::vector<RomArea>> ModuleRomAreas(const Bytes &Image, std::optional<uint32_t> BootVolume) {
  Board B(Image, {.BootVolume = BootVolume});
  std::vector<RomArea> Areas = WalkList();
  if (FindFirstGuidHob(&ROM_AREA_LIST_HOB_GUID) == nullptr) return std::nullopt;
  return Areas;
}

}  // namespace image_tools
