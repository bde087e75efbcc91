// The show's own sine, cosine and arc tangent: within a couple of ulps of the
// true values, and the same bits on every platform of the same precision.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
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

// The show's arguments: byte angles, plasma phases in the thousands, and a
// sweep through every quadrant with fractions that stress the reduction.
template <class Visit>
void ForEachAngle(Visit&& visit) {
  for (int i = -200000; i <= 200000; ++i)
    visit(TExtended(i) * TExtended(0.0123456789L) + TExtended(i % 7) * TExtended(1e-9L));
  for (int a = 0; a < 256; ++a) visit(a * ByteAngleToRadians);
}

template <class Visit>
void ForEachSlope(Visit&& visit) {
  for (int i = 1; i <= 200000; ++i)
    for (TExtended x : {TExtended(i) / 20000, TExtended(20000) / TExtended(i), TExtended(i) * TExtended(1e-7L)}) {
      visit(x);
      visit(-x);
    }
}

#ifdef __GLIBC__
// glibc's extended-precision functions are accurate to about an ulp; other C
// libraries' are not (mingw's are off by millions of ulps at times), which is
// why the show has its own.
TEST(Trig, WithinTwoUlpsOfTheCLibrary) {
  double worst = 0;
  ForEachAngle([&](TExtended x) { worst = std::max({worst, Ulps(Sin(x), std::sin(x)), Ulps(Cos(x), std::cos(x))}); });
  EXPECT_LT(worst, 2.0) << "sine and cosine";
  worst = 0;
  ForEachSlope([&](TExtended x) { worst = std::max(worst, Ulps(ArcTan(x), std::atan(x))); });
  EXPECT_LT(worst, 2.0) << "arc tangent";
}
#endif

#if LDBL_MANT_DIG == 64
// A hash of every result's bits: the Linux, Windows and any other x87 build
// must agree to the last bit, or their frames would differ.
uint64_t Mix(uint64_t h, TExtended v) {
  unsigned char bytes[sizeof(TExtended)] = {};
  std::memcpy(bytes, &v, 10);  // the 80 bits of the value, not the padding
  for (int i = 0; i < 10; ++i) h = (h ^ bytes[i]) * 0x100000001B3ull;
  return h;
}

TEST(Trig, TheSameBitsOnEveryPlatform) {
  uint64_t sines = 0xCBF29CE484222325ull, slopes = sines;
  ForEachAngle([&](TExtended x) { sines = Mix(Mix(sines, Sin(x)), Cos(x)); });
  ForEachSlope([&](TExtended x) { slopes = Mix(slopes, ArcTan(x)); });
  EXPECT_EQ(sines, 0xa0295b5087215df9ull) << std::hex << sines;
  EXPECT_EQ(slopes, 0x2a7b7a21ae3a7db9ull) << std::hex << slopes;
}
#endif

TEST(Trig, ExactAndSpecialValues) {
  constexpr TExtended Inf = std::numeric_limits<TExtended>::infinity();
  EXPECT_EQ(Sin(0), 0);
  EXPECT_EQ(Cos(0), 1);
  EXPECT_EQ(ArcTan(0), 0);
  EXPECT_EQ(Sin(TExtended(1e-30L)), TExtended(1e-30L));
  EXPECT_EQ(ArcTan(-Inf), -ArcTan(Inf));
  EXPECT_LT(Ulps(ArcTan(Inf) * 2, TExtended(3.14159265358979323846264338327950288L)), 1.0);
  EXPECT_LT(Ulps(Sin(TExtended(0.5L)), TExtended(0.479425538604203000273287935215571388L)), 1.0);
  EXPECT_LT(Ulps(Cos(TExtended(2.0L)), TExtended(-0.416146836547142386997568229500762189L)), 1.0);
  EXPECT_LT(Ulps(ArcTan(TExtended(0.5L)), TExtended(0.463647609000806116214256231461214402L)), 1.0);
  EXPECT_TRUE(std::isnan(Sin(Inf)));
  EXPECT_TRUE(std::isnan(Cos(std::numeric_limits<TExtended>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(ArcTan(std::numeric_limits<TExtended>::quiet_NaN())));
  // Beyond 2^40 the reduction is modulo 2 pi: still a value in [-1, 1].
  EXPECT_LE(std::fabs(Sin(TExtended(1e30L))), 1);
}

}  // namespace
}  // namespace velmora
