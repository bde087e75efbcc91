// The fader's timing and its music fade.
#include <gtest/gtest.h>

#include <vector>

#include "show/Fader.h"

namespace velmora {
namespace {

// FadeIn starts at level 255 and each step lowers it by one. Level 0 arrives on step 255, but
// outcome 1 and Running == 0 appear only on step 256.
TEST(Fader, FadeInTakes255StepsAndReportsOnThe256th) {
  TFader f;
  f.FadeIn();
  for (int i = 1; i <= 255; ++i) {
    f.Step(false, nullptr);
    ASSERT_EQ(f.Level, 255 - i);
    ASSERT_EQ(f.Outcome, 0) << "step " << i;
  }
  f.Step(false, nullptr);
  EXPECT_EQ(f.Outcome, 1);
  EXPECT_EQ(f.Running, 0);
}

TEST(Fader, FadeOutSetsTheVolume256TimesFromFullToOneStep) {
  std::vector<int32_t> levels;
  TFader f;
  f.FadeOut();
  // With music fading on, each of the 256 steps passes its level to the callback, from 0 up to
  // 255. Outcome 2 marks the end of a fade-out.
  for (int i = 0; i < 256; ++i) f.Step(true, [&](int32_t level) { levels.push_back(level); });
  EXPECT_EQ(f.Outcome, 2);
  ASSERT_EQ(levels.size(), 256u);
  EXPECT_EQ(levels.front(), 0);
  EXPECT_EQ(levels.back(), 255);
  f.Step(true, [&](int32_t level) { levels.push_back(level); });
  EXPECT_EQ(levels.size(), 256u) << "an idle fader sets nothing";
}

TEST(Fader, FadeOutWithoutMusicFadeLeavesTheVolumeAlone) {
  int calls = 0;
  TFader f;
  f.FadeOut();
  for (int i = 0; i < 300; ++i) f.Step(false, [&](int32_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

// 155 steps down from 255 leave 100. FadeOut then restarts at 0 rather than climbing from 100.
TEST(Fader, FadeOutDuringAFadeInDropsTheLevelToZero) {
  TFader f;
  f.FadeIn();
  for (int i = 0; i < 155; ++i) f.Step(false, nullptr);
  ASSERT_EQ(f.Level, 100);
  f.FadeOut();
  EXPECT_EQ(f.Level, 0);
  f.Step(false, nullptr);
  EXPECT_EQ(f.Level, 1);
}

}  // namespace
}  // namespace velmora
