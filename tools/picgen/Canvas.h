// A small floating-point drawing surface for the scene pictures: coverage
// masks from FreeType text and antialiased lines, blur for soft shadows, and
// straight-alpha compositing. Values are 0..1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace velmora::picgen {

struct TRgb {
  float R = 0, G = 0, B = 0;
};

// Coverage of each pixel, 0..1.
class TMask {
 public:
  TMask(int width, int height) : Width(width), Height(height), Cover(size_t(width) * size_t(height), 0.f) {}
  float& At(int x, int y) { return Cover[size_t(y) * size_t(Width) + size_t(x)]; }
  float At(int x, int y) const { return Cover[size_t(y) * size_t(Width) + size_t(x)]; }
  // Adds coverage, saturating at 1.
  void Add(int x, int y, float v);
  // Three box passes of the given radius in each direction, close to a Gaussian.
  TMask Blurred(int radius) const;
  // Every value times `factor`, clamped to 0..1.
  TMask Scaled(float factor) const;
  // Shifted by (dx, dy); what moves in is 0.
  TMask Shifted(int dx, int dy) const;

  int Width, Height;
  std::vector<float> Cover;
};

// Renders text with FreeType into `mask`, pen starting at (x, baseline).
// Text is UTF-32 so that a superscript or other non-ASCII glyph can be used.
// Returns the pen's x after the text. Throws std::runtime_error on a bad font.
float DrawText(TMask& mask, const std::string& fontFile, float pixelSize, const std::u32string& text, float x,
               float baseline, float tracking = 0);
// Width of the text as DrawText would lay it out.
float TextWidth(const std::string& fontFile, float pixelSize, const std::u32string& text, float tracking = 0);

// An antialiased line segment of the given width.
void DrawLine(TMask& mask, float x0, float y0, float x1, float y1, float width);

// A picture with straight (not premultiplied) alpha.
class TCanvas {
 public:
  TCanvas(int width, int height) : Width(width), Height(height), Pixels(size_t(width) * size_t(height)) {}
  // Paints colour(x, y) over the canvas with weight mask * opacity ("over").
  void Paint(const TMask& mask, const std::function<TRgb(int x, int y)>& colour, float opacity = 1);
  void Paint(const TMask& mask, TRgb colour, float opacity = 1) {
    Paint(mask, [colour](int, int) { return colour; }, opacity);
  }

  struct TPixel {
    TRgb C;
    float A = 0;
  };
  int Width, Height;
  std::vector<TPixel> Pixels;
};

// 0xRRGGBB to a colour.
TRgb Hex(uint32_t rgb);
// Linear mix of two colours, t 0..1.
TRgb Mix(TRgb a, TRgb b, float t);

}  // namespace velmora::picgen
