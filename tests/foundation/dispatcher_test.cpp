// The Foundation's PEIM dispatcher over built volumes holding the shipped PE32 module:
// what it dispatches, in which order, at which address, and what it refuses (with the
// reason recorded) without ever calling into the image. The entry call goes through a
// recording hook, so no image code runs on the host.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "foundation/dispatcher.h"
#include "tests/support/emu_artifacts.h"
#include "tests/support/pe32_fields.h"
#include "tools/workbench/workbench.h"

namespace {

using flash_image::Bytes;

// Builds a flash volume from PEIM files, lets the Foundation dispatch it and checks the records
// and entry calls that result. The Dispatcher fixture sets the order: Give places the files,
// PlaceInPlace may then rebase an image where it lies, and Dispatch installs the recording hook
// and runs volume 0. The Refusal cases reuse this path with a damaged image or dependency, while
// the Depex cases call the evaluator directly on a workbench that has no volume.
constexpr EFI_GUID PEIM_A = {0xD15A0001, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID PEIM_B = {0xD15A0002, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID PPI_X = {0xD15A0F01, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID PPI_Y = {0xD15A0F02, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
// The volume is 0x10000 bytes long, so it fills the upper half of the 0x20000-byte flash image
// exactly.
constexpr uint32_t VOLUME_OFFSET = 0x10000;
constexpr uint16_t MACHINE_X64 = 0x8664;
constexpr uint16_t RELOCATION_DIR64 = 10;  // a 64-bit address: no IA-32 image has one

Bytes Module() {
  const Bytes Image = emu::ReadArtifact("isr_module.efi");
  // Throwing makes a test fail when the artifact is missing; an empty image would otherwise turn
  // up as a misleading refusal.
  if (Image.empty()) throw std::runtime_error("the PE32 module has not been built");
  return Image;
}

// A push is the opcode followed by the 16 bytes of the GUID as they lie in memory, 17 bytes in
// all.
Bytes Push(const EFI_GUID &Guid) {
  Bytes Out = {EFI_DEP_PUSH};
  const auto *G = reinterpret_cast<const uint8_t *>(&Guid);
  Out.insert(Out.end(), G, G + sizeof(EFI_GUID));
  return Out;
}

Bytes Join(std::initializer_list<Bytes> Parts) {
  Bytes Out;
  for (const Bytes &P : Parts) Out.insert(Out.end(), P.begin(), P.end());
  return Out;
}

const Bytes END = {EFI_DEP_END};

// A PEIM file: a dependency expression (none when Depex is empty) and the image.
flash_image::FfsFile Peim(const EFI_GUID &Name, const Bytes &Depex, const Bytes &Image) {
  // The PE32 section must stay last, because ImageOffset finds the image by counting back from the
  // end of the file.
  std::vector<Bytes> Sections;
  if (!Depex.empty()) Sections.push_back(flash_image::Section(EFI_SECTION_PEI_DEPEX, Depex));
  Sections.push_back(flash_image::Section(EFI_SECTION_PE32, Image));
  return flash_image::SectionFile(Name, EFI_FV_FILETYPE_PEIM, Sections);
}

struct EntryCall {
  uint32_t Entry;
  EFI_PEI_FILE_HANDLE File;
  const EFI_PEI_SERVICES **PeiServices;
};

// The workbench with a volume of the given files, and the dispatcher's hook recording
// each entry call (and running OnCall, as the PEIM's code would have).
class Dispatcher : public testing::Test {
 protected:
  // Call this before PlaceInPlace or Dispatch. Flash_ points at the bytes held by the workbench,
  // while Built keeps the description that FileOffset searches.
  void Give(const std::vector<flash_image::FfsFile> &Files) {
    flash_image::Volume V{.Length = 0x10000};
    V.Files = Files;
    flash_image::Image Flash(0x20000);
    Flash.AddVolume(VOLUME_OFFSET, V);
    Flash_ = Bench.GiveFlashImage(Flash);
    Built = Flash;
  }
  // Moves the image of File (its PE32 section's content) to where it lies in the copy
  // the Foundation reads, as the volume build does for an image executed in place.
  uint32_t PlaceInPlace(const EFI_GUID &File) {
    // The image is changed after the volume has been built, so the write goes through the const
    // pointer into the workbench's bytes.
    UINT8 *Content = const_cast<UINT8 *>(Flash_) + ImageOffset(File);
    PE32_IMAGE_INFO Info;
    // The check also fills Info, which the rebase needs. EXPECT is used since ASSERT cannot return
    // from a function that has a result.
    EXPECT_EQ(Pe32Check(Content, Module().size(), &Info), Pe32Accepted);
    // A PE32 image base has 32 bits, so the workbench's buffer must lie at an address that fits in
    // them.
    const auto Address = static_cast<uint32_t>(reinterpret_cast<UINTN>(Content));
    EXPECT_EQ(Pe32Rebase(Content, &Info, Address), Pe32Accepted);
    return Address;
  }
  // Offset in the image of File's PE32 content (the last section of the file).
  uint32_t ImageOffset(const EFI_GUID &File) {
    // File must be one of those passed to Give, as the result is dereferenced without a test.
    const uint32_t At = *Built.FileOffset(0, File);
    // The file header holds its size at offset 20 in three bytes, lowest first: 34 12 00 means
    // 0x1234. The size includes the header.
    const uint32_t FileSize = Flash_[At + 20] | (Flash_[At + 21] << 8) | (Flash_[At + 22] << 16);
    // This holds only for an image as long as the unaltered module; a resized one would give a
    // wrong start.
    return At + FileSize - static_cast<uint32_t>(Module().size());
  }
  // Set LoadArea and OnCall before calling this. The returned reference is to the fixture's own D,
  // whose records stay readable after the run.
  FOUNDATION_DISPATCH &Dispatch() {
    // The lambda captures nothing and reaches the fixture through Context, which is set below
    // before the run starts.
    D.Call = [](VOID *Context, EFI_PEIM_ENTRY_POINT2 Entry, EFI_PEI_FILE_HANDLE File,
                const EFI_PEI_SERVICES **PeiServices) -> EFI_STATUS {
      auto *Self = static_cast<Dispatcher *>(Context);
      Self->Calls.push_back({static_cast<uint32_t>(reinterpret_cast<UINTN>(Entry)), File, PeiServices});
      // OnCall runs while dispatching is still under way, so a PPI it installs can satisfy a PEIM
      // that is waiting.
      if (Self->OnCall) Self->OnCall(File);
      return EFI_SUCCESS;
    };
    D.Context = this;
    FoundationDispatchVolume(&Bench.Foundation(), 0, &D);
    return D;
  }
  // The image verdict is added only for a refused image, as in "image refused: not a PE32 image";
  // with other results it is left out.
  std::string Outcome(const FOUNDATION_DISPATCH_RECORD &R) {
    std::string Text = FoundationDispatchResultText(R.Result);
    if (R.Result == DispatchImageRefused) Text += std::string(": ") + Pe32VerdictText(R.Verdict);
    return Text;
  }

  bench::Workbench Bench;
  const uint8_t *Flash_ = nullptr;
  flash_image::Image Built{0};
  // Zeroed, so there is no load area unless a test supplies one, and an image off its base then
  // ends with "no room in RAM".
  FOUNDATION_DISPATCH D{};
  std::vector<EntryCall> Calls;
  std::function<void(EFI_PEI_FILE_HANDLE)> OnCall;
};

// The module needs no load area here because its base already equals its address. Its dependency,
// the PCD PPI, is present in the workbench unless OmitPcdPpi is called.
TEST_F(Dispatcher, ImageAtItsBaseRunsInPlaceWithTheFileHandleAndServices) {
  const Bytes Image = Module();
  Give({Peim(PEIM_A, Join({Push(EFI_PEI_PCD_PPI_GUID), END}), Image)});
  const uint32_t Address = PlaceInPlace(PEIM_A);
  const FOUNDATION_DISPATCH &R = Dispatch();
  ASSERT_EQ(R.RecordCount, 1u);
  EXPECT_EQ(Outcome(R.Records[0]), "ran");
  EXPECT_EQ(R.Records[0].ImageAddress, Address);
  EXPECT_FALSE(R.Records[0].Loaded);
  // The header stores the entry point relative to the image base, so the original bytes serve even
  // though the copy in flash has been rebased.
  const uint32_t Entry = Address + pe32::Get<uint32_t>(
      Image, pe32::Optional(Image, offsetof(EFI_IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint)));
  EXPECT_EQ(R.Records[0].EntryPoint, Entry);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Entry, Entry);
  // The handle is the address of the file's header in flash, not of the image inside it.
  EXPECT_EQ(Calls[0].File, Bench.FlashImage() + *Built.FileOffset(0, PEIM_A));
  EXPECT_EQ(Calls[0].PeiServices, Bench.PeiServices());
}

// PlaceInPlace is left out on purpose of the case: the image's base differs from its address in
// flash, so it needs relocating.
TEST_F(Dispatcher, ImageOffItsBaseRunsFromARelocatedCopyInRam) {
  const Bytes Image = Module();
  Give({Peim(PEIM_A, {}, Image)});
  // The extra 0x1000 bytes allow for alignment: the vector can start anywhere, and rounding up to
  // a 0x1000 boundary can skip up to 0xFFF bytes.
  std::vector<uint8_t> Ram(0x10000 + 0x1000);
  D.LoadArea = Ram.data();
  D.LoadAreaSize = static_cast<UINT32>(Ram.size());
  const FOUNDATION_DISPATCH &R = Dispatch();
  ASSERT_EQ(R.RecordCount, 1u);
  ASSERT_EQ(Outcome(R.Records[0]), "ran");
  EXPECT_TRUE(R.Records[0].Loaded);
  const uint32_t Copy = R.Records[0].ImageAddress;
  EXPECT_EQ(Copy % 0x1000, 0u);
  ASSERT_GE(Copy, reinterpret_cast<UINTN>(Ram.data()));
  // ImageAddress is an absolute address; subtracting the start of Ram turns it into an index for
  // cutting out the copy.
  const Bytes Loaded(Ram.begin() + (Copy - reinterpret_cast<UINTN>(Ram.data())),
                     Ram.begin() + (Copy - reinterpret_cast<UINTN>(Ram.data())) + Image.size());
  EXPECT_EQ(pe32::ImageBase(Loaded), Copy);
  const std::vector<uint32_t> Words = pe32::RelocatedWords(Image);
  // Without any relocated words the loop below would pass while checking nothing.
  ASSERT_FALSE(Words.empty());
  for (uint32_t Word : Words) {
    // Relocation adds the new base minus the old one. A difference of exactly Copy therefore means
    // the module was linked at base 0.
    ASSERT_EQ(pe32::Get<uint32_t>(Loaded, Word) - pe32::Get<uint32_t>(Image, Word), Copy) << Word;
  }
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].Entry, R.Records[0].EntryPoint);
}

// A PEIM waiting for a PPI that a later PEIM installs runs once that one has run.
TEST_F(Dispatcher, PeimWaitsForThePpiALaterPeimInstalls) {
  const Bytes Image = Module();
  Give({Peim(PEIM_A, Join({Push(PPI_X), END}), Image), Peim(PEIM_B, {}, Image)});
  // Both images are placed because this test supplies no load area; otherwise they would be
  // refused for lack of RAM.
  PlaceInPlace(PEIM_A);
  PlaceInPlace(PEIM_B);
  const EFI_PEI_FILE_HANDLE B = const_cast<uint8_t *>(Bench.FlashImage() + *Built.FileOffset(0, PEIM_B));
  // Only the address matters, as a non-null interface pointer; static storage keeps it valid for
  // the whole run.
  static int Interface;
  OnCall = [&](EFI_PEI_FILE_HANDLE File) {
    if (File == B) Bench.InstallPpi(PPI_X, &Interface);
  };
  const FOUNDATION_DISPATCH &R = Dispatch();
  ASSERT_EQ(R.RecordCount, 2u);
  // Records follow the order of running, not of the files: A comes first in the volume but is
  // passed over until B has installed PPI_X. The wait itself leaves no record, so two remain.
  EXPECT_EQ(R.Records[0].Name, PEIM_B);
  EXPECT_EQ(R.Records[1].Name, PEIM_A);
  EXPECT_EQ(Outcome(R.Records[1]), "ran");
  EXPECT_EQ(Calls.size(), 2u);
}

TEST_F(Dispatcher, WithoutThePcdPpiTheModuleIsNotDispatched) {
  // The PPI is removed before dispatching, and the image is placed at its base below, so the
  // dependency is the one thing that holds the PEIM back.
  Bench.OmitPcdPpi();
  Give({Peim(PEIM_A, Join({Push(EFI_PEI_PCD_PPI_GUID), END}), Module())});
  PlaceInPlace(PEIM_A);
  const FOUNDATION_DISPATCH &R = Dispatch();
  ASSERT_EQ(R.RecordCount, 1u);
  EXPECT_EQ(Outcome(R.Records[0]), "dependency not met");
  EXPECT_TRUE(Calls.empty());
}

struct DepexCase {
  const char *Name;
  Bytes Expression;
  DEPEX_VALUE Expected;
};

// The test library finds this by argument type and prints the name instead of the raw bytes of the
// case.
void PrintTo(const DepexCase &C, std::ostream *Out) { *Out << C.Name; }

class Depex : public testing::TestWithParam<DepexCase> {};

// PPI_X is installed, PPI_Y is not.
TEST_P(Depex, EvaluatesOverTheInstalledPpis) {
  // No flash image is given: the evaluator gets the expression directly and needs just the
  // installed PPIs.
  bench::Workbench Bench;
  static int Interface;
  Bench.InstallPpi(PPI_X, &Interface);
  const Bytes &E = GetParam().Expression;
  EXPECT_EQ(FoundationEvaluateDepex(&Bench.Foundation(), E.data(), static_cast<UINT32>(E.size())),
            GetParam().Expected);
}

const Bytes AND = {EFI_DEP_AND}, OR = {EFI_DEP_OR}, NOT = {EFI_DEP_NOT};
const Bytes TRUE_ = {EFI_DEP_TRUE}, FALSE_ = {EFI_DEP_FALSE};

// Expressions are postfix: operands are stacked and an operator replaces its operands with the
// result. TRUE FALSE NOT AND goes from true, false to true, true and then to true. END must be the
// last byte and find exactly one value, so an empty expression or a missing END is malformed. An
// absent PPI pushes false and is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, Depex,
    testing::Values(
        DepexCase{"installed", Join({Push(PPI_X), END}), DepexTrue},
        DepexCase{"absent", Join({Push(PPI_Y), END}), DepexFalse},
        DepexCase{"and", Join({Push(PPI_X), Push(PPI_Y), AND, END}), DepexFalse},
        DepexCase{"or", Join({Push(PPI_Y), Push(PPI_X), OR, END}), DepexTrue},
        DepexCase{"not absent", Join({Push(PPI_Y), NOT, END}), DepexTrue},
        DepexCase{"true and not false", Join({TRUE_, FALSE_, NOT, AND, END}), DepexTrue},
        DepexCase{"false", Join({FALSE_, END}), DepexFalse},
        DepexCase{"before (not PEI)", Join({{EFI_DEP_BEFORE}, Push(PPI_X), END}), DepexUnknownOpcode},
        DepexCase{"sor (not PEI)", Join({{0x09}, TRUE_, END}), DepexUnknownOpcode},
        DepexCase{"opcode 0x42", Join({TRUE_, {0x42}, END}), DepexUnknownOpcode},
        DepexCase{"push cut short", Join({{EFI_DEP_PUSH, 1, 2, 3}}), DepexMalformed},
        DepexCase{"and of one value", Join({TRUE_, AND, END}), DepexMalformed},
        DepexCase{"not of nothing", Join({NOT, END}), DepexMalformed},
        DepexCase{"two values left", Join({TRUE_, TRUE_, END}), DepexMalformed},
        DepexCase{"no end", Join({Push(PPI_X)}), DepexMalformed},
        DepexCase{"bytes after end", Join({TRUE_, END, TRUE_}), DepexMalformed},
        DepexCase{"empty", {}, DepexMalformed},
        DepexCase{"seventeen deep", Join({Bytes(17, EFI_DEP_TRUE), END}), DepexMalformed}));

// Damage to the module's image or file, and the record it leaves; the entry point is
// never called.
struct RefusalCase {
  const char *Name;
  // Runs on a fresh copy of the module before the volume is built, so the section is made from the
  // damaged bytes.
  std::function<void(Bytes &Image)> Damage;
  const char *Outcome;
  // The default is true, which lets dispatch get as far as the image; the two dependency cases
  // replace it and stop earlier.
  Bytes Depex = {EFI_DEP_TRUE, EFI_DEP_END};
};

void PrintTo(const RefusalCase &C, std::ostream *Out) { *Out << C.Name; }

// Dispatcher is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Refusal : public Dispatcher, public testing::WithParamInterface<RefusalCase> {};

// Turns an offset within the optional header into an offset within the image bytes.
size_t OptionalField(const Bytes &Image, size_t Field) { return pe32::Optional(Image, Field); }
constexpr size_t SIZE_OF_IMAGE = offsetof(EFI_IMAGE_OPTIONAL_HEADER32, SizeOfImage);
constexpr size_t ENTRY_POINT = offsetof(EFI_IMAGE_OPTIONAL_HEADER32, AddressOfEntryPoint);

// There is no load area, so an undamaged image ends with "no room in RAM". A case that expects an
// image verdict thereby shows that the check comes before memory is needed.
TEST_P(Refusal, IsRecordedAndNothingOfTheImageRuns) {
  Bytes Image = Module();
  GetParam().Damage(Image);
  Give({Peim(PEIM_A, GetParam().Depex, Image)});
  const FOUNDATION_DISPATCH &R = Dispatch();
  ASSERT_EQ(R.RecordCount, 1u);
  EXPECT_EQ(Outcome(R.Records[0]), GetParam().Outcome);
  EXPECT_TRUE(Calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"section shorter than the headers", [](Bytes &I) { I.resize(0x100); },
                    "image refused: section shorter than its headers"},
        RefusalCase{"no MZ", [](Bytes &I) { I[0] = 'X'; }, "image refused: not a PE32 image"},
        RefusalCase{"x64 machine",
                    [](Bytes &I) { pe32::Set<uint16_t>(I, pe32::FileHeader(I), MACHINE_X64); },
                    "image refused: machine is not IA-32"},
        RefusalCase{"size of image past the section",
                    [](Bytes &I) {
                      // The header claims 0x20 bytes more than the section holds.
                      pe32::Set<uint32_t>(I, OptionalField(I, SIZE_OF_IMAGE), static_cast<uint32_t>(I.size()) + 0x20);
                    },
                    "image refused: SizeOfImage larger than the section"},
        RefusalCase{"section off its address",
                    [](Bytes &I) {
                      // This moves the first section's file offset away from its VirtualAddress.
                      // Code running in place is not laid out by a loader, so the two must agree.
                      const size_t Raw = pe32::SectionTable(I) + offsetof(EFI_IMAGE_SECTION_HEADER, PointerToRawData);
                      pe32::Set<uint32_t>(I, Raw, pe32::Get<uint32_t>(I, Raw) + 0x20);
                    },
                    "image refused: a section lies off its address"},
        RefusalCase{"entry point past the image",
                    [](Bytes &I) {
                      // An entry point equal to SizeOfImage is the first address outside, one byte
                      // beyond the last valid one.
                      pe32::Set<uint32_t>(I, OptionalField(I, ENTRY_POINT), pe32::Get<uint32_t>(I, OptionalField(I, SIZE_OF_IMAGE)));
                    },
                    "image refused: entry point outside the image"},
        RefusalCase{"entry point in the headers",
                    [](Bytes &I) { pe32::Set<uint32_t>(I, OptionalField(I, ENTRY_POINT), 0x10); },
                    "image refused: entry point outside the image"},
        RefusalCase{"relocation block past the section",
                    [](Bytes &I) {
                      const size_t Block = pe32::Relocations(I).VirtualAddress;
                      // A relocation block starts with a page address and, at offset 4, its own
                      // length. The new length exceeds the whole directory by 8 bytes. The
                      // directory's address serves as a file offset here because the module's
                      // sections lie at their addresses.
                      pe32::Set<uint32_t>(I, Block + 4, pe32::Relocations(I).Size + 8);
                    },
                    "image refused: relocation block runs past the image"},
        RefusalCase{"relocation directory past the image",
                    [](Bytes &I) {
                      // Directory entries take 8 bytes: an address, then a size at offset 4.
                      const size_t Directory = OptionalField(I, offsetof(EFI_IMAGE_OPTIONAL_HEADER32, DataDirectory) +
                                                                    EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC * 8);
                      // A table as long as the whole file that starts beyond its first byte must
                      // end past it.
                      pe32::Set<uint32_t>(I, Directory + 4, static_cast<uint32_t>(I.size()));
                    },
                    "image refused: relocation block runs past the image"},
        RefusalCase{"relocation of an unknown type",
                    [](Bytes &I) {
                      // The first entry follows the block's 8-byte header.
                      const size_t Entry = pe32::Relocations(I).VirtualAddress + 8;
                      // The type is in the upper four bits and the page offset in the lower
                      // twelve. Only the type changes: 0x3010 would become 0xA010.
                      pe32::Set<uint16_t>(I, Entry, static_cast<uint16_t>((RELOCATION_DIR64 << 12) | (pe32::Get<uint16_t>(I, Entry) & 0xFFF)));
                    },
                    "image refused: unknown relocation type"},
        RefusalCase{"relocation outside the image",
                    [](Bytes &I) {
                      const size_t Block = pe32::Relocations(I).VirtualAddress;
                      // With the page two bytes before the end, even a four-byte fixup at page
                      // offset 0 would reach two bytes past the image.
                      pe32::Set<uint32_t>(I, Block, pe32::Get<uint32_t>(I, OptionalField(I, SIZE_OF_IMAGE)) - 2);
                    },
                    "image refused: relocation outside the image"},
        RefusalCase{"off its base without RAM", [](Bytes &) {}, "no room in RAM to load the image"},
        RefusalCase{"off its base without relocations",
                    [](Bytes &I) {
                      const size_t C = pe32::FileHeader(I) + offsetof(EFI_IMAGE_FILE_HEADER, Characteristics);
                      // The flag is added with OR, so the other characteristics stay. A stripped
                      // image can run only at its base, and this one is elsewhere.
                      pe32::Set<uint16_t>(I, C, pe32::Get<uint16_t>(I, C) | EFI_IMAGE_FILE_RELOCS_STRIPPED);
                    },
                    "image refused: relocations stripped"},
        RefusalCase{"unknown dependency opcode", [](Bytes &) {}, "unknown dependency opcode",
                    {EFI_DEP_AFTER, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, EFI_DEP_END}},
        RefusalCase{"malformed dependency", [](Bytes &) {}, "malformed dependency expression",
                    {EFI_DEP_TRUE, EFI_DEP_AND, EFI_DEP_END}}));

TEST_F(Dispatcher, FilesWhoseSectionsDoNotAddUpAreRefused) {
  // A PEIM holding only a dependency expression, and one whose section claims more
  // bytes than the file has.
  flash_image::FfsFile Broken = flash_image::RawFile(PEIM_B, Bytes{0x40, 0, 0, EFI_SECTION_PE32, 'M', 'Z'},
                                                     EFI_FV_FILETYPE_PEIM);
  // The broken section's size bytes 40 00 00 claim 64 bytes, but the section has only 6: a
  // four-byte header and MZ.
  Give({flash_image::SectionFile(PEIM_A, EFI_FV_FILETYPE_PEIM,
                                 {flash_image::Section(EFI_SECTION_PEI_DEPEX, {EFI_DEP_TRUE, EFI_DEP_END})}),
        Broken});
  const FOUNDATION_DISPATCH &R = Dispatch();
  // Two records show that refusing the first file does not end the pass over the volume.
  ASSERT_EQ(R.RecordCount, 2u);
  EXPECT_EQ(Outcome(R.Records[0]), "no PE32 section");
  EXPECT_EQ(Outcome(R.Records[1]), "sections run past the file");
  EXPECT_TRUE(Calls.empty());
}

}  // namespace
