// The synthesiser behind the modules' samples: drums from noise and swept
// sines, pitched sounds from sums of harmonics. Everything is computed from
// fixed parameters and fixed noise seeds, so every run makes the same samples.
#pragma once

#include <cstdint>
#include <string>

#include "ItModule.h"

namespace itcompose {

// The pitched samples are tuned so that note C-5 (60) sounds at middle C;
// `RootNote` is the note whose pitch the sample holds at its own rate, where
// it sounds best (played far from it, it gets dull or aliased).
struct TBassTone {
  int RootNote = 41;          // F-3
  double Brightness = 1.0;    // scales the filter sweep
  double FinalCutoffHz = 380;  // where the filter settles
  double Sub = 1.6;            // weight of the fundamental against the sawtooth's 1
};
struct TPadTone {
  int RootNote = 60;
  int Voices = 3;               // detuned sawtooth voices
  double CutoffHz = 2400;       // gentle low-pass over the voices
  double OctaveBelow = 0.0;     // level of an extra voice an octave down
  uint32_t Seed = 1;
};
struct TLeadTone {
  int RootNote = 72;     // C-6
  double Square = 0.5;   // 0 sawtooth .. 1 square
  double CutoffHz = 4200;
  int VibratoDepth = 4;
};
struct TPluckTone {
  int RootNote = 72;
  double Decay = 1.0;   // > 1 decays faster
  double Hardness = 1.0;  // > 1 keeps more upper harmonics
};
struct TBellTone {
  int RootNote = 72;
  double Seconds = 1.4;
};

TItSample SynthKick(double pitchHz = 47.0, double punch = 1.0);
TItSample SynthSnare(uint32_t seed = 7);
TItSample SynthClap(uint32_t seed = 11);
TItSample SynthHat(bool open, uint32_t seed = 3);
TItSample SynthCrash(uint32_t seed = 5);
TItSample SynthBass(const TBassTone& tone);
TItSample SynthPad(const TPadTone& tone);
TItSample SynthLead(const TLeadTone& tone);
TItSample SynthPluck(const TPluckTone& tone);
TItSample SynthBell(const TBellTone& tone);

}  // namespace itcompose
