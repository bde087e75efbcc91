// The text writer: line layout, rows and pages, letter travel, and the end of
// the text, with a font and texts built by the test.
#include <gtest/gtest.h>

#include <memory>

#include "base/Error.h"
#include "text/HftFixture.h"
#include "text/TextWriter.h"

namespace velmora {
namespace {

using fixture::SimpleFont;
using fixture::TTempFile;

constexpr uint8_t Rise = 0, Slide = 2;
constexpr uint8_t Centred = 0, Left = 1, Right = 2;

// Height 16; 'A' 5 wide, 'B' 6, 'W' 101, ' ' 4; spacing 0 in the file, so
// the writer lays letters out 1 pixel apart.
const std::string& Font16() {
  static const std::string bytes = SimpleFont(16, "ABW ", {5, 6, 101, 4});
  return bytes;
}

struct TWriterFixture {
  TWriterFixture(const std::string& text, uint8_t mode, uint8_t align = Left, int32_t height = 160,
                 const std::string& font = Font16(), uint8_t back = 0, uint8_t front = 20)
      : TextFile(text), FontFile(font),
        Writer(std::make_unique<TTextWriter>(319, height, mode, align, TextFile.Path, FontFile.Path, back, front)) {}
  TTempFile TextFile;
  TTempFile FontFile;
  std::unique_ptr<TTextWriter> Writer;
};

std::string Lines(int count, const std::string& line) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// Steps the writer to its end and records where each line was placed
// ("L<line>@<row top>") and every wipe of a page ("page").
std::vector<std::string> PlacementLog(TTextWriter& w) {
  std::vector<std::string> log;
  auto placed = [&] {
    std::string entry = "L";
    entry.append(std::to_string(w.LineIndex())).append("@").append(std::to_string(w.LineLetters()[0].TargetY));
    log.push_back(entry);
  };
  if (w.State == 0) placed();
  for (int guard = 0; guard < 100000 && w.Active(); ++guard) {
    const uint8_t before = w.State;
    const bool wipe = before == 2 && w.ShowLevel == 0;
    w.Step();
    if (wipe) log.push_back("page");
    if (w.State == 0 && (before != 0 || wipe)) placed();
  }
  EXPECT_FALSE(w.Active()) << "the writer ends";
  return log;
}

TEST(TextWriter, RowsAndPages) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"the first line and the next share row 0", "A\nB\nA\n", {"L0@0", "L1@0", "L2@19", "page"}},
      {"a leading @ puts the first line alone on row 0", "@\nA\nB\n", {"page", "L1@0", "L2@19", "page"}},
      {"@ ends a page with rows free", "A\nB\n@\nA\n", {"L0@0", "L1@0", "page", "L3@0", "page"}},
      // 160 high, 16-pixel font: rows 19 apart, tops below 141 fit, so rows 0..7.
      {"a fresh page holds eight rows", "@\n" + Lines(10, "A"),
       {"page", "L1@0", "L2@19", "L3@38", "L4@57", "L5@76", "L6@95", "L7@114", "L8@133", "page", "L9@0",
        "L10@19", "page"}},
      {"the first page holds nine lines on eight rows", Lines(10, "A"),
       {"L0@0", "L1@0", "L2@19", "L3@38", "L4@57", "L5@76", "L6@95", "L7@114", "L8@133", "page", "L9@0",
        "page"}},
  };
  for (const Case& c : cases)
    for (uint8_t mode : {Slide, Rise}) {
      TWriterFixture f(c.text, mode);
      EXPECT_EQ(PlacementLog(*f.Writer), c.log) << c.name << ", mode " << int(mode);
    }
}

TEST(TextWriter, TextFileLines) {
  TWriterFixture f(std::string("A\r\nB\rAB\n\nW\0A\nB", 15), Slide);
  EXPECT_EQ(f.Writer->Lines(), (std::vector<std::string>{"A", "B", "AB", "", "W"}))
      << "CR, LF and CR LF end lines; a zero byte ends the text";
  TWriterFixture g("A\n\n", Slide);
  EXPECT_EQ(g.Writer->Lines(), (std::vector<std::string>{"A", ""})) << "a final line break adds no line";
}

TEST(TextWriter, RiseStartsBelowTheImageInArrivalOrder) {
  TWriterFixture f("AB\nAB\n", Rise, Left);
  TTextWriter& w = *f.Writer;
  // The first visible line flips Direction to 0: the rightmost letter comes first.
  ASSERT_EQ(w.Direction(), 0);
  ASSERT_EQ(w.LastLetter(), 1);
  EXPECT_EQ(w.LineLetters()[0].Y, 160 + 2 * 16);
  EXPECT_EQ(w.LineLetters()[1].Y, 160 + 16);
  EXPECT_EQ(w.LineLetters()[0].X, 0);
  EXPECT_EQ(w.LineLetters()[1].X, 5 + 1);
  while (w.LineIndex() == 0) w.Step();
  ASSERT_EQ(w.Direction(), 1);
  EXPECT_EQ(w.LineLetters()[0].Y, 160 + 16);
  EXPECT_EQ(w.LineLetters()[1].Y, 160 + 2 * 16);
}

TEST(TextWriter, AlignmentStarts) {
  struct Case {
    uint8_t align;
    std::string line;
    float x0;
    int32_t lastLetter;
  };
  const Case cases[] = {
      {Centred, "W", 159 - 50, 0},  // 101 pixels in 319
      {Right, "W", 319 - 101 - 25, 0},
      {Left, "W", 0, 0},
      {7, "W", 0, 0},                // unknown alignments act as left
      {Right, "WWW", 0, 2},          // 305 pixels: no room for the margin
      {Right, "WWWW", 0, 2},         // 407 pixels: cut to fit
      {Centred, "WWWW", 159 - 152, 2},
  };
  for (const Case& c : cases)
    for (uint8_t mode : {Rise, Slide}) {
      TWriterFixture f(c.line + "\n", mode, c.align);
      const TTextWriter& w = *f.Writer;
      ASSERT_EQ(w.LastLetter(), c.lastLetter) << c.line;
      const float x0 = mode == Rise ? w.LineLetters()[0].X : float(w.LineLetters()[0].TargetX);
      EXPECT_EQ(x0, c.x0) << c.line << " align " << int(c.align) << " mode " << int(mode);
    }
}

// What a settled line must look like: each letter's back pass one pixel right
// and below, its front pass on top, nothing else.
std::vector<uint8_t> SettledPicture(const TTextWriter& w, uint8_t back, uint8_t front) {
  TPalettedImage expected(w.Width, w.Height, NoTransparency);
  for (const TLetter& l : w.LineLetters()) {
    if (l.Glyph == w.SpaceGlyph()) continue;
    w.Font().DrawGlyph(expected, Trunc(l.X) + 1, Trunc(l.Y) + 1, l.Glyph, back, 1);
    if (front != back) w.Font().DrawGlyph(expected, Trunc(l.X), Trunc(l.Y), l.Glyph, front, 1);
  }
  return expected.Bits;
}

TEST(TextWriter, LettersLandCleanly) {
  struct Case {
    uint8_t mode, align, back, front;
  };
  const Case cases[] = {{Rise, Right, 0, 20}, {Slide, Right, 20, 0}, {Rise, Centred, 40, 40},
                        {Slide, Left, 40, 40}};
  for (const Case& c : cases) {
    TWriterFixture f("@\nAB WBA\nBA A\n", c.mode, c.align, 160, Font16(), c.back, c.front);
    TTextWriter& w = *f.Writer;
    int lines = 0;
    for (int guard = 0; guard < 10000 && lines < 2; ++guard) {
      const uint8_t before = w.State;
      w.Step();
      if (before == 0 && w.State == 1) {
        ++lines;
        for (const TLetter& l : w.LineLetters()) {
          EXPECT_FALSE(l.Moving);
          EXPECT_EQ(l.Y, float(l.TargetY));
        }
        // Line 2 sits on row 1 below line 1, so only its own row is compared.
        std::vector<uint8_t> got = w.Bits, want = SettledPicture(w, c.back, c.front);
        const size_t top = size_t(w.LineLetters()[0].TargetY) * size_t(w.Width);
        if (lines == 2) {
          std::fill(got.begin(), got.begin() + top, 0);
          std::fill(want.begin(), want.begin() + top, 0);
        }
        EXPECT_EQ(got, want) << "line " << lines << " mode " << int(c.mode) << " colours " << int(c.back)
                             << "/" << int(c.front);
      }
    }
    EXPECT_EQ(lines, 2);
  }
}

TEST(TextWriter, BlankLines) {
  // Rise: a line of spaces travels and holds like any other but draws nothing.
  {
    TWriterFixture f("@\nA\n   \nB\n", Rise);
    TTextWriter& w = *f.Writer;
    int32_t direction = -1;
    while (w.LineIndex() != 2) {
      direction = w.Direction();
      w.Step();
    }
    const std::vector<uint8_t> page = w.Bits;
    EXPECT_TRUE(w.BlankLine());
    EXPECT_EQ(w.Direction(), 1 - direction) << "spaces the font has count as a line of letters";
    int steps = 0, travelling = 0;
    while (w.LineIndex() == 2) {
      travelling += w.State == 0;
      w.Step();
      ++steps;
      ASSERT_EQ(w.Bits, page) << "step " << steps;
    }
    EXPECT_GT(travelling, 1);
    EXPECT_EQ(steps, travelling + 31);
  }
  // Slide: one travelling step and one holding step, nothing drawn.
  {
    TWriterFixture f("@\nA\n   \nB\n", Slide);
    TTextWriter& w = *f.Writer;
    while (w.LineIndex() != 2) w.Step();
    const std::vector<uint8_t> page = w.Bits;
    EXPECT_EQ(w.LastLetter(), -1);
    int steps = 0;
    while (w.LineIndex() == 2) {
      w.Step();
      ++steps;
    }
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(w.Bits, page);
  }
  // A font without " ": a line that filters to nothing becomes one blank drawn
  // with glyph 0.
  {
    TWriterFixture f("???\n", Rise, Left, 160, SimpleFont(16, "AB", {5, 6}));
    EXPECT_EQ(f.Writer->SpaceGlyph(), -1);
    ASSERT_EQ(f.Writer->LastLetter(), 0);
    EXPECT_EQ(f.Writer->LineLetters()[0].Glyph, 0);
  }
}

TEST(TextWriter, StepIsTrueOnceMoreAfterTheLastPage) {
  for (uint8_t mode : {Rise, Slide}) {
    TWriterFixture f("AB\nBA\n", mode);
    TTextWriter& w = *f.Writer;
    int travelling = 0, ending = 0;
    while (!(w.State == 2 && w.ShowLevel == 0 && w.Finished())) {
      travelling += w.State == 0;
      ending += w.State == 2;
      ASSERT_TRUE(w.Step());
      ASSERT_LT(travelling, 10000);
    }
    EXPECT_EQ(ending, travelling) << "the page stays up as long as it took to build";
    EXPECT_TRUE(w.Step()) << "the step that wipes the last page";
    EXPECT_FALSE(w.Active());
    EXPECT_EQ(w.Bits, std::vector<uint8_t>(w.Bits.size(), 0));
    EXPECT_FALSE(w.Step());
    EXPECT_FALSE(w.Step());
  }
}

TEST(TextWriter, EndsAtOnceWithNothingToShow) {
  struct Case {
    const char* name;
    std::string text;
    int32_t height;
  };
  const Case cases[] = {
      {"empty text", "", 160},
      {"a zero byte first", std::string("\0A\n", 3), 160},
      {"image too low for a row", "A\nB\n", 19},
  };
  for (const Case& c : cases)
    for (uint8_t mode : {Rise, Slide}) {
      TWriterFixture f(c.text, mode, Left, c.height);
      EXPECT_TRUE(f.Writer->Step()) << c.name;
      EXPECT_FALSE(f.Writer->Step()) << c.name;
    }
  // One pixel more and the row fits.
  TWriterFixture f("A\n", Slide, Left, 20);
  EXPECT_EQ(PlacementLog(*f.Writer), (std::vector<std::string>{"L0@0", "page"}));
}

TEST(TextWriter, LettersArriveInTallImages) {
  // In a 258-pixel image a rising letter bound for row 11 would run its speed
  // down to almost nothing just short of its target and never get there.
  TWriterFixture f(Lines(14, "AB"), Rise, Left, 258);
  int steps = 0;
  while (f.Writer->Step() && steps < 100000) ++steps;
  EXPECT_LT(steps, 100000);
}

TEST(TextWriter, MissingFiles) {
  fixture::TTempFile font(Font16());
  const std::string missing = "/nonexistent/velmora/otter";
  try {
    TTextWriter w(319, 160, Rise, Right, missing, font.Path, 0, 20);
    ADD_FAILURE() << "a missing text is an error";
  } catch (const TDataError& e) {
    EXPECT_EQ(e.File, missing);
  }

  // A font that does not load: one line on standard error, and the text still
  // takes its time without drawing anything.
  fixture::TTempFile text("AB\n");
  testing::internal::CaptureStderr();
  TTextWriter w(319, 160, Rise, Right, text.Path, "/nonexistent/velmora/font.hft", 0, 20);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("/nonexistent/velmora/font.hft"), std::string::npos) << err;
  EXPECT_NE(err.find("Invalid file header."), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  int steps = 0;
  while (w.Step()) ++steps;
  EXPECT_GT(steps, 31);
  EXPECT_EQ(w.Bits, std::vector<uint8_t>(w.Bits.size(), 0));
}

}  // namespace
}  // namespace velmora
