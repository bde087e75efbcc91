// Construction of the show state and the mapping of show file names.
#include "show/ShowState.h"

#include "show/Fader.h"
#include "paletted/FxFractal.h"
#include "paletted/FxPlasma2.h"
#include "paletted/FxPlasma3.h"
#include "base/Path.h"
#include "text/TextWriter.h"

namespace velmora {

TShowState::TShowState() = default;
TShowState::~TShowState() = default;

std::string TShowState::DataFile(const std::string& showName) const {
  std::string rest = showName;
  const std::string prefix = "data\\";
  if (rest.compare(0, prefix.size(), prefix) == 0) rest = rest.substr(prefix.size());
  return DataPath + PlatformPath(rest);
}

}  // namespace velmora
