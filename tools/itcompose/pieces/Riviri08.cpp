// "riviri08" — D minor, 125 BPM, sixteen sections of four bars (about two
// minutes). Pad and plucked arpeggios alone at first, a bell states the
// theme, the groove comes in under the lead, rises through G minor and
// blooms into the full theme; then it thins out again so that the loop back
// to the opening is seamless.
#include "Pieces.h"

namespace itcompose {

namespace {

// Numbered from 1 in the order of p.Voices below. This piece has no clap, so Bass is 6 here but 7
// in riviri03.
enum Instrument : int { Kick = 1, Snare, ClosedHat, OpenHat, Crash, Bass, Pad, Lead, Pluck, Bell };

// The theme, in two answering phrases: over Dm Bb F C, then over Dm Bb F A.
constexpr const char* ThemeA1 = "F6:6 E6:2 D6:8 | D6:6 C6:2 Bb5:8 | C6:6 Bb5:2 A5:4 C6:4 | G5:6 A5:2 E6:8";
// Ends on C#6 and A5 over the A chord, leading back to D minor.
constexpr const char* ThemeA2 = "F6:6 E6:2 D6:4 A5:4 | Bb5:4 D6:4 F6:4 G6:4 | A6:6 G6:2 F6:4 C6:4 | E6:8 C#6:4 A5:4";
// The same a third (or so) below, for the bell under the lead.
constexpr const char* HarmonyA1 = "D6:6 C6:2 A5:8 | Bb5:6 A5:2 F5:8 | A5:6 G5:2 F5:4 A5:4 | E5:6 F5:2 C6:8";
constexpr const char* HarmonyA2 = "D6:6 C6:2 A5:4 F5:4 | F5:4 Bb5:4 D6:4 D6:4 | F6:6 E6:2 C6:4 A5:4 | C#6:8 A5:4 E5:4";
// The middle part: over Gm Bb Dm C, then over Gm Bb C A.
constexpr const char* ThemeB1 = "G6:12 F6:4 | F6:8 D6:8 | A6:12 G6:2 F6:2 | E6:8 G6:8";
constexpr const char* ThemeB2 = "Bb6:12 A6:4 | G6:8 F6:8 | E6:6 F6:2 G6:8 | A6:8 G6:4 E6:4";
// Chord tones in four-step notes: D G Bb over Gm, D F Bb over Bb, D F A over Dm, and C E G over C.
constexpr const char* BrokenB1 = "D6:4 G6:4 Bb6:4 G6:4 | D6:4 F6:4 Bb6:4 F6:4 | D6:4 F6:4 A6:4 F6:4 | C6:4 E6:4 G6:4 E6:4";
// The last bar outlines A major (C# E A) to turn back to D minor.
constexpr const char* BrokenB2 = "D6:4 G6:4 Bb6:4 G6:4 | D6:4 F6:4 Bb6:4 F6:4 | C6:4 E6:4 G6:4 E6:4 | C#6:4 E6:4 A6:4 E6:4";

constexpr const char* FourOnFloor = "x...x...x...x...";
constexpr const char* Backbeat = "....x.......x...";
// Sixteen steps, like each bass pattern here, and the test shows a shorter one is rejected.
constexpr const char* GrooveBass = "1..1..1.1..1..8.";
constexpr const char* FullBass = "1..1..1.1..1.58.";
constexpr const char* RollingArp = "0.1.2.3.4.3.2.1.";
// Sixteen digits, grouped in fours by spaces.
constexpr const char* SparkleArp = "0123 2123 0123 4321";
// 'c' crashes on the section's first step and each 'O' plays OpenHat at 26 through p.Hits.
constexpr const char* OpenHats = "c.O...O...O...O. | ..O...O...O...O. | ..O...O...O...O. | ..O...O...O...O.";
// The last bar fills in toward its end to lead into the next section.
constexpr const char* SnareFill = "....x.......x... | ....x.......x... | ....x.......x... | ....x...x.xxXXXX";

}  // namespace

TPiece Riviri08() {
  TPiece p;
  p.Name = "riviri08";
  p.Tempo = 125;
  p.MixVolume = 100;
  // Instrument numbers follow this order. The bass envelope is (0,64), (8,50), sustain there, then
  // (12,0). The pad rises from 0 to full by tick 30, settles to 60 by tick 60, and dies out at
  // tick 110 after release.
  p.Voices = {
      Drum(SynthKick(47.0, 1.0), 96),
      Drum(SynthSnare(7)),
      Drum(SynthHat(false, 3)),
      Drum(SynthHat(true, 3), 85),
      Drum(SynthCrash(5), 85, TNewNoteAction::Continue),
      Held(SynthBass({.RootNote = 41, .Brightness = 0.8, .FinalCutoffHz = 340, .Sub = 2.4}), 0, 8, 50, 4, 45),
      Held(SynthPad({.RootNote = 60, .Voices = 3, .CutoffHz = 2000, .OctaveBelow = 0.0, .Seed = 8}), 30, 60, 60, 50, 40),
      Held(SynthLead({.RootNote = 72, .Square = 0.35, .CutoffHz = 4800, .VibratoDepth = 8}), 2, 14, 50, 14, 76),
      Held(SynthPluck({.RootNote = 72, .Decay = 1.0, .Hardness = 1.3}), 0, 0, 64, 10, 40),
      Held(SynthBell({.RootNote = 72, .Seconds = 1.4}), 0, 0, 64, 30, 51),
  };
  // Only 'O' and 'c' are remapped; this piece has no 'S' roll.
  p.Hits = {{'O', {OpenHat, 26}}, {'c', {Crash, 34}}};
  p.Kick = {"", Kick, 56};
  p.Snare = {"", Snare, 38};
  p.Hats = {"", ClosedHat, 32};
  p.Perc = {"", OpenHat, 28};
  p.Bass = {"", Bass, 48};
  p.Pad = {"", Pad, 26};
  p.Arp = {"", Pluck, 28};
  p.Lead = {"", Lead, 36};
  p.Counter = {"", Bell, 34};
  // Note numbers with C-5 as 60: 38 is D-3, 55 G-4, 62 D-5.
  p.BassFloor = 38;   // D-3
  p.PadFloor = 55;    // G-4
  p.PadCentre = 62;
  p.ArpFloor = 62;    // D-5
  p.EchoRows = 3;
  p.EchoPercent = 40;

  // The opening sections leave out drums and bass, and those parts return section by section.
  // dawn2's bell rests for three bars (r:16) and answers only in the last.
  p.Sections = {
      {.Name = "dawn", .Chords = "Dm | Bb | F | C",
       .Pad = {"hold", 0, 48}, .Arp = {"0...1...2...3...", 0, 48}},
      {.Name = "dawn2", .Chords = "Dm | Bb | F | A",
       .Pad = {"hold", 0, 48}, .Arp = {RollingArp, 0, 40},
       .Counter = {"r:16 | r:16 | r:16 | E6:8 C#6:4 A5:4", 0, 50}},
      {.Name = "stir", .Chords = "Dm | Bb | F | C",
       .Hats = {"..o...o...o...o."}, .Bass = {"1...............", 0, 56},
       .Pad = {"hold", 0, 40}, .Arp = {RollingArp, 0, 40}, .Counter = {ThemeA1, 0, 58}},
      {.Name = "stir2", .Chords = "Dm | Bb | F | A",
       .Kick = {"o..............."}, .Hats = {"..o...o...o...o."}, .Bass = {"1.......1.......", 0, 56},
       .Pad = {"hold", 0, 40}, .Arp = {RollingArp, 0, 40}, .Counter = {ThemeA2, 0, 58}},
      {.Name = "pulse", .Chords = "Dm | Bb | F | C",
       .Kick = {FourOnFloor}, .Snare = {"....o.......o..."}, .Hats = {"..x...x...x...x."},
       .Perc = {"c............... | ................ | ................ | ................"},
       .Bass = {GrooveBass}, .Pad = {"hold"}, .Arp = {RollingArp}, .Lead = {ThemeA1}},
      {.Name = "pulse2", .Chords = "Dm | Bb | F | A",
       .Kick = {FourOnFloor}, .Snare = {"....o.......o... | ....o.......o... | ....o.......o... | ....o.......o.oo"},
       .Hats = {"..x...x...x...x."}, .Bass = {GrooveBass}, .Pad = {"hold"}, .Arp = {RollingArp},
       .Lead = {ThemeA2}},
      {.Name = "rise", .Chords = "Gm | Bb | Dm | C",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {"o.x.o.x.o.x.o.x."},
       .Perc = {"c............... | ................ | ................ | ................"},
       .Bass = {"1.1.8.1.1.1.8.5."}, .Pad = {"hold"}, .Arp = {SparkleArp, 0, 24}, .Lead = {ThemeB1}},
      {.Name = "rise2", .Chords = "Gm | Bb | C | A",
       .Kick = {FourOnFloor}, .Snare = {SnareFill}, .Hats = {"o.x.o.x.o.x.o.x."},
       .Bass = {"1.1.8.1.1.1.8.5."}, .Pad = {"hold"}, .Arp = {SparkleArp, 0, 24}, .Lead = {ThemeB2}},
      {.Name = "glow", .Chords = "Dm | Bb | F | C",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {"oxoxoxoxoxoxoxox"}, .Perc = {OpenHats},
       .Bass = {FullBass}, .Pad = {"hold"}, .Arp = {SparkleArp}, .Lead = {ThemeA1, 0, 40},
       .Counter = {HarmonyA1, 0, 30}},
      {.Name = "glow2", .Chords = "Dm | Bb | F | A",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {"oxoxoxoxoxoxoxox"},
       .Perc = {"..O...O...O...O."}, .Bass = {FullBass}, .Pad = {"hold"}, .Arp = {SparkleArp},
       .Lead = {ThemeA2, 0, 40}, .Counter = {HarmonyA2, 0, 30}},
      {.Name = "lift", .Chords = "Gm | Bb | Dm | C",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {"oxoxoxoxoxoxoxox"}, .Perc = {OpenHats},
       .Bass = {"1.1.8.1.1.1.8.5."}, .Pad = {"hold"}, .Arp = {SparkleArp}, .Lead = {ThemeB1, 0, 40},
       .Counter = {BrokenB1, 0, 30}},
      {.Name = "lift2", .Chords = "Gm | Bb | C | A",
       .Kick = {FourOnFloor}, .Snare = {SnareFill}, .Hats = {"oxoxoxoxoxoxoxox"},
       .Perc = {"..O...O...O...O."}, .Bass = {"1.1.8.1.1.1.8.5."}, .Pad = {"hold"}, .Arp = {SparkleArp},
       .Lead = {ThemeB2, 0, 40}, .Counter = {BrokenB2, 0, 30}},
      {.Name = "fall", .Chords = "Dm | Bb | F | C",
       .Kick = {"x.......x......."}, .Hats = {"..o...o...o...o."},
       .Perc = {"c............... | ................ | ................ | ................"},
       .Bass = {"1.......1.......", 0, 52}, .Pad = {"hold", 0, 36}, .Arp = {RollingArp, 0, 36},
       .Counter = {ThemeA1, 0, 56}},
      {.Name = "fall2", .Chords = "Dm | Bb | F | A",
       .Bass = {"1...............", 0, 48}, .Pad = {"hold", 0, 44}, .Arp = {"0...1...2...3...", 0, 44},
       .Counter = {"F6:6 E6:2 D6:8 | r:16 | r:16 | E6:8 C#6:4 A5:4", 0, 52}},
  };
  // Sixteen entries with glow and glow2 played twice make 64 bars, 256 beats. At 125 BPM that is
  // 256·60/125 ≈ 123 s, past the 90 s set in PieceFiles. The sparse fall2 leads straight into dawn
  // when the module loops.
  p.Arrangement = {"dawn", "dawn2", "stir", "stir2", "pulse", "pulse2", "rise", "rise2",
                   "glow", "glow2", "lift", "lift2", "glow", "glow2", "fall", "fall2"};
  return p;
}

}  // namespace itcompose
