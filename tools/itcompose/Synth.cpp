// Sample synthesis. Pitched sounds are sums of harmonics whose frequencies
// are whole cycles per loop, so every loop joins without a click; drums end
// on a short fade to zero.
#include "Synth.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace itcompose {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double MiddleCHz = 261.62556530059862;  // note C-5

// Equal temperament, twelve notes to the octave and C-5 as note 60: note 69 gives 261.63 ×
// 2^(9/12) ≈ 440 Hz.
double NoteHz(int note) { return MiddleCHz * std::pow(2.0, (note - 60) / 12.0); }

// xorshift32: white noise in -1..1 from a fixed seed.
class TNoise {
 public:
  // A xorshift state of zero would stay zero forever, so a zero seed is replaced by a fixed
  // nonzero value.
  explicit TNoise(uint32_t seed) : State(seed ? seed : 0x9E3779B9u) {}
  double Next() {
    State ^= State << 13;
    State ^= State >> 17;
    State ^= State << 5;
    // A nonzero state never returns to zero, so dividing by 2^31 and subtracting 1 gives values
    // from just above -1 to just below 1.
    return double(State) / 2147483648.0 - 1.0;
  }
  // Rescales Next from -1..1 to 0..2π, a random starting phase that is the same on every run with
  // the same seed.
  double Phase() { return (Next() + 1.0) * Pi; }

 private:
  uint32_t State;
};

// Trapezoidal state-variable filter: low, band and high pass at once.
class TSvf {
 public:
  TSvf(double cutoffHz, double q, double rate) { Set(cutoffHz, q, rate); }
  void Set(double cutoffHz, double q, double rate) {
    // The cutoff is capped at 0.45 of the rate to keep the tan argument below π/2; at rate 22050 a
    // 10500 Hz request becomes 9922.5 Hz.
    G = std::tan(Pi * std::min(cutoffHz, rate * 0.45) / rate);
    // K is the damping, so a higher q means a sharper resonance at the cutoff.
    K = 1.0 / q;
    A1 = 1.0 / (1.0 + G * (G + K));
  }
  // Call once per sample, in order: Ic1 and Ic2 carry the two integrator states from one sample to
  // the next, and Low, Band and High hold the outputs for the latest input.
  void Process(double v) {
    const double v3 = v - Ic2;
    const double v1 = A1 * Ic1 + G * A1 * v3;
    const double v2 = Ic2 + G * v1;
    Ic1 = 2.0 * v1 - Ic1;
    Ic2 = 2.0 * v2 - Ic2;
    Low = v2;
    Band = v1;
    High = v - K * v1 - v2;
  }
  double Low = 0, Band = 0, High = 0;

 private:
  double G = 0, K = 1, A1 = 1, Ic1 = 0, Ic2 = 0;
};

// Gain of a gentle two-pole low-pass at a frequency.
double LowPassGain(double hz, double cutoffHz) {
  // A fourth power of the ratio gives 1/√2 at the cutoff and 1/√17 ≈ 0.24 at twice the cutoff.
  const double r = hz / cutoffHz;
  return 1.0 / std::sqrt(1.0 + r * r * r * r);
}

// Fades the last `seconds` to zero with a half cosine.
void FadeTail(std::vector<double>& x, double rate, double seconds) {
  // n is capped at the buffer length, and the weight reaches exactly 0 on the last sample, where i
  // + 1 = n.
  const size_t n = std::min(x.size(), size_t(seconds * rate));
  for (size_t i = 0; i < n; ++i) {
    const double w = 0.5 + 0.5 * std::cos(Pi * double(i + 1) / double(n));
    x[x.size() - n + i] *= w;
  }
}

// A short linear rise, against a click at the first sample.
void FadeHead(std::vector<double>& x, double rate, double seconds) {
  const size_t n = std::min(x.size(), size_t(seconds * rate));
  // The first sample is multiplied by 0, and the weights rise to (n-1)/n.
  for (size_t i = 0; i < n; ++i) x[i] *= double(i) / double(n);
}

// Scales to a peak of `peak` (of full scale) and rounds to 16 bits.
TItSample Finish(const std::string& name, const std::vector<double>& x, double c5Speed, double peak = 0.92) {
  // The floor keeps an all-silent buffer from dividing by zero.
  double max = 1e-12;
  for (double v : x) max = std::max(max, std::fabs(v));
  TItSample s;
  s.Name = name;
  s.Data.reserve(x.size());
  const double scale = peak * 32767.0 / max;
  // The clamp keeps rounding inside int16, so -32768 never appears.
  for (double v : x) s.Data.push_back(int16_t(std::lround(std::clamp(v * scale, -32767.0, 32767.0))));
  // C5Speed is the playback rate at which the sample sounds as C-5.
  s.C5Speed = uint32_t(std::lround(c5Speed));
  return s;
}

// Callers pass the sample length as the end, so the loop runs through the last sample.
void SetLoop(TItSample& s, size_t begin, size_t end) {
  s.Loop = true;
  s.LoopBegin = uint32_t(begin);
  s.LoopEnd = uint32_t(end);
}

// Metallic noise of hats and cymbals: six detuned square waves and white noise.
double Metal(double t, TNoise& noise, double noiseMix) {
  static constexpr double Hz[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double m = 0.0;
  // Each term is the sign of a sine at the listed frequency times 2.7, so the sum lies in -6..6.
  for (double hz : Hz) m += std::sin(2.0 * Pi * hz * 2.7 * t) > 0.0 ? 1.0 : -1.0;
  // Dividing by 6 brings the squares to -1..1, and noiseMix then crossfades them with white noise.
  return m / 6.0 * (1.0 - noiseMix) + noise.Next() * noiseMix;
}

}  // namespace

TItSample SynthKick(double pitchHz, double punch) {
  const double rate = 44100.0;
  const size_t n = size_t(0.42 * rate);
  std::vector<double> x(n);
  TNoise noise(17);
  TSvf click(3500.0, 0.7, rate);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // The pitch starts at pitchHz + 375·punch and falls back toward pitchHz, through a 4 ms and a
    // 32 ms decay.
    const double hz = pitchHz + 115.0 * punch * std::exp(-t / 0.032) + 260.0 * punch * std::exp(-t / 0.004);
    phase += 2.0 * Pi * hz / rate;
    const double body = std::sin(phase) * std::exp(-t / 0.20);
    click.Process(noise.Next());
    // The click is low-passed noise that dies within a few milliseconds.
    const double v = body + 0.35 * punch * click.Low * std::exp(-t / 0.003);
    // Dividing by tanh(1.8) maps an input of 1 to an output of 1.
    x[i] = std::tanh(1.8 * v) / std::tanh(1.8);
  }
  FadeHead(x, rate, 0.0007);
  FadeTail(x, rate, 0.08);
  return Finish("kick", x, rate);
}

TItSample SynthSnare(uint32_t seed) {
  const double rate = 44100.0;
  const size_t n = size_t(0.32 * rate);
  std::vector<double> x(n);
  TNoise noise(seed);
  TSvf band(3200.0, 0.9, rate);
  TSvf air(7000.0, 0.7, rate);
  double p1 = 0.0, p2 = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    p1 += 2.0 * Pi * (182.0 + 40.0 * std::exp(-t / 0.01)) / rate;
    p2 += 2.0 * Pi * (331.0 + 50.0 * std::exp(-t / 0.01)) / rate;
    const double tone = 0.55 * std::sin(p1) * std::exp(-t / 0.055) + 0.28 * std::sin(p2) * std::exp(-t / 0.03);
    const double w = noise.Next();
    band.Process(w);
    air.Process(w);
    const double rattle = (0.9 * band.Band + 0.35 * air.High) * std::exp(-t / 0.085);
    x[i] = tone + rattle;
  }
  // Soft clipping keeps the crack and lifts the body for its peak.
  double peak = 1e-12;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  // Dividing by the peak first applies the drive of 2.2 relative to the loudest sample, so the
  // output stays within ±tanh(2.2).
  for (double& v : x) v = std::tanh(2.2 * v / peak);
  FadeHead(x, rate, 0.0005);
  FadeTail(x, rate, 0.06);
  return Finish("snare", x, rate);
}

TItSample SynthClap(uint32_t seed) {
  const double rate = 44100.0;
  const size_t n = size_t(0.34 * rate);
  std::vector<double> x(n);
  TNoise noise(seed);
  TSvf band(1250.0, 1.6, rate);
  TSvf high(2600.0, 0.8, rate);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    double env = 0.0;
    // Three bursts start at 0, 9.5 and 19 ms, each decaying over 3.5 ms, and the envelope takes
    // the largest of them.
    for (double start : {0.0, 0.0095, 0.019}) {
      if (t >= start && t < 0.027) env = std::max(env, std::exp(-(t - start) / 0.0035));
    }
    // From 27 ms on, a single tail that starts at full level and decays over 75 ms replaces the
    // bursts.
    if (t >= 0.027) env = std::exp(-(t - 0.027) / 0.075);
    const double w = noise.Next();
    band.Process(w);
    high.Process(w);
    x[i] = (band.Band + 0.3 * high.High) * env;
  }
  FadeTail(x, rate, 0.05);
  return Finish("clap", x, rate);
}

TItSample SynthHat(bool open, uint32_t seed) {
  const double rate = 44100.0;
  // An open hat rings 0.55 s with a 150 ms decay, and a closed hat rings 0.10 s with a 22 ms
  // decay.
  const double length = open ? 0.55 : 0.10;
  const double decay = open ? 0.15 : 0.022;
  const size_t n = size_t(length * rate);
  std::vector<double> x(n);
  TNoise noise(seed);
  TSvf high(7200.0, 0.8, rate);
  TSvf shine(10500.0, 1.2, rate);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    const double m = Metal(t, noise, 0.55);
    high.Process(m);
    // The second filter takes the first filter's high-pass output, so its band output shines above
    // 7.2 kHz.
    shine.Process(high.High);
    x[i] = (0.7 * high.High + 0.5 * shine.Band) * std::exp(-t / decay);
  }
  FadeHead(x, rate, 0.0004);
  FadeTail(x, rate, open ? 0.12 : 0.03);
  return Finish(open ? "open hat" : "closed hat", x, rate);
}

TItSample SynthCrash(uint32_t seed) {
  const double rate = 44100.0;
  const size_t n = size_t(1.5 * rate);
  std::vector<double> x(n);
  TNoise noise(seed);
  TSvf high(4200.0, 0.7, rate);
  TSvf body(6500.0, 0.6, rate);
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // Scaling time by 1.37 raises all six Metal frequencies by that factor.
    const double m = Metal(t * 1.37, noise, 0.7);
    high.Process(m);
    body.Process(high.High);
    // Two decays are mixed: a fast 80 ms attack portion and a 450 ms ring.
    x[i] = (0.6 * high.High + 0.6 * body.Band) * (0.65 * std::exp(-t / 0.45) + 0.35 * std::exp(-t / 0.08));
  }
  FadeHead(x, rate, 0.001);
  FadeTail(x, rate, 0.4);
  return Finish("crash", x, rate);
}

// A filtered sawtooth with a falling filter, then one steady cycle looped.
TItSample SynthBass(const TBassTone& tone) {
  const double rate = 44100.0;
  // The period is rounded to whole samples so every cycle is identical. For RootNote 38, 73.42 Hz
  // gives 600.65 → 601 samples, so hz ≈ 73.38, attackCycles = 23, loopBegin = 13823 and n = 14424.
  const size_t period = size_t(std::lround(rate / NoteHz(tone.RootNote)));
  const double hz = rate / double(period);
  const size_t attackCycles = size_t(0.32 * hz);
  const size_t loopBegin = attackCycles * period;
  const size_t n = loopBegin + period;
  const double settle = double(loopBegin) / rate;
  std::vector<double> x(n);
  // Harmonics are kept below about 9000 Hz: 122 for the example above.
  const int harmonics = int(9000.0 / hz);
  for (size_t i = 0; i < n; ++i) {
    // Freezing t at settle gives every sample from the loop start on the same cutoff, and i %
    // period repeats the phase, so the looped cycle matches the one before it.
    const double t = std::min(double(i) / rate, settle);
    // The sweep reaches exactly zero where the loop begins.
    const double sweep = std::max(0.0, (std::exp(-t / 0.06) - std::exp(-settle / 0.06)) / (1.0 - std::exp(-settle / 0.06)));
    const double cutoff = tone.FinalCutoffHz + 2400.0 * tone.Brightness * sweep;
    double v = 0.0;
    for (int h = 1; h <= harmonics; ++h) {
      // Sub scales only the fundamental, and the other harmonics follow a sawtooth's 1/h.
      const double a = (h == 1 ? tone.Sub : 1.0) / h * LowPassGain(h * hz, cutoff);
      v += a * std::sin(2.0 * Pi * h * double(i % period) / double(period));
    }
    x[i] = v;
  }
  FadeHead(x, rate, 0.0008);
  // The sample sounds at rate/period Hz, so a rate of MiddleCHz × period plays it as C-5.
  TItSample s = Finish("bass", x, MiddleCHz * double(period));
  // The loop is exactly the last cycle.
  SetLoop(s, loopBegin, n);
  return s;
}

// Detuned sawtooth voices over a two-second loop; each voice runs a whole
// number of cycles per loop, so their slow beating loops too.
TItSample SynthPad(const TPadTone& tone) {
  const double rate = 22050.0;
  const size_t n = 44100;  // two seconds
  // center is the number of root cycles in the two-second loop; for note 48 (130.81 Hz) it is
  // 261.6, so k0 = 262.
  const double center = NoteHz(tone.RootNote) * double(n) / rate;
  const int k0 = int(std::lround(center));
  std::vector<double> x(n, 0.0);
  TNoise noise(tone.Seed);
  auto addVoice = [&](int cycles, double level) {
    // Each cycle count gives cycles/2 Hz, so adjacent voices are 0.5 Hz apart and beat once every
    // two seconds.
    const double hz = cycles * rate / double(n);
    // Harmonics stop below 8500 Hz, under the 11025 Hz limit of this rate.
    for (int h = 1; h * hz < 8500.0; ++h) {
      const double a = level / h * LowPassGain(h * hz, tone.CutoffHz);
      // Each harmonic gets its own phase from the seeded noise, so the same Seed always gives the
      // same sample.
      const double phase = noise.Phase();
      const double w = 2.0 * Pi * double(h) * double(cycles) / double(n);
      for (size_t i = 0; i < n; ++i) x[i] += a * std::sin(w * double(i) + phase);
    }
  };
  // The voices are centred on k0: four voices around 262 take 260, 261, 262 and 263 cycles.
  for (int v = 0; v < tone.Voices; ++v) addVoice(k0 - tone.Voices / 2 + v, 1.0);
  // Integer division rounds an odd k0 down, which keeps the lower voice at a whole number of
  // cycles.
  if (tone.OctaveBelow > 0.0) addVoice(k0 / 2, tone.OctaveBelow);
  // Dividing by k0 makes the centre voice, not the root's exact frequency, sound as C-5.
  TItSample s = Finish("pad", x, MiddleCHz * double(n) / double(k0));
  SetLoop(s, 0, n);
  return s;
}

// Two sawtooth/square voices a few cents apart over a half-second loop.
TItSample SynthLead(const TLeadTone& tone) {
  const double rate = 44100.0;
  const size_t n = 22050;
  // k cycles fill the half-second loop, and the second voice runs k + 1 cycles, 2 Hz higher.
  const int k = int(std::lround(NoteHz(tone.RootNote) * double(n) / rate));
  std::vector<double> x(n, 0.0);
  TNoise noise(29);
  for (int voice = 0; voice < 2; ++voice) {
    const int cycles = k + voice;
    const double hz = cycles * rate / double(n);
    // Multiplying by h shifts the second voice's whole waveform instead of scrambling its
    // harmonics.
    const double phase0 = voice * 1.3;
    for (int h = 1; h * hz < 9000.0; ++h) {
      const double saw = 1.0 / h;
      // A square wave has only odd harmonics.
      const double square = (h % 2) ? 1.0 / h : 0.0;
      const double a = ((1.0 - tone.Square) * saw + tone.Square * square) * LowPassGain(h * hz, tone.CutoffHz);
      const double w = 2.0 * Pi * double(h) * double(cycles) / double(n);
      for (size_t i = 0; i < n; ++i) x[i] += a * std::sin(w * double(i) + phase0 * h);
    }
  }
  // Tuning to k + 0.5 places C-5 midway between the two voices.
  TItSample s = Finish("lead", x, MiddleCHz * double(n) / (double(k) + 0.5));
  SetLoop(s, 0, n);
  s.VibratoSpeed = 12;
  s.VibratoDepth = tone.VibratoDepth;
  s.VibratoSweep = 64;  // reaches full depth after about half a second
  return s;
}

// A plucked string: harmonics that die away faster the higher they are.
TItSample SynthPluck(const TPluckTone& tone) {
  const double rate = 44100.0;
  const double hz = NoteHz(tone.RootNote);
  const size_t n = size_t(0.75 * rate);
  std::vector<double> x(n, 0.0);
  TNoise noise(41);
  for (int h = 1; h * hz < 11000.0; ++h) {
    // Amplitudes fall as (1/h)^(1.25/Hardness), so a higher Hardness gives a brighter pluck.
    const double a = std::pow(1.0 / h, 1.25 / tone.Hardness);
    // The decay rate grows with h²: at Hardness 1 it is 2.95·Decay for h = 1 and 14.2·Decay for h
    // = 4.
    const double decay = tone.Decay * (2.2 + 0.75 * h * h / tone.Hardness);
    // Phases are spread only up to 0.3π, which keeps the strike close to in phase.
    const double phase = noise.Phase() * 0.15;
    const double w = 2.0 * Pi * h * hz / rate;
    for (size_t i = 0; i < n; ++i) x[i] += a * std::sin(w * double(i) + phase) * std::exp(-decay * double(i) / rate);
  }
  FadeHead(x, rate, 0.0015);
  FadeTail(x, rate, 0.12);
  // The sample sounds at hz when played at rate, so scaling by MiddleCHz/hz makes it play as C-5.
  return Finish("pluck", x, rate * MiddleCHz / hz);
}

// An electric-piano bell: a clean fundamental, soft overtones and a brief
// inharmonic tine at the strike.
TItSample SynthBell(const TBellTone& tone) {
  const double rate = 32000.0;
  const double hz = NoteHz(tone.RootNote);
  const size_t n = size_t(tone.Seconds * rate);
  std::vector<double> x(n, 0.0);
  struct TPartial {
    double Ratio, Level, Decay;
  };
  // Decay is a time constant in seconds, so the two non-integer partials fade within tens of
  // milliseconds.
  static constexpr TPartial Partials[] = {
      {1.0, 1.0, 0.9}, {2.0, 0.32, 0.45}, {3.0, 0.12, 0.25}, {4.0, 0.05, 0.15}, {5.4, 0.10, 0.05}, {7.1, 0.12, 0.025},
  };
  for (const TPartial& p : Partials) {
    const double w = 2.0 * Pi * p.Ratio * hz / rate;
    for (size_t i = 0; i < n; ++i) x[i] += p.Level * std::sin(w * double(i)) * std::exp(-double(i) / rate / p.Decay);
  }
  FadeHead(x, rate, 0.002);
  FadeTail(x, rate, 0.25);
  // As with the pluck, this speed makes the root play as C-5.
  return Finish("bell", x, rate * MiddleCHz / hz);
}

}  // namespace itcompose
