// The files a run is asked to write, checked against each other before it
// starts: two outputs on one file would overwrite each other.
#pragma once

#include <string>

#include "show/Options.h"

namespace velmora {

// Empty when every output has a file of its own; otherwise the usage error,
// naming both options and the file.
std::string OutputClash(const TOptions& options);

}  // namespace velmora
