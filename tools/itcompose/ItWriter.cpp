// The .it file layout: a 192-byte header, the order list and three offset
// tables, then the instrument headers, the sample headers, the packed
// patterns and the raw 16-bit sample data, all little-endian.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "ItModule.h"

namespace itcompose {

namespace {

constexpr size_t HeaderSize = 0xC0;
constexpr size_t InstrumentSize = 554;
constexpr size_t SampleHeaderSize = 0x50;
constexpr size_t EnvelopeNodes = 25;

class TByteWriter {
 public:
  std::vector<uint8_t> Bytes;

  size_t Size() const { return Bytes.size(); }
  void U8(int v) { Bytes.push_back(uint8_t(v)); }
  void U16(uint32_t v) {
    U8(int(v & 0xFF));
    U8(int((v >> 8) & 0xFF));
  }
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  void Text(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) U8(text[i]);
  }
  // A fixed-size, zero-padded text field; the last byte is always 0.
  void Field(const std::string& text, size_t length) {
    for (size_t i = 0; i < length; ++i) U8(i + 1 < length && i < text.size() ? text[i] : 0);
  }
  void Zeros(size_t count) { Bytes.insert(Bytes.end(), count, 0); }
  void PatchU16(size_t at, uint32_t v) {
    Bytes[at] = uint8_t(v & 0xFF);
    Bytes[at + 1] = uint8_t((v >> 8) & 0xFF);
  }
  void PatchU32(size_t at, uint32_t v) {
    PatchU16(at, v & 0xFFFF);
    PatchU16(at + 2, v >> 16);
  }
};

void Require(bool condition, const std::string& what) {
  if (!condition) throw std::invalid_argument("IT module: " + what);
}

void Check(const TItModule& m) {
  Require(m.Channels >= 1 && m.Channels <= 64, "channel count must be 1..64");
  Require(m.ChannelPan.size() == size_t(m.Channels), "one pan position per channel");
  Require(!m.Orders.empty() && m.Orders.size() <= 256, "order list must hold 1..256 entries");
  Require(!m.Patterns.empty() && m.Patterns.size() <= 200, "pattern count must be 1..200");
  Require(!m.Samples.empty() && m.Samples.size() < 100, "sample count must be 1..99");
  Require(!m.Instruments.empty() && m.Instruments.size() < 100, "instrument count must be 1..99");
  Require(m.InitialSpeed >= 1 && m.InitialSpeed <= 255, "speed must be 1..255");
  Require(m.InitialTempo >= 32 && m.InitialTempo <= 255, "tempo must be 32..255");
  Require(m.GlobalVolume >= 0 && m.GlobalVolume <= 128, "global volume must be 0..128");
  Require(m.MixVolume >= 0 && m.MixVolume <= 128, "mix volume must be 0..128");
  for (int pan : m.ChannelPan) Require(pan >= 0 && pan <= 64, "channel pan must be 0..64");
  for (int order : m.Orders) Require(order >= 0 && size_t(order) < m.Patterns.size(), "order refers to no pattern");
  for (const TItSample& s : m.Samples) {
    Require(!s.Data.empty(), "sample '" + s.Name + "' is empty");
    Require(s.C5Speed >= 1 && s.C5Speed <= 9999999, "sample '" + s.Name + "' has a bad C-5 rate");
    Require(!s.Loop || (s.LoopBegin < s.LoopEnd && s.LoopEnd <= s.Data.size()),
            "sample '" + s.Name + "' has loop points outside its data");
    Require(s.GlobalVolume >= 0 && s.GlobalVolume <= 64 && s.DefaultVolume >= 0 && s.DefaultVolume <= 64,
            "sample '" + s.Name + "' volume out of range");
  }
  for (const TItInstrument& ins : m.Instruments) {
    Require(ins.Sample >= 1 && size_t(ins.Sample) <= m.Samples.size(), "instrument '" + ins.Name + "' has no sample");
    Require(ins.Envelope.size() <= EnvelopeNodes, "instrument '" + ins.Name + "' has too many envelope points");
    Require(ins.SustainPoint < int(ins.Envelope.size()), "instrument '" + ins.Name + "' sustains past its envelope");
    for (size_t i = 0; i < ins.Envelope.size(); ++i) {
      const TEnvelopePoint& p = ins.Envelope[i];
      Require(p.Level >= 0 && p.Level <= 64 && p.Tick >= 0 && p.Tick <= 9999,
              "instrument '" + ins.Name + "' envelope point out of range");
      Require(i == 0 ? p.Tick == 0 : p.Tick > ins.Envelope[i - 1].Tick,
              "instrument '" + ins.Name + "' envelope must start at tick 0 and rise");
    }
  }
  for (const TItPattern& p : m.Patterns) {
    Require(p.Rows >= 1 && p.Rows <= 200 && p.Channels == m.Channels, "pattern size out of range");
    for (const TItCell& c : p.Cells) {
      Require(c.Note < 0 || c.Note <= 119 || c.Note == NoteOff || c.Note == NoteCut, "bad note value");
      Require(c.Instrument >= 0 && size_t(c.Instrument) <= m.Instruments.size(), "cell refers to no instrument");
      Require(c.Volume <= 64, "cell volume out of range");
    }
  }
}

void WriteEnvelope(TByteWriter& w, const TItInstrument& ins) {
  const auto& points = ins.Envelope;
  int flags = points.empty() ? 0 : 1;
  if (ins.SustainPoint >= 0) flags |= 4;
  w.U8(flags);
  w.U8(int(points.size()));
  w.U8(0);  // loop start
  w.U8(0);  // loop end
  w.U8(std::max(ins.SustainPoint, 0));
  w.U8(std::max(ins.SustainPoint, 0));
  for (size_t i = 0; i < EnvelopeNodes; ++i) {
    if (i < points.size()) {
      w.U8(points[i].Level);
      w.U16(uint32_t(points[i].Tick));
    } else {
      w.Zeros(3);
    }
  }
  w.U8(0);
}

// A flat envelope, switched off: the panning and pitch envelopes.
void WriteUnusedEnvelope(TByteWriter& w) {
  w.Zeros(6);
  w.Zeros(EnvelopeNodes * 3);
  w.U8(0);
}

void WriteInstrument(TByteWriter& w, const TItInstrument& ins) {
  const size_t start = w.Size();
  w.Text("IMPI", 4);
  w.Field("", 12);  // DOS file name
  w.U8(0);
  w.U8(int(ins.NewNoteAction));
  w.U8(0);  // duplicate check type: off
  w.U8(0);  // duplicate check action
  w.U16(uint32_t(ins.FadeOut));
  w.U8(0);     // pitch-pan separation
  w.U8(60);    // pitch-pan centre: C-5
  w.U8(ins.GlobalVolume);
  w.U8(32 | 0x80);  // default pan, not used: the channel's pan applies
  w.U8(0);     // random volume variation
  w.U8(0);     // random pan variation
  w.U16(0x0214);  // tracker version
  w.U8(1);     // samples in this instrument
  w.U8(0);
  w.Field(ins.Name, 26);
  w.U8(0);     // filter cutoff: off
  w.U8(0);     // filter resonance: off
  w.U8(0);     // MIDI channel: none
  w.U8(0xFF);  // MIDI program: none
  w.U16(0xFFFF);  // MIDI bank: none
  for (int note = 0; note < 120; ++note) {
    w.U8(note);
    w.U8(ins.Sample);
  }
  WriteEnvelope(w, ins);
  WriteUnusedEnvelope(w);
  WriteUnusedEnvelope(w);
  w.Zeros(InstrumentSize - (w.Size() - start));
}

void WriteSampleHeader(TByteWriter& w, const TItSample& s, uint32_t dataOffset) {
  const size_t start = w.Size();
  w.Text("IMPS", 4);
  w.Field("", 12);
  w.U8(0);
  w.U8(s.GlobalVolume);
  int flags = 1 | 2;  // sample present, 16-bit
  if (s.Loop) flags |= 16;
  w.U8(flags);
  w.U8(s.DefaultVolume);
  w.Field(s.Name, 26);
  w.U8(1);   // signed samples
  w.U8(32);  // default pan, not used
  w.U32(uint32_t(s.Data.size()));
  w.U32(s.Loop ? s.LoopBegin : 0);
  w.U32(s.Loop ? s.LoopEnd : 0);
  w.U32(s.C5Speed);
  w.U32(0);  // sustain loop begin
  w.U32(0);  // sustain loop end
  w.U32(dataOffset);
  w.U8(s.VibratoSpeed);
  w.U8(s.VibratoDepth);
  w.U8(s.VibratoSweep);
  w.U8(0);  // sine
  Require(w.Size() - start == SampleHeaderSize, "sample header layout");
}

// Rows are packed as (channel + 1) | 0x80, a mask of the fields present, the
// fields; a 0 ends the row. Every cell states its mask in full.
void WritePattern(TByteWriter& w, const TItPattern& p) {
  const size_t start = w.Size();
  w.U16(0);  // packed length, patched below
  w.U16(uint32_t(p.Rows));
  w.Zeros(4);
  const size_t dataStart = w.Size();
  for (int row = 0; row < p.Rows; ++row) {
    for (int ch = 0; ch < p.Channels; ++ch) {
      const TItCell& c = p.At(row, ch);
      if (c.Empty()) continue;
      int mask = 0;
      if (c.Note >= 0) mask |= 1;
      if (c.Instrument > 0) mask |= 2;
      if (c.Volume >= 0) mask |= 4;
      if (c.Command != 0) mask |= 8;
      w.U8((ch + 1) | 0x80);
      w.U8(mask);
      if (mask & 1) w.U8(c.Note);
      if (mask & 2) w.U8(c.Instrument);
      if (mask & 4) w.U8(c.Volume);
      if (mask & 8) {
        w.U8(c.Command);
        w.U8(c.Param);
      }
    }
    w.U8(0);
  }
  const size_t length = w.Size() - dataStart;
  Require(length <= 0xFFFF, "pattern too large");
  w.PatchU16(start, uint32_t(length));
}

}  // namespace

std::vector<uint8_t> WriteIt(const TItModule& m) {
  Check(m);
  TByteWriter w;
  w.Text("IMPM", 4);
  w.Field(m.Name, 26);
  w.U8(m.RowsPerBeat);
  w.U8(m.RowsPerMeasure);
  // The list ends with the file's count; no end marker, so that every reader
  // counts the same orders (some count the marker as an order of its own).
  w.U16(uint32_t(m.Orders.size()));
  w.U16(uint32_t(m.Instruments.size()));
  w.U16(uint32_t(m.Samples.size()));
  w.U16(uint32_t(m.Patterns.size()));
  w.U16(0x0214);  // written as by version 2.14
  w.U16(0x0214);  // compatible with 2.14
  w.U16(0x01 | 0x04 | 0x08);  // stereo, instruments, linear slides
  w.U16(0);  // no message, no embedded extras
  w.U8(m.GlobalVolume);
  w.U8(m.MixVolume);
  w.U8(m.InitialSpeed);
  w.U8(m.InitialTempo);
  w.U8(128);  // full panning separation
  w.U8(0);    // pitch wheel depth
  w.U16(0);   // message length
  w.U32(0);   // message offset
  w.U32(0);   // reserved
  for (int ch = 0; ch < 64; ++ch) w.U8(ch < m.Channels ? m.ChannelPan[size_t(ch)] : 32 | 0x80);  // 0x80: off
  for (int ch = 0; ch < 64; ++ch) w.U8(64);
  Require(w.Size() == HeaderSize, "header layout");
  for (int order : m.Orders) w.U8(order);

  const size_t instrumentTable = w.Size();
  w.Zeros(4 * m.Instruments.size());
  const size_t sampleTable = w.Size();
  w.Zeros(4 * m.Samples.size());
  const size_t patternTable = w.Size();
  w.Zeros(4 * m.Patterns.size());

  for (size_t i = 0; i < m.Instruments.size(); ++i) {
    w.PatchU32(instrumentTable + 4 * i, uint32_t(w.Size()));
    WriteInstrument(w, m.Instruments[i]);
  }
  std::vector<size_t> sampleHeaders;
  for (size_t i = 0; i < m.Samples.size(); ++i) {
    w.PatchU32(sampleTable + 4 * i, uint32_t(w.Size()));
    sampleHeaders.push_back(w.Size());
    WriteSampleHeader(w, m.Samples[i], 0);
  }
  for (size_t i = 0; i < m.Patterns.size(); ++i) {
    w.PatchU32(patternTable + 4 * i, uint32_t(w.Size()));
    WritePattern(w, m.Patterns[i]);
  }
  for (size_t i = 0; i < m.Samples.size(); ++i) {
    w.PatchU32(sampleHeaders[i] + 0x48, uint32_t(w.Size()));
    for (int16_t v : m.Samples[i].Data) w.U16(uint16_t(v));
  }
  return std::move(w.Bytes);
}

}  // namespace itcompose
