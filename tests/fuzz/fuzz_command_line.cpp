// The command line: any arguments (the input split at zero bytes) give options
// within their ranges or a usage error, never both a value out of range and
// no error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "program/CommandLine.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += char(data[i]);
    }
  }
  if (size > 0) args.push_back(arg);

  const TParseResult r = ParseCommandLine(args);
  const TOptions& o = r.Options;
  if (r.Error.empty()) {
    if (o.Scene < 1 || o.Scene > 5 || o.Scale < 1 || o.Scale > 8) std::abort();
    if (o.HasArguments != !args.empty()) std::abort();
    for (const auto& [flip, file] : o.DumpFrames)
      if (file.empty()) std::abort();
    if (!o.Record.empty() && !o.Headless) std::abort();
  }
  return 0;
}
