// The show state: everything the scenes read and write, owned by the main form
// for the whole run. Touched by the main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "paletted/PalettedImage.h"
#include "pictures/Bitmap32.h"
#include "base/Random.h"
#include "base/Types.h"
#include "vectors/Vectors.h"

namespace velmora {

class TFxPlasma2;
class TFxPlasma3;
class TFxMandelbrot;
class TTextWriter;
class TFader;

// One letter slot of the vector scroller.
struct TScrollLetter {
  uint8_t Glyph = 0;  // 0 blank, 1..26 the letters a..z
  int32_t X = 0, Y = 0;
  int32_t SpinA = 0, SpinB = 0, SpinC = 0;
  int32_t DepthBias = 0;
  float Phase = 0;      // byte-angle units
  float PhaseStep = 0;  // 0.1 .. 3.0
};

struct TShowState {
  TShowState();
  ~TShowState();

  uint8_t SceneFlag = 0;  // 0 running, 1 next scene, 2 quit
  bool FadeMusic = false;
  std::unique_ptr<TFader> Fader;
  std::unique_ptr<TDXPalettedImage> FaderImage;  // the fader's cover image
  std::vector<uint8_t> PaletteList;
  int32_t PaletteListPos = 0;
  bool UsePlasma2 = true;
  std::unique_ptr<TFxPlasma2> Plasma2;
  std::unique_ptr<TFxPlasma3> Plasma3;
  std::unique_ptr<TFxMandelbrot> Mandelbrot;
  std::unique_ptr<TDXPalettedImage> MainImage;
  std::array<std::unique_ptr<TBitmap32>, 2> Overlays;
  uint8_t OverlayIndex = 0;
  std::unique_ptr<TBitmap32> Picture;
  uint8_t PictureMode = 0;
  int32_t PlasmaParam = 7;
  int32_t PaletteFadeLength = 0;
  int32_t PaletteCount = 0;
  std::vector<TPalette> Palettes;
  TPolygonArray Letters;
  TPolygon Cube;
  uint8_t Tick = 0;
  float FastPhase = 0;
  float Plasma3Phase = 0;
  int32_t FrameWidth = 0, FrameHeight = 0;
  int32_t HalfWidth = 0, HalfHeight = 0;
  std::unique_ptr<TTextWriter> Writer;
  std::string ExePath;   // the executable's folder, with a trailing separator
  std::string DataPath;  // the data folder, with a trailing separator
  std::array<float, 256> VolumeTable{};
  uint32_t Music = 0;
  std::vector<TScrollLetter> ScrollLetters;
  int32_t ScrollCounter = 0;
  int32_t ScrollPos = 0;
  std::string ScrollText;
  TExtended MandelShift = 0;
  TExtended Zoom = 0;
  TRandom Random;

  // The real path of a show file name such as "data\pal\pal_0.tpal": the part
  // after "data\" under DataPath, with the platform's separators.
  std::string DataFile(const std::string& showName) const;
};

// The three vector scene routines (one call per frame).
void DrawCubeOverlay(TShowState& s, int32_t x, int32_t y, uint8_t c);
void MandelVectorStep(TShowState& s);
void VectorScrollStep(TShowState& s);
// Shifts the inclusive rectangle (10, 10) .. (300, 190) of the frame one pixel left.
void ShiftRectLeft(TDXPalettedImage& image);

}  // namespace velmora
