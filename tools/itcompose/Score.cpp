// Reading the score notation and laying each section out as a pattern.
#include "Score.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace itcompose {

namespace {

// Every section becomes one 64-row pattern: four bars of 16 rows.
constexpr int Rows = 64;

// Pan of each channel: drums and bass in the middle, the pad voices, the arp,
// the lead and its echo spread across.
constexpr int ChannelPans[ChannelCount] = {32, 30, 40, 24, 32, 16, 48, 24, 40, 14, 34, 52, 22};

struct TChord {
  int Root = 0;                // pitch class 0..11, C = 0
  std::vector<int> Intervals;  // semitones above the root, from 0
  int Bass = 0;                // pitch class of the lowest note
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw std::invalid_argument(where + ": " + what);
}

int PitchClass(char letter) {
  // Indexed by letter - 'A', so it is valid only for A..G; ParsePitchClass checks the range before
  // calling it.
  static constexpr int Classes[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  return Classes[letter - 'A'];
}

// Wraps into 0..11 for negative values too: -1 gives 11 and 13 gives 1.
int Wrap12(int v) { return ((v % 12) + 12) % 12; }

// Parses a letter, an optional # or b; returns the characters used, 0 if none.
size_t ParsePitchClass(const std::string& s, size_t at, int& pc) {
  // Example: "F#" gives pc 6 and uses 2 characters; "Cb" gives pc 11.
  if (at >= s.size() || s[at] < 'A' || s[at] > 'G') return 0;
  pc = PitchClass(s[at]);
  if (at + 1 < s.size() && s[at + 1] == '#') {
    pc = Wrap12(pc + 1);
    return 2;
  }
  if (at + 1 < s.size() && s[at + 1] == 'b') {
    pc = Wrap12(pc - 1);
    return 2;
  }
  return 1;
}

// Example: "Am7/G" gives root 9, quality "m7" → {0,3,7,10}, and bass 7. Without a slash, the bass
// is the root.
TChord ParseChord(const std::string& token, const std::string& where) {
  TChord chord;
  size_t used = ParsePitchClass(token, 0, chord.Root);
  if (used == 0) Fail(where, "'" + token + "' is not a chord");
  std::string quality = token.substr(used);
  chord.Bass = chord.Root;
  if (const size_t slash = quality.find('/'); slash != std::string::npos) {
    const std::string bass = quality.substr(slash + 1);
    // The bass must use all the text after the slash, so "C/" and "C/Gx" both fail.
    if (ParsePitchClass(bass, 0, chord.Bass) != bass.size() || bass.empty())
      Fail(where, "'" + token + "' has a bad bass note");
    quality.resize(slash);
  }
  // add9 and madd9 use 14, a ninth above the octave. It wraps to pitch class 2 wherever pitch
  // classes are taken.
  static const std::map<std::string, std::vector<int>> Qualities = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},  {"m7", {0, 3, 7, 10}},
      {"maj7", {0, 4, 7, 11}}, {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},   {"add9", {0, 4, 7, 14}},
      {"madd9", {0, 3, 7, 14}}, {"dim", {0, 3, 6}},     {"6", {0, 4, 7, 9}},   {"m6", {0, 3, 7, 9}},
  };
  const auto it = Qualities.find(quality);
  if (it == Qualities.end()) Fail(where, "'" + token + "' has an unknown chord quality");
  chord.Intervals = it->second;
  return chord;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The chord sounding at each row; `changes[row]` is true where a new one starts.
std::vector<TChord> ChordRows(const std::string& line, const std::string& where, std::vector<bool>& changes) {
  std::vector<std::vector<std::string>> bars;
  std::string bar;
  // The appended '|' closes the last bar. A line that itself ends with '|' therefore yields an
  // empty fifth bar and fails the count of four.
  for (char c : line + "|") {
    if (c == '|') {
      bars.push_back(SplitWords(bar));
      bar.clear();
    } else {
      bar += c;
    }
  }
  if (bars.size() != 4) Fail(where, "the chord line needs four bars, it has " + std::to_string(bars.size()));
  std::vector<TChord> rows(Rows);
  changes.assign(Rows, false);
  for (size_t b = 0; b < bars.size(); ++b) {
    const auto& chords = bars[b];
    // A bar's chord count must divide 16; each chord then spans 16 / count rows.
    if (chords.empty() || 16 % chords.size() != 0) Fail(where, "bar " + std::to_string(b + 1) + " needs 1, 2 or 4 chords");
    const int span = 16 / int(chords.size());
    for (size_t i = 0; i < chords.size(); ++i) {
      const TChord chord = ParseChord(chords[i], where);
      // Example: the second of two chords in bar 2 starts at row 16 + 8 = 24 and fills rows
      // 24..31.
      const int start = int(b) * 16 + int(i) * span;
      changes[size_t(start)] = true;
      for (int r = start; r < start + span; ++r) rows[size_t(r)] = chord;
    }
  }
  return rows;
}

// A step line without its spacing, repeated to fill the section.
std::string Steps(const std::string& line, const std::string& where) {
  std::string steps;
  for (char c : line)
    if (c != ' ' && c != '|') steps += c;
  // Spaces and bar lines are dropped. The remaining step count must divide 64, and the steps
  // repeat to fill the section: 16 steps are written four times.
  if (steps.empty() || Rows % steps.size() != 0)
    Fail(where, "a step line needs 16, 32 or 64 steps, this one has " + std::to_string(steps.size()));
  std::string full;
  while (full.size() < Rows) full += steps;
  return full;
}

// Builds one section's pattern. Write fills Chords and Changes first, because Bass, Pad and Arp
// read them. Echo runs after the lead's Melody, because it copies the lead channel's cells.
class TSectionWriter {
 public:
  TSectionWriter(const TPiece& piece, const TSection& section)
      : Piece(piece), Section(section), Pattern(Rows, ChannelCount) {}

  TItPattern Write() {
    const std::string where = "section '" + Section.Name + "'";
    Chords = ChordRows(Section.Chords, where + " chords", Changes);
    Drum(Section.Kick, Piece.Kick, KickChannel, "kick");
    Drum(Section.Snare, Piece.Snare, SnareChannel, "snare");
    Drum(Section.Hats, Piece.Hats, HatChannel, "hats");
    Drum(Section.Perc, Piece.Perc, PercChannel, "perc");
    Bass();
    Pad();
    Arp();
    Melody(Section.Lead, Piece.Lead, LeadChannel, "lead");
    Echo();
    Melody(Section.Counter, Piece.Counter, CounterChannel, "counter");
    return std::move(Pattern);
  }

 private:
  std::string Where(const std::string& part) const { return "section '" + Section.Name + "' " + part; }

  int InstrumentOf(const TPart& part, const TPart& defaults, const std::string& name) const {
    // An instrument of 0 in the part means unset and falls back to the piece's default for that
    // part.
    const int ins = part.Instrument ? part.Instrument : defaults.Instrument;
    if (ins < 1 || size_t(ins) > Piece.Voices.size()) Fail(Where(name), "has no instrument");
    return ins;
  }
  static int VolumeOf(const TPart& part, const TPart& defaults) {
    // A volume of -1 means unset: the part's value is used, then the default's, then 48, clamped
    // to 0..64.
    return std::clamp(part.Volume >= 0 ? part.Volume : defaults.Volume >= 0 ? defaults.Volume : 48, 0, 64);
  }

  void Put(int row, int channel, int note, int instrument, int volume) {
    TItCell& c = Pattern.At(row, channel);
    c.Note = note;
    // Note-offs and cuts carry no instrument or volume. Command and Param are left untouched.
    c.Instrument = note == NoteOff || note == NoteCut ? 0 : instrument;
    c.Volume = note == NoteOff || note == NoteCut ? -1 : volume;
  }

  // Every hit is C-5 (60). With vol 48: 'x' gives 48, 'X' gives 60 (×5/4, capped at 64), 'o' gives
  // 26 (×11/20). Any other character is looked up in Piece.Hits, which supplies its own instrument
  // and volume.
  void Drum(const TPart& part, const TPart& defaults, int channel, const std::string& name) {
    if (part.Score.empty()) return;
    const std::string steps = Steps(part.Score, Where(name));
    const int ins = InstrumentOf(part, defaults, name);
    const int vol = VolumeOf(part, defaults);
    for (int r = 0; r < Rows; ++r) {
      const char c = steps[size_t(r)];
      if (c == '.') continue;
      if (c == 'x') {
        Put(r, channel, 60, ins, vol);
      } else if (c == 'X') {
        Put(r, channel, 60, ins, std::min(64, vol * 5 / 4));
      } else if (c == 'o') {
        Put(r, channel, 60, ins, vol * 11 / 20);
      } else if (const auto hit = Piece.Hits.find(c); hit != Piece.Hits.end()) {
        Put(r, channel, 60, hit->second.Instrument, hit->second.Volume);
      } else {
        Fail(Where(name), std::string("has an unknown hit '") + c + "'");
      }
    }
  }

  void Bass() {
    const TPart& part = Section.Bass;
    // A section without bass still puts a note-off at row 0, so a bass note from the previous
    // pattern stops.
    if (part.Score.empty()) return Put(0, BassChannel, NoteOff, 0, -1);
    const std::string steps = Steps(part.Score, Where("bass"));
    const int ins = InstrumentOf(part, Piece.Bass, "bass");
    const int vol = VolumeOf(part, Piece.Bass);
    for (int r = 0; r < Rows; ++r) {
      const char c = steps[size_t(r)];
      if (c == '.') continue;
      if (c == '^') {
        Put(r, BassChannel, NoteOff, 0, -1);
        continue;
      }
      const TChord& chord = Chords[size_t(r)];
      // The root is placed in the octave starting at BassFloor. Example: floor 36 and root A (9)
      // give 36 + Wrap12(-27) = 36 + 9 = 45.
      const int root = Piece.BassFloor + Wrap12(chord.Root - Piece.BassFloor);
      int note = 0;
      switch (c) {
        // Degree '1' plays the slash bass, which can lie below the root. '3' and '5' take the
        // second and third intervals, so a sus chord gives its 2nd or 4th there.
        case '1': note = Piece.BassFloor + Wrap12(chord.Bass - Piece.BassFloor); break;
        case '3': note = root + chord.Intervals[1]; break;
        case '5': note = root + chord.Intervals[2]; break;
        case '7':
          if (chord.Intervals.size() < 4) Fail(Where("bass"), "asks for a seventh of a triad");
          note = root + chord.Intervals[3];
          break;
        case '8': note = root + 12; break;
        default: Fail(Where("bass"), std::string("has an unknown degree '") + c + "'");
      }
      Put(r, BassChannel, note, ins, vol);
    }
  }

  // Sorted and unique, so add9's 14 and the root's 0 stay distinct as 2 and 0.
  std::vector<int> PitchClasses(const TChord& chord) const {
    std::vector<int> pcs;
    for (int i : chord.Intervals) pcs.push_back(Wrap12(chord.Root + i));
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    return pcs;
  }

  bool InChord(const TChord& chord, int note) const {
    const auto pcs = PitchClasses(chord);
    return std::find(pcs.begin(), pcs.end(), Wrap12(note)) != pcs.end();
  }

  // The voicing of a chord nearest the previous one (or the piece's centre):
  // close position, starting on some chord tone in the octave above the floor.
  std::vector<int> Voicing(const TChord& chord, const std::vector<int>& previous) const {
    std::vector<int> best;
    int bestScore = 1 << 30;
    // Each chord tone in [PadFloor, PadFloor + 12) is tried as the lowest voice, with PadVoices
    // chord tones stacked upward from it. Example: C major, floor 48, three voices gives 48-52-55,
    // 52-55-60 and 55-60-64. The strict < keeps the lowest start on a tie.
    for (int start = Piece.PadFloor; start < Piece.PadFloor + 12; ++start) {
      if (!InChord(chord, start)) continue;
      std::vector<int> v;
      for (int note = start; int(v.size()) < Piece.PadVoices; ++note)
        if (InChord(chord, note)) v.push_back(note);
      int score = 0;
      if (previous.empty()) {
        int sum = 0;
        for (int n : v) sum += n;
        // With nothing sounding, the score is how far the voicing's sum lies from PadCentre ×
        // voices. Otherwise it is the total movement of each voice from its previous note.
        score = std::abs(sum - Piece.PadCentre * int(v.size()));
      } else {
        for (size_t i = 0; i < v.size(); ++i) score += std::abs(v[i] - previous[i]);
      }
      if (score < bestScore) {
        bestScore = score;
        best = v;
      }
    }
    return best;
  }

  void Pad() {
    const TPart& part = Section.Pad;
    // The count is checked before the empty case, so it applies to every section.
    if (Piece.PadVoices < 1 || Piece.PadVoices > 4) Fail(Where("pad"), "the piece needs 1..4 pad voices");
    if (part.Score.empty()) {
      // An empty pad sends note-offs to all four pad channels, whatever PadVoices is.
      for (int v = 0; v < 4; ++v) Put(0, PadChannel + v, NoteOff, 0, -1);
      return;
    }
    const int ins = InstrumentOf(part, Piece.Pad, "pad");
    const int vol = VolumeOf(part, Piece.Pad);
    const std::string steps = part.Score == "hold" ? std::string() : Steps(part.Score, Where("pad"));
    std::vector<int> sounding;
    for (int r = 0; r < Rows; ++r) {
      // "hold" strikes only at rows where a chord starts. A step line strikes at each 'x'.
      const char c = steps.empty() ? (Changes[size_t(r)] ? 'x' : '.') : steps[size_t(r)];
      if (c == '.') continue;
      if (c == '^') {
        // Clearing `sounding` makes the next voicing be scored against the centre again.
        for (int v = 0; v < Piece.PadVoices; ++v) Put(r, PadChannel + v, NoteOff, 0, -1);
        sounding.clear();
        continue;
      }
      if (c != 'x') Fail(Where("pad"), std::string("has an unknown step '") + c + "'");
      const std::vector<int> voicing = Voicing(Chords[size_t(r)], sounding);
      for (int v = 0; v < Piece.PadVoices; ++v) {
        // A held pad keeps a voice that does not move.
        const bool tied = steps.empty() && r > 0 && !sounding.empty() && sounding[size_t(v)] == voicing[size_t(v)];
        if (!tied) Put(r, PadChannel + v, voicing[size_t(v)], ins, vol);
      }
      sounding = voicing;
    }
  }

  void Arp() {
    const TPart& part = Section.Arp;
    if (part.Score.empty()) return Put(0, ArpChannel, NoteOff, 0, -1);
    const std::string steps = Steps(part.Score, Where("arp"));
    const int ins = InstrumentOf(part, Piece.Arp, "arp");
    const int vol = VolumeOf(part, Piece.Arp);
    for (int r = 0; r < Rows; ++r) {
      const char c = steps[size_t(r)];
      if (c == '.') continue;
      if (c == '^') {
        Put(r, ArpChannel, NoteOff, 0, -1);
        continue;
      }
      if (c < '0' || c > '9') Fail(Where("arp"), std::string("has an unknown step '") + c + "'");
      std::vector<int> ladder;
      // Digits index a ladder of the ten chord tones from ArpFloor upward. Example: C major from
      // 60 gives 60 64 67 72 76 79 84 88 91 96, so '4' plays 76.
      for (int note = Piece.ArpFloor; ladder.size() < 10; ++note)
        if (InChord(Chords[size_t(r)], note)) ladder.push_back(note);
      Put(r, ArpChannel, ladder[size_t(c - '0')], ins, vol);
    }
  }

  void Melody(const TPart& part, const TPart& defaults, int channel, const std::string& name) {
    if (part.Score.empty()) return Put(0, channel, NoteOff, 0, -1);
    const int ins = InstrumentOf(part, defaults, name);
    const int vol = VolumeOf(part, defaults);
    struct TEvent {
      int Row, Note, Volume;
      bool Slide;
    };
    std::vector<TEvent> events;
    int row = 0;
    // Tokens have the form [~]pitch:length[@volume]. "r" is a rest written as a note-off, and "|"
    // tokens are skipped. Events follow one another from row 0.
    for (const std::string& token : SplitWords(part.Score)) {
      if (token == "|") continue;
      const std::string bad = "has a bad note '" + token + "' (want like F#6:4, r:2, ~A5:4@40)";
      const size_t colon = token.find(':');
      if (colon == std::string::npos) Fail(Where(name), bad);
      std::string pitch = token.substr(0, colon);
      std::string rest = token.substr(colon + 1);
      int volume = vol;
      if (const size_t at = rest.find('@'); at != std::string::npos) {
        char* end = nullptr;
        volume = int(std::strtol(rest.c_str() + at + 1, &end, 10));
        // The volume must be all digits and within 0..64, so "@" alone or "@4x" fails.
        if (at + 1 >= rest.size() || *end != '\0' || volume < 0 || volume > 64) Fail(Where(name), bad);
        rest.resize(at);
      }
      char* end = nullptr;
      const long length = std::strtol(rest.c_str(), &end, 10);
      if (rest.empty() || *end != '\0' || length < 1 || length > Rows) Fail(Where(name), bad);
      // A leading '~' makes the note a tone portamento (effect G) at the piece's SlideSpeed.
      const bool slide = !pitch.empty() && pitch[0] == '~';
      if (slide) pitch.erase(0, 1);
      int note = NoteOff;
      if (pitch != "r") {
        try {
          note = ParseNote(pitch);
        } catch (const std::invalid_argument&) {
          Fail(Where(name), bad);
        }
      }
      events.push_back({row, note, volume, slide});
      row += int(length);
      if (row > Rows) Fail(Where(name), "runs past the end of the section");
    }
    // The phrase's total length must divide 64, and the phrase repeats to fill the section.
    // Example: "C5:8 r:8" lasts 16 rows and is written four times.
    if (row == 0 || Rows % row != 0)
      Fail(Where(name), "lasts " + std::to_string(row) + " rows, it needs 16, 32 or 64");
    // A row of 0 can only come from a score of bar lines alone; it is rejected above, so this loop
    // always advances.
    for (int repeat = 0; repeat < Rows; repeat += row) {
      for (const TEvent& e : events) {
        Put(repeat + e.Row, channel, e.Note, ins, e.Volume);
        if (e.Slide) {
          Pattern.At(repeat + e.Row, channel).Command = Effect('G');
          Pattern.At(repeat + e.Row, channel).Param = uint8_t(Piece.SlideSpeed);
        }
      }
    }
  }

  // The lead again, later, softer and on the other side.
  void Echo() {
    // Example: EchoRows 3 and EchoPercent 50 copy a lead note at row 10 with volume 48 to row 13
    // with volume 24, including any slide command. Starting at Rows - 1 - EchoRows keeps every
    // target within row 63; lead notes later than that get no echo.
    if (Section.Lead.Score.empty() || Piece.EchoRows <= 0) return Put(0, EchoChannel, NoteOff, 0, -1);
    for (int r = Rows - 1 - Piece.EchoRows; r >= 0; --r) {
      const TItCell& c = Pattern.At(r, LeadChannel);
      if (c.Note < 0) continue;
      TItCell& e = Pattern.At(r + Piece.EchoRows, EchoChannel);
      e = c;
      // Note-offs have volume -1 and are copied unscaled.
      if (e.Volume >= 0) e.Volume = e.Volume * Piece.EchoPercent / 100;
    }
  }

  const TPiece& Piece;
  const TSection& Section;
  TItPattern Pattern;
  std::vector<TChord> Chords;
  std::vector<bool> Changes;
};

}  // namespace

// Accepts a letter, an optional # or b, an optional '-', then exactly one octave digit. Example:
// "C-5" gives 60 and "F#6" gives 78.
int ParseNote(const std::string& name) {
  int pc = 0;
  size_t at = ParsePitchClass(name, 0, pc);
  if (at == 0) throw std::invalid_argument("bad note '" + name + "'");
  if (at < name.size() && name[at] == '-') ++at;
  if (at + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[at])))
    throw std::invalid_argument("bad note '" + name + "'");
  // Cb and B# cross the octave line.
  const int letter = PitchClass(name[0]);
  int octave = name[at] - '0';
  // "B#4" gives pc 0 with octave 5, that is 60. "Cb5" gives pc 11 with octave 4, that is 59.
  if (letter == 11 && pc == 0) ++octave;
  if (letter == 0 && pc == 11) --octave;
  const int note = octave * 12 + pc;
  // Octave digits allow 0..9, so this rejects only B#9 (120) and Cb0 (-1).
  if (note < 0 || note > 119) throw std::invalid_argument("note '" + name + "' out of range");
  return note;
}

TItModule Compose(const TPiece& piece) {
  TItModule m;
  m.Name = piece.Name;
  m.InitialSpeed = piece.Speed;
  m.InitialTempo = piece.Tempo;
  m.GlobalVolume = piece.GlobalVolume;
  m.MixVolume = piece.MixVolume;
  m.Channels = ChannelCount;
  m.ChannelPan.assign(std::begin(ChannelPans), std::end(ChannelPans));
  // Voice i becomes sample i + 1 and instrument i + 1. The instrument's own Sample value is
  // replaced.
  for (size_t i = 0; i < piece.Voices.size(); ++i) {
    m.Samples.push_back(piece.Voices[i].Sample);
    TItInstrument ins = piece.Voices[i].Instrument;
    ins.Sample = int(i) + 1;
    m.Instruments.push_back(ins);
  }
  std::map<std::string, int> patternOf;
  for (const std::string& name : piece.Arrangement) {
    auto found = patternOf.find(name);
    if (found == patternOf.end()) {
      // A section is looked up by the first name that matches and rendered once. Later plays reuse
      // its pattern index. Sections the arrangement never names are not rendered, so their errors
      // are never raised.
      const auto section = std::find_if(piece.Sections.begin(), piece.Sections.end(),
                                        [&](const TSection& s) { return s.Name == name; });
      if (section == piece.Sections.end()) throw std::invalid_argument("the arrangement plays an unknown section '" + name + "'");
      found = patternOf.emplace(name, int(m.Patterns.size())).first;
      m.Patterns.push_back(TSectionWriter(piece, *section).Write());
    }
    m.Orders.push_back(found->second);
  }
  if (m.Orders.empty()) throw std::invalid_argument("the arrangement is empty");
  // Speed, tempo and global volume are set again at the top, so that every
  // pass of the loop plays alike.
  TItPattern& first = m.Patterns[size_t(m.Orders.front())];
  // Effects A, T and V on row 0 set speed, tempo and global volume. They replace any command
  // already in those cells, and they take effect every time this pattern is played, wherever it
  // appears in the order list.
  first.At(0, KickChannel).Command = Effect('A');
  first.At(0, KickChannel).Param = uint8_t(piece.Speed);
  first.At(0, SnareChannel).Command = Effect('T');
  first.At(0, SnareChannel).Param = uint8_t(piece.Tempo);
  first.At(0, HatChannel).Command = Effect('V');
  first.At(0, HatChannel).Param = uint8_t(piece.GlobalVolume);
  return m;
}

}  // namespace itcompose
