// "riviri03" — E minor turning to G major, 132 BPM, fifteen sections of four
// bars (about 110 seconds). A driving first half with a galloping bass and a
// syncopated lead for the vector scroller and the fractal; then half-time
// drums, a warm pad and the theme again in the relative major for the
// credits; a snare build leads back into the start.
#include "Pieces.h"

namespace itcompose {

namespace {

// Numbered from 1 in the same order as p.Voices below: Kick is the first voice and WarmPad the
// twelfth. Inserting a voice means shifting these names to match.
enum Instrument : int { Kick = 1, Snare, Clap, ClosedHat, OpenHat, Crash, Bass, Pad, Lead, Pluck, Bell, WarmPad };

// The theme over Em C G D, twice with different endings.
constexpr const char* Theme1 =
    "E6:3 G6:3 B6:2 A6:2 G6:2 F#6:2 E6:2 | E6:3 G6:3 C7:4 B6:2 G6:4 | D6:3 G6:3 B6:4 A6:2 G6:2 F#6:2 | F#6:6 A6:2 D6:8";
// 'r' is a rest: the last bar is 8 steps of F#6, a 4-step rest, then 2+2, so it still sums to 16.
constexpr const char* Theme2 =
    "E6:3 G6:3 B6:2 A6:2 G6:2 B6:2 E7:2 | D7:4 C7:2 B6:2 G6:4 E6:4 | D6:3 E6:3 G6:2 B6:4 A6:4 | F#6:8 r:4 D6:2 F#6:2";
// Harmony for the bell a third under the theme.
constexpr const char* Harmony1 =
    "B5:3 E6:3 G6:2 F#6:2 E6:2 D6:2 B5:2 | C6:3 E6:3 G6:4 G6:2 E6:4 | B5:3 D6:3 G6:4 F#6:2 E6:2 D6:2 | D6:6 F#6:2 A5:8";
constexpr const char* Harmony2 =
    "B5:3 E6:3 G6:2 F#6:2 E6:2 G6:2 B6:2 | G6:4 A6:2 G6:2 E6:4 C6:4 | B5:3 C6:3 D6:2 G6:4 F#6:4 | D6:8 r:4 A5:2 D6:2";
// The drive: over Am C Em D, then over Am C D B7 pulling back to E minor.
constexpr const char* Drive1 = "A6:4 C7:4 B6:4 A6:4 | G6:4 E6:4 G6:4 C7:4 | B6:6 A6:2 G6:4 E6:4 | F#6:8 A6:8";
// The last bar over B7 ends on D#6, the chord's third, leading back to E in the next section.
constexpr const char* Drive2 = "A6:4 C7:4 B6:4 A6:4 | G6:4 E6:4 G6:4 C7:4 | D7:6 C7:2 B6:4 A6:4 | B6:6 A6:2 F#6:4 D#6:4";
// Spells chord tones in 2+2+4 step groups twice per bar. Am gives E A C, C gives E G C, Em gives E
// G B, D gives D F# A.
constexpr const char* DriveBell1 = "E6:2 A6:2 C7:4 E6:2 A6:2 C7:4 | E6:2 G6:2 C7:4 E6:2 G6:2 C7:4 | E6:2 G6:2 B6:4 E6:2 G6:2 B6:4 | D6:2 F#6:2 A6:4 D6:2 F#6:2 A6:4";
// The B7 bar plays D# F# B and then D# F# A, so the second half carries the chord's seventh.
constexpr const char* DriveBell2 = "E6:2 A6:2 C7:4 E6:2 A6:2 C7:4 | E6:2 G6:2 C7:4 E6:2 G6:2 C7:4 | D6:2 F#6:2 A6:4 D6:2 F#6:2 A6:4 | D#6:2 F#6:2 B6:4 D#6:2 F#6:2 A6:4";
// The warm part in G major: a bell tune, the theme in major, a lifted close.
constexpr const char* Warm1 = "B6:6 A6:2 G6:8 | A6:6 F#6:2 D6:8 | G6:4 F#6:4 E6:4 B5:4 | C6:6 D6:2 E6:8";
// Ends on a G5 held for the whole final bar.
constexpr const char* Warm2 = "E6:4 C6:4 A5:4 C6:4 | D6:6 E6:2 F#6:8 | G6:8 D6:4 B5:4 | G5:16";
constexpr const char* Major1 =
    "G6:3 B6:3 D7:2 C7:2 B6:2 A6:2 G6:2 | F#6:3 A6:3 D7:4 C7:2 A6:4 | G6:3 B6:3 E7:4 D7:2 B6:2 G6:2 | E6:6 G6:2 C7:8";
// The last bar is all rest, leaving the lead silent while the bell tune carries on.
constexpr const char* Major2 = "C7:3 B6:3 A6:2 G6:4 E6:4 | F#6:3 A6:3 D7:4 C7:2 A6:4 | B6:6 A6:2 G6:8 | r:16";
constexpr const char* Lifted1 = "E7:6 D7:2 B6:8 | A6:6 F#6:2 D6:8 | D7:6 B6:2 F#6:8 | G6:6 B6:2 E6:8";
// Lifted2 differs from Lifted1 only in the third bar's last note and the closing rest bar.
constexpr const char* Lifted2 = "E7:6 D7:2 B6:8 | A6:6 F#6:2 D6:8 | D7:6 B6:2 G6:8 | r:16";

// One character per step, 16 per bar. These one-bar patterns are used on their own in four-bar
// sections, and the longer ones spell out each bar between '|'.
constexpr const char* FourOnFloor = "x...x...x...x...";
constexpr const char* Backbeat = "....x.......x...";
constexpr const char* DriveHats = "xo.oxo.oxo.oxo.o";
// 'O' is listed in p.Hits, so these steps play OpenHat at volume 24 whatever the part's instrument
// is.
constexpr const char* OffbeatOpen = "..O...O...O...O.";
// 'c' on the section's first step plays the Crash through p.Hits; the rest of the pattern is the
// open-hat offbeat.
constexpr const char* CrashOpen = "c.O...O...O...O. | ..O...O...O...O. | ..O...O...O...O. | ..O...O...O...O.";
constexpr const char* Gallop = "^111^111^111^158";
constexpr const char* WaveArp = "0123123423453210";
// p.Snare plays the Clap, but the eight 'S' steps of the last half-bar map through p.Hits to the
// Snare at 40. The roll therefore sounds on the snare while the backbeat stays on the clap.
constexpr const char* ClapFill = "....x.......x... | ....x.......x... | ....x.......x... | ....x...SSSSSSSS";
// Kicks on steps 0 and 10 only, about half the drive sections' density.
constexpr const char* HalfKick = "x.........x.....";
// One hit on step 8, so the backbeat falls once per bar for the half-time feel.
constexpr const char* HalfSnare = "........x.......";
constexpr const char* SoftHats = "x.o.x.o.x.o.x.o.";

}  // namespace

TPiece Riviri03() {
  TPiece p;
  p.Name = "riviri03";
  p.Tempo = 132;
  p.MixVolume = 90;
  // The order here fixes the instrument numbers in the enum above. For Held, the numbers are
  // attack, decay, sustain, release and global volume. The bass gives envelope points (0,64) and
  // (6,46), sustain on the second point, then (9,0) after release. The pluck's zero attack and
  // decay leave only (0,64), sustaining there, and then (8,0). The crash uses Continue, so a new
  // crash does not cut one still ringing.
  p.Voices = {
      Drum(SynthKick(50.0, 1.15), 96),
      Drum(SynthSnare(13)),
      Drum(SynthClap(11)),
      Drum(SynthHat(false, 19)),
      Drum(SynthHat(true, 19), 102),
      Drum(SynthCrash(23), 102, TNewNoteAction::Continue),
      Held(SynthBass({.RootNote = 43, .Brightness = 1.1, .FinalCutoffHz = 400, .Sub = 2.4}), 0, 6, 46, 3, 51),
      Held(SynthPad({.RootNote = 60, .Voices = 3, .CutoffHz = 2600, .OctaveBelow = 0.0, .Seed = 3}), 12, 40, 56, 30, 60),
      Held(SynthLead({.RootNote = 76, .Square = 0.55, .CutoffHz = 5200, .VibratoDepth = 6}), 1, 10, 48, 10, 81),
      Held(SynthPluck({.RootNote = 72, .Decay = 1.5, .Hardness = 1.2}), 0, 0, 64, 8, 81),
      Held(SynthBell({.RootNote = 72, .Seconds = 1.4}), 0, 0, 64, 30, 62),
      Held(SynthPad({.RootNote = 60, .Voices = 4, .CutoffHz = 1500, .OctaveBelow = 0.2, .Seed = 21}), 40, 80, 60, 70, 80),
  };
  // Pattern characters that pick their own instrument and volume instead of the part's.
  p.Hits = {{'O', {OpenHat, 24}}, {'c', {Crash, 34}}, {'S', {Snare, 40}}};
  // Each part's instrument and volume here. Sections add the pattern and can name another
  // instrument, as warm2's snare names Snare instead of the clap.
  p.Kick = {"", Kick, 58};
  p.Snare = {"", Clap, 48};
  p.Hats = {"", ClosedHat, 36};
  p.Perc = {"", OpenHat, 24};
  p.Bass = {"", Bass, 46};
  p.Pad = {"", Pad, 22};
  p.Arp = {"", Pluck, 24};
  p.Lead = {"", Lead, 36};
  p.Counter = {"", Bell, 30};
  // Note numbers with C-5 as 60, so 40 is E-3 and 55 is G-4.
  p.BassFloor = 40;   // E-3
  p.PadFloor = 55;    // G-4
  p.PadCentre = 64;
  p.ArpFloor = 64;    // E-5
  p.EchoRows = 3;
  p.EchoPercent = 40;

  // One part shared by every warm section. It holds the chords on the darker four-voice WarmPad
  // instead of the driving Pad.
  const TPart warmPad{"hold", WarmPad, 30};
  // Each section names one chord per bar for its four bars, and the test shows a three-chord line
  // is rejected. The drive sections lower the arp to 18 and add the bell.
  p.Sections = {
      {.Name = "ignite", .Chords = "Em | C | G | D",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {DriveHats}, .Perc = {CrashOpen},
       .Bass = {Gallop}, .Pad = {"hold"}, .Arp = {WaveArp}},
      {.Name = "theme", .Chords = "Em | C | G | D",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {DriveHats}, .Perc = {OffbeatOpen},
       .Bass = {Gallop}, .Pad = {"hold"}, .Arp = {WaveArp}, .Lead = {Theme1}},
      {.Name = "theme2", .Chords = "Em | C | G | D",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {DriveHats}, .Perc = {OffbeatOpen},
       .Bass = {Gallop}, .Pad = {"hold"}, .Arp = {WaveArp}, .Lead = {Theme2}},
      {.Name = "drive", .Chords = "Am | C | Em | D",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {DriveHats}, .Perc = {CrashOpen},
       .Bass = {"^1^1^1^1^1^1^158"}, .Pad = {"hold"}, .Arp = {WaveArp, 0, 18}, .Lead = {Drive1},
       .Counter = {DriveBell1, 0, 24}},
      {.Name = "drive2", .Chords = "Am | C | D | B7",
       .Kick = {FourOnFloor}, .Snare = {ClapFill}, .Hats = {DriveHats}, .Perc = {OffbeatOpen},
       .Bass = {"^1^1^1^1^1^1^158"}, .Pad = {"hold"}, .Arp = {WaveArp, 0, 18}, .Lead = {Drive2},
       .Counter = {DriveBell2, 0, 24}},
      {.Name = "peak", .Chords = "Em | C | G | D",
       .Kick = {FourOnFloor}, .Snare = {Backbeat}, .Hats = {DriveHats}, .Perc = {CrashOpen},
       .Bass = {Gallop}, .Pad = {"hold"}, .Arp = {WaveArp}, .Lead = {Theme1, 0, 40}, .Counter = {Harmony1}},
      {.Name = "peak2", .Chords = "Em | C | G | D",
       .Kick = {"x...x...x...x... | x...x...x...x... | x...x...x...x... | x...x...x......."},
       .Snare = {"....x.......x... | ....x.......x... | ....x.......x... | ....x...SSSS...."},
       .Hats = {DriveHats}, .Perc = {OffbeatOpen},
       .Bass = {Gallop}, .Pad = {"hold"}, .Arp = {WaveArp}, .Lead = {Theme2, 0, 40}, .Counter = {Harmony2}},
      {.Name = "warm", .Chords = "G | D/F# | Em | C",
       .Kick = {HalfKick}, .Hats = {SoftHats, 0, 18}, .Perc = {"c............... | ................ | ................ | ................"},
       .Bass = {"1.......5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 20},
       .Counter = {Warm1, 0, 36}},
      {.Name = "warm2", .Chords = "Am7 | D | G | G",
       .Kick = {HalfKick}, .Snare = {HalfSnare, Snare, 30}, .Hats = {SoftHats, 0, 18},
       .Bass = {"1.......5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 20},
       .Counter = {Warm2, 0, 36}},
      {.Name = "warm3", .Chords = "G | D/F# | Em | C",
       .Kick = {HalfKick}, .Snare = {HalfSnare, Snare, 34}, .Hats = {SoftHats, 0, 22},
       .Bass = {"1.....1.5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 22},
       .Lead = {Major1, 0, 32}, .Counter = {Warm1, 0, 22}},
      {.Name = "warm4", .Chords = "Am7 | D | G | G",
       .Kick = {HalfKick}, .Snare = {HalfSnare, Snare, 34}, .Hats = {SoftHats, 0, 22},
       .Bass = {"1.....1.5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 22},
       .Lead = {Major2, 0, 32}, .Counter = {Warm2, 0, 22}},
      {.Name = "glowing", .Chords = "Cmaj7 | D | Bm7 | Em7",
       .Kick = {HalfKick}, .Snare = {HalfSnare, Snare, 34}, .Hats = {SoftHats, 0, 22},
       .Perc = {"c............... | ................ | ................ | ................"},
       .Bass = {"1.....1.5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 22},
       .Lead = {Lifted1, 0, 34}},
      {.Name = "glowing2", .Chords = "Cmaj7 | D | G | G",
       .Kick = {HalfKick}, .Snare = {HalfSnare, Snare, 34}, .Hats = {SoftHats, 0, 22},
       .Bass = {"1.....1.5.......", 0, 44}, .Pad = warmPad, .Arp = {"0.1.2.3.4.3.2.1.", 0, 22},
       .Lead = {Lifted2, 0, 34}},
      {.Name = "home", .Chords = "G | D/F# | Em | C",
       .Hats = {SoftHats, 0, 16}, .Bass = {"1...............", 0, 40}, .Pad = warmPad,
       .Arp = {"0...1...2...3...", 0, 22}, .Counter = {Warm1, 0, 36}},
      {.Name = "return", .Chords = "Am | C | D | B7",
       .Kick = {"x.......x....... | x.......x....... | x...x...x...x... | x...x...x...x..."},
       .Snare = {"o.......o....... | o...o...o...o... | x.x.x.x.x.x.x.x. | xxxxxxxxXXXXXXXX", Snare, 40},
       .Hats = {"..o...o...o...o."}, .Bass = {"1.1.1.1.1.1.1.1.", 0, 42}, .Pad = {"hold"},
       .Arp = {WaveArp, 0, 20}},
  };
  // Fifteen sections of four bars at four beats each make 240 beats. At 132 BPM that is 240·60/132
  // ≈ 109 s, above the 100 s asked of this file in PieceFiles. "return" ends on a snare build
  // before the loop goes back to "ignite".
  p.Arrangement = {"ignite", "theme", "theme2", "drive", "drive2", "peak", "peak2", "warm",
                   "warm2", "warm3", "warm4", "glowing", "glowing2", "home", "return"};
  return p;
}

}  // namespace itcompose
