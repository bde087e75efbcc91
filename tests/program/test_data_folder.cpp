// The default data folder: next to the program, else the installed layout.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Os.h"
#include "program/DataFolder.h"

namespace velmora {
namespace {

// Fixture that gives each test a fresh temporary root folder, ending in '/', and deletes it with
// everything inside once the test is over.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override { Root = os::MakeTempFolder("velmora_datafolder_") + "/"; }
  void TearDown() override { std::filesystem::remove_all(Root); }
  void MakeFolder(const std::string& rest) { std::filesystem::create_directories(Root + rest); }
  std::string Root;
};

TEST_F(DataFolder, FoundNextToTheProgramOrBesideItsBinFolder) {
  struct Case {
    const char* Name;
    std::vector<std::string> Folders;  // made under the root
    std::string ExeFolder;             // under the root
    std::string Expected;              // under the root
  };
  // Each case lists the folders to create, the folder passed as the program's location, and the
  // expected result. A data folder next to the program wins. Otherwise share/velmora/data one
  // level up is used. When neither exists, a bin folder gets the installed path named and any
  // other folder gets its own data/ named.
  const Case cases[] = {
      {"build tree", {"build/data"}, "build/", "build/data/"},
      {"installed", {"usr/bin", "usr/share/velmora/data"}, "usr/bin/", "usr/share/velmora/data/"},
      {"both: the one next to the program wins",
       {"usr/bin/data", "usr/share/velmora/data"}, "usr/bin/", "usr/bin/data/"},
      {"the Debian package", {"usr/games", "usr/share/velmora/data"}, "usr/games/", "usr/share/velmora/data/"},
      {"not in bin, data one level up", {"games/velmora", "games/share/velmora/data"}, "games/velmora/",
       "games/velmora/../share/velmora/data/"},
      {"none, in bin: the installed folder is named", {"opt/v/bin"}, "opt/v/bin/", "opt/v/share/velmora/data/"},
      {"none, elsewhere: the folder next to the program is named", {"somewhere"}, "somewhere/", "somewhere/data/"},
      {"a file named data is not a folder", {"usr/bin", "usr/share/velmora/data"}, "usr/bin/",
       "usr/share/velmora/data/"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case in a folder of its own.
    const std::string root = Root + std::to_string(n++) + "/";
    for (const std::string& f : c.Folders) std::filesystem::create_directories(root + f);
    // The test rfind(prefix, 0) == 0 holds only for the case whose name starts with "a file". That
    // case gets an empty regular file named data in the program folder, and the expected result
    // shows such a file does not count as a data folder.
    if (std::string(c.Name).rfind("a file", 0) == 0) std::fclose(std::fopen((root + c.ExeFolder + "data").c_str(), "w"));
    // The comparison is on plain strings, so the trailing '/' and the unresolved "../" in expected
    // paths must match exactly.
    EXPECT_EQ(DefaultDataFolder(root + c.ExeFolder), root + c.Expected) << c.Name;
  }
}

// Given "b" with no trailing slash, the result still has exactly one '/' between the folder and
// data/.
TEST_F(DataFolder, ExeFolderWithoutTrailingSlash) {
  MakeFolder("b/data");
  EXPECT_EQ(DefaultDataFolder(Root + "b"), Root + "b/data/");
}

}  // namespace
}  // namespace velmora
