#include "foundation/xml/XmlFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/DayLines.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/FileRegistry.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlChecks.h"

namespace orv {

namespace {

constexpr std::string_view kTab = "\t";
// The pause before a failing save is tried again: the first, and the longest
// it doubles to.
constexpr int64_t kFirstRetryPauseMs = 1000;
constexpr int64_t kLongestRetryPauseMs = 60000;

using FileText = TFileText;

// A save that is not on disk yet: failed, held during a folder rewrite, or
// left by a closed document.
struct UnwrittenSave {
  std::string file_name;  // as the last save named it
  std::string tag;        // the root's, for a merge without a base
  std::string indent;
  // The text the file is to hold, and what the file held when that text was
  // last brought up to date with it.
  std::string text;
  std::string base;
  // When a tree last came into Text, by the registry's count of saves: a
  // file written by a later save holds newer values than Text.
  uint64_t changed_at = 0;
  // How many damages of files saves had met when Base was read or written:
  // what a damage of the file met later took counts for no change of it.
  uint64_t base_stamp = 0;
  // Set while Text was last brought onto the newest damaged text of the file
  // met, which did not become its base.
  bool onto_damage = false;
  THeldSaveMerge merge;
  TSaveRetry retry;
  int64_t due = 0;  // tick of the next try; 0 while held
  bool held = false;
  // The text and its base when a hold of its folder began: what the save
  // holds beyond that text was changed during the hold.
  std::optional<std::pair<std::string, std::string>> before_hold;
  // The open documents whose saves it holds; their PendingSave is Due.
  std::set<TXmlFile*> owners;
  // The one open document whose own tree the text is; none once it holds
  // saves of other copies, or of a closed one, too.
  const TXmlFile* author = nullptr;
  // Set for the tree of a closed copy that could be neither merged into the
  // waiting save of its file nor put aside: the key of that save, beside
  // which it waits under a key of its own.
  std::string beside;
};

// A secret that waits to be written to its file, one that only the user can
// read: it holds no document, so it is never merged, and a newer secret of
// the file replaces it.
struct WaitingSecret {
  std::string file_name;  // as the last save named it
  std::string text;
  TSaveRetry retry;
  int64_t due = 0;  // tick of the next try
};

// What a save last wrote to a file in this run: by its size and time the
// close finds the file changed under the program since, and repairs it as a
// save of what the program last knew whole of it would.
struct LastWrite {
  std::string file_name;
  std::string tag;
  std::string indent;
  THeldSaveMerge merge;
  uint64_t size = 0;
  // Wall-clock nanoseconds before and after the write: the modification
  // time of a file nobody touched since lies between them.
  int64_t from_ns = 0;
  int64_t to_ns = 0;
};

// The file system stamps a file from a clock that may lag the one read here
// by a tick.
constexpr int64_t kFileClockLagNs = 50'000'000;

int64_t WallClockNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Drops the waiting and delayed saves of the files at and below Deleted
// (canonical paths the program deleted; Only_files: each was a file).
void DropSavesOfDeletedFiles(const std::vector<std::string>& deleted, bool only_files);

struct SaveRegistry {
  // What is known of each file's text, its damages met, its write and sync
  // marks; texts only of files below the learner's data folder once that
  // is set (not of the program's own files). Its lock is the save list's
  // too: held while a save is brought together with the list and written,
  // so a file cannot be destroyed under it and two copies never
  // interleave. Its outermost taking first drops what the program deleted
  // since, records and saves, while none of them is in use.
  TFileRegistry& files = KnownFiles();
  // Every live file, and those with a delayed save armed.
  std::set<TXmlFile*> live;
  std::set<TXmlFile*> delayed;
  // The one list of saves not on disk yet, by canonical path; the secrets
  // among them apart, since they are written as they are.
  std::map<std::string, UnwrittenSave> unwritten;
  std::map<std::string, WaitingSecret> secrets;
  // The count of saves that brought a tree into the list or onto a file.
  uint64_t save_count = 0;
  // What saves last wrote to each file in this run, by canonical path.
  std::map<std::string, LastWrite> written;
  // The hold of a folder that another thread rewrites: empty when none.
  std::string hold_folder;
  std::thread::id holder;
  THeldSaveMerge hold_merge;
  // The count of saves when the hold began.
  uint64_t hold_started_at = 0;
  std::function<void()> retry_hook;
};

SaveRegistry& Registry() {
  static auto* registry = [] {
    auto* made = new SaveRegistry();  // outlives every static file
    made->files.SetDeletedHandler(DropSavesOfDeletedFiles);
    return made;
  }();
  return *registry;
}

// The last part of a path: a file's own name.
std::string_view LeafOf(std::string_view path) {
  return path.substr(path.rfind('/') + 1);
}

std::string FolderPrefix(const std::string& folder) {
  std::string path = CanonicalPath(folder.empty() ? std::string(".") : folder);
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// What is known of the file at Path (named Name when known); nil when
// nothing is.
const TKnownFile* FindMemory(const std::string& path, std::string_view name = {}) {
  return Registry().files.Find(path, name);
}

std::string FileTextNow(const std::string& file_name) {
  std::lock_guard guard(FileLock);
  return FileExistsW(file_name) ? LoadFileText(file_name) : std::string();
}

std::string ReasonText(std::error_code why) {
  return why ? why.message() : std::string("reason unknown");
}

void TellRetryHook() {
  if (Registry().retry_hook) Registry().retry_hook();
}

bool IsHeldPath(const std::string& path) {
  const SaveRegistry& registry = Registry();
  return !registry.hold_folder.empty() && path.starts_with(registry.hold_folder);
}

// Logs a file's failure once for each reason and its next success once;
// answers the pause before the next try (0 after a success). A retry doubles
// the pause, any other save starts it afresh.
int64_t NoteSaveOutcome(const std::string& file_name, bool saved, bool retrying, TSaveRetry& retry,
                        std::error_code why = {}) {
  if (saved) {
    if (retry.failing) LogText("Saved " + file_name + " again");
    retry = {};
    return 0;
  }
  if (!retry.failing || why != retry.reason) {
    LogError("Could not save " + file_name + ": " + ReasonText(why) +
             "; the changes are kept and tried again");
  }
  retry.failing = true;
  retry.reason = why;
  retry.pause_ms = retrying && retry.pause_ms > 0
                       ? std::min(retry.pause_ms * 2, kLongestRetryPauseMs)
                       : kFirstRetryPauseMs;
  return retry.pause_ms;
}

// Writes the secret that waits at Path; one that fails again waits for its
// next try, and the learner is told as of any save.
bool WriteSecret(const std::string& path, bool retrying) {
  auto found = Registry().secrets.find(path);
  if (found == Registry().secrets.end()) return true;
  WaitingSecret& secret = found->second;
  bool written = false;
  {
    std::lock_guard guard(FileLock);
    written = SavePrivateFileText(secret.text, secret.file_name);
  }
  if (written) {
    NoteSaveOutcome(secret.file_name, true, retrying, secret.retry);
    Registry().secrets.erase(found);
    return true;
  }
  const std::error_code why = LastSaveError();
  const bool first = !secret.retry.failing;
  secret.due =
      GetTickCount64() + NoteSaveOutcome(secret.file_name, false, retrying, secret.retry, why);
  ReportFailedSave({secret.file_name, why, first});
  TellRetryHook();
  return false;
}

// Writes every waiting secret (Due_only: those whose pause has passed).
void WriteWaitingSecrets(bool due_only) {
  const int64_t now = GetTickCount64();
  std::vector<std::string> waiting;
  for (const auto& [path, secret] : Registry().secrets) {
    if (!due_only || now > secret.due) waiting.push_back(path);
  }
  for (const std::string& path : waiting) WriteSecret(path, due_only);
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 0: no document on the way to the root; 1: saved; -1: its save failed.
int SaveEnclosingDocument(TXMLNode* node) {
  for (TXMLNode* current = node; current != nullptr; current = current->Parent()) {
    if (auto* file = dynamic_cast<TXmlFile*>(current)) {
      if (current->Parent() != nullptr) {
        const int outer = SaveEnclosingDocument(current->Parent());
        if (outer != 0) return outer;
      }
      return file->Save(kTab) ? 1 : -1;
    }
    if (current->Parent() == nullptr && current->HasAttr("_filename")) {
      return current->Save(kTab) ? 1 : -1;
    }
  }
  return 0;
}

// A name beside File_name for a save put aside: dated, and never one that
// something holds already.
std::string PutAsideName(const std::string& file_name) {
  const std::string stem = file_name + "." + FormatYMDHNS("");
  std::string name = stem + ".unmerged";
  std::error_code error;
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(name, error)); ++n)
    name = stem + "-" + std::to_string(n) + ".unmerged";
  return name;
}

// A save that cannot be merged is put beside the file under a name of its
// own that no folder listing takes for a document. Answers that name; empty
// when it could not be written (Why says why).
std::string PutAside(const std::string& file_name, const std::string& text, std::error_code& why) {
  const std::string aside = PutAsideName(file_name);
  LogError("Could not merge a save of " + file_name +
           " with what the file holds now; the file keeps that and the save is kept in " + aside);
  if (SaveFileText(text, aside)) return aside;
  why = LastSaveError();
  LogError("Could not write " + aside + ": " + ReasonText(why));
  return {};
}

// A save brought up to date with what its file holds: the text to write,
// merged or one of the two texts given as they are (Given, which lives
// with the caller); none when the two could not be merged. Wait is set when
// it may not be written yet at all.
struct MergeOutcome {
  std::optional<std::string> text;
  const std::string* given = nullptr;
  std::error_code wait;
};

// Keeps the original of File_name, found damaged by a save, beside it as the
// repair does, and tells of the damage (Restored: what the program last knew
// whole of the file comes back); false when it could not be kept.
bool KeepDamagedBeforeSave(const std::string& file_name, bool restored) {
  const std::string copy =
      KeepDamagedOriginal(file_name, "Damaged " + file_name + " met by a save of it");
  if (copy.empty()) return false;
  std::vector<std::string> earlier = DamagedCopies(file_name);
  std::erase(earlier, copy);
  ReportDamagedFile({file_name, copy, std::move(earlier), {}, false, false, true, restored});
  return true;
}

// Text merged into Now with Merge, from Base, which damages took children
// from where Base_lost says; a base that is not a document gives what can be
// read of it. None when no merged text came out.
std::optional<std::string> MergeFrom(const std::string& file_name, const std::string& tag,
                                     std::string_view indent, const std::string& text,
                                     const std::string& base, const TLostPlaces& base_lost,
                                     const std::string& now, const THeldSaveMerge& merge) {
  TXMLNode held(tag);
  if (!held.SetSource(text) || !merge) return std::nullopt;
  // No base known: an empty document that lost all it held, so that what
  // each side holds may have been in it.
  const std::string then = base.empty() ? "<" + held.Tag() + " />" : base;
  std::string merged =
      merge(file_name, held, then, now, base.empty() ? TLostPlaces::Everything() : base_lost);
  if (merged.empty() && !base.empty()) {
    const std::string readable = SalvagedText(then, held.Tag());
    if (readable != then) merged = merge(file_name, held, readable, now, {});
  }
  TXMLNode result(held.Tag());
  if (merged.empty() || !result.SetSource(merged)) return std::nullopt;
  return result.FormatXml(indent);
}

// Remembers Damaged, what File_name held when a save met it (Read_locked
// false: read without the lock). Answers what the file held before that
// damage, as far as known (TFileRegistry::NoteDamageMet).
FileText NoteDamageMet(const std::string& file_name, const std::string& path,
                       const std::string& damaged, bool read_locked = true) {
  return Registry().files.NoteDamageMet(path, file_name, damaged, read_locked);
}

// A save wrote Write's text to the file at Path, from Write.from_ns until
// now. Kept only for a file whose texts are remembered.
void NoteLastWrite(const std::string& path, LastWrite write) {
  if (!Registry().files.IsRemembered(path)) return;
  write.to_ns = WallClockNs();
  Registry().written.insert_or_assign(path, std::move(write));
}

// True when the file of Write is there but no longer has the size and time
// that write gave it. A file gone is not brought back.
bool ChangedSinceWritten(const LastWrite& write) {
  struct stat state {};
  if (::stat(write.file_name.c_str(), &state) != 0 || !S_ISREG(state.st_mode)) return false;
  const int64_t modified = int64_t{state.st_mtim.tv_sec} * 1'000'000'000 + state.st_mtim.tv_nsec;
  return static_cast<uint64_t>(state.st_size) != write.size ||
         modified < write.from_ns - kFileClockLagNs || modified > write.to_ns;
}

// Forgets the last writes of the files at and below Deleted.
void ForgetLastWritesBelow(const std::vector<std::string>& deleted) {
  std::map<std::string, LastWrite>& written = Registry().written;
  for (const std::string& gone : deleted) {
    const std::string path =
        !gone.empty() && gone.back() == '/' ? gone.substr(0, gone.size() - 1) : gone;
    written.erase(path);
    // Below it: the names from Path + '/' up to Path + '0', the next character.
    written.erase(written.lower_bound(path + '/'), written.lower_bound(path + '0'));
  }
}

// What Damaged, a damaged text of File_name, merges to with Whole, the last
// whole text of the file this process knows, taken as the side the damage
// took from: what the damage took or cut of Whole counts as no change of
// the file, so it stays. None when Damaged reads whole or nothing merged.
std::optional<std::string> MergeWholeIntoDamaged(const std::string& file_name,
                                                 const std::string& tag, const std::string& whole,
                                                 const std::string& damaged,
                                                 const THeldSaveMerge& merge) {
  const std::optional<TSalvagedMerge> salvaged = SalvageForRepair(damaged, tag, whole);
  if (!salvaged.has_value()) return std::nullopt;
  // A damage that only cut the end of Whole took nothing else.
  if (whole.starts_with(damaged)) return whole;
  return MergeFrom(file_name, tag, kTab, whole, salvaged->base, salvaged->lost, salvaged->text,
                   merge);
}

// Damaged, what File_name holds, with the file's last whole text merged
// back as the side the damage took from. None when no whole text is known
// or nothing merged.
std::optional<std::string> RepairedFromWholeText(const std::string& file_name,
                                                 const std::string& path, const std::string& tag,
                                                 const std::string& damaged,
                                                 const THeldSaveMerge& merge) {
  const TKnownFile* memory = FindMemory(path, file_name);
  if (memory == nullptr || !memory->whole) return std::nullopt;
  return MergeWholeIntoDamaged(file_name, tag, *memory->whole, damaged, merge);
}

// The stamp of a base read or written now.
uint64_t StampOfNewBase() {
  return Registry().files.DamageStamp();
}

// The count of a save that brings a tree into the list or onto a file now.
uint64_t NextSaveCount() {
  return ++Registry().save_count;
}

// The file at Path now holds the trees of saves up to Count.
void NoteWrittenAt(const std::string& path, uint64_t count) {
  Registry().files.NoteWrittenAt(path, count);
}

// Merge, for a save older than the file it is merged onto: what both
// changed since Base keeps the file's value. The save is merged as Merge
// merges it, then the file's tree onto that.
THeldSaveMerge YieldingToNewerFile(THeldSaveMerge merge) {
  return [merge = std::move(merge)](const std::string& file_name, TXMLNode& held,
                                    const std::string& base, const std::string& written,
                                    const TLostPlaces& base_lost) {
    std::string merged = merge(file_name, held, base, written, base_lost);
    TXMLNode newer(held.Tag());
    if (merged.empty() || !newer.SetSource(written)) return merged;
    std::string yielded = merge(file_name, newer, base, merged, base_lost);
    return yielded.empty() ? merged : yielded;
  };
}

// True when Now, what File_name holds, is damaged: it does not read whole
// as a document with the root Tag, or the file is there but empty (cut
// before its first byte).
bool IsDamagedText(const std::string& file_name, const std::string& tag, const std::string& now) {
  if (now.empty()) return FileExistsW(file_name);
  return SalvageForMerge(now, tag, {}).has_value();
}

// A whole read of a file whose lines only grow (history and activity days),
// against the file's last whole text: the read with the lines of a day
// taken back that only that text holds (none when it lacks none, or when
// they could not be merged back), and whether it lacks or may lack any: a
// read that does is no newer whole text of the file.
struct GrownRead {
  std::optional<std::string> text;
  bool lacks = false;
};

// The sections of days that Last, the last whole text of Read's file,
// holds and Read lacks: a read without any day may be an older copy from
// before the first day of a section.
std::vector<std::string> DaySectionsLacking(TXMLNode& read, const std::string& last) {
  std::vector<std::string> lacking;
  TXMLNode whole(read.Tag());
  if (!whole.SetSource(last)) return lacking;
  for (const TXMLNode* child : whole) {
    if (IsSectionOfDays(*child) && read.FindNode(child->Tag(), false) == nullptr)
      lacking.push_back(child->Tag());
  }
  return lacking;
}

// Read, a tree read whole from File_name (its text Text), merged with Merge
// from the file's last whole text onto that text: the tree keeps what it
// read and takes back every line of a day that only the last whole text
// holds, also of a section of days it lacks.
GrownRead GrownFromWholeText(const std::string& file_name, const std::string& path, TXMLNode& read,
                             const std::string& text, const THeldSaveMerge& merge) {
  const TKnownFile* memory = FindMemory(path, file_name);
  if (memory == nullptr || !memory->whole || *memory->whole == text) return {};
  const FileText last = memory->whole;
  std::vector<std::string> lacking;
  if (!HoldsLineDays(read)) {
    lacking = DaySectionsLacking(read, *last);
    if (lacking.empty()) return {};
  }
  // An empty section stands for one the read lacks: what its days held
  // comes back as the lines of a day do.
  TXMLNode padded(read.Tag());
  if (!lacking.empty()) {
    padded.SetSource(read.GetSource());
    for (const std::string& tag : lacking) padded.AddChild(tag);
  }
  TXMLNode& held = lacking.empty() ? read : padded;
  std::string merged = merge ? merge(file_name, held, *last, *last, {}) : std::string();
  TXMLNode grown(read.Tag());
  if (merged.empty() || !grown.SetSource(merged)) return {std::nullopt, true};
  if (grown.GetSource() == read.GetSource()) return {};
  return {std::move(merged), true};
}

// Found, what a save read of File_name, against the file's last whole text,
// as a read meets it (the text formatted with Indent). A damaged text lacks
// nothing here: the repair takes back what a damage took.
GrownRead FoundWithGrownLines(const std::string& file_name, const std::string& path,
                              const std::string& tag, std::string_view indent,
                              const std::string& found, const THeldSaveMerge& merge) {
  const TKnownFile* memory = FindMemory(path, file_name);
  if (memory == nullptr || !memory->whole || *memory->whole == found ||
      IsDamagedText(file_name, tag, found))
    return {};
  TXMLNode read(tag);
  if (!read.SetSource(found)) return {};
  GrownRead grown = GrownFromWholeText(file_name, path, read, found, merge);
  TXMLNode merged(tag);
  if (grown.text.has_value() && merged.SetSource(*grown.text)) {
    grown.text = merged.FormatXml(indent);
  } else {
    grown.text.reset();
  }
  return grown;
}

// A save found Now in the file at Path: a sound text other than the one
// known was written from outside, and is what a damage may take next. It
// becomes the last whole text, with the lines of a day taken back that it
// lacks of the last one (Grown, an older copy put in place); while those
// could not be merged back, the last one stays.
void NoteFileFound(const std::string& path, const std::string& file_name, const std::string& tag,
                   const std::string& now, const GrownRead& grown) {
  const TKnownFile* memory = FindMemory(path, file_name);
  if (memory == nullptr || !memory->known || *memory->known == now) return;
  if (IsDamagedText(file_name, tag, now)) return;
  Registry().files.NoteFoundFromOutside(
      path, MakeFileText(now), grown.text.has_value() ? MakeFileText(*grown.text) : nullptr,
      grown.lacks);
}

// True when Now, what File_name holds, is a damaged text met before, and
// the file was written or read whole since: a copy whose base is that text
// meets a new damage, not the file it read.
bool IsCutAgainToAMetDamage(const std::string& path, const std::string& now) {
  const TKnownFile* file = FindMemory(path);
  return file != nullptr && file->sound_since_damage &&
         std::ranges::any_of(file->damages,
                             [&](const TMetDamage& damage) { return damage.text == now; });
}

// True when Now, a sound text found in File_name (root Tag), lacks lines of a day that
// the file's last whole text holds and that could not be taken back (an
// older copy put in place, met by a save that cannot merge): the file is no
// longer what a copy that read Now then read, though the texts are equal.
bool LacksLinesNotTakenBack(const std::string& file_name, const std::string& path,
                            const std::string& tag, const std::string& now) {
  const TKnownFile* memory = FindMemory(path, file_name);
  return memory != nullptr && memory->known && memory->whole && *memory->known == now &&
         *memory->whole != now && !IsDamagedText(file_name, tag, now);
}

// True when a synced document read or saved the file at Path.
bool IsSyncedFile(const std::string& path) {
  const TKnownFile* file = FindMemory(path);
  return file != nullptr && file->synced;
}

// Notes that Doc, when a synced document, reads or saves the file at Path.
void NoteSyncedDocument(const TXmlFile& doc, const std::string& path) {
  if (dynamic_cast<const TSyncFile*>(&doc) != nullptr)
    Registry().files.MarkSynced(path, doc.FileName);
}

// Text brought up to date with Now, what the file holds: as it is when the
// file still holds Base (or is missing, or no base is known: the tree
// replaces the file); Now when Text is still Base; else merged with it. A
// file that no longer reads, or is empty, is met as the repair meets it: its
// original is kept aside and what can be read merged, what the damage took
// or cut counting for no change of the file; a tree that knows no base
// replaces it once its original is kept. While the original cannot be
// kept, the save waits. Base_lost: where damages met since Base was read
// took children from it.
MergeOutcome MergeOnto(const std::string& file_name, const std::string& path,
                       const std::string& tag, std::string_view indent, const std::string& text,
                       const std::string* base, const TLostPlaces& base_lost,
                       const std::string& now, const THeldSaveMerge& merge) {
  const bool missing = now.empty() && !FileExistsW(file_name);
  // Copies that read the file before merge as if the empty file had lost
  // what they hold, also when this save was changed from it.
  FileText before;
  if (now.empty() && !missing) before = NoteDamageMet(file_name, path, now);
  const bool still_base = base != nullptr && now == *base && !IsCutAgainToAMetDamage(path, now) &&
                          !LacksLinesNotTakenBack(file_name, path, tag, now);
  if (missing || now == text || still_base) {
    return {std::nullopt, base != nullptr && text == *base ? &now : &text, {}};
  }
  std::optional<TSalvagedMerge> salvaged =
      SalvageForMerge(now, tag, base != nullptr ? std::string_view(*base) : std::string_view(), {},
                      std::nullopt, base_lost);
  // What this process last knew whole of the file comes back first, as the
  // side the damage took from; the save then merges onto that as onto a
  // sound file.
  std::optional<std::string> repaired;
  if (salvaged.has_value()) {
    if (!now.empty()) before = NoteDamageMet(file_name, path, now);
    // Only what the file held before can the damage have taken.
    if (before != nullptr && base != nullptr)
      salvaged = SalvageForMerge(now, tag, *base, {}, std::string_view(*before), base_lost);
    if (base != nullptr) repaired = RepairedFromWholeText(file_name, path, tag, now, merge);
    // An empty file holds nothing to keep.
    if (now.empty()) {
      LogError("Damaged " + file_name + ": it is empty; a save of it writes what it can");
    } else if (!KeepDamagedBeforeSave(file_name, repaired.has_value())) {
      return {std::nullopt, nullptr, std::make_error_code(std::errc::io_error)};
    }
  }
  if (base == nullptr) return {std::nullopt, &text, {}};
  if (!salvaged.has_value()) {
    // Nothing changed on this side since: what the file holds stands.
    if (text == *base) return {std::nullopt, &now, {}};
    return {MergeFrom(file_name, tag, indent, text, *base, base_lost, now, merge), nullptr, {}};
  }
  std::optional<std::string> merged;
  if (repaired.has_value()) {
    merged = MergeFrom(file_name, tag, indent, text, *base, base_lost, *repaired, merge);
  } else {
    merged = MergeFrom(file_name, tag, indent, text, salvaged->base, salvaged->lost, salvaged->text,
                       merge);
  }
  // A synced document stays marked repaired, also where the damage took the
  // mark with its record: the next sync asks for the service's version.
  if (merged.has_value()) {
    merged = KeepMarkedRepaired(
        *merged, now, tag, indent,
        {text, *base, before != nullptr ? std::string_view(*before) : std::string_view()},
        IsSyncedFile(path));
  }
  return {std::move(merged), nullptr, {}};
}

// What became of a save brought up to date with its file: the text to write;
// else it was put beside the file (Kept_as); else it waits, neither merged
// nor put aside (Why).
struct Settled {
  std::optional<std::string> text;
  const std::string* given = nullptr;
  std::string kept_as;
  std::error_code why;

  bool HasText() const { return given != nullptr || text.has_value(); }
  // The text to write (HasText), moved out when it was merged.
  std::string Take() { return given != nullptr ? *given : std::move(*text); }
};

Settled Settle(const std::string& file_name, const std::string& path, const std::string& tag,
               std::string_view indent, const std::string& text, const std::string* base,
               const TLostPlaces& base_lost, const std::string& now, const THeldSaveMerge& merge) {
  MergeOutcome merged = MergeOnto(file_name, path, tag, indent, text, base, base_lost, now, merge);
  if (merged.text.has_value() || merged.given != nullptr)
    return {std::move(merged.text), merged.given, {}, {}};
  if (merged.wait) return {std::nullopt, nullptr, {}, merged.wait};
  Settled settled;
  settled.kept_as = PutAside(file_name, text, settled.why);
  return settled;
}

// A base a save merges from, as the damages of its file met since it was
// read or written left it: its text, and the elements of it they took
// children from.
struct DamagedBase {
  std::string text;
  TLostPlaces lost;
};

Settled Settle(const std::string& file_name, const std::string& path, const std::string& tag,
               std::string_view indent, const std::string& text, const DamagedBase& base,
               const std::string& now, const THeldSaveMerge& merge) {
  return Settle(file_name, path, tag, indent, text, &base.text, base.lost, now, merge);
}

// How bringing a waiting save up to date and writing it went.
struct EntryWrite {
  bool written = false;
  std::string kept_as;  // put beside the file instead
  std::error_code error;
};

}  // namespace

bool TXMLNode::SaveDocument(TXMLNode* node) {
  return SaveEnclosingDocument(node) == 1;
}

// Brings saves together with the one list and writes them; every member
// runs under the registry's lock.
class SaveWriter {
 public:
  // A save of Doc: held during a hold of its folder, else joined with the
  // waiting save of its file and written.
  static bool SaveDocument(TXmlFile& doc, std::string_view indent) {
    FollowMovedFiles();
    const std::string path = KeyOf(doc, true);
    NoteSyncedDocument(doc, path);
    const bool holder = IsHeldPath(path) && std::this_thread::get_id() == Registry().holder;
    std::string mine = doc.FormatXmlToKeep(indent);
    if (holder) {
      return Join(doc, path, indent, std::move(mine), FileTextNow(doc.FileName), true);
    }
    // What the file holds (In_file), and what the save merges onto (Now): the
    // same, with the lines of a day taken back that an older copy lacks.
    const std::string in_file = FileTextNow(doc.FileName);
    const GrownRead grown =
        FoundWithGrownLines(doc.FileName, path, doc.Tag(), indent, in_file, doc.save_merge_);
    NoteFileFound(path, doc.FileName, doc.Tag(), in_file, grown);
    const std::string& now = grown.text.has_value() ? *grown.text : in_file;
    auto found = Registry().unwritten.find(path);
    UnwrittenSave* entry = nullptr;
    if (found != Registry().unwritten.end() && !found->second.held) entry = &found->second;
    // A tree that never read the file replaces it: a waiting save of another
    // copy is brought onto that tree, one of this document's own gives way.
    const bool blind = doc.base_ == nullptr;
    UnwrittenSave* const superseded =
        blind && entry != nullptr && entry->author == &doc ? entry : nullptr;
    if (superseded != nullptr) entry = nullptr;
    // What the file is to hold (Out): what it holds, or the tree that
    // replaces it, with the waiting save brought onto it (Text), then with
    // this tree merged in. Texts that stand as they are are not copied.
    std::string text;
    const std::string* out = blind ? &mine : &now;
    Settled own;
    if (blind) {
      own = Settle(doc.FileName, path, doc.Tag(), indent, mine, doc.base_.get(), {}, now,
                   doc.save_merge_);
      if (!own.HasText()) return KeepUnsettled(doc, path, indent, mine, own);
    }
    bool stuck = false;
    std::error_code stuck_why;
    if (entry != nullptr) {
      const std::string& onto = blind ? mine : now;
      Settled waiting = Settle(entry->file_name, path, entry->tag, entry->indent, entry->text,
                               EntryBase(*entry, path, onto), onto,
                               blind ? entry->merge : EntryMerge(*entry, path));
      if (waiting.HasText()) {
        text = waiting.Take();
        out = &text;
      } else {
        if (!waiting.kept_as.empty()) {
          Forget(path);
        } else {
          stuck = true;  // it waits on with its own base
          stuck_why = waiting.why;
        }
        entry = nullptr;
      }
    }
    if (!blind) {
      DamagedBase damaged_base;
      const std::string* base = BaseToMerge(doc, path, *out, damaged_base);
      own = Settle(doc.FileName, path, doc.Tag(), indent, mine, base, damaged_base.lost, *out,
                   doc.save_merge_);
      if (own.text.has_value()) {
        text = std::move(*own.text);
        out = &text;
      } else if (own.given != nullptr) {
        out = own.given;
      } else if (own.kept_as.empty()) {
        return KeepUnsettled(doc, path, indent, mine, own);
      }
    }
    const bool changed = *out != in_file;
    const int64_t write_from = WallClockNs();
    const bool saved = !changed || WriteText(doc, *out);
    const std::error_code why = LastSaveError();
    if (saved) {
      if (UnwrittenSave* done = entry != nullptr ? entry : superseded) {
        NoteSaveOutcome(done->file_name, true, false, done->retry);
        Forget(path);
      }
      // The text written, when it is the tree's, is one text with the base.
      const bool wrote_mine = changed && out == &mine;
      FileText tree = MakeFileText(std::move(mine));  // Out may be Mine: not read after this
      if (changed) {
        const FileText written =
            wrote_mine ? tree : MakeFileText(out == &text ? std::move(text) : *out);
        NoteWrittenAt(path, NextSaveCount());
        Registry().files.NoteWritten(path, doc.FileName, written);
        NoteLastWrite(path, {doc.FileName, doc.Tag(), std::string(indent), doc.save_merge_,
                             written->size(), write_from});
        ReadAgainOpenCopies(path, *written, &doc);
      }
      CarryIntoHeldSave(doc, path, *tree);
      doc.base_ = std::move(tree);
      doc.base_stamp_ = StampOfNewBase();
      if (!stuck) return true;
      // The waiting save could be neither merged nor put aside: it goes on
      // waiting, with this document.
      UnwrittenSave& left = Registry().unwritten.at(path);
      JoinOwner(doc, left);
      Failed(left, doc.retrying_, stuck_why);
      return false;
    }
    // A working copy leaves nothing behind.
    if (!doc.KeepsFailedSaves) {
      LogError("Could not save " + doc.FileName + ": " + ReasonText(why));
      return false;
    }
    if (IsHeldPath(path)) {
      // Another thread's save into a held folder waits with the held ones.
      Join(doc, path, indent, std::move(mine), now, true);
      return false;
    }
    if (stuck) {
      // The waiting save could be neither merged nor put aside: it goes
      // first, and this document's tree waits in the document.
      UnwrittenSave& left = Registry().unwritten.at(path);
      JoinOwner(doc, left);
      KeepTryingOwnTree(doc);
      Failed(left, doc.retrying_, stuck_why);
      return false;
    }
    std::string unwritten = out == &text ? std::move(text) : *out;
    Join(doc, path, indent, std::move(mine), in_file, false, why, std::move(unwritten));
    return false;
  }

  // Writes the waiting save of Path: through a same-thread document that
  // joined it (so its latest tree goes along), else as it is.
  static EntryWrite WriteEntry(const std::string& path, bool retrying) {
    EntryWrite outcome;
    UnwrittenSave& entry = Registry().unwritten.at(path);
    if (WaitsForItsFilesSave(entry)) {
      outcome.error = Registry().unwritten.at(entry.beside).retry.reason;
      Failed(entry, retrying, outcome.error);
      return outcome;
    }
    if (TXmlFile* owner = OwnerOnThisThread(entry, path)) {
      // The save ends the entry when it writes it: it must not read the
      // entry's own indent.
      const std::string indent = entry.indent;
      owner->retrying_ = retrying;
      outcome.written = owner->Save(indent);
      owner->retrying_ = false;
      if (!outcome.written) outcome.error = LastSaveError();
      return outcome;
    }
    const std::string in_file = FileTextNow(entry.file_name);
    const std::string& file_key = entry.beside.empty() ? path : entry.beside;
    const GrownRead grown = FoundWithGrownLines(entry.file_name, file_key, entry.tag, entry.indent,
                                                in_file, entry.merge);
    NoteFileFound(file_key, entry.file_name, entry.tag, in_file, grown);
    const std::string& now = grown.text.has_value() ? *grown.text : in_file;
    Settled settled = Settle(entry.file_name, file_key, entry.tag, entry.indent, entry.text,
                             EntryBase(entry, path, now), now, EntryMerge(entry, path));
    if (!settled.HasText()) {
      outcome.kept_as = settled.kept_as;
      if (!outcome.kept_as.empty()) {
        Forget(path);
        return outcome;
      }
      outcome.error = settled.why;
      Failed(entry, retrying, outcome.error);
      return outcome;
    }
    // A string of its own: the entry it may be is gone once it is written.
    std::string text = settled.Take();
    const int64_t write_from = WallClockNs();
    outcome.written = text == in_file || WriteFormatted(entry, text);
    if (outcome.written) {
      NoteSaveOutcome(entry.file_name, true, retrying, entry.retry);
      const std::string key = entry.beside.empty() ? path : entry.beside;
      LastWrite last{entry.file_name, entry.tag,   entry.indent,
                     entry.merge,     text.size(), write_from};
      const uint64_t changed_at = entry.changed_at;
      Forget(path);
      if (text != in_file) {
        const FileText written = MakeFileText(std::move(text));
        const std::string file_name = last.file_name;
        NoteWrittenAt(key, changed_at);
        Registry().files.NoteWritten(key, file_name, written);
        NoteLastWrite(key, std::move(last));
        ReadAgainOpenCopies(key, *written, nullptr);
      }
      return outcome;
    }
    outcome.error = LastSaveError();
    entry.text = std::move(text);
    BroughtOnto(entry, in_file);
    Failed(entry, retrying, outcome.error);
    return outcome;
  }

  // The file at Path, last written as Last, no longer holds Whole, the last
  // whole text the program knows of it: Whole is saved again as a waiting
  // save of it is, merged onto what the file holds (Written_at, the save
  // count the file was last written at), a damaged file met as the repair
  // meets it. False when it could not be written (it waits then, failing).
  static bool WriteBackWholeText(const std::string& path, const LastWrite& last,
                                 const std::string& whole, uint64_t written_at) {
    auto [found, created] = Registry().unwritten.try_emplace(path);
    if (!created) return true;  // its own waiting save merges onto the file
    UnwrittenSave& entry = found->second;
    entry.file_name = last.file_name;
    entry.tag = last.tag;
    entry.indent = last.indent;
    entry.text = whole;
    entry.base = whole;
    entry.base_stamp = StampOfNewBase();
    entry.changed_at = written_at;
    entry.merge = last.merge;
    return WriteEntry(path, false).written;
  }

  // True for the tree of a closed copy that waits beside the save of its
  // file while that save waits too: the tree was changed from that save's
  // text, not from what the file holds, so it is merged only once that
  // save is written (or put aside).
  static bool WaitsForItsFilesSave(const UnwrittenSave& entry) {
    return !entry.beside.empty() && Registry().unwritten.contains(entry.beside);
  }

  // Doc joined a save that is held now, on a thread other than the
  // holder's, and wrote its tree (Mine) past it: what the tree changed since
  // it joined, removals too, goes into the held text, so that the end of the
  // hold brings back nothing it took out. It goes on waiting with that
  // save, whose text now holds its tree, so that what it changes later goes
  // there too.
  static void CarryIntoHeldSave(TXmlFile& doc, const std::string& path, const std::string& mine) {
    auto found = Registry().unwritten.find(path);
    if (found == Registry().unwritten.end() || !found->second.held || doc.unwritten_path_ != path)
      return;
    UnwrittenSave& held = found->second;
    if (doc.base_ != nullptr && mine != *doc.base_) {
      DamagedBase damaged_base;
      const std::string* base = BaseToMerge(doc, path, held.text, damaged_base);
      std::optional<std::string> merged =
          MergeFrom(held.file_name, held.tag, held.indent, mine, *base, damaged_base.lost,
                    held.text, doc.save_merge_);
      if (merged.has_value()) {
        held.text = std::move(*merged);
        held.changed_at = NextSaveCount();
      }
    }
  }

  // Doc closes while its tree (saved with Indent) waits in the document,
  // neither merged into the save it joined nor put aside: the tree waits
  // beside that save, with the base it was changed from, and is tried again
  // like it.
  static void KeepTreeOfClosedCopy(TXmlFile& doc, std::string_view indent) {
    auto found = Registry().unwritten.find(doc.unwritten_path_);
    if (found == Registry().unwritten.end()) return;
    const UnwrittenSave& joined = found->second;
    std::string mine = doc.FormatXml(indent);
    const std::string path = found->first;
    // An unchanged tree still holds what a damage of the file took since.
    if (mine == joined.text ||
        (doc.base_ != nullptr && mine == *doc.base_ && !DamagedSince(doc, path)))
      return;
    UnwrittenSave& left = Registry().unwritten[KeyBeside(path)];
    left.file_name = doc.FileName;
    left.tag = doc.Tag();
    left.indent = std::string(indent);
    left.text = std::move(mine);
    left.changed_at = NextSaveCount();
    TakeBaseOf(left, doc);
    left.merge = doc.save_merge_;
    left.held = Registry().unwritten.at(path).held;
    left.beside = path;
    left.retry = Registry().unwritten.at(path).retry;
    SetDue(left, left.held ? 0 : GetTickCount64() + kFirstRetryPauseMs);
  }

  // A key of its own for a save that waits beside the one keyed Path.
  static std::string KeyBeside(const std::string& path) {
    std::string key;
    for (int n = 1; key.empty() || Registry().unwritten.count(key) != 0; ++n)
      key = path + '\n' + std::to_string(n);
    return key;
  }

  // Drops the document from the save it joined.
  static void Leave(TXmlFile& doc) {
    if (doc.unwritten_path_.empty()) return;
    auto found = Registry().unwritten.find(doc.unwritten_path_);
    if (found != Registry().unwritten.end()) {
      found->second.owners.erase(&doc);
      if (found->second.author == &doc) found->second.author = nullptr;
    }
    doc.unwritten_path_.clear();
    UpdatePending(doc);
  }

  // A document's PendingSave: the earlier of its own delayed save and the
  // next try of the waiting save it joined.
  static void UpdatePending(TXmlFile& doc) {
    int64_t due = doc.later_;
    if (!doc.unwritten_path_.empty()) {
      auto found = Registry().unwritten.find(doc.unwritten_path_);
      if (found != Registry().unwritten.end() && !found->second.held && found->second.due != 0 &&
          (due == 0 || found->second.due < due))
        due = found->second.due;
    }
    doc.SetPending(due);
  }

  // The program deleted the file of the save keyed Path: the save goes, and
  // the open documents that joined it try nothing more of what waited. A
  // later save of theirs is a new write of what they hold then.
  static void DropDeleted(const std::string& path) {
    auto found = Registry().unwritten.find(path);
    if (found == Registry().unwritten.end()) return;
    LogText("Dropped the changes waiting to be written to " + found->second.file_name +
            ": the file was deleted");
    Forget(path);
  }

  // True when Doc is bound to a file at or below Deleted, by its key, by
  // the waiting save it joined, or by where its file's name leads now: its
  // key may be from before a folder on its way moved, and the move be
  // forgotten with an earlier deletion. Where only files went, whose names
  // are File_names, where its name leads is found only when it ends in one
  // of them: once deleted, a file is found by its folder's path and its own
  // name.
  static bool IsBoundBelow(const TXmlFile& doc, const std::vector<std::string>& deleted,
                           const std::unordered_set<std::string_view>* file_names) {
    if (!doc.key_.empty() && IsAtOrBelowAnyOf(doc.key_, deleted)) return true;
    if (!doc.unwritten_path_.empty() && IsAtOrBelowAnyOf(doc.unwritten_path_, deleted)) return true;
    if (doc.FileName.empty()) return false;
    if (file_names != nullptr && !file_names->contains(LeafOf(doc.FileName))) return false;
    return IsAtOrBelowAnyOf(CanonicalPath(doc.FileName), deleted);
  }

  // The program deleted Doc's file: its delayed save goes, armed alone or
  // asked for while a save of the file waited, and with it a tree of its
  // own that waited in the document; nothing writes the tree again until
  // the document asks for a save of its own, which is a new write of all
  // it holds then.
  static void DropDelayedSave(TXmlFile& doc) {
    doc.file_deleted_ = true;
    if (doc.later_ == 0) return;
    LogText("Dropped the delayed save of " + doc.key_ + ": the file was deleted");
    doc.later_ = 0;
    UpdatePending(doc);
  }

  static void Forget(const std::string& path) {
    auto found = Registry().unwritten.find(path);
    if (found == Registry().unwritten.end()) return;
    for (TXmlFile* owner : found->second.owners) {
      owner->unwritten_path_.clear();
      UpdatePending(*owner);
    }
    Registry().unwritten.erase(found);
  }

  // Sets the next try of Entry (and of the documents that joined it).
  static void SetDue(UnwrittenSave& entry, int64_t due) {
    entry.due = due;
    for (TXmlFile* owner : entry.owners) UpdatePending(*owner);
    if (due != 0) TellRetryHook();
  }

  static bool TakeWaitingSave(TXmlFile& doc) {
    FollowMovedFiles();
    const std::string path = KeyOf(doc, true);
    auto found = Registry().unwritten.find(path);
    if (found == Registry().unwritten.end() || found->second.held || !doc.KeepsFailedSaves)
      return false;
    UnwrittenSave& entry = found->second;
    ++doc.loading_;
    const bool taken = doc.SetSource(entry.text);
    --doc.loading_;
    if (!taken) return false;
    LogText("Opened " + doc.FileName + " with the changes not yet written to it");
    doc.base_ = MakeFileText(doc.FormatXml(entry.indent));
    doc.base_stamp_ = StampOfNewBase();
    doc.unwritten_path_ = path;
    // Its tree holds all of the waiting save now, unless other copies wait with it.
    entry.author = entry.owners.empty() ? &doc : nullptr;
    entry.owners.insert(&doc);
    if (entry.due == 0) entry.due = 1;
    UpdatePending(doc);
    return true;
  }

  // Open copies of the file at Path of this thread, other than Except, that
  // have no changes of their own read what it holds now (Text).
  static void ReadAgainOpenCopies(const std::string& path, const std::string& text,
                                  const TXmlFile* except) {
    for (TXmlFile* file : LiveOnThisThread()) {
      if (file == except || Registry().live.count(file) == 0) continue;
      if ((file->base_ != nullptr && *file->base_ == text) || !IsUnchangedCopy(*file, path))
        continue;
      if (!file->LoadFromFile(file->FileName)) LogWarning("Could not read " + path + " again");
    }
  }

  // Only for a document of this thread: other threads change theirs
  // without the lock. A copy that read the file before a damage met since
  // holds what the damage took: it is no unchanged copy, and its next save
  // puts that back.
  static bool IsUnchangedCopy(TXmlFile& file, const std::string& path) {
    return file.PendingSave == 0 && file.unwritten_path_.empty() && file.loading_ == 0 &&
           !file.FileName.empty() && file.base_ != nullptr && IsCopyOf(file, path) &&
           !DamagedSince(file, path) && file.FormatXml(kTab) == *file.base_;
  }

  // The live documents of the calling thread, the only ones whose file
  // names, trees and bases it may read.
  static std::vector<TXmlFile*> LiveOnThisThread() {
    std::vector<TXmlFile*> mine;
    for (TXmlFile* file : Registry().live) {
      if (file->thread_ == std::this_thread::get_id()) mine.push_back(file);
    }
    return mine;
  }

  // True when a damage of the file at Path was met since Doc's base.
  static bool DamagedSince(const TXmlFile& doc, const std::string& path) {
    const TKnownFile* file = FindMemory(path);
    return file != nullptr && !file->damages.empty() &&
           file->damages.back().stamp > doc.base_stamp_;
  }

  // Base, read or written when Stamp damages had been met, without what a
  // damage of the file at Path met since took from the file, unless Onto,
  // the text it is merged onto, holds that again (another save put it back,
  // or, where Onto is damaged itself, the save puts it back from the file's
  // last whole text, merged with Merge). With the elements of Base those
  // damages took children from.
  static DamagedBase BaseSince(const std::string& tag, const std::string& path, std::string base,
                               uint64_t stamp, std::string_view onto, const THeldSaveMerge& merge) {
    const TKnownFile* file = FindMemory(path);
    if (base.empty() || file == nullptr ||
        std::ranges::none_of(file->damages,
                             [&](const TMetDamage& met) { return met.stamp > stamp; }))
      return {std::move(base), {}};
    const std::optional<std::string> repaired =
        RepairedFromWholeText(path, path, tag, std::string(onto), merge);
    if (repaired.has_value()) onto = *repaired;
    DamagedBase since{std::move(base), {}};
    for (const TMetDamage& met : file->damages) {
      if (met.stamp <= stamp) continue;
      const std::optional<std::string_view> before =
          met.before != nullptr ? std::optional<std::string_view>(*met.before) : std::nullopt;
      if (auto salvaged = SalvageForMerge(met.text, tag, since.text, onto, before, since.lost)) {
        since = {std::move(salvaged->base), std::move(salvaged->lost)};
      }
    }
    return since;
  }

  // The base Doc's tree merges from onto Onto: its base_, or (made in
  // Scratch) what BaseSince makes of it once the file met damage, with the
  // elements of it the damage took children from. Scratch's are none where
  // the base is base_.
  static const std::string* BaseToMerge(const TXmlFile& doc, const std::string& path,
                                        std::string_view onto, DamagedBase& scratch) {
    const TKnownFile* file = FindMemory(path);
    if (doc.base_ == nullptr || file == nullptr || file->damages.empty()) return doc.base_.get();
    scratch = BaseSince(doc.Tag(), path, *doc.base_, doc.base_stamp_, onto, doc.save_merge_);
    return &scratch.text;
  }

  // The base the text of Entry, keyed Path, merges from onto Onto.
  static DamagedBase EntryBase(const UnwrittenSave& entry, const std::string& path,
                               std::string_view onto) {
    return BaseSince(entry.tag, entry.beside.empty() ? path : entry.beside, entry.base,
                     entry.base_stamp, onto, entry.merge);
  }

  // The merge of Entry, keyed Path, onto what its file holds: one that
  // gives way to the file where a later save wrote it.
  static THeldSaveMerge EntryMerge(const UnwrittenSave& entry, const std::string& path) {
    const TKnownFile* file = FindMemory(entry.beside.empty() ? path : entry.beside);
    if (file == nullptr || file->written_at <= entry.changed_at) return entry.merge;
    return YieldingToNewerFile(entry.merge);
  }

  // Entry takes Doc's base, which BaseSince brings up to date when it is
  // merged.
  static void TakeBaseOf(UnwrittenSave& entry, const TXmlFile& doc) {
    entry.base = doc.base_ != nullptr ? *doc.base_ : std::string();
    entry.base_stamp = doc.base_stamp_;
    entry.onto_damage = false;
  }

  // Entry's text was brought onto Now, what its file holds: Now becomes its
  // base, unless Now is damaged (IsDamagedText); then the base it was merged from stays, so
  // that a later merge onto what another save put back still counts what
  // the damage took for no change.
  static void BroughtOnto(UnwrittenSave& entry, const std::string& now) {
    entry.onto_damage = IsDamagedText(entry.file_name, entry.tag, now);
    if (entry.onto_damage) return;
    entry.base = now;
    entry.base_stamp = StampOfNewBase();
  }

  // The end of a hold: Entry waited before the hold began and was changed
  // during it. What it waited with is older than what the other thread
  // wrote to its file meanwhile and gives way to that where both changed
  // a value; what was changed during the hold does not. Entry's text is
  // brought onto what the file holds so. Where either merge fails, or the
  // file is damaged, the entry stays as it is.
  static void YieldWhatWaitedBeforeTheHold(UnwrittenSave& entry) {
    if (!entry.before_hold || !entry.merge) return;
    const auto& [waited, waited_base] = *entry.before_hold;
    const std::string now = FileTextNow(entry.file_name);
    if (now.empty() || IsDamagedText(entry.file_name, entry.tag, now)) return;
    TXMLNode older(entry.tag);
    if (!older.SetSource(waited)) return;
    const std::string yielded =
        YieldingToNewerFile(entry.merge)(entry.file_name, older, waited_base, now, {});
    TXMLNode changed(entry.tag);
    if (yielded.empty() || !changed.SetSource(entry.text)) return;
    std::string merged = entry.merge(entry.file_name, changed, waited, yielded, {});
    if (merged.empty()) return;
    entry.text = std::move(merged);
    BroughtOnto(entry, now);
  }

  // True when Entry's text was last brought onto Now.
  static bool WasBroughtOnto(const UnwrittenSave& entry, const std::string& path,
                             const std::string& now) {
    if (!entry.onto_damage) return entry.base == now;
    const TKnownFile* file = FindMemory(entry.beside.empty() ? path : entry.beside);
    return file != nullptr && !file->damages.empty() && file->damages.back().text == now;
  }

  // The key of Doc's file in the list: found again when FileName changed,
  // or when Recheck (a folder on the way may have become a symlink since).
  static const std::string& KeyOf(TXmlFile& doc, bool recheck) {
    if (recheck || doc.key_name_ != doc.FileName || doc.key_.empty()) {
      doc.key_ = CanonicalPath(doc.FileName);
      doc.key_name_ = doc.FileName;
    }
    return doc.key_;
  }

  // Doc is bound to the file at Path. Its key is found again only when it
  // names a file of that name, in case a folder on the way changed.
  static bool IsCopyOf(TXmlFile& doc, const std::string& path) {
    if (KeyOf(doc, false) == path) return true;
    return LeafOf(doc.key_) == LeafOf(path) && KeyOf(doc, true) == path;
  }

  // The first document of this thread that joined Entry and still names its
  // file: its save writes the entry with its latest tree.
  static TXmlFile* OwnerOnThisThread(const UnwrittenSave& entry, const std::string& path) {
    for (TXmlFile* owner : entry.owners) {
      if (owner->thread_ == std::this_thread::get_id() && KeyOf(*owner, true) == path) return owner;
    }
    return nullptr;
  }

  // Keys every waiting save by where its file is now: a folder on its path
  // may have become a symlink since it was keyed. Two saves that now name
  // one file become one. What is known of the file moves with it here: one
  // whose texts are not remembered is found by no name it was read by.
  static void FollowMovedFiles() {
    std::vector<std::pair<std::string, std::string>> moved;
    for (const auto& [path, save] : Registry().unwritten) {
      std::string now = CanonicalPath(save.file_name);
      const std::string& then = save.beside.empty() ? path : save.beside;
      if (now == then) continue;
      Registry().files.Move(then, now);
      moved.emplace_back(path, std::move(now));
    }
    for (const auto& [from, to] : moved) Rekey(from, to);
  }

  // The end of a hold: every open copy of the folder of this thread reads
  // what is on disk now, or takes the save it waits with.
  static void BringCopiesUpToDate(const std::string& folder) {
    for (TXmlFile* file : LiveOnThisThread()) {
      if (Registry().live.count(file) == 0 || file->FileName.empty()) continue;
      const std::string path = KeyOf(*file, true);
      if (!path.starts_with(folder)) continue;
      if (!file->unwritten_path_.empty()) {
        TakeEntryText(*file);
        continue;
      }
      const std::string now = FileTextNow(file->FileName);
      if (!IsUnchangedCopy(*file, path) || *file->base_ == now) continue;
      // A damaged file is not read again: the copy keeps what the damage
      // took, and its next save puts that back.
      if (IsDamagedText(file->FileName, file->Tag(), now)) continue;
      if (!file->LoadFromFile(file->FileName)) {
        LogWarning("Could not read " + file->FileName + " again after it was rewritten");
      }
    }
  }

  static void SaveOpenFiles(const std::string& folder) {
    for (TXmlFile* file : LiveOnThisThread()) {
      if (Registry().live.count(file) == 0 || file->ReadOnly || file->FileName.empty()) continue;
      if (file->file_deleted_) continue;
      if (KeyOf(*file, true).starts_with(folder)) file->Save(kTab);
    }
  }

  // Writes every save that waits and is not held.
  static void WriteWaitingSaves() {
    WriteWaitingSecrets(false);
    FollowMovedFiles();
    std::vector<std::string> waiting;
    for (const auto& [path, save] : Registry().unwritten) {
      if (!save.held) waiting.push_back(path);
    }
    for (const std::string& path : waiting) {
      if (Registry().unwritten.count(path) != 0) WriteEntry(path, false);
    }
  }

  // Writes the delayed save of every document of this thread.
  static void SaveDelayedSaves() {
    const std::vector<TXmlFile*> files(Registry().delayed.begin(), Registry().delayed.end());
    for (TXmlFile* file : files) {
      if (Registry().delayed.count(file) != 0 && file->thread_ == std::this_thread::get_id())
        file->SaveIfDue(true);
    }
  }

  static void HoldDelayedSaves(const std::string& folder) {
    const std::vector<TXmlFile*> waiting(Registry().delayed.begin(), Registry().delayed.end());
    for (TXmlFile* file : waiting) {
      if (Registry().delayed.count(file) == 0 || file->thread_ != std::this_thread::get_id() ||
          !KeyOf(*file, true).starts_with(folder))
        continue;
      file->Save(kTab);
    }
  }

 private:
  // Doc's save (Mine, its tree as text) joins the waiting save of Path: the
  // waiting text and the document's are both brought onto Now, what the file
  // holds, which becomes the entry's base. Text, when given, is that already.
  // False when the tree could be neither joined to the waiting text nor put
  // aside: it waits in the document, which tries it again.
  static bool Join(TXmlFile& doc, const std::string& path, std::string_view indent,
                   std::string mine, const std::string& now, bool held, std::error_code why = {},
                   std::optional<std::string> text = std::nullopt) {
    // A tree unchanged since its base brings no newer value into the text.
    const bool tree_changed = doc.base_ == nullptr || mine != *doc.base_;
    auto [found, created] = Registry().unwritten.try_emplace(path);
    UnwrittenSave& entry = found->second;
    if (created) {
      entry.text = now;
      entry.base = now;
      entry.base_stamp = StampOfNewBase();
      entry.merge = doc.save_merge_;
      entry.author = &doc;
    }
    if (held && Registry().hold_merge) entry.merge = Registry().hold_merge;
    entry.file_name = doc.FileName;
    entry.tag = doc.Tag();
    entry.indent = std::string(indent);
    bool onto_now = true;  // the text was brought onto Now
    bool settled = true;
    bool waits_in_list = false;  // the tree as it is, not joined to other text
    if (!text.has_value()) {
      Joined joined = JoinedText(doc, path, entry, indent, mine, now);
      settled = joined.mine_settled;
      if (joined.why) why = joined.why;
      text = std::move(joined.text);
      onto_now = joined.onto_now;
      if (!settled && created) {
        // Nothing else waits: the tree waits in the list as it is, with the
        // base it was changed from.
        text = mine;
        waits_in_list = true;
      }
    }
    if (!created && settled && entry.author != &doc) entry.author = nullptr;
    entry.text = std::move(*text);
    if (created || tree_changed) entry.changed_at = NextSaveCount();
    if (waits_in_list) {
      TakeBaseOf(entry, doc);
      WaitsAsItIs(doc, mine);
    } else if (onto_now) {
      // Nothing waited before: the text was merged from the tree's base.
      if (created) TakeBaseOf(entry, doc);
      BroughtOnto(entry, now);
    }
    JoinOwner(doc, entry);
    if (settled) {
      doc.base_ = MakeFileText(mine);
      doc.base_stamp_ = StampOfNewBase();
    } else {
      KeepTryingOwnTree(doc);
    }
    if (held) {
      entry.held = true;
      SetDue(entry, 0);
      return settled || waits_in_list;
    }
    Failed(entry, doc.retrying_, why);
    return settled || waits_in_list;
  }

  // Doc's tree could be neither merged with what its file holds nor put
  // beside it (Why): it waits, unless the document is a working copy.
  static bool KeepUnsettled(TXmlFile& doc, const std::string& path, std::string_view indent,
                            const std::string& mine, const Settled& settled) {
    if (doc.KeepsFailedSaves) KeepUnmerged(doc, path, indent, mine, settled.why);
    return false;
  }

  // Doc's tree could be neither merged with what its file holds nor put
  // beside it: it waits as it is, with the base it was changed from, unless
  // a save of the file waits already (which goes first; the document keeps
  // its tree and tries again).
  static void KeepUnmerged(TXmlFile& doc, const std::string& path, std::string_view indent,
                           const std::string& mine, std::error_code why) {
    auto [found, created] = Registry().unwritten.try_emplace(path);
    UnwrittenSave& entry = found->second;
    if (created) {
      entry.file_name = doc.FileName;
      entry.tag = doc.Tag();
      entry.indent = std::string(indent);
      entry.text = mine;
      TakeBaseOf(entry, doc);
      entry.merge = doc.save_merge_;
      entry.held = IsHeldPath(path);
      entry.author = &doc;
      WaitsAsItIs(doc, mine);
    }
    JoinOwner(doc, entry);
    if (!created) KeepTryingOwnTree(doc);
    if (entry.held) return;
    Failed(entry, doc.retrying_, why);
  }

  // Doc's tree (Mine) waits in the list as it is, with the base it was
  // changed from: what the document changes from now on is changed from
  // that tree, which becomes its base.
  static void WaitsAsItIs(TXmlFile& doc, const std::string& mine) {
    doc.base_ = MakeFileText(mine);
    doc.base_stamp_ = StampOfNewBase();
  }

  // Doc's tree waits in the document, not in the save it joined: its own
  // save is tried again, also when that save is written without it.
  static void KeepTryingOwnTree(TXmlFile& doc) {
    if (doc.later_ == 0) doc.later_ = GetTickCount64() + kFirstRetryPauseMs;
    UpdatePending(doc);
  }

  static void JoinOwner(TXmlFile& doc, UnwrittenSave& entry) {
    const std::string path = KeyOf(doc, false);
    if (doc.unwritten_path_ == path) return;
    Leave(doc);
    doc.unwritten_path_ = path;
    entry.owners.insert(&doc);
  }

  // The waiting save of Entry (keyed Path) and Doc's tree (Mine) brought
  // together onto Now: the entry's new text (Onto_now). A waiting save that
  // can be neither merged nor put aside keeps its own text and base, and the
  // tree joins that text. Mine_settled when the tree is in the text or put
  // aside; Why tells why what is not on Now waits.
  struct Joined {
    std::string text;
    bool onto_now = false;
    bool mine_settled = false;
    std::error_code why;
  };

  static Joined JoinedText(TXmlFile& doc, const std::string& path, const UnwrittenSave& entry,
                           std::string_view indent, const std::string& mine,
                           const std::string& now) {
    Joined joined{entry.text, false, false, {}};
    const bool blind = doc.base_ == nullptr;
    std::string onto = now;
    if (blind) {
      // A tree that never read the file replaces it, as in SaveDocument.
      Settled own = Settle(doc.FileName, path, doc.Tag(), indent, mine, doc.base_.get(), {}, now,
                           doc.save_merge_);
      if (!own.HasText()) {
        joined.why = own.why;
        return joined;
      }
      if (entry.author == &doc) return {mine, true, true, {}};
      onto = mine;
    }
    Settled waiting =
        Settle(entry.file_name, path, entry.tag, indent, entry.text, EntryBase(entry, path, onto),
               onto, blind ? entry.merge : EntryMerge(entry, path));
    if (waiting.HasText() || !waiting.kept_as.empty()) {
      joined.text = waiting.HasText() ? waiting.Take() : onto;
      joined.onto_now = true;
      joined.mine_settled = blind;
      if (blind) return joined;
    } else {
      joined.why = waiting.why;
      if (blind) return joined;
    }
    DamagedBase damaged_base;
    const std::string* base = BaseToMerge(doc, path, joined.text, damaged_base);
    Settled own = Settle(doc.FileName, path, doc.Tag(), indent, mine, base, damaged_base.lost,
                         joined.text, doc.save_merge_);
    joined.mine_settled = own.HasText() || !own.kept_as.empty();
    if (own.HasText()) joined.text = own.Take();
    if (own.why) joined.why = own.why;
    return joined;
  }

  // The waiting save keyed From now names the file keyed To.
  static void Rekey(const std::string& from, const std::string& to) {
    auto& unwritten = Registry().unwritten;
    auto moving = unwritten.extract(from);
    if (moving.empty()) return;
    auto into = unwritten.find(to);
    if (into == unwritten.end()) {
      moving.key() = to;
      moving.mapped().beside.clear();
      unwritten.insert(std::move(moving));
    } else if (!JoinSaves(into->second, moving.mapped(), to)) {
      // It waits on as it is beside that save, and is tried again.
      moving.mapped().beside = to;
      moving.key() = KeyBeside(to);
      unwritten.insert(std::move(moving));
      return;
    }
    for (TXmlFile* owner : unwritten.at(to).owners) {
      owner->unwritten_path_ = to;
      UpdatePending(*owner);
    }
  }

  // Two waiting saves of the file keyed Path become Into: Other's changes
  // are merged into its text, or Other is put beside the file. False when
  // neither could be done.
  static bool JoinSaves(UnwrittenSave& into, const UnwrittenSave& other, const std::string& path) {
    const DamagedBase base =
        BaseSince(other.tag, path, other.base, other.base_stamp, into.text, other.merge);
    // The older of the two gives way where both changed a value.
    Settled settled =
        Settle(other.file_name, path, other.tag, other.indent, other.text, base, into.text,
               other.changed_at < into.changed_at ? YieldingToNewerFile(other.merge) : other.merge);
    if (settled.HasText()) {
      into.text = settled.Take();
    } else if (settled.kept_as.empty()) {
      return false;
    }
    into.changed_at = std::max(into.changed_at, other.changed_at);
    into.owners.insert(other.owners.begin(), other.owners.end());
    into.held = into.held || other.held;
    if (other.due != 0 && (into.due == 0 || other.due < into.due)) into.due = other.due;
    return true;
  }

  // The write of Entry failed: it is tried again after a pause, and the
  // failure is told.
  static void Failed(UnwrittenSave& entry, bool retrying, std::error_code why) {
    const bool first = !entry.retry.failing;
    const int64_t pause = NoteSaveOutcome(entry.file_name, false, retrying, entry.retry, why);
    SetDue(entry, GetTickCount64() + pause);
    ReportFailedSave({entry.file_name, why, first});
  }

  // Writes Text, which differs from what the file holds, as Doc's file.
  static bool WriteText(TXmlFile& doc, const std::string& text) {
    if (!IsValidElement(doc)) {
      LogError("Not saved: the root <" + doc.Tag() + "> of " + doc.FileName +
               " cannot stand in a document");
      return false;
    }
    std::lock_guard guard(FileLock);
    return SaveFileText(text, doc.FileName);
  }

  static bool WriteFormatted(const UnwrittenSave& entry, const std::string& text) {
    TXMLNode tree(entry.tag);
    return tree.SetSource(text) && tree.WriteFormattedToFile(entry.file_name, entry.indent);
  }

  // Doc, which joined a waiting save, takes its text, unless the tree has
  // changes of its own since it joined: those stay, and its next save
  // merges them.
  static void TakeEntryText(TXmlFile& doc) {
    auto found = Registry().unwritten.find(doc.unwritten_path_);
    if (found == Registry().unwritten.end()) return;
    const UnwrittenSave& entry = found->second;
    const std::string tree = doc.FormatXml(entry.indent);
    if (tree == entry.text || doc.base_ == nullptr || tree != *doc.base_) return;
    ++doc.loading_;
    if (!doc.SetSource(entry.text)) LogError("Could not take the merged save of " + doc.FileName);
    --doc.loading_;
    doc.base_ = MakeFileText(doc.FormatXml(entry.indent));
    doc.base_stamp_ = StampOfNewBase();
  }
};

namespace {

void DropSavesOfDeletedFiles(const std::vector<std::string>& deleted, bool only_files) {
  if (deleted.empty()) return;
  ForgetLastWritesBelow(deleted);
  std::unordered_set<std::string_view> file_names;
  if (only_files) {
    for (const std::string& path : deleted) file_names.insert(LeafOf(path));
  }
  const std::vector<TXmlFile*> open(Registry().live.begin(), Registry().live.end());
  for (TXmlFile* doc : open) {
    if (SaveWriter::IsBoundBelow(*doc, deleted, only_files ? &file_names : nullptr))
      SaveWriter::DropDelayedSave(*doc);
  }
  std::vector<std::string> dropped;
  for (const auto& [path, save] : Registry().unwritten) {
    if (IsAtOrBelowAnyOf(save.beside.empty() ? path : save.beside, deleted))
      dropped.push_back(path);
  }
  for (const std::string& path : dropped) SaveWriter::DropDeleted(path);
  std::erase_if(Registry().secrets,
                [&deleted](const auto& secret) { return IsAtOrBelowAnyOf(secret.first, deleted); });
}

}  // namespace

void HoldSaves(const std::string& folder, THeldSaveMerge merge) {
  SaveRegistry& registry = Registry();
  std::lock_guard guard(registry.files);
  const std::string root = FolderPrefix(folder);
  registry.hold_folder.clear();
  SaveWriter::FollowMovedFiles();
  SaveWriter::WriteWaitingSaves();
  // Open documents of the folder are written first, so that the other
  // thread works on their latest content; one that cannot be written is
  // held with what waits below.
  SaveWriter::SaveOpenFiles(root);
  registry.hold_folder = root;
  registry.hold_started_at = registry.save_count;
  registry.holder = std::this_thread::get_id();
  registry.hold_merge = std::move(merge);
  for (auto& [path, save] : registry.unwritten) {
    if (!path.starts_with(root)) continue;
    save.before_hold.emplace(save.text, save.base);
    save.held = true;
    if (registry.hold_merge) save.merge = registry.hold_merge;
    SaveWriter::SetDue(save, 0);
  }
}

std::vector<TUnwrittenSave> ReleaseSaves() {
  SaveRegistry& registry = Registry();
  std::lock_guard guard(registry.files);
  if (registry.hold_folder.empty()) return {};
  const std::string folder = registry.hold_folder;
  SaveWriter::FollowMovedFiles();
  // Delayed saves armed during the hold are held now, so that the reading
  // again of rewritten files does not drop what they wait to write.
  SaveWriter::HoldDelayedSaves(folder);
  registry.hold_folder.clear();
  registry.hold_merge = {};
  std::vector<std::string> held;
  for (auto& [path, save] : registry.unwritten) {
    if (!save.held) continue;
    save.held = false;
    // A change the learner made during the hold is newer than what the
    // other thread wrote meanwhile: it does not give way to that write, and
    // where both changed a value the hold's merge decides by its rules.
    // What waited from before the hold is older than that write.
    if (save.changed_at > registry.hold_started_at) {
      SaveWriter::YieldWhatWaitedBeforeTheHold(save);
      save.changed_at = NextSaveCount();
    }
    save.before_hold.reset();
    held.push_back(path);
  }
  std::vector<TUnwrittenSave> failures;
  for (const std::string& path : held) {
    // One written before may have taken it along.
    if (registry.unwritten.count(path) == 0) continue;
    const std::string file_name = registry.unwritten.at(path).file_name;
    const EntryWrite outcome = SaveWriter::WriteEntry(path, false);
    if (outcome.written) continue;
    failures.push_back({file_name, outcome.error, outcome.kept_as});
    auto left = registry.unwritten.find(path);
    if (left == registry.unwritten.end() || !outcome.kept_as.empty()) continue;
    if (!SaveWriter::WasBroughtOnto(left->second, path, FileTextNow(file_name))) {
      // Not merged: it waits with its own base, and its documents read
      // what the other thread wrote, so that no later save of theirs writes
      // the held tree over that.
      for (TXmlFile* owner : std::set<TXmlFile*>(left->second.owners)) SaveWriter::Leave(*owner);
    }
  }
  SaveWriter::BringCopiesUpToDate(folder);
  return failures;
}

std::vector<TFailedSaveNote> FlushPendingSaves() {
  SaveRegistry& registry = Registry();
  std::lock_guard guard(registry.files);
  SaveWriter::SaveDelayedSaves();
  SaveWriter::WriteWaitingSaves();
  return FailingSaves();
}

std::vector<TFailedSaveNote> FailingSaves() {
  std::lock_guard guard(Registry().files);
  SaveWriter::FollowMovedFiles();
  std::vector<TFailedSaveNote> failing;
  for (const auto& [path, save] : Registry().unwritten) {
    if (!save.held) failing.push_back({save.file_name, save.retry.reason});
  }
  for (const auto& [path, secret] : Registry().secrets)
    failing.push_back({secret.file_name, secret.retry.reason});
  std::sort(failing.begin(), failing.end(),
            [](const TFailedSaveNote& a, const TFailedSaveNote& b) { return a.file < b.file; });
  // A tree that waits beside its file's save is named with it.
  failing.erase(std::unique(failing.begin(), failing.end(),
                            [](const TFailedSaveNote& a, const TFailedSaveNote& b) {
                              return a.file == b.file;
                            }),
                failing.end());
  return failing;
}

int64_t NextSaveRetry() {
  std::lock_guard guard(Registry().files);
  int64_t next = 0;
  for (const auto& [path, save] : Registry().unwritten) {
    if (!save.held && save.due != 0 && (next == 0 || save.due < next)) next = save.due;
  }
  for (const auto& [path, secret] : Registry().secrets) {
    if (next == 0 || secret.due < next) next = secret.due;
  }
  return next;
}

void RetryDueSaves() {
  SaveRegistry& registry = Registry();
  std::lock_guard guard(registry.files);
  SaveWriter::FollowMovedFiles();
  const int64_t now = GetTickCount64();
  std::vector<std::string> due;
  for (const auto& [path, save] : registry.unwritten) {
    if (!save.held && save.due != 0 && now > save.due) due.push_back(path);
  }
  for (const std::string& path : due) {
    if (registry.unwritten.count(path) != 0) SaveWriter::WriteEntry(path, true);
  }
  WriteWaitingSecrets(true);
}

std::vector<TFailedSaveNote> DropFailingSaves() {
  std::lock_guard guard(Registry().files);
  return DropFailingSaves(FailingSaves());
}

std::vector<TFailedSaveNote> DropFailingSaves(const std::vector<TFailedSaveNote>& named) {
  const auto is_named = [&named](const std::string& file) {
    return std::any_of(named.begin(), named.end(),
                       [&file](const TFailedSaveNote& note) { return note.file == file; });
  };
  std::lock_guard guard(Registry().files);
  std::vector<TFailedSaveNote> dropped = FailingSaves();
  std::erase_if(dropped, [&](const TFailedSaveNote& note) { return !is_named(note.file); });
  std::vector<std::string> paths;
  for (const auto& [path, save] : Registry().unwritten) {
    if (!save.held && is_named(save.file_name)) paths.push_back(path);
  }
  for (const std::string& path : paths) SaveWriter::Forget(path);
  std::erase_if(Registry().secrets,
                [&is_named](const auto& secret) { return is_named(secret.second.file_name); });
  return dropped;
}

bool SavePrivateText(const std::string& file_name, std::string_view text) {
  std::lock_guard guard(Registry().files);
  const std::string path = CanonicalPath(file_name);
  WaitingSecret& secret = Registry().secrets[path];
  secret.file_name = file_name;
  secret.text = text;
  return WriteSecret(path, false);
}

std::optional<std::string> WaitingPrivateText(const std::string& file_name) {
  std::lock_guard guard(Registry().files);
  const auto found = Registry().secrets.find(CanonicalPath(file_name));
  if (found == Registry().secrets.end()) return std::nullopt;
  return found->second.text;
}

void ForgetPrivateSave(const std::string& file_name) {
  std::lock_guard guard(Registry().files);
  Registry().secrets.erase(CanonicalPath(file_name));
}

void SetSaveRetryHook(std::function<void()> hook) {
  std::lock_guard guard(Registry().files);
  Registry().retry_hook = std::move(hook);
}

void ForgetWholeTexts() {
  std::lock_guard guard(Registry().files);
  Registry().files.ForgetWholeTexts();
  Registry().written.clear();
}

std::vector<std::string> RepairFilesChangedSinceWritten() {
  SaveRegistry& registry = Registry();
  std::lock_guard guard(registry.files);
  SaveWriter::FollowMovedFiles();
  std::vector<LastWrite> changed;
  for (const auto& [path, last] : registry.written) {
    if (ChangedSinceWritten(last)) changed.push_back(last);
  }
  std::vector<std::string> repaired;
  for (const LastWrite& last : changed) {
    const std::string path = CanonicalPath(last.file_name);
    const TKnownFile* memory = FindMemory(path, last.file_name);
    if (memory == nullptr || !memory->whole) continue;
    const FileText whole = memory->whole;
    const std::string before = FileTextNow(last.file_name);
    if (before == *whole) continue;
    LogText(last.file_name + " changed since the program last wrote it; what it wrote is put back");
    SaveWriter::WriteBackWholeText(path, last, *whole, memory->written_at);
    if (FileTextNow(last.file_name) != before) repaired.push_back(last.file_name);
  }
  return repaired;
}

void RememberTextsOnlyIn(const std::string& folder) {
  std::lock_guard guard(Registry().files);
  SaveRegistry& registry = Registry();
  registry.files.RememberTextsOnlyIn(folder.empty() ? std::string() : FolderPrefix(folder));
}

// ---- TXmlFile ---------------------------------------------------------------

TXmlFile::TXmlFile(std::string_view tag)
    : TXMLNode(tag), save_merge_(MergeSavedDocument), thread_(std::this_thread::get_id()) {
  std::lock_guard guard(Registry().files);
  Registry().live.insert(this);
}

TXmlFile::~TXmlFile() {
  std::lock_guard guard(Registry().files);
  // The delayed save comes first: during a hold it is held like any other.
  // One that cannot be written waits in the list without the document.
  if (PendingSave != 0 && !ReadOnly && !FileName.empty() && !TXmlFile::Save(kTab) &&
      !unwritten_path_.empty()) {
    LogText("Closed " + FileName + " while its latest changes wait to be written");
    SaveWriter::KeepTreeOfClosedCopy(*this, kTab);
  }
  SaveWriter::Leave(*this);
  Registry().delayed.erase(this);
  Registry().live.erase(this);
}

bool TXmlFile::SaveFailing() const {
  std::lock_guard guard(Registry().files);
  if (unwritten_path_.empty()) return false;
  auto found = Registry().unwritten.find(unwritten_path_);
  return found != Registry().unwritten.end() && found->second.retry.failing;
}

std::error_code TXmlFile::SaveFailure() const {
  std::lock_guard guard(Registry().files);
  if (unwritten_path_.empty()) return {};
  auto found = Registry().unwritten.find(unwritten_path_);
  return found != Registry().unwritten.end() ? found->second.retry.reason : std::error_code();
}

std::string TXmlFile::RootTagFromFileName(std::string_view file_name) {
  std::string name = ExtractFileNameW(file_name);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) name.resize(blank);
  std::string tag;
  for (char c : name) {
    if (IsAsciiAlnum(c) || c == '_') tag += c;
  }
  if (tag.empty()) return "file";
  if (tag[0] >= '0' && tag[0] <= '9') tag.insert(0, "n");
  return tag;
}

std::string TXmlFile::GetFileName() {
  return FileName;
}

bool TXmlFile::Open(const std::string& file_name, bool save_if_missing) {
  {
    std::lock_guard guard(Registry().files);
    FileName = file_name;
  }
  if (TakeUnwrittenSave()) return true;
  if (FileExistsW(FileName)) return LoadFromFile(FileName);
  {
    std::lock_guard guard(Registry().files);
    base_stamp_ = StampOfNewBase();
    base_ = MakeFileText({});  // nothing there: a file made meanwhile is merged with
  }
  if (save_if_missing) return Save(kTab);
  return true;
}

bool TXmlFile::TakeUnwrittenSave() {
  std::lock_guard guard(Registry().files);
  return SaveWriter::TakeWaitingSave(*this);
}

void TXmlFile::SetPending(int64_t due) {
  std::lock_guard guard(Registry().files);
  PendingSave = due;
  if (due != 0) {
    Registry().delayed.insert(this);
  } else {
    Registry().delayed.erase(this);
  }
}

bool TXmlFile::Save(std::string_view indent) {
  if (ReadOnly || FileName.empty()) return false;
  std::lock_guard guard(Registry().files);
  later_ = 0;  // the tree as it is now is saved
  file_deleted_ = false;
  SaveWriter::UpdatePending(*this);
  return SaveWriter::SaveDocument(*this, indent);
}

bool TXmlFile::SaveIfDue(bool force) {
  std::lock_guard guard(Registry().files);
  if (PendingSave == 0) return false;
  if (!force && GetTickCount64() <= PendingSave) return false;
  retrying_ = SaveFailing();
  const bool saved = Save(kTab);
  retrying_ = false;
  return saved;
}

void TXmlFile::SaveLater(int seconds) {
  if (ReadOnly || FileName.empty()) return;
  std::lock_guard guard(Registry().files);
  const auto waiting = [this]() -> UnwrittenSave* {
    if (unwritten_path_.empty()) return nullptr;
    auto found = Registry().unwritten.find(unwritten_path_);
    return found != Registry().unwritten.end() && !found->second.held ? &found->second : nullptr;
  };
  // On a failing save this is a new change: the pauses start afresh.
  if (UnwrittenSave* failing = waiting()) failing->retry.pause_ms = 0;
  if (SaveIfDue(false)) return;
  const int64_t due = GetTickCount64() + static_cast<int64_t>(seconds) * 1000;
  if (later_ == 0) {
    later_ = due;
    // Keyed, so that a deletion of its file finds the armed save.
    SaveWriter::KeyOf(*this, false);
  }
  if (UnwrittenSave* failing = waiting()) {
    later_ = std::min(later_, due);
    if (failing->due == 0 || failing->due > due) SaveWriter::SetDue(*failing, due);
  }
  SaveWriter::UpdatePending(*this);
}

bool TXmlFile::SaveAs(const std::string& new_name, bool keep_name) {
  if (ReadOnly || new_name.empty()) return false;
  if (keep_name) {
    std::lock_guard guard(Registry().files);
    SaveWriter::Leave(*this);
    FileName = new_name;
    base_.reset();  // the file is replaced
    return Save(kTab);
  }
  return SaveFormattedToFile(new_name, kTab);
}

bool TXmlFile::LoadFromFile(const std::string& file_name) {
  std::string path;
  uint64_t writes = 0;
  {
    std::lock_guard guard(Registry().files);
    path = CanonicalPath(file_name);
    if (const TKnownFile* memory = FindMemory(path, file_name)) writes = memory->writes;
  }
  // Read once: the tree is parsed from the text that becomes its base.
  std::string text = FileTextNow(file_name);
  ++loading_;
  // An empty text may be a file that could not be read: its read tells.
  const bool loaded = text.empty() ? TXMLNode::LoadFromFile(file_name)
                                   : TXMLNode::LoadFromFileText(file_name, text);
  // A read that dropped an element did not read the file whole: it met a
  // damage as a cut is one.
  const bool whole = loaded && GetParseDropCount() == 0;
  --loading_;
  std::lock_guard guard(Registry().files);
  if (file_name == FileName) {
    key_ = path;
    key_name_ = FileName;
    file_deleted_ = false;
  }
  if (dynamic_cast<const TSyncFile*>(this) != nullptr) Registry().files.MarkSynced(path, file_name);
  // Copies that read the file before merge as if what the damage took had
  // gone from their bases too; an empty file was cut before its first byte.
  if ((!whole && !text.empty()) || (text.empty() && FileExistsW(file_name))) {
    NoteDamageMet(file_name, path, text, false);
  }
  FileText read = MakeFileText(std::move(text));
  if (whole) {
    Registry().files.NoteSoundRead(path, file_name, *read);
    // A read that a save of the file overtook is not its last whole text.
    const TKnownFile* memory = FindMemory(path, file_name);
    const bool overtaken = memory != nullptr && memory->writes != writes;
    if (file_name == FileName && TakeBackGrownLines(*read, !overtaken)) {
      // The file lost lines this process knew: it is no newer whole text.
    } else if (!overtaken) {
      read = Registry().files.NoteWholeRead(path, file_name, std::move(read));
    }
  }
  if (file_name == FileName) {
    base_ = std::move(read);
    base_stamp_ = StampOfNewBase();
  } else {
    base_.reset();  // content from elsewhere: the next save replaces the file
  }
  return loaded;
}

bool TXmlFile::TakeBackGrownLines(const std::string& read, bool remember) {
  const std::string& path = key_;  // found by the read
  GrownRead grown = GrownFromWholeText(FileName, path, *this, read, save_merge_);
  if (!grown.text.has_value()) return grown.lacks;
  const std::string tag = Tag();
  ++loading_;
  const bool taken = SetSource(*grown.text);
  --loading_;
  SetTag(tag);
  if (!taken) return true;
  LogText("Took back into " + FileName + " the lines it lacked of its last whole text");
  // What the read brought beside them (another program's lines) is known
  // now too: a later older copy that lacks those is taken back from this.
  if (remember)
    Registry().files.NoteWholeRead(path, FileName, MakeFileText(std::move(*grown.text)));
  return true;
}

bool TXmlFile::MergeLastWholeText() {
  std::optional<std::string> merged;
  {
    std::lock_guard guard(Registry().files);
    if (base_ == nullptr || FileName.empty()) return false;
    merged = RepairedFromWholeText(FileName, CanonicalPath(FileName), Tag(), *base_, save_merge_);
  }
  if (!merged.has_value()) return false;
  FileText base;
  {
    std::lock_guard guard(Registry().files);
    base = std::exchange(base_, nullptr);
  }
  // The document keeps the root the repair gave it.
  const std::string tag = Tag();
  ++loading_;
  const bool taken = SetSource(*merged);
  --loading_;
  SetTag(tag);
  std::lock_guard guard(Registry().files);
  base_ = std::move(base);
  if (taken) LogText("Took back into " + FileName + " what its damage took of its last whole text");
  return taken;
}

bool TXmlFile::LoadFromStream(const std::shared_ptr<TStream>& stream) {
  ++loading_;
  const bool loaded = TXMLNode::LoadFromStream(stream);
  --loading_;
  std::lock_guard guard(Registry().files);
  base_.reset();
  return loaded;
}

bool TXmlFile::SetSourceKeepingBase(std::string_view text) {
  FileText base;
  {
    std::lock_guard guard(Registry().files);
    base = std::exchange(base_, nullptr);
  }
  const bool loaded = SetSource(text);
  std::lock_guard guard(Registry().files);
  base_ = std::move(base);
  return loaded;
}

// ---- TXmlDataFile -----------------------------------------------------------

TXmlDataFile::~TXmlDataFile() {
  AutoSave = false;
}

TXMLNode* TXmlDataFile::GetOptionsNode() {
  return FindPath("options");
}

TXMLNode* TXmlDataFile::GetDataNode() {
  return FindPath("data");
}

TXMLNode* TXmlDataFile::GetTempNode() {
  return FindPath("~temp");
}

TXMLNode* TXmlDataFile::GetHistoryNode(bool create) {
  return FindNode("history", create);
}

std::string TXmlDataFile::GetOptionDef(std::string_view name, std::string_view def) {
  const TXMLNode* option = GetOptionsNode()->FindNode(name, false);
  return option != nullptr ? option->GetTextA() : std::string(def);
}

int64_t TXmlDataFile::GetOptionInt64Def(std::string_view name, int64_t def) {
  return GetOptionsNode()->GetPathInt64(name, def);
}

bool TXmlDataFile::GetOptionBoolDef(std::string_view name, bool def) {
  return GetOptionsNode()->GetPathBool(name, def);
}

bool TXmlDataFile::GetOptionFlag(int n) {
  return GetOptionInt64("option_" + std::to_string(n)) > 0;
}

void TXmlDataFile::SetOption(std::string_view name, std::string_view value) {
  TXMLNode* options = GetOptionsNode();
  options->FindPath(name)->SetTextA(value);
  options->SortChildren(false, false, false);
  if (AutoSave) Save(kTab);
}

void TXmlDataFile::SetOptionInt64(std::string_view name, int64_t value) {
  SetOption(name, std::to_string(value));
}

void TXmlDataFile::SetOptionBool(std::string_view name, bool value) {
  SetOption(name, value ? "1" : "0");
}

void TXmlDataFile::Changed() {
  if (AutoSave && !IsLoading()) Save(kTab);
}

}  // namespace orv
