// Where the show's files are when --data does not say: next to the program
// (the build tree, the Windows folder, an unpacked archive), or in the
// installed layout, bin/velmora (games/velmora in the Debian package) with
// share/velmora/data beside bin.
#pragma once

#include <string>

namespace velmora {

// The folder to read the show's files from, with a trailing '/', for a
// program in exeFolder (which ends with '/'). The first of these that is a
// folder: exeFolder/data, exeFolder/../share/velmora/data. When neither is,
// the one the program expected, so that the error names it: the installed
// one for a program in a folder named bin or games, the one next to it
// otherwise.
std::string DefaultDataFolder(const std::string& exeFolder);

}  // namespace velmora
