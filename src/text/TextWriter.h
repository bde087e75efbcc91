// The text writer: a paletted image that shows a text file page by page, one
// line at a time, each letter travelling to its place. In rise mode (0) the
// letters float up from below the image, in slide mode (2) they come in from
// the right. A line "@" ends the page; a full page ends too. An ended page
// stays up while ShowLevel counts back to 0, then it is wiped and writing goes
// on at the top. After the last line the writer ends its page and stops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "paletted/PalettedImage.h"
#include "text/HFont.h"

namespace velmora {

// One letter of the current line. X and Y are the glyph's top-left pixel.
struct TLetter {
  int32_t Width = 0;   // of the glyph
  int32_t Glyph = 0;   // index in the writer's font
  float X = 0, Y = 0;  // current position
  int32_t SlowFrom = 0;  // Y (rise) or X (slide) at or below which it slows down
  int32_t DrawnX = 0, DrawnY = 0;  // where it was last drawn; wiped before the next drawing
  int32_t TargetX = 0;  // final X (slide mode)
  int32_t TargetY = 0;  // final Y
  float Speed = 0;      // pixels per step
  bool Moving = false;  // not yet arrived
};

class TTextWriter final : public TDXPalettedImage {
 public:
  // A page of the show is a few kilobytes; a larger text file is refused
  // before it is read.
  static constexpr uint64_t MaxTextFileBytes = 1u << 20;

  // Builds the writer and prepares its first line. Mode: 0 rise, 2 slide,
  // anything else moves nothing. Align: 0 centred, 2 right with a 25-pixel
  // margin, anything else left. The file names are real paths; an empty name
  // means no text or no font.
  //
  // A text file that cannot be opened throws TDataError naming it. A font
  // that does not load leaves the writer without glyphs (nothing is drawn,
  // lines still take their time) and prints one line on standard error with
  // the font file and the loader's reason.
  //
  // A text without lines, or an image too low for a single row, ends at once:
  // the first Step ends the (empty) page and returns true, later ones false.
  TTextWriter(int32_t width, int32_t height, uint8_t mode, uint8_t align, const std::string& textFileName,
              const std::string& fontFileName, uint8_t backColor, uint8_t frontColor);

  // One frame. Returns whether the writer was running when the call began:
  // true up to and including the step that wipes the final page, then false.
  bool Step();

  // 0..255: +1 on every travelling step, -1 on every step of a page end. The
  // frame composition mixes the writer in with weight min(3 * ShowLevel, 240).
  uint8_t ShowLevel = 0;
  // 0 letters travelling, 1 holding, 2 ending the page.
  uint8_t State = 0;
  // Steps move the letters and end the pages as always but draw nothing: for
  // counting how long a text takes without the cost of showing it.
  bool Unseen = false;

  // Read-only views of the writer's progress.
  const THFont& Font() const { return FFont; }
  const std::vector<std::string>& Lines() const { return FLines; }
  const std::vector<TLetter>& LineLetters() const { return FLineLetters; }
  int32_t LastLetter() const { return FLastLetter; }
  int32_t LineIndex() const { return FLineIndex; }
  int32_t RowIndex() const { return FRowIndex; }
  int32_t Direction() const { return FDirection; }
  int32_t SpaceGlyph() const { return FSpaceGlyph; }
  int32_t HoldCounter() const { return FHoldCounter; }
  bool BlankLine() const { return FBlankLine; }
  bool Finished() const { return FFinished; }
  bool Active() const { return FActive; }

 private:
  void PrepareLine(int32_t index);
  void NextLine();
  void EraseLetter(TLetter& letter);
  void DrawLetter(const TLetter& letter);
  void LandedAt(TLetter& letter);
  void RiseStep();
  void SlideStep();
  void EndPageStep();
  int32_t RowPitch() const { return FFont.Height + 3; }

  int32_t FDirection = 1;    // rise mode: 1 leftmost letter first, 0 rightmost first
  int32_t FSpaceGlyph = -1;  // glyph of " "; never drawn or wiped
  uint8_t FBackColor = 0;    // base of the pass one pixel right and below
  uint8_t FFrontColor = 0;   // base of the pass at the letter's position
  bool FFinished = false;    // the end of the text has been reached
  std::vector<TLetter> FLineLetters;
  uint8_t FMode = 0;
  uint8_t FAlign = 0;
  int32_t FLineIndex = 0;
  int32_t FRowIndex = 0;    // row of the next prepared line
  int32_t FLastLetter = -1;
  int32_t FSlideHold = 0;   // nothing changes it: a settled slide line moves on at once
  int32_t FHoldCounter = 0;
  std::vector<std::string> FLines;
  std::string FLineText;               // the current line, filtered and cut
  std::vector<int32_t> FLineWidths;    // its prefix widths
  THFont FFont;
  bool FActive = false;
  bool FBlankLine = false;
};

}  // namespace velmora
