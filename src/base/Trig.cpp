// Sine and cosine by reduction to [-pi/4, pi/4] and Taylor polynomials; arc
// tangent by reduction to [-tan(pi/8), tan(pi/8)] and its series.
#include "base/Trig.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

namespace velmora {

namespace {

// pi/2 as the sum of three parts: the first two have 32 significant bits, so
// that k times either is exact for the quotients used here (|k| < 2^32).
constexpr TExtended HalfPi1 = TExtended(0xc90fdaa2p-31L);
constexpr TExtended HalfPi2 = TExtended(0x85a308d3p-65L);
constexpr TExtended HalfPi3 = TExtended(0x98cc51701b839a25p-132L);
constexpr TExtended TwoOverPi = TExtended(0xa2f9836e4e44152ap-64L);
// pi/2 and pi/4 as a head and the tail the head leaves out.
constexpr TExtended HalfPiHead = TExtended(0xc90fdaa22168c235p-63L);
constexpr TExtended HalfPiTail = TExtended(-2.5082788063341660117786635401653785e-20L);
constexpr TExtended QuarterPiHead = TExtended(0xc90fdaa22168c235p-64L);
constexpr TExtended QuarterPiTail = TExtended(-1.2541394031670830058893317700826893e-20L);
constexpr TExtended TwoPi = 4 * HalfPiHead;
// tan(pi/8) = sqrt(2) - 1.
constexpr TExtended TanEighthPi = TExtended(0.41421356237309504880168872420969808L);

// sin(r) - r over r^3, and cos(r) - 1 over r^2, for |r| <= pi/4: Taylor terms
// up to r^25 and r^26, whose remainders lie far below an ulp.
TExtended SinTail(TExtended r2) {
  constexpr TExtended c[] = {
      -1.6666666666666666666666666666666667e-1L, 8.3333333333333333333333333333333333e-3L,
      -1.9841269841269841269841269841269841e-4L, 2.7557319223985890652557319223985891e-6L,
      -2.5052108385441718775052108385441719e-8L, 1.6059043836821614599392377170154948e-10L,
      -7.6471637318198164759011319857880704e-13L, 2.8114572543455207631989455830103935e-15L,
      -8.2206352466243297169559812368724956e-18L, 1.9572941063391261230847574373505942e-20L,
      -3.8681701706306840377169119315228147e-23L, 6.4469502843844733961948532192046912e-26L};
  TExtended p = c[11];
  for (int i = 10; i >= 0; --i) p = p * r2 + c[i];
  return p;
}

TExtended CosTail(TExtended r2) {
  constexpr TExtended c[] = {
      -5.0000000000000000000000000000000000e-1L, 4.1666666666666666666666666666666667e-2L,
      -1.3888888888888888888888888888888889e-3L, 2.4801587301587301587301587301587302e-5L,
      -2.7557319223985890652557319223985891e-7L, 2.0876756987868098979210090321201302e-9L,
      -1.1470745597729724713851697978682034e-11L, 4.7794773323873852974382074911175143e-14L,
      -1.5619206968586226462216364350057236e-16L, 4.1103176233121648584779906184362464e-19L,
      -8.8967913924505732867488974425026979e-22L, 1.6117375710961183490487133048011409e-24L,
      -2.4795962632247974600749435458479091e-27L};
  TExtended p = c[12];
  for (int i = 11; i >= 0; --i) p = p * r2 + c[i];
  return p;
}

// The coefficients of a^49, a^47, ..., a^3 in the arc tangent's series.
constexpr std::array<TExtended, 24> AtanTerms = [] {
  std::array<TExtended, 24> c{};
  for (int i = 0; i < 24; ++i) {
    const int n = 49 - 2 * i;
    c[size_t(i)] = TExtended((n - 1) / 2 % 2 ? -1 : 1) / TExtended(n);
  }
  return c;
}();

TExtended SinReduced(TExtended r) { return r + r * (r * r) * SinTail(r * r); }
TExtended CosReduced(TExtended r) { return 1 + (r * r) * CosTail(r * r); }

// x = k pi/2 + r with |r| <= about pi/4; returns r and k mod 4.
TExtended Reduce(TExtended x, int& quadrant) {
  if (std::fabs(x) > TExtended(1LL << 40)) x = std::fmod(x, TwoPi);  // exact
  const TExtended k = std::floor(x * TwoOverPi + TExtended(0.5));
  quadrant = int(static_cast<long long>(k) & 3);
  return ((x - k * HalfPi1) - k * HalfPi2) - k * HalfPi3;
}

}  // namespace

TExtended Sin(TExtended x) {
  if (!std::isfinite(x)) return std::numeric_limits<TExtended>::quiet_NaN();
  int quadrant = 0;
  const TExtended r = Reduce(x, quadrant);
  switch (quadrant) {
    case 0: return SinReduced(r);
    case 1: return CosReduced(r);
    case 2: return -SinReduced(r);
    default: return -CosReduced(r);
  }
}

TExtended Cos(TExtended x) {
  if (!std::isfinite(x)) return std::numeric_limits<TExtended>::quiet_NaN();
  int quadrant = 0;
  const TExtended r = Reduce(x, quadrant);
  switch (quadrant) {
    case 0: return CosReduced(r);
    case 1: return -SinReduced(r);
    case 2: return -CosReduced(r);
    default: return SinReduced(r);
  }
}

TExtended ArcTan(TExtended x) {
  if (std::isnan(x)) return x;
  const bool negative = x < 0;
  TExtended a = std::fabs(x);
  // atan(a) = pi/2 - atan(1/a), and = pi/4 + atan((a - 1)/(a + 1)).
  const bool inverted = a > 1;
  if (inverted) a = 1 / a;
  const bool shifted = a > TanEighthPi;
  if (shifted) a = (a - 1) / (a + 1);
  // The series a - a^3/3 + a^5/5 - ...; at |a| <= tan(pi/8) the terms past
  // a^49 lie below an ulp.
  const TExtended a2 = a * a;
  TExtended p = AtanTerms[0];
  for (size_t i = 1; i < AtanTerms.size(); ++i) p = p * a2 + AtanTerms[i];
  TExtended r = a + a * a2 * p;
  if (shifted) r = QuarterPiHead + (r + QuarterPiTail);
  if (inverted) r = HalfPiHead - (r - HalfPiTail);
  return negative ? -r : r;
}

}  // namespace velmora
