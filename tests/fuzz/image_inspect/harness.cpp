// The flash-image inspector over images of any shape. Whatever the bytes (the image is
// handed over in a block of its exact size), every volume, file and section it lists
// lies inside the image and inside what holds it. An image the builder made and left
// alone is listed as built: each volume at its offset, each file at its offset under
// its name, and the ROM layout table's records as written.
//
// Input: U8 mode (bit 0: built image). Raw: Blob image. Built: U8 area count, per area
// U32 address, U8 attributes; U8 file count, per file U8 name, Blob data; U8 second
// volume; then U8 patch count and per patch U16 offset, U8 value.
#include <cstring>
#include <stdexcept>

#include "tests/fuzz/support/fuzz_bytes.h"
#include "tests/fuzz/support/oracle.h"
#include "tools/flash_image/flash_image.h"
#include "tools/flash_image/rom_layout.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/inspect.h"

namespace {

constexpr const char *HARNESS = "image_inspect";
constexpr uint32_t IMAGE_SIZE = 0x8000;

const EFI_GUID NAMES[] = {
    {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}},
    {0xA5A5A5A5, 0x0000, 0xFFFF, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}},
};

struct Built {
  flash_image::Image Image{IMAGE_SIZE};
  std::vector<std::vector<flash_image::FfsFile>> Files;
  std::vector<RomArea> Areas;
};

bool Build(fuzz::Reader &In, Built &B) {
  flash_image::RomLayout Layout;
  for (unsigned I = 0, N = In.U8() % 8; I < N; I++) {
    const uint32_t Address = In.U32();
    Layout.Areas.push_back(flash_image::MakeRomArea(Address, In.U8(), static_cast<UINT8>(I)));
  }
  B.Areas = Layout.Areas;
  flash_image::Volume Boot{.Length = 0x4000};
  Boot.Files.push_back(flash_image::RomLayoutFile(Layout));
  for (unsigned I = 0, N = In.U8() % 4; I < N; I++) {
    const uint8_t Name = In.U8();
    Boot.Files.push_back(flash_image::RawFile(NAMES[Name % 2], In.Blob(0x400)));
  }
  try {
    if ((In.U8() & 1) != 0) {
      flash_image::Volume Other{.Length = 0x1000};
      Other.Files.push_back(flash_image::RawFile(NAMES[0], fuzz::Bytes(16, 0x42)));
      B.Image.AddVolume(0x2000, Other);
      B.Files.push_back(Other.Files);
    }
    B.Image.AddVolume(IMAGE_SIZE - Boot.Length, Boot);
    B.Files.push_back(Boot.Files);
  } catch (const std::exception &) {
    return false;  // the files do not fit
  }
  return true;
}

// Every bound in 64 bits from 32-bit offsets and sizes, so no sum can wrap; a volume's
// FvLength may be anything up to all ones, and the volume then ends at the image's end.
void CheckBounds(const image_tools::Inspection &I, uint32_t Size) {
  for (const image_tools::VolumeInfo &V : I.Volumes) {
    FUZZ_CHECK(HARNESS, V.Offset < Size, "a volume outside the image");
    const uint64_t End = V.Length < Size - V.Offset ? V.Offset + V.Length : Size;
    for (const image_tools::FileInfo &F : V.Files) {
      const uint64_t FileEnd = uint64_t(F.Offset) + F.Size;
      FUZZ_CHECK(HARNESS, F.Offset >= V.Offset && FileEnd <= End && F.HeaderSize <= F.Size,
                 "a file outside its volume");
      for (const image_tools::SectionInfo &S : F.Sections) {
        FUZZ_CHECK(HARNESS, S.Offset >= uint64_t(F.Offset) + F.HeaderSize && uint64_t(S.Offset) + S.Size <= FileEnd,
                   "a section outside its file");
      }
    }
  }
  for (const image_tools::Problem &P : I.Problems) {
    FUZZ_CHECK(HARNESS, P.Offset <= Size, "a problem reported past the image");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::Reader In(Data, Size);
  Built B;
  fuzz::Bytes Image;
  bool Intact = false;
  if ((In.U8() & 1) == 0) {
    Image = In.Blob(0x6000);
  } else {
    if (!Build(In, B)) return 0;
    Image = B.Image.Data();
    const unsigned Patches = In.U8() % 5;
    Intact = Patches == 0;
    for (unsigned I = 0; I < Patches; I++) {
      const uint16_t At = In.U16();
      Image[At % Image.size()] = In.U8();
    }
  }
  image_tools::Inspection I;
  try {
    I = image_tools::Inspect(Image);
  } catch (const image_tools::InputError &) {
    FUZZ_CHECK(HARNESS, Image.empty(), "an image refused as a whole");
    return 0;
  }
  CheckBounds(I, static_cast<uint32_t>(Image.size()));
  if (!Intact) return 0;
  FUZZ_CHECK(HARNESS, I.Volumes.size() == B.Image.VolumeOffsets().size(), "volumes of a built image");
  for (size_t V = 0; V < I.Volumes.size(); V++) {
    FUZZ_CHECK(HARNESS, I.Volumes[V].Offset == B.Image.VolumeOffsets()[V] && I.Volumes[V].ChecksumGood &&
                            I.Volumes[V].Files.size() == B.Files[V].size(),
               "volume " + std::to_string(V) + " of a built image");
    for (size_t F = 0; F < B.Files[V].size(); F++) {
      const image_tools::FileInfo &Got = I.Volumes[V].Files[F];
      FUZZ_CHECK(HARNESS, std::memcmp(&Got.Name, &B.Files[V][F].Name, sizeof(EFI_GUID)) == 0 &&
                              Got.HeaderChecksumGood && Got.DataChecksumGood,
                 "file " + std::to_string(F) + " of volume " + std::to_string(V));
    }
  }
  FUZZ_CHECK(HARNESS, I.Layout.has_value() && I.Layout->Sound && I.Layout->Areas.size() == B.Areas.size(),
             "the layout table of a built image");
  for (size_t A = 0; A < B.Areas.size(); A++) {
    const image_tools::AreaInfo &Got = I.Layout->Areas[A];
    FUZZ_CHECK(HARNESS, Got.Address == B.Areas[A].Address && Got.Attributes == B.Areas[A].Attributes,
               "area " + std::to_string(A) + " of the layout");
  }
  return 0;
}
