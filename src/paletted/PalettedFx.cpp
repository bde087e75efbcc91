// The direction measure shared by the plasma effects.
#include "paletted/PalettedFx.h"

#include <cmath>

#include "base/Types.h"
#include "base/Trig.h"

namespace velmora {

float TPalettedFx::SlopeDegrees(int64_t ax, int64_t ay) {
  if (ax == ay) return 45;
  if (ax == 0 || ay == 0) return 0;
  return float(ArcTan(static_cast<TExtended>(ay) / ax) * ShortDegree);
}

int32_t TPalettedFx::AngleFromSlope(int64_t dx, int64_t dy, float t) {
  // Exact axes first: their slope is 0 and the quadrant rules would misplace them.
  if (dx == 0 && dy < 0) return 0;
  if (dx == 0 && dy > 0) return 180;
  if (dy == 0 && dx < 0) return 90;
  if (dy == 0 && dx > 0) return 270;

  // t stays a 32-bit float: 90 - t is the exact difference rounded once to a
  // float, as the extended difference stored back into t would be. The base is
  // a whole number, so trunc(|t| + base) is base + trunc(|t|).
  int32_t base;
  if (dx <= 0 && dy < 0) {
    base = 0;
    t = 90.0f - t;
  } else if (dx >= 0 && dy >= 0) {
    base = 180;
    t = 90.0f - t;
  } else if (dx > 0 && dy < 0) {
    base = 270;
  } else {
    base = 90;
  }
  return base + TruncInRange(std::fabs(t));  // |t| < 90
}

int32_t TPalettedFx::Angle(int32_t X, int32_t Y, int32_t CX, int32_t CY) {
  const int64_t dx = int64_t(CX) - X;
  const int64_t dy = int64_t(CY) - Y;
  return AngleFromSlope(dx, dy, SlopeDegrees(dx < 0 ? -dx : dx, dy < 0 ? -dy : dy));
}

}  // namespace velmora
