// An Impulse Tracker module in memory (instrument mode, 16-bit mono samples)
// and the writer that turns it into the bytes of an .it file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace itcompose {

// Note values of a pattern cell besides 0..119 (C-0 .. B-9; C-5 = 60 is middle C).
constexpr int NoteOff = 255;
constexpr int NoteCut = 254;

// Effect letters as the format numbers them: A = 1 .. Z = 26.
constexpr uint8_t Effect(char letter) { return uint8_t(letter - 'A' + 1); }

struct TItCell {
  int Note = -1;        // -1: none
  int Instrument = 0;   // 0: none, else 1-based
  int Volume = -1;      // -1: none, else 0..64
  uint8_t Command = 0;  // 0: none, else Effect('A') ..
  uint8_t Param = 0;

  bool Empty() const { return Note < 0 && Instrument == 0 && Volume < 0 && Command == 0; }
};

struct TItPattern {
  int Rows = 64;
  int Channels = 0;
  std::vector<TItCell> Cells;  // row-major: Cells[row * Channels + channel]

  TItPattern(int rows, int channels) : Rows(rows), Channels(channels), Cells(size_t(rows * channels)) {}
  TItCell& At(int row, int channel) { return Cells[size_t(row * Channels + channel)]; }
  const TItCell& At(int row, int channel) const { return Cells[size_t(row * Channels + channel)]; }
};

struct TItSample {
  std::string Name;
  std::vector<int16_t> Data;
  uint32_t C5Speed = 44100;  // playback rate in Hz of note C-5
  bool Loop = false;
  uint32_t LoopBegin = 0;  // first looped sample
  uint32_t LoopEnd = 0;    // one past the last looped sample
  int GlobalVolume = 64;   // 0..64
  int DefaultVolume = 64;  // 0..64
  // Auto-vibrato: speed, depth and sweep 0..64, waveform 0 = sine.
  int VibratoSpeed = 0;
  int VibratoDepth = 0;
  int VibratoSweep = 0;
};

// One point of a volume envelope: the level 0..64 at a tick count.
struct TEnvelopePoint {
  int Tick = 0;
  int Level = 64;
};

// New note actions.
enum class TNewNoteAction : uint8_t { Cut = 0, Continue = 1, NoteOff = 2, NoteFade = 3 };

struct TItInstrument {
  std::string Name;
  int Sample = 1;  // 1-based sample played over the whole keyboard
  TNewNoteAction NewNoteAction = TNewNoteAction::Cut;
  int FadeOut = 0;        // 0..256, volume lost per tick after the envelope ends
  int GlobalVolume = 128;  // 0..128
  // Volume envelope; empty for none. Sustain holds at one point until note-off.
  std::vector<TEnvelopePoint> Envelope;
  int SustainPoint = -1;  // -1: none
};

struct TItModule {
  std::string Name;
  int InitialSpeed = 6;   // ticks per row
  int InitialTempo = 125;  // beats per minute in the format's sense
  int GlobalVolume = 128;  // 0..128
  int MixVolume = 48;      // 0..128
  int RowsPerBeat = 4;
  int RowsPerMeasure = 16;
  int Channels = 0;                  // channels in use, at most 64
  std::vector<int> ChannelPan;       // 0 (left) .. 64 (right), one per channel in use
  std::vector<int> Orders;           // pattern indices in play order
  std::vector<TItInstrument> Instruments;
  std::vector<TItSample> Samples;
  std::vector<TItPattern> Patterns;
};

// The bytes of the module as an .it file. Throws std::invalid_argument when
// the module breaks a limit of the format (counts, ranges, loop points).
std::vector<uint8_t> WriteIt(const TItModule& module);

}  // namespace itcompose
