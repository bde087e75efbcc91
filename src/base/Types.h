// Shared value types of the show: 32-bit colours, palettes, rectangles, and the
// two float-to-integer conversions (Trunc toward zero, Round half to even).
#pragma once

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace velmora {

// The type of the show's extended-precision arithmetic: the x87 80-bit long
// double where the hardware has it. Elsewhere (WebAssembly, 64-bit ARM) long
// double is 128-bit arithmetic done in software, some thirty times slower,
// and double takes its place: those builds draw their own reference frames.
#if LDBL_MANT_DIG == 64
using TExtended = long double;
#else
using TExtended = double;
#endif

// 32-bit colour: alpha in bits 24..31, red 16..23, green 8..15, blue 0..7.
// In memory (little-endian) the bytes run blue, green, red, alpha.
using TColor32 = uint32_t;

constexpr TColor32 clBlack32 = 0xFF000000u;

constexpr TColor32 Color32(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return (TColor32(a) << 24) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}
constexpr uint8_t RedComponent(TColor32 c) { return uint8_t(c >> 16); }
constexpr uint8_t GreenComponent(TColor32 c) { return uint8_t(c >> 8); }
constexpr uint8_t BlueComponent(TColor32 c) { return uint8_t(c); }
constexpr uint8_t AlphaComponent(TColor32 c) { return uint8_t(c >> 24); }

// 256 colour values indexed by an 8-bit pixel value.
using TPalette = std::array<TColor32, 256>;

// Left, Top, Right, Bottom; each operation says which edges are inclusive.
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Conversion toward zero. Values outside the 32-bit range saturate instead of
// being undefined; NaN gives 0.
inline int32_t Trunc(TExtended v) {
  if (!(v == v)) return 0;
  if (v >= TExtended(2147483647.0L)) return std::numeric_limits<int32_t>::max();
  if (v <= -TExtended(2147483648.0L)) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// Round to the nearest integer, ties to the even neighbour (banker's rounding),
// independent of the current floating-point rounding mode.
inline int32_t RoundHalfEven(TExtended v) {
  if (!(v == v)) return 0;
  if (v >= TExtended(2147483647.0L)) return std::numeric_limits<int32_t>::max();
  if (v <= -TExtended(2147483648.0L)) return std::numeric_limits<int32_t>::min();
  TExtended f = std::floor(v);
  TExtended diff = v - f;
  TExtended r;
  if (diff > TExtended(0.5L)) r = f + 1;
  else if (diff < TExtended(0.5L)) r = f;
  else r = (std::fmod(f, TExtended(2.0L)) == 0) ? f : f + 1;
  return int32_t(r);
}

// One turn is 256 byte-angle units.
constexpr TExtended ByteAngleToRadians = TExtended(0.024543692606170259676L);

}  // namespace velmora
