#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sound/SoundFontFiles.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The system's font: the "default-GM.sf2" alternative (a link the packages
// keep), else the first other font by name; empty files, broken links and other
// files do not count.
TEST(SystemSoundFont, TheDefaultAlternativeFirstThenAnyOtherFont) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // "name" or "name->target" for a link
    std::string expected;
  };
  const Case cases[] = {
      {"default_link",
       {"TimGM6mb.sf2", "default-GM.sf2->TimGM6mb.sf2", "Aaa.sf2"},
       "default-GM.sf2"},
      {"others_by_name", {"b.sf2", "a.SF2", "readme.txt"}, "a.SF2"},
      {"broken_default", {"default-GM.sf2->gone.sf2", "z.sf2"}, "z.sf2"},
      {"empty_font", {"empty.sf2=", "notes.sf3"}, ""},
      {"no_fonts", {}, ""},
  };
  for (const Case& c : cases) {
    // Afresh on every run: a repeated run finds its links already there.
    const fs::path folder = test::TestHome() / "sf2" / c.name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const std::string& file : c.files) {
      const auto arrow = file.find("->");
      if (arrow != std::string::npos) {
        fs::create_symlink(file.substr(arrow + 2), folder / file.substr(0, arrow));
      } else if (file.ends_with("=")) {
        std::ofstream(folder / file.substr(0, file.size() - 1));
      } else {
        std::ofstream(folder / file) << "RIFF";
      }
    }
    EXPECT_EQ(FindSystemSoundFont(folder.string()),
              c.expected.empty() ? "" : (folder / c.expected).string())
        << c.name;
  }
  EXPECT_EQ(FindSystemSoundFont((test::TestHome() / "no such folder").string()), "");
}

}  // namespace
}  // namespace orv
