// The show's two pieces, written in the score notation of Score.h, and the
// small helpers their instrument lists share.
#pragma once

#include <string>
#include <vector>

#include "../Score.h"
#include "../Synth.h"

namespace itcompose {

// "riviri08": opens the show, calm under the first text page, building into the plasma.
TPiece Riviri08();
// "riviri03": drives the vector scroller and the fractal, turns warm for the credits.
TPiece Riviri03();

// The files the show plays, and how long each must run before it loops.
struct TPieceFile {
  const char* FileName;
  TPiece (*Make)();
  double MinimumSeconds;
};
inline constexpr TPieceFile PieceFiles[] = {
    {"riviri08.it", Riviri08, 90.0},
    {"riviri03.it", Riviri03, 100.0},
};

// A drum: plays its sample through, a new hit cuts the old one.
inline TVoice Drum(TItSample sample, int globalVolume = 128, TNewNoteAction action = TNewNoteAction::Cut) {
  TVoice v{std::move(sample), {}};
  v.Instrument.Name = v.Sample.Name;
  v.Instrument.NewNoteAction = action;
  v.Instrument.GlobalVolume = globalVolume;
  return v;
}

// A held sound: rises over `attack` ticks to full, settles to `sustain` by
// `decay` ticks, holds until the note stops, then dies over `release` ticks.
// A new note lets the old one ring out in the background.
inline TVoice Held(TItSample sample, int attack, int decay, int sustain, int release, int globalVolume = 128) {
  TVoice v{std::move(sample), {}};
  v.Instrument.Name = v.Sample.Name;
  v.Instrument.NewNoteAction = TNewNoteAction::NoteOff;
  v.Instrument.GlobalVolume = globalVolume;
  v.Instrument.FadeOut = 64;
  auto& e = v.Instrument.Envelope;
  e.push_back({0, attack > 0 ? 0 : 64});
  if (attack > 0) e.push_back({attack, 64});
  if (decay > attack) e.push_back({decay, sustain});
  v.Instrument.SustainPoint = int(e.size()) - 1;
  e.push_back({e.back().Tick + std::max(release, 1), 0});
  return v;
}

}  // namespace itcompose
