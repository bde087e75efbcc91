// The default data folder: next to the program or in the installed layout.
#include "program/DataFolder.h"

#include "platform/Os.h"

namespace velmora {

std::string DefaultDataFolder(const std::string& exeFolder) {
  std::string folder = exeFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string beside = folder + "data/";
  // PREFIX/bin/ (PREFIX/games/ in the Debian package) gives
  // PREFIX/share/velmora/data/, without a "..", so that a message about a
  // missing file reads plainly.
  auto endsWith = [&folder](const std::string& tail) {
    return folder.size() >= tail.size() && folder.compare(folder.size() - tail.size(), tail.size(), tail) == 0;
  };
  const size_t binLength = endsWith("/bin/") ? 4 : endsWith("/games/") ? 6 : 0;
  const bool inBin = binLength > 0;
  const std::string installed =
      (inBin ? folder.substr(0, folder.size() - binLength) : folder + "../") + "share/velmora/data/";
  if (os::FileKind(beside) == os::TFileKind::Folder) return beside;
  if (os::FileKind(installed) == os::TFileKind::Folder) return installed;
  // Neither is there: the message about the first missing file names the
  // folder this program was meant to find.
  return inBin ? installed : beside;
}

}  // namespace velmora
