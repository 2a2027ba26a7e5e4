// The real main window over data folders a learner may really have: settings
// files damaged in the ways files get damaged, and temporaries left behind by
// a save that was cut short.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/WellFormedXml.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

// The files of Folder whose names begin with Name.
std::vector<std::string> FilesStartingWith(const fs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with(name)) found.push_back(file);
  }
  std::sort(found.begin(), found.end());
  return found;
}

struct Document {
  const char* name;  // the file name
  const char* root;  // its root element
  bool in_user_folder;
};

struct Damage {
  const char* name;
  // The damaged text of a document with Root that holds the marker element.
  std::string (*make)(const std::string& root);
  bool marker_survives;
};

const std::string kMarker = "<kept_by_test>readable</kept_by_test>";

const Damage kDamages[] = {
    {"truncated",
     [](const std::string& root) {
       return "<" + root + ">\r\n\t" + kMarker + "\r\n\t<cut_off>hal";
     },
     true},
    {"garbage_bytes",
     [](const std::string& root) {
       return "<" + root + ">\r\n\t" + kMarker +
              "\r\n\t<\xff\xfe garbage <<< />\r\n\t<x a=\"\xfe\xff\"/>\r\n</" + root + ">\r\n";
     },
     true},
    {"wrong_root", [](const std::string&) { return "<html>\r\n\t" + kMarker + "\r\n</html>\r\n"; },
     true},
    {"empty_file", [](const std::string&) { return std::string(); }, false},
    {"invalid_utf8_in_a_name",
     [](const std::string& root) {
       return "<" + root + ">\r\n\t" + kMarker + "\r\n\t<caf\xe9>1</caf\xe9>\r\n</" + root +
              ">\r\n";
     },
     true},
};

const Document kDocuments[] = {
    {"config.xml", "config", false},
    {"user.cfg", "config", true},
    {"user.sync", "user", true},
};

class DamagedSettingsTest : public test::MainWindowTest,
                            public ::testing::WithParamInterface<std::tuple<Document, Damage>> {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
    // Copies an earlier test kept of the machine settings go too.
    for (const std::string& file : FilesStartingWith(DataFolder, "config.xml"))
      fs::remove(fs::path(DataFolder) / file);
  }
  fs::path FolderOf(const Document& document) const {
    return document.in_user_folder ? fs::path(UsersFolder) / "unreg" : fs::path(DataFolder);
  }
};

TEST_P(DamagedSettingsTest, TheProgramStartsKeepsOneCopyLosesNothingReadableAndTellsOnce) {
  const auto& [document, damage] = GetParam();
  const fs::path folder = FolderOf(document);
  const fs::path file = folder / document.name;
  const std::string damaged = damage.make(document.root);
  WriteBytes(file, damaged);

  ScopedAnsweringDialogs dialogs;
  StartWindow(1000, 700);
  ASSERT_TRUE(form_->StartupDone());
  CloseWindow();

  // One copy of the damaged file, byte for byte.
  const std::string copy = std::string(document.name) + ".~bad";
  EXPECT_EQ(FilesStartingWith(folder, document.name),
            (std::vector<std::string>{document.name, copy}));
  EXPECT_EQ(ReadBytes(folder / copy), damaged);
  // The file is a document any parser reads, with what could be read.
  const std::string repaired = ReadBytes(file);
  EXPECT_EQ(test::XmlRefusal(repaired), "") << repaired;
  pugi::xml_document parsed;
  parsed.load_string(repaired.c_str());
  EXPECT_STREQ(parsed.document_element().name(), document.root) << repaired;
  EXPECT_EQ(repaired.find(kMarker) != std::string::npos, damage.marker_survives) << repaired;
  // The learner is told once, of their settings, with the copy's name on a
  // line of its own.
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text.find("Your settings were damaged. "), 0u)
      << dialogs->shown[0].text;
  EXPECT_TRUE(dialogs->shown[0].text.ends_with("\n" + copy)) << dialogs->shown[0].text;
  EXPECT_EQ(dialogs->shown[0].text.find(DataFolder), std::string::npos) << dialogs->shown[0].text;

  // The next start meets a sound file: nothing more to tell, no more copies,
  // and every settings document it writes is well-formed.
  StartWindow(1000, 700);
  CloseWindow();
  EXPECT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(FilesStartingWith(folder, document.name),
            (std::vector<std::string>{document.name, copy}));
  for (const fs::path& written :
       {fs::path(DataFolder) / "config.xml", fs::path(UsersFolder) / "unreg" / "user.cfg",
        fs::path(UsersFolder) / "unreg" / "user.sync"}) {
    EXPECT_EQ(test::XmlRefusal(ReadBytes(written)), "") << written;
  }
}

INSTANTIATE_TEST_SUITE_P(DocumentsAndDamages, DamagedSettingsTest,
                         ::testing::Combine(::testing::ValuesIn(kDocuments),
                                            ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param).name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name + "_" + std::get<1>(info.param).name;
                         });

// The same settings file damaged again on later starts: each damaged
// original keeps the name its notice told, a new one takes the next number,
// and the three newest are kept.
class RepeatedDamageTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
  }
};

TEST_F(RepeatedDamageTest, EachStartKeepsItsDamagedOriginalUnderTheNameItsNoticeTold) {
  const fs::path folder = fs::path(UsersFolder) / "unreg";
  const fs::path file = folder / "user.cfg";
  const auto copy = [](int number) {
    return "user.cfg.~bad" + (number > 1 ? std::to_string(number) : std::string());
  };
  ScopedAnsweringDialogs dialogs;
  std::vector<std::string> damages;
  for (int start = 1; start <= 4; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    damages.push_back("<config>\r\n\t<damage_" + std::to_string(start) + "/>\r\n\t<cut_off>hal");
    WriteBytes(file, damages.back());
    StartWindow(1000, 700);
    ASSERT_TRUE(form_->StartupDone());
    CloseWindow();

    std::vector<std::string> expected{"user.cfg"};
    for (int number = std::max(1, start - 2); number <= start; ++number) {
      expected.push_back(copy(number));
      EXPECT_EQ(ReadBytes(folder / copy(number)), damages[static_cast<size_t>(number - 1)]);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FilesStartingWith(folder, "user.cfg"), expected);
    EXPECT_NE(ReadBytes(file).find("damage_" + std::to_string(start)), std::string::npos);

    ASSERT_EQ(dialogs->shown.size(), static_cast<size_t>(start));
    const std::string& notice = dialogs->shown.back().text;
    EXPECT_NE(notice.find(":\n" + copy(start)), std::string::npos) << notice;
    std::string earlier;
    for (int number = start - 1; number >= std::max(1, start - 2); --number)
      earlier += (earlier.empty() ? "" : ", ") + copy(number);
    EXPECT_EQ(notice.find("as " + earlier + ".") != std::string::npos, start > 1) << notice;
    if (start == 4) {
      // The oldest is gone, and not named.
      for (const char* after : {",", ".", "\n"})
        EXPECT_EQ(notice.find(copy(1) + after), std::string::npos) << notice;
      EXPECT_FALSE(notice.ends_with(copy(1))) << notice;
    }
    EXPECT_EQ(notice.find(DataFolder), std::string::npos) << notice;
  }
}

// A tab entry that names nothing the program knows is dropped instead of
// coming back as an empty, nameless tab.
class FirstRunTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
  }
};

TEST_F(FirstRunTest, TabEntriesWithoutAModuleOrDrillAreDropped) {
  const fs::path user_cfg = fs::path(UsersFolder) / "unreg" / "user.cfg";
  WriteBytes(user_cfg,
             "<config>\r\n\t<tabs active=\"garbage\">\r\n\t\t<Home />\r\n\t\t<garbage />\r\n"
             "\t\t<DRILL:no_such_drill />\r\n\t</tabs>\r\n</config>\r\n");
  ScopedAnsweringDialogs dialogs;
  StartWindow(1000, 700);
  ASSERT_TRUE(form_->StartupDone());
  CloseWindow();
  const std::string saved = ReadBytes(user_cfg);
  EXPECT_EQ(saved.find("garbage />"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("no_such_drill"), std::string::npos) << saved;
  EXPECT_NE(saved.find("<Home"), std::string::npos) << saved;
}

// A process that has ended, whose id a temporary name may carry.
pid_t EndedProcessId() {
  QProcess process;
  process.start(QStringLiteral("true"), {});
  process.waitForFinished(10000);
  return static_cast<pid_t>(process.processId() > 0 ? process.processId() : 999999);
}

TEST_F(FirstRunTest, StaleTemporariesAreRemovedAtStartAndThoseOfARunningInstanceStay) {
  const pid_t ended = EndedProcessId();
  ASSERT_NE(::kill(ended, 0), 0) << "the process id was taken again";
  const fs::path data(DataFolder);
  const fs::path user = fs::path(UsersFolder) / "unreg";
  const std::string dead = std::to_string(ended);
  const std::string live = std::to_string(::getppid());  // runs as long as this test
  const std::vector<fs::path> stale = {data / (".config.xml.tmp" + dead + "_0"),
                                       user / (".user.cfg.tmp" + dead + "_12"),
                                       user / "courses" / (".kva.sync.tmp" + dead + "_3")};
  const std::vector<fs::path> kept = {data / (".config.xml.tmp" + live + "_1"),
                                      data / "config.xml.tmp1_2",     // not hidden: not ours
                                      data / ".notes.tmp12_x",        // another pattern
                                      user / "my.tmp" / "file.txt"};  // a folder of that name
  for (const fs::path& file : stale) WriteBytes(file, "partial");
  for (const fs::path& file : kept) WriteBytes(file, "keep");

  ScopedAnsweringDialogs dialogs;
  StartWindow(1000, 700);
  for (const fs::path& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  for (const fs::path& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  for (const fs::path& file : kept) fs::remove(file);  // the data folder is shared
}

}  // namespace
}  // namespace orv
