#pragma once

#include <string>

#include "drawing/CompressedImageList.h"

namespace orv {

// The shared image lists, loaded on the first call: the list whose name,
// compared without letter case, is Name, or nullptr. "png_128" holds the
// program's 29 button pictures of 128 x 128. Throws std::runtime_error when
// the stored pictures cannot be expanded.
TCompressedImageList* FindImageList(const std::string& name);

}  // namespace orv
