/*
 * Checks how the program learns of a newer version from a stored announcement, shows its
 * downloaded installer, clears old downloads and takes a tag left by an installer. The fixture
 * tests write an announcement into the local configuration, put files into the installer folder
 * and set the running version, then ask the administrator and compare its answer with the files,
 * dialogs and desktop calls that result. Announcement and running version must both be in place
 * before the administrator is asked, since its answer depends on the two together with the folder.
 * Clock, configuration and desktop opener are shared by the fixture's steps.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "online/HttpHelpers.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Large enough to pass for a complete installer when the announcement gives no size; the 900000
// bytes used below are not.
constexpr int64_t kGoodSize = 1000000;

// Creates the parent folders first, as an ofstream does not, and replaces a file already there, so
// the size on disk is exactly the one given.
void WriteSized(const fs::path& file, int64_t size) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << std::string(static_cast<size_t>(size), 'x');
}

// An administrator over a fresh data folder with a recording desktop, on a
// clock the test moves.
class NewVersionTest : public ::testing::Test {
 protected:
  // The order matters: the data folder is renewed before the configuration is opened in it, and
  // the configuration exists before the administrator that gets a plain pointer to it.
  void SetUp() override {
    AppStartingFlag = false;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    fs::remove_all(InstallerFolder);
    fs::create_directories(InstallerFolder);
    SetDesktopOpener(&opener_);
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
  }
  // Runs against the order of SetUp: the administrator goes before the configuration it points to,
  // and the opener is unset before the recorder, a member of the fixture, is destroyed.
  void TearDown() override {
    admin_.reset();
    config_.reset();
    SetDesktopOpener(nullptr);
    AppStartingFlag = true;
  }

  // Rewrites the one announcement node, so a later call replaces an earlier one. Without a size
  // the attribute is deleted, or the size of the previous case would still count. The age is in
  // days back from the test's clock.
  void Announce(const std::string& text, std::optional<int64_t> size = std::nullopt,
                double age_days = 0) {
    TXMLNode* node = config_->FindNode("official_version_win", true);
    node->SetText(text);
    node->SetTimeStampDate(clock_.Now() - age_days);
    if (size)
      node->SetAttrInt64("size", *size);
    else
      node->DeleteAttr("size");
  }
  // Sorted because a directory iterator gives its entries in no fixed order.
  std::vector<std::string> InstallerEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(InstallerFolder))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Declared before the scoped clock, which is built from it and so must be destroyed first.
  ManualClock clock_{45000.5, 1000};
  ScopedClock scoped_clock_{clock_};
  test::RecordingOpener opener_;
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
};

TEST_F(NewVersionTest, VersionInformationFollowsTheAnnouncementTheRunningVersionAndTheFolder) {
  // Has the good size, so the case with a link to it is refused for being a link and not for its
  // length.
  const fs::path outside = test::TestHome() / "elsewhere" / "setup_3.0.12.exe";
  WriteSized(outside, kGoodSize);
  enum class File { None, Good, Small, Link };
  struct Case {
    const char* announcement;
    std::optional<int64_t> size;
    const char* running;
    File file;
    const char* version;
    const char* url_end;  // "" for no address
    bool downloaded;
  };
  // With 1000001 bytes announced and 1000000 on disk the file does not count as downloaded, and
  // the address is offered again. In the id a space, slash and question mark are escaped, while
  // the comma before the name stays.
  const Case cases[] = {
      {"b7f2,setup_3.0.12.exe",
       {},
       "3.0.11",
       File::None,
       "3.0.12",
       "/api/blob_get/b7f2,setup_3.0.12.exe",
       false},
      {"b7f2,setup_3.0.12.exe", {}, "3.0.11", File::Good, "3.0.12", "", true},
      {"b7f2,setup_3.0.12.exe", kGoodSize, "3.0.11", File::Good, "3.0.12", "", true},
      {"b7f2,setup_3.0.12.exe", {}, "3.0.12", File::Good, "", "", false},
      {"b7f2,setup_3.0.12.exe",
       {},
       "3.0.11",
       File::Small,
       "3.0.12",
       "/api/blob_get/b7f2,setup_3.0.12.exe",
       false},
      {"b7f2,setup_3.0.12.exe", kGoodSize + 1, "3.0.11", File::Good, "3.0.12",
       "/api/blob_get/b7f2,setup_3.0.12.exe", false},
      {"b7f2,setup_3.0.12.exe",
       {},
       "3.0.11",
       File::Link,
       "3.0.12",
       "/api/blob_get/b7f2,setup_3.0.12.exe",
       false},
      {"b 7/f?,setup_3.0.12.exe",
       {},
       "3.0.11",
       File::None,
       "3.0.12",
       "/api/blob_get/b%207%2Ff%3F,setup_3.0.12.exe",
       false},
      {"x,../../a.exe", {}, "3.0.11", File::None, "", "", false},
      {"x,a/b.exe", {}, "3.0.11", File::None, "", "", false},
      {"x,..\\a.exe", {}, "3.0.11", File::None, "", "", false},
      {"x,..", {}, "3.0.11", File::None, "", "", false},
      {"x,../setup_3.1.exe", {}, "3.0.11", File::None, "", "", false},
      {"x,.setup_3.1.exe", {}, "3.0.11", File::None, "", "", false},
      {"setup_3.1.exe", {}, "3.0.11", File::None, "", "", false},
      {"x,setup_3", {}, "3.0.11", File::None, "", "", false},
  };
  for (const Case& c : cases) {
    // The previous case may have left a file or a link. Removing the folder deletes a link itself
    // and not its target, so the outside file lasts through the loop.
    fs::remove_all(InstallerFolder);
    fs::create_directories(InstallerFolder);
    const fs::path file = fs::path(InstallerFolder) / "setup_3.0.12.exe";
    if (c.file == File::Good) WriteSized(file, kGoodSize);
    if (c.file == File::Small) WriteSized(file, 900000);
    if (c.file == File::Link) fs::create_symlink(outside, file);
    Announce(c.announcement, c.size);
    admin_->RunningVersion = c.running;
    const TNewVersionInfo info = admin_->GetNewVersionInfo();
    const std::string label = std::string(c.announcement) + " on " + c.running;
    EXPECT_EQ(info.version, c.version) << label;
    EXPECT_EQ(info.downloaded, c.downloaded) << label;
    if (*c.url_end == 0) {
      EXPECT_EQ(info.url, "") << label;
    } else {
      EXPECT_EQ(info.url, GetHttpOptions().service_url + c.url_end) << label;
    }
    // The name goes with the version, whether or not the file is already there.
    EXPECT_EQ(info.file_name, *c.version == 0 ? "" : "setup_3.0.12.exe") << label;
  }
}

TEST_F(NewVersionTest, InstallingAsksThenShowsTheCheckedFileWithoutStartingIt) {
  ScopedAnsweringDialogs dialogs;
  const fs::path file = fs::path(InstallerFolder) / "setup_3.0.12.exe";
  WriteSized(file, kGoodSize);
  // Starts without any execute bit, so the comparison after the install would reveal one being
  // added.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  Announce("b7f2,setup_3.0.12.exe");
  admin_->RunningVersion = "3.0.11";

  dialogs->answers = {AskAnswer::Cancel};
  EXPECT_FALSE(admin_->InstallNewVersion());
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text, "Ready to install the latest version: ORV 3.0.12");
  EXPECT_TRUE(opener_.calls.empty());

  dialogs->answers = {AskAnswer::Ok};
  // The link command takes the same path as the direct call, and once confirmed the desktop is
  // asked only to show the file.
  EXPECT_TRUE(admin_->HandleLink("cmd:install_new_version"));
  EXPECT_EQ(opener_.calls, std::vector<std::string>{"show " + file.string()});
  EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write)
      << "never made executable";
  EXPECT_TRUE(fs::exists(file));

  // Without a checked file nothing is asked.
  fs::remove(file);
  // Drops the questions recorded above, so that an empty list proves no new one was asked.
  dialogs->shown.clear();
  EXPECT_FALSE(admin_->RunNewVersionInstaller());
  EXPECT_TRUE(dialogs->shown.empty());
}

// Stale versions, partial downloads and links go, while a subfolder stays. The current file is
// kept only as long as its announcement is recent and newer than the running version.
TEST_F(NewVersionTest, CleanUpKeepsOnlyTheCurrentCheckedFile) {
  const fs::path outside = test::TestHome() / "kept_target.bin";
  WriteSized(outside, 10);
  const fs::path folder(InstallerFolder);
  WriteSized(folder / "setup_3.0.12.exe", kGoodSize);
  WriteSized(folder / "setup_3.0.10.exe", kGoodSize);
  WriteSized(folder / "setup_3.0.12.exe.part", 5);
  fs::create_directories(folder / "sub");
  fs::create_symlink(outside, folder / "link.exe");
  Announce("b7f2,setup_3.0.12.exe", kGoodSize);
  admin_->RunningVersion = "3.0.11";

  admin_->CleanUpDownloads();
  EXPECT_EQ(InstallerEntries(), (std::vector<std::string>{"setup_3.0.12.exe", "sub"}));
  EXPECT_TRUE(fs::exists(outside)) << "a link's target stays";

  // The same file and size as before, so only the age of eight days makes the difference.
  Announce("b7f2,setup_3.0.12.exe", kGoodSize, 8);
  admin_->CleanUpDownloads();
  EXPECT_EQ(InstallerEntries(), std::vector<std::string>{"sub"}) << "an old announcement";

  // Written again because the clean-up before deleted it.
  WriteSized(folder / "setup_3.0.12.exe", kGoodSize);
  Announce("b7f2,setup_3.0.12.exe", kGoodSize);
  admin_->RunningVersion = "3.0.12";
  admin_->CleanUpDownloads();
  EXPECT_EQ(InstallerEntries(), std::vector<std::string>{"sub"}) << "the running version";
}

// An anchor's text is trimmed and keeps its case. Otherwise the tag is what follows the last
// underscore or slash: "setup_b123.exe" gives b123, "setup_a45.exe" gives 45 without its letter,
// and digits alone give nothing.
TEST(InstallerTagTest, TagsAreReadFromAnchorsOrTheEndOfTheInstallerName) {
  const std::pair<const char*, const char*> cases[] = {
      {"<html><a>Partner7</a></html>", "Partner7"},
      {"x <a>  partner7 </a>", "partner7"},
      {"no anchor</a>", ""},
      {"c:\\downloads\\setup_b123.exe", "b123"},
      {"c:\\downloads\\setup_a45.exe", "45"},
      {"c:\\downloads\\setup_123.exe", ""},
      {"setup.exe", ""},
      {"/tmp/b12", "b12"},
      {"/b12", ""},
  };
  for (const auto& [text, tag] : cases) EXPECT_EQ(ParseInstallerTag(text), tag) << text;
  // A tag of 150 characters is cut to 100.
  EXPECT_EQ(ParseInstallerTag("<a>" + std::string(150, 'q') + "</a>").size(), 100u);
}

TEST_F(NewVersionTest, AnInstallerTagIsTakenOnceAndItsFilesDeleted) {
  EXPECT_EQ(admin_->InstallerConfigFolder, GetExeFolder() + "data/");
  // The program's folder is shared by parallel tests: a folder of this test's own.
  admin_->InstallerConfigFolder = (test::TestHome() / "program" / "data").string() + "/";
  const std::string cfg = admin_->InstallerConfigFolder + "installer.cfg";
  const std::string inf = admin_->InstallerConfigFolder + "installer.inf";
  ForceDirectoriesW(admin_->InstallerConfigFolder);
  ASSERT_TRUE(SaveFileText("<p><a>Partner7</a></p>", cfg));
  ASSERT_TRUE(SaveFileText("setup_b123.exe", inf));
  // With both files present the anchor in the first wins over b123 from the second, and the tag is
  // stored in lower case.
  EXPECT_EQ(admin_->ReadInstallerConfig(), "partner7");
  EXPECT_EQ(config_->GetAttr("a"), "partner7");
  EXPECT_FALSE(FileExistsW(cfg));
  EXPECT_FALSE(FileExistsW(inf));

  // Once a tag is stored it is returned as it is, and a new file is neither read nor deleted.
  ASSERT_TRUE(SaveFileText("setup_b123.exe", inf));
  EXPECT_EQ(admin_->ReadInstallerConfig(), "partner7") << "read once";
  EXPECT_TRUE(FileExistsW(inf));
  // A second configuration object reads the file from disk, so the tag must have been written and
  // not merely held in memory.
  TOrvDataLocal reread(DataFolder + "config.xml");
  EXPECT_EQ(reread.GetAttr("a"), "partner7") << "saved";
}

}  // namespace
}  // namespace orv
