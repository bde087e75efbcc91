// The common base of the palette effects: the whole-degree direction measure of
// the plasmas and the constants the effects' formulas are written with.
#pragma once

#include <cstdint>

#include "base/Types.h"

namespace velmora {

// Pi in extended precision.
inline constexpr TExtended FxPi = TExtended(3.14159265358979323846264338327950288L);
// Radians to degrees as the plasmas write it: slightly short of 180/pi, so the
// largest angle of a quadrant stays just below the next multiple of 90.
inline constexpr TExtended ShortDegree = TExtended(57.2859L);
// 180/pi, used by the plasma's warped direction table.
inline constexpr TExtended ExactDegree = TExtended(57.29577951308232L);
// The effects divide by N/pi where one would multiply by pi/N; the divisor is
// rounded once, in extended precision, and the results follow that rounding.
constexpr TExtended PiDivisor(int32_t n) { return n / FxPi; }

// Trunc for a value known to lie well inside the 32-bit range, as one SSE
// conversion instead of the saturating extended-precision one; for table builds.
inline int32_t TruncInRange(double v) { return static_cast<int32_t>(v); }

class TPalettedFx {
 public:
  // Whole-degree direction 0..359 of (X, Y) seen from (CX, CY), with y growing
  // downward: 0 straight below, 90 to the right, 180 above, 270 to the left.
  // The point itself gives 225.
  static int32_t Angle(int32_t X, int32_t Y, int32_t CX, int32_t CY);

  // The two halves of Angle, for table builds that reuse one slope for the
  // four mirror images of a cell. SlopeDegrees is the 32-bit float slope
  // arctan(ay / ax) * ShortDegree for ax, ay > 0 and ax != ay (0 and 45
  // otherwise); AngleFromSlope places it in the quadrant of (dx, dy) =
  // (CX - X, CY - Y), with |dx| = ax and |dy| = ay.
  static float SlopeDegrees(int64_t ax, int64_t ay);
  static int32_t AngleFromSlope(int64_t dx, int64_t dy, float t);
};

}  // namespace velmora
