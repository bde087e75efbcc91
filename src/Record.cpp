// Recording is not built yet: the option is reported and refused.
#include "Record.h"

#include <cstdio>

int RunRecording(const velmora::TOptions&, const std::string&) {
  std::fprintf(stderr, "velmora: --record is not available in this build\n");
  return 1;
}
