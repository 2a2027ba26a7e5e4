// Saves that keep failing: they are tried again after pauses that grow to a
// minute, logged once for each reason, and what a closed document could not
// write stays with the program until there is room.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class SaveRetryTest : public test::FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    SetFailedSaveHook([this](const TFailedSaveNote&) { tries_.push_back(GetTickCount64()); });
  }
  void TearDown() override {
    SetFailedSaveHook({});
    // Nothing this test left unwritten stays with the next one.
    EXPECT_TRUE(FlushPendingSaves().empty());
  }

  // Runs the program's ticks for Ms simulated milliseconds: the retry as a
  // 100 ms timer would call it, and a course tick's delayed save.
  void Run(int64_t ms, TXmlFile* doc) {
    for (int64_t passed = 0; passed < ms; passed += 100) {
      clock_.Advance(100);
      RetryDueSaves();
      if (doc != nullptr) doc->SaveIfDue(false);
    }
  }
  size_t Count(const std::string& text) const {
    const std::string log = Log();
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  // A document larger than the file-size limit of the tests below.
  std::unique_ptr<TXmlFile> BigDocument(const std::string& file) {
    auto doc = TXmlFile::CreateFromFile(file, true);
    doc->AddChild("text")->SetTextA(std::string(150000, 'a'));
    return doc;
  }

  // Closes a document of File whose save of an "answer" failed on a full
  // disk; the disk stays full while the returned limit lives.
  std::unique_ptr<test::FileSizeLimit> CloseWithAFailingSave(const std::string& file) {
    auto doc = BigDocument(file);
    auto full = std::make_unique<test::FileSizeLimit>(100000);
    doc->AddChild("answer");
    EXPECT_FALSE(doc->Save("\t"));
    return full;
  }

  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
  // The tick of every failed try.
  std::vector<int64_t> tries_;
};

// Ten minutes of failing saves under a timer that ticks ten times a second:
// the pauses double from a second up to a minute, each reason is logged once
// and the success once.
TEST_F(SaveRetryTest, AFailingSaveBacksOffAndIsLoggedOncePerReason) {
  const std::string file = Path("answers.xml");
  auto doc = BigDocument(file);
  {
    // Something else lies in the file's place.
    fs::remove(file);
    fs::create_directory(file);
    doc->AddChild("answer");
    EXPECT_FALSE(doc->Save("\t"));
    Run(5 * 60 * 1000, doc.get());
    fs::remove(file);
  }
  const size_t tries_first_reason = tries_.size();
  {
    test::FileSizeLimit full(100000);
    Run(5 * 60 * 1000, doc.get());
  }
  // 1 + 2 + 4 + 8 + 16 + 32 s, then once a minute: 6 + 4 in the first five
  // minutes, and the pause stays at a minute with the new reason.
  EXPECT_LE(tries_first_reason, 11u);
  EXPECT_LE(tries_.size(), tries_first_reason + 6);
  const int64_t pauses[] = {1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
  for (size_t i = 0; i < std::size(pauses); ++i)
    EXPECT_NEAR(tries_[i + 1] - tries_[i], pauses[i], 100) << "pause " << i;
  EXPECT_TRUE(doc->SaveFailing());

  EXPECT_EQ(Count("Could not save " + file), 2u) << Log();
  EXPECT_EQ(Count(std::make_error_code(std::errc::is_a_directory).message()), 1u);
  EXPECT_EQ(Count(std::make_error_code(std::errc::file_too_large).message()), 1u);
  EXPECT_EQ(Count("Error writing file"), 0u);

  Run(60 * 1000, doc.get());
  EXPECT_FALSE(doc->SaveFailing());
  EXPECT_EQ(doc->PendingSave, 0);
  EXPECT_NE(ReadBytes(file).find("<answer />"), std::string::npos);
  EXPECT_EQ(Count("Saved " + file + " again"), 1u);
  // Written: no try is made any more.
  const size_t tries = tries_.size();
  Run(3 * 60 * 1000, doc.get());
  EXPECT_EQ(tries_.size(), tries);
}

// A new change after long pauses is tried after a second again; so is the
// change of a delayed save, which does not wait for the long pause.
TEST_F(SaveRetryTest, ANewChangeStartsThePausesAfresh) {
  const std::string file = Path("answers.xml");
  auto doc = BigDocument(file);
  test::FileSizeLimit full(100000);
  doc->AddChild("first");
  EXPECT_FALSE(doc->Save("\t"));
  Run(40 * 1000, doc.get());  // pauses of 1, 2, 4, 8 and 16 s; the next is 32 s
  ASSERT_EQ(tries_.size(), 6u);

  struct Case {
    const char* name;
    void (*change)(TXmlFile& doc);
  };
  const Case cases[] = {
      {"a save", [](TXmlFile& doc) { EXPECT_FALSE(doc.Save("\t")); }},
      {"a delayed save", [](TXmlFile& doc) { doc.SaveLater(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(40 * 1000, doc.get());  // in the long pauses now
    doc->AddChild("more");
    c.change(*doc);
    const size_t before = tries_.size();
    Run(1100, doc.get());
    EXPECT_GE(tries_.size(), before + 1);
    // And the pauses grow from there.
    Run(2100, doc.get());
    EXPECT_LE(tries_.size(), before + 3);
  }
}

// A document closed while its save fails leaves that save with the program:
// it is named among the failing saves and written by the retry once there is
// room, with no document open on the file.
TEST_F(SaveRetryTest, AClosedDocumentsFailingSaveIsWrittenOnceThereIsRoom) {
  const std::string file = Path("course.xml");
  {
    const auto full = CloseWithAFailingSave(file);
    const std::vector<TFailedSaveNote> failing = FailingSaves();
    ASSERT_EQ(failing.size(), 1u);
    EXPECT_EQ(failing[0].file, file);
    EXPECT_EQ(failing[0].why, std::errc::file_too_large);
    EXPECT_GT(NextSaveRetry(), GetTickCount64());
    Run(10 * 1000, nullptr);
    EXPECT_EQ(FailingSaves().size(), 1u);
    EXPECT_EQ(ReadBytes(file).find("<answer />"), std::string::npos);
  }
  Run(20 * 1000, nullptr);
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_EQ(NextSaveRetry(), 0);
  EXPECT_NE(ReadBytes(file).find("<answer />"), std::string::npos);
  EXPECT_EQ(Count("Could not save " + file), 1u) << Log();
  EXPECT_EQ(Count("Saved " + file + " again"), 1u);
}

// The document opened again on the file takes the closed one's unwritten
// save, so that neither writes over the other; a flush answers what is left.
TEST_F(SaveRetryTest, ADocumentOpenedAgainTakesTheClosedOnesUnwrittenSave) {
  const std::string file = Path("course.xml");
  {
    const auto full = CloseWithAFailingSave(file);
    auto again = TXmlFile::CreateFromFile(file, false);
    EXPECT_NE(again->FindNode("answer", false), nullptr);
    EXPECT_TRUE(again->SaveFailing());
    const std::vector<TFailedSaveNote> left = FlushPendingSaves();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].file, file);
    again->AddChild("second");
    again.reset();
  }
  const std::vector<TFailedSaveNote> left = FlushPendingSaves();
  EXPECT_TRUE(left.empty());
  EXPECT_NE(ReadBytes(file).find("<answer />"), std::string::npos);
  EXPECT_NE(ReadBytes(file).find("<second />"), std::string::npos);
}

// Closing without the failing saves: the open document keeps its tree but
// tries no more, and a closed document's save is forgotten.
TEST_F(SaveRetryTest, DroppedSavesAreNeverWritten) {
  const std::string open_file = Path("open.xml");
  const std::string closed_file = Path("closed.xml");
  auto open_doc = BigDocument(open_file);
  const std::string open_before = ReadBytes(open_file);
  {
    test::FileSizeLimit full(100000);
    auto closed_doc = BigDocument(closed_file);
    open_doc->AddChild("dropped");
    closed_doc->AddChild("dropped");
    EXPECT_FALSE(open_doc->Save("\t"));
    EXPECT_FALSE(closed_doc->Save("\t"));
  }
  const std::vector<TFailedSaveNote> dropped = DropFailingSaves();
  ASSERT_EQ(dropped.size(), 2u);
  EXPECT_EQ(dropped[0].file, closed_file);
  EXPECT_EQ(dropped[1].file, open_file);
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_EQ(NextSaveRetry(), 0);
  EXPECT_FALSE(open_doc->SaveFailing());
  EXPECT_EQ(open_doc->PendingSave, 0);
  Run(2 * 60 * 1000, open_doc.get());
  EXPECT_TRUE(FlushPendingSaves().empty());
  EXPECT_EQ(ReadBytes(open_file), open_before);
  EXPECT_EQ(ReadBytes(closed_file).find("<dropped />"), std::string::npos);
}

// A copy closed while its save fails never writes over what another copy
// of the same file saved later, however it reached the file: its save is
// merged into the newer one.
TEST_F(SaveRetryTest, AClosedCopysFailingSaveIsMergedIntoANewerSave) {
  fs::create_directories(folder_ / "real");
  fs::create_directory_symlink(folder_ / "real", folder_ / "link");
  const std::string file = (folder_ / "real" / "answers.xml").string();
  struct Case {
    const char* name;
    std::string second_path;
  };
  const Case cases[] = {
      {"two copies of one path", file},
      {"reopened through a symlinked folder", (folder_ / "link" / "answers.xml").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(file);
    auto first = BigDocument(file);
    auto second = TXmlFile::CreateFromFile(c.second_path, false);
    {
      test::FileSizeLimit full(100000);
      first->AddChild("first");
      EXPECT_FALSE(first->Save("\t"));
      first.reset();
    }
    second->AddChild("second");
    EXPECT_TRUE(second->Save("\t")) << "joined with the waiting save and written";
    Run(2000, nullptr);
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<first />"), std::string::npos) << "the closed copy's line";
    EXPECT_NE(text.find("<second />"), std::string::npos) << "the newer save's line";
    EXPECT_TRUE(FailingSaves().empty());
    second->AddChild("third");
    EXPECT_TRUE(second->Save("\t"));
    EXPECT_NE(ReadBytes(file).find("<first />"), std::string::npos) << "and by its later saves";
  }
}

// Two copies open on the same file each add a line, the second before the
// first saves: the second keeps its change (it is not read again) and its
// save merges with what the first wrote; a copy without changes of its own
// reads what was written. A line one copy read and removed stays removed
// whether the other copy, changed meanwhile, saves after it or before it.
TEST_F(SaveRetryTest, TwoOpenCopiesKeepEachOthersLines) {
  const std::string file = Path("answers.xml");
  auto a = TXmlFile::CreateFromFile(file, true);
  auto b = TXmlFile::CreateFromFile(file, false);
  auto reader = TXmlFile::CreateFromFile(file, false);
  a->AddChild("from_a");
  b->AddChild("from_b");
  EXPECT_TRUE(a->Save("\t"));
  EXPECT_NE(b->FindNode("from_b", false), nullptr) << "a change not saved yet is not read over";
  EXPECT_TRUE(b->Save("\t"));
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<from_a />"), std::string::npos) << text;
  EXPECT_NE(text.find("<from_b />"), std::string::npos) << text;
  EXPECT_NE(reader->FindNode("from_a", false), nullptr) << "read again after the write";
  EXPECT_NE(reader->FindNode("from_b", false), nullptr);
  ASSERT_NE(a->FindNode("from_b", false), nullptr) << "A had no changes: it read B's line";

  // A removes what B added while B adds more; A saves first.
  b->AddChild("more");
  a->DeleteChildByTag("from_b");
  EXPECT_TRUE(a->Save("\t"));
  EXPECT_TRUE(b->Save("\t"));
  ASSERT_NE(a->FindNode("more", false), nullptr) << "A had no changes: it read B's line";
  // Again, with B saving first.
  b->AddChild("last");
  a->DeleteChildByTag("more");
  EXPECT_TRUE(b->Save("\t"));
  EXPECT_TRUE(a->Save("\t"));
  const std::string merged = ReadBytes(file);
  EXPECT_EQ(merged.find("<from_b />"), std::string::npos) << merged;
  EXPECT_EQ(merged.find("<more />"), std::string::npos) << merged;
  EXPECT_NE(merged.find("<from_a />"), std::string::npos) << merged;
  EXPECT_NE(merged.find("<last />"), std::string::npos) << merged;
}

// Two copies are changed during a hold without a save asked for yet, while
// another thread rewrites the file, or while their earlier saves wait in
// the list and still cannot be written when the hold ends: each copy keeps
// its change through the end of the hold, and saves it later.
TEST_F(SaveRetryTest, ChangesNotSavedYetOutliveTheEndOfAHold) {
  struct Case {
    const char* name;
    bool full;
  };
  const Case cases[] = {
      {"the file rewritten during the hold", false},
      {"the waiting save still failing", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / (std::string("case ") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    auto a = BigDocument(file);
    auto b = TXmlFile::CreateFromFile(file, false);
    std::vector<std::string> lines = {"<edit_a />", "<edit_b />"};
    std::optional<test::FileSizeLimit> full;
    if (c.full) {
      full.emplace(100000);
      a->AddChild("saved_a");
      EXPECT_FALSE(a->Save("\t"));
      b->AddChild("saved_b");
      EXPECT_FALSE(b->Save("\t"));
      lines.insert(lines.end(), {"<saved_a />", "<saved_b />"});
    }
    HoldSaves(folder.string(), {});
    if (!c.full) {
      std::thread([&] {
        auto other = TXmlFile::CreateFromFile(file, false);
        other->AddChild("theirs");
        EXPECT_TRUE(other->Save("\t"));
      }).join();
      lines.push_back("<theirs />");
    }
    a->AddChild("edit_a");
    b->AddChild("edit_b");
    ReleaseSaves();
    EXPECT_NE(a->FindNode("edit_a", false), nullptr);
    EXPECT_NE(b->FindNode("edit_b", false), nullptr);
    full.reset();
    EXPECT_TRUE(a->Save("\t"));
    EXPECT_TRUE(b->Save("\t"));
    const std::string text = ReadBytes(file);
    for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// A copy on another thread whose save waits in the list (the disk is full),
// held with a copy of the holding thread that took it, removes its line
// during the hold; that save is written. The held save, which still has
// the line, does not bring it back when the hold ends.
TEST_F(SaveRetryTest, ALineRemovedDuringAHoldStaysRemovedWhenTheHoldEnds) {
  const std::string file = Path("answers.xml");
  EXPECT_TRUE(BigDocument(file)->Save("\t"));
  std::optional<test::FileSizeLimit> full;
  std::promise<void> full_now;
  std::promise<void> added;
  std::promise<void> held;
  std::promise<void> removed;
  std::thread other([&] {
    auto doc = TXmlFile::CreateFromFile(file, false);
    full_now.get_future().wait();
    doc->AddChild("gone");
    EXPECT_FALSE(doc->Save("\t"));
    added.set_value();
    held.get_future().wait();
    doc->DeleteChildByTag("gone");
    EXPECT_TRUE(doc->Save("\t")) << "written: only the holding thread's saves are held";
    removed.set_value();
  });
  full.emplace(100000);
  full_now.set_value();
  added.get_future().wait();
  auto mine = TXmlFile::CreateFromFile(file, false);
  EXPECT_NE(mine->FindNode("gone", false), nullptr) << "took the waiting save";
  HoldSaves(folder_.string(), {});
  full.reset();
  held.set_value();
  removed.get_future().wait();
  other.join();
  EXPECT_TRUE(ReleaseSaves().empty());
  EXPECT_EQ(ReadBytes(file).find("<gone />"), std::string::npos);
}

// A copy on another thread sets a value and its save waits (the disk is
// full); during a hold it sets the value again, the same document or one
// opened anew (which cannot take the held save and reads the file), and
// that save is written. The held save is older: the end of the hold keeps
// the newer value.
TEST_F(SaveRetryTest, AHeldSaveNeverWritesAnOlderValueOverANewerSave) {
  struct Case {
    const char* name;
    bool opened_anew;
  };
  const Case cases[] = {
      {"the same document saves again", false},
      {"the copy is opened anew and saves", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / (std::string("case ") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    {
      auto doc = BigDocument(file);
      doc->AddChildWithText("v", "0");
      ASSERT_TRUE(doc->Save("\t"));
    }
    std::optional<test::FileSizeLimit> full;
    std::promise<void> full_now;
    std::promise<void> waits;
    std::promise<void> held;
    std::promise<void> saved_again;
    std::thread other([&] {
      auto doc = TXmlFile::CreateFromFile(file, false);
      full_now.get_future().wait();
      doc->FindNode("v", false)->SetText("1");
      EXPECT_FALSE(doc->Save("\t"));
      waits.set_value();
      held.get_future().wait();
      if (c.opened_anew) {
        doc.reset();
        doc = TXmlFile::CreateFromFile(file, false);
        EXPECT_EQ(doc->GetPathText("v"), "0") << "the held save is not taken";
      }
      doc->FindNode("v", false)->SetText("2");
      EXPECT_TRUE(doc->Save("\t"));
      saved_again.set_value();
    });
    full.emplace(100000);
    full_now.set_value();
    waits.get_future().wait();
    HoldSaves(folder.string(), {});
    full.reset();
    held.set_value();
    saved_again.get_future().wait();
    other.join();
    EXPECT_TRUE(ReleaseSaves().empty());
    auto now = TXmlFile::CreateFromFile(file, false);
    EXPECT_EQ(now->GetPathText("v"), "2");
  }
}

// A value saved before a hold waits: the disk was full, or its save was
// held by the previous hold and could not be written at its end. During the
// hold another thread writes the other computer's value of it, and the
// learner changes another value, before that write or after it. The end of the hold writes the
// learner's change and keeps the other thread's value: only what was changed during the hold goes
// over what the other thread wrote meanwhile.
TEST_F(SaveRetryTest, WhatWaitedFromBeforeAHoldGivesWayToTheWriteMadeDuringIt) {
  struct Case {
    const char* name;
    bool from_the_previous_hold;
    bool learner_first;  // the learner's change comes before the other write
  };
  const Case cases[] = {
      {"waiting on a full disk, the learner first", false, true},
      {"waiting on a full disk, the other write first", false, false},
      {"left waiting by the previous hold, the learner first", true, true},
      {"left waiting by the previous hold, the other write first", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / (std::string("case ") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    {
      auto doc = BigDocument(file);
      doc->AddChildWithText("v", "0");
      doc->AddChildWithText("w", "0");
      ASSERT_TRUE(doc->Save("\t"));
    }
    auto doc = TXmlFile::CreateFromFile(file, false);
    std::optional<test::FileSizeLimit> full;
    if (c.from_the_previous_hold) {
      HoldSaves(folder.string(), MergeSavedDocument);
      doc->FindNode("v", false)->SetText("1");
      doc->Save("\t");
      full.emplace(100000);
      EXPECT_FALSE(ReleaseSaves().empty()) << "the held save waits on";
    } else {
      full.emplace(100000);
      doc->FindNode("v", false)->SetText("1");
      EXPECT_FALSE(doc->Save("\t"));
    }
    HoldSaves(folder.string(), MergeSavedDocument);
    full.reset();
    const auto other_computers_value = [&] {
      std::thread sync([&] {
        auto synced = TXmlFile::CreateFromFile(file, false);
        synced->FindNode("v", false)->SetText("9");
        EXPECT_TRUE(synced->Save("\t"));
      });
      sync.join();
    };
    if (!c.learner_first) other_computers_value();
    doc->FindNode("w", false)->SetText("1");
    doc->Save("\t");
    if (c.learner_first) other_computers_value();
    EXPECT_TRUE(ReleaseSaves().empty());
    auto now = TXmlFile::CreateFromFile(file, false);
    EXPECT_EQ(now->GetPathText("v"), "9");
    EXPECT_EQ(now->GetPathText("w"), "1");
  }
}

// A copy on another thread sets a value and its save waits (the disk is
// full); during a hold a copy opened anew sets the value again and is
// written, and then the data folder moves behind a symlink. The end of the
// hold writes the held save at the folder's new place, and the value of
// the newer save stays: what is known of the file moved with its waiting
// save, also for a file whose texts are not remembered (one of the
// program's own), found by no name it was read by.
TEST_F(SaveRetryTest, AHeldSaveFollowsTheMovedFolderAndKeepsTheNewerValue) {
  struct Restore {
    ~Restore() { RememberTextsOnlyIn({}); }
  } restore;
  for (const bool remembered : {true, false}) {
    SCOPED_TRACE(remembered ? "a file of the data folder" : "a file not remembered");
    RememberTextsOnlyIn(remembered ? std::string() : (folder_ / "elsewhere").string());
    const fs::path root = folder_ / (remembered ? "remembered" : "not");
    const fs::path data = root / "data";
    const fs::path moved = root / "moved";
    fs::create_directories(data);
    const std::string file = (data / "answers.xml").string();
    {
      auto doc = BigDocument(file);
      doc->AddChildWithText("v", "0");
      ASSERT_TRUE(doc->Save("\t"));
    }
    std::optional<test::FileSizeLimit> full;
    std::promise<void> full_now;
    std::promise<void> waits;
    std::promise<void> held;
    std::promise<void> saved_again;
    std::thread other([&] {
      auto doc = TXmlFile::CreateFromFile(file, false);
      full_now.get_future().wait();
      doc->FindNode("v", false)->SetText("1");
      EXPECT_FALSE(doc->Save("\t"));
      waits.set_value();
      held.get_future().wait();
      doc.reset();
      doc = TXmlFile::CreateFromFile(file, false);
      doc->FindNode("v", false)->SetText("2");
      EXPECT_TRUE(doc->Save("\t"));
      saved_again.set_value();
    });
    full.emplace(100000);
    full_now.set_value();
    waits.get_future().wait();
    HoldSaves(data.string(), {});
    full.reset();
    held.set_value();
    saved_again.get_future().wait();
    other.join();
    fs::rename(data, moved);
    fs::create_directory_symlink(moved, data);
    EXPECT_TRUE(ReleaseSaves().empty());
    EXPECT_TRUE(FailingSaves().empty());
    EXPECT_TRUE(fs::is_symlink(data)) << "written at the old place";
    auto now = TXmlFile::CreateFromFile((moved / "answers.xml").string(), false);
    EXPECT_EQ(now->GetPathText("v"), "2");
  }
}

// A save held during a hold that cannot be written when the hold ends waits
// in the list, failing, with its reason: named among the failing saves,
// tried again by the timer and written (or put beside the file, when it
// cannot be merged) within a minute of room; open or closed.
TEST_F(SaveRetryTest, AHeldSaveThatCannotBeWrittenAtTheReleaseIsRetriedAndNamed) {
  const THeldSaveMerge cannot_merge = [](const std::string&, TXMLNode&, const std::string&,
                                         const std::string&,
                                         const TLostPlaces&) { return std::string(); };
  struct Case {
    const char* name;
    bool closed;
    bool merged;
  };
  const Case cases[] = {
      {"open, merged", false, true},
      {"closed, merged", true, true},
      {"open, not merged", false, false},
      {"closed, not merged", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / (std::string("case ") + c.name);
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    auto doc = BigDocument(file);
    int retry_calls = 0;
    SetSaveRetryHook([&retry_calls] { ++retry_calls; });
    HoldSaves(folder.string(), c.merged ? THeldSaveMerge() : cannot_merge);
    doc->AddChild("mine");
    EXPECT_TRUE(doc->Save("\t")) << "held";
    std::thread([&] {
      auto other = TXmlFile::CreateFromFile(file, false);
      other->AddChild("theirs");
      EXPECT_TRUE(other->Save("\t"));
    }).join();
    if (c.closed) doc.reset();
    {
      test::FileSizeLimit full(100000);
      const std::vector<TUnwrittenSave> unwritten = ReleaseSaves();
      ASSERT_EQ(unwritten.size(), 1u);
      EXPECT_EQ(unwritten[0].error, std::errc::file_too_large);
      const std::vector<TFailedSaveNote> failing = FailingSaves();
      ASSERT_EQ(failing.size(), 1u) << "named at the close";
      EXPECT_EQ(failing[0].file, file);
      EXPECT_EQ(failing[0].why, std::errc::file_too_large);
      EXPECT_GT(NextSaveRetry(), GetTickCount64());
      EXPECT_GE(retry_calls, 1) << "the timer is set";
      Run(5000, nullptr);
    }
    Run(60 * 1000, nullptr);
    SetSaveRetryHook({});
    EXPECT_TRUE(FailingSaves().empty());
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<theirs />"), std::string::npos);
    if (c.merged) {
      EXPECT_NE(text.find("<mine />"), std::string::npos) << text;
    } else {
      bool aside = false;
      for (const auto& entry : fs::directory_iterator(folder)) {
        aside = aside || (entry.path().string().ends_with(".unmerged") &&
                          ReadBytes(entry.path()).find("<mine />") != std::string::npos);
      }
      EXPECT_TRUE(aside) << "put beside the file";
    }
  }
}

// The timer hears of every failing save, whatever thread made it, and of a
// new change to a failing document, which brings its next try forward.
TEST_F(SaveRetryTest, TheRetryIsSetFromAnyThreadAndByANewChange) {
  const std::string elsewhere = Path("elsewhere.xml");
  const std::string here = Path("here.xml");
  std::atomic<int> calls = 0;
  SetSaveRetryHook([&calls] { ++calls; });
  auto doc = BigDocument(here);
  {
    test::FileSizeLimit full(100000);
    std::thread([&] {
      auto other = BigDocument(elsewhere);
      other->AddChild("answer");
      EXPECT_FALSE(other->Save("\t"));
    }).join();
    EXPECT_GE(calls.load(), 1) << "a failure on another thread";
    doc->AddChild("answer");
    EXPECT_FALSE(doc->Save("\t"));
    Run(40 * 1000, nullptr);  // the pauses grow
    const int64_t far = NextSaveRetry();
    const int before = calls.load();
    doc->AddChild("more");
    doc->SaveLater(1);
    EXPECT_GT(calls.load(), before);
    EXPECT_LT(NextSaveRetry(), far);
    EXPECT_LE(NextSaveRetry(), GetTickCount64() + 1000);
  }
  Run(2000, nullptr);
  EXPECT_NE(ReadBytes(here).find("<more />"), std::string::npos) << "brought forward";
  Run(60 * 1000, nullptr);
  SetSaveRetryHook({});
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_NE(ReadBytes(elsewhere).find("<answer />"), std::string::npos);
}

// A save of a tree given up (the close's own saves, made again as the
// program is torn down) writes nothing and reports nothing while the tree is
// unchanged, so the document closes leaving nothing behind; a change later
// is saved again.
TEST_F(SaveRetryTest, ADroppedTreeIsNotTriedAgainUntilItChanges) {
  const std::string file = Path("dropped.xml");
  auto doc = BigDocument(file);
  const std::string before = ReadBytes(file);
  {
    test::FileSizeLimit full(100000);
    doc->AddChild("dropped");
    EXPECT_FALSE(doc->Save("\t"));
    ASSERT_EQ(DropFailingSaves().size(), 1u);
    const size_t failures = tries_.size();
    doc->Save("\t");
    EXPECT_EQ(tries_.size(), failures) << "no new failure reported";
    EXPECT_FALSE(doc->SaveFailing());
    EXPECT_EQ(doc->PendingSave, 0);
    EXPECT_EQ(Count("Could not save " + file), 1u);
  }
  doc->Save("\t");
  EXPECT_EQ(ReadBytes(file), before) << "room again, but the learner gave it up";

  doc->AddChild("later");
  EXPECT_TRUE(doc->Save("\t"));
  EXPECT_NE(ReadBytes(file).find("<later />"), std::string::npos);

  auto closed = BigDocument(Path("closed.xml"));
  {
    test::FileSizeLimit full(100000);
    closed->AddChild("dropped");
    EXPECT_FALSE(closed->Save("\t"));
    DropFailingSaves();
    closed->Save("\t");
    closed.reset();
  }
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_EQ(Count("Closed "), 0u);
}

// The texts of the saves put beside files in Folder.
std::vector<std::string> PutAsideTexts(const fs::path& folder) {
  std::vector<std::string> texts;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().string().ends_with(".unmerged")) texts.push_back(ReadBytes(entry.path()));
  }
  std::sort(texts.begin(), texts.end());
  return texts;
}

const THeldSaveMerge kCannotMerge = [](const std::string&, TXMLNode&, const std::string&,
                                       const std::string&,
                                       const TLostPlaces&) { return std::string(); };

// Saves that cannot be merged, put aside within one second, each keep a file
// of their own: none is written over another, nor over anything else there.
TEST_F(SaveRetryTest, EachSavePutAsideKeepsAFileOfItsOwn) {
  const std::string file = Path("answers.xml");
  auto doc = TXmlFile::CreateFromFile(file, true);
  doc->SetSaveMerge(kCannotMerge);
  WriteBytes(file + "." + FormatYMDHNS("") + ".unmerged", "not ours");
  std::vector<std::string> trees = {"not ours"};
  for (const char* line : {"first", "second", "third"}) {
    SCOPED_TRACE(line);
    doc->AddChild(line);
    auto other = TXmlFile::CreateFromFile(file, false);
    other->AddChild(std::string("theirs_") + line);
    ASSERT_TRUE(other->Save("\t"));
    trees.push_back(doc->FormatXml("\t"));
    EXPECT_TRUE(doc->Save("\t")) << "put aside; the file keeps the other save";
    EXPECT_NE(ReadBytes(file).find(std::string("<theirs_") + line + " />"), std::string::npos);
  }
  std::sort(trees.begin(), trees.end());
  EXPECT_EQ(PutAsideTexts(folder_), trees);
}

// A save that can be neither merged nor put aside (the disk is full) waits
// with its own text and base, and a newer save joins it there: saved twice
// during a hold, also when the page closes before the hold ends, or saved
// during a hold and then by another thread into the held folder; a page
// saved during a hold onto a file changed since it read it waits in the list
// with its own base. Once there is room each is put aside, and nothing the
// learner was told was saved is lost.
TEST_F(SaveRetryTest, ASaveThatCannotBePutAsideWaitsWithItsOwnTextAndBase) {
  enum class Way { HeldTwice, HeldTwiceAndClosed, HeldThenAnotherThread, HeldOntoAChangedFile };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"saved twice during a hold", Way::HeldTwice},
      {"saved twice during a hold, closed", Way::HeldTwiceAndClosed},
      {"held, then another thread's save", Way::HeldThenAnotherThread},
      {"held onto a file changed since it was read", Way::HeldOntoAChangedFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / c.name;
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    auto doc = BigDocument(file);
    ASSERT_TRUE(doc->Save("\t"));
    const auto theirs = [&] {
      std::thread([&] {
        auto other = TXmlFile::CreateFromFile(file, false);
        other->AddChild("theirs");
        EXPECT_TRUE(other->Save("\t"));
      }).join();
    };
    if (c.way == Way::HeldOntoAChangedFile) {
      doc->SetSaveMerge(kCannotMerge);
      theirs();
    }
    HoldSaves(folder.string(), kCannotMerge);
    doc->AddChild("first");
    if (c.way != Way::HeldOntoAChangedFile) {
      EXPECT_TRUE(doc->Save("\t")) << "held";
      theirs();
    }
    {
      test::FileSizeLimit full(100000);
      if (c.way == Way::HeldThenAnotherThread) {
        std::thread([&] {
          auto other = TXmlFile::CreateFromFile(file, false);
          other->AddChild("second");
          EXPECT_FALSE(other->Save("\t"));
        }).join();
      } else {
        doc->AddChild("second");
        EXPECT_TRUE(doc->Save("\t")) << "held";
        if (c.way == Way::HeldTwiceAndClosed) doc.reset();
      }
    }
    ReleaseSaves();
    Run(60 * 1000, doc.get());
    FlushPendingSaves();
    EXPECT_TRUE(FailingSaves().empty());
    EXPECT_NE(ReadBytes(file).find("<theirs />"), std::string::npos) << "the file keeps theirs";
    // Each line is in the file or put beside it.
    std::vector<std::string> kept = PutAsideTexts(folder);
    kept.push_back(ReadBytes(file));
    for (const char* line : {"<first />", "<second />"}) {
      EXPECT_TRUE(std::any_of(kept.begin(), kept.end(), [&](const std::string& text) {
        return text.find(line) != std::string::npos;
      })) << line;
    }
  }
}

// A document that never read its file (its tree set from a text, loaded from
// another file, or saved under the file's name) replaces the file, but the
// save that another copy of the file left waiting is brought onto what it
// writes: the file and the page keep the page's line. A waiting save of the
// replacing document's own gives way.
TEST_F(SaveRetryTest, ATreeThatNeverReadItsFileTakesAnotherCopysWaitingSaveAlong) {
  enum class Way { SetSource, LoadFromAnotherFile, SaveAsTheFile };
  struct Case {
    const char* name;
    Way way;
    bool own_save_waits;  // the replacing document's own save waits, no other
  };
  const Case cases[] = {
      {"tree set from a text", Way::SetSource, false},
      {"loaded from another file", Way::LoadFromAnotherFile, false},
      {"saved under the file's name", Way::SaveAsTheFile, false},
      {"tree set from a text, its own save waiting", Way::SetSource, true},
  };
  const std::string blind_text = "<answers>\r\n\t<blind />\r\n</answers>\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / c.name;
    fs::create_directories(folder);
    const std::string file = (folder / "answers.xml").string();
    const std::string elsewhere = (folder / "elsewhere.xml").string();
    WriteBytes(file, "<answers>\r\n\t<old />\r\n</answers>\r\n");
    WriteBytes(elsewhere, blind_text);
    auto page = TXmlFile::CreateFromFile(file, false);
    auto replacing =
        TXmlFile::CreateFromFile(c.way == Way::SaveAsTheFile ? elsewhere : file, false);
    TXmlFile& waiting = c.own_save_waits ? *replacing : *page;
    {
      test::FileSizeLimit full(8);
      waiting.AddChild("mine");
      EXPECT_FALSE(waiting.Save("\t"));
    }
    switch (c.way) {
      case Way::SetSource:
        ASSERT_TRUE(replacing->SetSource(blind_text));
        EXPECT_TRUE(replacing->Save("\t"));
        break;
      case Way::LoadFromAnotherFile:
        ASSERT_TRUE(replacing->LoadFromFile(elsewhere));
        EXPECT_TRUE(replacing->Save("\t"));
        break;
      case Way::SaveAsTheFile:
        EXPECT_TRUE(replacing->SaveAs(file, true));
        break;
    }
    EXPECT_TRUE(FailingSaves().empty());
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<blind />"), std::string::npos) << text;
    if (c.own_save_waits) {
      EXPECT_EQ(text.find("<mine />"), std::string::npos) << "replaced by its own document";
    } else {
      EXPECT_NE(text.find("<mine />"), std::string::npos) << text;
      EXPECT_NE(page->FindNode("mine", false), nullptr) << "the page keeps its line";
    }
    Run(60 * 1000, page.get());
    EXPECT_EQ(ReadBytes(file), text) << "nothing waits to write over it";
  }
}

// Saves of one file made through two paths, before and after its folder
// became a symlink, wait as one: the file is named once among the failing
// saves, and once there is room both lines are written and nothing waits. A
// copy without changes opened before the folder changed reads what was
// written.
TEST_F(SaveRetryTest, SavesOfOneFileThroughTwoPathsWaitAsOne) {
  const fs::path data = folder_ / "data";
  const fs::path moved = folder_ / "moved";
  fs::create_directories(data);
  auto first = BigDocument((data / "answers.xml").string());
  EXPECT_TRUE(first->Save("\t"));
  auto reader = TXmlFile::CreateFromFile((data / "answers.xml").string(), false);
  std::unique_ptr<TXmlFile> second;
  {
    test::FileSizeLimit full(100000);
    first->AddChild("first");
    EXPECT_FALSE(first->Save("\t"));
    fs::rename(data, moved);
    fs::create_directory_symlink(moved, data);
    second = TXmlFile::CreateFromFile((moved / "answers.xml").string(), false);
    second->AddChild("second");
    EXPECT_FALSE(second->Save("\t"));
    EXPECT_EQ(FailingSaves().size(), 1u);
  }
  Run(5000, nullptr);
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_FALSE(first->SaveFailing());
  EXPECT_FALSE(second->SaveFailing());
  const std::string text = ReadBytes(moved / "answers.xml");
  EXPECT_NE(text.find("<first />"), std::string::npos);
  EXPECT_NE(text.find("<second />"), std::string::npos);
  EXPECT_NE(reader->FindNode("second", false), nullptr) << "read again after the write";
}

// The data folder is moved away or copied and removed, and a symlink put in
// its place, while a save of one of its files waits (its document open or
// closed): the waiting save still names that file. A hold of the folder
// (which cannot write it first: the disk is still full) covers it, so the
// retry writes nothing while the sync's working copy rewrites the file, and
// at the release it is merged into what the copy wrote.
TEST_F(SaveRetryTest, AWaitingSaveFollowsItsFileWhenTheDataFolderBecomesASymlink) {
  struct Case {
    const char* name;
    void (*replace)(const fs::path& data, const fs::path& moved);
    bool closed;
  };
  const auto move = [](const fs::path& data, const fs::path& moved) { fs::rename(data, moved); };
  const auto copy = [](const fs::path& data, const fs::path& moved) {
    fs::copy(data, moved, fs::copy_options::recursive);
    fs::remove_all(data);
  };
  const Case cases[] = {
      {"moved, closed", move, true},
      {"moved, open", move, false},
      {"copied, closed", copy, true},
      {"copied, open", copy, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = folder_ / c.name / "data";
    fs::create_directories(data);
    const std::string file = (data / "answers.xml").string();
    auto doc = BigDocument(file);
    {
      test::FileSizeLimit full(100000);
      doc->AddChild("mine");
      EXPECT_FALSE(doc->Save("\t"));
      if (c.closed) doc.reset();
    }
    c.replace(data, folder_ / c.name / "moved");
    fs::create_directory_symlink(folder_ / c.name / "moved", data);

    {
      test::FileSizeLimit still_full(100000);
      HoldSaves(data.string(), {});
    }
    EXPECT_TRUE(FailingSaves().empty()) << "held with its folder";
    std::binary_semaphore opened(0);
    std::binary_semaphore ticked(0);
    std::thread sync([&] {
      auto working = TXmlFile::CreateFromFile(file, false);
      working->KeepsFailedSaves = false;
      opened.release();
      ticked.acquire();
      TXMLNode merged(working->Tag());
      merged.SetSource(working->FormatXml("\t"));
      merged.AddChild("theirs");
      working->SetSourceKeepingBase(merged.FormatXml("\t"));
      EXPECT_TRUE(working->Save("\t"));
    });
    opened.acquire();
    Run(5000, nullptr);
    EXPECT_EQ(ReadBytes(file).find("<mine />"), std::string::npos) << "written during the hold";
    ticked.release();
    sync.join();
    EXPECT_TRUE(ReleaseSaves().empty());
    const std::string text = ReadBytes(file);
    EXPECT_NE(text.find("<mine />"), std::string::npos) << text;
    EXPECT_NE(text.find("<theirs />"), std::string::npos) << text;
    EXPECT_TRUE(FailingSaves().empty());
  }
}

// A save waits on a full disk, its document open or closed, when the
// program deletes its file, alone or with its folder: the save goes with
// the file. Once there is room no retry, flush or close writes it, and an
// open document no longer waits: a new change of it is a new write of all
// it holds, as that of a document whose file was deleted. Removing a link to the folder deletes
// nothing of the file, and a new file the program writes where the file
// was gone is no deletion: there the save waits on and is written.
TEST_F(SaveRetryTest, ASaveWaitingForAFileTheProgramDeletesGoesWithTheFile) {
  enum class Outcome { kDropped, kWritten, kMergedIntoTheNewFile };
  struct Case {
    const char* name;
    void (*remove)(const fs::path& folder);
    Outcome outcome;
    // What is not there afterwards, below the case's folder; nil: nothing.
    const char* gone;
  };
  const Case cases[] = {
      {"the file deleted",
       [](const fs::path& f) { EXPECT_TRUE(DeleteFileIfExists((f / "d/answers.xml").string())); },
       Outcome::kDropped, "d/answers.xml"},
      {"its folder deleted with everything in it",
       [](const fs::path& f) { EXPECT_FALSE(DeleteFolderTree((f / "d/").string())); },
       Outcome::kDropped, "d"},
      {"its folder emptied and removed",
       [](const fs::path& f) { DeleteFolder((f / "d").string()); }, Outcome::kDropped, "d"},
      {"the folder above deleted",
       [](const fs::path& f) { EXPECT_FALSE(DeleteFolderTree(f.string())); }, Outcome::kDropped,
       "."},
      {"a link to its folder removed",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         EXPECT_FALSE(DeleteFolderTree((f / "link").string()));
       },
       Outcome::kWritten, "link"},
      {"a link to its folder removed, named with a trailing '/'",
       [](const fs::path& f) {
         fs::create_directory_symlink(f / "d", f / "link");
         EXPECT_FALSE(DeleteFolderTree((f / "link").string() + "/"));
       },
       Outcome::kWritten, "link"},
      {"removed by another program, then a new file written there",
       [](const fs::path& f) {
         const std::string file = (f / "d/answers.xml").string();
         fs::remove(file);
         ForgetKnownFiles(CanonicalPath(file));
         WriteBytes(file, "<answers>\r\n\t<theirs />\r\n</answers>\r\n");
       },
       Outcome::kMergedIntoTheNewFile, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (closed ? ", closed" : ", open"));
      const fs::path folder = folder_ / std::to_string(++n);
      fs::create_directories(folder / "d");
      const std::string file = (folder / "d/answers.xml").string();
      auto doc = BigDocument(file);
      {
        test::FileSizeLimit full(100000);
        doc->AddChild("answer");
        EXPECT_FALSE(doc->Save("\t"));
        if (closed) doc.reset();
        ASSERT_EQ(FailingSaves().size(), 1u);
        c.remove(folder);
      }
      Run(2 * 60 * 1000, doc.get());
      EXPECT_TRUE(FailingSaves().empty());
      EXPECT_EQ(NextSaveRetry(), 0);
      if (doc != nullptr) {
        EXPECT_FALSE(doc->SaveFailing());
        EXPECT_EQ(doc->PendingSave, 0);
      }
      EXPECT_TRUE(FlushPendingSaves().empty());
      if (c.gone != nullptr) {
        EXPECT_FALSE(fs::exists(folder / c.gone)) << "made again by a save";
      }
      const std::string text = fs::exists(file) ? ReadBytes(file) : std::string();
      EXPECT_EQ(text.find("<answer />") != std::string::npos, c.outcome != Outcome::kDropped);
      EXPECT_EQ(text.find("<theirs />") != std::string::npos,
                c.outcome == Outcome::kMergedIntoTheNewFile);
      if (doc != nullptr && c.outcome == Outcome::kDropped) {
        // A new change of the open document is a new write of all it holds.
        doc->AddChild("later");
        EXPECT_TRUE(doc->Save("\t"));
        const std::string written = ReadBytes(file);
        EXPECT_NE(written.find("<answer />"), std::string::npos);
        EXPECT_NE(written.find("<later />"), std::string::npos);
      }
    }
  }
}

// A save of a new file waits on a full disk, the file not yet on disk,
// when the program deletes the file by its name or its folder: the save goes
// with them, and neither is made again once there is room. A folder only
// emptied of its files stays, and so does the save.
TEST_F(SaveRetryTest, ASaveOfAFileNotYetOnDiskGoesWithItsDeletedFileOrFolder) {
  struct Case {
    const char* name;
    void (*remove)(const std::string& folder);
    bool dropped;
    // The folder and its other file stay: the program deleted only the file.
    bool others_stay = false;
  };
  const Case cases[] = {
      {"the file deleted by its name, nothing there to remove",
       [](const std::string& d) { EXPECT_TRUE(DeleteFileIfExists(d + "/new.xml")); }, true, true},
      {"the folder emptied and removed", [](const std::string& d) { DeleteFolder(d); }, true},
      {"the folder emptied and removed, named with a trailing '/'",
       [](const std::string& d) { DeleteFolder(d + "/"); }, true},
      {"the folder deleted with everything in it",
       [](const std::string& d) { EXPECT_FALSE(DeleteFolderTree(d)); }, true},
      {"the folder emptied of its files and kept",
       [](const std::string& d) { DeleteFolder(d, {}, true, true, false); }, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    for (const bool closed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (closed ? ", closed" : ", open"));
      const fs::path folder = folder_ / std::to_string(++n) / "d";
      fs::create_directories(folder);
      WriteBytes(folder / "other.xml", "<other />\r\n");
      const std::string file = (folder / "new.xml").string();
      auto doc = TXmlFile::CreateFromFile(file, false);
      doc->AddChild("text")->SetTextA(std::string(150000, 'a'));
      {
        test::FileSizeLimit full(100000);
        EXPECT_FALSE(doc->Save("\t"));
        ASSERT_FALSE(fs::exists(file));
        if (closed) doc.reset();
        ASSERT_EQ(FailingSaves().size(), 1u);
        c.remove(folder.string());
      }
      Run(2 * 60 * 1000, doc.get());
      EXPECT_TRUE(FlushPendingSaves().empty());
      doc.reset();
      EXPECT_TRUE(FlushPendingSaves().empty());
      EXPECT_EQ(fs::exists(folder / "other.xml"), c.others_stay);
      EXPECT_EQ(fs::exists(file), !c.dropped) << "made again by a save";
      EXPECT_EQ(fs::exists(folder), !c.dropped || c.others_stay) << "made again by a save";
    }
  }
}

// A secret (a file only its user may read) that cannot be written waits in
// the one list as a document's save does: named with its reason, a newer one
// replacing it, its text never logged. Once there is room the retry or the
// close's flush writes it, readable by the user only; given up, forgotten or
// gone with its deleted folder, it is never written, nor its folder made.
TEST_F(SaveRetryTest, ASecretThatCannotBeWrittenWaitsAndIsWrittenOnceThereIsRoom) {
  struct Case {
    const char* name;
    void (*end)(const std::string& file);
    bool written;
  };
  const Case cases[] = {
      {"the retry", [](const std::string&) {}, true},
      {"the close's flush", [](const std::string&) { EXPECT_TRUE(FlushPendingSaves().empty()); },
       true},
      {"given up at the close",
       [](const std::string& file) { EXPECT_EQ(DropFailingSaves().size(), 1u) << file; }, false},
      {"forgotten", [](const std::string& file) { ForgetPrivateSave(file); }, false},
      {"its folder deleted",
       [](const std::string& file) {
         EXPECT_FALSE(DeleteFolderTree(fs::path(file).parent_path().string()));
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = folder_ / std::to_string(++n);
    const std::string file = (folder / "secret").string();
    fs::create_directories(folder);
    tries_.clear();
    {
      test::FileSizeLimit full(4);
      EXPECT_FALSE(SavePrivateText(file, "older-secret"));
      EXPECT_FALSE(SavePrivateText(file, "newer-secret"));
      const std::vector<TFailedSaveNote> failing = FailingSaves();
      ASSERT_EQ(failing.size(), 1u);
      EXPECT_EQ(failing[0].file, file);
      EXPECT_EQ(failing[0].why, std::errc::file_too_large);
      EXPECT_EQ(WaitingPrivateText(file), "newer-secret");
      EXPECT_NE(NextSaveRetry(), 0);
      Run(60 * 1000, nullptr);
      EXPECT_FALSE(fs::exists(file));
      EXPECT_GT(tries_.size(), 2u) << "tried again while the disk is full";
    }
    c.end(file);
    Run(2 * 60 * 1000, nullptr);
    EXPECT_TRUE(FailingSaves().empty());
    EXPECT_EQ(WaitingPrivateText(file), std::nullopt);
    EXPECT_EQ(NextSaveRetry(), 0);
    if (c.written) {
      EXPECT_EQ(ReadBytes(file), "newer-secret");
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                fs::perms::owner_read | fs::perms::owner_write);
    } else {
      EXPECT_FALSE(fs::exists(file)) << "written after all";
      if (std::string(c.name) == "its folder deleted") EXPECT_FALSE(fs::exists(folder));
    }
  }
  EXPECT_EQ(Log().find("-secret"), std::string::npos) << Log();
  EXPECT_NE(Log().find("Saved " + (folder_ / "1" / "secret").string() + " again"),
            std::string::npos);
}

// A delayed save armed before the program deletes its file, alone or
// asked for while a save of the file waits on a full disk, goes with the
// file: no tick, flush or close writes the erased document again, nor makes
// its folder again. A change made after the deletion is a new write.
TEST_F(SaveRetryTest, ADelayedSaveGoesWithTheFileTheProgramDeletes) {
  struct Removal {
    const char* name;
    void (*remove)(const fs::path& folder);
    const char* gone;
  };
  const Removal removals[] = {
      {"the file deleted",
       [](const fs::path& f) { EXPECT_TRUE(DeleteFileIfExists((f / "d/answers.xml").string())); },
       "d/answers.xml"},
      {"its folder deleted with everything in it",
       [](const fs::path& f) { EXPECT_FALSE(DeleteFolderTree((f / "d/").string())); }, "d"},
      {"its folder emptied and removed",
       [](const fs::path& f) { DeleteFolder((f / "d").string()); }, "d"},
  };
  enum class Delay { kArmedAlone, kAskedWhileASaveWaits };
  int n = 0;
  for (const Removal& r : removals) {
    for (const Delay delay : {Delay::kArmedAlone, Delay::kAskedWhileASaveWaits}) {
      SCOPED_TRACE(std::string(r.name) +
                   (delay == Delay::kArmedAlone ? ", armed alone" : ", asked while a save waits"));
      const fs::path folder = folder_ / std::to_string(++n);
      fs::create_directories(folder / "d");
      const std::string file = (folder / "d/answers.xml").string();
      auto doc = BigDocument(file);
      {
        std::optional<test::FileSizeLimit> full;
        if (delay == Delay::kAskedWhileASaveWaits) {
          full.emplace(100000);
          doc->AddChild("answer");
          EXPECT_FALSE(doc->Save("\t"));
        }
        doc->AddChild("later");
        doc->SaveLater(5);
        ASSERT_NE(doc->PendingSave, 0);
        r.remove(folder);
      }
      EXPECT_FALSE(fs::exists(folder / r.gone));
      Run(2 * 60 * 1000, doc.get());
      EXPECT_EQ(doc->PendingSave, 0);
      EXPECT_TRUE(FlushPendingSaves().empty());
      EXPECT_FALSE(fs::exists(folder / r.gone)) << "written again";
      // The sync's hold writes the open pages of the folder first: not a
      // page whose file was deleted and that asked for no save since.
      HoldSaves(folder.string(), {});
      EXPECT_TRUE(ReleaseSaves().empty());
      EXPECT_FALSE(fs::exists(folder / r.gone)) << "written again by the sync's hold";
      // A change after the deletion is a new write of all the page holds.
      doc->AddChild("after");
      doc->SaveLater(5);
      Run(6000, doc.get());
      const std::string text = fs::exists(file) ? ReadBytes(file) : std::string();
      EXPECT_NE(text.find("<after />"), std::string::npos);
      EXPECT_NE(text.find("<later />"), std::string::npos);
      doc.reset();
      fs::remove_all(folder / "d");
      EXPECT_TRUE(FlushPendingSaves().empty());
      EXPECT_FALSE(fs::exists(folder / r.gone)) << "written again at the close";
    }
  }
}

// A page bound to a file the program deletes is found by the file's name
// and path, however it named the file: when it opened it before there was
// one (not on disk yet, or written by another page meanwhile), or through a
// folder that then moved and left a link in its place. The sync's writing
// of the folder's open pages then passes it; a page of another file there
// is written.
TEST_F(SaveRetryTest, APageOfAFileTheProgramDeletesIsPassedByTheSyncsHold) {
  enum class Way { kNotOnDisk, kWrittenByAnother, kFolderMoved };
  int n = 0;
  for (const Way way : {Way::kNotOnDisk, Way::kWrittenByAnother, Way::kFolderMoved}) {
    SCOPED_TRACE(way == Way::kNotOnDisk          ? "not on disk"
                 : way == Way::kWrittenByAnother ? "written by another page"
                                                 : "read before its folder moved");
    const fs::path place = folder_ / std::to_string(++n) / "d";
    fs::create_directories(place);
    const std::string file = (place / "answers.xml").string();
    if (way == Way::kFolderMoved) WriteBytes(file, "<answers />\r\n");
    TXmlFile page("answers");
    ASSERT_TRUE(page.Open(file, false));
    page.AddChild("answer");
    TXmlFile beside("other");
    ASSERT_TRUE(beside.Open((place / "other.xml").string(), false));
    beside.AddChild("value");
    fs::path folder = place;
    if (way == Way::kWrittenByAnother) {
      auto writer = TXmlFile::CreateFromFile(file, false);
      writer->AddChild("written");
      ASSERT_TRUE(writer->Save("\t"));
    } else if (way == Way::kFolderMoved) {
      folder = place.parent_path() / "moved";
      fs::rename(place, folder);
      fs::create_directory_symlink(folder, place);
    }
    EXPECT_TRUE(DeleteFileIfExists((folder / "answers.xml").string()));
    HoldSaves(folder.string(), {});
    EXPECT_TRUE(ReleaseSaves().empty());
    EXPECT_FALSE(fs::exists(folder / "answers.xml")) << "written again by the sync's hold";
    EXPECT_TRUE(fs::exists(folder / "other.xml"));
  }
}

// A page that read its file before the data folder moved behind a link
// still names the file by its old path. A deletion forgets the move with
// the folder; a delayed save the page asks for afterwards still goes with
// the folder's next deletion.
TEST_F(SaveRetryTest, APageNamedBeforeAFolderMoveLosesItsSaveToEachDeletion) {
  const fs::path place = folder_ / "data";
  const fs::path moved = folder_ / "moved";
  fs::create_directories(place);
  const std::string file = (place / "answers.xml").string();
  auto doc = BigDocument(file);
  fs::rename(place, moved);
  fs::create_directory_symlink(moved, place);
  TXmlFile::CreateFromFile(file, true);  // another page finds the move
  for (const char* deletion : {"first", "second"}) {
    SCOPED_TRACE(std::string(deletion) + " deletion");
    doc->AddChild("later");
    doc->SaveLater(5);
    ASSERT_NE(doc->PendingSave, 0);
    EXPECT_FALSE(DeleteFolderTree(moved.string()));
    fs::create_directories(moved);  // the program makes its folder again
    Run(2 * 60 * 1000, doc.get());
    EXPECT_TRUE(FlushPendingSaves().empty());
    EXPECT_FALSE(fs::exists(moved / "answers.xml")) << "written again";
  }
}

// An open copy's waiting save that can no longer be merged into the file
// (another program wrote it meanwhile) is put beside the file at the retry,
// and the copy's newer tree is merged and written; the retry's save ends the
// waiting save it was made for, and nothing of that is read afterwards.
TEST_F(SaveRetryTest, ARetryThatPutsTheWaitingSaveAsideWritesTheCopysTree) {
  const THeldSaveMerge cannot_merge = [](const std::string&, TXMLNode&, const std::string&,
                                         const std::string&,
                                         const TLostPlaces&) { return std::string(); };
  const std::string file = Path("answers.xml");
  auto doc = BigDocument(file);
  doc->SetSaveMerge(cannot_merge);
  {
    test::FileSizeLimit full(100000);
    doc->AddChild("mine");
    EXPECT_FALSE(doc->Save("\t"));
  }
  doc->SetSaveMerge(MergeSavedDocument);
  TXMLNode theirs("answers");
  theirs.SetSource(ReadBytes(file));
  theirs.AddChild("theirs");
  WriteBytes(file, theirs.FormatXml("\t"));
  doc->AddChild("more");
  Run(2000, nullptr);
  EXPECT_TRUE(FailingSaves().empty());
  EXPECT_FALSE(doc->SaveFailing());
  const std::string text = ReadBytes(file);
  EXPECT_NE(text.find("<theirs />"), std::string::npos) << text;
  EXPECT_NE(text.find("<more />"), std::string::npos) << text;
  std::string aside;
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (entry.path().string().ends_with(".unmerged")) aside += ReadBytes(entry.path());
  }
  EXPECT_NE(aside.find("<mine />"), std::string::npos) << "put beside the file";
}

// Two saves of one value wait on a full disk, each in its own copy of the
// data folder; the older copy is then removed and a symlink to the newer
// one left in its place, so that both saves name one file and become one.
// The later change of the value stands, and each save's other change is
// kept; also when the older page saved again meanwhile without a change, as
// a page that closes does: that save brings no newer value.
TEST_F(SaveRetryTest, OfTwoWaitingSavesThatComeToNameOneFileTheOlderGivesWay) {
  for (const bool saved_again : {false, true}) {
    SCOPED_TRACE(saved_again ? "the older page saved again unchanged" : "each page saved once");
    const fs::path data = folder_ / (saved_again ? "data_again" : "data");
    const fs::path copy = folder_ / (saved_again ? "copy_again" : "copy");
    fs::create_directories(data);
    {
      auto doc = TXmlFile::CreateFromFile((data / "config.xml").string(), true);
      doc->AddChildWithText("value", "0");
      ASSERT_TRUE(doc->Save("\t"));
    }
    fs::copy(data, copy, fs::copy_options::recursive);
    {
      test::FileSizeLimit full(16);
      auto older = TXmlFile::CreateFromFile((data / "config.xml").string(), false);
      older->FindNode("value", false)->SetText("1");
      older->AddChild("older");
      ASSERT_FALSE(older->Save("\t"));
      {
        auto newer = TXmlFile::CreateFromFile((copy / "config.xml").string(), false);
        newer->FindNode("value", false)->SetText("2");
        newer->AddChild("newer");
        ASSERT_FALSE(newer->Save("\t"));
      }
      if (saved_again) ASSERT_FALSE(older->Save("\t"));
      ASSERT_EQ(FailingSaves().size(), 2u);
    }
    fs::remove_all(data);
    fs::create_directory_symlink(copy, data);
    EXPECT_TRUE(FlushPendingSaves().empty());
    EXPECT_EQ(TXmlFile::CreateFromFile((data / "config.xml").string(), false)->GetSource(),
              "<config><value>2</value><newer /><older /></config>");
  }
}

}  // namespace
}  // namespace orv
