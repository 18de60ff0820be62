// Layout files: what one describes is what the image built from it holds, read back by
// the inspector; a field it cannot use is named in the error.
#include "tools/flash_image/layout_file.h"

#include <gtest/gtest.h>

#include "tools/image_tools/inspect.h"

namespace {

// Takes a JSON layout through ParseLayout and BuildLayout and reads the finished image back with
// Inspect, so a fault in any of the three steps shows up as a mismatch. The sample part is 0x40000
// bytes ending at 4 GB, so it starts at 0xFFFC0000 and FV_BOOT lies at offset 0x30000. Its numbers
// are written both as JSON numbers and as strings, and both forms must be accepted. Broken layouts
// are then fed in, and the text of the LayoutError is checked.
const char *const LAYOUT = R"({
  "size": "0x40000", "layout_info": 7,
  "volumes": [
    {"name": "FV_MAIN", "address": "0xFFFC0000", "length": "0x10000",
     "files": [{"name": "8BBBD1B6-E3D0-4D7F-BEC5-6E7DF66FF946", "size": 64, "fill": "0x5A"},
               {"pad": 48},
               {"name": "43F5A093-A7DC-4574-A166-741D23CF9C35", "type": "freeform", "input": "blob"}]},
    {"name": "FV_BOOT", "address": "0xFFFF0000", "length": 65536, "boot": true,
     "files": [{"layout_file": true}, {"volume_top_file": "code"}]}
  ],
  "areas": [
    {"volume": "FV_MAIN", "validate": true},
    {"name": "NVRAM", "address": "0xFFFD0000", "size": "0x20000", "attributes": 3},
    {"volume": "FV_BOOT"}
  ]
})";

TEST(LayoutFile, TheImageHoldsWhatTheFileDescribes) {
  const flash_image::Layout L = flash_image::ParseLayout(LAYOUT);
  // The map keys are the names the layout gives under "input" and "volume_top_file", so the two
  // must be renamed together.
  const flash_image::Image Flash = flash_image::BuildLayout(L, {{"blob", {1, 2, 3}}, {"code", {0x90, 0x90, 0x90, 0x90, 0x90, 0x90, 0xEB, 0xFE}}});
  const image_tools::Inspection I = image_tools::Inspect(Flash.Data());
  EXPECT_TRUE(I.Problems.empty()) << I.Problems[0].Text;
  ASSERT_EQ(I.Volumes.size(), 2u);
  EXPECT_EQ(I.AddressOf(I.Volumes[0].Offset), 0xFFFC0000u);
  ASSERT_EQ(I.Volumes[0].Files.size(), 3u);
  // The size field counts data only; the 24-byte file header comes on top, 88 bytes in all.
  EXPECT_EQ(I.Volumes[0].Files[0].Size, 24u + 64u);
  EXPECT_EQ(I.Volumes[0].Files[1].Type, EFI_FV_FILETYPE_FFS_PAD);
  EXPECT_EQ(I.Volumes[0].Files[2].Type, EFI_FV_FILETYPE_FREEFORM);
  // The Volume Top File's data ends at 4 GB.
  const image_tools::FileInfo &Top = I.Volumes[1].Files.back();
  // Offset 0x40000 is the end of the image: 0xFFFC0000 + 0x40000 = 0x100000000.
  EXPECT_EQ(Top.Offset + Top.Size, 0x40000u);
  EXPECT_EQ(I.BootVolume(), 1u);
  // Builder and inspector number volumes differently: the builder has the boot volume at 0
  // although the layout lists it second, the inspector has it at 1, behind the volume at offset 0.
  EXPECT_EQ(Flash.VolumeOffsets()[0], 0x30000u) << "the boot volume is volume 0";

  ASSERT_TRUE(I.Layout && I.Layout->Sound);
  EXPECT_EQ(I.Layout->LayoutInfo, 7u);
  ASSERT_EQ(I.Layout->Areas.size(), 3u);
  const image_tools::AreaInfo &Nvram = I.Layout->Areas[1];
  EXPECT_EQ(Nvram.Name, "NVRAM");
  EXPECT_EQ(Nvram.Address, 0xFFFD0000u);
  EXPECT_EQ(Nvram.Size, 0x20000u);
  EXPECT_EQ(Nvram.Attributes, 3);
  EXPECT_TRUE(I.Layout->Areas[0].Validate());
  // This area gives only a volume name, so its size has to come from FV_MAIN's length.
  EXPECT_EQ(I.Layout->Areas[0].Size, 0x10000u);
  EXPECT_EQ(I.VolumeNames(), (std::vector<std::string>{"FV_MAIN", "FV_BOOT"}));

  // The workbench leaves out what it has no input for.
  const image_tools::Inspection Bare = image_tools::Inspect(flash_image::BuildLayout(L, {}, true).Data());
  // Of FV_MAIN's three files only the freeform one needs an input, so the filled file and the pad
  // remain.
  EXPECT_EQ(Bare.Volumes[0].Files.size(), 2u);
  EXPECT_THROW(flash_image::BuildLayout(L, {}), flash_image::LayoutError);
}

TEST(LayoutFile, FieldsItCannotUseAreNamed) {
  struct Case {
    std::string Json;
    const char *Says;
  };
  // A valid volume that fills a 64 KB part exactly, so that in the cases using it the area is the
  // only thing to reject.
  const std::string Boot = R"({"name": "B", "address": "0xFFFF0000", "length": "0x10000", "boot": true})";
  // The two address cases miss on opposite sides: 0xFFFF0000 + 0x20000 passes 4 GB by 0x10000,
  // while 0xFFFE0000 + 0x10000 stops at 0xFFFF0000, just where the part begins.
  const Case CASES[] = {
      {"{", "not JSON"},
      {R"({"volumes": []})", "\"size\" is missing"},
      {R"({"size": "0x1234", "volumes": []})", "size: a positive multiple of 4 KB"},
      {R"({"size": "64k", "volumes": []})", "size: \"64k\" is not a number"},
      {R"({"size": "0x10000", "volumes": []})", "exactly one volume is the boot volume"},
      {R"({"size": "0x10000", "volumes": [{"name": "B", "address": "0xFFFF0000", "length": "0x20000", "boot": true}]})",
       "volumes[0]: the volume does not end below 4 GB"},
      {R"({"size": "0x10000", "volumes": [{"name": "B", "address": "0xFFFE0000", "length": "0x10000", "boot": true}]})",
       "volumes[0].address: below the part"},
      {R"({"size": "0x10000", "volumes": [)" + Boot + R"(], "areas": [{"volume": "X"}]})",
       "areas[0].volume: no volume is named \"X\""},
      {R"({"size": "0x10000", "volumes": [)" + Boot +
           R"(], "areas": [{"name": "A_NAME_OF_17_CHAR", "address": 0, "size": 0}]})",
       "areas[0]: a name has at most 16 characters"},
      {R"({"size": "0x10000", "volumes": [{"name": "B", "address": "0xFFFF0000", "length": "0x10000", "boot": true,
          "files": [{"name": "not-a-guid", "size": 1}]}]})",
       "volumes[0].files[0].name: \"not-a-guid\" is not a GUID"},
      {R"({"size": "0x10000", "volumes": [{"name": "B", "address": "0xFFFF0000", "length": "0x10000", "boot": true,
          "files": [{"pad": 8}]}]})",
       "volumes[0].files[0].pad: a pad file has at least 24 bytes"},
  };
  for (const Case &C : CASES) {
    try {
      flash_image::ParseLayout(C.Json);
      ADD_FAILURE() << "accepted: " << C.Says;
    } catch (const flash_image::LayoutError &E) {
      EXPECT_NE(std::string(E.what()).find(C.Says), std::string::npos) << E.what();
    }
  }
  // Files that do not fit their volume are named too.
  const flash_image::Layout Small = flash_image::ParseLayout(
      R"({"size": "0x10000", "volumes": [{"name": "B", "address": "0xFFFFF000", "length": "0x1000", "boot": true,
          "files": [{"name": "8BBBD1B6-E3D0-4D7F-BEC5-6E7DF66FF946", "size": 8192}]}]})");
  // Parsing accepts this layout; only the build finds that 8192 bytes of data exceed a 0x1000-byte
  // volume.
  EXPECT_THROW(flash_image::BuildLayout(Small, {}), flash_image::LayoutError);
}

}  // namespace
