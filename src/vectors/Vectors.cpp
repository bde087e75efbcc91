// The .vec loader, the rotation and projection of vertices, and the wireframe
// and filled draws of vector objects.
#include "vectors/Vectors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <new>
#include <string_view>

#include "base/Error.h"
#include "base/Quote.h"
#include "platform/Os.h"
#include "pictures/Polygon32.h"
#include "base/Trig.h"

namespace velmora {

namespace {

// ---- text helpers -----------------------------------------------------------

inline bool IsBlankChar(char ch) { return static_cast<unsigned char>(ch) <= 32; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

inline bool IsBlank(std::string_view s) { return Trim(s).empty(); }

// Field `index` (1-based) of a text split at `sep`: runs of separators count as
// one, leading and trailing separators are ignored, and a field beyond the
// last is empty.
std::string_view Field(std::string_view s, char sep, size_t index) {
  size_t pos = 0;
  for (size_t k = 1;; ++k) {
    while (pos < s.size() && s[pos] == sep) ++pos;
    if (pos >= s.size()) return {};
    size_t end = s.find(sep, pos);
    if (end == std::string_view::npos) end = s.size();
    if (k == index) return s.substr(pos, end - pos);
    pos = end;
  }
}

size_t FieldCount(std::string_view s, char sep) {
  size_t count = 0, pos = 0;
  while (true) {
    while (pos < s.size() && s[pos] == sep) ++pos;
    if (pos >= s.size()) return count;
    ++count;
    pos = s.find(sep, pos);
    if (pos == std::string_view::npos) return count;
  }
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Where in a file a value comes from, for its errors.
struct TSource {
  const std::string& File;
  int Line;  // 1-based, 0 when there is none
};

[[noreturn]] void Fail(const TSource& at, const std::string& reason) { throw TDataError(at.File, at.Line, reason); }

// A decimal 32-bit integer, optionally signed, that may be preceded by spaces
// and must not be followed by anything.
int32_t ToInt(std::string_view text, const TSource& at) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) Fail(at, InvalidIntegerText(std::string(text)));
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') Fail(at, InvalidIntegerText(std::string(text)));
    value = value * 10 + (text[i] - '0');
    if (value > int64_t(1) << 31) Fail(at, InvalidIntegerText(std::string(text)));
  }
  if (negative) value = -value;
  if (value > INT32_MAX) Fail(at, InvalidIntegerText(std::string(text)));
  return int32_t(value);
}

// The value of the first line whose text before its first "=" is `key`,
// compared without regard to case; `line` gets its 1-based number, 0 when
// no line has the key (the value is then empty).
std::string_view HeaderValue(const std::vector<std::string>& lines, std::string_view key, int& line) {
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view s = lines[i];
    size_t eq = s.find('=');
    if (eq != std::string_view::npos && EqualsIgnoreCase(s.substr(0, eq), key)) {
      line = int(i) + 1;
      return s.substr(eq + 1);
    }
  }
  line = 0;
  return {};
}

bool IsObjectHeader(std::string_view s) {
  std::string_view t = Trim(s);
  return !t.empty() && t.front() == '!';
}

// A line the object needs is past the end of the file.
[[noreturn]] void FailPastEnd(const std::string& file, const std::vector<std::string>& lines, size_t index) {
  throw TDataError(file, int(lines.size()), "List index out of bounds (" + std::to_string(index) + ")");
}

// Wrapping 32-bit arithmetic, as the show's integer maths does.
inline int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }


// ---- loader -----------------------------------------------------------------

void ParseObject3D(const std::vector<std::string>& lines, size_t s, TPolygon& target, TRandom& random,
                   const std::string& file) {
  const size_t faceStart = s;
  size_t e = s;
  while (true) {  // the face block must end with a blank line
    if (e >= lines.size()) FailPastEnd(file, lines, e);
    if (IsBlank(lines[e])) break;
    ++e;
  }
  const size_t faceCount = e - s;
  if (faceCount > MaxFaces)
    Fail({file, int(s + MaxFaces) + 1}, "more than " + std::to_string(MaxFaces) + " faces in one object");
  // Every entry is set anew, so nothing of a previous object in a reused record
  // shows through a face line without vertex numbers.
  target.Faces.assign(faceCount, TFace{});
  target.Colors.assign(faceCount, TColor32(0));
  for (size_t l = s; l < e; ++l) ParseFaceLine(target, l - s, lines[l], random, file, int(l) + 1);

  s = e;
  while (true) {
    if (s >= lines.size()) FailPastEnd(file, lines, s);
    if (!IsBlank(lines[s])) break;
    ++s;
  }
  target.Flat = false;
  e = s;
  while (e < lines.size() && !IsBlank(lines[e]) && lines[e].find('=') != std::string::npos) ++e;
  const size_t vertexCount = e - s;
  // Faces name vertices 1..256, so more vertex lines could never be drawn.
  if (vertexCount > MaxPoints)
    Fail({file, int(s + MaxPoints) + 1}, "more than " + std::to_string(MaxPoints) + " vertices in one object");
  target.Vertices.assign(vertexCount, TVertex{});
  for (size_t l = s; l < e; ++l) {
    const TSource at{file, int(l) + 1};
    std::string_view coords = Trim(Field(lines[l], '=', 2));
    if (coords.empty()) continue;
    int32_t x = ToInt(Field(coords, ',', 1), at);
    int32_t y = ToInt(Field(coords, ',', 2), at);
    int32_t z = ToInt(Field(coords, ',', 3), at);
    int32_t k = ToInt(Field(lines[l], '=', 1), at);
    if (k < 1 || size_t(k) > vertexCount)
      Fail(at, "vertex number " + std::to_string(k) + " is outside 1.." + std::to_string(vertexCount));
    target.Vertices[size_t(k) - 1] = MakeVertex(x, y, z);
  }

  // The drawing routines rely on every face naming a vertex the object has.
  for (size_t f = 0; f < faceCount; ++f)
    for (uint8_t v : target.Faces[f])
      if (v >= vertexCount)
        Fail({file, int(faceStart + f) + 1}, "face names vertex " + std::to_string(v + 1) + ", but the object has " +
                                                 std::to_string(vertexCount) + " vertices");
}

void ParseObject2D(const std::vector<std::string>& lines, size_t s, TPolygon& target, const std::string& file) {
  target.Flat = true;
  size_t e = s;
  while (e < lines.size() && !IsBlank(lines[e])) ++e;
  target.Faces.resize(e - s);
  target.Colors.clear();  // a 2-D object has no fill colours

  size_t total = 0;
  for (size_t l = s; l < e; ++l) {
    std::string_view line = Trim(lines[l]);
    size_t points = size_t(std::count(line.begin(), line.end(), ';')) + 1;
    target.Faces[l - s].resize(points);
    total += points;
    if (total > MaxPoints)
      Fail({file, int(l) + 1}, "more than " + std::to_string(MaxPoints) + " points in one object");
  }

  target.Vertices.resize(total);
  size_t v = 0;
  for (size_t l = s; l < e; ++l) {
    const TSource at{file, int(l) + 1};
    std::string_view line = Trim(lines[l]);
    TFace& face = target.Faces[l - s];
    for (size_t k = 0; k < face.size(); ++k) {
      face[k] = uint8_t(v);
      std::string_view point = Trim(Field(line, ';', k + 1));
      int32_t x = ToInt(Field(point, ',', 1), at);
      int32_t y = ToInt(Field(point, ',', 2), at);
      target.Vertices[v] = MakeVertex(int32_t(uint32_t(x) - 2u), int32_t(uint32_t(y) - 2u), 0);
      ++v;
    }
  }
}

bool ReadLines(const std::string& fileName, std::vector<std::string>& lines) {
  const os::TFileContents file = os::ReadDataFile(fileName, MaxVecFileBytes);
  switch (file.Status) {
    case os::TReadStatus::Ok: break;
    case os::TReadStatus::NotFound:
    case os::TReadStatus::Folder:
    case os::TReadStatus::NotRegular: return false;
    case os::TReadStatus::TooLarge:
      throw TDataError(fileName, 0, os::ReadFailureText(file, MaxVecFileBytes, "a vector object file"));
    case os::TReadStatus::ReadFailed: throw TDataError(fileName, 0, "cannot read the file: " + file.Reason);
    default: throw TDataError(fileName, 0, "cannot open the file: " + file.Reason);
  }
  lines = SplitVecLines(file.Data);
  return true;
}

// ---- transformation -----------------------------------------------------------

// The sine and cosine of every byte angle, as Sin and Cos give them, worked
// out once on first use.
struct TByteAngleTable {
  std::array<TExtended, 256> Sines{}, Cosines{};

  TByteAngleTable() {
    for (int k = 0; k < 256; ++k) {
      const TExtended r = k * ByteAngleToRadians;
      Sines[size_t(k)] = Sin(r);
      Cosines[size_t(k)] = Cos(r);
    }
  }
};

const TByteAngleTable& ByteAngles() {
  static const TByteAngleTable table;
  return table;
}

// RoundHalfEven of a double without its library floor: the floor by a cut
// toward zero and one step back where that went up, then the fraction (v
// minus its floor, which is exact) against one half. A tie, which hardly ever
// comes, goes to RoundHalfEven itself.
inline int32_t RoundDoubleHalfEven(double v) {
  if (!(v > -2147483648.0 && v < 2147483647.0)) return RoundHalfEven(v);  // NaN and the saturated ends
  int64_t f = int64_t(v);
  if (double(f) > v) --f;
  const double fraction = v - double(f);
  if (fraction == 0.5) return RoundHalfEven(v);
  return int32_t(fraction > 0.5 ? f + 1 : f);
}

// The sines and cosines of three byte angles, taken once per draw.
struct TRotation {
  TExtended CosA, SinA, CosB, SinB, CosC, SinC;

  TRotation(int32_t a, int32_t b, int32_t c) {
    const TByteAngleTable& t = ByteAngles();
    CosA = t.Cosines[uint8_t(a)], SinA = t.Sines[uint8_t(a)];
    CosB = t.Cosines[uint8_t(b)], SinB = t.Sines[uint8_t(b)];
    CosC = t.Cosines[uint8_t(c)], SinC = t.Sines[uint8_t(c)];
  }

  // Each product sum is stored as a double, then rounded half to even.
  static int32_t R(TExtended t) { return RoundDoubleHalfEven(double(t)); }

  TVertex Apply(const TVertex& v) const {
    const int32_t y1 = R(CosA * v.Y - SinA * v.Z);
    const int32_t z1 = R(CosA * v.Z + SinA * v.Y);
    const int32_t z2 = R(CosB * z1 - SinB * v.X);
    const int32_t x1 = R(CosB * v.X + SinB * z1);
    const int32_t x2 = R(CosC * x1 - SinC * y1);
    const int32_t y2 = R(CosC * y1 + SinC * x1);
    TVertex r;
    r.X = x2;
    r.Y = y2;
    r.Z = z2;
    return r;
  }
};

// An object's vertices rotated and projected for one draw, each on first use:
// faces share vertices, so each is worked out once however many faces name it.
class TVertexCache final {
 public:
  void Reset(size_t vertexCount) {
    FState.assign(vertexCount, Unknown);
    FVertices.resize(vertexCount);
  }

  // Rotates and projects the vertices of one face into `points`; false when
  // the face names a vertex the object lacks or has a vertex at or beyond the
  // viewer.
  bool TransformFace(const TPolygon& object, const TFace& face, const TRotation& rotation, int32_t distance,
                     std::vector<TVertex>& points) {
    points.resize(face.size());
    for (size_t k = 0; k < face.size(); ++k) {
      const size_t i = face[k];
      if (i >= FState.size()) return false;
      if (FState[i] == Unknown) {
        TVertex v = rotation.Apply(object.Vertices[i]);
        FState[i] = ProjectVertex(v, distance) ? Projected : BeyondViewer;
        FVertices[i] = v;
      }
      if (FState[i] == BeyondViewer) return false;
      points[k] = FVertices[i];
    }
    return true;
  }

 private:
  enum : uint8_t { Unknown, Projected, BeyondViewer };
  std::vector<uint8_t> FState;
  std::vector<TVertex> FVertices;
};

// ---- draw state, kept between calls -----------------------------------------

std::vector<TVertex> WirePoints;
TVertexCache Transformed;
std::vector<TVectorExt> FaceBuffer;
std::vector<TVectorExt*> FaceOrder;
TPolygon32 Rasteriser;

}  // namespace

// ---- loader ---------------------------------------------------------------------

std::vector<std::string> SplitVecLines(const std::string& file) {
  const std::string_view text = WithoutByteOrderMark(file);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text, start, i - start);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

TVertex MakeVertex(int32_t x, int32_t y, int32_t z) {
  TVertex v;
  v.X = WrapMul(x, 20);
  v.Y = WrapMul(y, 20);
  v.Z = WrapMul(z, 20);
  return v;
}

void ParseFaceLine(TPolygon& target, size_t i, const std::string& line, TRandom& random, const std::string& fileName,
                   int lineNumber) {
  const TSource at{fileName, lineNumber};
  std::string_view text = line;
  std::string_view colorPart;
  std::string vertexPart;
  size_t eq = text.find('=');
  if (eq != std::string_view::npos) {
    colorPart = text.substr(eq + 1);
    text = text.substr(0, eq);
  }
  for (char ch : text)
    if (ch != ' ') vertexPart += ch;

  const size_t n = FieldCount(vertexPart, ',');
  if (n == 0) return;
  if (n > MaxFaceVertices)
    Fail(at, "a face of " + std::to_string(n) + " vertices; a face has at most " + std::to_string(MaxFaceVertices));
  if (target.Faces.size() <= i) target.Faces.resize(i + 1);
  if (target.Colors.size() <= i) target.Colors.resize(i + 1);

  TFace& face = target.Faces[i];
  face.resize(n);
  for (size_t k = 0; k < n; ++k) {
    int32_t number = ToInt(Field(vertexPart, ',', k + 1), at);
    // Vertex numbers are stored in 8 bits, so only 1..256 can name a vertex.
    if (number < 1 || number > 256)
      Fail(at, "vertex number " + std::to_string(number) + " is outside 1..256");
    face[k] = uint8_t(number - 1);
  }

  if (!colorPart.empty()) {
    uint8_t r = uint8_t(ToInt(Field(colorPart, ',', 1), at));
    uint8_t g = uint8_t(ToInt(Field(colorPart, ',', 2), at));
    uint8_t b = uint8_t(ToInt(Field(colorPart, ',', 3), at));
    uint8_t a = uint8_t(ToInt(Field(colorPart, ',', 4), at));
    target.Colors[i] = Color32(r, g, b, a);
  } else {
    uint8_t a = uint8_t(55 + random.Random(200));
    uint8_t b = uint8_t(random.Random(255));
    uint8_t g = uint8_t(random.Random(255));
    uint8_t r = uint8_t(random.Random(255));
    target.Colors[i] = Color32(r, g, b, a);
  }
}

void ParseVecObject(const std::vector<std::string>& lines, uint8_t n, TPolygon& target, TRandom& random,
                    const std::string& fileName) {
  int boundsLine = 0;
  std::string_view bounds = HeaderValue(lines, "bounds", boundsLine);
  ToInt(Field(bounds, ',', 1), {fileName, boundsLine});  // must be numeric; the values are not used
  ToInt(Field(bounds, ',', 2), {fileName, boundsLine});
  int dimensionsLine = 0;
  const bool threeD = HeaderValue(lines, "dimensions", dimensionsLine) == "3";

  size_t s = 0;
  unsigned headers = 0;
  for (; s < lines.size(); ++s)
    if (IsObjectHeader(lines[s]) && ++headers == unsigned(n) + 1) break;
  if (s >= lines.size()) return;  // the file has no object n

  ++s;
  while (true) {
    if (s >= lines.size()) FailPastEnd(fileName, lines, s);
    if (!IsBlank(lines[s])) break;
    ++s;
  }
  if (threeD)
    ParseObject3D(lines, s, target, random, fileName);
  else
    ParseObject2D(lines, s, target, fileName);
}

void LoadVecFile(const std::string& fileName, TPolygon& target, TRandom& random) try {
  std::vector<std::string> lines;
  if (!ReadLines(fileName, lines)) return;
  ParseVecObject(lines, 0, target, random, fileName);
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(fileName);
}

void LoadVecArray(const std::string& fileName, TPolygonArray& target, TRandom& random) try {
  std::vector<std::string> lines;
  if (!ReadLines(fileName, lines)) return;
  size_t count = 0;
  for (size_t l = 0; l < lines.size(); ++l) {
    if (!IsObjectHeader(lines[l])) continue;
    if (++count > MaxObjects)
      throw TDataError(fileName, int(l) + 1, "more than " + std::to_string(MaxObjects) + " objects in one file");
  }
  if (count == 0) return;
  target.resize(count);
  TPolygon work;  // one record for every object
  for (size_t j = 0; j < count; ++j) {
    ParseVecObject(lines, uint8_t(j), work, random, fileName);
    target[j] = work;
  }
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(fileName);
}

// ---- transformation ---------------------------------------------------------------

TVertex RotateVertex(const TVertex& v, int32_t a, int32_t b, int32_t c) { return TRotation(a, b, c).Apply(v); }

bool ProjectVertex(TVertex& v, int32_t distance) {
  // The divisor in 64 bits: a vertex at or beyond the viewer has none.
  const int64_t divisor = int64_t(distance) - v.Z;
  if (divisor <= 0) {
    v.SX = v.SY = 0;
    return false;
  }
  v.SX = int32_t(int64_t(WrapMul(v.X, 256)) / divisor);
  v.SY = int32_t(int64_t(WrapMul(v.Y, 256)) / divisor);
  return true;
}

// ---- drawing --------------------------------------------------------------------

void DrawWireAt(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c, int32_t distance,
                int32_t x, int32_t y, uint8_t color) {
  const TRotation rotation(a, b, c);
  Transformed.Reset(object.Vertices.size());
  for (const TFace& face : object.Faces) {
    if (!Transformed.TransformFace(object, face, rotation, distance, WirePoints)) continue;
    for (size_t k = 0; k < WirePoints.size(); ++k) {
      const int32_t px = int32_t(uint32_t(x) + uint32_t(WirePoints[k].SX));
      const int32_t py = int32_t(uint32_t(y) + uint32_t(WirePoints[k].SY));
      if (k == 0)
        image.MoveTo(px, py);
      else
        image.LineTo(px, py, color);
    }
  }
}

void DrawWire(const TPolygon& object, TPalettedImage& image, int32_t a, int32_t b, int32_t c, uint8_t color) {
  DrawWireAt(object, image, a, b, c, 256, object.X, object.Y, color);
}

int32_t MeanDepth(const std::vector<TVertex>& points) {
  if (points.empty()) return 0;
  int64_t sum = 0;
  for (const TVertex& p : points) sum += p.Z;
  return RoundHalfEven(static_cast<TExtended>(sum) / static_cast<TExtended>(points.size()));
}

int CompareFaceDepth(const TVectorExt& p, const TVectorExt& q) {
  if (p.Depth < q.Depth) return -1;
  if (p.Depth == q.Depth) return 0;
  return 1;
}

void DrawFilled(const TPolygon& object, TBitmap32& bitmap, int32_t a, int32_t b, int32_t c, int32_t distance,
                int32_t x, int32_t y) {
  const TRotation rotation(a, b, c);
  Transformed.Reset(object.Vertices.size());
  const size_t faceCount = object.Faces.size();
  if (FaceBuffer.size() < faceCount) FaceBuffer.resize(faceCount);  // entries keep their storage
  FaceOrder.clear();

  for (size_t i = 0; i < faceCount; ++i) {
    const TFace& face = object.Faces[i];
    if (face.empty() || i >= object.Colors.size()) continue;
    TVectorExt& entry = FaceBuffer[i];
    if (!Transformed.TransformFace(object, face, rotation, distance, entry.Points)) continue;
    entry.Depth = MeanDepth(entry.Points);
    entry.Color = object.Colors[i];
    FaceOrder.push_back(&entry);
  }

  std::sort(FaceOrder.begin(), FaceOrder.end(),
            [](const TVectorExt* p, const TVectorExt* q) { return CompareFaceDepth(*p, *q) < 0; });

  for (const TVectorExt* entry : FaceOrder) {
    Rasteriser.Clear();
    for (const TVertex& p : entry->Points)
      Rasteriser.Add(FixedFromInt(int64_t(x) + p.SX), FixedFromInt(int64_t(y) + p.SY));
    Rasteriser.Fill(bitmap, entry->Color);
    Rasteriser.DrawEdge(bitmap, clBlack32);
  }
}

}  // namespace velmora
