#include "online/FolderSync.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/Codecs.h"
#include "foundation/Conversions.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/FolderListing.h"
#include "foundation/Multipart.h"
#include "foundation/ProcessState.h"
#include "foundation/Streams.h"
#include "foundation/TagScanner.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/XmlFileList.h"
#include "online/HttpHelpers.h"
#include "online/OrvSyncFile.h"
#include "online/SyncBases.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Subfolder levels below the user folder that take part in a sync: listed,
// backed up and accepted from the service alike.
constexpr int kSyncDepth = 5;
constexpr std::string_view kBackupFolderName = "sync_backup";
constexpr size_t kBackupsKept = 10;
// The most backups one second can name.
constexpr int kBackupsPerSecond = 999;
// Where a run keeps the code up to which every received version was applied.
constexpr std::string_view kCursorFileName = "sync_state.xml";
constexpr int64_t kMinInstallerSize = 1000000;

struct LocalEntry {
  std::string path;
  std::string path_rel;
  std::string code;
  // The code the document's record named when it was listed: the version
  // this computer last synced, whose kept base it merges from.
  std::string synced_code;
  std::string key;
  std::string received;
  int state = 0;
  // What could be read of a damaged file: merged with the service's version
  // before anything of it is sent.
  bool repaired = false;
  // Set when the run could not ask for the service's version of a repaired
  // or unseen document up to its end: it is not sent in this run.
  bool unasked = false;
};

void Watch(std::string_view value) {
  SetWatch("ISD", value);
}

std::string UpperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool IsValidCode(std::string_view code) {
  const size_t at = code.find('@');
  return at != std::string_view::npos && code.find('#', at) != std::string_view::npos;
}

// Only the backup folder directly below the user folder is left out.
bool IsBackupPath(std::string_view relative) {
  return relative.starts_with(kBackupFolderName) &&
         relative.substr(kBackupFolderName.size()).starts_with('/');
}

// The root tag of Text when it reads as one XML element; empty otherwise.
std::string DocumentRootTag(std::string_view text) {
  TXMLNode probe("~");
  if (!probe.SetSource(text) || probe.Tag() == "~") return {};
  return probe.Tag();
}

// A received text that may stand for a synced document: one well-formed
// element, not the empty envelope of an item without content.
bool IsDocumentText(std::string_view text) {
  const std::string tag = DocumentRootTag(text);
  return !tag.empty() && tag != "data";
}

// True when Whole holds all that Part holds, as written: the same tag, text
// and attributes, and for each child of Part the child of Whole of its tag
// in the same place among those of that tag, holding all it holds. Whole
// may hold more.
bool HoldsAllOf(const TXMLNode& whole, const TXMLNode& part) {
  if (whole.Tag() != part.Tag() || whole.GetText() != part.GetText()) return false;
  for (int i = 0; i < part.GetAttrCount(); ++i) {
    if (whole.GetAttr(part.GetAttrNameAt(i)) != part.GetAttrValueAt(i)) return false;
  }
  std::unordered_map<std::string, int> places;  // by tag: how many of it Part held so far
  for (int i = 0; i < part.Count(); ++i) {
    const TXMLNode& child = *part.GetChild(i);
    int place = places[child.Tag()]++;
    const TXMLNode* partner = nullptr;
    for (int k = 0; k < whole.Count() && partner == nullptr; ++k) {
      const TXMLNode* candidate = whole.GetChild(k);
      if (candidate->Tag() == child.Tag() && place-- == 0) partner = candidate;
    }
    if (partner == nullptr || !HoldsAllOf(*partner, child)) return false;
  }
  return true;
}

// The path below the user folder that Code names, with '/' separators;
// empty for a code without one.
std::string PathOfCode(std::string_view code) {
  const size_t hash = code.find('#');
  if (hash == std::string_view::npos) return {};
  std::string path(code.substr(hash + 1));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

// What the last complete run of this user left for the next one: the code up
// to which it applied every received version, the newest code the service
// gave each document it holds, as far as the runs saw them, and which of
// those versions the runs refused. Only a complete run records it, so a run
// that stopped half-way is repeated in full.
struct SyncState {
  std::string cursor;
  // Path below the user folder -> newest code of the service's version.
  std::map<std::string, std::string> held;
  // Path below the user folder -> code of a service version refused as no
  // document of its kind; it stands only while it is the newest one held.
  std::map<std::string, std::string> refused;
  // Set when anything above changed since the state was read.
  bool changed = false;

  // Raises what is known of the service's version of Code's document.
  void NoteHeld(const std::string& code) {
    const std::string path = PathOfCode(code);
    if (path.empty()) return;
    std::string& known = held[path];
    if (known >= code) return;
    known = code;
    changed = true;
  }
  // The newest code of the service's version of Path; empty when the runs
  // saw none.
  std::string HeldCode(const std::string& path) const {
    const auto found = held.find(path);
    return found == held.end() ? std::string() : found->second;
  }
  // Notes that the service's version Code of Path was refused; false when
  // the runs had refused it already.
  bool NoteRefused(const std::string& path, const std::string& code) {
    std::string& known = refused[path];
    if (known == code) return false;
    known = code;
    changed = true;
    return true;
  }
  // True when the newest service version of Path is one the runs refused.
  bool HeldIsRefused(const std::string& path) const {
    const auto found = refused.find(path);
    return found != refused.end() && found->second == HeldCode(path);
  }
  void MoveCursor(const std::string& code) {
    if (cursor == code) return;
    cursor = code;
    changed = true;
  }
};

// The state a complete run of User left in Folder; an empty cursor when none
// did (or it was left before the runs kept what the service holds).
SyncState LoadSyncState(const std::string& folder, const std::string& user) {
  const std::string path = folder + std::string(kCursorFileName);
  if (!FileExistsW(path)) return {};
  TXMLNode stored("~");
  if (!stored.SetSource(LoadFileText(path)) || stored.Tag() != "sync_state") return {};
  if (stored.GetPathText("user") != user) return {};
  TXMLNode* held = stored.FindNode("held", false);
  if (held == nullptr) return {};
  SyncState state;
  state.cursor = stored.GetPathText("cursor");
  for (TXMLNode* document : *held) state.NoteHeld(document->GetText());
  if (TXMLNode* refused = stored.FindNode("refused", false)) {
    for (TXMLNode* document : *refused) {
      const std::string code = document->GetText();
      if (!PathOfCode(code).empty()) state.refused[PathOfCode(code)] = code;
    }
  }
  state.changed = false;
  return state;
}

// Writes State unless the file holds it already.
bool StoreSyncState(const std::string& folder, const std::string& user, const SyncState& state) {
  const std::string path = folder + std::string(kCursorFileName);
  if (!state.changed && FileExistsW(path)) return true;
  TXMLNode stored("sync_state");
  stored.FindNode("user", true)->SetText(user);
  stored.FindNode("cursor", true)->SetText(state.cursor);
  TXMLNode* held = stored.FindNode("held", true);
  for (const auto& [relative, code] : state.held) held->AddChildWithText("doc", code);
  TXMLNode* refused = nullptr;
  for (const auto& [relative, code] : state.refused) {
    if (!state.HeldIsRefused(relative)) continue;
    if (refused == nullptr) refused = stored.FindNode("refused", true);
    refused->AddChildWithText("doc", code);
  }
  return SaveFileText(stored.GetSource(), path);
}

std::string Slashes(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

std::vector<LocalEntry> ListEntries(const std::string& folder, const std::string& mask) {
  std::vector<LocalEntry> entries;
  auto list = TXmlFileList::Create(folder, "*", mask, kSyncDepth,
                                   kListFullPath | kListRelativePath | kFileListSortByPath);
  for (TXMLNode* item : *list) {
    LocalEntry entry;
    entry.path = item->GetPathText("path");
    entry.path_rel = Slashes(item->GetPathText("path_rel"));
    if (entry.path.empty() || IsBackupPath(entry.path_rel)) continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// The document text of an update item: the first child element of "data",
// else "data" itself.
std::string ItemDocumentText(TXMLNode* item) {
  TXMLNode* data = item->FindPath("data");
  if (data == nullptr) return {};
  TXMLNode* document = data->GetChild(0);
  return document != nullptr ? document->GetSource() : data->GetSource();
}

std::string ReplyValue(TXMLNode& reply, std::string_view path) {
  return XmlUnescape(reply.GetPathText(path));
}

// Removes a received document the run wrote and could not mark. Only the
// run's own copy goes: what is known of its text is forgotten as for any
// file the run writes new, and a save of the learner's that waits to write
// the same path is no text of it and stays (unlike a deletion of the
// learner's file, which takes its waiting saves with it).
void RemoveOwnUnmarkedFile(const std::string& path) {
  const std::string known = CanonicalPath(path);
  std::error_code error;
  if (!fs::remove(path, error) && error)
    LogWarning("Sync: could not remove " + path + " (" + error.message() + ")");
  ForgetKnownFiles(known);
}

// The error line of a file that could not be written: which and why.
std::string WriteFailureText(std::string_view file, std::string_view reason) {
  return TranslateFmt("Could not write {1}: {2}", {file, reason});
}

std::string WriteFailureText(std::string_view file, std::error_code error) {
  return WriteFailureText(file, SaveFailureReason(error));
}

}  // namespace

std::string UnwrittenSaveText(const std::string& folder, const TUnwrittenSave& save) {
  const std::string root = AddTrailingSlash(fs::path(folder).lexically_normal().generic_string());
  const auto below = [&](const std::string& path) {
    const std::string normal = fs::path(path).lexically_normal().generic_string();
    return normal.starts_with(root) ? normal.substr(root.size()) : normal;
  };
  const std::string file = below(save.file_name);
  LogWarning("Sync: the save of " + file + " made during the sync was not written (" +
             save.error.message() + ")");
  if (save.kept_as.empty()) return WriteFailureText(file, save.error);
  return WriteFailureText(file, TranslateFmt("the change could not be merged; it is kept in {1}",
                                             {below(save.kept_as)}));
}

namespace {

// The end of every run, failed or not: the new-version check (unless
// CheckVersion is off or the run was cancelled), the reload with the held
// saves it writes, and the completion report. A held save that could not be
// written is named, and the run did not finish. Answers the run's result.
int FinishRun(const std::string& folder, SyncReporter& reporter, int result, bool check_version) {
  const auto guarded = [](const auto& step) {
    try {
      step();
    } catch (const std::exception& e) {
      LogException(std::string("DoSyncDir end: ") + e.what());
    }
  };
  guarded([&] {
    Watch("CheckNewVersion");
    const THttpCancel* cancel = reporter.CancelFlag();
    if (check_version && (cancel == nullptr || !cancel->load())) CheckNewVersion(reporter);
  });
  std::vector<TUnwrittenSave> unwritten;
  guarded([&] {
    Watch("..RSF");
    unwritten = reporter.ReportReload();
  });
  for (const TUnwrittenSave& save : unwritten) {
    reporter.ReportError(UnwrittenSaveText(folder, save));
    if (result == kSyncOk) result = kSyncOwnFailure;
  }
  Watch("..complete");
  reporter.ReportComplete(result);
  Watch("end");
  return result;
}

class SyncRun {
 public:
  SyncRun(const std::string& url, const std::string& user, const std::string& folder,
          const std::string& mask, SyncReporter& reporter, const TSyncLimits& limits)
      : url_(url),
        user_(user),
        folder_(AddTrailingSlash(folder)),
        mask_(mask),
        reporter_(reporter),
        limits_(limits),
        bases_(folder_) {}

  int Run() {
    Watch("beg");
    reporter_.ReportStep("");
    Watch("1");
    entries_ = ListEntries(folder_, mask_);
    DropBasesOfGoneDocuments();
    ReadLocalCodes();
    // Only a complete run's record moves the start past the account's
    // beginning: the local codes may stand beyond versions this folder never
    // received (a run cut short after it wrote some of them, a document
    // written again with an older record).
    state_ = LoadSyncState(folder_, user_);
    cursor_ = state_.cursor.empty() ? AccountStart() : state_.cursor;
    const std::string start = cursor_;
    Watch("api");
    // The request address carries the password: only its host is logged.
    if (IsDeveloperMode()) LogNameValue("Sync service", UrlHost(url_));
    Watch("rpt");
    UpdatePasses();
    if (result_ == kSyncOk && !limit_reached_) AskAgain(start);
    if (result_ == kSyncOk) ApplyPhase();
    if (result_ == kSyncOk && Cancelled()) Cancel();
    // The state moves on only when every received version was applied, so
    // a run that stopped half-way is repeated in full by the next one, also
    // when it could not write anything; the codes this run's own commits got
    // never stand in for the cursor.
    if (result_ == kSyncOk && all_applied_) {
      state_.MoveCursor(cursor_);
      if (!StoreSyncState(folder_, user_, state_)) WriteFailed(std::string(kCursorFileName));
    }
    return result_;
  }

 private:
  // The cursor before every version of the account.
  std::string AccountStart() const { return UpperAscii(user_) + "@2000"; }

  // The base of a document that is gone goes with it.
  void DropBasesOfGoneDocuments() {
    std::vector<std::string> listed;
    listed.reserve(entries_.size());
    for (const LocalEntry& entry : entries_) listed.push_back(entry.path_rel);
    bases_.DropAllBut(listed);
  }

  // Reads each document's code and key; the codes do not move the cursor.
  void ReadLocalCodes() {
    for (size_t i = 0; i < entries_.size(); ++i) {
      Watch("FF" + std::to_string(i));
      if (i < 5 || i % 5 == 0 || i + 1 == entries_.size()) reporter_.ReportStep("LocalFiles");
      LocalEntry& entry = entries_[i];
      const std::string text = LoadFileText(entry.path);
      const std::string record = GetTagText(text, "sync", "");
      entry.repaired = !GetTagText(record, "repaired", "").empty();
      const std::string code = XmlUnescape(GetTagText(record, "code", ""));
      if (!IsValidCode(code)) continue;
      entry.code = code;
      entry.synced_code = code;
      entry.key = SyncDocumentKey(code);
    }
  }

  // Some documents need a version of the service's that lies before the
  // cursor, which the passes from it do not bring again:
  // - a repaired document, the version it was last synced with: the damage
  //   may have cut what only that version still holds. It is asked for from
  //   just before the document's code (or the code its safety copies hold
  //   when the damage took its record; the account's start when none does);
  // - a document this folder has not seen, one without a record or with a
  //   record older than the service's version (written new where a synced
  //   one was deleted, or written again by a copy that read it before):
  //   what it would replace unmerged. It is asked for from just before the
  //   code of the service's version.
  // Each is asked for up to Covered, where the passes began, and no further
  // once each holds the newest version the service has of it. Only these
  // documents take what comes: the cursor stays, and no other document is
  // written or revived.
  void AskAgain(const std::string& covered) {
    std::vector<LocalEntry*> waiting;
    std::string from = covered;
    for (LocalEntry& entry : entries_) {
      if (entry.state == 1) continue;
      const std::string before = AskAgainFrom(entry);
      if (before.empty() || before >= covered) continue;
      from = std::min(from, before);
      waiting.push_back(&entry);
      LogText("Sync: " + entry.path_rel +
              (entry.repaired ? " was repaired" : " was not synced here") +
              "; the service's version is asked again");
    }
    if (waiting.empty()) return;
    for (int pass = 0; pass < limits_.MaxUpdatePasses; ++pass) {
      Watch("rpt.again");
      TXMLNode reply("q7api");
      if (!RequestUpdates(from, false, reply)) return;
      TXMLNode* items = reply.FindPath("sync_update");
      if (items == nullptr) return;
      const std::string before = from;
      for (TXMLNode* item : *items) {
        if (Cancelled()) {
          Cancel();
          return;
        }
        const std::string code = ReplyValue(*item, "code");
        from = std::max(from, code);
        if (IsValidCode(code)) state_.NoteHeld(code);
        if (LocalEntry* entry = EntryOfCode(waiting, code)) Receive(*entry, item, code);
      }
      if (ReplyValue(reply, "more") != "1" || from >= covered) return;
      if (std::all_of(waiting.begin(), waiting.end(),
                      [this](const LocalEntry* entry) { return HasNewestVersion(*entry); }))
        return;
      if (from == before) break;
    }
    // A service that keeps announcing more: what it did not send may be what
    // these documents need.
    for (LocalEntry* entry : waiting) entry->unasked = true;
  }

  // Where the service's version that Entry needs is asked for from; empty
  // when it needs none.
  std::string AskAgainFrom(const LocalEntry& entry) const {
    const auto before = [](const std::string& code) { return code.substr(0, code.find('#')); };
    if (entry.repaired) {
      const std::string code =
          entry.code.empty() ? CodeFromSafetyCopies(entry.path_rel) : entry.code;
      return code.empty() ? AccountStart() : before(code);
    }
    // A version refused before is not asked for again.
    if (!IsUnseen(entry) || state_.HeldIsRefused(entry.path_rel)) return {};
    return before(state_.HeldCode(entry.path_rel));
  }

  // True once Entry received the newest version the runs know the service
  // holds of it: every version after it came in the passes.
  bool HasNewestVersion(const LocalEntry& entry) const {
    const std::string held = state_.HeldCode(entry.path_rel);
    return entry.state == 1 && !held.empty() && entry.code >= held;
  }

  // A document this folder has not seen: the service holds a version of its
  // path that it never received or sent, so it must not replace it unmerged.
  bool IsUnseen(const LocalEntry& entry) const {
    const std::string held = state_.HeldCode(entry.path_rel);
    return !held.empty() && (entry.code.empty() || entry.code < held);
  }

  // The waiting entry whose path Code names; nil when none.
  static LocalEntry* EntryOfCode(const std::vector<LocalEntry*>& waiting, const std::string& code) {
    const size_t hash = code.find('#');
    if (hash == std::string::npos) return nullptr;
    const std::string path = Slashes(code.substr(hash + 1));
    for (LocalEntry* entry : waiting) {
      if (entry->path_rel == path) return entry;
    }
    return nullptr;
  }

  // The highest code of Relative that the safety copies made before earlier
  // runs hold; empty when none holds one.
  std::string CodeFromSafetyCopies(const std::string& relative) const {
    std::string highest;
    std::error_code error;
    const fs::path backups = fs::path(folder_) / kBackupFolderName;
    for (const auto& backup : fs::directory_iterator(backups, error)) {
      const fs::path copy = backup.path() / relative;
      if (!fs::is_regular_file(copy, error)) continue;
      const std::string record = GetTagText(LoadFileText(copy.string()), "sync", "");
      const std::string code = XmlUnescape(GetTagText(record, "code", ""));
      const size_t hash = code.find('#');
      if (!IsValidCode(code) || Slashes(code.substr(hash + 1)) != relative) continue;
      highest = std::max(highest, code);
    }
    return highest;
  }

  bool Cancelled() const {
    const THttpCancel* cancel = reporter_.CancelFlag();
    return cancel != nullptr && cancel->load();
  }

  void Cancel() {
    result_ = kSyncCancelled;
    reporter_.ReportError(Translate("The sync was cancelled"));
  }

  // The error line of a failed request: its step, the status the service
  // sent (none when no reply came) and what happened in words.
  void ReportRequestFailure(std::string_view step, int status, const TXMLNode& reply) {
    if (status == kHttpCancelled) {
      Cancel();
      return;
    }
    result_ = status;
    std::string line = Translate("Connection error") + " " + std::string(step);
    if (HttpStatusReceived(reply)) line += " " + std::to_string(status);
    reporter_.ReportError(line + ": " + HttpFailureText(reply));
  }

  // A successful reply that is not the service's own document (a captive
  // portal or a proxy page) is reported in words, never as markup.
  bool IsServiceReply(const TXMLNode& reply) {
    if (reply.Tag() == "q7api") return true;
    result_ = kSyncServerError;
    reporter_.ReportError(TranslateHost("{1} answered with an error page", UrlHost(url_)));
    return false;
  }

  // A write of the run failed: the run ends unfinished, so the cursor stays
  // before every version it received and the next run receives them again.
  void WriteFailed(const std::string& relative) {
    const std::error_code error = LastSaveError();
    all_applied_ = false;
    if (result_ == kSyncOk) result_ = kSyncOwnFailure;
    reporter_.ReportError(WriteFailureText(relative, error));
    LogWarning("Sync: could not write " + relative + " (" + error.message() + ")");
  }

  void RaiseCursor(const std::string& code) {
    if (cursor_ < code) cursor_ = code;
  }

  // Asks for the versions after From into Reply; false, with the run's
  // result and error lines set, when the request failed or the service
  // refused it.
  bool RequestUpdates(const std::string& from, bool with_version, TXMLNode& reply) {
    std::string address = url_ + "&o=q7_sync_update&code=" + UrlEncode(from);
    if (with_version) address += "&version_xml=1";
    const int status = HttpXml(address, nullptr, reply, reporter_.CancelFlag());
    if (status != 200) {
      Watch("rpt.200");
      ReportRequestFailure("(1)", status, reply);
      return false;
    }
    if (!IsServiceReply(reply)) return false;
    if (ReplyValue(reply, "result") == "1") return true;
    Watch("rpt.err");
    std::string error = ReplyValue(reply, "err_msg");
    if (error.empty()) error = ReplyValue(reply, "err");
    reporter_.ShowMessage("Error 2: \n  " + error);
    reporter_.ReportError(Translate("Server error 2"));
    reporter_.ReportError(ReplyValue(reply, "err"));
    result_ = kSyncServerError;
    return false;
  }

  void UpdatePasses() {
    for (int pass = 0;; ++pass) {
      if (pass >= limits_.MaxUpdatePasses) {
        EndlessPasses();
        return;
      }
      Watch("rpt.1");
      TXMLNode reply("q7api");
      if (!RequestUpdates(cursor_, pass == 0, reply)) return;
      Watch("rpt.4");
      reporter_.SetTimestamp("sync");
      reporter_.HandleApiReply(reply, "icons");
      TXMLNode* items = reply.FindPath("sync_update");
      if (items == nullptr) return;
      const std::string before = cursor_;
      for (TXMLNode* item : *items) {
        if (Cancelled()) {
          Cancel();
          return;
        }
        if (taken_ >= limits_.MaxItemsPerRun) {
          RunLimitReached();
          return;
        }
        TakeItem(item);
        if (result_ != kSyncOk) return;
      }
      if (ReplyValue(reply, "more") != "1") return;
      if (cursor_ == before) {
        EndlessPasses();
        return;
      }
    }
  }

  // The rest waits for the next run, which asks from the same cursor and
  // passes over what this one took.
  void RunLimitReached() {
    all_applied_ = false;
    limit_reached_ = true;
    reporter_.ReportError(Translate("The service has more changes than one sync takes") + " (" +
                          std::to_string(limits_.MaxItemsPerRun) + "); " +
                          Translate("the next sync continues"));
  }

  void EndlessPasses() {
    result_ = kSyncServerError;
    reporter_.ReportError(Translate("Server error") + " 3");
  }

  void TakeItem(TXMLNode* item) {
    Watch("rpt.6");
    reporter_.ReportStep("Updated");
    const std::string code = ReplyValue(*item, "code");
    const std::string key = ReplyValue(*item, "kn");
    RaiseCursor(code);
    if (IsValidCode(code)) state_.NoteHeld(code);
    LocalEntry* entry = FindByKey(key);
    if (entry == nullptr) {
      TakeUnmatchedItem(item, code);
      return;
    }
    Receive(*entry, item, code);
  }

  LocalEntry* FindByKey(const std::string& key) {
    if (key.empty()) return nullptr;
    for (LocalEntry& entry : entries_) {
      if (entry.key == key) return &entry;
    }
    return nullptr;
  }

  void Receive(LocalEntry& entry, TXMLNode* item, const std::string& code) {
    // A version the document already holds (or an older one, sent again
    // because an earlier run stopped half-way) brings nothing new; but a
    // repaired document needs the one it was last synced with.
    if (!entry.code.empty() && SyncDocumentKey(code) == SyncDocumentKey(entry.code) &&
        (code < entry.code || (code == entry.code && !entry.repaired))) {
      return;
    }
    entry.received = ItemDocumentText(item);
    entry.code = code;
    if (entry.state != 1) ++taken_;
    entry.state = 1;
    reporter_.ReportStep("OldFiles");
  }

  void TakeUnmatchedItem(TXMLNode* item, const std::string& code) {
    const size_t hash = code.find('#');
    const std::string name = hash == std::string::npos ? code : code.substr(hash + 1);
    if (name.empty()) {
      reporter_.ReportError("Received data without filename");
      return;
    }
    std::string reason;
    const std::string relative = CheckReceivedPath(folder_, name, mask_, reason);
    if (relative.empty()) {
      reporter_.ReportError("Refused path from server: " + name);
      LogWarning("Sync: refused path from server (" + reason + ")");
      return;
    }
    for (LocalEntry& entry : entries_) {
      if (entry.path_rel == relative) {
        Receive(entry, item, code);
        return;
      }
    }
    const std::string path = folder_ + relative;
    std::error_code error;
    if (fs::exists(fs::symlink_status(path, error))) {
      reporter_.ReportError("Local file not listed, left alone: " + relative);
      return;
    }
    const std::string text = ItemDocumentText(item);
    if (!IsDocumentText(text)) {
      RefuseReceived(relative);
      return;
    }
    Watch("rpt.8 " + path);
    // A new file: what this process knew of one deleted there is no text of it.
    ForgetKnownFiles(CanonicalPath(path));
    ForceDirectoriesW(ParentFolder(path));
    if (!SaveFileText(text, path)) {
      WriteFailed(relative);
      return;
    }
    Watch("rpt.10 " + path);
    // The run's own copy: a save of the learner's that waits to write the
    // same path stays the learner's and is merged with the file later.
    auto document = std::make_unique<TOrvSyncFile>(TXmlFile::RootTagFromFileName(path));
    document->KeepsFailedSaves = false;
    document->Open(path, true);
    if (document->MarkSynced(code)) {
      bases_.Keep(relative, code, text);
    } else {
      WriteFailed(relative);
      // Without its record the copy would count as a new local document:
      // the next run writes it again instead.
      document.reset();
      RemoveOwnUnmarkedFile(path);
      return;
    }
    ++taken_;
    reporter_.ReportStep("NewFiles");
  }

  void RefuseReceived(const std::string& relative) {
    reporter_.ReportError(Translate("The service sent something that is not a document; kept") +
                          " " + relative);
    LogWarning("Sync: refused a received copy of " + relative);
  }

  // True when the received text may replace or merge into Document: it reads
  // as the same kind of document (a damaged or repaired local file takes any
  // document). The learner hears of a refused version once: a later run that
  // meets it again only logs it.
  bool IsSameKind(TOrvSyncFile& document, bool damaged, const LocalEntry& entry) {
    const std::string tag = DocumentRootTag(entry.received);
    if (!tag.empty() && tag != "data" && (damaged || tag == document.Tag())) return true;
    if (state_.NoteRefused(entry.path_rel, entry.code)) {
      RefuseReceived(entry.path_rel);
    } else {
      LogText("Sync: the service's version of " + entry.path_rel + " was refused before");
    }
    return false;
  }

  void ApplyPhase() {
    Watch("apply");
    for (LocalEntry& entry : entries_) {
      if (result_ != kSyncOk) return;
      if (Cancelled()) {
        Cancel();
        return;
      }
      Watch("apply.2");
      auto document = std::make_unique<TOrvSyncFile>(TXmlFile::RootTagFromFileName(entry.path));
      // A write this run cannot make fails the document in this run; the
      // next run does it again.
      document->KeepsFailedSaves = false;
      // Read as the program reads its documents: a damaged one has its
      // original kept aside and the learner told before anything is written.
      const bool damaged = !OpenRepairing(*document, entry.path, true, {}, {}, true).empty();
      if (document->ReadOnly) {
        LeftAsItIs(entry);
        continue;
      }
      const bool repaired = document->IsRepaired();
      const bool refused = entry.state == 1 && !IsSameKind(*document, damaged || repaired, entry);
      if (refused) entry.state = 0;
      if (entry.state == 1 && (damaged || repaired)) TakeServiceRoot(*document, entry);
      if (damaged) {
        KeepDamaged(*document, entry);
        continue;
      }
      // What an unrecorded commit was made from, when the service took it.
      std::optional<std::string> taken_start;
      if (entry.state == 1 && !repaired) taken_start = CommitStartReceived(document->Tag(), entry);
      // Back at its recorded content, a document changed since such a
      // commit still counts as changed against what the service now holds.
      const bool changed =
          document->IsChanged() || (taken_start && TextToSend(*document) != *taken_start);
      if (repaired && refused) {
        KeepUnmerged(entry);
        continue;
      }
      if (repaired && entry.state != 1) {
        KeepRepaired(*document, entry, changed);
        continue;
      }
      if (!changed && entry.state == 1) {
        reporter_.ReportStep("Updated");
        document->SetSourceKeepingBase(entry.received);
        if (document->MarkSynced(entry.code)) {
          bases_.Keep(entry.path_rel, entry.code, entry.received);
        } else {
          WriteFailed(entry.path_rel);
        }
      } else if (!changed) {
        Watch("apply.9.continue");
        reporter_.ReportStep("Unchanged");
        entry.state = -1;
      } else if (entry.state == 1) {
        reporter_.ReportStep("Merged");
        // What the file holds: the merge reaches it only with its record.
        std::optional<std::string> file_text;
        if (!repaired) file_text = TextToSend(*document);
        if (!MergeInto(*document, entry, !repaired, taken_start)) {
          // The received version waits for the next run.
          all_applied_ = false;
          continue;
        }
        if (limit_reached_) {
          KeepMerged(*document, entry);
        } else {
          Commit(*document, entry, TextToSend(*document), file_text ? &*file_text : nullptr);
        }
      } else if (refused || state_.HeldIsRefused(entry.path_rel)) {
        KeepBack(entry);
      } else if (entry.unasked) {
        // The service's version it must be merged with could not be asked
        // for: it waits for a later run.
        all_applied_ = false;
      } else if (!limit_reached_) {
        // The service holds no version of it that this folder has not seen.
        reporter_.ReportStep("NewSent");
        const std::string text = TextToSend(*document);
        Commit(*document, entry, text, &text);
      }
    }
    if (left_as_it_is_ && result_ == kSyncOk) result_ = kSyncOwnFailure;
  }

  // A document that could not be read whole and whose original could not be
  // kept aside is neither written nor sent; the others go on, and the run
  // ends unfinished.
  void LeftAsItIs(const LocalEntry& entry) {
    all_applied_ = false;
    left_as_it_is_ = true;
    reporter_.ReportError(TranslateFmt(
        "{1} could not be read whole and was left as it is; it was not sent", {entry.path_rel}));
    LogWarning("Sync: left " + entry.path_rel + " as it is: not read whole, not kept aside");
  }

  // What could be read of a damaged document is not sent in this run, so
  // that the learner, told of the damage, may still restore the original: a
  // received version is merged in and kept as changed, and a later run sends
  // the document.
  void KeepDamaged(TOrvSyncFile& document, const LocalEntry& entry) {
    reporter_.ReportDamaged(entry.path, entry.path_rel);
    if (entry.state != 1) return;
    reporter_.ReportStep("Merged");
    if (MergeInto(document, entry, false)) {
      KeepMerged(document, entry);
    } else {
      all_applied_ = false;
    }
  }

  // A repaired document is the service's document cut short: it takes the
  // root of the service's version, which its own damaged start may have
  // lost, so that what it sends reads as the same document everywhere.
  void TakeServiceRoot(TOrvSyncFile& document, const LocalEntry& entry) {
    const std::string tag = DocumentRootTag(entry.received);
    if (tag == document.Tag()) return;
    LogText("Sync: the repaired " + entry.path_rel + " takes the root <" + tag +
            "> of the service's version");
    document.SetTag(tag);
  }

  // A repaired document whose service version could not be merged in is not
  // sent: it stays marked, and a later run asks for that version again.
  void KeepUnmerged(const LocalEntry& entry) {
    reporter_.ReportError(TranslateFmt("{1} was repaired and was not sent", {entry.path_rel}));
    LogWarning("Sync: kept the repaired " + entry.path_rel + ": its service version was refused");
  }

  // A changed document whose service version was refused is not sent over
  // that version, which may hold lines of other computers: it stays here, as
  // changed, until the service holds a version it can be merged with. The
  // learner was told when the version was refused.
  void KeepBack(const LocalEntry& entry) {
    LogWarning("Sync: kept " + entry.path_rel + " back: its service version was refused");
  }

  // A repaired document for which the service sent nothing: with the passes
  // and the asking again complete, the service holds no version of it that
  // the damage could have cut, so it is sent (or found unchanged) as any
  // other, and the mark ends. A run that stopped at its limit, or could not
  // ask again to the end, leaves it for a later one.
  void KeepRepaired(TOrvSyncFile& document, const LocalEntry& entry, bool changed) {
    if (limit_reached_ || entry.unasked) return;
    if (changed) {
      reporter_.ReportStep("NewSent");
      Commit(document, entry, TextToSend(document), nullptr);
      return;
    }
    reporter_.ReportStep("Unchanged");
    if (!document.MarkSynced(entry.code)) WriteFailed(entry.path_rel);
  }

  // A run that stopped at its limit sends nothing: a newer version of any
  // document may still wait on the service, and a commit would put this
  // computer's copy above it unmerged. The merge is kept here, still counting
  // as changed, and a run that receives everything sends it.
  // The version merged in is the one the document was last synced with from
  // now on.
  void KeepMerged(TOrvSyncFile& document, const LocalEntry& entry) {
    if (document.MarkMergedWith(entry.code)) {
      bases_.Keep(entry.path_rel, entry.code, entry.received);
    } else {
      WriteFailed(entry.path_rel);
    }
  }

  // Merges the received version into Document: against the version this
  // computer last synced, when it kept that one and With_base, so that what
  // only one side changed or removed since comes from that side; else by
  // the stamps alone (a first sync, a document whose base is not known, one
  // that a damage cut). Taken_start, the text an unrecorded commit that the
  // service took was made from, stands in for the older base.
  bool MergeInto(TOrvSyncFile& document, const LocalEntry& entry, bool with_base,
                 const std::optional<std::string>& taken_start = std::nullopt) {
    Watch("apply.20");
    TOrvSyncFile remote(document.Tag());
    remote.SetSource(entry.received);
    std::optional<std::string> base_text = taken_start;
    if (with_base && !base_text) base_text = bases_.Find(entry.path_rel, entry.synced_code);
    TXMLNode base(document.Tag());
    const bool merged = base_text && base.SetSource(*base_text)
                            ? document.MergeSince(&base, &remote)
                            : document.Merge(&remote);
    if (!merged || document.GetMergedText().empty()) {
      reporter_.ReportError("Merge failed: " + entry.path_rel);
      return false;
    }
    // The merge is a newer version of what the document read: a save still
    // merges with what was written to the file meanwhile.
    document.SetSourceKeepingBase(document.GetMergedText());
    return true;
  }

  // The newest text an earlier commit of Entry's document went from (what the
  // file held then) whose every change since the older base the version
  // received holds: the service took that commit, though its code never reached
  // this computer's record, and the document has been changed from that
  // text since. Merged against the older base, what the learner removed
  // after that commit would come back as the service's addition. Where the
  // received version lacks anything of it (the service never took it, or the
  // other computer changed it since), none. Without an older base only the
  // version that holds all of it will do: a merge by stamps alone cannot
  // tell a change that the received version lacks.
  std::optional<std::string> CommitStartReceived(const std::string& tag, const LocalEntry& entry) {
    const std::vector<std::string> starts = bases_.FindCommitStarts(entry.path_rel);
    if (starts.empty()) return std::nullopt;
    const std::optional<std::string> base_text = bases_.Find(entry.path_rel, entry.synced_code);
    TXMLNode base(tag);
    const bool with_base = base_text && base.SetSource(*base_text);
    for (const std::string& start_text : starts) {
      TOrvSyncFile start(tag);
      TOrvSyncFile received(tag);
      if (!start.SetSource(start_text) || !received.SetSource(entry.received)) continue;
      const bool holds_it = with_base ? received.MergeSince(&base, &start) &&
                                            received.GetMergedText() == received.GetSource()
                                      : HoldsAllOf(received, start);
      if (!holds_it) continue;
      LogText("Sync: the service holds the version of " + entry.path_rel +
              " that an unrecorded commit was made from");
      return start_text;
    }
    return std::nullopt;
  }

  // The document's text as a commit sends it: without its sync record.
  static std::string TextToSend(TOrvSyncFile& document) {
    TXMLNode copy(document.Tag());
    copy.SetSource(document.GetSource());
    copy.DeleteChildByTag("sync");
    return copy.GetSource();
  }

  // Sends Sent, the text of Document without its record. File_text: what
  // the file holds (the same, or its text before a merge that only the
  // record's write puts into the file), kept before the commit goes: should
  // the commit's code not be recorded, the next run still knows what the
  // service's version may have been made from, which the file holds too.
  // Without one (a repaired document) a text an earlier commit went from
  // stays, as the file still holds what was made from it.
  void Commit(TOrvSyncFile& document, const LocalEntry& entry, const std::string& sent,
              const std::string* file_text) {
    Watch("apply.30");
    if (file_text != nullptr && !bases_.KeepCommitStart(entry.path_rel, *file_text)) {
      WriteFailed(entry.path_rel);
      return;
    }
    TMemoryStream body;
    if (!AddMultipartField(body, "data", sent)) {
      result_ = kSyncOwnFailure;
      reporter_.ReportError(Translate("Connection error") +
                            " (2): " + Translate("The request could not be made"));
      return;
    }
    EndMultipart(body);
    TXMLNode reply("q7api");
    const int status = HttpXml(url_ + "&o=q7_sync_commit&code=" + UrlEncode(entry.path_rel), &body,
                               reply, reporter_.CancelFlag());
    Watch("apply.31");
    if (status != 200) {
      ReportRequestFailure("(2)", status, reply);
      return;
    }
    if (!IsServiceReply(reply)) return;
    const std::string result = ReplyValue(reply, "result");
    if (result != "1") {
      result_ = kSyncServerError;
      reporter_.ReportError(Translate("Server error") + " " + result);
      reporter_.ReportError(ReplyValue(reply, "err"));
      return;
    }
    reporter_.ReportStep("Committed");
    const std::string code = ReplyValue(reply, "syncdata > code");
    if (IsValidCode(code)) state_.NoteHeld(code);
    if (document.MarkSynced(code)) {
      bases_.Keep(entry.path_rel, code, sent);
    } else {
      WriteFailed(entry.path_rel);
    }
  }

  std::string url_;
  std::string user_;
  std::string folder_;
  std::string mask_;
  SyncReporter& reporter_;
  const TSyncLimits limits_;
  // The versions of the documents this computer last synced.
  const TSyncBases bases_;
  std::vector<LocalEntry> entries_;
  // What the last complete run left; this run's view once it completes.
  SyncState state_;
  std::string cursor_;
  int result_ = kSyncOk;
  // False once a received version was left for a later run.
  bool all_applied_ = true;
  // Set when the passes stopped at MaxItemsPerRun with versions left.
  bool limit_reached_ = false;
  // Set when a document was left as it is (LeftAsItIs).
  bool left_as_it_is_ = false;
  // Received versions this run writes or applies.
  int taken_ = 0;
};

std::string BackupFailed(const std::string& path, std::error_code error) {
  LogWarning("Sync backup: could not write " + path + " (" + error.message() + ")");
  return WriteFailureText(path, error);
}

// A backup folder of its own below Backups, named by the time so that the
// names sort as the backups were made: a later backup in the same second
// takes the time and the next free number ("_002", ...), and no backup ever
// goes into a folder that stands already. Answers its path with a trailing
// slash; empty, with Error, when none could be made.
std::string NewBackupFolder(const std::string& backups, std::error_code& error) {
  const std::string stamp = backups + "bak" + FormatYMDHNS("");
  for (int number = 1; number <= kBackupsPerSecond; ++number) {
    const std::string target = number == 1 ? stamp : stamp + "_" + IntToStrPad(number, 3);
    error.clear();
    if (fs::create_directory(target, error)) return target + "/";
    if (error && error != std::errc::file_exists) return {};
  }
  error = std::make_error_code(std::errc::file_exists);
  return {};
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

bool IsInside(const fs::path& path, const fs::path& root) {
  auto [r, p] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return r == root.end();
}

}  // namespace

std::string SyncDocumentKey(std::string_view code) {
  const size_t at = code.find('@');
  const size_t hash = code.find('#');
  std::string key(code.substr(0, at));
  if (hash != std::string_view::npos) key += code.substr(hash);
  if (key.size() > 1000) key.resize(1000);
  return key;
}

std::string CheckReceivedPath(const std::string& folder, std::string_view name,
                              std::string_view mask, std::string& reason) {
  const std::string relative = Slashes(std::string(name));
  reason.clear();
  if (HasControlCharacter(relative))
    reason = "control character";
  else if (relative.starts_with('/') || (relative.size() > 1 && relative[1] == ':'))
    reason = "absolute";
  if (reason.empty()) {
    size_t start = 0;
    int folders = 0;
    while (true) {
      const size_t end = std::min(relative.find('/', start), relative.size());
      const std::string_view segment = std::string_view(relative).substr(start, end - start);
      if (segment.empty() || segment == "." || segment == "..") reason = "bad segment";
      if (start == 0 && segment == kBackupFolderName) reason = "backup folder";
      if (end == relative.size() || !reason.empty()) break;
      if (++folders > kSyncDepth) reason = "too deep";
      start = end + 1;
    }
  }
  if (reason.empty() && !MatchesMaskList(ExtractFileNameW(relative), mask)) reason = "mask";
  if (reason.empty()) {
    std::error_code error;
    const fs::path root = fs::weakly_canonical(fs::path(folder), error);
    const fs::path target = fs::weakly_canonical(fs::path(folder) / relative, error);
    if (error || !IsInside(target, root) || target == root) reason = "outside the user folder";
  }
  return reason.empty() ? relative : std::string();
}

void SyncReporter::ReportDamaged(const std::string&, const std::string& path_rel) {
  ReportError(TranslateFmt("{1} was damaged and was not sent", {path_rel}));
}

int DoSyncDir(const std::string& url, const std::string& user, const std::string& folder,
              const std::string& mask, SyncReporter& reporter, const TSyncLimits& limits) {
  int result = kSyncOwnFailure;
  try {
    result = SyncRun(url, user, folder, mask, reporter, limits).Run();
  } catch (const std::exception& e) {
    LogException(std::string("DoSyncDir: ") + e.what());
    reporter.ReportError(std::string("Sync failed: ") + e.what());
    result = kSyncOwnFailure;
  } catch (...) {
    LogException("DoSyncDir: unknown exception");
    reporter.ReportError("Sync failed: unknown error");
    result = kSyncOwnFailure;
  }
  return FinishRun(folder, reporter, result, true);
}

std::string BackupSyncFolder(const std::string& folder, const std::string& mask,
                             const std::string& backup_folder, const THttpCancel* cancel) {
  if (backup_folder.empty()) return {};
  const std::string backups = AddTrailingSlash(backup_folder);
  std::error_code error;
  fs::create_directories(StripTrailingSlash(backups), error);
  if (!DirectoryExistsW(backups)) return BackupFailed(backups, error);
  std::vector<fs::path> existing;
  for (const auto& item : fs::directory_iterator(backups, error)) {
    if (item.is_directory(error) && !item.is_symlink(error)) existing.push_back(item.path());
  }
  std::sort(existing.begin(), existing.end());
  for (size_t i = 0; i + kBackupsKept < existing.size(); ++i) {
    if (DeleteFolderTree(existing[i].string()))
      LogWarning("Sync backup: could not remove " + existing[i].string());
  }
  const std::string target = NewBackupFolder(backups, error);
  if (target.empty()) return BackupFailed(backups, error);
  const std::string root = AddTrailingSlash(folder);
  auto list = TXmlFileList::Create(root, "*", mask, kSyncDepth,
                                   kListFullPath | kListRelativePath | kFileListSortByPath);
  // An incomplete backup is no safety copy, and kept it would push a complete
  // one out of the ten.
  const auto drop_backup = [&target] { DeleteFolderTree(target); };
  const auto go_on = [cancel](uint64_t) { return cancel == nullptr || !cancel->load(); };
  for (TXMLNode* item : *list) {
    if (!go_on(0)) {
      drop_backup();
      return Translate("The sync was cancelled");
    }
    const std::string relative = Slashes(item->GetPathText("path_rel"));
    if (relative.empty() || IsBackupPath(relative)) continue;
    const std::string destination = target + relative;
    error.clear();
    fs::create_directories(fs::path(destination).parent_path(), error);
    // A large document is copied in pieces, so that Cancel is heard between them.
    if (!error) error = CopyFileInPieces(item->GetPathText("path"), destination, go_on);
    if (error == std::errc::operation_canceled) {
      drop_backup();
      return Translate("The sync was cancelled");
    }
    if (error) {
      drop_backup();
      return BackupFailed(destination, error);
    }
  }
  return {};
}

int BackUpAndSyncDir(const std::string& url, const std::string& user, const std::string& folder,
                     const std::string& mask, const std::string& backup_folder,
                     SyncReporter& reporter, const TSyncLimits& limits) {
  const THttpCancel* cancel = reporter.CancelFlag();
  std::string failure;
  try {
    failure = BackupSyncFolder(folder, mask, backup_folder, cancel);
  } catch (const std::exception& e) {
    LogException(std::string("Sync backup: ") + e.what());
    failure = std::string("Sync failed: ") + e.what();
  }
  if (failure.empty()) return DoSyncDir(url, user, folder, mask, reporter, limits);
  int result = kSyncOwnFailure;
  if (cancel != nullptr && cancel->load()) {
    result = kSyncCancelled;
  } else {
    reporter.ReportError(
        Translate("The safety copy of your data could not be made; nothing was synchronised"));
  }
  reporter.ReportError(failure);
  // The learner's saves held since the run began are written (or named) all
  // the same; nothing was exchanged, so the version check waits.
  return FinishRun(folder, reporter, result, false);
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name.find('/') == name.npos && name.find('\\') == name.npos &&
         !name.starts_with('.') && !HasControlCharacter(name);
}

bool VerifyInstallerDownload(const std::string& file, const std::string& installer_folder,
                             int64_t expected_size) {
  std::error_code error;
  const fs::path path(file);
  const fs::file_status status = fs::symlink_status(path, error);
  if (error || !fs::is_regular_file(status)) return false;
  const fs::path folder = fs::weakly_canonical(fs::path(installer_folder), error);
  if (error || fs::weakly_canonical(path.parent_path(), error) != folder || error) return false;
  const auto size = static_cast<int64_t>(fs::file_size(path, error));
  if (error || size < kMinInstallerSize) return false;
  return expected_size < 0 || size == expected_size;
}

void CheckNewVersion(SyncReporter& reporter) {
  Watch("CNV.info");
  const TNewVersionInfo info = reporter.GetNewVersionInfo();
  if (info.url.empty()) return;
  if (!IsPlainFileName(info.file_name) || info.installer_folder.empty()) {
    LogWarning("New version: refused installer name");
    return;
  }
  const std::string file = AddTrailingSlash(info.installer_folder) + info.file_name;
  SetWatch("CheckNewVer", "V=" + info.version + " FN=" + info.file_name);
  reporter.ReportStep("NewVer");
  ForceDirectoriesW(info.installer_folder);
  Watch("CNV.FileDownload " + info.file_name);
  const int status = HttpDownloadFile(info.url, file, info.size, reporter.CancelFlag());
  Watch("CNV.Result " + std::to_string(status));
  if (FileExistsW(file) && !VerifyInstallerDownload(file, info.installer_folder, info.size)) {
    DeleteFileIfExists(file);
  }
}

}  // namespace orv
