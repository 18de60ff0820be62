#include "tools/flash_image/module_image.h"
#include "tools/flash_image/ffs_bytes.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#include "foundation/pe32_types.h"

namespace flash_image {
namespace {

constexpr uint32_t DOS_HEADER = sizeof(EFI_IMAGE_DOS_HEADER);
constexpr uint32_t SECTIONS = 2;  // .text, .reloc
constexpr uint32_t HEADERS = MODULE_PE32_STRIPPED_SIZE + SECTIONS * sizeof(EFI_IMAGE_SECTION_HEADER);
constexpr uint32_t PAGE = 0x1000;
constexpr uint32_t MIN_ALIGNMENT = 4;
constexpr uint16_t RELOCATION_TYPE_SHIFT = 12;
static_assert(MODULE_PE32_STRIPPED_SIZE == DOS_HEADER + sizeof(EFI_IMAGE_NT_HEADERS32));


template <class T>
void Put(Bytes &Out, uint32_t Offset, const T &Value) {
  std::memcpy(Out.data() + Offset, &Value, sizeof(T));
}

// Where the parts of the image lie, by address from the image base.
struct ImageLayout {
  uint32_t Alignment;
  uint32_t Text;  // address of the link's first byte
  uint32_t TextSize;
  uint32_t Relocations;
  uint32_t RelocationSize;
  uint32_t Size;  // SizeOfImage
};

// The base relocation blocks: one per 4 KB page that holds an absolute word, each
// entry HIGHLOW with the word's offset in the page, a block padded to 4 bytes with an
// ABSOLUTE entry.
Bytes RelocationBlocks(const LinkedModule &M, uint32_t Text) {
  std::map<uint32_t, std::vector<uint16_t>> Pages;
  for (uint32_t Word : M.AbsoluteWords) {
    const uint32_t Address = Text + Word;
    Pages[Address & ~(PAGE - 1)].push_back(
        static_cast<uint16_t>(EFI_IMAGE_REL_BASED_HIGHLOW << RELOCATION_TYPE_SHIFT | (Address & (PAGE - 1))));
  }
  Bytes Out;
  for (auto &[Page, Entries] : Pages) {
    if (Entries.size() % 2 != 0) Entries.push_back(EFI_IMAGE_REL_BASED_ABSOLUTE << RELOCATION_TYPE_SHIFT);
    const EFI_IMAGE_BASE_RELOCATION Block = {
        Page, static_cast<UINT32>(sizeof(EFI_IMAGE_BASE_RELOCATION) + Entries.size() * sizeof(uint16_t))};
    const size_t At = Out.size();
    Out.resize(At + Block.SizeOfBlock);
    std::memcpy(Out.data() + At, &Block, sizeof(Block));
    std::memcpy(Out.data() + At + sizeof(Block), Entries.data(), Entries.size() * sizeof(uint16_t));
  }
  return Out;
}

EFI_IMAGE_SECTION_HEADER SectionHeader(const char *Name, uint32_t Address, uint32_t Size,
                                       uint32_t Alignment, uint32_t Characteristics) {
  EFI_IMAGE_SECTION_HEADER S = {};
  std::memcpy(S.Name, Name, std::min<size_t>(std::strlen(Name), sizeof(S.Name)));
  S.VirtualSize = Size;
  S.VirtualAddress = Address;
  S.SizeOfRawData = AlignUp(Size, Alignment);
  S.PointerToRawData = Address;
  S.Characteristics = Characteristics;
  return S;
}

EFI_IMAGE_NT_HEADERS32 NtHeaders(const LinkedModule &M, const ImageLayout &L, uint32_t ImageBase) {
  EFI_IMAGE_NT_HEADERS32 Nt = {};
  Nt.Signature = EFI_IMAGE_NT_SIGNATURE;
  Nt.FileHeader.Machine = EFI_IMAGE_MACHINE_IA32;
  Nt.FileHeader.NumberOfSections = SECTIONS;
  Nt.FileHeader.SizeOfOptionalHeader = sizeof(EFI_IMAGE_OPTIONAL_HEADER32);
  Nt.FileHeader.Characteristics = EFI_IMAGE_FILE_EXECUTABLE_IMAGE | EFI_IMAGE_FILE_LINE_NUMS_STRIPPED |
                                  EFI_IMAGE_FILE_LOCAL_SYMS_STRIPPED | EFI_IMAGE_FILE_32BIT_MACHINE |
                                  EFI_IMAGE_FILE_DEBUG_STRIPPED;
  EFI_IMAGE_OPTIONAL_HEADER32 &O = Nt.OptionalHeader;
  O.Magic = EFI_IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  O.SizeOfCode = AlignUp(L.TextSize, L.Alignment);
  O.SizeOfInitializedData = AlignUp(L.RelocationSize, L.Alignment);
  O.AddressOfEntryPoint = L.Text + M.Entry;
  O.BaseOfCode = L.Text;
  O.BaseOfData = L.Relocations;
  O.ImageBase = ImageBase;
  O.SectionAlignment = L.Alignment;
  O.FileAlignment = L.Alignment;
  O.SizeOfImage = L.Size;
  O.SizeOfHeaders = L.Text;
  O.Subsystem = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
  O.DllCharacteristics = EFI_IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE;
  O.NumberOfRvaAndSizes = EFI_IMAGE_NUMBER_OF_DIRECTORY_ENTRIES;
  O.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC] = {L.Relocations, L.RelocationSize};
  return Nt;
}

}  // namespace

uint32_t ModuleImageAlignment(const LinkedModule &M) {
  uint32_t Alignment = MIN_ALIGNMENT;
  for (const LinkedSection &S : M.Sections) Alignment = std::max(Alignment, S.Alignment);
  if ((Alignment & (Alignment - 1)) != 0) throw std::invalid_argument("ELF module: alignment not a power of two");
  if ((M.Address & (Alignment - 1)) != 0) throw std::invalid_argument("ELF module: first section off its alignment");
  return Alignment;
}

Bytes ModulePe32Image(const LinkedModule &M, uint32_t ImageBase) {
  ImageLayout L;
  L.Alignment = ModuleImageAlignment(M);
  L.Text = AlignUp(HEADERS, L.Alignment);
  L.TextSize = static_cast<uint32_t>(M.Content.size());
  const Bytes Blocks = RelocationBlocks(M, L.Text);
  L.Relocations = L.Text + AlignUp(L.TextSize, L.Alignment);
  L.RelocationSize = static_cast<uint32_t>(Blocks.size());
  L.Size = L.Relocations + AlignUp(L.RelocationSize, L.Alignment);

  Bytes Out(L.Size, 0);
  EFI_IMAGE_DOS_HEADER Dos = {};
  Dos.e_magic = EFI_IMAGE_DOS_SIGNATURE;
  Dos.e_lfanew = DOS_HEADER;
  Put(Out, 0, Dos);
  Put(Out, DOS_HEADER, NtHeaders(M, L, ImageBase));
  Put(Out, MODULE_PE32_STRIPPED_SIZE,
      SectionHeader(".text", L.Text, L.TextSize, L.Alignment,
                    EFI_IMAGE_SCN_CNT_CODE | EFI_IMAGE_SCN_CNT_INITIALIZED_DATA | EFI_IMAGE_SCN_MEM_EXECUTE |
                        EFI_IMAGE_SCN_MEM_READ));
  Put(Out, MODULE_PE32_STRIPPED_SIZE + sizeof(EFI_IMAGE_SECTION_HEADER),
      SectionHeader(".reloc", L.Relocations, L.RelocationSize, L.Alignment,
                    EFI_IMAGE_SCN_CNT_INITIALIZED_DATA | EFI_IMAGE_SCN_MEM_DISCARDABLE | EFI_IMAGE_SCN_MEM_READ));
  std::copy(M.Content.begin(), M.Content.end(), Out.begin() + L.Text);
  std::copy(Blocks.begin(), Blocks.end(), Out.begin() + L.Relocations);

  // Each absolute word now points where its target lies at ImageBase.
  const uint32_t Delta = ImageBase + L.Text - M.Address;
  for (uint32_t Word : M.AbsoluteWords) {
    uint32_t Value;
    std::memcpy(&Value, Out.data() + L.Text + Word, sizeof(Value));
    Value += Delta;
    std::memcpy(Out.data() + L.Text + Word, &Value, sizeof(Value));
  }
  return Out;
}

Bytes ModuleTeImage(const LinkedModule &M, uint32_t ImageBase) {
  const Bytes Pe32 = ModulePe32Image(M, ImageBase);
  EFI_IMAGE_NT_HEADERS32 Nt;
  std::memcpy(&Nt, Pe32.data() + DOS_HEADER, sizeof(Nt));
  const EFI_IMAGE_OPTIONAL_HEADER32 &O = Nt.OptionalHeader;
  EFI_TE_IMAGE_HEADER Te = {};
  Te.Signature = EFI_TE_IMAGE_HEADER_SIGNATURE;
  Te.Machine = Nt.FileHeader.Machine;
  Te.NumberOfSections = static_cast<UINT8>(Nt.FileHeader.NumberOfSections);
  Te.Subsystem = static_cast<UINT8>(O.Subsystem);
  Te.StrippedSize = MODULE_PE32_STRIPPED_SIZE;
  Te.AddressOfEntryPoint = O.AddressOfEntryPoint;
  Te.BaseOfCode = O.BaseOfCode;
  Te.ImageBase = O.ImageBase;
  Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_BASERELOC] = O.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_BASERELOC];
  Te.DataDirectory[EFI_TE_IMAGE_DIRECTORY_ENTRY_DEBUG] = O.DataDirectory[EFI_IMAGE_DIRECTORY_ENTRY_DEBUG];
  // The PE32 image from 40 bytes before its section table, those 40 the TE header.
  Bytes Out(Pe32.begin() + MODULE_PE32_STRIPPED_SIZE - sizeof(Te), Pe32.end());
  std::memcpy(Out.data(), &Te, sizeof(Te));
  return Out;
}

}  // namespace flash_image
