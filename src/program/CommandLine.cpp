// Parsing of the command line.
#include "program/CommandLine.h"

#include "base/Quote.h"

#include <charconv>
#include <type_traits>

namespace velmora {

namespace {

template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string UsageText() {
  return
      "usage: velmora [options]\n"
      "\n"
      "Plays the show. With no arguments it covers the whole screen; with any\n"
      "argument it plays in a 640 x 400 window. Escape ends it.\n"
      "\n"
      "  --windowed             play in a 640 x 400 window (the default with any argument)\n"
      "  --fullscreen           cover the whole screen, even with other options\n"
      "  --headless             no window and no sound device; runs as fast as it can\n"
      "  --frames N             end the show after flip N\n"
      "  --escape-at N          press Escape after flip N\n"
      "  --scene N              start at scene N (1 to 5)\n"
      "  --seed N               make every random draw repeatable\n"
      "  --dump-frame N=FILE    save flip N as an RGB PNG (may be repeated)\n"
      "  --audio-out FILE.wav   write the music as heard, 16-bit stereo 44100 Hz\n"
      "  --trace FILE           write one CSV row per flip\n"
      "  --frame-hash FILE      write a hash of every shown frame, one line per flip\n"
      "  --bench                time the show, headless and without output: frame times\n"
      "                         and scene set-ups per scene, and the speed against real time\n"
      "  --bench-out FILE       with --bench, also write the figures as CSV\n"
      "  --record FILE          record the show, headless, to a video file (.mp4, .mkv)\n"
      "  --lossless             record with lossless codecs (FFV1 and FLAC, in .mkv)\n"
      "  --scale N              enlarge the recorded picture N times (default 2: 640 x 400)\n"
      "  --data DIR             read the show's files from DIR (default: the data\n"
      "                         folder next to the program)\n"
      "  --help                 show this text\n"
      "  --version              show the version\n";
}

std::string VersionText() { return "Velmora 1.0.0\n"; }

TParseResult ParseCommandLine(const std::vector<std::string>& args) {
  TParseResult r;
  TOptions& o = r.Options;
  o.HasArguments = !args.empty();
  o.FullScreen = args.empty();
  bool forceFullScreen = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        r.Error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto number = [&](auto& out) -> bool {
      std::string text;
      if (!value(text)) return false;
      std::remove_reference_t<decltype(out)> n{};
      if (!ParseNumber(text, n)) {
        r.Error = "option " + a + " needs a number, not " + QuoteText(text);
        return false;
      }
      out = n;
      return true;
    };

    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--version") {
      o.Version = true;
    } else if (a == "--windowed") {
      o.FullScreen = false;
    } else if (a == "--fullscreen") {
      forceFullScreen = true;
    } else if (a == "--headless") {
      o.Headless = true;
    } else if (a == "--frames" || a == "--escape-at") {
      uint64_t n = 0;
      if (!number(n)) return r;
      (a == "--frames" ? o.Frames : o.EscapeAt) = n;
    } else if (a == "--seed") {
      uint32_t n = 0;
      if (!number(n)) return r;
      o.Seed = n;
    } else if (a == "--scene") {
      int32_t n = 0;
      if (!number(n)) return r;
      if (n < 1 || n > 5) {
        r.Error = "option --scene needs a scene from 1 to 5";
        return r;
      }
      o.Scene = n;
    } else if (a == "--dump-frame") {
      std::string text;
      if (!value(text)) return r;
      const size_t eq = text.find('=');
      uint64_t n = 0;
      if (eq == std::string::npos || !ParseNumber(text.substr(0, eq), n) || eq + 1 >= text.size()) {
        r.Error = "option --dump-frame needs N=FILE.png, not " + QuoteText(text);
        return r;
      }
      o.DumpFrames.emplace_back(n, text.substr(eq + 1));
    } else if (a == "--audio-out") {
      if (!value(o.AudioOut)) return r;
    } else if (a == "--trace") {
      if (!value(o.Trace)) return r;
    } else if (a == "--frame-hash") {
      if (!value(o.FrameHash)) return r;
    } else if (a == "--bench") {
      o.Bench = true;
      o.Headless = true;
    } else if (a == "--bench-out") {
      if (!value(o.BenchOut)) return r;
    } else if (a == "--record") {
      if (!value(o.Record)) return r;
      o.Headless = true;
    } else if (a == "--lossless") {
      o.Lossless = true;
    } else if (a == "--scale") {
      int32_t n = 0;
      if (!number(n)) return r;
      if (n < 1 || n > 8) {
        r.Error = "option --scale needs a factor from 1 to 8";
        return r;
      }
      o.Scale = n;
    } else if (a == "--data") {
      if (!value(o.DataDir)) return r;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      r.Error = "unknown option " + a;
      return r;
    }
    // Any other argument only means: windowed, cursor visible.
  }
  if (forceFullScreen) o.FullScreen = true;
  // A bench times the show alone: nothing written on the way.
  if (o.Bench && (!o.DumpFrames.empty() || !o.AudioOut.empty() || !o.Trace.empty() || !o.FrameHash.empty() ||
                  !o.Record.empty())) {
    r.Error = "--bench writes no other output: leave out --dump-frame, --audio-out, --trace, --frame-hash and --record";
    return r;
  }
  if (!o.BenchOut.empty() && !o.Bench) {
    r.Error = "option --bench-out needs --bench";
    return r;
  }
  return r;
}

}  // namespace velmora
