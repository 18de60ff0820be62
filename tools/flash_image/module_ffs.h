// The module's FFS file for a firmware volume: a PEIM holding a PEI dependency
// expression that requires the PCD PPI (the module reads a PCD and expects the PPI
// installed before it runs), the image, PE32 or TE, and what names the module: its name
// and version. The image section's content lies at the image's alignment inside the
// volume, so that the image can execute in place or be rebased where it lies.
#pragma once

#include <optional>
#include <string>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// The dependency expression: PUSH the PCD PPI's GUID, END.
Bytes ModuleDepex();
// The larger of the PE32 image's section and file alignments, read from its optional
// header; throws std::invalid_argument for anything that is not a PE32 image.
uint32_t Pe32Alignment(const Bytes &Pe32);
// TRUE when Image starts with the TE signature "VZ".
bool IsTeImage(const Bytes &Image);
// The section alignment every section content meets: all a TE image asks unless its
// maker says more (a TE image records no alignment of its own).
constexpr uint32_t TE_SECTION_ALIGNMENT = 4;
// What names the module inside its file: a user-interface section with Name and a
// version section with BuildNumber and Version, both texts in UTF-16 as PI has them.
struct ModuleIdentity {
  std::string Name;
  uint16_t BuildNumber = 0;
  std::string Version;
};
// EFI_SECTION_USER_INTERFACE of Name, and EFI_SECTION_VERSION of BuildNumber and Version
// (printable ASCII texts; throws std::invalid_argument for any other character).
Bytes UserInterfaceSection(const std::string &Name);
Bytes VersionSection(uint16_t BuildNumber, const std::string &Version);
// A PEIM file of the depex and Image (in a PE32 section at the image's own alignment, or
// in a TE section at TeAlignment when Image is a TE image), then, given an Identity, its
// user-interface and version sections.
FfsFile ModuleFfsFile(const EFI_GUID &Name, const Bytes &Image, uint32_t TeAlignment = TE_SECTION_ALIGNMENT,
                      const std::optional<ModuleIdentity> &Identity = std::nullopt);

}  // namespace flash_image
