// Names and registry forms of the PI items the tools print: GUIDs (through the module's
// own format engine, as its messages write them), file types, section types, file states.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "pei/pi_types.h"

namespace image_tools {

std::string GuidText(const EFI_GUID &Guid);
bool SameGuid(const EFI_GUID &A, const EFI_GUID &B);
// Parses the registry form 8-4-4-4-12; none for anything else.
std::optional<EFI_GUID> ParseGuid(const std::string &Text);
std::string FileTypeName(uint8_t Type);
std::string SectionTypeName(uint8_t Type);
// The state a file's logical State bits give (the highest bit set decides).
std::string FileStateName(uint8_t LogicalState);
// A name for the well-known GUIDs the images use (file systems, the layout file).
std::string KnownGuidName(const EFI_GUID &Guid);

}  // namespace image_tools
