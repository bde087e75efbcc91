// Vector objects: the .vec text format and its loader, rotation by three byte
// angles, perspective projection, and drawing as wireframes into a paletted
// image or as depth-sorted antialiased filled faces into a 32-bit bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paletted/PalettedImage.h"
#include "platform/Bitmap32.h"
#include "platform/Random.h"
#include "platform/Types.h"

namespace velmora {

// Model coordinates are file grid units times 20; SX, SY are the projected
// screen offsets written by ProjectVertex.
struct TVertex {
  int32_t X = 0, Y = 0, Z = 0;
  int32_t SX = 0, SY = 0;
};

using TFace = std::vector<uint8_t>;  // 0-based vertex numbers in drawing order

struct TPolygon {
  int32_t X = 0, Y = 0;  // screen position of the origin, set by the owner
  std::vector<TVertex> Vertices;
  std::vector<TFace> Faces;
  std::vector<TColor32> Colors;  // one per face, 3-D files only
  bool Flat = false;             // read from a 2-D file
};

using TPolygonArray = std::vector<TPolygon>;

// Loaders. A missing file loads nothing and leaves the target as it was.
// Malformed files throw TDataError naming the file, the line and the reason.
// Random face colours are drawn from `random`.
void LoadVecFile(const std::string& fileName, TPolygon& target, TRandom& random);
void LoadVecArray(const std::string& fileName, TPolygonArray& target, TRandom& random);

TVertex MakeVertex(int32_t x, int32_t y, int32_t z);

// Rotates about X by a, then Y by b, then Z by c (byte angles, low 8 bits
// count), rounding half to even after each axis.
TVertex RotateVertex(const TVertex& v, int32_t a, int32_t b, int32_t c);
// SX = (X * 256) div (distance - Z), SY likewise; 32-bit, toward zero.
void ProjectVertex(TVertex& v, int32_t distance);

// Open wireframe outlines through MoveTo/LineTo of the image.
void DrawWireAt(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c,
                int32_t distance, int32_t x, int32_t y, uint8_t color);
void DrawWire(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c, uint8_t color);

// Depth-sorted, antialiased filled faces with closed black outlines.
void DrawFilled(const TPolygon& object, TBitmap32& bitmap, int32_t a, int32_t b, int32_t c,
                int32_t distance, int32_t x, int32_t y);

}  // namespace velmora
