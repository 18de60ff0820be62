#include "tools/flash_image/pe32_rebase.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "foundation/pe32_image.h"
#include "tools/flash_image/ffs_bytes.h"

namespace flash_image {
namespace {
constexpr uint32_t EXTENDED_SECTION_SIZE = 0xFFFFFF;  // the size is in a longer header

}  // namespace

namespace {
Bytes Rebase(const Bytes &Image, bool Te, uint32_t Address) {
  Bytes Out = Image;
  PE32_IMAGE_INFO Info;
  const auto Size = static_cast<UINT32>(Out.size());
  PE32_VERDICT Verdict = Te ? TeCheck(Out.data(), Size, &Info) : Pe32Check(Out.data(), Size, &Info);
  if (Verdict == Pe32Accepted) Verdict = ImageRebase(Out.data(), &Info, Address);
  if (Verdict != Pe32Accepted) {
    throw std::invalid_argument(std::string(Te ? "TE" : "PE32") + " image not rebased: " +
                                Pe32VerdictText(Verdict));
  }
  return Out;
}
}  // namespace

Bytes RebasePe32(const Bytes &Pe32, uint32_t NewBase) { return Rebase(Pe32, false, NewBase); }

Bytes RebaseTe(const Bytes &Te, uint32_t Address) { return Rebase(Te, true, Address); }

bool ExecutesInPlace(EFI_FV_FILETYPE Type) {
  return Type == EFI_FV_FILETYPE_SECURITY_CORE || Type == EFI_FV_FILETYPE_PEI_CORE ||
         Type == EFI_FV_FILETYPE_PEIM;
}

FfsFile RebaseFileImages(const FfsFile &File, uint32_t DataAddress) {
  FfsFile Out = File;
  Bytes &Data = Out.Data;
  for (size_t At = 0; At + SECTION_HEADER <= Data.size();
       At = (At + SECTION_ALIGNMENT - 1) & ~size_t{SECTION_ALIGNMENT - 1}) {
    const uint32_t Size = Size24(&Data[At]);
    if (Size == EXTENDED_SECTION_SIZE) throw std::invalid_argument("sections of 16 MB or more are not rebased");
    if (Size < SECTION_HEADER || Size > Data.size() - At) throw std::invalid_argument("section runs past its file");
    const UINT8 Type = Data[At + 3];
    if (Type == EFI_SECTION_PE32 || Type == EFI_SECTION_TE) {
      const size_t Content = At + SECTION_HEADER;
      const Bytes Image(Data.begin() + Content, Data.begin() + At + Size);
      const Bytes Moved = Rebase(Image, Type == EFI_SECTION_TE, DataAddress + static_cast<uint32_t>(Content));
      std::copy(Moved.begin(), Moved.end(), Data.begin() + Content);
    }
    At += Size;
  }
  return Out;
}

}  // namespace flash_image
