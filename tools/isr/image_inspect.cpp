// `isr image inspect ROM`: the flash descriptor's regions, the image's volumes, files,
// sections and ROM layout as text or JSON, and what is malformed in them on stderr, one
// line each. Exit status 2 when anything is malformed.
#include <iostream>

#include "tools/image_tools/check.h"
#include "tools/image_tools/image_error.h"
#include "tools/image_tools/inspect.h"
#include "tools/image_tools/pi_text.h"
#include "tools/isr/image_commands.h"

namespace isr {

namespace {

using image_tools::Hex;
using nlohmann::json;

// The name is an addition to the GUID, not a replacement, so unknown GUIDs print in the same form
// without the brackets.
std::string GuidWithName(const EFI_GUID &G) {
  const std::string Name = image_tools::KnownGuidName(G);
  return image_tools::GuidText(G) + (Name.empty() ? "" : " (" + Name + ")");
}

// Gives the raw value first, then what is known of it. Bits besides the validate bit are shown
// together as one hex number, so an unexpected attribute is visible and not dropped.
std::string Attributes(const image_tools::AreaInfo &A) {
  std::string Text = Hex(A.Attributes, 2);
  Text += A.Validate() ? " validate-fv" : "";
  if ((A.Attributes & ~ROM_AREA_VALIDATE_FV) != 0) Text += " other " + Hex(A.Attributes & ~ROM_AREA_VALIDATE_FV, 2);
  return Text;
}

json SectionJson(const image_tools::SectionInfo &S) {
  json J = {{"offset", S.Offset}, {"size", S.Size}, {"type", S.Type},
            {"type_name", image_tools::SectionTypeName(S.Type)}};
  if (S.SubType) J["subtype_guid"] = image_tools::GuidText(*S.SubType);
  if (!S.Detail.empty()) J["detail"] = S.Detail;
  return J;
}

// Type and state are given by name, and the type also as a number, so a type without a familiar
// name can still be told apart. Both checksum results are reported for the file whether good or
// bad.
json FileJson(const image_tools::FileInfo &F) {
  json J = {{"offset", F.Offset}, {"name", image_tools::GuidText(F.Name)}, {"type", F.Type},
            {"type_name", image_tools::FileTypeName(F.Type)}, {"size", F.Size},
            {"state", image_tools::FileStateName(F.State)}, {"attributes", F.Attributes},
            {"data_alignment", F.DataAlignment}, {"header_checksum_good", F.HeaderChecksumGood},
            {"data_checksum_good", F.DataChecksumGood}, {"sections", json::array()}};
  for (const auto &S : F.Sections) J["sections"].push_back(SectionJson(S));
  return J;
}

json RegionsJson(const image_tools::Inspection &I) {
  if (!I.Descriptor) return nullptr;
  json J = json::array();
  for (const auto &R : I.Descriptor->Regions) {
    J.push_back({{"index", R.Index}, {"name", R.Name}, {"base", R.Base}, {"limit", R.Limit}, {"size", R.Size()},
                 {"record_offset", R.Record}});
  }
  return J;
}

json InspectionJson(const image_tools::Inspection &I, const std::optional<std::vector<RomArea>> &List) {
  json J = {{"size", I.Size}, {"base", I.Base}, {"regions", RegionsJson(I)}, {"volumes", json::array()},
            {"problems", json::array()}};
  const std::vector<std::string> Names = I.VolumeNames();
  for (size_t V = 0; V < I.Volumes.size(); V++) {
    const auto &Vol = I.Volumes[V];
    json VJ = {{"offset", Vol.Offset}, {"address", I.AddressOf(Vol.Offset)}, {"length", Vol.Length},
               {"header_length", Vol.HeaderLength}, {"checksum_good", Vol.HeaderSound && Vol.ChecksumGood},
               {"block_map_length", Vol.BlockMapLength ? json(*Vol.BlockMapLength) : json(nullptr)},
               {"file_system", image_tools::GuidText(Vol.FileSystem)}, {"signature", Vol.Signature},
               {"name", Names[V]}, {"files", json::array()}};
    if (Vol.FvName) VJ["fv_name"] = image_tools::GuidText(*Vol.FvName);
    for (const auto &F : Vol.Files) VJ["files"].push_back(FileJson(F));
    J["volumes"].push_back(VJ);
  }
  if (I.Layout) {
    const auto &L = *I.Layout;
    json LJ = {{"volume", L.Volume}, {"file", L.File}, {"table_offset", L.TableOffset},
               {"signature", L.Signature}, {"layout_info", L.LayoutInfo}, {"entry_size", L.EntrySize},
               {"entry_count", L.EntryCount}, {"sound", L.Sound}, {"areas", json::array()}};
    for (const auto &A : L.Areas) {
      json AJ = {{"record_offset", A.RecordOffset}, {"name", A.Name}, {"address", A.Address},
                 {"size", A.Size}, {"attributes", A.Attributes}, {"validate", A.Validate()}};
      if (const auto V = I.VolumeAt(A.Address)) AJ["volume"] = *V;
      LJ["areas"].push_back(AJ);
    }
    J["layout"] = LJ;
  }
  J["module_list"] = List ? json(List->size()) : json(nullptr);
  for (const auto &P : I.Problems) J["problems"].push_back({{"offset", P.Offset}, {"text", P.Text}});
  return J;
}

void PrintFile(const image_tools::Inspection &I, size_t Number, const image_tools::FileInfo &F) {
  std::cout << "  file " << Number << " " << GuidWithName(F.Name) << "  "
            << image_tools::FileTypeName(F.Type) << ", " << F.Size << " bytes at " << Hex(I.AddressOf(F.Offset), 8)
            << ", " << image_tools::FileStateName(F.State) << ", header checksum "
            << (F.HeaderChecksumGood ? "good" : "BAD") << ", data checksum " << (F.DataChecksumGood ? "good" : "BAD")
            << (F.DataAlignment > 1 ? ", data aligned " + std::to_string(F.DataAlignment) : "") << "\n";
  for (const auto &S : F.Sections) {
    std::cout << "    section " << image_tools::SectionTypeName(S.Type) << ", " << S.Size << " bytes at "
              << Hex(I.AddressOf(S.Offset), 8) << (S.SubType ? "  " + GuidWithName(*S.SubType) : "")
              << (S.Detail.empty() ? "" : "  " + S.Detail) << "\n";
  }
}

void PrintRegions(const image_tools::Inspection &I) {
  if (!I.Descriptor) {
    std::cout << "flash descriptor: none (a BIOS region image)\n";
    return;
  }
  std::cout << "flash descriptor: " << I.Descriptor->RecordCount << " region records at "
            << Hex(I.Descriptor->RegionBase) << "\n";
  for (const auto &R : I.Descriptor->Regions) {
    std::printf("  region %-2u %-17s %08X - %08X  %s\n", R.Index, R.Name.c_str(), R.Base, R.Limit,
                SizeText(R.Size()).c_str());
  }
  std::fflush(stdout);
}

void PrintText(const image_tools::Inspection &I, const std::optional<std::vector<RomArea>> &List) {
  std::cout << "image: " << I.Size << " bytes at " << Hex(I.Base, 8) << " to "
            << Hex(uint64_t{I.Base} + I.Size - 1, 8) << "\n";
  PrintRegions(I);
  const std::vector<std::string> Names = I.VolumeNames();
  for (size_t V = 0; V < I.Volumes.size(); V++) {
    const auto &Vol = I.Volumes[V];
    std::cout << "volume " << (Names[V].empty() ? "" : Names[V] + " ") << "at " << Hex(I.AddressOf(Vol.Offset), 8)
              << ": length " << Hex(Vol.Length) << ", header " << Vol.HeaderLength << " bytes, checksum "
              << (!Vol.HeaderSound ? "unknown" : Vol.ChecksumGood ? "good" : "BAD") << ", "
              << GuidWithName(Vol.FileSystem) << ", \"_FVH\" " << (Vol.Signature ? "present" : "MISSING")
              << (Vol.FvName ? ", name " + image_tools::GuidText(*Vol.FvName) : "") << "\n";
    for (size_t F = 0; F < Vol.Files.size(); F++) PrintFile(I, F + 1, Vol.Files[F]);
  }
  if (!I.Layout) {
    std::cout << "ROM layout file: none\n";
  } else {
    const auto &L = *I.Layout;
    std::cout << "ROM layout file in the volume at " << Hex(I.AddressOf(I.Volumes[L.Volume].Offset), 8)
              << ", ROML table at " << Hex(I.AddressOf(L.TableOffset), 8) << ": LayoutInfo "
              << Hex(L.LayoutInfo) << ", " << L.EntryCount << " records of " << L.EntrySize << " bytes"
              << (L.Sound ? "" : " (refused)") << "\n";
    for (size_t A = 0; A < L.Areas.size(); A++) {
      const auto &Area = L.Areas[A];
      const auto V = I.VolumeAt(Area.Address);
      std::cout << "  area " << A << " " << (Area.Name.empty() ? "" : Area.Name + " ") << "at "
                << Hex(Area.Address, 8) << ", size " << (Area.Size ? Hex(Area.Size) : std::string("not given"))
                << ", attributes " << Attributes(Area) << ", "
                << (Area.Validate() ? "validated" : "not validated") << ", "
                << (V ? "a volume is there" : "no volume there") << "\n";
    }
  }
  std::cout << "module's ROM area list: "
            << (List ? "built, " + std::to_string(List->size()) + " records" : std::string("not built")) << "\n";
  if (I.Problems.empty()) std::cout << "malformed: nothing\n";
}

}  // namespace

std::optional<std::vector<RomArea>> ModuleList(const std::vector<uint8_t> &Bytes, const image_tools::Inspection &I,
                                               std::optional<uint32_t> Boot) {
  // The module runs on the image as the board maps it, ending at 4 GB: a flash image only.
  if (!Boot && !I.BootVolume()) return std::nullopt;
  try {
    return image_tools::ModuleRomAreas(Bytes, Boot);
  } catch (const image_tools::InputError &) {
    return std::nullopt;
  }
}

void PrintProblems(const std::string &Command, const image_tools::Inspection &I) {
  for (const auto &P : I.Problems) {
    std::cerr << "isr: " << Command << ": malformed at " << Hex(P.Offset) << ": " << P.Text << "\n";
  }
}

std::string SizeText(uint64_t Size) {
  if (Size >= 0x100000 && Size % 0x100000 == 0) return std::to_string(Size >> 20) + " MB";
  if (Size >= 0x400 && Size % 0x400 == 0) return std::to_string(Size >> 10) + " KB";
  return std::to_string(Size) + " bytes";
}

void AddImageInspect(CLI::App &Image, CommandRun &Run) {
  struct Flags {
    std::string Rom;
    std::string Base;
    bool Json = false;
  };
  auto F = std::make_shared<Flags>();
  CLI::App *C = Image.add_subcommand("inspect", "list the volumes, files and ROM layout of a flash image");
  C->add_option("ROM", F->Rom, "flash image")->required();
  C->add_option("--base", F->Base, "address of the image's first byte (default: the image ends at 0xFFFFFFFF)");
  C->add_flag("--json", F->Json, "print JSON");
  C->callback([F, &Run] {
    Run = [F] {
      return Guarded("image inspect", [F] {
        const auto Bytes = ReadInputFile(F->Rom);
        std::optional<uint32_t> Base;
        if (!F->Base.empty()) Base = ParseNumber("--base", F->Base);
        const image_tools::Inspection I = image_tools::Inspect(Bytes, Base);
        const std::optional<std::vector<RomArea>> List = ModuleList(Bytes, I);
        if (F->Json) {
          std::cout << InspectionJson(I, List).dump(2) << "\n";
        } else {
          PrintText(I, List);
        }
        PrintProblems("image inspect", I);
        return I.Problems.empty() ? EXIT_AS_EXPECTED : EXIT_BAD_INPUT;
      });
    };
  });
}

}  // namespace isr
