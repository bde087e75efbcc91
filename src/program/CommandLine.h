// The command line. With no arguments the show plays full screen; any argument
// keeps the window at 640 x 400 with the cursor visible. Options add headless
// runs, scripted frames and keys, frame dumps, audio and trace output.
#pragma once

#include <string>
#include <vector>

#include "show/Options.h"

namespace velmora {

struct TParseResult {
  TOptions Options;
  std::string Error;     // non-empty: a usage error (exit code 2)
  bool ManPage = false;  // --man-page, not shown in the usage: the build writes velmora.6 with it
};

TParseResult ParseCommandLine(const std::vector<std::string>& args);

// The usage (--help) and the manual page velmora(6) in roff, from one table
// of the options.
std::string UsageText();
std::string ManPageText();
std::string VersionText();

}  // namespace velmora
