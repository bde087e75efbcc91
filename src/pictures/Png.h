// Reading PNG pictures into 32-bit bitmaps: the picture is painted over what
// the bitmap already holds, by the kind of transparency it carries.
#pragma once

#include <string>

#include "pictures/Bitmap32.h"

namespace velmora {

// Reads the PNG file `fileName` into `bitmap` and returns true. Any colour type
// and bit depth is read; 16-bit samples are scaled to 8 bits with rounding, and
// no gamma correction is applied.
//
// The bitmap takes the picture's size (its pixels start as 0 only when the size
// changes), the picture is painted over it and every alpha becomes 255; then,
// by the picture's transparency:
//   none            - colours copied; alphaUsed := false.
//   tRNS colour key - pixels of the key colour keep the bitmap's colour; then
//                     every pixel equal to the key (as an opaque colour) gets
//                     alpha 0; alphaUsed := true, even when none matched.
//   alpha channel   - colour := (picture * a + (255 - a) * bitmap + 255) div 256,
//                     alpha := a; alphaUsed := true.
//   palette + tRNS  - colours mixed as for an alpha channel, alpha stays 255;
//                     alphaUsed is not written.
//
// Returns false, leaving `bitmap` and `alphaUsed` untouched, when no file of
// that name exists. Throws TDataError(fileName, 0, reason) when the file
// cannot be read or is not a valid PNG (bad signature, bad CRC, truncated,
// corrupt image data, larger than 8192 x 8192); the bitmap is then unchanged.
bool LoadPNGIntoBitmap32(TBitmap32& bitmap, const std::string& fileName, bool& alphaUsed);

}  // namespace velmora
