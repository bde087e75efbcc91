// .vec vector objects: any text either loads objects that are safe to draw or
// throws a TDataError naming the file. The lines are parsed in memory for an
// object number taken from the input, and the same bytes go through the file
// loaders; whatever loads is drawn as wireframe and filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFile.h"
#include "base/Error.h"
#include "vectors/Vectors.h"

using namespace velmora;

namespace {

void CheckDrawable(const TPolygon& object) {
  for (const TFace& face : object.Faces)
    for (uint8_t v : face)
      if (v >= object.Vertices.size()) std::abort();
  if (object.Flat && object.Vertices.size() > 256) std::abort();
}

void Draw(const TPolygon& object, uint8_t angle) {
  static TPalettedImage image(320, 200, NoTransparency);
  static TBitmap32 bitmap;
  if (bitmap.Empty()) bitmap.SetSize(320, 200);
  DrawWireAt(object, image, angle, angle * 3, angle * 7, 256 + angle, 160, 100, 255);
  DrawFilled(object, bitmap, angle, angle * 5, angle * 11, 255, 130, 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t objectNumber = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TRandom random;
  random.Seed = objectNumber;

  const std::vector<std::string> lines = SplitVecLines(text);
  TPolygon one;
  try {
    ParseVecObject(lines, objectNumber % 4, one, random, "fuzz.vec");
    ParseVecObject(lines, objectNumber, one, random, "fuzz.vec");
    CheckDrawable(one);
    Draw(one, objectNumber);
  } catch (const TDataError& e) {
    if (e.File != "fuzz.vec" || e.Line < 0 || size_t(e.Line) > lines.size()) std::abort();
  }

  static fuzz::TFuzzFile file("vec");
  file.Write(text);
  try {
    TPolygon cube;
    LoadVecFile(file.Path, cube, random);
    CheckDrawable(cube);
    Draw(cube, objectNumber);
  } catch (const TDataError& e) {
    if (e.File != file.Path) std::abort();
  }
  try {
    TPolygonArray letters;
    LoadVecArray(file.Path, letters, random);
    if (letters.size() > 256) std::abort();
    for (const TPolygon& letter : letters) {
      CheckDrawable(letter);
      Draw(letter, objectNumber);
    }
  } catch (const TDataError& e) {
    if (e.File != file.Path) std::abort();
  }
  return 0;
}
