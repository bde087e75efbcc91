// The .vec loader: layouts, face and point lines, object sections, multi-object
// files, and the errors of malformed files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/Error.h"
#include "vectors/Vectors.h"

namespace velmora {
namespace {

// Writes `text` to a fresh file in this process's temporary folder (tests
// run as parallel processes, so the folder is per process).
std::string WriteVec(const std::string& name, const std::string& text) {
  // The folder is the test framework's temporary directory plus a suffix with the process id, so
  // every file written by one process lands in the same folder.
  std::filesystem::path dir =
      std::filesystem::path(::testing::TempDir()) / ("vec_loader_" + std::to_string(::getpid()));
  // create_directories succeeds when the folder already exists, so every call after the first
  // reuses it.
  std::filesystem::create_directories(dir);
  std::string path = (dir / name).string();
  // Binary mode keeps the "\r\n" endings in the test text unchanged, and the temporary stream is
  // flushed and closed at the end of this statement, before the loader opens the path.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Every call overwrites the same one.vec and loads it into a default TPolygon, so no state carries
// over between cases.
TPolygon LoadOne(const std::string& text, TRandom& random) {
  TPolygon p;
  LoadVecFile(WriteVec("one.vec", text), p, random);
  return p;
}

// Only X, Y and Z are compared; the projected SX and SY are ignored.
bool SameVertex(const TVertex& v, int32_t x, int32_t y, int32_t z) { return v.X == x && v.Y == y && v.Z == z; }

TEST(VecLoader, DimensionsValueIsComparedExactlyAndKeyWithoutCase) {
  // This body is valid in both layouts: as 3-D one face of three vertices, as
  // 2-D one face of the single point (1, 2).
  const std::string body = "!object\n1,2,3\n\n1=0,0,0\n2=1,0,0\n3=1,1,0\n";
  struct Case {
    const char* header;
    bool flat;
  } cases[] = {
      {"dimensions=3 \n", true},
      {"dimensions=2\n", true},
      {"", true},
      {"DIMENSIONS=3\n", false},
      {"Dimensions=3\n", false},
  };
  for (const Case& c : cases) {
    TRandom random;
    // In this test the bounds line always comes first and the header varies.
    TPolygon p = LoadOne(std::string("bounds=10,10\n") + c.header + body, random);
    EXPECT_EQ(p.Flat, c.flat) << "header '" << c.header << "'";
    ASSERT_EQ(p.Faces.size(), 1u) << "header '" << c.header << "'";
    EXPECT_EQ(p.Faces[0].size(), c.flat ? 1u : 3u) << "header '" << c.header << "'";
    // Flat objects get no colours, while a 3-D object gets one colour per face.
    EXPECT_EQ(p.Colors.size(), c.flat ? 0u : 1u) << "header '" << c.header << "'";
  }
}

TEST(VecLoader, ThreeDimensionalObjectWithIndentedHeaderAndSkippedVertex) {
  TRandom random;
  // The seed is fixed and copied before the load, so replaying the same Random calls on the copy
  // predicts the colour the loader generates.
  random.Seed = 1234;
  TRandom expected = random;
  // The header keys may stand anywhere; the vertex line "3=" sets nothing.
  TPolygon p = LoadOne(
      "  ! the cube, indented\r\n\r\n"
      "1, 2, 3, 4 = 255,0,0,128\r\n"
      "1,2,3\r\n"
      "\r\n\r\n"
      "1=1,-1,2\r\n2=0,0,0\r\n3=\r\n4=-3,4,5\r\n\r\n"
      "dimensions=3\r\nbounds=5,5\r\n",
      random);
  EXPECT_FALSE(p.Flat);
  ASSERT_EQ(p.Faces.size(), 2u);
  EXPECT_EQ(p.Faces[0], (TFace{0, 1, 2, 3}));
  EXPECT_EQ(p.Faces[1], (TFace{0, 1, 2}));
  ASSERT_EQ(p.Colors.size(), 2u);
  // The colour "255,0,0,128" reads as red 255, green 0, blue 0, alpha 128, which gives 0x80FF0000.
  EXPECT_EQ(p.Colors[0], 0x80FF0000u) << "alpha 128, red 255";

  // A face without colour draws alpha, then blue, green and red.
  const uint32_t a = 55 + expected.Random(200);
  // Declarators initialise in order, so b, g and r take the second, third and fourth draws, after
  // alpha; any other order would predict a different colour.
  const uint32_t b = expected.Random(255), g = expected.Random(255), r = expected.Random(255);
  EXPECT_EQ(p.Colors[1], (a << 24) | (r << 16) | (g << 8) | b);
  EXPECT_GE(AlphaComponent(p.Colors[1]), 55);

  ASSERT_EQ(p.Vertices.size(), 4u);
  // Here each 3-D coordinate is multiplied by 20 and not shifted, so (1,-1,2) becomes (20,-20,40)
  // and (-3,4,5) becomes (-60,80,100).
  EXPECT_TRUE(SameVertex(p.Vertices[0], 20, -20, 40));
  // Index 2 is the "3=" line, so it keeps the default zero coordinates.
  EXPECT_TRUE(SameVertex(p.Vertices[2], 0, 0, 0)) << "the blank vertex line is skipped";
  EXPECT_TRUE(SameVertex(p.Vertices[3], -60, 80, 100));
  EXPECT_EQ(p.X, 0);
  EXPECT_EQ(p.Vertices[3].SX, 0);
}

TEST(VecLoader, TwoDimensionalLinesNumberTheirPointsAcrossTheObject) {
  TRandom random;
  // LoadVecFile takes only the first object, so "!b" with point 9,9 leaves no trace: 7 vertices
  // and 2 faces.
  TPolygon p = LoadOne("bounds=4,4\n!a\n2,2;4,2;4,4\n 1,1; 2,1 ;2,2;1,2 \n\n!b\n9,9\n", random);
  EXPECT_TRUE(p.Flat);
  ASSERT_EQ(p.Faces.size(), 2u);
  EXPECT_EQ(p.Faces[0], (TFace{0, 1, 2}));
  EXPECT_EQ(p.Faces[1], (TFace{3, 4, 5, 6}));
  ASSERT_EQ(p.Vertices.size(), 7u);
  // In these expectations each 2-D coordinate becomes 20 × (c − 2): (2,2)→(0,0), (4,2)→(40,0),
  // (1,1)→(−20,−20).
  EXPECT_TRUE(SameVertex(p.Vertices[0], 0, 0, 0));
  EXPECT_TRUE(SameVertex(p.Vertices[1], 40, 0, 0));
  EXPECT_TRUE(SameVertex(p.Vertices[2], 40, 40, 0));
  EXPECT_TRUE(SameVertex(p.Vertices[3], -20, -20, 0));
  EXPECT_TRUE(SameVertex(p.Vertices[6], -20, 0, 0));
  EXPECT_TRUE(p.Colors.empty());
}

TEST(VecLoader, ArrayLoadsEveryObjectWithoutLeftoversOfThePreviousOne) {
  // 26 objects of 3, 1, 2, 3, 1, ... points: a longer object followed by a
  // shorter one shows whether the reused work record leaks into the next.
  std::string text = "bounds=1,1\n";
  for (int j = 0; j < 26; ++j) {
    text += "!letter " + std::string(1, char('a' + j)) + "\n";
    for (int k = 0; k <= j % 3; ++k)
      text.append(k ? ";" : "").append(std::to_string(j + 2)).append(",").append(std::to_string(k + 2));
    text += "\n\n";
  }
  TRandom random;
  TPolygonArray letters(3);
  // Three preset objects and a stray X of 99 show that the array is resized to 26 and every entry
  // starts from zero.
  letters[0].X = 99;
  LoadVecArray(WriteVec("letters.vec", text), letters, random);
  ASSERT_EQ(letters.size(), 26u);
  for (int j = 0; j < 26; ++j) {
    const TPolygon& p = letters[j];
    EXPECT_EQ(p.X, 0) << "object " << j;
    EXPECT_EQ(p.Y, 0) << "object " << j;
    ASSERT_EQ(p.Faces.size(), 1u) << "object " << j;
    ASSERT_EQ(p.Vertices.size(), size_t(j % 3 + 1)) << "object " << j;
    EXPECT_TRUE(SameVertex(p.Vertices.back(), 20 * j, 20 * (j % 3), 0)) << "object " << j;
  }
}

TEST(VecLoader, MissingFileOrNoObjectLeavesTheTargetAlone) {
  TRandom random;
  TPolygon cube;
  cube.X = 7;
  cube.Faces = {{0}};
  // The path gets ".missing" appended, so the file never exists.
  LoadVecFile(WriteVec("unused.vec", "") + ".missing", cube, random);
  EXPECT_EQ(cube.X, 7);
  EXPECT_EQ(cube.Faces.size(), 1u);

  TPolygonArray letters(2);
  // Points without any "!" header form no object, so the array keeps its two entries.
  LoadVecArray(WriteVec("no_objects.vec", "bounds=1,1\n2,2\n"), letters, random);
  EXPECT_EQ(letters.size(), 2u);

  LoadVecFile(WriteVec("no_objects.vec", "bounds=1,1\n2,2\n"), cube, random);
  EXPECT_EQ(cube.Faces.size(), 1u);
}

TEST(VecLoader, MalformedFilesNameFileLineAndReason) {
  const std::string cube3d = "bounds=1,1\ndimensions=3\n!cube\n";
  std::string manyPoints = "bounds=1,1\n!a\n";
  for (int k = 0; k < 257; ++k) manyPoints.append(k ? ";" : "").append(std::to_string(k % 9)).append(",1");
  struct Case {
    const char* what;
    std::string text;
    int line;
    std::string reason;
  } cases[] = {
      {"no bounds line", "!a\n2,2\n", 0, "'' is not a valid integer value"},
      {"trailing space in bounds", "bounds=10,10 \n!a\n2,2\n", 1, "'10 ' is not a valid integer value"},
      {"letter in a face", cube3d + "1,x,3\n\n1=0,0,0\n", 4, "'x' is not a valid integer value"},
      {"space after a colour number", cube3d + "1=255 ,0,0,9\n\n1=0,0,0\n", 4, "'255 ' is not a valid integer value"},
      {"missing colour number", cube3d + "1=255,0,0\n\n1=0,0,0\n", 4, "'' is not a valid integer value"},
      {"2-D line ending with ;", "bounds=1,1\n!a\n2,2;4,2;\n", 3, "'' is not a valid integer value"},
      {"bad vertex coordinate", cube3d + "1\n\n1=0,a,0\n", 6, "'a' is not a valid integer value"},
      {"header with nothing after it", "bounds=1,1\n!a\n\n", 3, "List index out of bounds (3)"},
      {"face block without blank line", cube3d + "1,2,3\n", 4, "List index out of bounds (4)"},
      {"no vertex block", cube3d + "1,2,3\n\n", 5, "List index out of bounds (5)"},
      {"face naming a missing vertex", cube3d + "1,2\n1,4\n\n1=0,0,0\n2=0,0,0\n3=0,0,0\n", 5,
       "face names vertex 4, but the object has 3 vertices"},
      {"vertex number 0 in a face", cube3d + "1,0\n\n1=0,0,0\n", 4, "vertex number 0 is outside 1..256"},
      {"vertex line beyond the block", cube3d + "1\n\n1=0,0,0\n5=1,1,1\n", 7, "vertex number 5 is outside 1..2"},
      {"too many points", manyPoints, 3, "more than 256 points in one object"},
  };
  for (const Case& c : cases) {
    // Every case rewrites the same bad.vec.
    const std::string path = WriteVec("bad.vec", c.text);
    TRandom random;
    TPolygon p;
    try {
      LoadVecFile(path, p, random);
      // Only TDataError is caught; any other exception escapes and fails the whole test.
      ADD_FAILURE() << c.what << ": loaded without error";
    } catch (const TDataError& e) {
      EXPECT_EQ(e.File, path) << c.what;
      EXPECT_EQ(e.Line, c.line) << c.what;
      EXPECT_EQ(e.Reason, c.reason) << c.what;
    }
  }
}

TEST(VecLoader, MoreThan256ObjectsAreRejected) {
  std::string text = "bounds=1,1\n";
  for (int j = 0; j < 257; ++j) text += "!\n2,2\n";
  const std::string path = WriteVec("many.vec", text);
  TRandom random;
  TPolygonArray letters;
  try {
    LoadVecArray(path, letters, random);
    ADD_FAILURE() << "257 objects loaded";
  } catch (const TDataError& e) {
    EXPECT_EQ(e.File, path);
    EXPECT_EQ(e.Line, 2 + 2 * 256);
    EXPECT_EQ(e.Reason, "more than 256 objects in one file");
  }
  // The array was empty before the call and stays empty when the load throws.
  EXPECT_TRUE(letters.empty());
}

}  // namespace
}  // namespace velmora
