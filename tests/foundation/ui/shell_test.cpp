/*
 * Checks which targets the shell functions hand to the desktop and which they refuse. A recording
 * opener takes the desktop's place, so nothing is launched and each accepted request is kept as
 * text, "open" with an address or "show" with a path. The fixture installs the opener before each
 * test and gives each test a fresh folder of its own. The return codes and the recorded calls are
 * checked together, because a refusal has to leave the opener untouched.
 */
#include "foundation/ui/Shell.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "tests/support/Recorders.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

void Touch(const fs::path& path, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
  // Sets the mode explicitly after writing, so the process's umask has no influence on the
  // permission cases.
  fs::permissions(path, perms);
}

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    SetDesktopOpener(&opener_);
    folder_ =
        test::TestHome() / "shell" / testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an earlier run left behind; otherwise a folder such as made/here would already
    // exist and its creation would prove nothing.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  // The installed pointer refers to a member of the fixture, so it must be taken back before the
  // fixture is destroyed.
  void TearDown() override { SetDesktopOpener(nullptr); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // An empty name gives the folder itself with a trailing slash, which is the form the climbing
  // test expects.
  std::string FileUrl(const std::string& name) const { return "file://" + Path(name); }

  test::RecordingOpener opener_;
  fs::path folder_;
};

TEST_F(ShellTest, OpensWebPagesDocumentsAndFoldersOnly) {
  Touch(folder_ / "notes.txt");
  Touch(folder_ / "run.sh", fs::perms::owner_all);
  Touch(folder_ / "app.desktop");
  // The execute bit is set for others only and the owner has none, yet the file is still refused:
  // any execute bit counts, whoever it is for.
  Touch(folder_ / "shared_exec.txt", fs::perms::owner_read | fs::perms::others_exec);
  // The link has a harmless ending but points to a desktop entry, so the decision must follow the
  // link's target and not its name.
  fs::create_symlink(folder_ / "app.desktop", folder_ / "innocent.txt");
  fs::create_directories(folder_ / "docs");

  // The scheme is matched without regard to case and passed on in lower case, and a blank in the
  // fragment is kept. A file address is refused even for notes.txt, whose plain path is accepted
  // and turned into such an address.
  const struct {
    std::string target;
    std::string call;  // empty: refused
  } cases[] = {
      {"https://example.com/a?b=1", "open https://example.com/a?b=1"},
      {"HTTP://example.com/", "open http://example.com/"},
      {"https://example.com/manual#Getting started",
       "open https://example.com/manual#Getting started"},
      {"file://" + Path("notes.txt"), ""},
      {"orv:home", ""},
      {"javascript:alert(1)", ""},
      {"https://", ""},
      {"ftp://example.com/", ""},
      {Path("docs"), "open " + FileUrl("docs")},
      {Path("notes.txt"), "open " + FileUrl("notes.txt")},
      {Path("run.sh"), ""},
      {Path("shared_exec.txt"), ""},
      {Path("app.desktop"), ""},
      {Path("innocent.txt"), ""},
      {Path("missing.txt"), ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // Each case must see only its own call, so a refused target is compared with an empty list.
    opener_.calls.clear();
    const int result = ShellOpen(c.target);
    EXPECT_EQ(result, c.call.empty() ? kShellFailed : kShellDone) << c.target;
    EXPECT_EQ(opener_.calls,
              c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.target;
  }
}

TEST_F(ShellTest, RefusalsAreLoggedAsWarnings) {
  QObject owner;
  StartDebugMonitor(&owner, Path("log.txt"), Path("watches.txt"));
  ShellOpen("file:///etc/passwd");
  ShellOpenFile("/bin/sh", "-c true");
  // The log is read while its owner still lives, so the lines must already have reached the file.
  // Each refusal is one line, in the order of the calls.
  std::ifstream log(Path("log.txt"));
  std::string line;
  std::getline(log, line);
  EXPECT_NE(line.find("WARNING: Refused to open \"file:///etc/passwd\""), std::string::npos)
      << line;
  std::getline(log, line);
  EXPECT_NE(line.find("WARNING: Refused to open \"/bin/sh\" with \"-c true\""), std::string::npos)
      << line;
}

TEST_F(ShellTest, OpenUrlThrottledOpensAnAddressOncePerSecond) {
  ManualClock clock;
  ScopedClock scoped(clock);
  OpenUrlThrottled("https://example.com/help");
  OpenUrlThrottled("https://example.com/help");
  // The clock moves only here, so the second call falls in the same instant as the first and is
  // dropped, while the third comes 1.1 seconds later and opens again.
  clock.Advance(1100);
  OpenUrlThrottled("https://example.com/help");
  OpenUrlThrottled("file:///etc/passwd");
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"open https://example.com/help",
                                                     "open https://example.com/help"}));
}

TEST_F(ShellTest, ShellOpenFileStartsNoProgramWithOrWithoutParameters) {
  Touch(folder_ / "notes.txt");
  Touch(folder_ / "tool", fs::perms::owner_all);
  Touch(folder_ / "app.desktop");
  // Quotes and shell characters make it obvious if the parameters leak into the request. A
  // document opens as if none were given.
  const std::string params = "exe=\"/a b/c\" ;rm -rf x";
  EXPECT_EQ(ShellOpenFile(Path("notes.txt")), kShellDone);
  EXPECT_EQ(ShellOpenFile(Path("notes.txt"), params), kShellDone);
  for (const std::string& refused : {Path("tool"), Path("app.desktop"),
                                     "file://" + Path("notes.txt"), std::string("/no/such")}) {
    EXPECT_EQ(ShellOpenFile(refused), kShellFailed) << refused;
    EXPECT_EQ(ShellOpenFile(refused, params), kShellFailed) << refused;
  }
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{"open " + FileUrl("notes.txt"),
                                                     "open " + FileUrl("notes.txt")}));
}

TEST_F(ShellTest, ShowInExplorerSelectsFilesAndClimbsToExistingFolders) {
  const std::string odd = "it's \"quoted\" & blank.txt";
  Touch(folder_ / odd);
  fs::create_directories(folder_ / "sub");

  // The arguments are a folder, a file, whether to climb to an existing parent, and whether to
  // create the folder. An existing file is selected, with the quotes, blanks and ampersand in its
  // name unchanged.
  EXPECT_EQ(ShowInExplorer("", Path(odd), true), kShellDone);
  // None of a, b and c exists, so the search climbs to the test's folder and opens that.
  EXPECT_EQ(ShowInExplorer(Path("a/b/c"), "", true), kShellDone);
  // Climbing does not help a missing file; this call fails and records nothing.
  EXPECT_EQ(ShowInExplorer("", Path("missing/x.txt"), true), kShellFailed);
  EXPECT_EQ(ShowInExplorer(Path("a/b"), "", false), kShellFailed);
  // With "/" as the file, the folder itself is selected, and its trailing slash is dropped.
  EXPECT_EQ(ShowInExplorer(Path("sub/"), "/"), kShellDone);
  EXPECT_EQ(ShowInExplorer(Path("made/here"), "", false, true), kShellDone);
  EXPECT_EQ(ShowInExplorer("", "bare.txt"), kShellFailed);
  EXPECT_TRUE(fs::is_directory(folder_ / "made" / "here"));

  // Seven calls leave four entries, as the three failures never reach the opener.
  EXPECT_EQ(opener_.calls, (std::vector<std::string>{
                               "show " + Path(odd),
                               "open " + FileUrl(""),
                               "show " + Path("sub"),
                               "open " + FileUrl("made/here"),
                           }));
}

}  // namespace
}  // namespace orv
