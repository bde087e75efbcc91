// Steps of the show that work on the form's state: the palette play-list, the
// random palette choice, the mirrored plasma's phase and the fractal's step.
#include <gtest/gtest.h>

#include "FakePlatform.h"
#include "paletted/FxFractal.h"

namespace velmora::testing {
namespace {

// Each test gets a headless form seeded with 3 and a data folder holding all 256 grey palettes.
struct ShowSteps : THeadlessFormTest {
  void SetUp() override { CreateForm("steps"); }
};

// Each ReinitPaletteFade call takes the next play-list entry. With three entries, seven calls run
// 7, 8, 9 and then wrap back to the start.
TEST_F(ShowSteps, PlayListWrapsToItsFirstEntryThenCycles) {
  Form->SetPalettes({7, 8, 9});
  std::vector<int32_t> targets;
  for (int i = 0; i < 7; ++i) {
    Form->ReinitPaletteFade();
    targets.push_back(Form->FadeTarget);
  }
  EXPECT_EQ(targets, (std::vector<int32_t>{7, 8, 9, 7, 8, 9, 7}));
}

TEST_F(ShowSteps, FadeStepsAdvanceThePlayListWhenTheHoldIsOver) {
  Form->SetPalettes({20, 30});
  // Loading palette 10 makes it the fade target and sets a fade length. The asserts only bound
  // that length between 25 and 1124.
  Form->PalFile_Load(10);
  const int32_t length = Form->S.PaletteFadeLength;
  ASSERT_GE(length, 25);
  ASSERT_LT(length, 25 + 600 + 500);
  // The first length - 1 steps keep the loaded palette as the target. Only the step that reaches
  // the length moves to the play list's first entry.
  for (int32_t i = 1; i < length; ++i) Form->FX_PaletteFade();
  EXPECT_EQ(Form->FadeTarget, 10);
  Form->FX_PaletteFade();
  EXPECT_EQ(Form->FadeTarget, 20) << "the step that reaches the fade length moves on";
}

TEST_F(ShowSteps, RandomPaletteNeverPicksTheLastAndCopesWithOnePalette) {
  // Asking for -1 picks at random. Over 2000 draws the pick stays within 0..254, so index 255, the
  // last of the 256 palettes, never appears.
  for (int i = 0; i < 2000; ++i) {
    Form->PalFile_Load(-1);
    ASSERT_GE(Form->FadeTarget, 0);
    ASSERT_LT(Form->FadeTarget, 255);
  }
  // With only one palette, index 0 is the only possible pick.
  Form->S.PaletteCount = 1;
  Form->PalFile_Load(-1);
  EXPECT_EQ(Form->FadeTarget, 0);
}

TEST_F(ShowSteps, MirroredPlasmaPhaseReturnsToZeroOnTheStepThatWouldReach256) {
  TShowState& s = Form->S;
  s.UsePlasma2 = false;
  // Each step adds 0.1 to the phase. From 255.9 the step that would reach 256 yields exactly 0.
  s.Plasma3Phase = 0;
  Form->PlasmaStep();
  EXPECT_FLOAT_EQ(s.Plasma3Phase, 0.1f);
  s.Plasma3Phase = 255.9f;
  Form->PlasmaStep();
  EXPECT_EQ(s.Plasma3Phase, 0.0f);
}

TEST_F(ShowSteps, FractalStepBreathesTheViewAndWrapsItsColourShift) {
  TShowState& s = Form->S;
  s.Mandelbrot->Reset();
  // One step wraps 255.75 to exactly 0. FastPhase grows from 0 to 0.03, and the view's width
  // becomes sin(0.03) * 2 + 5, about 5.06, centred on 0.
  s.MandelShift = 255.75L;
  const uint8_t tick = s.Tick;
  Form->MandelbrotStep();
  EXPECT_EQ(s.Tick, uint8_t(tick + 1));
  EXPECT_FLOAT_EQ(s.FastPhase, 0.03f);
  EXPECT_EQ(s.MandelShift, 0.0L);
  // The float 0.03 is widened to long double to match the value a float FastPhase holds.
  const long double zoom = std::sin((long double)0.03f) * 2 + 5;
  EXPECT_NEAR(double(s.Mandelbrot->XMax - s.Mandelbrot->XMin), double(zoom), 1e-12);
  EXPECT_NEAR(double(s.Mandelbrot->XMin + s.Mandelbrot->XMax), 0.0, 1e-12) << "the centre stays at 0";
}

}  // namespace
}  // namespace velmora::testing

namespace velmora {
namespace {

// Indices above 1 lose 2 and indices 0 and 1 stay as they are: 2 becomes 0, 5 becomes 3 and 255
// becomes 253.
TEST(FrameDecay, IndicesAboveOneFallByTwoAndTheTwoDarkestStay) {
  TPalettedImage image(5, 1, NoTransparency);
  const uint8_t before[5] = {0, 1, 2, 5, 255};
  const uint8_t after[5] = {0, 1, 0, 3, 253};
  for (int i = 0; i < 5; ++i) image.Bits[size_t(i)] = before[i];
  TForm1::Decay(image);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(image.Bits[size_t(i)], after[i]) << "index " << int(before[i]);

  // A frame's worth of bytes is done many at a time: every value at every
  // place in a block, and a tail that no block covers.
  TPalettedImage frame(331, 3, NoTransparency);
  // 331 x 3 gives 993 bytes, not a whole number of blocks. Because i * 7 wraps and i / 256 shifts
  // it, every byte value turns up at many offsets.
  for (size_t i = 0; i < frame.Bits.size(); ++i) frame.Bits[i] = uint8_t(i * 7 + i / 256);
  const std::vector<uint8_t> was = frame.Bits;
  TForm1::Decay(frame);
  for (size_t i = 0; i < was.size(); ++i)
    ASSERT_EQ(frame.Bits[i], was[i] > 1 ? was[i] - 2 : was[i]) << "byte " << i << " was " << int(was[i]);
}

}  // namespace
}  // namespace velmora
