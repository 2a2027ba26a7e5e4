/*
 * Checks the log, watch and trace files that one process-wide monitor writes. The free functions
 * reach it through DebugMonitor, which is null until StartDebugMonitor runs and again once the
 * owning QObject is destroyed, so tests without the fixture first assert that it is null. The
 * fixture gives each test its own folder, a stopped clock that makes the stamps predictable, and
 * developer mode switched off. Watch counters and developer mode outlive a monitor, so tests that
 * change them must set them back.
 */
#include "foundation/DebugLog.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QObject>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "orv_version.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// A missing file reads as an empty text, so a test that needs to tell the two apart asks
// fs::exists.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the next call reads it.
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // Whatever follows the last CR LF would be a half-written line, which counts as a failure.
  EXPECT_EQ(start, text.size()) << "text does not end in CR LF";
  return lines;
}

double At(int year, int month, int day, int hour, int minute, int second, int ms) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime({year, month, day, hour, minute, second, ms}, value));
  return value;
}

// Brings a process-wide watch counter back to zero when it goes.
class CounterReset {
 public:
  explicit CounterReset(std::string name) : name_(std::move(name)) {}
  // Adding 0 returns the present total without changing it, so a counter at 3 gets -3 added.
  ~CounterReset() { CountWatch(name_, -CountWatch(name_, 0)); }
  CounterReset(const CounterReset&) = delete;
  CounterReset& operator=(const CounterReset&) = delete;

 private:
  std::string name_;
};

// A monitor writing into a fresh folder, on a manual clock at 14:03:27.045.
class DebugLogTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        test::TestHome() / "logs" / testing::UnitTest::GetInstance()->current_test_info()->name();
    // Some tests expect a file to be absent, so one left by an earlier run would break them.
    fs::remove_all(folder_);  // nothing of an earlier run of the same test
    fs::create_directories(folder_);
    monitor_ = StartDebugMonitor(&owner_, LogPath(), WatchPath());
    SetDeveloperMode(false);
  }

  // Runs even when a failed assertion leaves the test early, so developer mode cannot leak into
  // the next test.
  void TearDown() override { SetDeveloperMode(false); }

  std::string LogPath() const { return (folder_ / "debug_logs.txt").string(); }
  std::string WatchPath() const { return (folder_ / "debug_watches.txt").string(); }
  // This path is not handed to the monitor, which derives it from the log's name by turning "logs"
  // into "traces".
  std::string TracePath() const { return (folder_ / "debug_traces.txt").string(); }
  std::string Log() const { return ReadFile(LogPath()); }

  // The order of these members matters: they are destroyed from the bottom up, so owner_ frees the
  // monitor while the manual clock is still installed, and the clock goes after the ScopedClock
  // that refers to it.
  ManualClock clock_{At(2026, 2, 12, 14, 3, 27, 45), 50000};
  ScopedClock scoped_clock_{clock_};
  fs::path folder_;
  QObject owner_;
  TDebugMonitor* monitor_ = nullptr;
};

TEST(DebugLogWithoutMonitor, WritesNothingAndStartsNothing) {
  // A monitor left over from another test would take these calls and make the checks below
  // meaningless.
  ASSERT_EQ(DebugMonitor.load(), nullptr);
  const CounterReset reset("NoMonitor");
  const fs::path exeFolder = GetExeFolder();
  LogText("a");
  LogError("b", true);
  LogException("c", true);
  SetWatch("w", "1");
  Trace("t", "1");
  // The total belongs to the process, not to the monitor, so the returned values run on from 2 to
  // 3.
  EXPECT_EQ(CountWatch("NoMonitor", 2), 2);  // counting goes on without a monitor
  EXPECT_EQ(CountWatch("NoMonitor", 1), 3);
  // These are the names a monitor would use by default beside the program.
  EXPECT_FALSE(fs::exists(exeFolder / "logs.txt"));
  EXPECT_FALSE(fs::exists(exeFolder / "watches.txt"));
  EXPECT_FALSE(fs::exists(exeFolder / "debug_traces.txt"));
}

// What the start logs before its log exists is kept, from the moment it is
// asked for, and written first when the log opens (at most a thousand
// lines); once the log is open nothing more is kept for a later one.
TEST(DebugLogBeforeItsMonitor, KeptLinesGoIntoTheLogWhenItOpens) {
  ASSERT_EQ(DebugMonitor.load(), nullptr);
  LogText("not kept: nobody asked");
  KeepLinesUntilTheLogOpens();
  LogError("Could not move /old/users/a.cfg to /new/users/a.cfg: File too large");
  LogText("<html><body>the second line</body></html>");
  for (int i = 0; i < 1005; ++i) LogText("line " + std::to_string(i));
  const fs::path folder = test::TestHome() / "logs" / "KeptLinesGoIntoTheLogWhenItOpens";
  fs::remove_all(folder);
  {
    // The inner block ends the owner's life, and with it the monitor, so that the next call meets
    // a process without a log.
    QObject owner;
    StartDebugMonitor(&owner, (folder / "debug_logs.txt").string(), "");
    LogText("after the start");
    const std::string log = ReadFile((folder / "debug_logs.txt").string());
    EXPECT_EQ(log.find("not kept"), std::string::npos);
    const size_t moved =
        log.find("ERROR: Could not move /old/users/a.cfg to /new/users/a.cfg: File too large\r\n");
    const size_t second = log.find(" the second line\r\n");
    const size_t after = log.find("after the start");
    EXPECT_NE(moved, std::string::npos) << log;
    EXPECT_LT(moved, second);
    EXPECT_LT(second, after);
    EXPECT_NE(log.find("line 997\r\n"), std::string::npos);
    EXPECT_EQ(log.find("line 998\r\n"), std::string::npos) << "a thousand lines are kept";
  }
  // Keeping lines ended when the first log opened, so this line must not turn up in the second
  // log.
  LogText("no log now");
  fs::remove_all(folder);
  QObject owner;
  StartDebugMonitor(&owner, (folder / "debug_logs.txt").string(), "");
  LogText("the next log");
  EXPECT_EQ(ReadFile((folder / "debug_logs.txt").string()).find("no log now"), std::string::npos);
}

TEST_F(DebugLogTest, LinesCarryTheStampAndTheirPrefix) {
  LogException("Load");
  LogError("disk full", true);
  LogWarning("slow");
  ReportException("Save");
  LogInt("n", -5);
  LogInts("size", 640, 480);
  LogNameValue("user", "ann");
  // Markup is stripped when the text begins as HTML. The head's "x" is lost and the line break tag
  // adds no blank. The next call starts with "ERROR: ", so its tags stay.
  LogText("<html><head>x</head><body><b>Hi</b><br> there</body></html>");
  LogText("ERROR: <html><b>kept</b>");
  DebugText("hidden");
  SetDeveloperMode(true);
  DebugText("shown");
  DebugInt("d", 1);
  DebugInts("p", 2, -3);
  DebugNameValue("k", "v");

  // Fourteen calls give thirteen lines, because "hidden" comes before developer mode is switched
  // on.
  const std::vector<std::string> expected = {
      "14:03:27:045 EXCEPTION: Load[/EX]",
      "14:03:27:045 ERROR: disk full",
      "14:03:27:045 WARNING: slow",
      "14:03:27:045 EXCEPTION: Save[/EX]",
      "14:03:27:045 n=-5",
      "14:03:27:045 size=640,480",
      "14:03:27:045 user=ann",
      "14:03:27:045 Hi there",
      "14:03:27:045 ERROR: <html><b>kept</b>",
      "14:03:27:045 (dbg)shown",
      "14:03:27:045 (dbg)d=1",
      "14:03:27:045 (dbg)p=2,-3",
      "14:03:27:045 (dbg)k=v",
  };
  EXPECT_EQ(Lines(Log()), expected);
  // The error with ShowLog wrote its line and nothing else.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(DebugLogTest, StampFollowsTheRealClock) {
  // Without the manual clock the time is not known beforehand, so the test matches the form of the
  // stamp instead of its value.
  SetClock(nullptr);
  LogException("Load");
  EXPECT_TRUE(
      std::regex_match(Log(), std::regex(R"(\d\d:\d\d:\d\d:\d\d\d EXCEPTION: Load\[/EX\]\r\n)")))
      << Log();
}

TEST(HtmlToPlainText, KeepsTheBodyTextWithSingleBlanks) {
  EXPECT_EQ(HtmlToPlainText("<html><head>x</head><body><b>Hi</b><br> there"), "Hi there");
  EXPECT_EQ(HtmlToPlainText("a\r\n\t b<i>c</i>"), "a bc");
  // Depth falls at ">" and rises at "<", and text shows only at depth 0. After x the depth is -1
  // and hides y, the "<" brings it back to 0 for z, and the last ">" hides w.
  EXPECT_EQ(HtmlToPlainText("x>y<z>w"), "xz");  // a stray ">" hides text until balanced
  // Long texts are cut off, here to 10001 characters.
  EXPECT_EQ(HtmlToPlainText(std::string(20000, 'a')).size(), 10001u);
}

TEST_F(DebugLogTest, LogIsCutAtALineFeedOnlyBeyondTheSlack) {
  std::string lines;
  for (int i = 0; i < 2010; ++i) lines += std::string(99, 'a' + i % 26) + "\n";
  // The limit is 200000 bytes with 1000 bytes of slack, so these 2010 lines of 100 bytes reach the
  // largest size that is left alone. The new line is not counted: with it the file passes 201000
  // and still is not cut.
  ASSERT_EQ(lines.size(), size_t{TDebugMonitor::kSizeLimit + 1000});

  WriteFile(LogPath(), lines);
  LogText("next");
  EXPECT_EQ(Log(), lines + "14:03:27:045 next\r\n");

  const std::string longer = "#" + lines;  // one byte more: the first line feed moves to 100
  WriteFile(LogPath(), longer);
  LogText("next");
  // The excess is 1001 bytes: cut after the line feed at position 1001.
  EXPECT_EQ(Log(), longer.substr(1001) + "14:03:27:045 next\r\n");
}

TEST_F(DebugLogTest, FirstLineCreatesTheLogFolder) {
  // Two levels are missing here, so creating just the last folder would not be enough.
  const fs::path log = folder_ / "new" / "logs" / "debug_logs.txt";
  monitor_->SetLogFile(log.string());
  LogText("first");
  LogText("second");
  EXPECT_EQ(ReadFile(log), "14:03:27:045 first\r\n14:03:27:045 second\r\n");
}

TEST_F(DebugLogTest, FailedWritesLeaveTheLogAsItWas) {
  std::string big;
  while (big.size() < TDebugMonitor::kSizeLimit + 5000) big += "0123456789012345678\n";
  // Leaves room for 10 bytes under the limit set below, so the system can accept the start of the
  // new line before it refuses the rest. That part has to be taken away again.
  const std::string small(99990, 'x');

  // Passing the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write fail with an error that the log can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto limitFileSize = [&](rlim_t bytes) {
    rlimit limit = saved;
    // Lowers the soft limit alone. The hard limit stays, so the process may raise its own limit
    // again afterwards.
    limit.rlim_cur = bytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  };

  WriteFile(LogPath(), big);
  limitFileSize(100000);
  LogText("cut and rewrite fails");  // the rewritten log would be about 200 KB
  // The limit covers the whole process, so it is lifted before anything is checked or written.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Log(), big);

  WriteFile(LogPath(), small);
  limitFileSize(100000);
  LogText("an appended line that does not fit");
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  EXPECT_EQ(Log(), small);  // no half line
  std::signal(SIGXFSZ, SIG_DFL);

  // A failed write must not leave the log unusable for later lines.
  LogText("works again");
  EXPECT_EQ(Log(), small + "14:03:27:045 works again\r\n");
}

// A caller that logs why its save failed still reads the reason afterwards:
// the log's own rewrite and the watch file's write leave it alone.
TEST_F(DebugLogTest, TheLogsOwnWritesKeepTheReasonOfTheCallersFailedSave) {
  const fs::path blocked = folder_ / "blocked";
  fs::create_directories(blocked / "inner");
  // The target is a folder, so the save fails with a reason that is known beforehand.
  ASSERT_FALSE(SaveFileText("x", blocked.string()));
  const std::error_code reason = LastSaveError();
  ASSERT_EQ(reason, std::errc::is_a_directory);
  std::string lines;
  while (lines.size() < TDebugMonitor::kSizeLimit + 5000) lines += std::string(99, 'a') + "\n";
  WriteFile(LogPath(), lines);
  LogText("could not write blocked");  // the log is cut and rewritten
  SetWatch("Step", "after the failure");
  // These two checks prove that the log was rewritten and the watch file saved. Without them the
  // last check could pass although nothing had been written in between.
  EXPECT_LT(Log().size(), lines.size());
  EXPECT_NE(ReadFile(WatchPath()).find("Step=after the failure"), std::string::npos);
  EXPECT_EQ(LastSaveError(), reason) << LastSaveError().message();
}

TEST_F(DebugLogTest, TwoThreadsLoseNoLinesOrWatches) {
  constexpr int kLines = 1000;
  const CounterReset reset("Both");
  auto writer = [](const char* name) {
    for (int i = 0; i < kLines; ++i) {
      LogNameValue(name, std::to_string(i));
      // True 50 times in each thread, last at i = 999, so each watch ends at 1000 and the shared
      // counter at 100.
      if (i % 20 == 19) {  // each watch change rewrites the watch file safely: slow
        SetWatchInt(name, i + 1);
        CountWatch("Both", 1);
      }
    }
  };
  std::thread gui(writer, "gui");
  std::thread sync(writer, "sync");
  gui.join();
  sync.join();

  const auto lines = Lines(Log());
  // 2000 lines of at most 23 bytes stay far below the size limit, so no line can be missing
  // through a cut.
  ASSERT_EQ(lines.size(), size_t{2 * kLines});
  int next[2] = {0, 0};
  const std::regex line(R"(14:03:27:045 (gui|sync)=(\d+))");
  for (const auto& text : lines) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, line)) << text;
    const int who = match[1] == "gui" ? 0 : 1;
    // The threads may interleave in any way, but the numbers of each must rise by one without a
    // gap.
    EXPECT_EQ(std::stoi(match[2]), next[who]++);
  }
  const std::vector<std::string> watches = {"gui=1000", "sync=1000", "Both#=100"};
  auto actual = monitor_->Watches();
  // Watches stand in the order they were first set, which here depends on which thread came first.
  std::sort(actual.begin(), actual.end());
  auto sorted = watches;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(actual, sorted);
}

TEST_F(DebugLogTest, WatchesAreKeptInTheWatchFile) {
  std::vector<std::string> changes;
  // The callback writes into changes by reference. That list is declared before reset because
  // reset still calls CountWatch when it is destroyed, and the list has to be alive then.
  monitor_->SetOnWatchChange(
      [&](TDebugMonitor* sender, const std::string& name, const std::string& value) {
        EXPECT_EQ(sender, monitor_);
        changes.push_back(name + ":" + value);
      });
  const CounterReset reset("Draw");
  SetWatch("A", "1");
  SetWatchInt("B", 2);
  SetWatch("A", "3");
  // Changing A keeps its place ahead of B instead of moving it to the end.
  EXPECT_EQ(ReadFile(WatchPath()), "A=3\r\nB=2\r\n");
  EXPECT_EQ(CountWatch("Draw", 1), 1);
  EXPECT_EQ(CountWatch("Draw", 1), 2);
  EXPECT_EQ(CountWatch("Draw", 1), 3);
  EXPECT_EQ(ReadFile(WatchPath()), "A=3\r\nB=2\r\nDraw#=3\r\n");

  SetWatch("A", "");
  SetWatch("B", "");
  // A counter's watch carries a "#" after its name, so it is removed under that full name.
  SetWatch("Draw#", "");
  EXPECT_FALSE(fs::exists(WatchPath()));  // the last watch removed deletes the file
  EXPECT_EQ(changes, (std::vector<std::string>{"A:1", "B:2", "A:3", "Draw#:1", "Draw#:2", "Draw#:3",
                                               "A:", "B:", "Draw#:"}));
}

TEST_F(DebugLogTest, TraceRunsRecordValuesWithElapsedTime) {
  const std::string header = "-- W." + std::string(kVersionText) + " 2026-02-12 14:03";
  EXPECT_EQ(monitor_->TraceFileName(), TracePath());
  Trace("A", "0");  // an empty value starts no run
  EXPECT_FALSE(fs::exists(TracePath()));

  // Blanks around the name and the value are trimmed, and the first value writes the run's header.
  Trace(" A ", " 1 ");
  EXPECT_EQ(ReadFile(TracePath()), header + "\r\nA=1 @ 0\r\n");
  EXPECT_EQ(monitor_->TraceState(), TTraceState::tsRunning);
  clock_.Advance(1204);
  TraceInt("B", 7);
  // The first blank parts the name from the value. The two calls after this one, with a leading
  // blank and with none, add nothing.
  TraceLine("Sync phase 2");
  TraceLine(" leading blank");
  TraceLine("noblank");
  EXPECT_EQ(ReadFile(TracePath()),
            header + "\r\nA=1 @ 0\r\nB=7 @ 1,204\r\nSync=phase 2 @ 1,204\r\n");

  // The value "done" removes the trace's line from the file.
  Trace("A", "done");
  EXPECT_EQ(ReadFile(TracePath()), header + "\r\nB=7 @ 1,204\r\nSync=phase 2 @ 1,204\r\n");

  // Some names act as commands: "stop" ends the run and the values that follow are ignored,
  // "Begin" allows a new one, and "clear" empties the list and deletes the file.
  Trace("stop", "");
  Trace("C", "1");
  EXPECT_EQ(monitor_->TraceState(), TTraceState::tsStopped);
  EXPECT_EQ(monitor_->Traces().size(), 3u);

  Trace("Begin", "");
  // The new run starts with its first value, not with "Begin". C therefore stands at 0 after this
  // minute, and its header reads 14:04.
  clock_.Advance(60000);
  Trace("C", "2");
  EXPECT_EQ(ReadFile(TracePath()), header + "\r\nB=7 @ 1,204\r\nSync=phase 2 @ 1,204\r\n" +
                                       "-- W." + kVersionText + " 2026-02-12 14:04\r\nC=2 @ 0\r\n");

  Trace("clear", "");
  EXPECT_FALSE(fs::exists(TracePath()));
  EXPECT_EQ(monitor_->TraceState(), TTraceState::tsIdle);
  EXPECT_TRUE(monitor_->Traces().empty());
}

TEST_F(DebugLogTest, EarlierRunsAreReadBackAndTrimmed) {
  std::string earlier = "-- W.1 2020-01-01 10:00\r\n";
  for (int i = 0; i < 230; ++i) earlier += "V" + std::to_string(i) + "=x @ 0\r\n";
  earlier += "-- W.1 2020-01-02 10:00\r\n";  // a header without values is dropped
  WriteFile(TracePath(), earlier);

  Trace("New", "1");
  const auto lines = monitor_->Traces();
  // 160 lines kept, then value lines from the top down to 120, then the new value.
  ASSERT_EQ(lines.size(), 121u);
  // The old header at the top falls to the first cut. The 119 values V111 to V229 and the new
  // header make up the 120 lines, so the header of the present run survives.
  EXPECT_EQ(lines[0], "V111=x @ 0");
  EXPECT_EQ(lines[119], "-- W." + std::string(kVersionText) + " 2026-02-12 14:03");
  EXPECT_EQ(lines[120], "New=1 @ 0");
}

TEST_F(DebugLogTest, FilesThatCannotBeCreatedRaiseNothing) {
  // A path below a regular file cannot be created whatever rights the process has, so the failure
  // is certain.
  WriteFile(folder_ / "plain", "a regular file");
  const std::string impossible = (folder_ / "plain" / "logs" / "debug_logs.txt").string();
  monitor_->SetLogFile(impossible);
  monitor_->SetWatchFileName((folder_ / "plain" / "w.txt").string());
  EXPECT_NO_THROW(Trace("A", "1"));
  EXPECT_NO_THROW(LogText("lost"));
  EXPECT_NO_THROW(SetWatch("A", "1"));
  EXPECT_EQ(monitor_->Traces().size(), 2u);  // kept in memory
}

TEST_F(DebugLogTest, StartReusesTheMonitorAndOwnerFreesIt) {
  // A second start creates nothing but does take over the names given. The empty watch name falls
  // back to the default beside the program.
  TDebugMonitor* again = StartDebugMonitor(nullptr, LogPath(), "");
  EXPECT_EQ(again, monitor_);
  EXPECT_EQ(monitor_->WatchFileName(), GetExeFolder() + "watches.txt");
  EXPECT_EQ(monitor_->TraceHeader(), "W." + std::string(kVersionText) + " ");
  EXPECT_EQ(monitor_->SizeLimit(), 200000);

  auto owner = std::make_unique<QObject>();
  // The new parent takes the monitor away from owner_, so it is freed once, by the reset below.
  // After that monitor_ points to nothing usable.
  monitor_->setParent(owner.get());
  owner.reset();
  EXPECT_EQ(DebugMonitor.load(), nullptr);
  LogText("after the end");
  EXPECT_FALSE(fs::exists(LogPath()));
}

TEST(ResolveMonitorFileName, PlacesBareNamesBesideTheProgramInDeveloperMode) {
  const std::string exe = GetExeFolder();
  const struct {
    const char* name;
    bool developer;
    std::string expected;
  } cases[] = {
      {"", false, exe + "logs.txt"},    {"x.txt", true, exe + "x.txt"},
      {"x.txt", false, "x.txt"},        {".txt", true, ".txt"},
      {"dir/x.txt", true, "dir/x.txt"}, {"/tmp/x.txt", true, "/tmp/x.txt"},
      {"noext", true, "noext"},
  };
  for (const auto& c : cases) {
    SetDeveloperMode(c.developer);
    std::string name = c.name;
    ResolveMonitorFileName(name, "logs");
    EXPECT_EQ(name, c.expected) << c.name;
  }
  SetDeveloperMode(false);
}

TEST(AdjustYieldBlock, CountsDepthAndRecoversBelowMinusTen) {
  EXPECT_EQ(AdjustYieldBlock(1), 1);
  EXPECT_EQ(AdjustYieldBlock(-1), 0);
  // -10 is still accepted. The next step would give -11, and the count starts over at 0.
  EXPECT_EQ(AdjustYieldBlock(-10), -10);
  EXPECT_EQ(AdjustYieldBlock(-1), 0);
  EXPECT_EQ(TraceMark("x", 1), "");
}

}  // namespace
}  // namespace orv
