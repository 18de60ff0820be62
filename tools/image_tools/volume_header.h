// Where a firmware volume header keeps its signature ("_FVH"): the readers check it, the
// sweep damages it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pei/fv_types.h"

namespace image_tools {

inline constexpr uint32_t FV_SIGNATURE_OFFSET = offsetof(EFI_FIRMWARE_VOLUME_HEADER, Signature);

}  // namespace image_tools
