// Random sequences of edits and syncs on two computers of one account, A and
// B, each with a user folder of its own, against one test service. A step
// is one of:
// - a computer edits one or two documents it holds (at times a new one): it
//   sets values it owns, adds sections it owns or removes one of them;
// - a computer syncs, a whole run;
// - a computer syncs on a full disk (a limit on the size of every file
//   written) or cut off at some request: the way to the service refuses it,
//   or the service does it and its reply is lost;
// - the version a computer keeps of a document's last sync is deleted, cut
//   or has a byte changed.
// In some runs the service sends its versions a few per reply.
// Only a value's or section's owner changes it, so the end is known: after
// A, B, A and B sync once more, A, B and the service hold the same documents,
// every value its owner's last one and every section its owner added, and
// none that its owner removed; every file reads whole and no temporary is
// left. A document whose kept version was lost merges without it until a
// sync keeps a new one: a change made before then may lose to the other
// side's (a value then holds one its owner wrote, a removed section may be
// back), but nothing its owner added is lost.
//
// A fixed set of seeds runs here; ORV_FOLDER_SYNC_RANDOM_SEEDS=N runs N seeds
// (and ORV_FOLDER_SYNC_RANDOM_FIRST the first of them).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/FolderSync.h"
#include "online/OrvSyncFile.h"
#include "online/SyncBases.h"
#include "tests/online/OnlineTestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Takes what a run reports and keeps its error lines.
class QuietReporter : public SyncReporter {
 public:
  std::vector<std::string> errors;

  void ReportStep(const std::string&) override {}
  void ReportError(const std::string& text) override { errors.push_back(text); }
  void ReportComplete(int) override {}
  std::vector<TUnwrittenSave> ReportReload() override { return {}; }
  void SetTimestamp(const std::string&) override {}
  void HandleApiReply(const TXMLNode&, const std::string&) override {}
  void ShowMessage(const std::string&) override {}
  TNewVersionInfo GetNewVersionInfo() override { return {}; }
};

uint32_t SettingOr(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0'
             ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10))
             : fallback;
}

// A value or a section of a document, changed only by its owner.
struct OwnedValue {
  char owner = 'A';
  std::string last;
  std::set<std::string> written;
  int changed_at = 0;  // the step of the owner's last change
};
struct OwnedSection {
  char owner = 'A';
  bool removed = false;
  int changed_at = 0;
};

struct DocumentModel {
  std::map<std::string, OwnedValue> values;  // by tag
  std::map<std::string, OwnedSection> sections;
  // A change made at this step or before may have merged without a kept
  // version.
  int merged_without_base_through = -1;
};

std::optional<std::string> FileBytesIfAny(const std::string& path) {
  if (!fs::is_regular_file(path)) return std::nullopt;
  return LoadFileText(path);
}

// The document's root and content without its sync record, on one line;
// empty when it does not read whole.
std::string Content(const std::string& text) {
  TXMLNode read("~");
  if (text.empty() || !read.SetSource(text)) return {};
  read.DeleteChildByTag("sync");
  return read.FormatXml({});
}

class FolderSyncRandomRun {
 public:
  FolderSyncRandomRun(TestService& service, const fs::path& root, uint32_t seed)
      : svc_(service), random_(seed) {
    key_ = svc_.AddAccount({"", "random" + std::to_string(seed), "", "", "", "secret", ""});
    for (char computer : {'A', 'B'}) {
      const std::string folder = (root / (std::string(1, computer) + "_" + key_)).string() + "/";
      fs::create_directories(folder);
      folders_[computer] = folder;
    }
    // Some runs take the service's versions a few at a time.
    paged_ = Chance(30);
    svc_.SetSyncPageSize(paged_ ? 1 + Pick(3) : 50);
  }

  // Runs Steps random steps and the syncs until quiet: empty when the end is
  // as it should be, else what is wrong followed by the steps taken.
  std::string Run(int steps) {
    for (step_ = 1; step_ <= steps; ++step_) RandomStep();
    for (char computer : {'A', 'B', 'A', 'B'}) {
      ++step_;
      WholeSync(computer);
    }
    for (auto& [document, model] : documents_) {
      for (char computer : {'A', 'B'}) {
        if (damaged_.contains({computer, document})) model.merged_without_base_through = step_;
      }
    }
    Check();
    if (faults_.empty()) return {};
    std::string report;
    for (const std::string& fault : faults_) report += fault + "\n";
    report += "Steps:\n";
    for (const std::string& line : trace_) report += line + "\n";
    return report;
  }

 private:
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }
  char AnyComputer() { return Pick(2) == 0 ? 'A' : 'B'; }
  std::string Url() const { return svc_.BaseUrl() + "/c/?q7api=1&u=" + key_ + "&p=secret"; }
  void Trace(const std::string& line) { trace_.push_back(std::to_string(step_) + " " + line); }
  void Fault(const std::string& text) { faults_.push_back(text); }

  void RandomStep() {
    const int roll = Pick(100);
    const char computer = AnyComputer();
    if (roll < 40) {
      Edit(computer);
    } else if (roll < 65) {
      WholeSync(computer);
    } else if (roll < 75) {
      SyncOnAFullDisk(computer);
    } else if (roll < 88) {
      SyncCutOff(computer);
    } else {
      DamageBase(computer);
    }
  }

  // ---- edits ---------------------------------------------------------------

  std::vector<std::string> DocumentsOn(char computer) const {
    std::vector<std::string> found;
    for (const auto& [document, model] : documents_) {
      if (fs::is_regular_file(folders_.at(computer) + document)) found.push_back(document);
    }
    return found;
  }

  void Edit(char computer) {
    std::vector<std::string> held = DocumentsOn(computer);
    std::vector<std::string> chosen;
    if (held.empty() || Chance(15)) {
      chosen.push_back(NewDocument(computer));
    } else {
      chosen.push_back(held[Pick(static_cast<int>(held.size()))]);
    }
    if (held.size() > 1 && Chance(30)) {
      const std::string second = held[Pick(static_cast<int>(held.size()))];
      if (second != chosen.front()) chosen.push_back(second);
    }
    for (const std::string& document : chosen) EditDocument(computer, document);
  }

  std::string NewDocument(char computer) {
    const std::string name =
        std::string(Chance(30) ? "sub/" : "") + "d" + computer + std::to_string(step_) + ".sync";
    documents_[name];
    return name;
  }

  void EditDocument(char computer, const std::string& document) {
    const std::string path = folders_[computer] + document;
    const bool is_new = !fs::exists(path);
    if (is_new) ForceDirectoriesW(ParentFolder(path));
    auto file = TXmlFile::CreateFromFile<TOrvSyncFile>(path, is_new);
    TXMLNode* data = file->FindNode("data", true);
    DocumentModel& model = documents_[document];
    std::string done;
    const int changes = 1 + Pick(3);
    for (int i = 0; i < changes; ++i) {
      const std::string mark =
          std::string(1, computer) + std::to_string(step_) + "_" + std::to_string(i);
      const int kind = Pick(10);
      if (kind < 5) {
        done += " " + SetValue(computer, *data, model, mark);
      } else if (kind < 8) {
        const std::string tag = "s" + mark;
        TXMLNode* section = data->AddChild(tag);
        section->AddChildWithText("a", mark);
        section->AddChildWithText("b", std::string(1, computer));
        model.sections[tag] = {computer, false, step_};
        done += " +" + tag;
      } else {
        done += " " + RemoveSection(computer, *data, model);
      }
    }
    const bool saved = file->Save("\t");
    Trace(std::string(1, computer) + " edits " + document + ":" + done +
          (saved ? "" : " (save failed)"));
    if (!saved) Fault(std::string(1, computer) + "'s save of " + document + " failed");
  }

  // Sets one of the computer's values in the document, at times a new one.
  std::string SetValue(char computer, TXMLNode& data, DocumentModel& model,
                       const std::string& value) {
    std::vector<std::string> own;
    for (const auto& [tag, owned] : model.values) {
      if (owned.owner == computer) own.push_back(tag);
    }
    const std::string tag =
        own.empty() || Chance(30) ? "v" + value : own[Pick(static_cast<int>(own.size()))];
    data.FindNode(tag, true)->SetText(value);
    OwnedValue& owned = model.values[tag];
    owned.owner = computer;
    owned.last = value;
    owned.written.insert(value);
    owned.changed_at = step_;
    return tag + "=" + value;
  }

  std::string RemoveSection(char computer, TXMLNode& data, DocumentModel& model) {
    std::vector<std::string> own;
    for (const auto& [tag, section] : model.sections) {
      if (section.owner == computer && !section.removed && data.FindNode(tag, false) != nullptr)
        own.push_back(tag);
    }
    if (own.empty()) return "(nothing to remove)";
    const std::string tag = own[Pick(static_cast<int>(own.size()))];
    data.DeleteChildByTag(tag);
    model.sections[tag].removed = true;
    model.sections[tag].changed_at = step_;
    return "-" + tag;
  }

  // ---- syncs ---------------------------------------------------------------

  int Sync(char computer, QuietReporter& reporter) {
    const int result = DoSyncDir(Url(), key_, folders_[computer], "*.sync", reporter);
    NoteRewrittenBases(computer);
    return result;
  }

  void WholeSync(char computer) {
    QuietReporter reporter;
    const int result = Sync(computer, reporter);
    Trace(std::string(1, computer) + " syncs -> " + std::to_string(result));
    if (result != kSyncOk || !reporter.errors.empty()) {
      Fault("step " + std::to_string(step_) + ": " + std::string(1, computer) +
            "'s whole sync answered " + std::to_string(result) +
            (reporter.errors.empty() ? "" : ": " + reporter.errors.front()));
    }
  }

  void SyncOnAFullDisk(char computer) {
    // Below the size of the larger documents and their kept versions.
    const int bytes = 100 + Pick(1200);
    QuietReporter reporter;
    int result = 0;
    {
      FileSizeLimit limit(static_cast<rlim_t>(bytes));
      result = DoSyncDir(Url(), key_, folders_[computer], "*.sync", reporter);
    }
    NoteRewrittenBases(computer);
    Trace(std::string(1, computer) + " syncs on a full disk (" + std::to_string(bytes) +
          " bytes) -> " + std::to_string(result));
  }

  void SyncCutOff(char computer) {
    const bool at_update = Chance(30);
    const char* target = at_update ? "q7_sync_update" : "q7_sync_commit";
    const int pass_first = at_update && !paged_ ? 0 : Pick(3) / 2;
    // The way to the service refuses the request, or the service does it and
    // its reply is lost.
    const bool reply_lost = Chance(50);
    Hostile cut = reply_lost ? Hostile::CloseWithoutReply() : Hostile::Refuse(502);
    cut.pass_first = pass_first;
    svc_.SetHostile(target, cut, 1);
    QuietReporter reporter;
    const int result = Sync(computer, reporter);
    svc_.ClearHostile();
    Trace(std::string(1, computer) + " syncs cut off at " + target + " after " +
          std::to_string(pass_first) + (reply_lost ? ", its reply lost" : ", refused") + " -> " +
          std::to_string(result));
  }

  // ---- kept versions -------------------------------------------------------

  std::string BaseFile(char computer, const std::string& document) const {
    return folders_.at(computer) + std::string(TSyncBases::kFolderName) + "/" + document + ".base";
  }

  void DamageBase(char computer) {
    std::vector<std::string> kept;
    for (const auto& [document, model] : documents_) {
      if (fs::is_regular_file(BaseFile(computer, document))) kept.push_back(document);
    }
    if (kept.empty()) return Edit(computer);
    const std::string document = kept[Pick(static_cast<int>(kept.size()))];
    const std::string file = BaseFile(computer, document);
    const std::string text = LoadFileText(file);
    std::string how;
    std::error_code error;
    const int kind = text.empty() ? 0 : Pick(3);
    const auto at = static_cast<size_t>(Pick(static_cast<int>(std::max<size_t>(text.size(), 1))));
    if (kind == 0) {
      fs::remove(file, error);
      how = "deleted";
    } else if (kind == 1) {
      fs::resize_file(file, at, error);
      how = "cut at " + std::to_string(at);
    } else {
      std::string changed = text;
      changed[at] = static_cast<char>('!' + Pick(90));
      if (!SaveFileText(changed, file)) error = std::make_error_code(std::errc::io_error);
      how = "byte " + std::to_string(at) + " made '" + changed[at] + "'";
    }
    if (error) Fault("could not damage " + file + ": " + error.message());
    damaged_[{computer, document}] = FileBytesIfAny(file);
    Trace(std::string(1, computer) + "'s kept version of " + document + " " + how);
  }

  // A kept version that a sync wrote again is whole from then on: the
  // changes made before may have merged without it.
  void NoteRewrittenBases(char computer) {
    for (auto it = damaged_.begin(); it != damaged_.end();) {
      const auto& [where, damage] = *it;
      if (where.first == computer && FileBytesIfAny(BaseFile(computer, where.second)) != damage) {
        documents_[where.second].merged_without_base_through = step_;
        it = damaged_.erase(it);
      } else {
        ++it;
      }
    }
  }

  // ---- the end -------------------------------------------------------------

  void Check() {
    const auto stored = svc_.Documents(key_);
    for (const auto& [document, model] : documents_) {
      const auto found = stored.find(document);
      if (found == stored.end()) {
        Fault(document + ": not on the service");
        continue;
      }
      const std::string content = Content(found->second.xml);
      if (content.empty()) {
        Fault(document + ": the service's version does not read whole");
        continue;
      }
      for (char computer : {'A', 'B'}) {
        const std::string local = Content(LoadFileText(folders_[computer] + document));
        if (local != content)
          Fault(document + " on " + computer + ": " + local + "\n  the service: " + content);
      }
      CheckOwnedParts(document, model, found->second.xml);
    }
    for (char computer : {'A', 'B'}) CheckFiles(computer);
  }

  void CheckOwnedParts(const std::string& document, const DocumentModel& model,
                       const std::string& text) {
    TXMLNode read("~");
    read.SetSource(text);
    TXMLNode* data = read.FindNode("data", true);
    for (const auto& [tag, owned] : model.values) {
      const TXMLNode* node = data->FindNode(tag, false);
      const std::string value = node != nullptr ? node->GetText() : "(none)";
      const bool lenient = owned.changed_at <= model.merged_without_base_through;
      if (lenient ? !owned.written.contains(value) : value != owned.last)
        Fault(document + ": " + tag + " holds " + value + ", its owner's last is " + owned.last +
              (lenient ? " (a kept version was lost)" : ""));
    }
    for (const auto& [tag, section] : model.sections) {
      const bool present = data->FindNode(tag, false) != nullptr;
      const bool lenient = section.changed_at <= model.merged_without_base_through;
      if (!section.removed && !present) Fault(document + ": " + tag + " added, but missing");
      if (section.removed && present && !lenient)
        Fault(document + ": " + tag + " removed by its owner, but back");
    }
  }

  // Every file reads whole; nothing but documents, the cursor and the kept
  // versions is left.
  void CheckFiles(char computer) {
    static const std::regex kTemporary(R"(\.tmp[0-9]+_[0-9]+$)");
    const std::string& folder = folders_[computer];
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      const std::string path = entry.path().string();
      const std::string relative = path.substr(folder.size());
      const std::string name = entry.path().filename().string();
      const std::string text = LoadFileText(path);
      if (std::regex_search(name, kTemporary)) {
        Fault(std::string(1, computer) + ": a temporary is left: " + relative);
      } else if (relative.starts_with(std::string(TSyncBases::kFolderName) + "/") &&
                 name.ends_with(".base")) {
        const size_t end_of_code = text.find('\n');
        const std::string document = relative.substr(TSyncBases::kFolderName.size() + 1);
        if (damaged_.contains({computer, document.substr(0, document.size() - 5)})) continue;
        if (end_of_code == std::string::npos || Content(text.substr(end_of_code + 1)).empty())
          Fault(std::string(1, computer) + ": the kept version " + relative +
                " does not read whole");
      } else if (name.ends_with(".sync") || name == "sync_state.xml") {
        if (Content(text).empty())
          Fault(std::string(1, computer) + ": " + relative + " does not read whole");
      } else {
        Fault(std::string(1, computer) + ": an unexpected file is left: " + relative);
      }
    }
  }

  TestService& svc_;
  std::mt19937 random_;
  std::string key_;
  bool paged_ = false;  // the service sends a few versions per reply
  std::map<char, std::string> folders_;
  std::map<std::string, DocumentModel> documents_;
  // A computer's kept versions of documents as a damage left them (none:
  // deleted), until a sync writes them again.
  std::map<std::pair<char, std::string>, std::optional<std::string>> damaged_;
  int step_ = 0;
  std::vector<std::string> trace_;
  std::vector<std::string> faults_;
};

class FolderSyncRandomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSyncNodeClasses();
    root_ = TestHome() / "folder_sync_random";
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  TestService svc_;
  ServiceOptionsScope scope_{svc_};
  fs::path root_;
};

TEST_F(FolderSyncRandomTest, NoComputerUndoesWhatTheOtherChangedWhateverTheOrderOfSyncsAndCuts) {
  const uint32_t first = SettingOr("ORV_FOLDER_SYNC_RANDOM_FIRST", 1);
  const uint32_t seeds = SettingOr("ORV_FOLDER_SYNC_RANDOM_SEEDS", 30);
  // Every failing seed is told, so that a run over many tells them all.
  for (uint32_t seed = first; seed < first + seeds; ++seed) {
    std::string failure;
    {
      FolderSyncRandomRun run(svc_, root_ / ("seed" + std::to_string(seed)), seed);
      failure = run.Run(40);
    }
    if (failure.empty()) {
      fs::remove_all(root_ / ("seed" + std::to_string(seed)));
    } else {
      ADD_FAILURE() << "seed " << seed << ":\n" << failure;
    }
  }
}

}  // namespace
}  // namespace orv::test
