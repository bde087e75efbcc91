// Composition of each frame on the back surface: the overlay with the scene
// picture, the text page and the fade cover mixed over it, and a black frame
// line around it all.
#include <algorithm>
#include <cstring>

#include "show/Demo.h"
#include "show/Fader.h"
#include "text/TextWriter.h"

namespace velmora {

void TForm1::FX_RenderToScreen() {
  TBitmap32& overlay = *S.Overlays[S.OverlayIndex];
  const TBitmap32& picture = *S.Picture;
  if (S.PictureMode <= 4 && !picture.Empty()) {
    const int32_t ow = overlay.Width(), oh = overlay.Height();
    const int32_t pw = picture.Width(), ph = picture.Height();
    int32_t x = 0, y = 0;
    switch (S.PictureMode) {
      case 0: x = ow / 2 - pw / 2; y = oh / 2 - ph / 2; break;
      case 1: x = 0; y = 0; break;
      case 2: x = ow - pw; y = 0; break;
      case 3: x = 0; y = oh - ph; break;
      case 4: x = ow - pw; y = oh - ph; break;
    }
    picture.DrawTo(overlay, x, y);
  }

  TDXDraw& dx = P.Display;
  Bitmap32_Render(overlay, dx, TRect{0, 0, 320, 200});
  S.OverlayIndex = uint8_t(1 - S.OverlayIndex);

  if (S.Writer) {
    const TTextWriter& w = *S.Writer;
    const uint8_t alpha = uint8_t(std::min(3 * int32_t(w.ShowLevel), 240));
    w.DrawBlend(dx, TRect{15, 20, 320, w.Height + 40}, alpha);
  }
  if (S.Fader->Level > 0)
    S.Fader->Image->DrawBlend(dx, TRect{0, 0, 320, 200}, uint8_t(S.Fader->Level));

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
