// The show's own sine, cosine and arc tangent in extended precision. The C
// libraries of different systems disagree on these in the last bits, and a
// last bit can move a pixel; the show's angles go through these routines
// everywhere, so that every platform draws the same frames. They use only
// addition, multiplication and division, which every platform rounds alike.
#pragma once

#include "base/Types.h"

namespace velmora {

// Within about an ulp of the true value for |x| up to 2^40; beyond that the
// argument is first reduced modulo the extended-precision 2 pi.
TExtended Sin(TExtended x);
TExtended Cos(TExtended x);
// Within about an ulp; the result lies in [-pi/2, pi/2].
TExtended ArcTan(TExtended x);

}  // namespace velmora
