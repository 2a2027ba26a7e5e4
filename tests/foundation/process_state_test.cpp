/*
 * Checks the state and waits of the running process, the developer mode decision, the folders and
 * the machine id. The flags are shared by the whole process, so tests that change them set them
 * back. File checks work below the home folder of the test environment, and the developer mode
 * rules run against a made-up list of files.
 */
#include "foundation/ProcessState.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "foundation/Files.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

using std::chrono::steady_clock;

// Uses the steady clock, which a change of the system time does not move.
int ElapsedMs(steady_clock::time_point start) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - start).count());
}

TEST(ProcessState, StartingFlagIsClearedOnce) {
  // Set as when the process starts, and put back for the tests that follow.
  const bool before = AppStartingFlag.exchange(true);
  EXPECT_TRUE(IsAppStarting());
  // Passing true clears the flag first, so the same call already answers false.
  EXPECT_FALSE(IsAppStarting(true));
  EXPECT_FALSE(IsAppStarting());
  EXPECT_FALSE(IsAppClosing());
  AppStartingFlag = before;
}

TEST(WaitProcessing, ZeroReturnsAtOnce) {
  EXPECT_TRUE(WaitProcessing(0));
}

// The timer can fire only if the wait runs the event loop; a plain sleep would last as long but
// leave fired false.
TEST(WaitProcessing, TimersFireDuringAWait) {
  bool fired = false;
  QTimer::singleShot(10, [&] { fired = true; });
  const auto start = steady_clock::now();
  EXPECT_TRUE(WaitProcessing(60));
  EXPECT_TRUE(fired);
  EXPECT_GE(ElapsedMs(start), 60);
}

// The inner wait starts inside a timer callback of the outer one. Its end after about 15 ms must
// not end the outer wait, which the lower limit of 80 ms shows.
TEST(WaitProcessing, NestedWaitLeavesTheOuterOneRunning) {
  bool inner_result = false;
  QTimer::singleShot(5, [&] { inner_result = WaitProcessing(10); });
  const auto start = steady_clock::now();
  EXPECT_TRUE(WaitProcessing(80));
  EXPECT_TRUE(inner_result);
  EXPECT_GE(ElapsedMs(start), 80);
}

TEST(DeveloperMode, DecidesFromFolderMarkersAndProjectFiles) {
  const std::set<std::string> files = {"/p1/orvx.lpi", "/q1/orvx.dpr"};
  // Stands in for the file system, so the project files need not exist.
  auto exists = [&](const std::string& name) { return files.count(name) > 0; };
  struct Case {
    const char* folder;
    const char* program;
    bool on;
  };
  // The project file is looked up by the program's name without its extension: "orvx.bin" in
  // "/q1/a/b/" finds "/q1/orvx.dpr" two folders up, while "other" finds nothing in "/p1/".
  const Case cases[] = {
      {"/home/u/orv3/bin/", "/home/u/orv3/bin/app", true},
      {"/home/u/orv/bin/", "/x/app", true},
      {"/home/u/ORV3/bin/", "/x/app", false},
      {"/home/u/kellmoor-dev/code/build/", "/x/app", true},
      {"/SRV/Kellmoor/ORV3-Checkout/build/", "/x/app", true},
      {"/opt/app/", "/opt/app/app", false},
      // A project file in the program folder or up to four folders above it.
      {"/p1/", "/p1/orvx", true},
      {"/p1/a/b/c/d/", "/p1/a/b/c/d/orvx", true},
      {"/p1/a/b/c/d/e/", "/p1/a/b/c/d/e/orvx", false},
      {"/q1/a/b/", "/q1/a/b/orvx.bin", true},
      {"/p1/a/", "/p1/a/other", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecideDeveloperMode(c.folder, c.program, exists), c.on) << c.folder;
  }
  SetDeveloperMode(true);
  EXPECT_TRUE(IsDeveloperMode());
  // Leaves the mode off for the tests that follow.
  SetDeveloperMode(false);
  EXPECT_FALSE(IsDeveloperMode());
}

TEST(ProgramFolders, ComeFromTheRunningProgram) {
  const std::string folder = GetExeFolder();
  const std::string program = GetExeFileName();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(program.starts_with("/")) << program;
  // Ties the test to the name of its executable; renaming the build target breaks this check and
  // the next.
  EXPECT_EQ(ExtractFileNameW(program), "foundation_tests");
  EXPECT_TRUE(FileExistsW(folder + "foundation_tests"));
}

TEST(KnownFolders, MapToTheUsersFolders) {
  const std::string home = test::TestHome().string();
  const std::string data = GetSpecialFolder(CSIDL_COMMON_APPDATA);
  EXPECT_TRUE(data.starts_with(home)) << data;
  EXPECT_EQ(data.back(), '/');
  // An unknown folder number gives an empty string, not a default folder.
  EXPECT_EQ(GetSpecialFolder(12345), "");
  // With false the path is only put together; with true the folders are made too, nested ones
  // included.
  EXPECT_EQ(GetCommonDataFolder("Sub", false), data + "Sub/");
  EXPECT_FALSE(DirectoryExistsW(data + "Sub"));
  EXPECT_EQ(GetCommonDataFolder("Kellmoor/ORV3", true), data + "Kellmoor/ORV3/");
  EXPECT_TRUE(DirectoryExistsW(data + "Kellmoor/ORV3"));
  // The documents folder is only named: whatever saves there makes it.
  const std::string personal = GetPersonalFolder();
  EXPECT_TRUE(personal.starts_with(home)) << personal;
  EXPECT_EQ(personal.back(), '/');
  // Removed first, so that the last check can tell whether the call made the folder again.
  std::filesystem::remove_all(personal);
  EXPECT_EQ(GetPersonalFolder(), personal);
  EXPECT_FALSE(DirectoryExistsW(personal));
}

TEST(MachineId, IsStableAndHidesTheRawId) {
  const std::string id = GetMachineId();
  ASSERT_EQ(id.size(), 10u) << id;
  EXPECT_EQ(id.substr(0, 2), "W-");
  // The id is "W-" and eight upper-case hexadecimal digits, ten characters in all.
  EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF", 2), std::string::npos) << id;
  EXPECT_EQ(GetMachineId("/elsewhere"), id);

  const std::string folder = test::TestHome().string() + "/machine/";
  std::filesystem::remove_all(folder);  // no fallback id kept by an earlier run
  ASSERT_TRUE(SaveFileText("0123456789abcdef\n", folder + "machine-id"));
  const std::string from_file = MachineIdFrom(folder + "machine-id", folder + "fallback");
  EXPECT_EQ(from_file.size(), 10u);
  // The start of the raw id must not show up in the result.
  EXPECT_EQ(from_file.find("0123"), std::string::npos);
  EXPECT_FALSE(FileExistsW(folder + "fallback"));

  // Without a machine id a random one is made once and kept.
  const std::string first = MachineIdFrom(folder + "missing", folder + "fallback");
  EXPECT_TRUE(FileExistsW(folder + "fallback"));
  // The second call has to read the kept file, since a newly drawn id would almost surely differ.
  EXPECT_EQ(MachineIdFrom(folder + "missing", folder + "fallback"), first);
  EXPECT_EQ(first.size(), 10u);
}

}  // namespace
}  // namespace orv
