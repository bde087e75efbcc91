// The show names its files with "\" separators ("data\pal\pal_0.tpal"); this
// maps such a name onto the platform's separator.
#pragma once

#include <string>

namespace velmora {

inline std::string PlatformPath(std::string path) {
  for (char& ch : path)
    if (ch == '\\') ch = '/';
  return path;
}

}  // namespace velmora
