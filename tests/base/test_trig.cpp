// The show's own sine, cosine and arc tangent against the C library's: within
// a couple of ulps everywhere the show takes them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Trig.h"

namespace velmora {
namespace {

constexpr TExtended Ulp = std::numeric_limits<TExtended>::epsilon();

// Error in ulps of the larger of |expected| and 2^-20 (near a zero of the
// function an absolute bound is what counts).
double Ulps(TExtended got, TExtended expected) {
  const TExtended scale = std::max<TExtended>(std::fabs(expected), TExtended(1) / (1 << 20));
  return double(std::fabs(got - expected) / (scale * Ulp));
}

TEST(Trig, SineAndCosineMatchTheLibraryWithinTwoUlps) {
  double worst = 0;
  // The show's arguments: byte angles, plasma phases in the thousands, and a
  // sweep through every quadrant with fractions that stress the reduction.
  for (int i = -200000; i <= 200000; ++i) {
    const TExtended x = TExtended(i) * TExtended(0.0123456789L) + TExtended(i % 7) * TExtended(1e-9L);
    worst = std::max({worst, Ulps(Sin(x), std::sin(x)), Ulps(Cos(x), std::cos(x))});
  }
  for (int a = 0; a < 256; ++a) {
    const TExtended x = a * ByteAngleToRadians;
    worst = std::max({worst, Ulps(Sin(x), std::sin(x)), Ulps(Cos(x), std::cos(x))});
  }
  EXPECT_LT(worst, 2.0);
}

TEST(Trig, ArcTangentMatchesTheLibraryWithinTwoUlps) {
  double worst = 0;
  for (int i = 1; i <= 200000; ++i) {
    for (TExtended x : {TExtended(i) / 20000, TExtended(20000) / TExtended(i), TExtended(i) * TExtended(1e-7L)}) {
      worst = std::max({worst, Ulps(ArcTan(x), std::atan(x)), Ulps(ArcTan(-x), std::atan(-x))});
    }
  }
  EXPECT_LT(worst, 2.0);
}

TEST(Trig, ExactAndSpecialValues) {
  EXPECT_EQ(Sin(0), 0);
  EXPECT_EQ(Cos(0), 1);
  EXPECT_EQ(ArcTan(0), 0);
  EXPECT_EQ(Sin(TExtended(1e-30L)), TExtended(1e-30L));
  EXPECT_EQ(ArcTan(-std::numeric_limits<TExtended>::infinity()), -ArcTan(std::numeric_limits<TExtended>::infinity()));
  EXPECT_LT(Ulps(ArcTan(std::numeric_limits<TExtended>::infinity()), std::atan(TExtended(1e30L))), 1.0);
  EXPECT_TRUE(std::isnan(Sin(std::numeric_limits<TExtended>::infinity())));
  EXPECT_TRUE(std::isnan(Cos(std::numeric_limits<TExtended>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(ArcTan(std::numeric_limits<TExtended>::quiet_NaN())));
  // Beyond 2^40 the reduction is modulo 2 pi: still a value in [-1, 1].
  EXPECT_LE(std::fabs(Sin(TExtended(1e30L))), 1);
}

}  // namespace
}  // namespace velmora
