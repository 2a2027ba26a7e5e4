#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/UserBackup.h"
#include "platform/CloseSignals.h"
#include "shell/DataFolders.h"
#include "shell/InstanceLock.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/SavedSignalHandlers.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string ReadFile(const fs::path& path) {
  return LoadFileText(path.string());
}

// A fresh per-user data home for one test.
class DataHome : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    home_ = fs::path(dir_.path().toStdString());
    old_xdg_ = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (home_ / "xdg").string().c_str());
    fs::create_directories(home_ / "xdg");
  }
  void TearDown() override { qputenv("XDG_DATA_HOME", old_xdg_); }

  fs::path Xdg() const { return home_ / "xdg"; }

  QTemporaryDir dir_;
  fs::path home_;
  QByteArray old_xdg_;
};

const char* const kSubfolders[] = {"logs",   "users",     "system",
                                   "backup", "installer", "custom_notes"};

TEST_F(DataHome, ProgramPathChoosesTheDataFolder) {
  const std::string base = home_.string();
  const struct {
    std::string program;
    std::string data_folder;  // empty: installed mode
  } cases[] = {
      {base + "/portable/bin/orv3", base + "/portable/bin/data/"},
      {base + "/apps/orv3.exe", base + "/apps/data3/"},
      {base + "/apps/ORV3.EXE", base + "/apps/data3/"},
      {base + "/apps/Kellmoor.exe", base + "/apps/data/"},
      {base + "/usr/lib/orv3", ""},
      {base + "/opt/orv3/orv3", ""},
      {base + "/Portable/orv3", ""},  // the folder rule is case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ChooseDataFolder(c.program);
    if (c.data_folder.empty()) {
      EXPECT_FALSE(IsPortable(c.program));
      EXPECT_EQ(DataFolder, (Xdg() / "Kellmoor/ORV3/").string());
      EXPECT_EQ(PluginsFolder, DataFolder + "plugins/");
      EXPECT_TRUE(fs::is_directory(PluginsFolder));
    } else {
      EXPECT_TRUE(IsPortable(c.program));
      EXPECT_EQ(DataFolder, c.data_folder);
      EXPECT_EQ(PluginsFolder, "");
    }
    for (const char* sub : kSubfolders) EXPECT_TRUE(fs::is_directory(DataFolder + sub)) << sub;
    EXPECT_EQ(LogsFolder, DataFolder + "logs/");
    EXPECT_EQ(UsersFolder, DataFolder + "users/");
    EXPECT_EQ(SystemFolder, DataFolder + "system/");
    EXPECT_EQ(BackupFolder, DataFolder + "backup/");
    EXPECT_EQ(InstallerFolder, DataFolder + "installer/");
    EXPECT_EQ(CustomNotesFolder, DataFolder + "custom_notes/");
  }
}

TEST_F(DataHome, InstalledModeMovesTheOldFolderAndKeepsItsVideoPlugins) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  WriteFile(old_folder / "config.xml", "<config/>");
  WriteFile(old_folder / "users/anna/user.cfg", "cfg");
  WriteFile(old_folder / "plugins/VLC32.3.0.16/libvlc.dll", "dll");
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  const fs::path data = Xdg() / "Kellmoor/ORV3";
  EXPECT_EQ(ReadFile(data / "config.xml"), "<config/>");
  EXPECT_EQ(ReadFile(data / "users/anna/user.cfg"), "cfg");
  EXPECT_FALSE(fs::exists(old_folder / "config.xml"));
  EXPECT_FALSE(fs::exists(old_folder / "users/anna"));
  // The video plug-ins are not moved, so the old plug-in folder stays in use.
  EXPECT_TRUE(fs::exists(old_folder / "plugins/VLC32.3.0.16/libvlc.dll"));
  EXPECT_EQ(PluginsFolder, (old_folder / "plugins/").string());
  EXPECT_EQ(GetVlcFolder(), (old_folder / "plugins/VLC32.3.0.16").string());
}

TEST_F(DataHome, MoveFolderTreeKeepsWhatCouldNotMove) {
  const fs::path source = home_ / "old";
  const fs::path target = home_ / "new";
  WriteFile(source / "a.txt", "a");
  WriteFile(source / "blocked/b.txt", "b");  // its folder is a plain file in the target
  WriteFile(source / "taken/c.txt", "c");    // a folder stands where it would go
  WriteFile(source / "z/d.txt", "d");
  WriteFile(target / "blocked", "a plain file");
  fs::create_directories(target / "taken/c.txt");

  EXPECT_FALSE(MoveFolderTree(source.string() + "/", target.string() + "/"));
  EXPECT_EQ(ReadFile(target / "a.txt"), "a");
  EXPECT_EQ(ReadFile(target / "z/d.txt"), "d");
  EXPECT_FALSE(fs::exists(source / "a.txt"));
  EXPECT_FALSE(fs::exists(source / "z"));
  EXPECT_EQ(ReadFile(source / "blocked/b.txt"), "b");
  EXPECT_EQ(ReadFile(source / "taken/c.txt"), "c");
  EXPECT_EQ(ReadFile(target / "blocked"), "a plain file");
  EXPECT_TRUE(fs::is_directory(target / "taken/c.txt"));
}

TEST_F(DataHome, MoveFolderTreeRemovesTheSourceWhenAllMoved) {
  const fs::path source = home_ / "old";
  const fs::path target = home_ / "new";
  WriteFile(source / "a.txt", "new a");
  WriteFile(source / "deep/er/b.txt", "b");
  WriteFile(target / "a.txt", "kept a");  // an existing target is not overwritten
  fs::create_directories(source / "empty");
  EXPECT_TRUE(MoveFolderTree(source.string() + "/", target.string() + "/"));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadFile(target / "a.txt"), "kept a");
  EXPECT_EQ(ReadFile(target / "deep/er/b.txt"), "b");
  EXPECT_FALSE(MoveFolderTree((home_ / "missing/").string(), target.string()));
}

// Every file below Root with its content, by its path from there.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(root).string()] = ReadFile(entry.path());
  }
  return files;
}

// An old data folder with a learner's documents, one larger than a full
// disk takes.
std::map<std::string, std::string> WriteOldDataFolder(const fs::path& folder) {
  const std::map<std::string, std::string> files = {
      {"config.xml", "<config><options><language>deu</language></options></config>"},
      {"users/anna/user.cfg", "<user>anna</user>"},
      {"users/anna/user.sync", "<file>" + std::string(65536, 'x') + "</file>"},
      {"users/anna/history/ear_trainer/2026-12.xml", "<history/>"},
  };
  for (const auto& [name, text] : files) WriteFile(folder / name, text);
  return files;
}

// A copy that fails part-way (a full disk) leaves every source as it was and
// no file at the target, not even the torn one; with room, the next move
// moves everything.
TEST_F(DataHome, MoveFolderTreeMovesNothingWhereACopyFails) {
  const fs::path source = home_ / "old";
  const fs::path target = home_ / "new";
  const auto files = WriteOldDataFolder(source);
  {
    test::FileSizeLimit full(4096);
    TFolderMoveFailure failure;
    EXPECT_FALSE(MoveFolderTree(source.string() + "/", target.string() + "/", &failure));
    EXPECT_EQ(failure.file, (source / "users/anna/user.sync").string());
    EXPECT_EQ(failure.why, std::errc::file_too_large);
    EXPECT_EQ(failure.source, source.string() + "/");
    EXPECT_EQ(failure.target, target.string() + "/");
  }
  EXPECT_EQ(FilesBelow(source), files);
  EXPECT_EQ(FilesBelow(target), (std::map<std::string, std::string>{}));

  TFolderMoveFailure none;
  EXPECT_TRUE(MoveFolderTree(source.string() + "/", target.string() + "/", &none));
  EXPECT_FALSE(none.why);
  EXPECT_EQ(FilesBelow(target), files);
  EXPECT_FALSE(fs::exists(source));
}

// The start's move through ChooseDataFolder: on a full disk the program runs
// on the old folder, whole, and says why; the next start with room moves it.
TEST_F(DataHome, AStartThatCannotMoveTheOldFolderRunsOnItAndMovesItLater) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const auto files = WriteOldDataFolder(old_folder);
  const std::string program = (home_ / "usr/bin/orv3").string();
  {
    test::FileSizeLimit full(4096);
    ChooseDataFolder(program);
  }
  EXPECT_EQ(DataFolder, old_folder.string() + "/");
  EXPECT_EQ(UsersFolder, DataFolder + "users/");
  const auto failure = DataFolderMoveFailure();
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->source, old_folder.string() + "/");
  EXPECT_EQ(failure->target, new_folder.string() + "/");
  EXPECT_EQ(failure->why, std::errc::file_too_large);
  EXPECT_EQ(FilesBelow(old_folder), files);
  EXPECT_EQ(FilesBelow(new_folder), (std::map<std::string, std::string>{}));

  ChooseDataFolder(program);
  EXPECT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_FALSE(DataFolderMoveFailure().has_value());
  EXPECT_EQ(FilesBelow(new_folder), files);
  EXPECT_FALSE(fs::exists(old_folder));
}

// A close signal that came before or during the start's move stops it
// between two files: the old folder stays whole and in use, no copy stands
// in the new one, and once the signal was acted on a start moves it.
TEST_F(DataHome, ACloseSignalStopsTheMoveAndLeavesTheOldFolderWhole) {
  const test::SavedSignalHandlers saved({SIGTERM, SIGINT, SIGHUP});
  InstallCloseSignalHandlers();
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const auto files = WriteOldDataFolder(old_folder);
  const std::string program = (home_ / "usr/bin/orv3").string();
  ASSERT_EQ(std::raise(SIGTERM), 0);
  ASSERT_TRUE(CloseSignalPending());
  ChooseDataFolder(program);
  EXPECT_EQ(DataFolder, old_folder.string() + "/");
  EXPECT_EQ(FilesBelow(old_folder), files);
  EXPECT_EQ(FilesBelow(new_folder), (std::map<std::string, std::string>{}));

  // The program acts on the signal (here a watcher that does nothing).
  QObject receiver;
  bool acted = false;
  OnCloseSignal(&receiver, [&acted] { acted = true; });
  for (int turn = 0; turn < 100 && !acted; ++turn) QCoreApplication::processEvents();
  ASSERT_TRUE(acted);
  EXPECT_FALSE(CloseSignalPending());
  ChooseDataFolder(program);
  EXPECT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_EQ(FilesBelow(new_folder), files);
  EXPECT_FALSE(fs::exists(old_folder));
}

// While a program runs on the old folder, a second start leaves it alone
// (and finds it in use).
TEST_F(DataHome, AnOldFolderInUseIsNotMoved) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  WriteOldDataFolder(old_folder);
  const std::unique_ptr<QLockFile> running = TryLockFolder(old_folder.string() + "/");
  ASSERT_TRUE(running != nullptr && running->isLocked());
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  EXPECT_EQ(DataFolder, old_folder.string() + "/");
  EXPECT_FALSE(DataFolderMoveFailure().has_value());
  EXPECT_EQ(ReadFile(old_folder / "users/anna/user.cfg"), "<user>anna</user>");
  EXPECT_FALSE(fs::exists(Xdg() / "Kellmoor/ORV3/users/anna"));
  running->unlock();
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  EXPECT_EQ(ReadFile(Xdg() / "Kellmoor/ORV3/users/anna/user.cfg"), "<user>anna</user>");
  EXPECT_FALSE(fs::exists(old_folder));
}

TEST_F(DataHome, ImportPluginsCopiesWhatIsMissingWithAPauseEach) {
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  const fs::path old_plugins = Xdg() / "Orvelle 3/plugins";
  WriteFile(old_plugins / "VLC32.3.0.16/a.dll", "a");
  WriteFile(old_plugins / "VLC32.3.0.16/plugins/b.dll", "b");
  WriteFile(old_plugins / "c.dat", "c");
  WriteFile(fs::path(DataFolder) / "plugins/c.dat", "already here");
  std::vector<int> pauses;
  EXPECT_EQ(ImportPlugins([&](int ms) { pauses.push_back(ms); }), 2);
  ASSERT_EQ(pauses.size(), 2u);
  for (int ms : pauses) {
    EXPECT_GE(ms, 250);
    EXPECT_LE(ms, 749);
  }
  EXPECT_EQ(ReadFile(fs::path(DataFolder) / "plugins/VLC32.3.0.16/plugins/b.dll"), "b");
  EXPECT_EQ(ReadFile(fs::path(DataFolder) / "plugins/c.dat"), "already here");
  EXPECT_EQ(ImportPlugins([&](int) { FAIL() << "nothing left to copy"; }), 0);
}

// Asking for the names makes nothing; what saves there makes the folders.
TEST_F(DataHome, PersonalFoldersAreOnlyNamedByTheirGetters) {
  fs::remove_all(GetDocumentsFolder());
  const std::string screenshots = GetScreenshotsFolder();
  EXPECT_EQ(screenshots, GetDocumentsFolder() + "Screenshots/");
  EXPECT_NE(GetDocumentsFolder().find("/Orvelle 3/"), std::string::npos);
  EXPECT_FALSE(fs::exists(GetDocumentsFolder()));
}

}  // namespace
}  // namespace orv
