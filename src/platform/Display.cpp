// The display control's surface, locks, canvas and flip bookkeeping, and
// the rule for leaving late pictures unshown.
#include "platform/Display.h"

#include <algorithm>

namespace velmora {

void TCanvas::FrameRect(const TRect& r) {
  if (Brush.Style == TBrushStyle::bsClear) return;
  TColor32* s = Owner.Lock();
  if (!s) return;
  const int32_t w = Owner.SurfaceWidth(), h = Owner.SurfaceHeight();
  // A colour reference 0x00BBGGRR becomes an opaque surface pixel.
  const TColor32 c = Color32(uint8_t(Brush.Color), uint8_t(Brush.Color >> 8), uint8_t(Brush.Color >> 16));
  // Every pixel of the outline gets the same colour, so each of its four
  // lines is clipped to the surface once and filled.
  if (r.Right > r.Left && r.Bottom > r.Top) {
    const int32_t left = std::max(r.Left, 0), right = std::min(r.Right, w);
    const int32_t top = std::max(r.Top, 0), bottom = std::min(r.Bottom, h);
    for (const int32_t y : {r.Top, r.Bottom - 1})
      if (y >= 0 && y < h && left < right) std::fill(s + int64_t(y) * w + left, s + int64_t(y) * w + right, c);
    for (const int32_t x : {r.Left, r.Right - 1})
      if (x >= 0 && x < w)
        for (int32_t y = top; y < bottom; ++y) s[int64_t(y) * w + x] = c;
  }
  Owner.Unlock();
}

TDXDraw::TDXDraw() : FCanvas(*this) {}

void TDXDraw::Initialize() {
  if (Initialized) return;
  FSurface.assign(size_t(std::max(FSurfaceWidth, 0)) * size_t(std::max(FSurfaceHeight, 0)), 0);
  Initialized = true;
  if (OnInitializeSurface) OnInitializeSurface();
}

void TDXDraw::Finalize() {
  if (!Initialized) return;
  if (OnFinalizeSurface) OnFinalizeSurface();
  Initialized = false;
  FSurface.clear();
}

bool TDXDraw::CanDraw() { return Initialized && !FSurface.empty() && BackendCanDraw(); }

TColor32* TDXDraw::Lock() {
  if (!Initialized || FSurface.empty()) return nullptr;
  ++LockCount;
  return FSurface.data();
}

void TDXDraw::Unlock() {
  if (LockCount > 0) --LockCount;
}

void TDXDraw::Flip() {
  if (CanDraw())
    Present(FSurface.data(), FSurfaceWidth, FSurfaceHeight);
  else
    PaceOnly();
  ++FFlipCount;
  for (auto& listener : FlipListeners) listener(FFlipCount);
}

bool TPresentSkipper::Skip(double lateMs) {
  const auto slow = std::count_if(FrameTimesMs.begin(), FrameTimesMs.end(), [](double ms) { return ms > FrameMs; });
  if (lateMs <= FrameMs || InARow >= MaxInARow || slow < 5) {
    InARow = 0;
    return false;
  }
  ++InARow;
  ++FSkipped;
  return true;
}

void TPresentSkipper::Shown(double frameMs) {
  FrameTimesMs[Next] = frameMs;
  Next = (Next + 1) % FrameTimesMs.size();
}

}  // namespace velmora
