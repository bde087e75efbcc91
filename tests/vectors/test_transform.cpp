// Rotation, projection, depth, and the wireframe and filled draws of vector
// objects.
#include <gtest/gtest.h>

#include <algorithm>

#include "base/Trig.h"
#include "paletted/PalettedImage.h"
#include "vectors/Vectors.h"

namespace velmora {
namespace {

TVertex V(int32_t x, int32_t y, int32_t z) {
  TVertex v;
  v.X = x;
  v.Y = y;
  v.Z = z;
  return v;
}

TEST(Transform, ProjectionDividesTowardZeroAndRefusesVerticesAtTheViewer) {
  struct Case {
    int32_t x, y, z, distance;
    bool ok;
    int32_t sx, sy;
  } cases[] = {
      {40, -20, 0, 256, true, 40, -20},     // Z = 0 at distance 256 keeps its size
      {-1, 0, 0, 300, true, 0, 0},          // -256 / 300 truncates toward zero
      {100, -100, 128, 256, true, 200, -200},
      {7, 7, 255, 256, true, 1792, 1792},  // the nearest Z that can be seen
      {7, 7, 256, 256, false, 0, 0},       // at the viewer: no division by zero
      {7, 7, 900, 256, false, 0, 0},       // behind the viewer
  };
  for (const Case& c : cases) {
    TVertex v = V(c.x, c.y, c.z);
    v.SX = v.SY = 99;
    EXPECT_EQ(ProjectVertex(v, c.distance), c.ok) << c.x << "," << c.z << " at " << c.distance;
    EXPECT_EQ(v.SX, c.sx) << c.x << "," << c.z << " at " << c.distance;
    EXPECT_EQ(v.SY, c.sy) << c.y << "," << c.z << " at " << c.distance;
  }
}

TEST(Transform, RotationTurnsByByteAngles) {
  const TVertex v = V(30, -50, 70);
  struct Case {
    int32_t a, b, c;
    int32_t x, y, z;
  } cases[] = {
      {0, 0, 0, 30, -50, 70},
      {64, 0, 0, 30, -70, -50},   // quarter turn about X: (x, -z, y)
      {0, 128, 0, -30, -50, -70},  // half turn about Y: (-x, y, -z)
      {0, 0, 64, 50, 30, 70},     // quarter turn about Z: (-y, x, z)
      {256 + 64, 0, 0, 30, -70, -50},
      {0, -128, 0, -30, -50, -70},
  };
  for (const Case& c : cases) {
    TVertex r = RotateVertex(v, c.a, c.b, c.c);
    EXPECT_EQ(r.X, c.x) << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(r.Y, c.y) << c.a << "," << c.b << "," << c.c;
    EXPECT_EQ(r.Z, c.z) << c.a << "," << c.b << "," << c.c;
  }
  // Only the low 8 bits of an angle count.
  for (int32_t k : {0, 7, 100, 255}) {
    TVertex p = RotateVertex(v, k, 3 * k, k + 1), q = RotateVertex(v, k + 256, 3 * k - 512, k + 1 - 256);
    EXPECT_TRUE(p.X == q.X && p.Y == q.Y && p.Z == q.Z) << k;
  }
  TVertex p = RotateVertex(v, -20, 0, 0), q = RotateVertex(v, 236, 0, 0);
  EXPECT_TRUE(p.X == q.X && p.Y == q.Y && p.Z == q.Z);
}

TEST(Transform, RotationRoundsAfterEachAxis) {
  // A turn of 16 units about X takes (0, 10, 0) to y = 9.24, z = 3.83, kept
  // as 9 and 4; the turn about Z then works on 9, giving (-3.44, 8.31). Rounding
  // only at the end would give (-4, 9).
  TVertex r = RotateVertex(V(0, 10, 0), 16, 0, 16);
  EXPECT_EQ(r.X, -3);
  EXPECT_EQ(r.Y, 8);
  EXPECT_EQ(r.Z, 4);
}

TEST(Transform, RotationAgreesWithTheShowsSineAndCosineAtEveryAngle) {
  // The rotation worked out as written: each axis's products in extended
  // precision, stored as a double and rounded half to even. Large coordinates
  // take the rounding to its saturated ends.
  auto reference = [](const TVertex& v, int32_t a, int32_t b, int32_t c) {
    auto turn = [](int32_t angle, TExtended& cosine, TExtended& sine) {
      const TExtended r = uint8_t(angle) * ByteAngleToRadians;
      cosine = Cos(r);
      sine = Sin(r);
    };
    TExtended ca, sa, cb, sb, cc, sc;
    turn(a, ca, sa);
    turn(b, cb, sb);
    turn(c, cc, sc);
    auto round = [](TExtended t) { return RoundHalfEven(double(t)); };
    const int32_t y1 = round(ca * v.Y - sa * v.Z), z1 = round(ca * v.Z + sa * v.Y);
    const int32_t z2 = round(cb * z1 - sb * v.X), x1 = round(cb * v.X + sb * z1);
    return V(round(cc * x1 - sc * y1), round(cc * y1 + sc * x1), z2);
  };
  const TVertex vertices[] = {V(20, -20, 20), V(-7, 13, -1), V(1000003, -777777, 31), V(2147483647, -2147483647, 5)};
  for (const TVertex& v : vertices)
    for (int32_t k = 0; k < 256; ++k) {
      const int32_t a = k, b = 7 * k + 3, c = 255 - k;
      const TVertex r = RotateVertex(v, a, b, c), e = reference(v, a, b, c);
      EXPECT_TRUE(r.X == e.X && r.Y == e.Y && r.Z == e.Z) << "vertex " << v.X << " at angle " << k;
    }
}

TEST(Transform, MeanDepthRoundsHalfToEven) {
  struct Case {
    std::vector<int32_t> z;
    int32_t depth;
  } cases[] = {
      {{2, 3}, 2}, {{3, 4}, 4}, {{-2, -3}, -2}, {{1, 2, 2}, 2}, {{-40, -40, -40, -40}, -40}, {{}, 0},
  };
  for (const Case& c : cases) {
    std::vector<TVertex> points;
    for (int32_t z : c.z) points.push_back(V(0, 0, z));
    EXPECT_EQ(MeanDepth(points), c.depth) << "over " << c.z.size() << " points";
  }
  TVectorExt near, far;
  near.Depth = 40;
  far.Depth = -40;
  EXPECT_EQ(CompareFaceDepth(far, near), -1);
  EXPECT_EQ(CompareFaceDepth(near, far), 1);
  EXPECT_EQ(CompareFaceDepth(near, near), 0);
}

// A flat square of side 40 around the origin at depth z, one face (0, 1, 2, 3).
TPolygon Square(int32_t z, TColor32 color) {
  TPolygon p;
  p.Vertices = {V(-20, -20, z), V(20, -20, z), V(20, 20, z), V(-20, 20, z)};
  p.Faces = {{0, 1, 2, 3}};
  p.Colors = {color};
  return p;
}

TEST(Transform, WireframeOutlinesAreOpenAndSkipFacesAtTheViewer) {
  TPalettedImage image(320, 200, NoTransparency);
  TPolygon p = Square(0, 0);
  p.Vertices.push_back(V(0, 0, 300));      // beyond the viewer
  p.Faces.push_back({0, 4});              // must not be drawn
  p.Faces.push_back({0, 200});            // names a vertex the object lacks
  p.X = 100;
  p.Y = 50;
  DrawWire(p, image, 0, 0, 0, 7);

  auto at = [&](int32_t x, int32_t y) { return int(image.Bits[size_t(y) * 320 + size_t(x)]); };
  EXPECT_EQ(at(100, 30), 7) << "edge 0-1";
  EXPECT_EQ(at(120, 50), 7) << "edge 1-2";
  EXPECT_EQ(at(100, 70), 7) << "edge 2-3";
  EXPECT_EQ(at(80, 50), 0) << "the outline is not closed";
  EXPECT_EQ(at(90, 40), 0) << "the face through the vertex beyond the viewer is skipped";
  EXPECT_EQ(std::count(image.Bits.begin(), image.Bits.end(), 7), 41 + 40 + 40);
}

TEST(Transform, FilledFacesPaintFarthestFirstWithClosedBlackOutlines) {
  TBitmap32 bitmap;
  bitmap.SetSize(320, 200);
  bitmap.Clear(0xFF0000FFu);
  const TColor32 red = 0xFFFF0000u, green = 0xFF00FF00u;
  // The near face comes first in the object, so only sorting puts it on top.
  TPolygon p = Square(40, green);
  TPolygon far = Square(-40, red);
  p.Vertices.insert(p.Vertices.end(), far.Vertices.begin(), far.Vertices.end());
  p.Faces.push_back({4, 5, 6, 7});
  p.Colors.push_back(red);
  DrawFilled(p, bitmap, 0, 0, 0, 256, 160, 100);

  auto at = [&](int32_t x, int32_t y) { return *bitmap.PixelPtr(x, y); };
  // A full-coverage opaque mix keeps 1/256 of what was there.
  auto blackish = [](TColor32 c) {
    return AlphaComponent(c) == 255 && RedComponent(c) <= 1 && GreenComponent(c) <= 1 && BlueComponent(c) <= 1;
  };
  EXPECT_EQ(at(160, 100), CombineReg(green, CombineReg(red, 0xFF0000FFu, 255), 255))
      << "the near face is painted over the far one";
  // The near square reaches 20 * 256 / 216 = 23 pixels out, the far one 17 and hides under it.
  EXPECT_TRUE(blackish(at(160, 100 - 23))) << "top edge of the near face";
  EXPECT_TRUE(blackish(at(160 - 23, 100))) << "closing edge 3-0 of the near face";
  EXPECT_EQ(at(160, 100 + 25), 0xFF0000FFu) << "outside both faces";
}

TEST(Transform, FilledDrawSkipsFacesItCannotDraw) {
  TBitmap32 bitmap;
  bitmap.SetSize(64, 64);
  bitmap.Clear(0xFF123456u);
  TPolygon p = Square(0, 0xFFFF0000u);
  p.Vertices.push_back(V(0, 0, 400));
  p.Faces.push_back({0, 1, 4});  // a vertex beyond the viewer
  p.Faces.push_back({});         // no vertex numbers
  p.Faces.push_back({0, 2, 3});  // no colour for it
  p.Colors.push_back(0xFF00FF00u);
  p.Colors.push_back(0xFF00FF00u);
  p.Faces[0] = {0, 250, 1};  // names a vertex the object lacks
  DrawFilled(p, bitmap, 0, 0, 0, 256, 32, 32);
  EXPECT_TRUE(std::all_of(bitmap.Bits(), bitmap.Bits() + 64 * 64, [](TColor32 c) { return c == 0xFF123456u; }));

  TPolygon flat = Square(0, 0);  // as loaded from a 2-D file: no colours
  flat.Colors.clear();
  DrawFilled(flat, bitmap, 0, 0, 0, 256, 32, 32);
  EXPECT_TRUE(std::all_of(bitmap.Bits(), bitmap.Bits() + 64 * 64, [](TColor32 c) { return c == 0xFF123456u; }));
}

TEST(Transform, FilledFaceOfTwoPointsGetsOnlyItsOutline) {
  TBitmap32 bitmap;
  bitmap.SetSize(64, 64);
  bitmap.Clear(0xFFFFFFFFu);
  TPolygon p = Square(0, 0xFFFF0000u);
  p.Faces = {{0, 1}};
  DrawFilled(p, bitmap, 0, 0, 0, 256, 32, 32);
  int black = 0;
  for (int32_t i = 0; i < 64 * 64; ++i) {
    TColor32 c = bitmap.Bits()[i];
    EXPECT_EQ(RedComponent(c), GreenComponent(c)) << "no fill colour at pixel " << i;
    if (c != 0xFFFFFFFFu) ++black;
  }
  EXPECT_EQ(black, 41) << "one pixel row from x = 12 to 52";
  EXPECT_EQ(*bitmap.PixelPtr(32, 12), 0xFF010101u);
}

}  // namespace
}  // namespace velmora
