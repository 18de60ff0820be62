// What a section holds, in a few words, for `isr image inspect`: a PE32 or TE image's
// base, entry point and sections as the Foundation's own checks read them (or why they
// refuse it), the name a user-interface section gives, a version section's build number.
#pragma once

#include <cstdint>
#include <string>

#include "tools/flash_image/flash_image.h"

namespace flash_image {

// Content is the section's content (after its header), lying at Address; an empty text
// for a section type with nothing to tell.
std::string SectionDetail(EFI_SECTION_TYPE Type, const Bytes &Content, uint32_t Address);

}  // namespace flash_image
