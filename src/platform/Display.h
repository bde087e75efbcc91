// The display control: a 320 x 200 back surface of 32-bit colour values in
// system memory, locked for direct writes, with a canvas for the frame line,
// and a Flip that presents it. Backends (a window, or nothing at all) derive
// from it and supply the presentation and the pacing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/Types.h"

namespace velmora {

enum class TBrushStyle : uint8_t { bsSolid, bsClear };

class TDXDraw;

// Drawing context on the back surface. The brush keeps its settings between uses.
class TCanvas final {
 public:
  explicit TCanvas(TDXDraw& owner) : Owner(owner) {}
  struct TBrush {
    TBrushStyle Style = TBrushStyle::bsSolid;
    TColor32 Color = 0xFFFFFF;  // a colour reference: 0x00BBGGRR, alpha ignored
  } Brush;
  // One-pixel outline of the rectangle in the brush colour; Right and Bottom exclusive.
  void FrameRect(const TRect& r);
  void Release() {}

 private:
  TDXDraw& Owner;
};

class TDXDraw {
 public:
  TDXDraw();
  virtual ~TDXDraw() = default;
  TDXDraw(const TDXDraw&) = delete;
  TDXDraw& operator=(const TDXDraw&) = delete;

  // The back surface's size when it exists, otherwise the configured size.
  int32_t SurfaceWidth() const { return FSurfaceWidth; }
  int32_t SurfaceHeight() const { return FSurfaceHeight; }
  // Before initialisation only stores the new width.
  void SetSurfaceWidth(int32_t w) { if (!Initialized) FSurfaceWidth = w; }
  void SetSurfaceHeight(int32_t h) { if (!Initialized) FSurfaceHeight = h; }

  // Control size in window pixels (the surface is stretched over it).
  int32_t Width = 640;
  int32_t Height = 400;

  // Display.Hz: stores the larger of the value and 0.
  void SetDisplayHz(int32_t hz) { FDisplayHz = hz < 0 ? 0 : hz; }
  int32_t DisplayHz() const { return FDisplayHz; }

  // Creates the back surface and raises OnInitializeSurface (once).
  void Initialize();
  // Raises OnFinalizeSurface and releases the surface.
  void Finalize();
  bool IsInitialized() const { return Initialized; }

  // True when initialised and the backend can show the surface now.
  bool CanDraw();

  // Nested locks: the surface stays locked until the outermost Unlock.
  // Returns the first pixel, or nullptr when there is no surface.
  TColor32* Lock();
  void Unlock();
  bool IsLocked() const { return LockCount > 0; }

  TCanvas& Canvas() { return FCanvas; }

  // Presents the back surface when CanDraw, paced by the backend. Every call
  // counts as one flip, shown or not, and reaches the flip listeners.
  void Flip();
  uint64_t FlipCount() const { return FFlipCount; }
  // Flips whose picture the backend left unshown so that the show keeps up
  // with its music (each still counts as a flip); 0 for backends that never do.
  virtual uint64_t SkippedPresents() const { return 0; }

  // Read-only view of the whole back surface (SurfaceWidth x SurfaceHeight).
  const std::vector<TColor32>& Surface() const { return FSurface; }

  std::function<void()> OnInitializeSurface;
  std::function<void()> OnFinalizeSurface;
  // Called after every flip with its 1-based number (frame dumps, capture, trace).
  std::vector<std::function<void(uint64_t flip)>> FlipListeners;

 protected:
  // The backend can show the surface now (window exists, not minimised, ...).
  virtual bool BackendCanDraw() { return true; }
  // Waits for the next presentation slot and shows the surface (or, late,
  // may leave it unshown: see SkippedPresents).
  virtual void Present(const TColor32* pixels, int32_t width, int32_t height) = 0;
  // Paces a flip that shows nothing (the frame still counts).
  virtual void PaceOnly() {}

 private:
  int32_t FSurfaceWidth = 320;
  int32_t FSurfaceHeight = 200;
  int32_t FDisplayHz = 0;
  bool Initialized = false;
  int LockCount = 0;
  uint64_t FFlipCount = 0;
  std::vector<TColor32> FSurface;
  TCanvas FCanvas;
};

// Which late flips leave their picture unshown, for a backend whose frames
// can be too slow for 60 a second (a large screen drawn in software). A flip
// more than a frame after its deadline skips its present, so that the flips
// after it catch up with the music, while the machine cannot keep up: most
// (five or more) of the last eight pictures shown took longer than a frame to
// make and show. And at most four in a row, so that a picture appears at
// least every fifth flip (12 a second). A machine that keeps up never skips: there a late
// flip comes from a passing stall, which the next flips make up by themselves,
// and a few slow frames (the system busy elsewhere) do not count.
class TPresentSkipper final {
 public:
  static constexpr double FrameMs = 1000.0 / 60;
  static constexpr int32_t MaxInARow = 4;

  // For a flip `lateMs` milliseconds after its deadline (negative when
  // early): true when it skips its present, which is then counted.
  bool Skip(double lateMs);
  // A picture was shown: making and showing it took `frameMs` milliseconds
  // (the show's work since the flip before, and the present; no waiting).
  void Shown(double frameMs);
  uint64_t Skipped() const { return FSkipped; }

 private:
  uint64_t FSkipped = 0;
  int32_t InARow = 0;
  // The last eight shown frames' times in a ring; zeros until they are known.
  std::array<double, 8> FrameTimesMs{};
  size_t Next = 0;
};

}  // namespace velmora
