#include "foundation/xml/AppHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/SyncFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/WellFormedXml.h"

namespace orv {
namespace {

double At(int y, int m, int d, int h, int n, int s) {
  double value = 0;
  EXPECT_TRUE(TryEncodeDateTime({y, m, d, h, n, s, 0}, value));
  return value;
}

class HistoryTest : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    root_ = (folder_ / "users" / "anna" / "history").string();
    SetUserHistoryFolderHook([this] { return root_; });
  }
  void TearDown() override { SetUserHistoryFolderHook(nullptr); }

  // The files of the history "ear_trainer".
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
    if (!std::filesystem::exists(folder)) return names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  void Advance(int seconds) { clock_.SetNow(clock_.Now() + seconds / 86400.0); }

  std::string root_;
  ManualClock clock_{At(2024, 3, 7, 18, 5, 9)};
  ScopedClock scoped_{clock_};
};

TEST_F(HistoryTest, EntriesGoIntoDatedFilesAndLoadBack) {
  TAppHistory history("ear_trainer", "1234", 3);
  EXPECT_EQ(history.Prefix, "C1234");
  EXPECT_FALSE(history.AddEntry(""));
  EXPECT_TRUE(Files().empty());

  EXPECT_TRUE(history.AddEntry("Q3A1"));
  EXPECT_TRUE(history.AddEntry("Q3A2"));  // the same second
  ASSERT_EQ(Files(), std::vector<std::string>{"C1234_20240307180509.sync"});
  EXPECT_EQ(history.GetLineCount(), 2);
  EXPECT_EQ(history.Lines[0], "D202437I59=Q3A1");

  TAppHistory other("ear_trainer", "1234", 3);
  other.Reload({});
  ASSERT_EQ(other.GetLineCount(), 2);
  EXPECT_EQ(other.Lines[0], "D202437I59=Q3A1");
  EXPECT_EQ(other.Lines[1], "D202437I59=Q3A2");
  EXPECT_EQ(other.DupCount, 1);

  // A second installation wrote the same line: it loads once.
  TAppHistory second("ear_trainer", "K9", 3);
  second.AddEntry("Q3A1");
  second.CompactCodes = false;
  second.AddEntry("Long");
  other.Reload({});
  EXPECT_EQ(other.GetLineCount(), 3);
  EXPECT_NE(other.Lines.IndexOf("D20240307180509=Long"), -1);
}

// The folder is named from the part of the name before its first "_" (after
// the first character) and the name; asking for it makes nothing, the first
// read or write does.
TEST_F(HistoryTest, TheFolderIsOnlyNamedUntilTheHistoryReadsOrWrites) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* folder;
  };
  for (const Case& c : {Case{"ear_trainer", "ear/ear_trainer/"},
                        Case{"kva_speed_profile", "kva/kva_speed_profile/"},
                        Case{"plain", "plain/"}, Case{"_x", "_x/"}}) {
    TAppHistory history(c.name, "1234", 3);
    EXPECT_EQ(history.GetFolder(), root_ + "/" + c.folder) << c.name;
  }
  EXPECT_FALSE(fs::exists(root_)) << "a question made a folder";

  TAppHistory reader("ear_trainer", "1234", 3);
  reader.Reload({});
  EXPECT_TRUE(fs::is_directory(reader.GetFolder()));
  TAppHistory writer("kva_speed_profile", "1234", 3);
  EXPECT_TRUE(writer.AddEntry("Q1A1"));
  EXPECT_TRUE(fs::is_directory(writer.GetFolder()));

  SetUserHistoryFolderHook(nullptr);
  EXPECT_EQ(TAppHistory("ear_trainer", "1234", 3).GetFolder(), "");
}

// A damaged history file is kept aside once, what can be read of it stays in
// the history, and the learner hears about it once, under the history's title.
TEST_F(HistoryTest, DamagedFilesAreMovedAsideOnceAndTheirReadablePartKept) {
  const std::string good_day = "\t\t<D202437>I59=Q3A1\nI60=Q3A2</D202437>\r\n";
  const std::string head = "<ear_trainer_C1234>\r\n\t<history>\r\n" + good_day;
  struct Damage {
    const char* name;
    std::string text;
    int lines;  // lines that can be read
  };
  const Damage damages[] = {
      {"truncated", head + "\t\t<D202438>J01=Q4", 2},
      {"garbage bytes",
       head + "\t\t<\xff\xfe garbage <<< />\r\n\t</history>\r\n</ear_trainer_C1234>", 2},
      {"empty file", "", 0},
      {"invalid UTF-8 in a name",
       head + "\t\t<D\xe9>J01=Q4A1</D\xe9>\r\n\t</history>\r\n</ear_trainer_C1234>\r\n", 2},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    ForgetWholeTexts();  // each damage meets a program that never saw the file
    std::filesystem::remove_all(root_);
    const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
    std::filesystem::create_directories(folder);
    const std::string name = "C1234_20240301120000.sync";
    test::WriteBytes(folder / name, damage.text);
    std::vector<TDamagedFileNote> notes;
    SetDamagedFileHook([&notes](const TDamagedFileNote& note) { notes.push_back(note); });

    for (int start = 0; start < 3; ++start) {
      TAppHistory history("ear_trainer", "1234", 3);
      history.Title = "Ear training";
      history.Reload({});
      // Each start added one entry to the repaired file.
      EXPECT_EQ(history.GetLineCount(), damage.lines + start) << "start " << start;
      history.AddEntry("Q5A1");
    }
    SetDamagedFileHook({});

    // One copy of the damaged file, never read as history; the file itself
    // holds what could be read and takes new entries again.
    EXPECT_EQ(Files(), (std::vector<std::string>{name, name + ".~bad"}));
    EXPECT_EQ(test::ReadBytes(folder / (name + ".~bad")), damage.text);
    EXPECT_EQ(test::XmlRefusal(test::ReadBytes(folder / name)), "");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].owner, "Ear training");
    EXPECT_EQ(notes[0].copy, (folder / (name + ".~bad")).string());
  }
}

// A history day cut inside its text keeps the entries before the cut: its
// whole lines, never the line the cut went through.
TEST_F(HistoryTest, ADayCutShortKeepsItsWholeLines) {
  const std::string head = "<ear_trainer_C1234>\r\n\t<history>\r\n\t\t<D202438>";
  const std::string three = "J01=Q4A1\nJ02=Q4A2\nJ03=Q4A3";
  struct Cut {
    const char* name;
    std::string day;  // the day's text up to the cut
    int lines;
  };
  const Cut cuts[] = {
      {"inside the fourth line", three + "\nJ04=Q", 3},
      {"right after the third line's break", three + "\n", 3},
      {"inside the third line", three.substr(0, three.size() - 2), 2},
      {"inside the first line", "J01=Q", 0},
  };
  const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
  const std::string name = "C1234_20240301120000.sync";
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    ForgetWholeTexts();  // each cut meets a program that never saw the file
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(folder);
    test::WriteBytes(folder / name, head + cut.day);
    TAppHistory history("ear_trainer", "1234", 3);
    history.Reload({});
    EXPECT_EQ(history.GetLineCount(), cut.lines);
    const std::string repaired = test::ReadBytes(folder / name);
    EXPECT_EQ(test::XmlRefusal(repaired), "");
    // No piece of the cut line stays.
    std::string whole;
    for (int line = 1; line <= cut.lines; ++line) {
      whole +=
          (line > 1 ? "\n" : "") + ("J0" + std::to_string(line) + "=Q4A") + std::to_string(line);
    }
    TXMLNode read("~");
    EXPECT_TRUE(read.SetSource(repaired));
    EXPECT_EQ(read.GetPathText("history > D202438"), whole);
  }
}

// This computer's history file is cut, read again, answered in and merged
// with the service's version of it, which another computer added to: the
// merged file holds every line of the service, every line the cut left and
// every answer given after the repair, wherever the cut fell. Lines only this
// computer held and the cut took are in the damaged copy alone.
TEST_F(HistoryTest, ARepairedHistoryMergedWithTheServiceKeepsEveryLineOfBoth) {
  struct Cut {
    const char* name;
    std::string before;  // the file is cut right after the first occurrence
    int extra;           // characters of the file kept beyond it
    size_t kept;         // of the lines only this computer held
  };
  const Cut cuts[] = {
      {"right after <history>", "<history>", 0, 0},
      {"inside today's day", "=A2", -1, 1},
      {"inside <values>", "<values>", 6, 3},
  };
  const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    std::filesystem::remove_all(root_);
    clock_.SetNow(At(2024, 3, 6, 9, 0, 0));
    std::set<std::string> service_lines;
    std::string service;
    std::vector<std::string> mine;
    {
      TAppHistory history("ear_trainer", "1234", 3);
      history.OpenFile();
      for (const char* text : {"Y1", "Y2", "Y3"}) {
        Advance(7);
        history.AddEntry(text, false);
      }
      clock_.SetNow(At(2024, 3, 7, 18, 5, 9));
      for (const char* text : {"T1", "T2", "T3"}) {
        Advance(1);
        history.AddEntry(text, false);
      }
      history.Values.SetString("level", "5");
      history.ReleaseFile(true);
      // What the service holds: this and another computer's two answers.
      TXMLNode copy("~");
      ASSERT_TRUE(copy.SetSource(test::ReadBytes(folder / Files()[0])));
      TXMLNode* today = copy.FindNode("history > D202437", false);
      ASSERT_NE(today, nullptr);
      today->SetText(today->GetText() + "\nI5A=B1\nI5B=B2");
      service = copy.GetSource();
      for (const TXMLNode* day : *copy.FindNode("history", false)) {
        for (const std::string& line : day->CreateTextList(false))
          service_lines.insert(day->Tag() + line);
      }
      // Answers given here since that sync.
      history.OnEntry = [&mine](const std::string& line) { mine.push_back(line); };
      history.OpenFile();
      for (const char* text : {"A1", "A2", "A3"}) {
        Advance(1);
        history.AddEntry(text, false);
      }
      history.ReleaseFile(true);
    }
    ForgetWholeTexts();  // the program ends
    const auto file = folder / Files()[0];
    const std::string whole = test::ReadBytes(file);
    ASSERT_LT(whole.find("<history>"), whole.find("<values>")) << whole;
    const size_t at = whole.find(cut.before);
    ASSERT_NE(at, std::string::npos) << whole;
    test::WriteBytes(file, whole.substr(0, at + cut.before.size() + cut.extra));

    std::set<std::string> expected = service_lines;
    expected.insert(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(cut.kept));
    {
      TAppHistory history("ear_trainer", "1234", 3);
      history.Reload({});
      history.OnEntry = [&expected](const std::string& line) { expected.insert(line); };
      for (const char* text : {"N1", "N2"}) {
        Advance(1);
        history.AddEntry(text, false);
      }
    }
    auto repaired = TXmlFile::CreateFromFile<TSyncFile>(file.string(), false);
    EXPECT_TRUE(repaired->IsRepaired());
    EXPECT_FALSE(repaired->RepairCuts().empty()) << "the cut is noted wherever it fell";
    auto remote = TXMLNode::CreateFromXml(service);
    ASSERT_TRUE(repaired->Merge(remote.get()));
    auto merged = TXMLNode::CreateFromXml(repaired->GetMergedText());
    std::set<std::string> lines;
    for (const TXMLNode* day : *merged->FindNode("history", false)) {
      for (const std::string& line : day->CreateTextList(false)) lines.insert(day->Tag() + line);
    }
    EXPECT_EQ(lines, expected);
    for (const TXMLNode* day : *merged->FindNode("history", false))
      EXPECT_EQ(day->GetText().find('\r'), std::string::npos) << "lines end in LF";
    for (int age = 1; age <= kDamagedCopiesKept; ++age)
      std::filesystem::remove(DamagedCopyName(file.string(), age));
  }
}

// The day lines of a history text, each with its day in front.
std::multiset<std::string> DayLines(const std::string& text) {
  std::multiset<std::string> lines;
  TXMLNode read("~");
  EXPECT_TRUE(read.SetSource(text)) << text;
  if (const TXMLNode* history = read.FindNode("history", false)) {
    for (const TXMLNode* day : *history) {
      for (const std::string& line : day->CreateTextList(false)) lines.insert(day->Tag() + line);
    }
  }
  return lines;
}

// The file of a running history is cut on disk between two answers, or while
// a caller holds it open: every line the history wrote before the cut comes
// back, once, with the repair or the save that meets the cut; the answers
// after it are added, the value stays, and the damaged original is kept
// aside.
TEST_F(HistoryTest, ACutWhileTheHistoryRunsLosesNoLineItWrote) {
  struct Cut {
    const char* name;
    std::string after;  // the file is cut right after its last occurrence
    int extra;          // characters kept beyond it
  };
  const Cut cuts[] = {
      {"right after <history>", "<history>", 0},
      {"inside today's last line", "=A3", -1},
      {"inside <values>", "<values>", 6},
      {"before its first byte", "", 0},
  };
  const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
  for (const bool held : {false, true}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(cut.name) + (held ? ", held open" : ", released"));
      std::filesystem::remove_all(root_);
      ForgetWholeTexts();  // each case is a run of its own
      clock_.SetNow(At(2024, 3, 6, 9, 0, 0));
      std::multiset<std::string> written;
      TAppHistory history("ear_trainer", "1234", 3);
      history.OnEntry = [&written](const std::string& line) { written.insert(line); };
      for (const char* text : {"Y1", "Y2"}) {
        Advance(7);
        history.AddEntry(text, false);
      }
      clock_.SetNow(At(2024, 3, 7, 18, 5, 9));
      for (const char* text : {"A1", "A2", "A3"}) {
        Advance(1);
        history.AddEntry(text, false);
      }
      history.Values.SetString("level", "5");
      if (held) history.OpenFile();

      const std::string name = Files().front();
      const auto file = folder / name;
      const std::string whole = test::ReadBytes(file);
      const size_t at = cut.after.empty() ? 0 : whole.rfind(cut.after);
      ASSERT_NE(at, std::string::npos) << whole;
      const std::string damaged = whole.substr(0, at + cut.after.size() + cut.extra);
      test::WriteBytes(file, damaged);
      for (const char* text : {"N1", "N2"}) {
        Advance(1);
        history.AddEntry(text, false);
      }
      if (held) history.ReleaseFile(false);

      EXPECT_EQ(DayLines(test::ReadBytes(file)), written);
      // A save that meets an empty file finds nothing there to keep aside.
      if (!damaged.empty() || !held) {
        EXPECT_EQ(Files(), (std::vector<std::string>{name, name + ".~bad"}));
        EXPECT_EQ(test::ReadBytes(folder / (name + ".~bad")), damaged);
      }
      TAppHistory reader("ear_trainer", "1234", 3);
      reader.Reload({});
      EXPECT_EQ(reader.GetLineCount(), static_cast<int>(written.size()));
      EXPECT_EQ(reader.Values.GetString("level"), "5");
    }
  }
}

// Two open copies of one history file each add a line to the same day: the
// file keeps both lines, whichever copy writes last.
TEST_F(HistoryTest, TwoCopiesAddingToOneDayKeepBothLines) {
  TAppHistory first("ear_trainer", "1234", 3);
  ASSERT_TRUE(first.AddEntry("Q1A1"));
  TAppHistory second("ear_trainer", "1234", 3);
  first.OpenFile();
  second.OpenFile();
  Advance(1);
  first.AddEntry("Q2A1");
  Advance(1);
  second.AddEntry("Q3A1");
  first.ReleaseFile(true);
  second.ReleaseFile(true);
  TAppHistory reader("ear_trainer", "1234", 3);
  reader.Reload({});
  EXPECT_EQ(reader.GetLineCount(), 3);
  for (const char* entry : {"Q1A1", "Q2A1", "Q3A1"}) {
    bool found = false;
    for (int i = 0; i < reader.GetLineCount(); ++i)
      found = found || reader.Lines[i].ends_with(std::string("=") + entry);
    EXPECT_TRUE(found) << entry;
  }
}

// What is written while the disk is full stays in the history, under the file
// name it had, and reaches that file by the first flush, release or close
// after there is room again; the entries written before stay as they were.
TEST_F(HistoryTest, WhatCouldNotBeWrittenIsWrittenOnceThereIsRoom) {
  const auto folder = std::filesystem::path(root_) / "ear" / "ear_trainer";
  const std::string name = "C1234_20240307180509.sync";
  struct Case {
    const char* name;
    bool has_file;  // entries were written before the disk filled up
    void (*once_there_is_room)(std::unique_ptr<TAppHistory>& history);
  };
  const Case cases[] = {
      {"flush", true, [](auto& history) { EXPECT_TRUE(history->FlushFile()); }},
      {"release", true,
       [](auto& history) {
         history->OpenFile();
         history->ReleaseFile(false);
       }},
      {"close", true, [](auto& history) { history.reset(); }},
      {"close, no file yet", false, [](auto& history) { history.reset(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root_);
    ForgetWholeTexts();  // each case is a run of its own
    clock_.SetNow(At(2024, 3, 7, 18, 5, 9));
    std::vector<TFailedSaveNote> notes;
    SetFailedSaveHook([&notes](const TFailedSaveNote& note) { notes.push_back(note); });
    auto history = std::make_unique<TAppHistory>("ear_trainer", "1234", 3);
    std::vector<std::string> expected;
    if (c.has_file) {
      for (const char* text : {"Q1A1", "Q1A2"}) history->AddEntry(text);
      expected = {"D202437I59=Q1A1", "D202437I59=Q1A2"};
    }
    const std::string written = c.has_file ? test::ReadBytes(folder / name) : std::string();
    {
      test::FileSizeLimit full(16);
      for (const char* text : {"Q2A1", "Q2A2", "Q2A3"}) {
        EXPECT_TRUE(history->AddEntry(text));
        Advance(1);
      }
      history->OpenFile();  // several entries in one bracket
      history->AddEntry("Q2A4");
      history->Values.SetString("level", "7");
      history->ReleaseFile(false);
      EXPECT_TRUE(history->Modified);
      EXPECT_FALSE(history->FlushFile());
      // Nothing on disk changed, and no other file was started.
      EXPECT_EQ(Files(), c.has_file ? std::vector<std::string>{name} : std::vector<std::string>{});
      if (c.has_file) EXPECT_EQ(test::ReadBytes(folder / name), written);
      // The history itself still shows everything.
      history->Reload({});
      EXPECT_EQ(history->GetLineCount(), static_cast<int>(expected.size()) + 4);
      EXPECT_EQ(history->Values.GetString("level"), "7");
    }
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes[0].file, (folder / name).string());
    EXPECT_EQ(notes[0].why, std::errc::file_too_large);
    SetFailedSaveHook({});

    c.once_there_is_room(history);
    EXPECT_EQ(Files(), std::vector<std::string>{name});
    for (const char* line :
         {"D202437I59=Q2A1", "D202437I5A=Q2A2", "D202437I5B=Q2A3", "D202437I5C=Q2A4"}) {
      expected.push_back(line);
    }
    TAppHistory reader("ear_trainer", "1234", 3);
    reader.Reload({});
    EXPECT_EQ(reader.Lines.Lines(), expected);
    EXPECT_EQ(reader.Values.GetString("level"), "7");
    EXPECT_EQ(test::XmlRefusal(test::ReadBytes(folder / name)), "");
  }
}

TEST_F(HistoryTest, DayNodesSortCompactAgainstLongTags) {
  EXPECT_EQ(CompareDayTags("D202437", "D20240306"), 1);
  EXPECT_EQ(CompareDayTags("D202437", "D20240307"), 0);
  EXPECT_EQ(CompareDayTags("D20240308", "D202437"), 1);
  EXPECT_EQ(CompareDayTags("D2024C1", "D202439"), 1);     // December after March
  EXPECT_EQ(CompareDayTags("D2024#7", "D20240101"), -1);  // a bad digit counts 0

  TAppHistory history("ear_trainer", "A", 3);
  history.AddEntry("compact");
  history.CompactCodes = false;
  {
    // A copy that has not read the history writes with its clock a day behind.
    TAppHistory behind("ear_trainer", "A", 3);
    behind.CompactCodes = false;
    clock_.SetNow(At(2024, 3, 6, 9, 0, 0));
    behind.AddEntry("long earlier");
  }
  clock_.SetNow(At(2024, 3, 8, 9, 0, 0));
  history.AddEntry("long later");
  TSyncFile* file = history.OpenFile();
  const TXMLNode* days = file->FindNode("history", false);
  ASSERT_EQ(days->Count(), 3);
  EXPECT_EQ(days->GetChild(0)->Tag(), "D20240306");
  EXPECT_EQ(days->GetChild(1)->Tag(), "D202437");
  EXPECT_EQ(days->GetChild(2)->Tag(), "D20240308");
  history.ReleaseFile(false);
}

TEST_F(HistoryTest, PracticePeriodsGrowOneLineEach) {
  TAppHistory history("ear_trainer", "A", 3);
  const auto day_text = [&](const char* day) {
    TSyncFile* file = history.OpenFile();
    std::string text = file->GetPathText(std::string("activity > ") + day);
    history.ReleaseFile(false);
    return text;
  };
  history.LogActivity("", 300, false);  // starts a period, writes no line
  EXPECT_EQ(day_text("D20240307"), "");
  Advance(120);
  history.LogActivity("", 300, false);
  EXPECT_EQ(day_text("D20240307"), "180509=120");
  Advance(600);  // longer than the gap: a new period, nothing else
  history.LogActivity("", 300, false);
  EXPECT_EQ(day_text("D20240307"), "180509=120");
  Advance(60);
  history.LogActivity("default", 300, false);
  EXPECT_EQ(day_text("D20240307"), "180509=120\n181709=60");
  history.LogActivity("", 1, false);
  EXPECT_EQ(day_text("D20240307"), "180509=120\n181709=60\n181809=1");

  auto activity = history.GetActivity("");
  EXPECT_EQ(activity->Tag(), "activity");
  TXMLNode* month = activity->FindNode("M202403", false);
  ASSERT_NE(month, nullptr);
  EXPECT_EQ(month->GetAttrInt64("sec"), 181);
  EXPECT_EQ(month->FindNode("D07", false)->GetAttrInt64("sec"), 181);
  // After a reload the current file's time is still counted once.
  history.Reload({});
  EXPECT_EQ(history.GetActivity("")->FindNode("M202403", false)->GetAttrInt64("sec"), 181);
}

// Another program puts an older whole copy of the history in place while a
// second practice period runs: the next practice time taken back with the
// file's lines goes on from the period that runs, not from the copy's older
// one, and no period's line is lost.
TEST_F(HistoryTest, AnOlderCopyPutInPlaceKeepsEveryPracticePeriod) {
  TAppHistory history("ear_trainer", "A", 3);
  const auto day_text = [&] {
    TSyncFile* file = history.OpenFile();
    std::string text = file->GetPathText("activity > D20240307");
    history.ReleaseFile(false);
    return text;
  };
  history.LogActivity("", 300, true);
  Advance(120);
  history.LogActivity("", 300, true);
  ASSERT_EQ(Files().size(), 1u);
  const auto file = std::filesystem::path(root_) / "ear" / "ear_trainer" / Files().front();
  const std::string older = test::ReadBytes(file);  // one period: 180509=120
  Advance(600);                                     // a new period
  history.LogActivity("", 300, true);
  Advance(60);
  history.LogActivity("", 300, true);
  ASSERT_EQ(day_text(), "180509=120\n181709=60");
  test::WriteBytes(file, older);
  Advance(60);
  history.LogActivity("", 300, true);
  EXPECT_EQ(day_text(), "180509=120\n181709=120");
  history.Reload({});
  EXPECT_EQ(history.GetActivity("")->FindNode("M202403", false)->GetAttrInt64("sec"), 240);
}

TEST_F(HistoryTest, APeriodAcrossMidnightBelongsToItsFirstDay) {
  TAppHistory history("ear_trainer", "A", 3);
  clock_.SetNow(At(2024, 3, 7, 23, 55, 0));
  history.LogActivity("piano", 300, false);
  Advance(180);
  history.LogActivity("piano", 300, false);
  Advance(240);  // 00:02 the next day
  history.LogActivity("piano", 300, false);
  Advance(60);
  history.LogActivity("piano", 300, false);
  TSyncFile* file = history.OpenFile();
  EXPECT_EQ(file->GetPathText("activity_piano > D20240307"), "235500=420");
  EXPECT_EQ(file->GetPathText("activity_piano > D20240308"), "000200=60");
  history.ReleaseFile(false);
}

TEST_F(HistoryTest, AFullFileIsClosedAndItsActivityCountedOnce) {
  TAppHistory history("ear_trainer", "A", 3);
  history.MaxFileSize = 200;
  history.LogActivity("", 300, false);
  Advance(120);
  history.LogActivity("", 300, false);
  history.OpenFile();
  for (int i = 0; i < 10; ++i) history.AddEntry("Q1A2B3C4D" + std::to_string(i));
  history.ReleaseFile(false);
  ASSERT_EQ(Files().size(), 1u);
  Advance(5);
  history.Reload({});
  ASSERT_EQ(Files().size(), 2u);
  EXPECT_EQ(history.GetLineCount(), 10);
  EXPECT_EQ(history.GetActivity("")->FindNode("M202403", false)->GetAttrInt64("sec"), 120);
  // The new file takes the writes.
  history.AddEntry("Q9");
  TAppHistory reader("ear_trainer", "A", 3);
  reader.Reload({});
  EXPECT_EQ(reader.GetLineCount(), 11);
  EXPECT_EQ(reader.GetActivity("")->FindNode("M202403", false)->GetAttrInt64("sec"), 120);
}

TEST_F(HistoryTest, ValuesCountersAndMilestonesMergeOverInstallations) {
  const std::string folder = root_ + "/ear/ear_trainer/";
  std::filesystem::create_directories(folder);
  test::WriteBytes(folder + "A_20240101000000.sync",
                   "<ear_trainer_A><counters><runs>3</runs><bad>x</bad></counters>"
                   "<milestones>first=20240105000000\r\nshort=1\r\n</milestones>"
                   "<values><level tm=\"20240101000000\">2</level></values>"
                   "<history><D2024ZZ>ZZZ=Q1A2B3C4D5</D2024ZZ></history></ear_trainer_A>");
  test::WriteBytes(folder + "B_20240102000000.sync",
                   "<ear_trainer_B><counters><runs>4</runs></counters>"
                   "<milestones>first=20240103000000\r\nsecond=20240110000000</milestones>"
                   "<values><level tm=\"20240301000000\">5</level></values></ear_trainer_B>");
  TAppHistory history("ear_trainer", "A", 3);
  ASSERT_NO_THROW(history.Reload({}));
  EXPECT_EQ(history.Merged.GetPathInt64("counters > runs", 0), 7);
  EXPECT_EQ(history.Merged.FindNode("counters > bad", false), nullptr);
  EXPECT_EQ(history.Merged.GetPathText("milestones"),
            "first=20240103000000\r\nsecond=20240110000000\r\n");
  EXPECT_EQ(history.Values.GetInt64("level"), 5);
  ASSERT_EQ(history.GetLineCount(), 1);
  EXPECT_EQ(GetLineDate(history.Lines[0]), 0);

  // An unchanged value writes nothing; a new one reaches the file at once.
  const std::string before = test::ReadBytes(folder + "A_20240101000000.sync");
  history.Values.SetString("level", "5");
  EXPECT_EQ(test::ReadBytes(folder + "A_20240101000000.sync"), before);
  history.Values.SetString("level", "6");
  TAppHistory reader("ear_trainer", "A", 3);
  reader.Reload({});
  EXPECT_EQ(reader.Values.GetString("level"), "6");
}

TEST_F(HistoryTest, ResetIsRequestedThenApplied) {
  TAppHistory history("ear_trainer", "A", 3);
  history.AddEntry("Q1A2B3C4D5");
  EXPECT_FALSE(history.ApplyReset());
  EXPECT_TRUE(history.RequestReset());
  EXPECT_TRUE(history.IsResetRequested());
  EXPECT_FALSE(history.IsResetDone());
  Advance(1);
  EXPECT_TRUE(history.ApplyReset());
  EXPECT_TRUE(history.IsResetDone());
  EXPECT_NE(history.Lines.IndexOf("D202437I59=E_reset"), -1);
  EXPECT_EQ(history.GetLineCount(), 2);
}

// The position of the last line of History that ends with "=" + Text; -1
// when none does.
int LastLineOf(const TAppHistory& history, const std::string& text) {
  for (int i = history.GetLineCount() - 1; i >= 0; --i)
    if (history.Lines[i].ends_with("=" + text)) return i;
  return -1;
}

// The learner resets on one computer; the other undoes it, and before the
// first learns of the undo she asks for the reset again: that second request
// is in force wherever both computers' files are read, and so is an undo
// asked for again after it.
TEST_F(HistoryTest, AResetOrUndoAskedForAgainCountsFromThen) {
  TAppHistory a("ear_trainer", "A", 3);
  a.Reload({});
  ASSERT_TRUE(a.AddEntry("E1Y"));
  ASSERT_TRUE(a.RequestReset());
  Advance(60);
  {
    TAppHistory b("ear_trainer", "B", 3);
    b.Reload({});
    ASSERT_TRUE(b.IsResetRequested());
    ASSERT_TRUE(b.ApplyReset());
  }
  Advance(60);
  ASSERT_TRUE(a.AddEntry("E1N"));
  ASSERT_TRUE(a.RequestReset()) << "A has not read B's undo";
  TAppHistory reader("ear_trainer", "C", 3);
  reader.Reload({});
  EXPECT_TRUE(reader.IsResetRequested()) << "the reset asked for again";
  EXPECT_EQ(reader.Values.Data->FindNode("history_reset", false)->GetTimeStampText(),
            "20240307180709");

  Advance(60);
  {
    TAppHistory b("ear_trainer", "B", 3);
    b.Reload({});
    ASSERT_TRUE(b.IsResetRequested());
    ASSERT_TRUE(b.ApplyReset()) << "undone again";
  }
  reader.Reload({});
  EXPECT_TRUE(reader.IsResetDone());
}

// An undo in the same second as the reset it undoes is stamped after it, so
// that it stands whichever installation's file is read last.
TEST_F(HistoryTest, AnUndoInTheResetsSecondStandsWhicheverFileIsReadLast) {
  TAppHistory resetting("ear_trainer", "Z", 3);  // its file is read last
  ASSERT_TRUE(resetting.RequestReset());
  TAppHistory undoing("ear_trainer", "A", 3);
  undoing.Reload({});
  ASSERT_TRUE(undoing.ApplyReset());
  TAppHistory reader("ear_trainer", "R", 3);
  reader.Reload({});
  EXPECT_TRUE(reader.IsResetDone());
  EXPECT_EQ(reader.Values.Data->FindNode("history_reset", false)->GetTimeStampText(),
            "20240307180510");
}

// An answer given after a reset was read sorts after the reset's line, where
// it was written at once and wherever the files are read again, however the
// answering clock stands against the one that reset: another computer's
// behind it, this computer's put back, or in the same second.
TEST_F(HistoryTest, AnAnswerAfterASeenResetSortsAfterIt) {
  const struct {
    const char* name;
    const char* answering;  // the installation that answers after the reset
    int clock;              // its clock at the answer, seconds from the reset's
    const char* key;        // of the answer's line
  } cases[] = {
      {"B's clock 2 minutes behind, 30 s later", "B", -120 + 30, "D202437I5A"},
      {"B's clock 6 hours behind, 30 s later", "B", -6 * 3600 + 30, "D202437I5A"},
      {"B in the same second", "B", 0, "D202437I5A"},
      {"B a second later", "B", 1, "D202437I5A"},
      {"A's clock put back an hour, half an hour later", "A", -1800, "D202437I59"},
      {"A in the same second", "A", 0, "D202437I59"},
  };
  const double reset_time = clock_.Now();
  const std::string users = root_;
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_ = users + std::to_string(++round);  // a learner of her own
    clock_.SetNow(reset_time);
    auto a = std::make_unique<TAppHistory>("ear_trainer", "A", 3);
    a->Reload({});
    ASSERT_TRUE(a->AddEntry("E1Y"));
    ASSERT_TRUE(a->RequestReset());
    std::unique_ptr<TAppHistory> answering = std::move(a);
    if (std::string(c.answering) == "B") {
      answering = std::make_unique<TAppHistory>("ear_trainer", "B", 3);
      answering->Reload({});
      ASSERT_TRUE(answering->IsResetRequested()) << "the reset is seen";
    }
    clock_.SetNow(reset_time + c.clock / 86400.0);
    ASSERT_TRUE(answering->AddEntry("E1N"));  // sorts before "E_reset" as text
    const int answer = LastLineOf(*answering, "E1N");
    ASSERT_NE(answer, -1);
    EXPECT_EQ(answering->Lines[answer].substr(0, 10), c.key);
    EXPECT_GT(answer, LastLineOf(*answering, "E_reset")) << "at once";
    for (const char* reader_key : {"A", "B"}) {
      TAppHistory reader("ear_trainer", reader_key, 3);
      reader.Reload({});
      EXPECT_GT(LastLineOf(reader, "E1N"), LastLineOf(reader, "E_reset")) << reader_key;
    }
  }
}

// A clock put back names no file before the newest one: the entries after it
// go into one new file, named after the full one, not one file each.
TEST_F(HistoryTest, AClockPutBackStartsOneFileAfterTheNewest) {
  TAppHistory history("ear_trainer", "A", 3);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(history.AddEntry("Q1A2B3C4D5E6F7"));
  ASSERT_EQ(Files(), std::vector<std::string>{"A_20240307180509.sync"});
  history.MaxFileSize = 100;  // the file is full
  Advance(-3600);
  for (int i = 0; i < 3; ++i) {
    Advance(1);
    ASSERT_TRUE(history.AddEntry("Q2A1"));
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"A_20240307180509.sync", "A_20240307180510.sync"}));
  TAppHistory reader("ear_trainer", "A", 3);
  reader.Reload({});
  EXPECT_EQ(reader.GetLineCount(), 13);
}

TEST(HistoryLineTest, FieldsFlagsKeysAndDates) {
  const std::string line = "D202437I59=E12S3xF";
  EXPECT_EQ(GetLineField(line, 'E'), "12");
  EXPECT_EQ(GetLineField(line, 'S'), "3x");
  EXPECT_EQ(GetLineField(line, 'F'), "");
  EXPECT_EQ(GetLineField(line, 'Q'), "");
  EXPECT_EQ(GetLineField(line, 'I'), "");  // the key is not searched
  EXPECT_EQ(GetLineField("AB=1", 'B', 2), "");
  EXPECT_EQ(GetLineField("xxAB7C=1", 'B', 4), "");
  EXPECT_EQ(GetLineField("a=B1xxB7C", 'B', 6), "7");  // '=' before Start: search from Start
  EXPECT_TRUE(LineHasFlag(line, 'x'));
  EXPECT_FALSE(LineHasFlag(line, 'I'));
  EXPECT_EQ(GetLineKey(line), "202437I59");
  EXPECT_EQ(GetLineKey("20240307180509=x"), "20240307180509");
  EXPECT_EQ(GetLineKey("D1=x"), "");
  EXPECT_EQ(GetLineDate(line), At(2024, 3, 7, 18, 5, 9));
  EXPECT_EQ(GetLineDate("D2024ZZZZZ=x"), 0);
  EXPECT_EQ(GetLineDate("D20241399=x"), 0);
  EXPECT_EQ(GetLineDate("short"), 0);
}

}  // namespace
}  // namespace orv
