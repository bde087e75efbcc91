// Two outputs on one path: the same name, or two names of one file.
#include "program/OutputPaths.h"

#include <utility>
#include <vector>

#include "base/Quote.h"
#include "platform/Os.h"

namespace velmora {

// Gathers each requested output as an option label and its file, then compares every pair with
// os::SameOutputFile; the first clashing pair found gives the message, and an empty result means
// no clash.
std::string OutputClash(const TOptions& options) {
  std::vector<std::pair<std::string, std::string>> outputs;  // option, file
  // Each --dump-frame entry is labelled with its flip number (flip 120 gives "--dump-frame 120"),
  // so two frame dumps on one file are told apart.
  for (const auto& [flip, file] : options.DumpFrames) outputs.emplace_back("--dump-frame " + std::to_string(flip), file);
  const std::pair<const char*, const std::string*> named[] = {{"--audio-out", &options.AudioOut},
                                                              {"--trace", &options.Trace},
                                                              {"--frame-hash", &options.FrameHash},
                                                              {"--bench-out", &options.BenchOut},
                                                              {"--record", &options.Record}};
  // An empty path means the option was not given; it takes no part in the check.
  for (const auto& [option, file] : named)
    if (!file->empty()) outputs.emplace_back(option, *file);
  // Each pair is compared once, j always after i.
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j)
      if (os::SameOutputFile(outputs[i].second, outputs[j].second))
        return outputs[i].first + " and " + outputs[j].first + " both write " + QuoteText(outputs[j].second) +
               ": give each output a file of its own";
  return {};
}

}  // namespace velmora
