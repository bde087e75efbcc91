// The composer's output: the committed modules are what the tool makes, both
// readers accept them, they are long enough, and they sit at the show's level.
#include <unistd.h>
#include <xmp.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.hpp>

#include "ItModule.h"
#include "Levels.h"
#include "Score.h"
#include "pieces/Pieces.h"

namespace itcompose {
namespace {

// No error check: a missing file gives an empty vector, which the caller tests for.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Resolves a piece's file under the source tree's data folder, whose path comes from a build-time
// definition.
std::filesystem::path Committed(const TPieceFile& file) {
  return std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / file.FileName;
}

TEST(ItCompose, RegeneratedModulesMatchTheCommittedFiles) {
  // The process id keeps concurrent test runs from sharing one output folder.
  const auto dir = std::filesystem::temp_directory_path() / ("itcompose_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Quotes both paths so spaces survive the shell, and drops the tool's progress lines.
  const std::string command = std::string("\"") + ITCOMPOSE_EXE + "\" \"" + dir.string() + "\" > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const TPieceFile& file : PieceFiles) {
    const auto fresh = ReadBytes(dir / file.FileName);
    const auto committed = ReadBytes(Committed(file));
    ASSERT_FALSE(committed.empty()) << Committed(file) << " is missing";
    // A byte-for-byte comparison, which passes only because composing and synthesis give the same
    // bytes on every run.
    EXPECT_TRUE(fresh == committed) << file.FileName << " differs from a fresh build: run the music target";
  }
  std::filesystem::remove_all(dir);
}

// openmpt checks the length, and libxmp must load the same bytes and agree on orders, channels and
// patterns.
TEST(ItCompose, BothReadersAgreeOnOrdersAndChannelsAndTheLengthIsLongEnough) {
  for (const TPieceFile& file : PieceFiles) {
    SCOPED_TRACE(file.FileName);
    const auto bytes = ReadBytes(Committed(file));
    openmpt::module mpt(bytes);
    EXPECT_GE(mpt.get_duration_seconds(), file.MinimumSeconds);

    xmp_context xmp = xmp_create_context();
    // A nonzero return means libxmp could not load the module; the assert stops here before info
    // is read.
    ASSERT_EQ(xmp_load_module_from_memory(xmp, bytes.data(), long(bytes.size())), 0) << "libxmp rejects it";
    xmp_module_info info{};
    xmp_get_module_info(xmp, &info);
    EXPECT_EQ(info.mod->len, mpt.get_num_orders());
    EXPECT_EQ(info.mod->chn, mpt.get_num_channels());
    EXPECT_EQ(info.mod->pat, mpt.get_num_patterns());
    // Releases the module before freeing its context.
    xmp_release_module(xmp);
    xmp_free_context(xmp);
  }
}

// One pass as the show plays it, and a few seconds past the loop point, where
// the end must run into the start without a gap.
TEST(ItCompose, LevelsSuitTheShow) {
  for (const TPieceFile& file : PieceFiles) {
    SCOPED_TRACE(file.FileName);
    const auto bytes = ReadBytes(Committed(file));
    // One pass with no extra seconds, as the show plays it before looping.
    const TLevels pass = MeasureLevels(RenderModule(bytes).Stereo);
    EXPECT_LT(pass.PeakDbfs, -1.0);
    EXPECT_GE(pass.LoudnessLufs, -18.0);
    EXPECT_LE(pass.LoudnessLufs, -12.0);
    EXPECT_LT(std::abs(pass.DcLeft), 0.001);
    EXPECT_LT(std::abs(pass.DcRight), 0.001);
    EXPECT_LE(pass.LongestSilenceSeconds, 1.0);

    // Four seconds past the end are rendered, so there is audio on both sides of the loop point.
    const TRender looped = RenderModule(bytes, 4.0);
    // The seam is the frame where the loop restarts. The assert needs at least 3 s past it so the
    // window below stays inside the render.
    const size_t seam = size_t(looped.DurationSeconds * RenderRate);
    ASSERT_GT(looped.Stereo.size() / 2, seam + 3 * RenderRate);
    // Takes frames from 2 s before to 3 s after the seam, with indices doubled for interleaved
    // stereo. A 100 s pass gives frames 98·RenderRate to 103·RenderRate, which is floats
    // 196·RenderRate to 206·RenderRate.
    const std::vector<float> around(looped.Stereo.begin() + std::ptrdiff_t(2 * (seam - 2 * RenderRate)),
                                    looped.Stereo.begin() + std::ptrdiff_t(2 * (seam + 3 * RenderRate)));
    EXPECT_LT(MeasureLevels(around).LongestSilenceSeconds, 0.2) << "a gap where the module loops";
  }
}

TEST(ItCompose, NoteNames) {
  const struct {
    const char* Name;
    int Note;
  } cases[] = {{"C-5", 60}, {"C5", 60}, {"F#6", 78}, {"Bb4", 58}, {"Cb5", 59}, {"B#4", 60}, {"B9", 119}, {"C0", 0}};
  for (const auto& c : cases) EXPECT_EQ(ParseNote(c.Name), c.Note) << c.Name;
  // Rejected: an empty name, an unknown letter, a missing or out-of-range octave, lower case, and
  // Cb0, which would fall below 0.
  for (const char* bad : {"", "H5", "C", "C10", "c5", "C#", "Cb0", "E#"}) EXPECT_THROW(ParseNote(bad), std::invalid_argument) << bad;
}

// A score mistake stops the build with the section and part it is in.
TEST(ItCompose, ScoreMistakesNameTheirPlace) {
  const struct {
    const char* Chords;
    const char* Bass;
    const char* Lead;
    const char* Expected;
  } cases[] = {
      {"Dm | Bb | F", "", "", "chords"},
      {"Dm | Bb | F | Cx", "", "", "chords"},
      {"Dm | Bb | F | C", "1.5", "", "bass"},
      {"Dm | Bb | F | C", "1..7............", "", "bass"},
      {"Dm | Bb | F | C", "", "D6:4 E6", "lead"},
      {"Dm | Bb | F | C", "", "D6:60 E6:8", "lead"},
      {"Dm | Bb | F | C", "", "D6:12", "lead"},
      {"Dm | Bb | F | C", "", "Q6:16", "lead"},
  };
  // Each case builds a minimal one-section piece with a single voice, and bass and lead both on
  // instrument 1. One part at a time is broken: three chords, an unknown chord, a bass of three
  // steps, a note with no length, overlong or short bars, or an unknown note.
  for (const auto& c : cases) {
    TPiece piece;
    piece.Voices.push_back(TVoice{TItSample{.Name = "s", .Data = {0, 1}}, {}});
    piece.Bass.Instrument = piece.Lead.Instrument = 1;
    piece.Sections = {{.Name = "verse", .Chords = c.Chords, .Bass = {c.Bass}, .Lead = {c.Lead}}};
    piece.Arrangement = {"verse"};
    try {
      // Reaching the next line means Compose accepted a broken score. Any exception other than
      // invalid_argument escapes and fails the test.
      Compose(piece);
      ADD_FAILURE() << "no error for chords '" << c.Chords << "' bass '" << c.Bass << "' lead '" << c.Lead << "'";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("section 'verse'"), std::string::npos) << what;
      EXPECT_NE(what.find(c.Expected), std::string::npos) << what;
    }
  }
}

// The writer refuses modules the format cannot hold instead of writing a
// file that readers would misplay.
TEST(ItCompose, WriterRejectsWhatTheFormatCannotHold) {
  // The smallest module the writer accepts: one channel with its pan, a four-point sample, one
  // instrument, one pattern and one order.
  auto valid = [] {
    TItModule m;
    m.Channels = 1;
    m.ChannelPan = {32};
    m.Samples.push_back(TItSample{.Name = "s", .Data = {0, 100, 0, -100}});
    m.Instruments.push_back(TItInstrument{.Name = "i"});
    m.Patterns.emplace_back(64, 1);
    m.Orders = {0};
    return m;
  };
  ASSERT_NO_THROW(WriteIt(valid()));
  const struct {
    const char* What;
    void (*Break)(TItModule&);
  } cases[] = {
      {"loop end past the data",
       [](TItModule& m) {
         m.Samples[0].Loop = true;
         m.Samples[0].LoopEnd = 5;
       }},
      {"empty loop",
       [](TItModule& m) {
         m.Samples[0].Loop = true;
         // Begin equal to end leaves a loop of zero length.
         m.Samples[0].LoopBegin = m.Samples[0].LoopEnd = 2;
       }},
      {"order to a missing pattern", [](TItModule& m) { m.Orders = {0, 1}; }},
      {"cell with a missing instrument", [](TItModule& m) { m.Patterns[0].At(3, 0).Instrument = 2; }},
      {"note 120", [](TItModule& m) { m.Patterns[0].At(3, 0).Note = 120; }},
      {"envelope not rising", [](TItModule& m) { m.Instruments[0].Envelope = {{0, 0}, {5, 64}, {5, 0}}; }},
      {"pan per channel missing", [](TItModule& m) { m.Channels = 2; }},
      {"no orders", [](TItModule& m) { m.Orders.clear(); }},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh valid module, so one break never masks another.
    TItModule m = valid();
    c.Break(m);
    EXPECT_THROW(WriteIt(m), std::invalid_argument) << c.What;
  }
}

}  // namespace
}  // namespace itcompose
