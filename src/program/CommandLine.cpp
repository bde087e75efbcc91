// Parsing of the command line.
#include "program/CommandLine.h"

#include "base/Quote.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <utility>
#include <type_traits>

namespace velmora {

namespace {

// std::from_chars rejects empty text, leading spaces, a leading '+', values out of T's range, and,
// for unsigned T, a minus sign. Requiring the end pointer at the end also rejects trailing text,
// e.g. "12x".
template <typename T>
bool ParseNumber(const std::string& text, T& out) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

namespace {

// One row per option, for --help and for the manual page alike.
struct TOptionRow {
  const char* Name;   // "--frames"
  const char* Value;  // "N", or "" for a switch
  const char* Text;   // one sentence, wrapped where it is shown
};

// The order here is the order shown in --help and in the manual page.
constexpr TOptionRow OptionRows[] = {
    {"--windowed", "", "play in a 640 x 400 window (the default with any argument)"},
    {"--fullscreen", "", "cover the whole screen, even with other options"},
    {"--headless", "", "no window and no sound device; runs as fast as it can"},
    {"--frames", "N", "end the show after flip N"},
    {"--escape-at", "N", "press Escape after flip N"},
    {"--scene", "N", "start at scene N (1 to 5)"},
    {"--seed", "N", "make every random draw repeatable"},
    {"--dump-frame", "N=FILE", "save flip N as an RGB PNG (may be repeated)"},
    {"--audio-out", "FILE.wav", "write the music as heard, 16-bit stereo 44100 Hz"},
    {"--trace", "FILE", "write one CSV row per flip"},
    {"--frame-hash", "FILE", "write a hash of every shown frame, one line per flip"},
    {"--bench", "",
     "time the show, headless and without output: frame times and scene set-ups per scene, and the speed "
     "against real time"},
    {"--bench-out", "FILE", "with --bench, also write the figures as CSV"},
    {"--record", "FILE", "record the show, headless, to a video file (.mp4, .mkv)"},
    {"--lossless", "", "record with lossless codecs (FFV1 and FLAC, in .mkv)"},
    {"--scale", "N", "enlarge the recorded picture N times (default 2: 640 x 400)"},
    {"--data", "DIR",
     "read the show's files from DIR (default: the data folder next to the program, or share/velmora/data "
     "beside the program's bin folder)"},
    {"--help", "", "show this text"},
    {"--version", "", "show the version"},
};

// Used only to suggest the two-dash form of a mistyped single-dash option.
bool IsOptionName(const std::string& name) {
  return std::any_of(std::begin(OptionRows), std::end(OptionRows), [&](const TOptionRow& row) { return name == row.Name; });
}

// Shared by --help and the manual page's description.
constexpr const char* Summary =
    "Plays the show. With no arguments it covers the whole screen; with any argument it plays in a 640 x 400 "
    "window. Escape ends it.";

// Breaks text into lines of at most `width` characters at spaces.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  // A word longer than the width is not split; it takes a line of its own.
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    size_t next = text.find(' ', i);
    if (next == std::string::npos) next = text.size();
    const std::string word = text.substr(i, next - i);
    // For example, with width 10, "one two three" gives "one two" and then "three", since 7 + 1 +
    // 5 exceeds 10.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    // Steps past the space. At the end of the text, i passes its size and the loop stops.
    i = next + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Text as roff prints it: every hyphen of an option (a word that starts with
// one) as a minus sign, so that it can be copied and typed; backslashes
// escaped; no line that starts as a request.
std::string Roff(const std::string& text) {
  // Tracks whether the current word began with a dash. Only such words have their hyphens turned
  // into minus signs.
  std::string out;
  bool inOption = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A word also starts after '(' so "(--data)" counts as an option.
    const bool wordStart = i == 0 || text[i - 1] == ' ' || text[i - 1] == '(';
    if (c == '-' && wordStart) inOption = true;
    else if (c != '-' && !std::isalnum(static_cast<unsigned char>(c))) inOption = false;
    if (c == '\\') out += "\\e";
    else if (c == '-' && inOption) out += "\\-";
    else out += c;
  }
  // A line starting with '.' or '\'' would be read as a roff request. The zero-width \& in front
  // prevents that.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

// Options start at column 25 and their text wraps at 88 characters, so text lines hold 63.
std::string UsageText() {
  constexpr size_t column = 25, width = 88;
  std::string text = "usage: velmora [options]\n\n";
  for (const std::string& line : Wrap(Summary, 72)) text += line + "\n";
  text += "\n";
  for (const TOptionRow& row : OptionRows) {
    std::string head = std::string("  ") + row.Name;
    if (*row.Value) head += std::string(" ") + row.Value;
    // Pads the name to the column but keeps at least one space after it, so a name of 25
    // characters or more still leaves a gap before its text.
    head.resize(std::max(head.size() + 1, column), ' ');
    const std::vector<std::string> lines = Wrap(row.Text, width - column);
    for (size_t i = 0; i < lines.size(); ++i) text += (i == 0 ? head : std::string(column, ' ')) + lines[i] + "\n";
  }
  return text;
}

std::string ManPageText() {
  std::string page;
  // VELMORA_VERSION is a string literal joined at compile time, so it must be defined when this
  // file is built.
  page += ".TH VELMORA 6 \"\" \"Velmora " VELMORA_VERSION "\" \"Games\"\n";
  page += ".SH NAME\nvelmora \\- a real-time audiovisual demo\n";
  page += ".SH SYNOPSIS\n.B velmora\n[\\fIoptions\\fR]\n";
  page += ".SH DESCRIPTION\nVelmora is a real-time audiovisual demo: a fixed show of five palette-effect scenes "
          "played to two tracker-music modules, drawn in a 320 x 200, 256-colour frame. The show takes "
          "about four minutes.\n";
  page += ".PP\n" + Roff(Summary) + "\n";
  page += ".SH OPTIONS\n";
  for (const TOptionRow& row : OptionRows) {
    page += ".TP\n\\fB";
    page += Roff(row.Name);
    page += "\\fR";
    if (*row.Value) {
      page += " \\fI";
      page += Roff(row.Value);
      page += "\\fR";
    }
    page += "\n";
    page += Roff(row.Text);
    // The option texts carry no full stop of their own; the manual page adds one to each.
    page += ".\n";
  }
  page += ".SH FILES\n.TP\n.I data/\nthe show's files next to the program (a build folder, an unpacked archive)\n"
          ".TP\n.I ../share/velmora/data/\nthe show's files beside the program's bin folder, where it is installed\n";
  page += ".SH EXIT STATUS\n0 when the show ends, on Escape, or after a close request; 1 for a start-up or data "
          "error (after its message); 2 for a usage error.\n";
  return page;
}

std::string VersionText() { return "Velmora " VELMORA_VERSION "\n"; }

// Stops at the first error, returning it in r.Error. Checks that need the whole line, such as
// options that require another option, run after the loop.
TParseResult ParseCommandLine(const std::vector<std::string>& args) {
  TParseResult r;
  TOptions& o = r.Options;
  // With no arguments at all the show covers the screen; any argument, even an unknown plain word,
  // makes it windowed.
  o.HasArguments = !args.empty();
  o.FullScreen = args.empty();
  bool forceFullScreen = false;
  bool scaleGiven = false;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the value and advances i past it, so the value is never parsed as
    // an option itself.
    auto value = [&](std::string& out) -> bool {
      if (i + 1 >= args.size()) {
        r.Error = "option " + a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    // Parses into the type of the variable it is given, so "--seed 5000000000" fails the uint32_t
    // range check rather than wrapping.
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

    // Help, version and man-page requests are only recorded here; later arguments are still parsed
    // and may still produce errors.
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--version") {
      o.Version = true;
    } else if (a == "--man-page") {
      r.ManPage = true;  // for the build: the manual page in roff
    } else if (a == "--windowed") {
      o.FullScreen = false;
    } else if (a == "--fullscreen") {
      forceFullScreen = true;
    } else if (a == "--headless") {
      o.Headless = true;
    } else if (a == "--frames" || a == "--escape-at") {
      uint64_t n = 0;
      if (!number(n)) return r;
      // The show ends after a flip: there is no run of no flips.
      if (a == "--frames" && n == 0) {
        r.Error = "option --frames needs a number of flips from 1 up, not 0";
        return r;
      }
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
      // Needs digits before '=' and a non-empty file after it, e.g. "120=a.png". "=a.png" and
      // "120=" are both refused.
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
      scaleGiven = true;
    } else if (a == "--data") {
      if (!value(o.DataDir)) return r;
    } else if (a.size() > 2 && a.compare(0, 2, "--") == 0) {
      r.Error = "unknown option " + QuoteText(a);
      return r;
    } else if (a.size() > 1 && a[0] == '-' && std::isalpha(static_cast<unsigned char>(a[1]))) {
      // "-frames 10" would otherwise play the whole show, silently.
      r.Error = "unknown option " + QuoteText(a) + "; options start with two dashes";
      // Suggests the two-dash form only when it names a real option, e.g. "-frames" gets ":
      // --frames" appended.
      if (IsOptionName("-" + a)) r.Error += ": -" + a;
      return r;
    }
    // Any other argument only means: windowed, cursor visible.
  }
  // Applied after the loop, so --fullscreen wins over --windowed in either order.
  if (forceFullScreen) o.FullScreen = true;
  // A bench times the show alone: nothing written on the way.
  if (o.Bench && (!o.DumpFrames.empty() || !o.AudioOut.empty() || !o.Trace.empty() || !o.FrameHash.empty() ||
                  !o.Record.empty())) {
    // Refuses every combination of --bench with an output option, reported as one message.
    r.Error = "--bench writes no other output: leave out --dump-frame, --audio-out, --trace, --frame-hash and --record";
    return r;
  }
  // --bench-out without --bench would never be written, so it is refused.
  if (!o.BenchOut.empty() && !o.Bench) {
    r.Error = "option --bench-out needs --bench";
    return r;
  }
  // They shape the recorded video; nothing else would use them.
  for (auto [given, name] : {std::pair{o.Lossless, "--lossless"}, std::pair{scaleGiven, "--scale"}}) {
    // Refused without --record because they only shape the recorded video. scaleGiven is needed
    // because Scale alone cannot tell a given default from none.
    if (given && o.Record.empty()) {
      r.Error = std::string("option ") + name + " needs --record";
      return r;
    }
  }
  return r;
}

}  // namespace velmora
