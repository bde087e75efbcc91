// Saving a 32-bit picture (such as the back surface) as an 8-bit RGB PNG file.
#pragma once

#include <cstdint>
#include <string>

#include "base/Types.h"

namespace velmora {

// Writes width x height pixels, row by row from the top, as RGB (alpha is
// dropped). False on a bad size or any write failure, with the reason (not the
// path) in *error. The file appears whole or not at all: what stood at the
// path before stays when writing fails (see os::TOutputFile).
bool SavePngRgb(const std::string& path, const TColor32* pixels, int32_t width, int32_t height,
                std::string* error);

}  // namespace velmora
