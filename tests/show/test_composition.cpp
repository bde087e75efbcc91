// A frame converted from the paletted image and composed straight onto the
// surface must be the frame that the way through the overlay composes.
#include <gtest/gtest.h>

#include <vector>

#include "FakePlatform.h"
#include "show/Composition.h"
#include "show/Fader.h"

namespace velmora::testing {
namespace {

// The fixture fills the main image with indices from a linear congruential generator, taking the
// top byte of each state. It builds a palette whose four channels each vary with the index
// differently, so any misread index changes the output.
struct Composition : THeadlessFormTest {
  void SetUp() override {
    CreateForm("composition");
    // An ASSERT inside CreateForm returns only from CreateForm, so SetUp has to stop here itself
    // rather than use a form that was never made.
    if (HasFatalFailure()) return;
    Fake.Display.Initialize();
    TPalettedImage& image = *Form->S.MainImage;
    uint32_t seed = 7;
    for (uint8_t& v : image.Bits) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    for (int k = 0; k < 256; ++k) Palette[size_t(k)] = Color32(uint8_t(k), uint8_t(255 - k), uint8_t(k * 5), uint8_t(k * 3));
  }
  // The surface as the frame before left it: every pixel distinct.
  void FillSurface() {
    TColor32* s = Fake.Display.Lock();
    // A fixed top byte plus the pixel's position makes every surface pixel distinct, so any pixel
    // the composition leaves untouched shows up as different.
    for (size_t i = 0; i < Fake.Display.Surface().size(); ++i) s[i] = 0x5A000000u | uint32_t(i);
    Fake.Display.Unlock();
  }

  TPalette Palette{};
};

TEST_F(Composition, StraightOntoTheSurfaceEqualsTheWayThroughTheOverlay) {
  // Modes 0 to 4 place the picture: centred and the four corners. Mode 5 shows no picture.
  // CoverLevel is the fader level blended over the frame.
  const struct {
    const char* What;
    uint8_t Mode;
    int32_t Width, Height;  // the picture's size
    int32_t CoverLevel;
  } cases[] = {
      {"centred", 0, 90, 60, 0},
      {"top left", 1, 90, 60, 0},
      {"top right, under a half cover", 2, 90, 60, 128},
      {"bottom left: its last row is the one the copy leaves out", 3, 90, 60, 0},
      {"bottom right", 4, 90, 60, 255},
      {"larger than the frame, centred", 0, 400, 260, 0},
      {"no picture mode", 5, 90, 60, 0},
  };
  for (const auto& c : cases) {
    TShowState& s = Form->S;
    s.PictureMode = c.Mode;
    s.Picture->SetSize(c.Width, c.Height);
    s.Picture->DrawMode = TDrawMode::dmBlend;
    // The alpha in the top byte is i * 37 truncated to 8 bits, which cycles through many blend
    // levels. The colour stays fixed.
    for (int32_t i = 0; i < c.Width * c.Height; ++i) s.Picture->Bits()[i] = (uint32_t(i * 37) << 24) | 0x00406080u;
    s.Fader->Level = c.CoverLevel;

    FillSurface();
    // The reference path converts the paletted image into the current overlay and then renders
    // that overlay to the screen.
    s.MainImage->CopyToBitmap32(*s.Overlays[s.OverlayIndex], Palette);
    Form->FX_RenderToScreen();
    const std::vector<TColor32> throughOverlay = Fake.Display.Surface();
    const uint8_t indexAfter = s.OverlayIndex;

    FillSurface();
    // The straight path starts from the other overlay index. Expecting indexAfter afterwards means
    // ComposeFromMainImage must change the index the same way the reference path left it.
    s.OverlayIndex = uint8_t(1 - s.OverlayIndex);
    ASSERT_TRUE(ComposeFromMainImage(s, Fake.Display, Palette)) << c.What;
    EXPECT_EQ(Fake.Display.Surface(), throughOverlay) << c.What;
    EXPECT_EQ(s.OverlayIndex, indexAfter) << c.What;
  }
}

}  // namespace
}  // namespace velmora::testing
