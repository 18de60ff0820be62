#include "tools/flash_image/ffs_read.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tools/flash_image/module_ffs.h"
#include "tools/flash_image/ffs_bytes.h"
#include "tools/flash_image/pe32_rebase.h"

namespace flash_image {
namespace {


[[noreturn]] void RefuseFile(const std::string &Why) { throw std::invalid_argument("not a valid FFS file: " + Why); }



// The polarity State was written for: a valid file's logical bits, inverted when 1.
bool PolarityOf(uint8_t State) {
  if (static_cast<uint8_t>(~State) == FILE_STATE_VALID) return true;
  if (State == FILE_STATE_VALID) return false;
  char Text[64];
  std::snprintf(Text, sizeof(Text), "its state 0x%02X is not that of a valid file", State);
  RefuseFile(Text);
}

}  // namespace

uint32_t FileHeaderSize(const FfsFile &File) {
  return File.Large ? sizeof(EFI_FFS_FILE_HEADER2) : sizeof(EFI_FFS_FILE_HEADER);
}

FfsFile ReadFfsFile(const Bytes &Data, bool *ErasePolarity) {
  if (Data.size() < sizeof(EFI_FFS_FILE_HEADER)) RefuseFile(std::to_string(Data.size()) + " bytes, shorter than a file header");
  EFI_FFS_FILE_HEADER Header;
  std::memcpy(&Header, Data.data(), sizeof(Header));
  FfsFile File;
  File.Large = (Header.Attributes & FFS_ATTRIB_LARGE_FILE) != 0;
  const size_t HeaderSize = FileHeaderSize(File);
  if (Data.size() < HeaderSize) RefuseFile("shorter than its large file header");
  uint64_t Size = Size24(Header.Size);
  if (File.Large) {
    uint32_t Extended;
    std::memcpy(&Extended, Data.data() + offsetof(EFI_FFS_FILE_HEADER2, ExtendedSize), sizeof(Extended));
    Size = Extended;
  }
  if (Size != Data.size()) {
    RefuseFile("its header gives " + std::to_string(Size) + " bytes, the input holds " + std::to_string(Data.size()));
  }
  // The header sums to 0 with State and FileChecksum counted as 0.
  const uint8_t HeaderSum = static_cast<uint8_t>(Sum8(Data.data(), HeaderSize) - Header.State - Header.FileChecksum);
  if (HeaderSum != 0) RefuseFile("its header checksum does not hold");
  const bool Polarity = PolarityOf(Header.State);
  if ((Header.Attributes & FFS_ATTRIB_CHECKSUM) != 0) {
    if (static_cast<uint8_t>(Sum8(Data.data() + HeaderSize, Data.size() - HeaderSize) + Header.FileChecksum) != 0) {
      RefuseFile("its data checksum does not hold");
    }
  } else if (Header.FileChecksum != FFS_FIXED_CHECKSUM) {
    RefuseFile("no data checksum is asked, yet FileChecksum is not 0xAA");
  }
  File.Name = Header.Name;
  File.Type = Header.Type;
  File.Attributes = static_cast<UINT8>(Header.Attributes & ~FFS_ATTRIB_LARGE_FILE);
  File.Data.assign(Data.begin() + static_cast<std::ptrdiff_t>(HeaderSize), Data.end());
  if (ErasePolarity != nullptr) *ErasePolarity = Polarity;
  return File;
}

FfsFile RebaseFileAt(const FfsFile &File, uint32_t Address) {
  const uint64_t DataAddress = uint64_t{Address} + FileHeaderSize(File);
  if (DataAddress + File.Data.size() > 0x100000000ull) throw std::invalid_argument("the file would run past 4 GB");
  const uint32_t Asked = FileDataAlignment(File.Attributes);
  if (DataAddress % Asked != 0) {
    char Text[128];
    std::snprintf(Text, sizeof(Text), "its data would start at 0x%08llX, off the %u-byte alignment its attributes ask",
                  static_cast<unsigned long long>(DataAddress), Asked);
    throw std::invalid_argument(Text);
  }
  const Bytes &Data = File.Data;
  for (size_t At = 0; At + SECTION_HEADER <= Data.size();
       At = (At + SECTION_ALIGNMENT - 1) & ~(SECTION_ALIGNMENT - 1)) {
    const uint32_t Size = Size24(&Data[At]);
    if (Size < SECTION_HEADER || Size > Data.size() - At) break;  // RebaseFileImages says why
    if (Data[At + 3] == EFI_SECTION_PE32) {
      const Bytes Image(Data.begin() + static_cast<std::ptrdiff_t>(At + SECTION_HEADER),
                        Data.begin() + static_cast<std::ptrdiff_t>(At + Size));
      const uint64_t Content = DataAddress + At + SECTION_HEADER;
      const uint32_t Alignment = Pe32Alignment(Image);
      if (Content % Alignment != 0) {
        char Text[128];
        std::snprintf(Text, sizeof(Text), "the PE32 image would lie at 0x%08llX, off the %u-byte alignment it needs",
                      static_cast<unsigned long long>(Content), Alignment);
        throw std::invalid_argument(Text);
      }
    }
    At += Size;
  }
  return RebaseFileImages(File, static_cast<uint32_t>(DataAddress));
}

}  // namespace flash_image
