// The default data folder: next to the program or in the installed layout.
#include "program/DataFolder.h"

#include "platform/Os.h"

namespace velmora {

std::string DefaultDataFolder(const std::string& exeFolder) {
  std::string folder = exeFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  const std::string beside = folder + "data/";
  // PREFIX/bin/ gives PREFIX/share/velmora/data/, without a "..", so that a
  // message about a missing file reads plainly.
  const bool inBin = folder.size() >= 5 && folder.compare(folder.size() - 5, 5, "/bin/") == 0;
  const std::string installed =
      (inBin ? folder.substr(0, folder.size() - 4) : folder + "../") + "share/velmora/data/";
  if (os::FileKind(beside) == os::TFileKind::Folder) return beside;
  if (os::FileKind(installed) == os::TFileKind::Folder) return installed;
  // Neither is there: the message about the first missing file names the
  // folder this program was meant to find.
  return inBin ? installed : beside;
}

}  // namespace velmora
