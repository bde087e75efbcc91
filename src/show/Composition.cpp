// Composition of each frame on the back surface: the overlay with the scene
// picture, the text page and the fade cover mixed over it, and a black frame
// line around it all.
#include "show/Composition.h"

#include <algorithm>
#include <cstring>

#include "show/Demo.h"
#include "show/Fader.h"
#include "text/TextWriter.h"

namespace velmora {

namespace {

// The picture's top-left corner on a w x h overlay for picture modes 0..4:
// centred, then the four corners.
void PicturePosition(uint8_t mode, int32_t w, int32_t h, const TBitmap32& picture, int32_t& x, int32_t& y) {
  const int32_t pw = picture.Width(), ph = picture.Height();
  x = 0, y = 0;
  switch (mode) {
    case 0: x = w / 2 - pw / 2; y = h / 2 - ph / 2; break;
    case 1: x = 0; y = 0; break;
    case 2: x = w - pw; y = 0; break;
    case 3: x = 0; y = h - ph; break;
    case 4: x = w - pw; y = h - ph; break;
  }
}

// The full-frame rectangle that the overlay is copied into, all but its
// last row.
constexpr TRect WholeFrame{0, 0, 320, 200};

}  // namespace

void TForm1::FX_RenderToScreen() {
  TBitmap32& overlay = *S.Overlays[S.OverlayIndex];
  const TBitmap32& picture = *S.Picture;
  if (S.PictureMode <= 4 && !picture.Empty()) {
    int32_t x = 0, y = 0;
    PicturePosition(S.PictureMode, overlay.Width(), overlay.Height(), picture, x, y);
    picture.DrawTo(overlay, x, y);
  }

  TDXDraw& dx = P.Display;
  Bitmap32_Render(overlay, dx, WholeFrame);
  S.OverlayIndex = uint8_t(1 - S.OverlayIndex);
  DrawFrameCovers(S, dx);
}

bool ComposeFromMainImage(TShowState& s, TDXDraw& display, const TPalette& palette) {
  if (!display.CanDraw()) return false;
  TColor32* surface = display.Lock();
  if (!surface) return false;
  const TPalettedImage& image = *s.MainImage;
  // The overlay would have the image's size after the lookup.
  TBitmap32& overlay = *s.Overlays[s.OverlayIndex];
  if (overlay.Width() != image.Width || overlay.Height() != image.Height) overlay.SetSize(image.Width, image.Height);

  // What Bitmap32_Render copies of an overlay of that size: its first
  // min(height, 200) - 1 rows that lie on the surface, and as many columns as
  // the rectangle, the overlay and the surface all have.
  const int32_t sw = display.SurfaceWidth(), sh = display.SurfaceHeight();
  const int32_t rows =
      std::max(0, std::min(std::min(image.Height, WholeFrame.Bottom - WholeFrame.Top) - 1, sh - WholeFrame.Top));
  const int32_t columns = std::min({WholeFrame.Right - WholeFrame.Left, image.Width, sw - WholeFrame.Left});
  if (rows > 0 && columns > 0) {
    TColor32* origin = surface + WholeFrame.Left + int64_t(sw) * WholeFrame.Top;
    image.CopyRowsToPixels(origin, sw, rows, columns, palette);
    const TBitmap32& picture = *s.Picture;
    if (s.PictureMode <= 4 && !picture.Empty()) {
      int32_t x = 0, y = 0;
      PicturePosition(s.PictureMode, image.Width, image.Height, picture, x, y);
      picture.DrawToPixels(origin, columns, rows, sw, x, y);
    }
  }
  display.Unlock();
  s.OverlayIndex = uint8_t(1 - s.OverlayIndex);
  DrawFrameCovers(s, display);
  return true;
}

void DrawFrameCovers(TShowState& s, TDXDraw& dx) {
  if (s.Writer) {
    const TTextWriter& w = *s.Writer;
    const uint8_t alpha = uint8_t(std::min(3 * int32_t(w.ShowLevel), 240));
    w.DrawBlend(dx, TRect{15, 20, 320, w.Height + 40}, alpha);
  }
  if (s.Fader->Level > 0) s.Fader->Image->DrawBlend(dx, WholeFrame, uint8_t(s.Fader->Level));

  TCanvas& canvas = dx.Canvas();
  canvas.FrameRect(TRect{0, 0, dx.SurfaceWidth(), dx.SurfaceHeight() - 1});
  canvas.Release();
}

void TForm1::Bitmap32_Render(const TBitmap32& Bitmap, TDXDraw& Display, const TRect& Rect) {
  if (!Display.CanDraw()) return;
  TColor32* s = Display.Lock();
  if (!s) return;
  const int32_t sw = Display.SurfaceWidth(), sh = Display.SurfaceHeight();
  const int32_t n = std::min(Bitmap.Height(), Rect.Bottom - Rect.Top);
  // Columns always start at the bitmap's column 0; the copy is kept inside
  // both the bitmap's rows and the surface's.
  const int32_t count = std::min({Rect.Right - Rect.Left, Bitmap.Width(), sw - Rect.Left});
  // n - 1 rows: the rectangle's last row keeps what it held.
  for (int32_t y = 0; y < n - 1 && count > 0 && Rect.Left >= 0; ++y) {
    const int32_t row = Rect.Top + y;
    if (row < 0 || row >= sh) continue;
    std::memcpy(s + Rect.Left + int64_t(sw) * row, Bitmap.PixelPtr(0, y), size_t(count) * sizeof(TColor32));
  }
  Display.Unlock();
}

}  // namespace velmora
