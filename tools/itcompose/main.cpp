// itcompose: writes the show's two music modules, and renders or measures a
// module the way the show plays it.
//
//   itcompose <folder>                 write riviri08.it and riviri03.it there
//   itcompose --render <in.it> <out.wav> [extra seconds of loop]
//   itcompose --levels <in.it>...      length, peak, loudness, DC, longest silence
//   itcompose --stems <in.it> [from to] loudness of each channel alone
//   itcompose --samples <folder>       every synthesised sound as a WAV file, at middle C
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ItModule.h"
#include "Levels.h"
#include "Score.h"
#include "pieces/Pieces.h"

namespace {

using namespace itcompose;

// Reads the whole file into memory as raw bytes, with no text translation. A file that cannot be
// opened throws, so the caller's catch reports it. An empty file gives an empty vector.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot be opened");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// For each entry in PieceFiles, builds the piece, composes it into a module and serialises it,
// then writes the bytes to folder + "/" + file name. A throw stops the loop, so files written
// before it stay on disk.
int WriteModules(const std::string& folder) {
  for (const TPieceFile& file : PieceFiles) {
    const std::vector<uint8_t> bytes = WriteIt(Compose(file.Make()));
    const std::string path = folder + "/" + file.FileName;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the stream check means a failure while flushing the last buffer also counts
    // as a write error.
    out.close();
    if (!out) throw std::runtime_error(path + ": cannot be written");
    std::printf("%s: %zu bytes\n", path.c_str(), bytes.size());
  }
  return 0;
}

// Stereo holds interleaved left and right floats, so its size over 2 is the frame count. Dividing
// by RenderRate gives seconds, including the extra seconds rendered past the loop.
int Render(const std::string& in, const std::string& out, double extra) {
  const TRender render = RenderModule(ReadFile(in), extra);
  if (!WriteWav(out, render.Stereo)) throw std::runtime_error(out + ": cannot be written");
  std::printf("%s: %.2f s\n", out.c_str(), double(render.Stereo.size() / 2) / RenderRate);
  return 0;
}

// Each file is rendered with no extra seconds, so the figures cover exactly one pass of the
// module.
int Levels(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    const TRender render = RenderModule(ReadFile(path));
    const TLevels l = MeasureLevels(render.Stereo);
    std::printf("%s: length %.2f s, peak %.2f dBFS, loudness %.2f LUFS, DC %.6f / %.6f, longest silence %.2f s\n",
                path.c_str(), render.DurationSeconds, l.PeakDbfs, l.LoudnessLufs, l.DcLeft, l.DcRight,
                l.LongestSilenceSeconds);
  }
  return 0;
}

// Loudness of each channel alone, over the whole pass or the seconds from..to.
int Stems(const std::string& path, double from, double to) {
  // Listed in channel order, so Names[ch] labels channel ch in the printout.
  static const char* const Names[ChannelCount] = {"kick", "snare", "hats", "perc", "bass", "pad 1", "pad 2",
                                                  "pad 3", "pad 4", "arp", "lead", "echo", "counter"};
  // The file is read once and rendered ChannelCount times, once per solo channel.
  const std::vector<uint8_t> bytes = ReadFile(path);
  for (int ch = 0; ch < ChannelCount; ++ch) {
    // Every channel except ch is muted, so only ch sounds in the render.
    std::vector<int> muted;
    for (int other = 0; other < ChannelCount; ++other)
      if (other != ch) muted.push_back(other);
    std::vector<float> stereo = RenderModule(bytes, 0.0, muted).Stereo;
    // The window applies only when to > from, so main's 0, 0 measures the whole pass. Indices are
    // doubled for the interleaved stereo: from 10 to 20 keeps floats 20·RenderRate up to
    // 40·RenderRate. The end is clamped to the data and the begin to the end, so a window past the
    // end leaves an empty vector.
    if (to > from) {
      const size_t end = std::min(stereo.size(), size_t(to * RenderRate) * 2);
      const size_t begin = std::min(end, size_t(from * RenderRate) * 2);
      stereo = std::vector<float>(stereo.begin() + std::ptrdiff_t(begin), stereo.begin() + std::ptrdiff_t(end));
    }
    const TLevels l = MeasureLevels(stereo);
    std::printf("%-8s peak %7.2f dBFS  loudness %7.2f LUFS\n", Names[ch], l.PeakDbfs, l.LoudnessLufs);
  }
  return 0;
}

// Writes each voice's sample at its own C5Speed, named piece, 1-based voice index and sample name.
// Spaces become underscores, so a sample named "soft pad" in voice 3 of riviri08 gives
// riviri08_3_soft_pad.wav.
int Samples(const std::string& folder) {
  for (const TPieceFile& file : PieceFiles) {
    const TPiece piece = file.Make();
    for (size_t i = 0; i < piece.Voices.size(); ++i) {
      const TItSample& s = piece.Voices[i].Sample;
      std::string name = piece.Name + "_" + std::to_string(i + 1) + "_" + s.Name + ".wav";
      for (char& c : name)
        if (c == ' ') c = '_';
      if (!WriteMonoWav(folder + "/" + name, s.Data, s.C5Speed)) throw std::runtime_error(name + ": cannot be written");
      std::printf("%s\n", name.c_str());
    }
  }
  return 0;
}

// Status 2 marks a wrong command line, apart from status 1 for errors thrown while working.
int Usage() {
  std::fprintf(stderr,
               "usage: itcompose <folder>\n"
               "       itcompose --render <in.it> <out.wav> [extra seconds]\n"
               "       itcompose --levels <in.it>...\n"
               "       itcompose --stems <in.it> [from to]\n"
               "       itcompose --samples <folder>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops argv[0], so args holds only the user's arguments.
  const std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // A single argument that does not start with '-' is taken as the output folder.
    if (args.size() == 1 && args[0][0] != '-') return WriteModules(args[0]);
    // The optional fourth argument goes through atof, which gives 0 for text it cannot parse, so
    // no extra seconds are rendered then.
    if ((args.size() == 3 || args.size() == 4) && args[0] == "--render")
      return Render(args[1], args[2], args.size() == 4 ? std::atof(args[3].c_str()) : 0.0);
    // Takes one or more files; everything after the flag is treated as a module path.
    if (args.size() >= 2 && args[0] == "--levels") return Levels({args.begin() + 1, args.end()});
    // With just a path, the measure covers the whole pass; with from and to, a window is measured.
    if (args.size() == 2 && args[0] == "--stems") return Stems(args[1], 0.0, 0.0);
    if (args.size() == 2 && args[0] == "--samples") return Samples(args[1]);
    if (args.size() == 4 && args[0] == "--stems")
      return Stems(args[1], std::atof(args[2].c_str()), std::atof(args[3].c_str()));
    return Usage();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "itcompose: %s\n", e.what());
    return 1;
  }
}
