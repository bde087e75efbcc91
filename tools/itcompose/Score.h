// The score notation the pieces are written in, and its arrangement into an
// Impulse Tracker module.
//
// A piece is a list of sections of four bars (64 rows of sixteenth notes)
// and an order list of section names. A section holds a chord line and one
// line per part:
//
//   Chords   "Dm | Bb | F | C Am"   one chord per bar, or several sharing a bar
//            evenly. Qualities: (major) m 7 m7 maj7 6 m6 sus2 sus4 add9 madd9
//            dim, and an optional slash bass: "C/E".
//   Drums    a step string, one character per row: '.' nothing, 'x' a hit,
//            'X' an accent, 'o' a soft hit, other letters the piece's extra
//            hits (for example 'O' open hat, 'c' crash). Spaces and '|' are
//            only for the eye. 16 or 32 steps repeat to fill the section.
//   Bass     a step string of chord degrees: '1' root (or slash bass), '3' third,
//            '5' fifth, '7' seventh, '8' root an octave up; '.' holds, '^' stops.
//   Arp      a step string of digits 0..9, indices into the chord's tones
//            stacked upward from the piece's arp floor; '.' holds, '^' stops.
//   Pad      "hold": the chord, voiced smoothly, at every chord change; or a
//            step string where 'x' strikes the chord and '^' stops it.
//   Lead and Counter   notes with lengths in rows: "F6:6 E6:2 D6:8 | r:4 ...",
//            'r' a rest, '@n' after a length sets the volume, '~' before a
//            note slides into it. The lengths add up to 64 (or to 16 or 32,
//            repeated).
//
// An empty line leaves its part silent (a sounding note is stopped).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ItModule.h"

namespace itcompose {

// Channels every piece uses.
enum TChannelRole : int {
  KickChannel = 0,
  SnareChannel,
  HatChannel,
  PercChannel,
  BassChannel,
  PadChannel,  // four channels from here
  ArpChannel = PadChannel + 4,
  LeadChannel,
  EchoChannel,
  CounterChannel,
  ChannelCount
};

struct TPart {
  std::string Score;     // empty: silent
  int Instrument = 0;    // 0: the piece's default for the part
  int Volume = -1;       // -1: the piece's default, else 0..64
};

struct TSection {
  std::string Name;
  std::string Chords;
  TPart Kick, Snare, Hats, Perc, Bass, Pad, Arp, Lead, Counter;
};

// An extra drum hit named by a letter in drum lines.
struct THit {
  int Instrument = 0;
  int Volume = 64;
};

// A sound of the piece: a synthesised sample and how it is played.
struct TVoice {
  TItSample Sample;
  TItInstrument Instrument;  // its Sample field is filled in by Compose
};

struct TPiece {
  std::string Name;
  int Tempo = 125;
  int Speed = 6;
  int GlobalVolume = 128;
  int MixVolume = 48;
  std::vector<TVoice> Voices;        // instrument n is Voices[n - 1]
  std::map<char, THit> Hits;         // extra letters in drum lines
  // Defaults per part: instrument and volume.
  TPart Kick, Snare, Hats, Perc, Bass, Pad, Arp, Lead, Counter;
  int BassFloor = 38;    // lowest root of the bass (D-3)
  int PadFloor = 55;     // lowest pad note (G-4)
  int PadCentre = 62;    // where the first chord is voiced around
  int PadVoices = 4;
  int ArpFloor = 62;     // lowest arp note
  int EchoRows = 3;      // the lead's echo: delay in rows, 0 for none
  int EchoPercent = 40;  // and its volume
  int SlideSpeed = 0x30;  // Gxx for '~' slides
  std::vector<TSection> Sections;
  std::vector<std::string> Arrangement;  // section names in play order
};

// Builds the module: one pattern per section that the arrangement plays,
// in the order of first use. Throws std::invalid_argument naming the section
// and part of any score line it cannot read.
TItModule Compose(const TPiece& piece);

// A note name such as "C-5", "F#6" or "Bb4" as its note number (C-5 = 60).
// Throws std::invalid_argument on anything else.
int ParseNote(const std::string& name);

}  // namespace itcompose
