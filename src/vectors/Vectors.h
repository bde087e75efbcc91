// Vector objects: the .vec text format and its loader, rotation by three byte
// angles, perspective projection, and drawing as wireframes into a paletted
// image or as depth-sorted antialiased filled faces into a 32-bit bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paletted/PalettedImage.h"
#include "pictures/Bitmap32.h"
#include "base/Random.h"
#include "base/Types.h"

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

// Limits of a vector object file, checked as it loads, so that a frame that
// draws its objects stays within its time: the file's size, objects per file,
// points of a 2-D object and vertices of a 3-D one, faces of a 3-D object and
// vertices of one face.
constexpr uint64_t MaxVecFileBytes = 1u << 20;
constexpr size_t MaxObjects = 256;
constexpr size_t MaxPoints = 256;
constexpr size_t MaxFaces = 256;
constexpr size_t MaxFaceVertices = 64;

// Loaders. A missing file (or a folder or device in its place) loads nothing
// and leaves the target as it was. Malformed files, files over a limit and
// read errors throw TDataError naming the file, the line and the reason. A
// loaded object is safe to draw: every vertex number of a face is below the
// number of vertices, and it keeps the limits above. Random face colours are
// drawn from `random`.
void LoadVecFile(const std::string& fileName, TPolygon& target, TRandom& random);
// Sizes the target to the number of object header lines ("!") and loads each
// object through one reused work record; no header line leaves it unchanged.
void LoadVecArray(const std::string& fileName, TPolygonArray& target, TRandom& random);

// The lines of a text: CR LF, LF and CR each end a line.
std::vector<std::string> SplitVecLines(const std::string& text);
// Parses object n (0-based) of a file's lines into the target. An object
// number the lines do not have leaves the target unchanged. `fileName` only
// names the file in errors, whose line numbers are 1-based.
void ParseVecObject(const std::vector<std::string>& lines, uint8_t n, TPolygon& target, TRandom& random,
                    const std::string& fileName = {});
// Parses one 3-D face line ("1,2,3,4 = r,g,b,a", the colour optional) into
// face i and colour i, growing the arrays when they are shorter. A line with
// no vertex number stores nothing; a face without a colour gets a random one
// (alpha 55..254, then blue, green, red 0..254, drawn in that order).
// `fileName` and `lineNumber` only name the place in errors.
void ParseFaceLine(TPolygon& target, size_t i, const std::string& line, TRandom& random,
                   const std::string& fileName = {}, int lineNumber = 0);

// (20x, 20y, 20z), SX = SY = 0.
TVertex MakeVertex(int32_t x, int32_t y, int32_t z);

// Rotates about X by a, then Y by b, then Z by c (byte angles, low 8 bits
// count), rounding half to even after each axis.
TVertex RotateVertex(const TVertex& v, int32_t a, int32_t b, int32_t c);
// SX = (X * 256) div (distance - Z), SY likewise; 32-bit, toward zero.
// A vertex at or beyond the viewer (Z >= distance) cannot be projected: it
// gets SX = SY = 0 and the result is false.
bool ProjectVertex(TVertex& v, int32_t distance);

// Open wireframe outlines through MoveTo/LineTo of the image: a closed shape
// lists its first vertex again at the end. A face with a vertex at or beyond
// the viewer, or naming a vertex the object lacks, is not drawn.
void DrawWireAt(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c,
                int32_t distance, int32_t x, int32_t y, uint8_t color);
void DrawWire(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c, uint8_t color);

// One face of the filled draw: its rotated and projected points, the mean Z
// of those points (rounded half to even) and its fill colour.
struct TVectorExt {
  std::vector<TVertex> Points;
  int32_t Depth = 0;
  TColor32 Color = 0;
};

// The mean Z of a face's points, rounded half to even (5 / 2 gives 2, 7 / 2
// gives 4); 0 for no point.
int32_t MeanDepth(const std::vector<TVertex>& points);

// -1 when p is farther than q (lower Depth), 0 when equal, 1 otherwise; sorting
// by it paints the farthest face first.
int CompareFaceDepth(const TVectorExt& p, const TVectorExt& q);

// Depth-sorted, antialiased filled faces with closed black outlines. Faces
// with no vertex number, without a colour (2-D objects have none) or with a
// vertex at or beyond the viewer are skipped; a face of one or two points gets
// only its outline. The face buffers are kept between calls, so a warm draw
// allocates nothing. Main thread only: the buffers are shared.
void DrawFilled(const TPolygon& object, TBitmap32& bitmap, int32_t a, int32_t b, int32_t c,
                int32_t distance, int32_t x, int32_t y);

}  // namespace velmora
