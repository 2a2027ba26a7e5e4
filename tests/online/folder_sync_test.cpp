#include "online/FolderSync.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TagScanner.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/OrvSyncFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/foundation/xml/merge_rule_cases.h"
#include "tests/online/OnlineTestSupport.h"
#include "tests/support/FileBytes.h"
#include "tests/support/NoteCollector.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Records what a run reports, on the calling thread.
class RecordingReporter : public SyncReporter {
 public:
  std::map<std::string, int> steps;
  std::vector<std::string> errors;
  std::vector<std::string> messages;
  int completed = 0;
  int result = -1;
  int reloads = 0;
  TNewVersionInfo version;

  void ReportStep(const std::string& name) override {
    if (name.empty())
      steps.clear();
    else
      ++steps[name];
  }
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void ReportComplete(int value) override {
    ++completed;
    result = value;
  }
  std::vector<TUnwrittenSave> ReportReload() override {
    ++reloads;
    return {};
  }
  void SetTimestamp(const std::string&) override {}
  void HandleApiReply(const TXMLNode&, const std::string&) override {}
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  TNewVersionInfo GetNewVersionInfo() override { return version; }
  int Step(const std::string& name) const {
    const auto it = steps.find(name);
    return it == steps.end() ? 0 : it->second;
  }
  bool HasErrorContaining(const std::string& text) const {
    for (const auto& e : errors) {
      if (e.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

std::string Doc(const std::string& lines) {
  return "<file><data><timed_logs>" + lines + "</timed_logs></data></file>";
}

std::string CodeOf(const std::string& file) {
  return GetTagText(GetTagText(LoadFileText(file), "sync", ""), "code", "");
}

class FolderSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSyncNodeClasses();
    root_ = TestHome() / ("folder_sync_" + std::to_string(++counter_));
    fs::remove_all(root_);
    key_ = svc_.AddAccount({"U1", "bert", "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1");
  }

  // x.sync as the computers with folders A and B and the service hold it.
  std::map<std::string, std::string> VersionsOfX(const std::string& a, const std::string& b) {
    return {{"A", LoadFileText(a + "x.sync")},
            {"B", LoadFileText(b + "x.sync")},
            {"the service", svc_.Documents(key_).at("x.sync").xml}};
  }

  std::string MakeFolder(const std::string& name) {
    const std::string folder = (root_ / name).string() + "/";
    fs::create_directories(folder);
    return folder;
  }
  std::string Url() const { return svc_.BaseUrl() + "/c/?q7api=1&u=" + key_ + "&p=secret"; }
  int Sync(const std::string& folder, RecordingReporter& reporter) {
    return DoSyncDir(Url(), key_, folder, "*.sync", reporter, limits_);
  }
  int Sync(RecordingReporter& reporter) { return Sync(folder_, reporter); }
  void Write(const std::string& name, const std::string& text, const std::string& folder = {}) {
    const std::string path = (folder.empty() ? folder_ : folder) + name;
    ForceDirectoriesW(ParentFolder(path));
    ASSERT_TRUE(SaveFileText(text, path));
  }
  // The program writes a document that is not on the disk: a new one, its
  // root named after its file.
  static void WriteNew(const std::string& path, const std::string& line) {
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, true);
    file->FindNode("data > timed_logs", true)->SetText(line);
    ASSERT_TRUE(file->Save("\t"));
  }
  // Adds a line to a synced document as the program would.
  void AddLine(const std::string& path, const std::string& line) {
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, false);
    TXMLNode* logs = file->FindNode("data > timed_logs", true);
    logs->SetText(logs->GetText() + "\r\n" + line);
    file->Save("");
  }
  // Syncs this computer, which must report no error, then the other one (its
  // folder Other); afterwards every line of Expected stands in its document
  // on both computers and on the service.
  void SyncBothAndExpectEverywhere(
      const std::string& other, const std::map<std::string, std::vector<std::string>>& expected) {
    RecordingReporter good;
    EXPECT_EQ(Sync(good), 0);
    EXPECT_TRUE(good.errors.empty()) << good.errors.front();
    RecordingReporter last;
    EXPECT_EQ(Sync(other, last), 0);

    const auto stored = svc_.Documents(key_);
    for (const auto& [name, lines] : expected) {
      ASSERT_EQ(stored.count(name), 1u) << name;
      for (const std::string& line : lines) {
        EXPECT_NE(LoadFileText(folder_ + name).find(line), std::string::npos) << name << line;
        EXPECT_NE(LoadFileText(other + name).find(line), std::string::npos) << name << line;
        EXPECT_NE(stored.at(name).xml.find(line), std::string::npos) << name << line;
      }
    }
  }
  std::vector<ServiceRequest> Operations(const std::string& op) const {
    std::vector<ServiceRequest> found;
    for (const auto& r : svc_.Requests()) {
      if (r.Operation() == op) found.push_back(r);
    }
    return found;
  }

  static inline int counter_ = 0;
  TestService svc_;
  ServiceOptionsScope scope_{svc_};
  fs::path root_;
  std::string key_;
  TSyncLimits limits_;
  std::string folder_;
};

TEST_F(FolderSyncTest, AnEmptyFolderAsksFromTheStartAndReceivesDocumentsWithTheirCodes) {
  const std::string code_a = svc_.PutDocument(key_, "a.sync", Doc("1 one"));
  const std::string code_b = svc_.PutDocument(key_, "sub/b.sync", Doc("2 two"));
  RecordingReporter reporter;
  EXPECT_EQ(Sync(reporter), 0);
  const auto updates = Operations("q7_sync_update");
  ASSERT_FALSE(updates.empty());
  EXPECT_EQ(updates[0].Param("code"), "U1@2000");
  EXPECT_EQ(updates[0].Param("version_xml"), "1");
  EXPECT_EQ(CodeOf(folder_ + "a.sync"), code_a);
  EXPECT_EQ(CodeOf(folder_ + "sub/b.sync"), code_b);
  EXPECT_NE(LoadFileText(folder_ + "sub/b.sync").find("2 two"), std::string::npos);
  EXPECT_EQ(reporter.Step("NewFiles"), 2);
  EXPECT_EQ(reporter.completed, 1);
  EXPECT_EQ(reporter.reloads, 1);
  EXPECT_TRUE(reporter.errors.empty());
}

TEST_F(FolderSyncTest, ANewLocalDocumentIsSentWithoutItsRecordAndMarkedWithTheReturnedCode) {
  Write("a.sync", Doc("1 mine"));
  RecordingReporter reporter;
  ASSERT_EQ(Sync(reporter), 0);
  EXPECT_EQ(reporter.Step("NewSent"), 1);
  EXPECT_EQ(reporter.Step("Committed"), 1);
  const auto commits = Operations("q7_sync_commit");
  ASSERT_EQ(commits.size(), 1u);
  EXPECT_EQ(commits[0].Param("code"), "a.sync");
  EXPECT_NE(commits[0].Field("data").find("1 mine"), std::string::npos);
  EXPECT_EQ(commits[0].Field("data").find("<sync"), std::string::npos);
  EXPECT_EQ(CodeOf(folder_ + "a.sync"), svc_.Documents(key_).at("a.sync").code);
  // A second run finds it unchanged.
  RecordingReporter again;
  ASSERT_EQ(Sync(again), 0);
  EXPECT_EQ(again.Step("Unchanged"), 1);
  EXPECT_EQ(Operations("q7_sync_commit").size(), 1u);
}

TEST_F(FolderSyncTest, UnchangedDocumentsAreReplacedAndChangedOnesMergedAndSent) {
  svc_.PutDocument(key_, "same.sync", Doc("1 base"));
  svc_.PutDocument(key_, "edit.sync", Doc("1 base"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  svc_.PutDocument(key_, "same.sync", Doc("1 base\r\n2 remote"));
  svc_.PutDocument(key_, "edit.sync", Doc("1 base\r\n3 remote"));
  AddLine(folder_ + "edit.sync", "4 local");
  RecordingReporter reporter;
  ASSERT_EQ(Sync(reporter), 0);
  EXPECT_EQ(reporter.Step("Updated"), 3);  // twice for same.sync, once for edit.sync
  EXPECT_EQ(reporter.Step("OldFiles"), 2);
  EXPECT_EQ(reporter.Step("Merged"), 1);
  EXPECT_EQ(reporter.Step("Committed"), 1);
  EXPECT_NE(LoadFileText(folder_ + "same.sync").find("2 remote"), std::string::npos);
  const std::string merged = LoadFileText(folder_ + "edit.sync");
  EXPECT_NE(merged.find("3 remote"), std::string::npos);
  EXPECT_NE(merged.find("4 local"), std::string::npos);
  EXPECT_EQ(CodeOf(folder_ + "edit.sync"), svc_.Documents(key_).at("edit.sync").code);
}

// A line the program writes to a document (on a thread of its own) while
// the run that merged the service's version into it waits for its commit is
// kept when the run writes the merge, and the next run sends it.
TEST_F(FolderSyncTest, ALineWrittenWhileTheRunCommitsAMergeIsKept) {
  svc_.PutDocument(key_, "edit.sync", Doc("1 base"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  svc_.PutDocument(key_, "edit.sync", Doc("1 base\r\n2 remote"));
  AddLine(folder_ + "edit.sync", "3 local");
  svc_.ClearRequests();
  svc_.SetHostile("q7_sync_commit", Hostile::Delay(2000), 1);
  std::thread program([&] {
    for (int i = 0; i < 1000 && Operations("q7_sync_commit").empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    AddLine(folder_ + "edit.sync", "4 meanwhile");
  });
  RecordingReporter reporter;
  EXPECT_EQ(Sync(reporter), 0);
  program.join();
  EXPECT_EQ(reporter.Step("Merged"), 1);
  const std::string text = LoadFileText(folder_ + "edit.sync");
  for (const char* line : {"2 remote", "3 local", "4 meanwhile"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " lost from " << text;
  RecordingReporter next;
  EXPECT_EQ(Sync(next), 0);
  EXPECT_NE(svc_.Documents(key_).at("edit.sync").xml.find("4 meanwhile"), std::string::npos);
}

TEST_F(FolderSyncTest, TwoComputersAlternatingEditsEndWithBothEdits) {
  const std::string other = MakeFolder("pc2");
  Write("h.sync", Doc("1 first"));
  RecordingReporter r1, r2, r3, r4;
  ASSERT_EQ(Sync(r1), 0);
  ASSERT_EQ(Sync(other, r2), 0);
  AddLine(other + "h.sync", "2 second");
  ASSERT_EQ(Sync(other, r3), 0);
  AddLine(folder_ + "h.sync", "3 third");
  ASSERT_EQ(Sync(r4), 0);
  RecordingReporter r5;
  ASSERT_EQ(Sync(other, r5), 0);
  for (const std::string& folder : {folder_, other}) {
    const std::string text = LoadFileText(folder + "h.sync");
    for (const char* line : {"1 first", "2 second", "3 third"}) {
      EXPECT_NE(text.find(line), std::string::npos) << folder << " lacks " << line;
    }
  }
}

// A run that the way to the service cuts off at some point, then a good run,
// then the other computer's run: every edit is on both computers and the
// service.
TEST_F(FolderSyncTest, ARunCutOffAnywhereLosesNoEditOnEitherComputer) {
  struct Case {
    std::string point;
    std::string target;
    int pass_first;
  };
  const std::vector<Case> cases = {
      {"before the update", "q7_sync_update", 0},
      {"between update and commit", "q7_sync_commit", 0},
      {"in the middle of the apply phase", "q7_sync_commit", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    key_ = svc_.AddAccount({"", "user" + std::to_string(counter_), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    for (const char* name : {"a.sync", "b.sync", "h.sync"}) Write(name, Doc("1 base"));
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);
    // The other computer edits h and makes n; this one edits a and b.
    AddLine(other + "h.sync", "2 other");
    Write("n.sync", Doc("1 new there"), other);
    RecordingReporter r3;
    ASSERT_EQ(Sync(other, r3), 0);
    AddLine(folder_ + "a.sync", "3 here");
    AddLine(folder_ + "b.sync", "4 here");

    svc_.SetHostile(c.target, Hostile::Refuse(502, c.pass_first), 1);
    RecordingReporter cut;
    EXPECT_EQ(Sync(cut), 502);
    const std::map<std::string, std::vector<std::string>> expected = {
        {"a.sync", {"1 base", "3 here"}},
        {"b.sync", {"1 base", "4 here"}},
        {"h.sync", {"1 base", "2 other"}},
        {"n.sync", {"1 new there"}},
    };
    ASSERT_NO_FATAL_FAILURE(SyncBothAndExpectEverywhere(other, expected));
    svc_.ClearHostile();
  }
}

// A write of a run that fails (a full disk, stood in for by a limit on the
// size of every file written, or a folder standing where the cursor file
// belongs) ends the run unfinished with the file and the reason named. This
// computer then edits again; once the failure is gone the next runs bring
// every edit to both computers and the service.
TEST_F(FolderSyncTest, AFailedWriteEndsTheRunUnfinishedAndNoEditIsLost) {
  const std::string big = std::string(6000, 'x');  // a line beyond the limit
  struct Case {
    std::string write;
    std::string other_edits;  // the other computer adds "2 other" to it
    bool other_big;           // ... with a line beyond the limit
    std::string here_edits;   // this computer adds "3 here" to it before the run
    bool here_big;
    std::string failing;  // the file the failing run names
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"received version", "h.sync", true, "", false, "h.sync", "the file is too large"},
      {"merge result", "h.sync", true, "h.sync", false, "h.sync", "the file is too large"},
      {"commit mark", "b.sync", false, "a.sync", true, "a.sync", "the file is too large"},
      {"new received document", "n.sync", true, "", false, "n.sync", "the file is too large"},
      {"cursor file", "h.sync", false, "b.sync", false, "sync_state.xml",
       std::make_error_code(std::errc::is_a_directory).message()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    key_ = svc_.AddAccount({"", "writer" + std::to_string(counter_), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    std::map<std::string, std::vector<std::string>> expected;
    for (const char* name : {"a.sync", "b.sync", "h.sync"}) {
      Write(name, Doc("1 base"));
      expected[name].push_back("1 base");
    }
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);
    const std::string other_line = "2 other" + (c.other_big ? " " + big : "");
    if (fs::exists(other + c.other_edits))
      AddLine(other + c.other_edits, other_line);
    else
      Write(c.other_edits, Doc(other_line), other);
    expected[c.other_edits].push_back("2 other");
    RecordingReporter r3;
    ASSERT_EQ(Sync(other, r3), 0);
    if (!c.here_edits.empty()) {
      AddLine(folder_ + c.here_edits, "3 here" + (c.here_big ? " " + big : ""));
      expected[c.here_edits].push_back("3 here");
    }

    RecordingReporter failed;
    {
      const std::string cursor_file = folder_ + "sync_state.xml";
      const bool block_cursor = c.failing == "sync_state.xml";
      if (block_cursor) {
        fs::remove(cursor_file);
        fs::create_directories(cursor_file + "/blocked");
      }
      FileSizeLimit limit(block_cursor ? RLIM_INFINITY : 4096);
      EXPECT_EQ(Sync(failed), kSyncOwnFailure);
      if (block_cursor) fs::remove_all(cursor_file);
    }
    EXPECT_EQ(failed.completed, 1);
    EXPECT_TRUE(failed.HasErrorContaining("Could not write " + c.failing + ": " + c.reason))
        << (failed.errors.empty() ? "no error" : failed.errors.front());

    AddLine(folder_ + "h.sync", "4 after");
    expected["h.sync"].push_back("4 after");
    ASSERT_NO_FATAL_FAILURE(SyncBothAndExpectEverywhere(other, expected));
  }
}

// A damaged document in the synced folder is read as the program reads its
// documents: before anything of it is written its original is kept aside and
// the learner told, and nothing of it is sent in that run (the learner may
// still restore the original); a version another computer sent meanwhile is
// merged in. One whose original cannot be kept aside (a folder stands where
// the copy goes) is left byte for byte and not sent, and the run says it did
// not finish. Once kept aside, the next runs bring what could be read, and
// every other edit, to both computers and the service.
TEST_F(FolderSyncTest, ADamagedDocumentIsKeptAsideToldAndNotSent) {
  struct Case {
    const char* name;
    bool other_sent_a_version;
    bool copy_blocked;
  };
  const Case cases[] = {
      {"kept aside", false, false},
      {"kept aside, another version received", true, false},
      {"not kept aside", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "damaged" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    Write("a.sync", Doc("1 base"));
    Write("b.sync", Doc("1 base"));
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);
    std::map<std::string, std::vector<std::string>> expected = {{"a.sync", {"1 base", "3 here"}},
                                                                {"b.sync", {"1 base", "4 here"}}};
    if (c.other_sent_a_version) {
      AddLine(other + "a.sync", "2 other");
      RecordingReporter r3;
      ASSERT_EQ(Sync(other, r3), 0);
      expected["a.sync"].push_back("2 other");
    }
    // Cut off after the learner's last line: the record of the last sync is
    // gone with the end of the file.
    const std::string a = folder_ + "a.sync";
    const std::string damaged =
        "<file>\r\n\t<data>\r\n\t\t<timed_logs>1 base\r\n3 here</timed_logs>\r\n\t</data>\r\n\t<sy";
    Write("a.sync", damaged);
    AddLine(folder_ + "b.sync", "4 here");
    if (c.copy_blocked) fs::create_directories(a + ".~bad/blocked");
    const std::string sent_before = svc_.Documents(key_).at("a.sync").xml;

    test::NoteCollector told;
    RecordingReporter run;
    const int result = Sync(run);
    EXPECT_EQ(svc_.Documents(key_).at("a.sync").xml, sent_before) << "nothing of it was sent";
    if (c.copy_blocked) {
      EXPECT_EQ(result, kSyncOwnFailure);
      EXPECT_TRUE(run.HasErrorContaining(
          "a.sync could not be read whole and was left as it is; it was not sent"));
      EXPECT_EQ(LoadFileText(a), damaged);
      EXPECT_TRUE(told.notes.empty());
      fs::remove_all(a + ".~bad");
      RecordingReporter unblocked;
      EXPECT_EQ(Sync(unblocked), 0);
    } else {
      EXPECT_EQ(result, kSyncOk);
      EXPECT_TRUE(run.HasErrorContaining("a.sync was damaged and was not sent"));
    }
    EXPECT_EQ(run.Step("Committed"), 1) << "b.sync went";
    EXPECT_EQ(LoadFileText(a + ".~bad"), damaged);
    ASSERT_EQ(told.notes.size(), 1u);
    EXPECT_EQ(told.notes[0].file, a);
    EXPECT_EQ(told.notes[0].copy, a + ".~bad");
    EXPECT_TRUE(told.notes[0].synced);
    TXMLNode kept("~");
    ASSERT_TRUE(kept.SetSource(LoadFileText(a)));
    for (const std::string& line : expected["a.sync"])
      EXPECT_NE(kept.GetPathText("data > timed_logs").find(line), std::string::npos) << line;

    ASSERT_NO_FATAL_FAILURE(SyncBothAndExpectEverywhere(other, expected));
    EXPECT_EQ(told.notes.size(), 1u) << "told once";
  }
}

// A synced list of thirty lines, cut inside its twentieth line on one
// computer, is repaired (by the sync's own read, or by the program when it
// opens the document) to what could be read. The repaired document is never
// sent as the newer whole: the service keeps every line after each of this
// computer's next two runs, and then both computers and the service hold
// every line once, with what the learner added after the repair, and no
// piece of the cut line.
TEST_F(FolderSyncTest, ARepairedDocumentGetsBackWhatTheDamageCutAndCutsNoOtherCopy) {
  struct Case {
    const char* name;
    bool repaired_by_the_program;
    bool record_before_the_list;  // the code of the last sync survives the cut
    bool line_added_after;
  };
  const Case cases[] = {
      {"found by the sync", false, false, false},
      {"found by the sync, its record kept", false, true, false},
      {"repaired by the program", true, false, false},
      {"repaired by the program, its record kept, a line added", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "repaired" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i)
      lines.push_back((i < 10 ? "0" : "") + std::to_string(i) + " line of practice");
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    Write("a.sync", Doc(text));
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);

    const std::string a = folder_ + "a.sync";
    const std::string synced = LoadFileText(a);
    const size_t cut = synced.find("20 line") + 5;
    std::string damaged = synced.substr(0, cut);
    if (c.record_before_the_list) {
      const std::string list = damaged.substr(damaged.find("<data>"));
      damaged = "<file>\r\n\t<sync>" + GetTagText(synced, "sync", "") + "</sync>\r\n\t" + list;
    }
    Write("a.sync", damaged);
    if (c.repaired_by_the_program) {
      TOrvSyncFile opened(TXmlFile::RootTagFromFileName(a));
      ASSERT_FALSE(OpenRepairing(opened, a, true, {}, "the course").empty());
    }
    std::vector<std::string> expected = lines;
    if (c.line_added_after) {
      AddLine(a, "31 after the repair");
      expected.push_back("31 after the repair");
    }

    for (int run = 1; run <= 2; ++run) {
      RecordingReporter here;
      EXPECT_EQ(Sync(here), 0) << "run " << run;
      const std::string sent = svc_.Documents(key_).at("a.sync").xml;
      for (const std::string& line : lines)
        EXPECT_NE(sent.find(line), std::string::npos) << "run " << run << " cut " << line;
    }
    RecordingReporter there;
    EXPECT_EQ(Sync(other, there), 0);

    TXMLNode service("~");
    ASSERT_TRUE(service.SetSource(svc_.Documents(key_).at("a.sync").xml));
    TXMLNode here_now("~");
    ASSERT_TRUE(here_now.SetSource(LoadFileText(a)));
    TXMLNode there_now("~");
    ASSERT_TRUE(there_now.SetSource(LoadFileText(other + "a.sync")));
    for (TXMLNode* copy : {&here_now, &there_now, &service}) {
      const TXMLNode* list = copy->FindNode("data > timed_logs", false);
      ASSERT_NE(list, nullptr) << copy->GetSource();
      EXPECT_EQ(list->CreateTextList(false), expected) << copy->GetSource();
    }
    EXPECT_EQ(GetTagText(LoadFileText(a), "repaired", ""), "") << "the repair is settled";
  }
}

// A repaired document is cut again, this time in its sync record, before the
// sync that would ask for the service's version; a page that holds the
// document saves a line over the damage. The save keeps the document marked
// repaired wherever the second cut fell, so the next runs merge the
// service's version in: this computer, the other one and the service hold
// every line, with the one the page added and no piece of the cut line.
TEST_F(FolderSyncTest, ASaveOverARepairedDocumentCutInItsRecordKeepsItRepaired) {
  struct Case {
    const char* name;
    bool record_before_the_list;  // its code survives the first cut
    const char* second_cut;       // the second cut falls this far after this
    size_t after;
  };
  const Case cases[] = {
      {"record first, cut inside its code", true, "<code>", 9},
      {"record first, cut inside the repair mark", true, "<repaired>", 4},
      {"record last, cut inside its start tag", false, "<sync>", 3},
      {"record last, cut inside the repair mark", false, "<repaired>", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "recut" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i)
      lines.push_back((i < 10 ? "0" : "") + std::to_string(i) + " line of practice");
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\r\n") + line;
    Write("a.sync", Doc(text));
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);

    const std::string a = folder_ + "a.sync";
    const std::string synced = LoadFileText(a);
    std::string damaged = synced.substr(0, synced.find("20 line") + 5);
    if (c.record_before_the_list) {
      const std::string list = damaged.substr(damaged.find("<data>"));
      damaged = "<file>\r\n\t<sync>" + GetTagText(synced, "sync", "") + "</sync>\r\n\t" + list;
    }
    Write("a.sync", damaged);
    {
      TOrvSyncFile page(TXmlFile::RootTagFromFileName(a));
      ASSERT_FALSE(OpenRepairing(page, a, true, {}, "the course").empty());
      const std::string repaired = LoadFileText(a);
      const size_t at = repaired.find(c.second_cut);
      ASSERT_NE(at, std::string::npos) << repaired;
      Write("a.sync", repaired.substr(0, at + c.after));

      TXMLNode* logs = page.FindNode("data > timed_logs", true);
      logs->SetText(logs->GetText() + "\r\n31 added by the page");
      EXPECT_TRUE(page.Save("\t"));
    }
    std::vector<std::string> expected = lines;
    expected.push_back("31 added by the page");
    EXPECT_TRUE(TXmlFile::CreateFromFile<TOrvSyncFile>(a, false)->IsRepaired()) << LoadFileText(a);

    for (int run = 1; run <= 2; ++run) {
      RecordingReporter here;
      EXPECT_EQ(Sync(here), 0) << "run " << run;
    }
    RecordingReporter there;
    EXPECT_EQ(Sync(other, there), 0);
    TXMLNode service("~");
    ASSERT_TRUE(service.SetSource(svc_.Documents(key_).at("a.sync").xml));
    TXMLNode here_now("~");
    ASSERT_TRUE(here_now.SetSource(LoadFileText(a)));
    TXMLNode there_now("~");
    ASSERT_TRUE(there_now.SetSource(LoadFileText(other + "a.sync")));
    for (TXMLNode* copy : {&here_now, &there_now, &service}) {
      const TXMLNode* list = copy->FindNode("data > timed_logs", false);
      ASSERT_NE(list, nullptr) << copy->GetSource();
      EXPECT_EQ(list->CreateTextList(false), expected) << copy->GetSource();
    }
    EXPECT_EQ(GetTagText(LoadFileText(a), "repaired", ""), "") << "the repair is settled";
  }
}

// A synced history file is cut inside a line of one of its days on this
// computer, and the program repairs it. Only whole lines survive: the
// repaired file holds no piece of the line the cut went through, and after
// the syncs this computer, the other one and the service hold every line of
// the day whole and nothing else.
TEST_F(FolderSyncTest, ACutInsideADaysLineLeavesNoPieceOfItAnywhere) {
  struct Case {
    const char* name;
    std::string section;
    std::vector<std::string> lines;  // the day's
    std::string cut_after;           // the cut falls right after this
  };
  const Case cases[] = {
      {"the one line of an activity day", "activity", {"231313=17"}, ">23131"},
      {"the last line of an activity day", "activity", {"090000=300", "231313=17"}, "2313"},
      {"the last line of a history day", "history", {"120000=Q1", "231313=Q3A1"}, "231313=Q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "days" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    std::string text;
    for (const std::string& line : c.lines) text += (text.empty() ? "" : "\n") + line;
    Write("h.sync",
          "<h><" + c.section + "><D20231216>" + text + "</D20231216></" + c.section + "></h>");
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);

    const std::string h = folder_ + "h.sync";
    const std::string synced = LoadFileText(h);
    const size_t at = synced.find(c.cut_after);
    ASSERT_NE(at, std::string::npos) << synced;
    // The program starts anew: it knows no whole text of the file that could
    // give the cut line back, only what the cut left.
    ForgetWholeTexts();
    Write("h.sync", synced.substr(0, at + c.cut_after.size()));
    const std::string day = c.section + " > D20231216";
    {
      TOrvSyncFile program(TXmlFile::RootTagFromFileName(h));
      ASSERT_FALSE(OpenRepairing(program, h, true, {}, "the course").empty());
      const std::vector<std::string> whole(c.lines.begin(), c.lines.end() - 1);
      EXPECT_EQ(program.FindNode(day, true)->CreateTextList(false), whole) << "on this computer";
    }

    for (int round = 0; round < 2; ++round) {
      RecordingReporter here, there;
      EXPECT_EQ(Sync(here), 0);
      EXPECT_EQ(Sync(other, there), 0);
    }
    const std::pair<const char*, std::string> copies[] = {
        {"this computer", LoadFileText(h)},
        {"the other computer", LoadFileText(other + "h.sync")},
        {"the service", svc_.Documents(key_).at("h.sync").xml}};
    for (const auto& [where, copy] : copies) {
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(copy)) << where;
      const TXMLNode* kept = read.FindNode(day, false);
      ASSERT_NE(kept, nullptr) << where << "\n" << copy;
      EXPECT_EQ(kept->CreateTextList(false), c.lines) << where;
    }
  }
}

// The history "ear_trainer" of the computer whose data folder is Folder, as
// the program holds it while it runs: read at the start (a damaged file is
// repaired), each answer written a second after the last, every line added
// put into Added.
class RunningHistory {
 public:
  RunningHistory(const std::string& folder, ManualClock& clock, std::vector<std::string>& added)
      : folder_(folder), clock_(clock) {
    SetUserHistoryFolderHook([folder] { return folder + "history/"; });
    history_.Reload({});
    history_.OnEntry = [&added](const std::string& line) { added.push_back(line); };
  }
  ~RunningHistory() { SetUserHistoryFolderHook(nullptr); }
  RunningHistory(const RunningHistory&) = delete;
  RunningHistory& operator=(const RunningHistory&) = delete;

  void Answer(std::initializer_list<const char*> answers) {
    for (const char* answer : answers) {
      clock_.SetNow(clock_.Now() + 1.0 / 86400.0);
      history_.AddEntry(answer, false);
    }
  }
  // The path of its synced file; empty when there is none.
  std::string SyncFile() const {
    for (const auto& entry : fs::directory_iterator(folder_ + "history/ear/ear_trainer")) {
      if (entry.path().extension() == ".sync") return entry.path().string();
    }
    return {};
  }
  TAppHistory& History() { return history_; }

 private:
  std::string folder_;
  ManualClock& clock_;
  TAppHistory history_{"ear_trainer", "1234", 3};
};

// Answers into that history as the program does after a start.
void Answer(const std::string& folder, ManualClock& clock,
            std::initializer_list<const char*> answers, std::vector<std::string>& added) {
  RunningHistory(folder, clock, added).Answer(answers);
}

// The day lines of a history file's text, each with its day in front.
std::multiset<std::string> HistoryLines(const std::string& text) {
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

// A's history holds answers the service lacks, the service answers A lacks.
// A's history file is cut while the program is closed; the program starts,
// repairs it and takes two answers; then both computers sync, twice: A, B
// and the service hold every line the service held, every line the cut left
// and every answer given after the repair, wherever the cut fell. Lines only
// A held and the cut took are in the damaged copy alone.
TEST_F(FolderSyncTest, ARepairedHistoryLosesNoLineOfTheServiceNorAnAnswerGivenSince) {
  struct Cut {
    const char* name;
    std::string before;  // A's file is cut right after the first occurrence
    int extra;           // characters kept beyond it
    size_t kept;         // of the answers only A held
  };
  const Cut cuts[] = {
      {"right after <history>", "<history>", 0, 0},
      {"inside today's day", "=A2", -1, 1},
      {"inside <values>", "<values>", 6, 3},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(cut.name);
    key_ = svc_.AddAccount({"", "history" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    double start = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
    ManualClock clock(start);
    ScopedClock scoped(clock);
    std::vector<std::string> lines;
    std::vector<std::string> only_a;
    const auto sync = [&](const std::string& folder) {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(folder, reporter), 0);
      for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
    };

    Answer(folder_, clock, {"Y1", "Y2", "Y3"}, lines);
    clock.SetNow(start + 1 + 9 / 24.0);
    Answer(folder_, clock, {"T1", "T2", "T3"}, lines);
    {
      SetUserHistoryFolderHook([this] { return folder_ + "history/"; });
      TAppHistory history("ear_trainer", "1234", 3);
      history.Values.SetString("level", "5");
      SetUserHistoryFolderHook(nullptr);
    }
    sync(folder_);
    sync(other);
    Answer(other, clock, {"B1", "B2"}, lines);
    sync(other);
    Answer(folder_, clock, {"A1", "A2", "A3"}, only_a);
    ForgetWholeTexts();  // the program ends

    const auto files = fs::directory_iterator(folder_ + "history/ear/ear_trainer");
    const auto file = std::find_if(fs::begin(files), fs::end(files), [](const auto& entry) {
      return entry.path().extension() == ".sync";
    });
    ASSERT_NE(file, fs::end(files));
    const std::string a = file->path().string();
    const std::string relative = a.substr(folder_.size());
    const std::string whole = LoadFileText(a);
    ASSERT_LT(whole.find("<history>"), whole.find("<values>")) << whole;
    const size_t at = whole.find(cut.before);
    ASSERT_NE(at, std::string::npos) << whole;
    Write(relative, whole.substr(0, at + cut.before.size() + cut.extra));
    lines.insert(lines.end(), only_a.begin(), only_a.begin() + static_cast<ptrdiff_t>(cut.kept));
    Answer(folder_, clock, {"N1", "N2"}, lines);

    for (int round = 0; round < 2; ++round) {
      sync(folder_);
      sync(other);
    }
    const std::multiset<std::string> expected(lines.begin(), lines.end());
    EXPECT_EQ(HistoryLines(LoadFileText(a)), expected) << "A";
    EXPECT_EQ(HistoryLines(LoadFileText(other + relative)), expected) << "B";
    EXPECT_EQ(HistoryLines(svc_.Documents(key_).at(relative).xml), expected) << "the service";
    for (const std::string& folder : {folder_, other}) {
      std::vector<std::string> none;
      SetUserHistoryFolderHook([folder] { return folder + "history/"; });
      TAppHistory history("ear_trainer", "1234", 3);
      history.Reload({});
      EXPECT_EQ(history.GetLineCount(), static_cast<int>(expected.size())) << folder;
      EXPECT_EQ(history.Values.GetString("level"), "5") << folder;
      SetUserHistoryFolderHook(nullptr);
    }
  }
}

// A's program runs: its history answers (not yet synced), its file is cut on
// disk, and it answers again; the sync's read may meet the cut first. After
// both computers sync, every line A's history wrote, the cut took or not, and
// every line of B stands once on A, on B and on the service.
TEST_F(FolderSyncTest, AHistoryCutWhileTheProgramRunsLosesNoLineOnEitherComputer) {
  struct Cut {
    const char* name;
    std::string after;  // A's file is cut right after its last occurrence
    int extra;          // characters kept beyond it
  };
  const Cut cuts[] = {
      {"right after <history>", "<history>", 0},
      {"inside today's last line", "=A3", -1},
      {"inside <values>", "<values>", 6},
  };
  for (const bool sync_first : {false, true}) {
    for (const Cut& cut : cuts) {
      SCOPED_TRACE(std::string(cut.name) + (sync_first ? ", the sync meets it first" : ""));
      key_ =
          svc_.AddAccount({"", "running" + std::to_string(counter_++), "", "", "", "secret", ""});
      folder_ = MakeFolder("pc1_" + key_);
      const std::string other = MakeFolder("pc2_" + key_);
      double start = 0;
      ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
      ManualClock clock(start);
      ScopedClock scoped(clock);
      std::vector<std::string> lines;
      const auto sync = [&](const std::string& folder, bool damage_told = false) {
        RecordingReporter reporter;
        EXPECT_EQ(Sync(folder, reporter), 0);
        if (!damage_told) {
          for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
        }
      };
      Answer(folder_, clock, {"Y1", "Y2", "Y3"}, lines);
      sync(folder_);
      sync(other);
      clock.SetNow(start + 1 + 9 / 24.0);
      Answer(other, clock, {"B1", "B2"}, lines);
      sync(other);

      RunningHistory running(folder_, clock, lines);
      running.Answer({"A1", "A2", "A3"});
      running.History().Values.SetString("level", "5");

      const std::string a = running.SyncFile();
      ASSERT_NE(a, "");
      const std::string relative = a.substr(folder_.size());
      const std::string whole = LoadFileText(a);
      const size_t at = whole.rfind(cut.after);
      ASSERT_NE(at, std::string::npos) << whole;
      test::WriteBytes(a, whole.substr(0, at + cut.after.size() + cut.extra));
      if (sync_first) sync(folder_, true);
      running.Answer({"N1", "N2"});
      SetUserHistoryFolderHook(nullptr);  // it runs on, the syncs name their folders

      for (int round = 0; round < 2; ++round) {
        sync(folder_);
        sync(other);
      }
      const std::multiset<std::string> expected(lines.begin(), lines.end());
      EXPECT_EQ(HistoryLines(LoadFileText(a)), expected) << "A";
      EXPECT_EQ(HistoryLines(LoadFileText(other + relative)), expected) << "B";
      EXPECT_EQ(HistoryLines(svc_.Documents(key_).at(relative).xml), expected) << "the service";
      EXPECT_NE(LoadFileText(other + relative).find("<level"), std::string::npos) << "B";
    }
  }
}

// A's program runs and answers; then, while it runs, another program changes
// A's history file: B's whole copy of it (without A's new answers) is put in
// its place, or the data folder is moved behind a symlink and the file cut
// inside its day. A answers again; after both computers sync, every answer
// stands once on A, on B and on the service.
TEST_F(FolderSyncTest, AnOlderCopyPutInPlaceOrACutAfterAFolderMoveLosesNoAnswer) {
  enum class Change { kOlderCopyOfB, kFolderMovedThenCut };
  for (const Change change : {Change::kOlderCopyOfB, Change::kFolderMovedThenCut}) {
    SCOPED_TRACE(change == Change::kOlderCopyOfB ? "B's older copy put in place"
                                                 : "the folder moved, the file cut");
    ForgetWholeTexts();  // a new start of the program
    key_ = svc_.AddAccount({"", "outside" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    double start = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
    ManualClock clock(start);
    ScopedClock scoped(clock);
    std::vector<std::string> lines;
    const auto sync = [&](const std::string& folder) {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(folder, reporter), 0);
      for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
    };
    Answer(folder_, clock, {"Y1", "Y2"}, lines);
    sync(folder_);
    sync(other);

    RunningHistory running(folder_, clock, lines);
    running.Answer({"A1", "A2"});
    const std::string a = running.SyncFile();
    ASSERT_NE(a, "");
    const std::string relative = a.substr(folder_.size());
    if (change == Change::kOlderCopyOfB) {
      const std::string older = LoadFileText(other + relative);
      ASSERT_EQ(older.find("=A1"), std::string::npos) << older;
      test::WriteBytes(a, older);
    } else {
      const std::string moved = folder_.substr(0, folder_.size() - 1) + "_moved";
      fs::rename(folder_, moved);
      fs::create_directory_symlink(moved, folder_.substr(0, folder_.size() - 1));
      const std::string whole = LoadFileText(a);
      test::WriteBytes(a, whole.substr(0, whole.rfind("=A2") + 2));
    }
    running.Answer({"N1", "N2"});
    SetUserHistoryFolderHook(nullptr);  // it runs on, the syncs name their folders

    for (int round = 0; round < 2; ++round) {
      sync(folder_);
      sync(other);
    }
    const std::multiset<std::string> expected(lines.begin(), lines.end());
    EXPECT_EQ(expected.size(), 6u);
    EXPECT_EQ(HistoryLines(LoadFileText(a)), expected) << "A";
    EXPECT_EQ(HistoryLines(LoadFileText(other + relative)), expected) << "B";
    EXPECT_EQ(HistoryLines(svc_.Documents(key_).at(relative).xml), expected) << "the service";
  }
}

// A answers and syncs, and answers again; then its user's data folder is
// deleted (as the account page erases the training data on this computer)
// and, in the same run of the program, the account syncs into a new folder,
// answers and syncs again: the answers erased are nowhere, neither in A's
// file nor on the service. The same when the folder was deleted by another
// program, and after a new start of the program.
TEST_F(FolderSyncTest, AnswersErasedWithTheirFolderStayErasedEverywhere) {
  enum class Erased { kByTheProgram, kFromOutside, kBeforeANewStart };
  const std::pair<Erased, const char*> cases[] = {
      {Erased::kByTheProgram, "deleted by the program"},
      {Erased::kFromOutside, "deleted by another program"},
      {Erased::kBeforeANewStart, "deleted, then the program started again"},
  };
  for (const auto& [erased, name] : cases) {
    SCOPED_TRACE(name);
    key_ = svc_.AddAccount({"", "erased" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    double start = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
    ManualClock clock(start);
    ScopedClock scoped(clock);
    std::vector<std::string> kept;
    std::vector<std::string> gone;
    const auto sync = [&] {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(folder_, reporter), 0);
      for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
    };
    Answer(folder_, clock, {"Y1", "Y2"}, kept);
    sync();
    Answer(folder_, clock, {"A1", "A2"}, gone);
    if (erased == Erased::kFromOutside) {
      fs::remove_all(folder_);
    } else {
      ASSERT_FALSE(DeleteFolderTree(folder_));
    }
    if (erased == Erased::kBeforeANewStart) ForgetWholeTexts();
    fs::create_directories(folder_);
    sync();
    RunningHistory running(folder_, clock, kept);
    const std::string a = running.SyncFile();
    ASSERT_NE(a, "");
    EXPECT_EQ(LoadFileText(a).find("=A1"), std::string::npos) << LoadFileText(a);
    running.Answer({"N1"});
    SetUserHistoryFolderHook(nullptr);  // it runs on, the sync names its folder
    sync();
    const std::multiset<std::string> expected(kept.begin(), kept.end());
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(HistoryLines(LoadFileText(a)), expected) << "A";
    EXPECT_EQ(HistoryLines(svc_.Documents(key_).at(a.substr(folder_.size())).xml), expected)
        << "the service";
  }
}

// A resets the ignored history and syncs, later recovers it and syncs; each
// time B's program runs from before that and, after its own sync, answers and
// writes a value without reading its history again. B's writes take nothing
// of what it read before back: A, B and the service hold the new state; and
// B's history, read again as its open course reads it after a sync, tells it.
TEST_F(FolderSyncTest, AResetOrRecoveryStaysWhenTheOtherComputerAnswersAfterItsSync) {
  struct Change {
    const char* name;
    bool (TAppHistory::*apply)();
    const char* state;  // of "history_reset" afterwards
  };
  const Change changes[] = {{"a reset", &TAppHistory::RequestReset, "1"},
                            {"a recovery", &TAppHistory::ApplyReset, "2"}};
  key_ = svc_.AddAccount({"", "reset" + std::to_string(counter_++), "", "", "", "secret", ""});
  folder_ = MakeFolder("pc1_" + key_);
  const std::string other = MakeFolder("pc2_" + key_);
  double start = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
  ManualClock clock(start);
  ScopedClock scoped(clock);
  std::vector<std::string> lines;
  const auto sync = [&](const std::string& folder) {
    RecordingReporter reporter;
    EXPECT_EQ(Sync(folder, reporter), 0);
    for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
  };
  const auto state_in = [](const std::string& text) {
    TXMLNode read("~");
    EXPECT_TRUE(read.SetSource(text)) << text;
    return read.GetPathText("values > history_reset");
  };
  Answer(folder_, clock, {"Y1", "Y2"}, lines);
  sync(folder_);
  sync(other);

  std::string relative;  // of the history's file in either folder
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    RunningHistory b(other, clock, lines);
    const std::string before = b.History().Values.GetString("history_reset");
    clock.SetNow(clock.Now() + 1.0 / 24);
    SetUserHistoryFolderHook([this] { return folder_ + "history/"; });
    {
      TAppHistory a("ear_trainer", "1234", 3);
      a.Reload({});
      ASSERT_TRUE((a.*change.apply)());
    }
    sync(folder_);
    sync(other);
    SetUserHistoryFolderHook([other] { return other + "history/"; });
    ASSERT_EQ(b.History().Values.GetString("history_reset"), before) << "read before the sync";
    b.Answer({"B1"});
    b.History().Values.SetString("level", change.state);
    sync(other);
    sync(folder_);

    relative = b.SyncFile().substr(other.size());
    EXPECT_EQ(state_in(LoadFileText(folder_ + relative)), change.state) << "A";
    EXPECT_EQ(state_in(LoadFileText(other + relative)), change.state) << "B";
    EXPECT_EQ(state_in(svc_.Documents(key_).at(relative).xml), change.state) << "the service";
    b.History().Reload({});
    EXPECT_EQ(b.History().Values.GetString("history_reset"), change.state) << "B read again";
  }
  EXPECT_EQ(HistoryLines(LoadFileText(folder_ + relative)).size(), lines.size() + 1)
      << "every answer and the reset's line";
}

// One computer of the learner: its data folder, its own clock and its
// installation's key of the history files; its program's ear history, open
// while it runs, read at the start and again after each of its syncs.
class Computer {
 public:
  Computer(std::string folder, std::string key, double now)
      : folder_(std::move(folder)), key_(std::move(key)), clock_(now) {}

  ManualClock& Clock() { return clock_; }
  // Seconds on this computer's clock from now (negative: put back).
  void Advance(double seconds) { clock_.SetNow(clock_.Now() + seconds / 86400.0); }
  // Does Step with this computer's clock and its history folder installed.
  template <class Step>
  void Run(Step step) {
    ScopedClock scoped(clock_);
    SetUserHistoryFolderHook([this] { return folder_ + "history/"; });
    if (!history_) history_ = std::make_unique<TAppHistory>("ear_trainer", key_, 3);
    step(*history_);
    SetUserHistoryFolderHook(nullptr);
  }
  // Its program's open history reads its files again, as after a sync.
  void Reload() {
    Run([](TAppHistory& history) { history.Reload({}); });
  }
  // The history as a fresh start of its program reads it.
  template <class Check>
  void ReadAfresh(Check check) {
    ScopedClock scoped(clock_);
    SetUserHistoryFolderHook([this] { return folder_ + "history/"; });
    TAppHistory reader("ear_trainer", key_, 3);
    reader.Reload({});
    check(reader);
    SetUserHistoryFolderHook(nullptr);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
  std::string key_;
  ManualClock clock_;
  std::unique_ptr<TAppHistory> history_;
};

// The position of the last line of History that ends with "=" + Text; -1
// when none does.
int LastLineOf(const TAppHistory& history, const std::string& text) {
  for (int i = history.GetLineCount() - 1; i >= 0; --i)
    if (history.Lines[i].ends_with("=" + text)) return i;
  return -1;
}

// A resets the ear course's history and syncs; B syncs, undoes the reset and
// syncs; A, still running from before, answers and resets again, then syncs:
// the second reset is in force on A and, after B's sync, on B, whether each
// computer writes a file of its own or both write one.
TEST_F(FolderSyncTest, AResetAskedForAgainAfterTheOtherComputersUndoStaysInForce) {
  const struct {
    const char* name;
    const char* key_a;
    const char* key_b;
  } cases[] = {{"each computer its own file", "1234", "5678"},
               {"both computers one file", "1234", "1234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "again" + std::to_string(counter_++), "", "", "", "secret", ""});
    double start = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
    Computer a(MakeFolder("pc1_" + key_), c.key_a, start);
    Computer b(MakeFolder("pc2_" + key_), c.key_b, start);
    const auto sync = [&](Computer& computer) {
      ScopedClock scoped(computer.Clock());
      RecordingReporter reporter;
      EXPECT_EQ(Sync(computer.Folder(), reporter), 0);
      for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
      computer.Reload();
    };
    a.Run([](TAppHistory& history) {
      history.Reload({});
      ASSERT_TRUE(history.AddEntry("E1Y"));
      ASSERT_TRUE(history.RequestReset());
    });
    sync(a);
    b.Advance(60);
    sync(b);
    b.Run([](TAppHistory& history) {
      ASSERT_TRUE(history.IsResetRequested());
      ASSERT_TRUE(history.ApplyReset()) << "B undoes the reset";
    });
    sync(b);
    a.Advance(120);
    a.Run([](TAppHistory& history) {
      ASSERT_TRUE(history.IsResetRequested()) << "A has not synced since";
      ASSERT_TRUE(history.AddEntry("E1N"));
      ASSERT_TRUE(history.RequestReset());
    });
    sync(a);
    sync(b);
    for (Computer* computer : {&a, &b}) {
      computer->ReadAfresh([&](const TAppHistory& history) {
        EXPECT_TRUE(history.IsResetRequested()) << computer->Folder();
        EXPECT_EQ(LastLineOf(history, "E_reset"), history.GetLineCount() - 1)
            << "the newest line: nothing before it counts";
      });
    }
  }
}

// A resets and syncs; the computer that answers next has seen the reset (B
// after its sync, or A itself) and its clock stands behind A's at the reset:
// B's by 2 minutes or 6 hours, or A's put back an hour. Its answer, 30 s
// later by its clock, counts on it at once and, after both sync, on A and B:
// its line sorts after the reset's, where the course's readers stop.
TEST_F(FolderSyncTest, AnAnswerAfterASeenResetCountsOnBothComputersWhateverTheirClocks) {
  const struct {
    const char* name;
    bool on_b;   // B answers; otherwise A, after its clock went back
    int behind;  // seconds the answering clock stands behind A's at the reset
  } cases[] = {
      {"B's clock 2 minutes behind", true, 120},
      {"B's clock 6 hours behind", true, 6 * 3600},
      {"B's clock showing the reset's second", true, 30},
      {"A's clock put back an hour", false, 3600},
      {"A's clock put back an hour, an hour later", false, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "behind" + std::to_string(counter_++), "", "", "", "secret", ""});
    double start = 0;
    ASSERT_TRUE(TryEncodeDateTime({2024, 3, 6, 9, 0, 0, 0}, start));
    Computer a(MakeFolder("pc1_" + key_), "1234", start);
    Computer b(MakeFolder("pc2_" + key_), "5678", start - c.behind / 86400.0);
    const auto sync = [&](Computer& computer) {
      ScopedClock scoped(computer.Clock());
      RecordingReporter reporter;
      EXPECT_EQ(Sync(computer.Folder(), reporter), 0);
      for (const std::string& error : reporter.errors) ADD_FAILURE() << error;
      computer.Reload();
    };
    sync(b);  // B's program runs from before the reset
    a.Run([](TAppHistory& history) {
      history.Reload({});
      ASSERT_TRUE(history.AddEntry("E1Y"));
      ASSERT_TRUE(history.RequestReset());
    });
    sync(a);
    Computer& answering = c.on_b ? b : a;
    if (c.on_b) {
      sync(b);
    } else {
      a.Advance(-c.behind);
    }
    answering.Run([](TAppHistory& history) { ASSERT_TRUE(history.IsResetRequested()); });
    answering.Advance(30);
    answering.Run([](TAppHistory& history) {
      ASSERT_TRUE(history.AddEntry("E1N"));  // sorts before "E_reset" as a text
      EXPECT_GT(LastLineOf(history, "E1N"), LastLineOf(history, "E_reset")) << "at once";
    });
    sync(answering);
    sync(c.on_b ? a : b);
    for (Computer* computer : {&a, &b}) {
      computer->Run([&](TAppHistory& history) {
        EXPECT_GT(LastLineOf(history, "E1N"), LastLineOf(history, "E_reset"))
            << computer->Folder() << " after its sync";
      });
      computer->ReadAfresh([&](const TAppHistory& history) {
        EXPECT_GT(LastLineOf(history, "E1N"), LastLineOf(history, "E_reset"))
            << computer->Folder() << " read afresh";
      });
    }
  }
}

// A document whose file was cut inside its root's start tag has lost its
// root's name with everything else. Once repaired it takes the root of the
// service's version, whether that arrives in the run that finds the damage or
// is asked for again in a later run, so that neither computer ever refuses
// the other's version: both keep every line, and the root stays <u>.
TEST_F(FolderSyncTest, ADocumentCutInsideItsRootsStartTagStaysOneDocumentOnBothComputers) {
  struct Case {
    const char* name;
    bool other_sent_a_version;  // before this computer's run that finds the damage
  };
  const Case cases[] = {
      {"the service's version arrives with the damage", true},
      {"the service's version is asked for again", false},
  };
  const std::string name = "translations_de.sync";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "rootcut" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    std::vector<std::string> errors;
    const auto run = [&](const std::string& folder) {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(folder, reporter), 0);
      errors.insert(errors.end(), reporter.errors.begin(), reporter.errors.end());
    };
    Write(name, "<u><data><timed_logs>1 base</timed_logs></data></u>");
    run(folder_);
    run(other);
    std::vector<std::string> lines = {"1 base"};
    if (c.other_sent_a_version) {
      AddLine(other + name, "2 there");
      run(other);
      lines.push_back("2 there");
    }
    Write(name, "<u");
    run(folder_);
    AddLine(folder_ + name, "3 here");
    AddLine(other + name, "4 there");
    lines.insert(lines.end(), {"3 here", "4 there"});
    for (int round = 0; round < 2; ++round) {
      run(folder_);
      run(other);
    }

    const auto root_of = [](const std::string& text) {
      TXMLNode read("~");
      EXPECT_TRUE(read.SetSource(text)) << text;
      return read.Tag();
    };
    const std::string stored = svc_.Documents(key_).at(name).xml;
    for (const std::string& text :
         {LoadFileText(folder_ + name), LoadFileText(other + name), stored}) {
      EXPECT_EQ(root_of(text), "u") << text;
      for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    for (const std::string& error : errors)
      EXPECT_EQ(error.find("not a document"), std::string::npos) << error;
  }
}

// The learner clears a value after the repair, far from the cut. The
// service's text comes back only for the element the cut went through: the
// value stays cleared on both computers and on the service, whether the
// repair kept the value or the cut took it, and every line of the cut list is
// back.
TEST_F(FolderSyncTest, AValueClearedAfterARepairStaysClearedEverywhere) {
  struct Case {
    const char* name;
    bool value_before_the_cut;
  };
  const Case cases[] = {
      {"the repair kept the value", true},
      {"the cut took the value", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "cleared" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    Write("a.sync",
          "<file><data><timed_logs>1 line\r\n2 line\r\n3 line</timed_logs></data>"
          "<options><nickname>Anna</nickname></options></file>");
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);

    const std::string a = folder_ + "a.sync";
    const std::string synced = LoadFileText(a);
    const size_t options = synced.find("\t<options>");
    const std::string kept_options =
        synced.substr(options, synced.find("</options>") + 12 - options);
    const std::string list = synced.substr(synced.find("\t<data>"));
    std::string damaged = "<file>\r\n\t<sync>" + GetTagText(synced, "sync", "") + "</sync>\r\n";
    if (c.value_before_the_cut) damaged += kept_options;
    damaged += list.substr(0, list.find("2 line") + 3);
    Write("a.sync", damaged);
    TOrvSyncFile opened(TXmlFile::RootTagFromFileName(a));
    ASSERT_FALSE(OpenRepairing(opened, a, true, {}, "the course").empty());
    {
      auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(a, false);
      file->FindNode("options > nickname", true)->SetText("");
      file->Save("");
    }

    for (int run = 0; run < 2; ++run) {
      RecordingReporter here, there;
      EXPECT_EQ(Sync(here), 0);
      EXPECT_EQ(Sync(other, there), 0);
    }
    const std::string stored = svc_.Documents(key_).at("a.sync").xml;
    for (const std::string& text : {LoadFileText(a), LoadFileText(other + "a.sync"), stored}) {
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(text)) << text;
      EXPECT_EQ(read.GetPathText("options > nickname"), "") << text;
      EXPECT_EQ(read.FindNode("data > timed_logs", false)->CreateTextList(false),
                (std::vector<std::string>{"1 line", "2 line", "3 line"}))
          << text;
    }
  }
}

// Both computers synced x.sync holding v=1, w=1 and a section g. Each case
// changes it as the program does on one computer or both, then syncs the
// computers in the order given: the document ends the same on A, on B and
// on the service, with what each computer changed or removed since.
TEST_F(FolderSyncTest, EachComputersChangeSinceTheLastSyncStandsWhateverTheOtherChanged) {
  using Change = std::function<void(TXMLNode & data)>;
  const auto set = [](const char* name, const char* value, const char* stamp = "") -> Change {
    return [=](TXMLNode& data) {
      TXMLNode* node = data.FindNode(name, true);
      node->SetText(value);
      if (*stamp != '\0') node->SetTimeStamp(stamp);
    };
  };
  const Change remove_g = [](TXMLNode& data) { data.DeleteChildByTag("g"); };
  struct Case {
    const char* name;
    Change on_a, on_b;
    const char* order;  // the computers' syncs after the changes
    const char* v;
    const char* w;
    bool g;
  };
  const Case cases[] = {
      {"a value changed on B, another on A", set("w", "2"), set("v", "2"), "BAB", "2", "2", true},
      {"the same, A syncing first", set("w", "2"), set("v", "2"), "ABA", "2", "2", true},
      {"a section removed on B, a value changed on A", set("w", "2"), remove_g, "BAB", "1", "2",
       false},
      {"a section removed on A, a value changed on B", remove_g, set("v", "2"), "BAB", "2", "1",
       false},
      {"one value changed on both, B's later", set("v", "2", "20260101100000"),
       set("v", "3", "20260101100030"), "BAB", "3", "1", true},
      {"the same, A syncing first", set("v", "2", "20260101100000"),
       set("v", "3", "20260101100030"), "ABA", "3", "1", true},
      {"only A changed", set("w", "2"), nullptr, "BAB", "1", "2", true},
      {"only B changed", nullptr, set("v", "2"), "BAB", "2", "1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "both" + std::to_string(counter_++), "", "", "", "secret", ""});
    const std::string a = MakeFolder("a_" + key_);
    const std::string b = MakeFolder("b_" + key_);
    Write("x.sync", "<x><data><v>1</v><w>1</w><g><a>1</a><b>1</b></g></data></x>", a);
    RecordingReporter first_a, first_b;
    ASSERT_EQ(Sync(a, first_a), 0);
    ASSERT_EQ(Sync(b, first_b), 0);
    const auto change = [](const std::string& folder, const Change& how) {
      if (!how) return;
      auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(folder + "x.sync", false);
      how(*file->FindNode("data", true));
      ASSERT_TRUE(file->Save("\t"));
    };
    change(a, c.on_a);
    change(b, c.on_b);
    for (const char* at = c.order; *at != '\0'; ++at) {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(*at == 'A' ? a : b, reporter), 0);
      EXPECT_TRUE(reporter.errors.empty()) << reporter.errors.front();
    }
    for (const auto& [where, text] : VersionsOfX(a, b)) {
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(text)) << where;
      EXPECT_EQ(read.GetPathText("data > v"), c.v) << where << ": " << text;
      EXPECT_EQ(read.GetPathText("data > w"), c.w) << where << ": " << text;
      EXPECT_EQ(read.FindNode("data > g", false) != nullptr, c.g) << where << ": " << text;
    }
  }
}

// A commit that the service took but this computer could not record, its
// reply lost or the write of its record failed on a full disk, leaves the
// service holding this computer's own version under a code the computer
// does not know. A section removed here before the next sync stays removed
// on the computer and the service: that sync receives the computer's own
// version and takes nothing of it as added there.
TEST_F(FolderSyncTest, ASectionRemovedAfterAnUnrecordedCommitStaysRemoved) {
  enum class Unrecorded { kReplyLost, kRecordNotWritten };
  const std::pair<Unrecorded, const char*> cases[] = {
      {Unrecorded::kReplyLost, "the commit's reply lost"},
      {Unrecorded::kRecordNotWritten, "the commit's record not written"},
  };
  const auto edit = [](const std::string& path, const std::function<void(TXMLNode&)>& how) {
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, false);
    how(*file->FindNode("data", true));
    ASSERT_TRUE(file->Save("\t"));
  };
  for (const auto& [unrecorded, name] : cases) {
    SCOPED_TRACE(name);
    key_ =
        svc_.AddAccount({"", "unrecorded" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    Write("x.sync", "<x><data><v>1</v></data></x>");
    RecordingReporter first;
    ASSERT_EQ(Sync(first), 0);
    edit(folder_ + "x.sync",
         [](TXMLNode& data) { data.AddChild("g")->AddChildWithText("a", "1"); });
    RecordingReporter cut;
    if (unrecorded == Unrecorded::kReplyLost) {
      svc_.SetHostile("q7_sync_commit", Hostile::CloseWithoutReply(), 1);
      EXPECT_NE(Sync(cut), 0);
      svc_.ClearHostile();
    } else {
      FileSizeLimit limit(64);
      EXPECT_EQ(Sync(cut), kSyncOwnFailure);
    }
    ASSERT_NE(svc_.Documents(key_).at("x.sync").xml.find("<g>"), std::string::npos)
        << "the service took the commit";

    edit(folder_ + "x.sync", [](TXMLNode& data) { data.DeleteChildByTag("g"); });
    RecordingReporter next;
    EXPECT_EQ(Sync(next), 0);
    EXPECT_EQ(LoadFileText(folder_ + "x.sync").find("<g>"), std::string::npos)
        << LoadFileText(folder_ + "x.sync");
    EXPECT_EQ(svc_.Documents(key_).at("x.sync").xml.find("<g>"), std::string::npos)
        << svc_.Documents(key_).at("x.sync").xml;
  }
}

// The same where the commit whose answer was lost was made from more than
// this computer's file: a merge with the other computer's change, which
// only the lost answer's record would have put into the file, or a new
// document that the other computer then changed and sent again. The section
// removed here after that commit stays removed on both computers and the
// service, and the other computer's change stands.
TEST_F(FolderSyncTest, ASectionRemovedAfterALostCommitOfAMergeOrOfANewDocumentStaysRemoved) {
  const auto edit = [](const std::string& path, const std::function<void(TXMLNode&)>& how) {
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, false);
    how(*file->FindNode("data", true));
    ASSERT_TRUE(file->Save("\t"));
  };
  const auto add_g = [](TXMLNode& data) { data.AddChild("g")->AddChildWithText("a", "1"); };
  const auto set_w = [](TXMLNode& data) { data.FindNode("w", true)->SetText("2"); };
  for (const bool new_document : {false, true}) {
    SCOPED_TRACE(new_document ? "a new document" : "a merge");
    key_ =
        svc_.AddAccount({"", "lostmerge" + std::to_string(counter_++), "", "", "", "secret", ""});
    const std::string a = MakeFolder("a_" + key_);
    const std::string b = MakeFolder("b_" + key_);
    RecordingReporter reporter;
    if (new_document) {
      Write("x.sync", "<x><data><v>1</v><g><a>1</a></g></data></x>", a);
    } else {
      Write("x.sync", "<x><data><v>1</v></data></x>", a);
      ASSERT_EQ(Sync(a, reporter), 0);
      ASSERT_EQ(Sync(b, reporter), 0);
      edit(b + "x.sync", set_w);
      ASSERT_EQ(Sync(b, reporter), 0);
      edit(a + "x.sync", add_g);
    }
    // A's commit (of the merge with B's change, or of the new document)
    // reaches the service; its answer does not reach A.
    svc_.SetHostile("q7_sync_commit", Hostile::CloseWithoutReply(), 1);
    EXPECT_NE(Sync(a, reporter), 0);
    svc_.ClearHostile();
    ASSERT_NE(svc_.Documents(key_).at("x.sync").xml.find("<g>"), std::string::npos);
    if (new_document) {
      ASSERT_EQ(Sync(b, reporter), 0);
      edit(b + "x.sync", set_w);
      ASSERT_EQ(Sync(b, reporter), 0);
    }
    edit(a + "x.sync", [](TXMLNode& data) { data.DeleteChildByTag("g"); });
    for (const std::string& folder : {a, b, a}) {
      RecordingReporter run;
      EXPECT_EQ(Sync(folder, run), 0);
      EXPECT_TRUE(run.errors.empty()) << run.errors.front();
    }
    for (const auto& [where, text] : VersionsOfX(a, b)) {
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(text)) << where;
      EXPECT_EQ(read.FindNode("data > g", false), nullptr) << where << ": " << text;
      EXPECT_EQ(read.GetPathText("data > w"), "2") << where << ": " << text;
    }
  }
}

// The rules a page's save merges by hold for the sync too. Each case's base
// is synced on both computers; A's version is written on A and the other
// version on B; B syncs, then A, then B. A, B and the service then hold what
// a save of A's version over B's would hold.
TEST_F(FolderSyncTest, TheSyncMergesAsAPageSaveDoesAgainstTheLastSyncedVersion) {
  const test::DeclaredShapes shapes;
  // The program writes Text over the document at Path, which keeps its
  // record of the last sync.
  const auto rewrite = [](const std::string& path, const std::string& text) {
    auto synced = TXMLNode::CreateFromXml(LoadFileText(path));
    auto changed = TXMLNode::CreateFromXml(text);
    ASSERT_TRUE(synced && changed);
    ASSERT_NE(synced->FindNode("sync", false), nullptr);
    changed->FindNode("sync", true)->Assign(synced->FindNode("sync", false));
    ASSERT_TRUE(SaveFileText(changed->GetSource(), path));
  };
  for (const test::RuleMergeCase& c : test::RuleMergeCases()) {
    if (!c.base) continue;
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "rules" + std::to_string(counter_++), "", "", "", "secret", ""});
    const std::string a = MakeFolder("a_" + key_);
    const std::string b = MakeFolder("b_" + key_);
    const std::string name = TXMLNode::CreateFromXml(*c.base)->Tag() + ".sync";
    svc_.PutDocument(key_, name, *c.base);
    for (const std::string& folder : {a, b}) {
      RecordingReporter first;
      ASSERT_EQ(Sync(folder, first), 0);
    }
    rewrite(a + name, c.mine);
    rewrite(b + name, c.theirs);
    for (const std::string& folder : {b, a, b}) {
      RecordingReporter reporter;
      EXPECT_EQ(Sync(folder, reporter), 0);
      EXPECT_TRUE(reporter.errors.empty()) << reporter.errors.front();
    }
    EXPECT_EQ(test::Outline(LoadFileText(a + name)), c.expected) << "A";
    EXPECT_EQ(test::Outline(LoadFileText(b + name)), c.expected) << "B";
    EXPECT_EQ(test::Outline(svc_.Documents(key_).at(name).xml), c.expected) << "the service";
  }
}

// The version a sync last exchanged of each document is kept beside the
// documents, never sent as one, and goes when its document is gone.
TEST_F(FolderSyncTest, TheKeptSyncedVersionGoesWithItsDocument) {
  Write("sub/x.sync", Doc("1 line"));
  Write("y.sync", Doc("2 line"));
  // The second run receives the versions the first one sent.
  for (int run = 0; run < 2; ++run) {
    RecordingReporter reporter;
    ASSERT_EQ(Sync(reporter), 0);
  }
  const fs::path bases = fs::path(folder_) / ".sync_base";
  EXPECT_TRUE(fs::is_regular_file(bases / "sub/x.sync.base"));
  EXPECT_TRUE(fs::is_regular_file(bases / "y.sync.base"));
  ASSERT_EQ(svc_.Documents(key_).size(), 2u) << "a kept version is no document of its own";

  fs::remove(folder_ + "sub/x.sync");
  RecordingReporter second;
  ASSERT_EQ(Sync(second), 0);
  ASSERT_FALSE(fs::exists(folder_ + "sub/x.sync"));
  EXPECT_FALSE(fs::exists(bases / "sub/x.sync.base"));
  EXPECT_TRUE(fs::is_regular_file(bases / "y.sync.base"));
  EXPECT_EQ(Operations("q7_sync_commit").size(), 2u);
}

// Two pages of A's program hold a synced document with two tunings of the
// learner's (stamped items with children). One page deletes the first as the
// program deletes it (a marker stamped now), the other page still holds it
// and saves a line after the deletion: when a cut of the file took the
// tunings before the deletion's save, when the deletion's save waited on a
// full disk as the cut came, or when the deletion came from the other
// computer through a sync. After the syncs the tuning is deleted on A, on B
// and on the service; the other tuning and the line stand everywhere.
TEST_F(FolderSyncTest, AnItemDeletedAgainstAPageThatStillHoldsItStaysDeletedEverywhere) {
  enum class Deletion { kAfterACut, kWaitingOnAFullDiskAsTheCutCame, kOnTheOtherComputer };
  struct Case {
    const char* name;
    Deletion deletion;
  };
  const Case cases[] = {
      {"deleted after a cut", Deletion::kAfterACut},
      {"deleted while its save waits on a full disk, then the cut",
       Deletion::kWaitingOnAFullDiskAsTheCutCame},
      {"deleted on the other computer", Deletion::kOnTheOtherComputer},
  };
  const std::string tuning =
      "<Tuning tm=\"20240101000000\"><Name>%</Name><Strings>E A D G B E"
      "</Strings></Tuning>";
  const auto named = [&tuning](const std::string& name) {
    std::string text = tuning;
    return text.replace(text.find('%'), 1, name);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "deleting" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    Write("s.sync", "<file><data><timed_logs>1 line</timed_logs></data><tunings>" +
                        named("Open D") + named("Drop C") + "</tunings></file>");
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);

    const std::string a = folder_ + "s.sync";
    auto holding = TXmlFile::CreateFromFile<TOrvSyncFile>(a, false);
    const bool here = c.deletion != Deletion::kOnTheOtherComputer;
    auto deleting = TXmlFile::CreateFromFile<TOrvSyncFile>(here ? a : other + "s.sync", false);
    const auto cut = [&] {
      const std::string whole = LoadFileText(a);
      Write("s.sync", whole.substr(0, whole.find("<Tuning")));
    };
    if (c.deletion == Deletion::kAfterACut) cut();
    deleting->FindNode("tunings", false)->GetChild(0)->MarkTrash(true);
    if (c.deletion == Deletion::kWaitingOnAFullDiskAsTheCutCame) {
      {
        FileSizeLimit full(8);
        ASSERT_FALSE(deleting->Save("\t"));
      }
      cut();
    } else {
      ASSERT_TRUE(deleting->Save("\t"));
    }
    TXMLNode* logs = holding->FindNode("data > timed_logs", false);
    logs->SetText(logs->GetText() + "\r\n2 line");
    if (!here) {
      RecordingReporter there, then;
      ASSERT_EQ(Sync(other, there), 0);
      ASSERT_EQ(Sync(then), 0);
    }
    ASSERT_TRUE(holding->Save("\t"));
    EXPECT_TRUE(FlushPendingSaves().empty());
    holding.reset();
    deleting.reset();

    for (int run = 0; run < 2; ++run) {
      RecordingReporter mine, theirs;
      EXPECT_EQ(Sync(mine), 0);
      EXPECT_EQ(Sync(other, theirs), 0);
    }
    const std::string stored = svc_.Documents(key_).at("s.sync").xml;
    for (const std::string& text : {LoadFileText(a), LoadFileText(other + "s.sync"), stored}) {
      TXMLNode read("~");
      ASSERT_TRUE(read.SetSource(text)) << text;
      std::string tunings;
      for (const TXMLNode* item : *read.FindNode("tunings", true))
        tunings +=
            (tunings.empty() ? "" : ",") + (item->IsTrash() ? "~" : item->GetPathText("Name"));
      EXPECT_EQ(tunings, "~,Drop C") << text;
      EXPECT_EQ(read.FindNode("data > timed_logs", true)->CreateTextList(false),
                (std::vector<std::string>{"1 line", "2 line"}))
          << text;
    }
  }
}

// A repaired document's service version lies below the cursor. Asking for
// it again takes only that document's versions: a document deleted on this
// computer stays deleted, no update asks from the account's start, and the
// lines the cut took come back. Where the damage took the document's record,
// the code of its last sync comes from the safety copy an earlier run made.
TEST_F(FolderSyncTest, AnotherDocumentsRepairRevivesNoDeletedDocumentAndAsksFromItsOwnCode) {
  struct Case {
    const char* name;
    bool record_kept;  // the code of the last sync survives the cut
  };
  const Case cases[] = {
      {"its record kept", true},
      {"its record lost, its code in a safety copy", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "deleted" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    Write("gone.sync", Doc("1 gone"));
    Write("a.sync", Doc("1 line\r\n2 line\r\n3 line"));
    RecordingReporter r1, r2;
    ASSERT_EQ(Sync(r1), 0);
    ASSERT_EQ(Sync(other, r2), 0);
    // Later versions of other documents move the cursor past the repaired one.
    for (int i = 0; i < 3; ++i) {
      Write("later" + std::to_string(i) + ".sync", Doc("1 later"), other);
      RecordingReporter there, here;
      ASSERT_EQ(Sync(other, there), 0);
      ASSERT_EQ(Sync(here), 0);
    }
    fs::remove(folder_ + "gone.sync");

    const std::string a = folder_ + "a.sync";
    const std::string synced = LoadFileText(a);
    const std::string code = CodeOf(a);
    std::string damaged = synced.substr(0, synced.find("2 line") + 3);
    if (c.record_kept) {
      damaged = "<file>\r\n\t<sync>" + GetTagText(synced, "sync", "") + "</sync>\r\n" +
                damaged.substr(damaged.find("\t<data>"));
    } else {
      Write("sync_backup/bak20000101000000/a.sync", synced);
    }
    Write("a.sync", damaged);
    TOrvSyncFile opened(TXmlFile::RootTagFromFileName(a));
    ASSERT_FALSE(OpenRepairing(opened, a, true, {}, "the course").empty());

    const size_t asked_before = Operations("q7_sync_update").size();
    RecordingReporter run;
    EXPECT_EQ(Sync(run), 0);
    EXPECT_FALSE(fs::exists(folder_ + "gone.sync"));
    EXPECT_EQ(run.Step("NewFiles"), 0);
    const auto asked = Operations("q7_sync_update");
    std::string account_start = key_ + "@2000";
    for (char& ch : account_start) ch = static_cast<char>(std::toupper(ch));
    std::vector<std::string> froms;
    for (size_t i = asked_before; i < asked.size(); ++i) froms.push_back(asked[i].Param("code"));
    EXPECT_EQ(std::count(froms.begin(), froms.end(), account_start), 0);
    EXPECT_EQ(std::count(froms.begin(), froms.end(), code.substr(0, code.find('#'))), 1);
    const std::string stored = svc_.Documents(key_).at("a.sync").xml;
    for (const std::string& text : {LoadFileText(a), stored}) {
      for (const std::string line : {"1 line", "2 line", "3 line"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
    EXPECT_EQ(GetTagText(LoadFileText(a), "repaired", ""), "") << "the repair is settled";
  }
}

// A repaired document whose received service version is no document keeps
// its mark and is not sent in place of that version; once the service holds
// a document again, the repaired one is merged with it and sent.
TEST_F(FolderSyncTest, ARepairedDocumentWhoseServiceVersionIsRefusedIsNotSent) {
  Write("a.sync", Doc("1 line\r\n2 line\r\n3 line"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  const std::string a = folder_ + "a.sync";
  const std::string synced = LoadFileText(a);
  const std::string damaged =
      "<file>\r\n\t<sync>" + GetTagText(synced, "sync", "") + "</sync>\r\n" +
      synced.substr(synced.find("\t<data>"), synced.find("2 line") + 3 - synced.find("\t<data>"));
  Write("a.sync", damaged);
  TOrvSyncFile opened(TXmlFile::RootTagFromFileName(a));
  ASSERT_FALSE(OpenRepairing(opened, a, true, {}, "the course").empty());
  AddLine(a, "4 after the repair");
  svc_.PutDocument(key_, "a.sync", "just some words");

  const size_t commits = Operations("q7_sync_commit").size();
  RecordingReporter refused;
  EXPECT_EQ(Sync(refused), 0);
  EXPECT_EQ(Operations("q7_sync_commit").size(), commits) << "nothing was sent";
  EXPECT_EQ(svc_.Documents(key_).at("a.sync").xml, "just some words");
  EXPECT_TRUE(refused.HasErrorContaining("a.sync was repaired and was not sent"));
  EXPECT_NE(GetTagText(LoadFileText(a), "repaired", ""), "") << "still marked";

  svc_.PutDocument(key_, "a.sync", Doc("1 line\r\n2 line\r\n3 line"));
  RecordingReporter merged;
  EXPECT_EQ(Sync(merged), 0);
  EXPECT_EQ(merged.Step("Committed"), 1);
  TXMLNode stored("~");
  ASSERT_TRUE(stored.SetSource(svc_.Documents(key_).at("a.sync").xml));
  EXPECT_EQ(stored.FindNode("data > timed_logs", false)->CreateTextList(false),
            (std::vector<std::string>{"1 line", "2 line", "3 line", "4 after the repair"}));
}

// A service version of another kind (another root) at the path of a document
// this computer changed, met in the run that finds the change or in an
// earlier one: the change is neither sent over it nor lost here, the learner
// hears of it once, and once a version of its kind stands there, the two are
// merged.
TEST_F(FolderSyncTest, AChangedDocumentIsKeptBackFromARefusedServiceVersionAndToldOnce) {
  struct Case {
    const char* name;
    bool changed_before_it_arrives;
  };
  const Case cases[] = {{"changed before the refused version arrives", true},
                        {"changed after the run that refused it", false}};
  const std::string foreign = "<other><data><timed_logs>9 theirs</timed_logs></data></other>";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "kept_" + std::to_string(counter_++) + ".sync";
    const std::string file = folder_ + name;
    Write(name, Doc("1 here"));
    RecordingReporter first;
    ASSERT_EQ(Sync(first), 0);
    svc_.PutDocument(key_, name, foreign);
    if (c.changed_before_it_arrives) AddLine(file, "2 here");
    const size_t commits = Operations("q7_sync_commit").size();
    const auto told = [&name](const RecordingReporter& reporter) {
      return std::count_if(reporter.errors.begin(), reporter.errors.end(),
                           [&name](const std::string& e) { return e.find(name) != e.npos; });
    };

    RecordingReporter refused;
    EXPECT_EQ(Sync(refused), 0);
    EXPECT_EQ(told(refused), 1);
    EXPECT_TRUE(refused.HasErrorContaining("not a document"));
    if (!c.changed_before_it_arrives) AddLine(file, "2 here");
    RecordingReporter again;
    EXPECT_EQ(Sync(again), 0);
    EXPECT_EQ(told(again), 0) << again.errors.front();
    EXPECT_EQ(Operations("q7_sync_commit").size(), commits) << "sent over the refused version";
    EXPECT_EQ(svc_.Documents(key_).at(name).xml, foreign);
    EXPECT_NE(LoadFileText(file).find("2 here"), std::string::npos);
    EXPECT_TRUE(TXmlFile::CreateFromFile<TOrvSyncFile>(file, false)->IsChanged())
        << "the change still waits to be sent";

    svc_.PutDocument(key_, name, Doc("1 here\r\n3 there"));
    RecordingReporter merged;
    EXPECT_EQ(Sync(merged), 0);
    EXPECT_EQ(merged.Step("Merged"), 1);
    const std::string stored = svc_.Documents(key_).at(name).xml;
    for (const char* line : {"1 here", "2 here", "3 there"})
      EXPECT_NE(stored.find(line), std::string::npos) << line;
  }
}

// A service version refused as no document of its kind is not asked for
// again: the run after the one that refused it asks for nothing from before
// it, though the document changed here has not taken it.
TEST_F(FolderSyncTest, ARefusedServiceVersionIsNotAskedForAgain) {
  const std::string name = "asked.sync";
  Write(name, Doc("1 here"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  const std::string code = svc_.PutDocument(key_, name, "<other><data /></other>");
  AddLine(folder_ + name, "2 here");
  RecordingReporter refused;
  ASSERT_EQ(Sync(refused), 0);
  ASSERT_TRUE(refused.HasErrorContaining("not a document"));

  const size_t asked_before = Operations("q7_sync_update").size();
  RecordingReporter again;
  EXPECT_EQ(Sync(again), 0);
  const auto asked = Operations("q7_sync_update");
  for (size_t i = asked_before; i < asked.size(); ++i)
    EXPECT_NE(asked[i].Param("code"), code.substr(0, code.find('#'))) << "asked again";
}

// A repaired document asks for the version it was last synced with at every
// run, so that a service version there that is no document is met again:
// the learner hears of it in the first run only.
TEST_F(FolderSyncTest, ARefusedServiceVersionMetAgainIsToldOnce) {
  Write("a.sync", Doc("1 line\r\n2 line"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  const std::string a = folder_ + "a.sync";
  const std::string synced = LoadFileText(a);
  Write("a.sync", synced.substr(0, synced.find("2 line") + 3));
  TOrvSyncFile opened(TXmlFile::RootTagFromFileName(a));
  ASSERT_FALSE(OpenRepairing(opened, a, true, {}, "the course").empty());
  svc_.PutDocument(key_, "a.sync", "just some words");
  const auto told = [](const RecordingReporter& reporter) {
    return std::ranges::count_if(reporter.errors, [](const std::string& error) {
      return error.find("not a document") != std::string::npos;
    });
  };
  for (const int run : {1, 2, 3}) {
    SCOPED_TRACE("run " + std::to_string(run));
    RecordingReporter reporter;
    EXPECT_EQ(Sync(reporter), 0);
    EXPECT_EQ(told(reporter), run == 1 ? 1 : 0);
  }
}

// A run that stops at its limit sends nothing, since a newer version of any
// document may still wait beyond the limit; the next runs continue, merge
// and send. Both computers edit a document received within the limit and one
// received beyond it.
TEST_F(FolderSyncTest, ARunStoppedAtItsLimitSendsNothingAndLaterRunsKeepBothEdits) {
  const std::string other = MakeFolder("pc2");
  for (const char* name : {"a.sync", "b.sync", "z.sync"}) Write(name, Doc("1 base"));
  RecordingReporter r1, r2;
  ASSERT_EQ(Sync(r1), 0);
  ASSERT_EQ(Sync(other, r2), 0);
  // The service holds the other computer's versions in the order a, b, z.
  for (const char* name : {"a.sync", "b.sync", "z.sync"}) AddLine(other + name, "2 other");
  RecordingReporter r3;
  ASSERT_EQ(Sync(other, r3), 0);
  AddLine(folder_ + "a.sync", "3 here");
  AddLine(folder_ + "z.sync", "3 here");

  limits_.MaxItemsPerRun = 2;
  svc_.ClearRequests();
  RecordingReporter capped;
  ASSERT_EQ(Sync(capped), 0);
  EXPECT_TRUE(capped.HasErrorContaining("the next sync continues"));
  EXPECT_TRUE(Operations("q7_sync_commit").empty());
  // What was merged here stays here, still to be sent.
  const std::string a = LoadFileText(folder_ + "a.sync");
  EXPECT_NE(a.find("2 other"), std::string::npos) << a;
  EXPECT_NE(a.find("3 here"), std::string::npos) << a;

  const auto sync_until_done = [&](const std::string& folder) {
    for (int run = 0; run < 5; ++run) {
      RecordingReporter reporter;
      ASSERT_EQ(Sync(folder, reporter), 0);
      if (!reporter.HasErrorContaining("the next sync continues")) return;
    }
    ADD_FAILURE() << "the runs never received everything";
  };
  sync_until_done(folder_);
  sync_until_done(other);
  const auto stored = svc_.Documents(key_);
  const std::map<std::string, std::vector<std::string>> expected = {
      {"a.sync", {"1 base", "2 other", "3 here"}},
      {"b.sync", {"1 base", "2 other"}},
      {"z.sync", {"1 base", "2 other", "3 here"}},
  };
  for (const auto& [name, lines] : expected) {
    for (const std::string& line : lines) {
      EXPECT_NE(LoadFileText(folder_ + name).find(line), std::string::npos) << name << line;
      EXPECT_NE(LoadFileText(other + name).find(line), std::string::npos) << name << line;
      EXPECT_NE(stored.at(name).xml.find(line), std::string::npos) << name << line;
    }
  }
}

TEST_F(FolderSyncTest, AVersionReceivedAgainAfterAnUnfinishedRunChangesNothing) {
  svc_.PutDocument(key_, "a.sync", Doc("1 base"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  AddLine(folder_ + "a.sync", "2 here");
  Write("z.sync", Doc("1 z"));
  // The commit of a reaches the service, its answer does not.
  ServiceOptionsScope::LowerTimeLimits(1);
  svc_.SetHostile("q7_sync_commit", Hostile::Stall(), 1);
  RecordingReporter stalled;
  EXPECT_NE(Sync(stalled), 0);
  RecordingReporter again;
  ASSERT_EQ(Sync(again), 0);
  const std::string text = LoadFileText(folder_ + "a.sync");
  EXPECT_NE(text.find("2 here"), std::string::npos) << text;
  EXPECT_EQ(CodeOf(folder_ + "a.sync"), svc_.Documents(key_).at("a.sync").code);
  // Nothing waits any more: a further run asks past everything and sends
  // nothing, and the next one, with nothing new to record, leaves the record
  // as it stands.
  svc_.ClearRequests();
  RecordingReporter quiet;
  ASSERT_EQ(Sync(quiet), 0);
  EXPECT_EQ(quiet.Step("OldFiles"), 0);
  EXPECT_TRUE(Operations("q7_sync_commit").empty());
  const std::string record = folder_ + "sync_state.xml";
  const FileIdentity recorded = IdentityOf(record);
  RecordingReporter idle;
  ASSERT_EQ(Sync(idle), 0);
  EXPECT_TRUE(IdentityOf(record) == recorded) << "rewritten with nothing new in it";
}

// Ways a document on this computer (B) comes to lack what the service holds
// of it: B's first sync cut by a full disk (on a new computer, and after the
// wipe) after it wrote one received document and before it could record
// anything; the document deleted by hand and written new by the program; an
// older copy of it, with the record of an older sync, put back by hand and
// written by the program; a page that read it before the wipe writing it
// again with its old record, before or after B's next sync. A's synced lines stay on A, on B and on
// the service, beside what B wrote.
TEST_F(FolderSyncTest, ADocumentThisComputerHasNotSeenIsMergedWithTheServiceVersionFirst) {
  enum class Way {
    kFirstSyncCut,
    kFirstSyncAfterTheWipeCut,
    kDeletedByHandAndWrittenNew,
    kOlderCopyPutBackAndWritten,
    kPageHeldAcrossTheWipeWritesBeforeTheSync,
    kPageHeldAcrossTheWipeWritesAfterTheSync,
  };
  struct Case {
    const char* name;
    Way way;
  };
  const Case cases[] = {
      {"first sync of a new computer cut by a full disk", Way::kFirstSyncCut},
      {"first sync after the wipe cut by a full disk", Way::kFirstSyncAfterTheWipeCut},
      {"deleted by hand, written new", Way::kDeletedByHandAndWrittenNew},
      {"an older copy put back by hand, written", Way::kOlderCopyPutBackAndWritten},
      {"a page held across the wipe writes before the next sync",
       Way::kPageHeldAcrossTheWipeWritesBeforeTheSync},
      {"a page held across the wipe writes after the next sync",
       Way::kPageHeldAcrossTheWipeWritesAfterTheSync},
  };
  const std::string big = std::string(6000, 'x');  // beyond the full disk's room
  // A sync that receives the first documents and then meets a full disk,
  // with no room for its record either (a folder stands in its place).
  const auto cut_sync = [&](const std::string& folder) {
    fs::create_directories(folder + "sync_state.xml/blocked");
    {
      FileSizeLimit full(4096);
      RecordingReporter cut;
      EXPECT_EQ(Sync(folder, cut), kSyncOwnFailure);
    }
    EXPECT_TRUE(fs::exists(folder + "x.sync")) << "received before the disk was full";
    EXPECT_FALSE(fs::exists(folder + "n.sync"));
    fs::remove_all(folder + "sync_state.xml");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "unseen" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("b_" + key_);
    const std::string a = MakeFolder("a_" + key_);
    // A's documents, each synced on its own: h holds the oldest code.
    std::map<std::string, std::vector<std::string>> expected = {
        {"h.sync", {"1 a"}}, {"x.sync", {"1 x"}}, {"n.sync", {"1 n"}}};
    for (const auto& [name, line] : {std::pair<std::string, std::string>{"h.sync", "1 a"},
                                     {"x.sync", "1 x"},
                                     {"n.sync", "1 n " + big}}) {
      WriteNew(a + name, line);
      RecordingReporter there;
      ASSERT_EQ(Sync(a, there), 0);
    }
    const std::string h = folder_ + "h.sync";
    // The wipe; the next login makes the user's folder again.
    const auto wipe = [&] {
      ASSERT_FALSE(DeleteFolderTree(folder_));
      fs::create_directories(folder_);
    };
    switch (c.way) {
      case Way::kFirstSyncCut:
        WriteNew(h, "2 b");
        cut_sync(folder_);
        break;
      case Way::kFirstSyncAfterTheWipeCut: {
        RecordingReporter before;
        ASSERT_EQ(Sync(before), 0);
        wipe();
        WriteNew(h, "2 b");
        cut_sync(folder_);
        break;
      }
      case Way::kDeletedByHandAndWrittenNew: {
        RecordingReporter before;
        ASSERT_EQ(Sync(before), 0);
        fs::remove(h);
        WriteNew(h, "2 b");
        break;
      }
      case Way::kOlderCopyPutBackAndWritten: {
        RecordingReporter before;
        ASSERT_EQ(Sync(before), 0);
        const std::string older = LoadFileText(h);
        AddLine(a + "h.sync", "3 a");
        expected["h.sync"].push_back("3 a");
        RecordingReporter there, here;
        ASSERT_EQ(Sync(a, there), 0);
        ASSERT_EQ(Sync(here), 0);
        Write("h.sync", older);
        AddLine(h, "2 b");
        break;
      }
      case Way::kPageHeldAcrossTheWipeWritesBeforeTheSync:
      case Way::kPageHeldAcrossTheWipeWritesAfterTheSync: {
        RecordingReporter before;
        ASSERT_EQ(Sync(before), 0);
        auto page = TXmlFile::CreateFromFile<TOrvSyncFile>(h, false);
        AddLine(a + "h.sync", "3 a");
        expected["h.sync"].push_back("3 a");
        RecordingReporter there;
        ASSERT_EQ(Sync(a, there), 0);
        wipe();
        if (c.way == Way::kPageHeldAcrossTheWipeWritesAfterTheSync) {
          RecordingReporter after;
          ASSERT_EQ(Sync(after), 0);
        }
        TXMLNode* logs = page->FindNode("data > timed_logs", false);
        logs->SetText(logs->GetText() + "\r\n2 b");
        ASSERT_TRUE(page->Save("\t"));
        break;
      }
    }
    expected["h.sync"].push_back("2 b");
    ASSERT_NO_FATAL_FAILURE(SyncBothAndExpectEverywhere(a, expected));
  }
}

// Two documents this computer has not seen (deleted by hand and written new);
// a page of one version and a run of one pass let the asking again reach
// only the first one's service version. The other is not sent in place of a
// version it was not merged with: a later run merges and sends it.
TEST_F(FolderSyncTest, AnUnseenDocumentWhoseServiceVersionWasNotReachedWaits) {
  const std::string a = MakeFolder("pc_a");
  for (const char* name : {"h1.sync", "x.sync", "h2.sync"}) {
    WriteNew(a + name, std::string("1 a ") + name);
    RecordingReporter there;
    ASSERT_EQ(Sync(a, there), 0);
  }
  RecordingReporter before;
  ASSERT_EQ(Sync(before), 0);
  for (const char* name : {"h1.sync", "h2.sync"}) {
    fs::remove(folder_ + name);
    WriteNew(folder_ + name, "2 b");
  }
  const std::string theirs = svc_.Documents(key_).at("h2.sync").xml;

  svc_.SetSyncPageSize(1);
  limits_.MaxUpdatePasses = 1;
  svc_.ClearRequests();
  RecordingReporter short_run;
  EXPECT_EQ(Sync(short_run), 0);
  for (const ServiceRequest& commit : Operations("q7_sync_commit"))
    EXPECT_NE(commit.Param("code"), "h2.sync") << "sent before it was merged";
  EXPECT_EQ(svc_.Documents(key_).at("h2.sync").xml, theirs);
  EXPECT_NE(svc_.Documents(key_).at("h1.sync").xml.find("2 b"), std::string::npos);

  limits_ = {};
  ASSERT_NO_FATAL_FAILURE(SyncBothAndExpectEverywhere(
      a, {{"h1.sync", {"1 a h1.sync", "2 b"}}, {"h2.sync", {"1 a h2.sync", "2 b"}}}));
}

// The asking again for a document this computer has not seen ends once its
// service version is in, not at the newest version of the account.
TEST_F(FolderSyncTest, TheAskingAgainStopsOnceTheUnseenDocumentsVersionIsIn) {
  const std::string a = MakeFolder("pc_a");
  for (const char* name : {"h.sync", "x1.sync", "x2.sync", "x3.sync", "x4.sync"}) {
    WriteNew(a + name, std::string("1 a ") + name);
    RecordingReporter there;
    ASSERT_EQ(Sync(a, there), 0);
  }
  RecordingReporter before;
  ASSERT_EQ(Sync(before), 0);
  fs::remove(folder_ + "h.sync");
  WriteNew(folder_ + "h.sync", "2 b");

  svc_.SetSyncPageSize(1);
  svc_.ClearRequests();
  RecordingReporter unseen;
  ASSERT_EQ(Sync(unseen), 0);
  // The passes from the cursor, then one page from just before h's version.
  EXPECT_EQ(Operations("q7_sync_update").size(), 2u);
  const std::string stored = svc_.Documents(key_).at("h.sync").xml;
  for (const char* line : {"1 a h.sync", "2 b"})
    EXPECT_NE(stored.find(line), std::string::npos) << line;
}

// This computer's save of a new document waits on a full disk while the
// other computer's copy of it arrives by the sync: the run writes that copy,
// cannot mark it and removes it again. The learner's save is no part of what
// it removes, whether it waits in the list or is held during the run as the
// program holds it (the run on a thread of its own, the hold released when it
// ends): with room again it is written, merged with the service's copy at the
// next sync, and both computers' lines stand everywhere.
TEST_F(FolderSyncTest, TheRunRemovingItsUnmarkedCopyLeavesTheLearnersWaitingSave) {
  struct Case {
    const char* name;
    bool held;
  };
  const Case cases[] = {{"the save waits in the list", false},
                        {"the save is held during the run", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    key_ = svc_.AddAccount({"", "unmarked" + std::to_string(counter_++), "", "", "", "secret", ""});
    folder_ = MakeFolder("pc1_" + key_);
    const std::string other = MakeFolder("pc2_" + key_);
    WriteNew(other + "n.sync", "1 there");
    RecordingReporter there;
    ASSERT_EQ(Sync(other, there), 0);
    // Room for the received text as the run writes it, not for its record.
    TXMLNode received("~");
    ASSERT_TRUE(received.SetSource(svc_.Documents(key_).at("n.sync").xml));
    const auto room = static_cast<rlim_t>(received.GetSource().size() + 16);
    const std::string n = folder_ + "n.sync";
    const auto waiting = [&n] {
      const auto saves = FailingSaves();
      return std::count_if(saves.begin(), saves.end(),
                           [&n](const TFailedSaveNote& save) { return save.file == n; });
    };
    {
      FileSizeLimit full(room);
      {
        auto page = TXmlFile::CreateFromFile<TOrvSyncFile>(n, false);
        page->FindNode("data > timed_logs", true)->SetText("2 here " + std::string(600, 'y'));
        ASSERT_FALSE(page->Save("\t"));
      }
      ASSERT_EQ(waiting(), 1);
      RecordingReporter cut;
      if (c.held) {
        HoldSaves(folder_, MergeHeldSave);
        int result = -1;
        std::thread worker([&] { result = Sync(cut); });
        worker.join();
        EXPECT_EQ(result, kSyncOwnFailure);
        EXPECT_EQ(ReleaseSaves().size(), 1u) << "the held save no longer waits";
      } else {
        EXPECT_EQ(Sync(cut), kSyncOwnFailure);
      }
      EXPECT_TRUE(cut.HasErrorContaining("Could not write n.sync"))
          << (cut.errors.empty() ? "no error" : cut.errors.front());
      EXPECT_FALSE(fs::exists(n)) << "the run's unmarked copy stays";
      EXPECT_EQ(waiting(), 1) << "the learner's save was dropped";
    }
    EXPECT_TRUE(FlushPendingSaves().empty());
    EXPECT_NE(LoadFileText(n).find("2 here"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(
        SyncBothAndExpectEverywhere(other, {{"n.sync", {"1 there", "2 here"}}}));
  }
}

TEST_F(FolderSyncTest, AReceivedItemThatIsNotADocumentLeavesTheLocalOneAndIsNamed) {
  // A document the folder does not hold yet has no kind to compare with: it
  // is refused only when it is no element at all.
  struct Case {
    std::string what;
    std::string reply;
    bool refused_as_new;
  };
  const std::vector<Case> cases = {
      {"empty", "", true},
      {"plain text", "just some words", true},
      {"foreign root", "<html><body><p>Sign in to the network</p></body></html>", false},
  };
  for (const auto& [what, reply, refused_as_new] : cases) {
    SCOPED_TRACE(what);
    const std::string name = "answers_" + std::to_string(counter_++) + ".sync";
    Write(name, Doc("1 answer\r\n2 answer"));
    RecordingReporter first;
    ASSERT_EQ(Sync(first), 0);
    const std::string before = LoadFileText(folder_ + name);
    svc_.PutDocument(key_, name, reply);
    svc_.PutDocument(key_, "fresh_" + name, reply);
    RecordingReporter reporter;
    Sync(reporter);
    EXPECT_EQ(LoadFileText(folder_ + name), before);
    EXPECT_TRUE(reporter.HasErrorContaining(name));
    EXPECT_EQ(reporter.HasErrorContaining("fresh_" + name), refused_as_new);
    EXPECT_EQ(fs::exists(folder_ + "fresh_" + name), !refused_as_new);
  }
}

TEST_F(FolderSyncTest, NamesHoldingBackupSyncAndOneDepthRuleHoldsForListingReceivingAndBackup) {
  Write("backup_notes.sync", Doc("1 notes"));
  Write("backups/old.sync", Doc("1 old"));
  const std::string deepest = "1/2/3/4/5/deep.sync";
  svc_.PutDocument(key_, "sub/my_backup.sync", Doc("1 received"));
  svc_.PutDocument(key_, deepest, Doc("1 deep"));
  svc_.PutDocument(key_, "1/2/3/4/5/6/too_deep.sync", Doc("1 too deep"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  EXPECT_EQ(first.Step("Committed"), 2);
  EXPECT_EQ(first.Step("NewFiles"), 2);
  EXPECT_TRUE(first.HasErrorContaining("1/2/3/4/5/6/too_deep.sync"));
  EXPECT_FALSE(fs::exists(folder_ + "1/2/3/4/5/6/too_deep.sync"));
  // What was received is listed, sent and backed up like any document.
  svc_.PutDocument(key_, "sub/my_backup.sync", Doc("1 received\r\n2 again"));
  AddLine(folder_ + deepest, "2 here");
  RecordingReporter second;
  ASSERT_EQ(Sync(second), 0);
  EXPECT_FALSE(second.HasErrorContaining("left alone"));
  EXPECT_NE(LoadFileText(folder_ + "sub/my_backup.sync").find("2 again"), std::string::npos);
  EXPECT_NE(svc_.Documents(key_).at(deepest).xml.find("2 here"), std::string::npos);
  const std::string backups = folder_ + "sync_backup/";
  ASSERT_EQ(BackupSyncFolder(folder_, "*.sync", backups), "");
  const auto backup = *fs::directory_iterator(backups);
  for (const std::string& name : {std::string("backups/old.sync"), std::string("backup_notes.sync"),
                                  std::string("sub/my_backup.sync"), deepest}) {
    EXPECT_TRUE(fs::exists(backup.path() / name)) << name;
  }
}

TEST_F(FolderSyncTest, ARunTakesAtMostItsLimitSaysSoAndTheNextRunsContinue) {
  limits_.MaxItemsPerRun = 5;
  svc_.SetSyncPageSize(4);
  for (int i = 0; i < 12; ++i)
    svc_.PutDocument(key_, "r" + std::to_string(10 + i) + ".sync", Doc("1 r" + std::to_string(i)));
  Write("mine.sync", Doc("1 mine"));
  const std::vector<int> written = {5, 10, 12};
  for (size_t run = 0; run < written.size(); ++run) {
    RecordingReporter reporter;
    ASSERT_EQ(Sync(reporter), 0);
    int count = 0;
    for (int i = 0; i < 12; ++i)
      count += fs::exists(folder_ + "r" + std::to_string(10 + i) + ".sync");
    EXPECT_EQ(count, written[run]) << "run " << run;
    EXPECT_EQ(reporter.HasErrorContaining("the next sync continues"), run + 1 < written.size());
    // What this computer changed goes out with the run that received everything.
    EXPECT_EQ(svc_.Documents(key_).count("mine.sync"), run + 1 == written.size() ? 1u : 0u);
  }
}

TEST_F(FolderSyncTest, LocalFilesTicksEightTimesForTwelveAndPagesRaiseTheCursor) {
  for (int i = 0; i < 12; ++i) Write("f" + std::to_string(10 + i) + ".sync", Doc("1"));
  svc_.SetSyncPageSize(5);
  for (int i = 0; i < 12; ++i)
    svc_.PutDocument(key_, "r" + std::to_string(10 + i) + ".sync", Doc("1"));
  RecordingReporter reporter;
  ASSERT_EQ(Sync(reporter), 0);
  EXPECT_EQ(reporter.Step("LocalFiles"), 8);
  const auto updates = Operations("q7_sync_update");
  ASSERT_EQ(updates.size(), 3u);
  EXPECT_LT(updates[0].Param("code"), updates[1].Param("code"));
  EXPECT_LT(updates[1].Param("code"), updates[2].Param("code"));
  EXPECT_FALSE(updates[1].HasParam("version_xml"));
  EXPECT_EQ(reporter.Step("NewFiles"), 12);
}

TEST_F(FolderSyncTest, ANeverSyncedLocalDocumentIsMergedWithTheServiceCopy) {
  svc_.PutDocument(key_, "user.sync", Doc("1 from service"));
  Write("user.sync", Doc("2 from here"));
  RecordingReporter reporter;
  ASSERT_EQ(Sync(reporter), 0);
  const std::string text = LoadFileText(folder_ + "user.sync");
  EXPECT_NE(text.find("1 from service"), std::string::npos);
  EXPECT_NE(text.find("2 from here"), std::string::npos);
  EXPECT_EQ(reporter.Step("Merged"), 1);
  EXPECT_NE(svc_.Documents(key_).at("user.sync").xml.find("2 from here"), std::string::npos);
}

TEST_F(FolderSyncTest, AnItemWithEmptyKeyTouchesNoUnrelatedDocument) {
  Write("mine.sync", Doc("1 mine"));
  svc_.SetHostile("q7_sync_update", Hostile::EmptyKn(), 1);
  RecordingReporter reporter;
  Sync(reporter);
  EXPECT_NE(LoadFileText(folder_ + "mine.sync").find("1 mine"), std::string::npos);
  EXPECT_EQ(LoadFileText(folder_ + "mine.sync").find("<n>1</n>"), std::string::npos);
}

TEST_F(FolderSyncTest, PathsLeavingTheUserFolderAreRefusedAndNothingIsWrittenOutside) {
  const fs::path outside = root_ / "elsewhere";
  fs::create_directories(outside);
  fs::create_symlink(outside, fs::path(folder_) / "link");
  svc_.PutDocument(key_, "link/evil.sync", Doc("1"));
  svc_.SetHostile("q7_sync_update", Hostile::DotDotPaths((root_ / "abs.sync").string()), 1);
  RecordingReporter reporter;
  Sync(reporter);
  RecordingReporter second;
  Sync(second);
  EXPECT_FALSE(fs::exists(root_ / "outside.sync"));
  EXPECT_FALSE(fs::exists(root_ / "abs.sync"));
  EXPECT_FALSE(fs::exists(outside / "evil.sync"));
  EXPECT_FALSE(fs::exists(TestHome() / "outside.sync"));
  int refused = 0;
  for (const auto& e : reporter.errors) refused += e.starts_with("Refused path from server: ");
  EXPECT_EQ(refused, 4);
  EXPECT_TRUE(second.HasErrorContaining("Refused path from server: link/evil.sync"));
}

TEST_F(FolderSyncTest, EndlessMoreEndsWithAServerError) {
  for (const Hostile& mode : {Hostile::EndlessMoreSame(), Hostile::EndlessMoreRising()}) {
    limits_.MaxUpdatePasses = 20;
    svc_.SetHostile("q7_sync_update", mode);
    RecordingReporter reporter;
    EXPECT_EQ(Sync(reporter), 666);
    EXPECT_TRUE(reporter.HasErrorContaining("Server error 3"));
    EXPECT_LE(Operations("q7_sync_update").size(), 21u);
    EXPECT_EQ(reporter.completed, 1);
    svc_.ClearHostile();
    svc_.ClearRequests();
  }
}

TEST_F(FolderSyncTest, AKeyHoldingBackupSyncsButTheBackupFolderStaysOut) {
  key_ = svc_.AddAccount({"jbackup", "j", "", "", "", "secret", ""});
  folder_ = MakeFolder("jbackup");
  Write("a.sync", Doc("1"));
  Write("sync_backup/bak20260101000000/old.sync", Doc("1"));
  RecordingReporter reporter;
  ASSERT_EQ(Sync(reporter), 0);
  EXPECT_EQ(reporter.Step("Committed"), 1);
  EXPECT_EQ(svc_.Documents(key_).count("a.sync"), 1u);
  EXPECT_EQ(svc_.Documents(key_).size(), 1u);
}

TEST_F(FolderSyncTest, AFailedCommitStopsTheApplyPhaseAndKeepsTheOldCode) {
  Write("a.sync", Doc("1"));
  RecordingReporter first;
  ASSERT_EQ(Sync(first), 0);
  const std::string code = CodeOf(folder_ + "a.sync");
  AddLine(folder_ + "a.sync", "2");
  Write("b.sync", Doc("1 new"));
  svc_.SetHostile("q7_sync_commit", Hostile::Status(500), 1);
  RecordingReporter reporter;
  EXPECT_EQ(Sync(reporter), 500);
  EXPECT_TRUE(reporter.HasErrorContaining("(2) 500"));
  EXPECT_EQ(CodeOf(folder_ + "a.sync"), code);
  EXPECT_EQ(Operations("q7_sync_commit").size(), 2u);  // the first run's and the failed one
}

TEST_F(FolderSyncTest, AHostileServiceEndsTheRunWithItsStatus) {
  struct Case {
    Hostile mode;
    int result;
    std::string error;
  };
  const std::vector<Case> cases = {
      // Only a status the service sent is shown as a number.
      {Hostile::BadXml(), 911, "Connection error (1): 127.0.0.1:"},
      {Hostile::Status(500), 500, "Connection error (1) 500: 127.0.0.1:"},
      {Hostile::Stall(), 500, "Connection error (1): 127.0.0.1:"},
      {Hostile::ResultFailure("<b>no</b>"), 666, "Server error 2"},
  };
  Write("a.sync", Doc("1"));
  ServiceOptionsScope::LowerTimeLimits(1);
  for (const Case& c : cases) {
    svc_.SetHostile("q7_sync_update", c.mode, 1);
    RecordingReporter reporter;
    EXPECT_EQ(Sync(reporter), c.result);
    EXPECT_TRUE(reporter.HasErrorContaining(c.error)) << c.error;
    EXPECT_EQ(reporter.Step("NewSent"), 0);
    EXPECT_EQ(reporter.completed, 1);
    if (c.result == 666) {
      ASSERT_EQ(reporter.messages.size(), 1u);
      EXPECT_TRUE(reporter.messages[0].starts_with("Error 2: \n  "));
      EXPECT_TRUE(reporter.HasErrorContaining("<b>no</b>"));
    }
  }
  // A captive portal's page is named in words, never shown as markup.
  svc_.SetHostile("q7_sync_update",
                  Hostile::Reply(200, "text/html", "<html><body><h1>Sign in</h1></body></html>"),
                  1);
  RecordingReporter portal;
  EXPECT_EQ(Sync(portal), 666);
  EXPECT_TRUE(portal.HasErrorContaining("answered with an error page"));
  EXPECT_FALSE(portal.HasErrorContaining("<h1>"));
  EXPECT_TRUE(portal.messages.empty());
  EXPECT_TRUE(Operations("q7_sync_commit").empty());
  svc_.Stop();
  RecordingReporter stopped;
  EXPECT_EQ(Sync(stopped), 500);
  EXPECT_EQ(stopped.completed, 1);
  EXPECT_TRUE(stopped.HasErrorContaining("No connection to 127.0.0.1:"));
}

// The password travels in every request's query: no log line and no watch
// (what a crash report holds) carries the query, whatever fails.
TEST_F(FolderSyncTest, NoLogLineOrWatchCarriesARequestAddress) {
  TestLog log("request_addresses");
  const bool developer = IsDeveloperMode();
  SetDeveloperMode(true);
  ServiceOptionsScope::LowerTimeLimits(1);
  Write("a.sync", Doc("1"));
  struct Case {
    const char* target;
    Hostile mode;
  };
  const Case cases[] = {
      {"q7_sync_update", Hostile::Status(503)}, {"q7_sync_update", Hostile::BadXml()},
      {"q7_sync_update", Hostile::Stall()},     {"q7_sync_update", Hostile::CloseWithoutReply()},
      {"q7_sync_commit", Hostile::Refuse(502)}, {"q7_sync_commit", Hostile::ResultFailure("no")},
  };
  for (const Case& c : cases) {
    svc_.ClearHostile();
    svc_.SetHostile(c.target, c.mode, 1);
    RecordingReporter reporter;
    EXPECT_NE(Sync(reporter), 0) << c.target;
  }
  svc_.UseCertificate(ServiceCertificate::Unrelated);
  RecordingReporter untrusted;
  EXPECT_EQ(Sync(untrusted), 500);
  SetDeveloperMode(developer);
  const std::string host = "127.0.0.1:" + std::to_string(svc_.Port());
  std::string watches;
  for (const auto& entry : fs::directory_iterator(TestHome())) {
    if (entry.path().filename().string().starts_with("request_addresses"))
      watches += LoadFileText(entry.path().string());
  }
  const std::string text = log.Text();
  EXPECT_NE(text.find(host), std::string::npos) << "failures name the host";
  for (const std::string& all : {text, watches}) {
    EXPECT_EQ(all.find("secret"), std::string::npos) << all;
    EXPECT_EQ(all.find("q7api=1"), std::string::npos) << all;
    EXPECT_EQ(all.find("&u="), std::string::npos) << all;
  }
}

TEST_F(FolderSyncTest, BackupsKeepTenAndLeaveTheBackupFolderOut) {
  const std::string backups = folder_ + "sync_backup/";
  for (int i = 0; i < 11; ++i) {
    fs::create_directories(backups + "bak200101010000" + (i < 10 ? "0" : "") + std::to_string(i));
  }
  Write("a.sync", Doc("1"));
  Write("sub/b.sync", Doc("1"));
  Write("sync_backup/x.sync", Doc("1"));
  EXPECT_EQ(BackupSyncFolder(folder_, "*.sync", backups), "");
  std::vector<std::string> names;
  for (const auto& item : fs::directory_iterator(backups)) {
    if (item.is_directory()) names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 11u);
  EXPECT_EQ(names[0], "bak20010101000001");  // the oldest went
  const std::string fresh = backups + names.back() + "/";
  EXPECT_TRUE(fs::exists(fresh + "a.sync"));
  EXPECT_TRUE(fs::exists(fresh + "sub/b.sync"));
  EXPECT_FALSE(fs::exists(fresh + "sync_backup"));
}

// Backups made in one second each have a folder of their own, whose names
// sort as they were made: a copy that fails removes only its own folder, and
// the next one keeps the complete one beside it.
TEST_F(FolderSyncTest, BackupsInOneSecondEachHaveAFolderOfTheirOwn) {
  const std::string backups = folder_ + "sync_backup/";
  const auto folders = [&backups] {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(backups)) {
      if (item.is_directory()) names.push_back(item.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  ManualClock clock;
  ScopedClock at(clock);
  const std::string small = Doc("1 first");
  Write("a.sync", small);
  ASSERT_EQ(BackupSyncFolder(folder_, "*.sync", backups), "");
  const std::vector<std::string> first = folders();
  ASSERT_EQ(first.size(), 1u);

  // The second copy in the same second fails on a file too large to write.
  const std::string big = Doc("2 big " + std::string(6000, 'x'));
  Write("b.sync", big);
  {
    FileSizeLimit limit(4096);
    EXPECT_NE(BackupSyncFolder(folder_, "*.sync", backups), "");
  }
  EXPECT_EQ(folders(), first);
  EXPECT_EQ(LoadFileText(backups + first[0] + "/a.sync"), small);

  // Two more in that second and one in the next: each is whole, in a folder
  // of its own, and the names sort as the copies were made.
  std::vector<std::string> made = first;
  for (const int64_t step : {0, 0, 1000}) {
    clock.Advance(step);
    ASSERT_EQ(BackupSyncFolder(folder_, "*.sync", backups), "");
    std::vector<std::string> now = folders();
    ASSERT_EQ(now.size(), made.size() + 1);
    std::erase_if(now, [&made](const std::string& name) {
      return std::find(made.begin(), made.end(), name) != made.end();
    });
    ASSERT_EQ(now.size(), 1u);
    made.push_back(now[0]);
    EXPECT_EQ(LoadFileText(backups + now[0] + "/a.sync"), small);
    EXPECT_EQ(LoadFileText(backups + now[0] + "/b.sync"), big);
  }
  EXPECT_EQ(folders(), made);
  EXPECT_TRUE(made[1].starts_with(made[0])) << made[1];
  EXPECT_FALSE(made[3].starts_with(made[0])) << made[3];
}

TEST_F(FolderSyncTest, OnlyAVerifiedInstallerIsKept) {
  const std::string installers = MakeFolder("installers");
  struct Case {
    std::string name;
    size_t bytes;
    int64_t size;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"setup_a.exe", 999999, -1, false},
      {"setup_b.exe", 1000000, -1, true},
      {"setup_c.exe", 1000000, 1000001, false},
      {"../x.exe", 1000000, -1, false},
  };
  for (const Case& c : cases) {
    svc_.AddBlob(c.name, std::string(c.bytes, 'x'));
    RecordingReporter reporter;
    reporter.version = {.version = "3.1",
                        .url = svc_.BaseUrl() + "/api/blob_get/" + c.name,
                        .file_name = c.name,
                        .installer_folder = installers,
                        .size = c.size};
    CheckNewVersion(reporter);
    EXPECT_EQ(fs::exists(installers + c.name), c.kept) << c.name;
    EXPECT_EQ(reporter.Step("NewVer"), c.name == "../x.exe" ? 0 : 1);
  }
  EXPECT_FALSE(fs::exists(root_ / "x.exe"));
  EXPECT_EQ(fs::status(installers + "setup_b.exe").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

TEST_F(FolderSyncTest, AnExceptionInTheRunIsReportedAndTheRunStillCompletes) {
  struct Throwing : RecordingReporter {
    void ReportStep(const std::string& name) override {
      if (name == "LocalFiles") throw std::runtime_error("disk gone");
      RecordingReporter::ReportStep(name);
    }
  } reporter;
  Write("a.sync", Doc("1"));
  EXPECT_EQ(Sync(reporter), 901);
  EXPECT_TRUE(reporter.HasErrorContaining("Sync failed: disk gone"));
  EXPECT_EQ(reporter.completed, 1);
  EXPECT_EQ(reporter.result, 901);
  EXPECT_EQ(reporter.reloads, 1);
}

TEST_F(FolderSyncTest, TheLoggedUpdateAddressHidesThePassword) {
  TestLog log("folder_sync_url");
  const bool was = IsDeveloperMode();
  SetDeveloperMode(true);
  RecordingReporter reporter;
  Sync(reporter);
  SetDeveloperMode(was);
  const std::string text = log.Text();
  // Only the service's host is logged, never the address with its query.
  EXPECT_NE(text.find("Sync service"), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1:" + std::to_string(svc_.Port())), std::string::npos) << text;
  EXPECT_EQ(text.find("p="), std::string::npos) << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(FolderSyncPaths, ReceivedPathsAreCheckedBeforeAnythingIsWritten) {
  const std::string folder = (TestHome() / "paths_user").string() + "/";
  fs::create_directories(folder);
  const std::vector<std::pair<std::string, bool>> cases = {
      {"a.sync", true},
      {"sub/b.sync", true},
      {"sub\\c.sync", true},
      {"../a.sync", false},
      {"/etc/a.sync", false},
      {"C:\\a.sync", false},
      {"a//b.sync", false},
      {"./a.sync", false},
      {"a.txt", false},
      {"U1@00001", false},
      {"sync_backup/a.sync", false},
      {"a\nb.sync", false},
      {"backup/a.sync", true},
      {"x/sync_backup/a.sync", true},
      {"1/2/3/4/5/a.sync", true},
      {"1/2/3/4/5/6/a.sync", false},
  };
  for (const auto& [name, ok] : cases) {
    std::string reason;
    EXPECT_EQ(!CheckReceivedPath(folder, name, "*.sync", reason).empty(), ok) << name;
  }
  EXPECT_EQ(SyncDocumentKey("U1@0005#a/b.sync"), "U1#a/b.sync");
}

}  // namespace
}  // namespace orv::test
