#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QObject>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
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

TEST_F(DataHome, MoveFolderTreeTakesFoldersWithOrWithoutAClosingSlash) {
  for (const std::string end : {"", "/", "//"}) {
    SCOPED_TRACE("folders ending in '" + end + "'");
    const fs::path source = home_ / "old";
    const fs::path target = home_ / "new";
    fs::remove_all(target);
    WriteFile(source / "a.txt", "a");
    WriteFile(source / "deep/b.txt", "b");
    EXPECT_TRUE(MoveFolderTree(source.string() + end, target.string() + end));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(ReadFile(target / "a.txt"), "a");
    EXPECT_EQ(ReadFile(target / "deep/b.txt"), "b");
    EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), 2)
        << "only the data home's xdg folder and the target stand beside each other";
  }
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

// The files below Root but the lock of a running program at its top.
std::map<std::string, std::string> DataFilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files = FilesBelow(root);
  files.erase(kDataFolderLockName);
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

// A start whose move is stopped for good in the middle of its copy of the
// first file larger than Bytes: a forked child runs ChooseDataFolder under
// that file size limit, and the signal the limit raises stops it there, with
// everything the move holds (locks, copies, the torn temporary). Kill() ends
// it as a kill -9 would.
class StoppedStart {
 public:
  StoppedStart(const std::string& program, rlim_t bytes, mode_t umask_bits = 022) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      std::signal(SIGXFSZ, [](int) { ::raise(SIGSTOP); });
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ::umask(umask_bits);
      ChooseDataFolder(program);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
    stopped_ = WIFSTOPPED(status);
  }
  ~StoppedStart() { Kill(); }
  StoppedStart(const StoppedStart&) = delete;
  StoppedStart& operator=(const StoppedStart&) = delete;

  bool Stopped() const { return stopped_; }
  pid_t Pid() const { return pid_; }
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool stopped_ = false;
};

// The hidden temporaries below Root.
std::vector<std::string> TemporariesBelow(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') && name.find(".tmp") != std::string::npos)
      found.push_back(entry.path().string());
  }
  return found;
}

// A move cut short by a kill leaves its copies and a torn temporary; the
// next start, on a full disk, runs on the old folder and the learner changes
// a file there; the start after that, with room, moves the change: no copy
// of the cut move stands over it, and its temporary is gone.
TEST_F(DataHome, ACutMovesCopiesNeverStandOverANewerSource) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  auto files = WriteOldDataFolder(old_folder);
  const std::string program = (home_ / "usr/bin/orv3").string();
  {
    // Stopped in its copy of user.sync, the last and only large file.
    StoppedStart cut(program, 4096);
    ASSERT_TRUE(cut.Stopped());
    EXPECT_EQ(ReadFile(new_folder / "users/anna/user.cfg"), "<user>anna</user>");
    cut.Kill();
  }
  EXPECT_EQ(TemporariesBelow(new_folder).size(), 1u);
  {
    test::FileSizeLimit full(4096);
    ChooseDataFolder(program);
  }
  ASSERT_EQ(DataFolder, old_folder.string() + "/");
  EXPECT_TRUE(TemporariesBelow(new_folder).empty());
  files["users/anna/user.cfg"] = "<user>anna, changed on the old folder</user>";
  WriteFile(old_folder / "users/anna/user.cfg", files["users/anna/user.cfg"]);

  ChooseDataFolder(program);
  ASSERT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_EQ(FilesBelow(new_folder), files);
  EXPECT_FALSE(fs::exists(old_folder));
}

// The same with room at once: the next start finishes the cut move, makes
// the copies it made again, and leaves no temporary.
TEST_F(DataHome, TheStartAfterACutMoveFinishesIt) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  auto files = WriteOldDataFolder(old_folder);
  const std::string program = (home_ / "usr/bin/orv3").string();
  StoppedStart cut(program, 4096);
  ASSERT_TRUE(cut.Stopped());
  cut.Kill();
  files["config.xml"] = "<config><options><language>jap</language></options></config>";
  WriteFile(old_folder / "config.xml", files["config.xml"]);
  ChooseDataFolder(program);
  ASSERT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_FALSE(DataFolderMoveFailure().has_value());
  EXPECT_EQ(FilesBelow(new_folder), files);
  EXPECT_FALSE(fs::exists(old_folder));
}

// A second start while a first one moves the old folder: it is refused (no
// lock), whatever the move's state, and never chooses the folder being
// emptied; once the first is gone, a start moves the rest and holds the
// lock of the new folder for its run.
TEST_F(DataHome, ASecondStartDuringTheMoveIsRefused) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const auto files = WriteOldDataFolder(old_folder);
  const std::string program = (home_ / "usr/bin/orv3").string();
  StoppedStart moving(program, 4096);
  ASSERT_TRUE(moving.Stopped());
  EXPECT_EQ(ChooseDataFolder(program), nullptr);
  EXPECT_NE(DataFolder, old_folder.string() + "/");
  EXPECT_EQ(DataFilesBelow(old_folder), files);
  moving.Kill();

  const std::unique_ptr<QLockFile> running = ChooseDataFolder(program);
  ASSERT_TRUE(running != nullptr && running->isLocked());
  EXPECT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_EQ(DataFilesBelow(new_folder), files);
  // A start while this one runs, on the folder it runs on.
  EXPECT_EQ(ChooseDataFolder(program), nullptr);
  EXPECT_EQ(DataFolder, new_folder.string() + "/");
}

// While a program runs on the new folder, a start never moves what the old
// one still holds into it.
TEST_F(DataHome, NothingMovesIntoAFolderInUse) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const auto files = WriteOldDataFolder(old_folder);
  fs::create_directories(new_folder);
  const std::unique_ptr<QLockFile> running = TryLockFolder(new_folder.string() + "/");
  ASSERT_TRUE(running != nullptr && running->isLocked());
  EXPECT_EQ(ChooseDataFolder((home_ / "usr/bin/orv3").string()), nullptr);
  EXPECT_EQ(FilesBelow(old_folder), files);
  EXPECT_EQ(DataFilesBelow(new_folder), (std::map<std::string, std::string>{}));
}

// The permission bits of every moved file and folder, as they were.
TEST_F(DataHome, MovedFilesAndFoldersKeepTheirPermissionBits) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const struct {
    std::string path;
    fs::perms mode;
    bool file;
  } cases[] = {
      {"", fs::perms(0700), false},  // the data folder itself
      {"config.xml", fs::perms(0644), true},
      {"users", fs::perms(0750), false},
      {"users/anna", fs::perms(0700), false},
      {"users/anna/account_credential", fs::perms(0600), true},
      {"users/anna/user.cfg", fs::perms(0640), true},
      {"users/anna/drills", fs::perms(0755), false},
      {"users/anna/drills/run.sh", fs::perms(0755), true},
      {"users/anna/drills/read_only.xml", fs::perms(0444), true},
  };
  // A folder its owner cannot write would keep the program from saving.
  const fs::path closed = old_folder / "users/anna/closed";
  WriteFile(closed / "a.xml", "a");
  fs::permissions(closed, fs::perms(0555));
  for (const auto& c : cases) {
    if (c.file) WriteFile(old_folder / c.path, "x");
  }
  for (const auto& c : cases) fs::permissions(old_folder / c.path, c.mode);
  const mode_t saved_umask = ::umask(0);
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  ::umask(saved_umask);
  ASSERT_EQ(DataFolder, new_folder.string() + "/");
  for (const auto& c : cases) {
    EXPECT_EQ(fs::status(new_folder / c.path).permissions(), c.mode) << c.path;
  }
  EXPECT_EQ(fs::status(new_folder / "users/anna/closed").permissions(), fs::perms(0755));
}

// A secret is never more open than its source while it is copied: the
// temporary of a move stopped in the middle of its copy is its owner's only.
TEST_F(DataHome, ASecretIsItsOwnersOnlyAtEveryMomentOfTheMove) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  WriteFile(old_folder / "users/anna/account_credential", std::string(65536, 's'));
  fs::permissions(old_folder / "users/anna/account_credential", fs::perms(0600));
  StoppedStart moving((home_ / "usr/bin/orv3").string(), 4096, 0);
  ASSERT_TRUE(moving.Stopped());
  const auto temporaries = TemporariesBelow(new_folder);
  ASSERT_EQ(temporaries.size(), 1u);
  EXPECT_EQ(fs::status(temporaries[0]).permissions() & fs::perms(077), fs::perms::none);
}

// Links of the old folder move as links to the same place: one that led
// outside it still leads there (a relative one made absolute, as the new
// folder lies elsewhere), one that led into it leads to the same file in the
// new folder.
TEST_F(DataHome, LinksMoveAsLinksToTheSamePlace) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const fs::path other_disk = home_ / "other_disk";
  for (int day = 1; day <= 5; ++day)
    WriteFile(other_disk / "history" / ("2026-12-0" + std::to_string(day) + ".xml"), "<day/>");
  WriteFile(other_disk / "notes.txt", "notes");
  WriteFile(old_folder / "users/anna/user.cfg", "<user>anna</user>");
  const struct {
    std::string link;
    fs::path text;
    fs::path leads_to;  // after the move
  } cases[] = {
      {"users/anna/history", other_disk / "history", other_disk / "history"},
      {"users/anna/notes.txt", "../../../../other_disk/notes.txt", other_disk / "notes.txt"},
      {"users/anna/settings.cfg", "user.cfg", new_folder / "users/anna/user.cfg"},
      {"users/current", old_folder / "users/anna", new_folder / "users/anna"},
  };
  for (const auto& c : cases) fs::create_symlink(c.text, old_folder / c.link);
  ASSERT_EQ(ReadFile(old_folder / "users/anna/notes.txt"), "notes");

  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  ASSERT_EQ(DataFolder, new_folder.string() + "/");
  EXPECT_FALSE(DataFolderMoveFailure().has_value());
  EXPECT_FALSE(fs::exists(old_folder));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_TRUE(fs::is_symlink(new_folder / c.link));
    EXPECT_EQ(fs::canonical(new_folder / c.link), fs::canonical(c.leads_to));
  }
  EXPECT_EQ(FilesBelow(new_folder / "users/anna/history").size(), 5u);
}

// What a start in a forked child chose, and why its move failed.
struct ChildStart {
  std::string data_folder;
  int why = 0;
  bool copies_in_use = false;
};

// Runs ChooseDataFolder in a forked child as a user to whom permission bits
// apply: as root, the child runs as "nobody" over a home that is given to
// it first.
ChildStart StartAsAUser(const std::string& program) {
  int report[2];
  if (::pipe(report) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(report[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(1);
    ChooseDataFolder(program);
    const auto failure = DataFolderMoveFailure();
    const std::string text = DataFolder + "\n" +
                             std::to_string(failure ? failure->why.value() : 0) + "\n" +
                             (failure && failure->copies_in_use ? "1" : "0");
    const bool written = ::write(report[1], text.data(), text.size()) == ssize_t(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(report[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ChildStart start;
  std::istringstream lines(text);
  std::string copies_in_use;
  std::getline(lines, start.data_folder);
  lines >> start.why >> copies_in_use;
  start.copies_in_use = copies_in_use == "1";
  return start;
}

// Every folder at and below Root (of the user who can write them) no longer
// writable, until the scope ends.
class ReadOnlyFolders {
 public:
  explicit ReadOnlyFolders(const fs::path& root) : root_(root) { Set(fs::perm_options::remove); }
  ~ReadOnlyFolders() { Set(fs::perm_options::add); }
  ReadOnlyFolders(const ReadOnlyFolders&) = delete;
  ReadOnlyFolders& operator=(const ReadOnlyFolders&) = delete;

 private:
  void Set(fs::perm_options how) {
    fs::permissions(root_, fs::perms::owner_write, how);
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::owner_write, how);
    }
  }
  fs::path root_;
};

// An old folder whose files cannot be deleted (a read-only disk): the copies
// stand and the program runs on them, the learner is told once, and what the
// learner deletes in the new folder stays deleted at later starts.
TEST_F(DataHome, AnOldFolderThatCannotBeDeletedIsToldOnceAndLeftAlone) {
  const fs::path old_folder = Xdg() / "Orvelle 3";
  const fs::path new_folder = Xdg() / "Kellmoor/ORV3";
  const auto files = WriteOldDataFolder(old_folder);
  WriteFile(old_folder / "users/ben/user.cfg", "<user>ben</user>");
  const std::string program = (home_ / "usr/bin/orv3").string();
  if (::geteuid() == 0) {
    for (const auto& entry : fs::recursive_directory_iterator(home_))
      ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(home_.c_str(), 65534, 65534), 0);
  }
  const ReadOnlyFolders read_only(old_folder);

  const ChildStart first = StartAsAUser(program);
  EXPECT_EQ(first.data_folder, new_folder.string() + "/");
  EXPECT_EQ(first.why, EACCES) << std::strerror(first.why);
  EXPECT_TRUE(first.copies_in_use);
  EXPECT_EQ(ReadFile(new_folder / "users/ben/user.cfg"), "<user>ben</user>");
  EXPECT_EQ(ReadFile(old_folder / "users/ben/user.cfg"), "<user>ben</user>");

  fs::remove_all(new_folder / "users/ben");
  const ChildStart later = StartAsAUser(program);
  EXPECT_EQ(later.data_folder, new_folder.string() + "/");
  EXPECT_EQ(later.why, 0);
  EXPECT_FALSE(fs::exists(new_folder / "users/ben"));
  for (const auto& [name, text] : files) EXPECT_EQ(ReadFile(new_folder / name), text) << name;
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

// On a full disk nothing torn stands under a plug-in's name (nor as a
// temporary); with room it is copied whole.
TEST_F(DataHome, ImportPluginsCopiesWholeOrNothing) {
  ChooseDataFolder((home_ / "usr/bin/orv3").string());
  const fs::path old_plugins = Xdg() / "Orvelle 3/plugins";
  const std::string library(65536, 'p');
  WriteFile(old_plugins / "VLC32.3.0.16/libvlc.dll", library);
  const fs::path target = fs::path(DataFolder) / "plugins/VLC32.3.0.16/libvlc.dll";
  {
    test::FileSizeLimit full(4096);
    EXPECT_EQ(ImportPlugins([](int) {}), 0);
  }
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(TemporariesBelow(fs::path(DataFolder) / "plugins").empty());
  EXPECT_EQ(ImportPlugins([](int) {}), 1);
  EXPECT_EQ(ReadFile(target), library);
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
