// The text writer's line layout, letter movement and page handling.
#include "text/TextWriter.h"

#include <algorithm>
#include <iostream>
#include <iterator>
#include <new>

#include "base/Error.h"
#include "base/Quote.h"
#include "platform/Os.h"
#include "base/Types.h"

namespace velmora {

namespace {

// Lines end at CR, LF or CR LF; a line break at the very end starts no new
// line; a zero byte ends the text.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  const size_t end = std::min(text.find('\0'), text.size());
  size_t at = 0;
  while (at < end) {
    size_t stop = at;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    lines.emplace_back(text, at, stop - at);
    if (stop < end) stop += (text[stop] == '\r' && stop + 1 < end && text[stop + 1] == '\n') ? 2 : 1;
    at = stop;
  }
  return lines;
}

std::vector<std::string> LoadLines(const std::string& fileName) try {
  const uint64_t limit = TTextWriter::MaxTextFileBytes;
  const os::TFileContents file = os::ReadDataFile(fileName, limit);
  switch (file.Status) {
    case os::TReadStatus::Ok: break;
    case os::TReadStatus::NotFound: throw TDataError(fileName, 0, "The text file cannot be opened.");
    case os::TReadStatus::TooLarge: throw TDataError(fileName, 0, os::ReadFailureText(file, limit, "a text page"));
    case os::TReadStatus::ReadFailed: throw TDataError(fileName, 0, "The text file cannot be read: " + file.Reason);
    default: throw TDataError(fileName, 0, "The text file cannot be opened: " + os::ReadFailureText(file, limit, {}));
  }
  return SplitLines(std::string(WithoutByteOrderMark(file.Data)));
} catch (const std::bad_alloc&) {
  throw OutOfMemoryLoading(fileName);
}

bool IsBlank(const std::string& line) {
  return std::all_of(line.begin(), line.end(), [](char ch) { return uint8_t(ch) <= 32; });
}

}  // namespace

TTextWriter::TTextWriter(int32_t width, int32_t height, uint8_t mode, uint8_t align,
                         const std::string& textFileName, const std::string& fontFileName, uint8_t backColor,
                         uint8_t frontColor)
    : TDXPalettedImage(width, height, NoTransparency) {
  if (!fontFileName.empty()) {
    const std::string error = FFont.LoadFromFile(fontFileName);
    // The show goes on without text, but a broken install should say why.
    if (!error.empty()) std::cerr << "Font " << PathText(fontFileName) << " not loaded: " << error << std::endl;
  }
  FFont.Spacing = uint8_t(FFont.Spacing + 1);
  FMode = mode;
  FAlign = align;
  if (!textFileName.empty()) FLines = LoadLines(textFileName);
  // The line buffers take the longest line now, so that no step allocates.
  size_t longest = 1;
  for (const std::string& l : FLines) longest = std::max(longest, l.size());
  FLineText.reserve(longest);
  FLineWidths.reserve(longest + 1);
  FLineLetters.reserve(longest);
  FDirection = 1;
  FSpaceGlyph = FFont.GlyphIndex(' ');
  State = 0;
  ShowLevel = 0;
  FRowIndex = 0;
  // The first line is prepared without advancing the row, so the line after
  // it lands on row 0 as well.
  PrepareLine(0);
  FBackColor = backColor;
  FFrontColor = frontColor;
  FActive = true;
}

void TTextWriter::PrepareLine(int32_t index) {
  const int32_t lineCount = int32_t(std::min<size_t>(FLines.size(), INT32_MAX));
  if (index >= lineCount || index < 0) index = 0;
  FLineIndex = index;
  if (lineCount == 0) {
    // Nothing to write: end the empty page and stop.
    FLineLetters.clear();
    FLastLetter = -1;
    State = 2;
    FFinished = true;
    return;
  }

  const int32_t rowTop = RowPitch() * FRowIndex;
  const std::string& source = FLines[size_t(index)];
  const bool noRoom = Height - FFont.Height - 3 <= rowTop;
  if (noRoom || source == "@") {
    if (source == "@") ++FLineIndex;  // the marker is consumed
    State = 2;
    // Not even row 0 fits: every line would end its page at once, forever.
    if (noRoom && FRowIndex == 0) FFinished = true;
    return;
  }

  // Work buffers kept between lines, so that a new line allocates nothing
  // once the longest line has been seen.
  std::string& line = FLineText;
  FFont.FilterText(source, line);
  FBlankLine = IsBlank(line);
  if (line.empty()) line.assign(1, ' ');
  else FDirection = 1 - FDirection;

  // Cut the line from its end until it is narrower than the image.
  const int32_t limit = Width - FFont.Spacing;
  std::vector<int32_t>& widths = FLineWidths;
  FFont.PrefixWidths(line, widths);
  size_t length = line.size();
  while (length > 0 && widths[length] >= limit) --length;
  line.resize(length);
  const int32_t lineWidth = widths[length];

  FLastLetter = int32_t(line.size()) - 1;
  int32_t x0;
  if (FAlign == 0) x0 = std::max(Width / 2 - lineWidth / 2, 0);
  else if (FAlign == 2) x0 = std::max(Width - lineWidth - 25, 0);
  else x0 = 0;

  auto glyphOf = [this](char ch) { return std::max(FFont.GlyphIndex(ch), 0); };
  auto widthOf = [this](int32_t glyph) {
    return size_t(glyph) < FFont.Glyphs.size() ? FFont.Glyphs[size_t(glyph)].Width : 0;
  };
  auto advance = [this](int32_t x, int32_t glyphWidth) {
    return int32_t(std::min<int64_t>(int64_t(x) + glyphWidth + FFont.Spacing, int64_t(Width) - 1));
  };

  if (FMode == 0) {
    FLineLetters.assign(line.size(), TLetter{});
    for (int32_t k = 0; k <= FLastLetter; ++k) {
      TLetter& letter = FLineLetters[size_t(k)];
      const int32_t j = FDirection == 1 ? k : FLastLetter - k;
      letter.Glyph = glyphOf(line[size_t(k)]);
      letter.X = float(x0);
      // Below the image, one glyph height further down per later arrival.
      letter.Y = float(int64_t(j + 1) * FFont.Height + Height);
      letter.TargetY = rowTop;
      letter.SlowFrom = letter.TargetY + 60;
      letter.Width = widthOf(letter.Glyph);
      x0 = advance(x0, letter.Width);
      letter.DrawnX = RoundHalfEven(letter.X);
      letter.DrawnY = RoundHalfEven(letter.Y);
      letter.Speed = 5.0f;
      letter.Moving = true;
    }
  } else if (FMode == 2) {
    if (FBlankLine) {
      FLineLetters.clear();
      FLastLetter = -1;  // the line passes at once
      return;
    }
    FLineLetters.assign(line.size(), TLetter{});
    for (int32_t k = 0; k <= FLastLetter; ++k) {
      TLetter& letter = FLineLetters[size_t(k)];
      letter.Glyph = glyphOf(line[size_t(k)]);
      letter.TargetX = x0;
      // Right of the image, later letters further out.
      letter.X = float(x0 * (TExtended(1.0L) + TExtended(0.07L) * k) + Width);
      letter.Y = float(rowTop);
      letter.TargetY = rowTop;
      letter.Width = widthOf(letter.Glyph);
      x0 = advance(x0, letter.Width);
      letter.DrawnX = RoundHalfEven(letter.X);
      letter.DrawnY = RoundHalfEven(letter.Y);
      letter.SlowFrom = letter.TargetX + 160;
      letter.Speed = 8.0f;
      letter.Moving = true;
    }
  } else {
    // Other modes place nothing.
    FLineLetters.assign(line.size(), TLetter{});
  }
}

void TTextWriter::NextLine() {
  FHoldCounter = 0;
  ++FLineIndex;
  if (FLineIndex < int32_t(FLines.size())) {
    State = 0;
  } else {
    FLineIndex = 0;
    State = 2;
    FFinished = true;
  }
  PrepareLine(FLineIndex);
  ++FRowIndex;
}

void TTextWriter::EraseLetter(TLetter& letter) {
  if (letter.Glyph == FSpaceGlyph || !((TExtended)letter.X < Width)) return;
  if (Unseen) {
    letter.DrawnX = Trunc(letter.X);
    letter.DrawnY = Trunc(letter.Y);
    return;
  }
  // The box covers the glyph and the back pass one pixel right and below.
  const int64_t left = std::max<int64_t>(letter.DrawnX, 0);
  const int64_t top = std::max<int64_t>(letter.DrawnY, 0);
  const int64_t right = std::min<int64_t>(int64_t(letter.DrawnX) + letter.Width + 1, Width);
  const int64_t bottom = std::min<int64_t>(int64_t(letter.DrawnY) + FFont.Height + 1, Height);
  if (left < right && top < bottom)
    FillRect(TRect{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)}, 0);
  letter.DrawnX = Trunc(letter.X);
  letter.DrawnY = Trunc(letter.Y);
}

void TTextWriter::DrawLetter(const TLetter& letter) {
  if (Unseen || letter.Glyph == FSpaceGlyph || !((TExtended)letter.X < Width)) return;
  const int32_t x = Trunc(letter.X), y = Trunc(letter.Y);
  FFont.DrawGlyph(*this, x + 1, y + 1, letter.Glyph, FBackColor, 1);
  if (FFrontColor != FBackColor) FFont.DrawGlyph(*this, x, y, letter.Glyph, FFrontColor, 1);
}

// A landed letter was last drawn at its target, not where its final move
// overshot to. Slide mode wipes every letter's box again on the next step; a
// box left at the overshoot would take the last column of the neighbour's
// shadow with it.
void TTextWriter::LandedAt(TLetter& letter) {
  letter.DrawnX = Trunc(letter.X);
  letter.DrawnY = Trunc(letter.Y);
}

bool TTextWriter::Step() {
  const bool wasActive = FActive;
  if (!wasActive) return false;
  if (FMode == 0) RiseStep();
  else if (FMode == 2) SlideStep();
  return wasActive;
}

// Speed, X and Y are 32-bit floats; the constants are applied in extended
// precision and each result is rounded to a float when stored. A step that no
// longer moves a letter (its speed has run down to almost nothing far from the
// origin, where a float cannot take so small a change) lands it: it would
// otherwise hang there for ever.
void TTextWriter::RiseStep() {
  if (State == 1) {
    if (++FHoldCounter > 30) NextLine();
    return;
  }
  if (State == 2) {
    EndPageStep();
    return;
  }
  if (State != 0) return;
  if (ShowLevel < 255) ++ShowLevel;
  int32_t count = 0;
  const size_t n = std::min(size_t(FLastLetter + 1), FLineLetters.size());
  for (size_t i = 0; i < n; ++i) {
    TLetter& letter = FLineLetters[i];
    if (!letter.Moving) continue;
    ++count;
    EraseLetter(letter);
    DrawLetter(letter);  // where it stood at the start of this step
    bool stalled = false;
    if ((TExtended)letter.Y > letter.TargetY) {
      const float before = letter.Y;
      letter.Y = float((TExtended)letter.Y - letter.Speed);
      stalled = letter.Y == before;
      if ((TExtended)letter.Y <= letter.SlowFrom && (TExtended)letter.Speed > TExtended(0.2L))
        letter.Speed = float((TExtended)letter.Speed - TExtended(0.2L));
    }
    if ((TExtended)letter.Y <= letter.TargetY || stalled) {
      EraseLetter(letter);
      letter.Y = float(letter.TargetY);
      letter.Moving = false;
      DrawLetter(letter);
      LandedAt(letter);
    }
  }
  if (count == 0) {
    FHoldCounter = 0;
    State = 1;
  }
}

void TTextWriter::SlideStep() {
  if (State == 1) {
    if (++FHoldCounter > FSlideHold) NextLine();
    return;
  }
  if (State == 2) {
    EndPageStep();
    return;
  }
  if (State != 0) return;
  if (ShowLevel < 255) ++ShowLevel;
  int32_t count = 0;
  const size_t n = std::min(size_t(FLastLetter + 1), FLineLetters.size());
  for (size_t i = 0; i < n; ++i) {
    TLetter& letter = FLineLetters[i];
    EraseLetter(letter);
    DrawLetter(letter);  // every letter, travelling or not
    if (!letter.Moving) continue;
    ++count;
    bool stalled = false;
    if ((TExtended)letter.X > letter.TargetX) {
      const float before = letter.X;
      letter.X = float((TExtended)letter.X - letter.Speed);
      stalled = letter.X == before;
      if ((TExtended)letter.X <= letter.SlowFrom && (TExtended)letter.Speed >= TExtended(0.4L))
        letter.Speed = float((TExtended)letter.Speed - TExtended(0.2L));
    }
    if ((TExtended)letter.X <= letter.TargetX || stalled) {
      EraseLetter(letter);
      letter.X = float(letter.TargetX);
      letter.Moving = false;
      DrawLetter(letter);
      LandedAt(letter);
    }
  }
  if (count == 0) {
    FHoldCounter = 0;
    State = 1;
  }
}

// The page stays up while ShowLevel runs back to 0; then it is wiped and the
// line that did not fit (or the one after a consumed "@") starts the next.
void TTextWriter::EndPageStep() {
  if (ShowLevel > 0) {
    --ShowLevel;
    return;
  }
  FRowIndex = 0;
  FHoldCounter = 0;
  Clear(0);
  --FLineIndex;
  if (FFinished) FActive = false;
  else NextLine();
}

}  // namespace velmora
