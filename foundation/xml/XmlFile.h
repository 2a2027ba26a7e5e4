#pragma once

// Documents bound to files. A TXmlFile is a node tree that remembers its file,
// loads itself from it and writes itself back, at once or after a delay; a
// TXmlDataFile adds the well-known children "options", "data", "history" and
// "~temp" and can save itself on every change.
//
// Saves replace the file as a whole through the safe writer (temporary file,
// flush, rename) and are skipped when the file already holds the same text.
// A save answers whether the file now holds the tree.
//
// Every save that is not on disk yet (failed, held during a folder rewrite,
// left by a closed document) waits in one list, one entry per file (its
// canonical path, symlinks resolved, found again whenever the list is used,
// so that a folder that became a symlink meanwhile still leads to the same
// entry), with the text the file held when the entry's tree was last
// brought up to date (its base). Each document knows
// the text the file held when it last read or wrote it. Before any write the
// tree is merged with the file when the file changed since that base, so no
// older tree is written over a newer file; a newer save of the same file,
// from any copy or thread, joins the waiting entry, and what cannot be merged
// is put beside the file. After a write the open copies of that thread that
// have no changes of their own read the file again. A failing entry is tried
// again after a pause that starts at a second and doubles up to a minute; a
// new change starts the pauses afresh. A file's failure is logged once for
// each reason, and its next success once. The retry timer, the close's
// question, stop signals and folder holds all read this one list
// (FailingSaves, NextSaveRetry, RetryDueSaves, FlushPendingSaves,
// DropFailingSaves, HoldSaves).
//
// A save put beside its file gets a name of its own; one that can be neither
// merged nor put aside waits on with its own text and base, and a newer save
// joins that text. The tree of a closed copy that waits beside the save of
// its file was changed from that save's text: it is merged once that save
// is written. A file that no longer reads is met as the repair meets it
// (DamagedFiles.h): its original is kept aside, what can be read is merged,
// and while the original cannot be kept the save waits. A tree that never
// read its file replaces it, and a waiting save of another copy is merged
// onto that tree.
//
// A document belongs to the thread that made it: only that thread reads or
// changes its tree, its file name and its base. Work on the list from any
// thread touches other threads' documents only through the list's own
// fields (which saves they joined, PendingSave).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/xml/DamagePlaces.h"
#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

// Brings a save together with what its file holds now: Held is the tree to
// write, Base the text the file held when that tree was last read or
// written, Written the text the file holds now, Base_lost the elements of
// Base that damages of the file took children from since (what they took
// counts for no change of the file). Answers the merged document text; empty
// when the two could not be merged.
using THeldSaveMerge =
    std::function<std::string(const std::string& file_name, TXMLNode& held, const std::string& base,
                              const std::string& written, const TLostPlaces& base_lost)>;

// A save held during a folder rewrite that could not be written when the
// hold ended (ReleaseSaves).
struct TUnwrittenSave {
  std::string file_name;
  // Why the write failed; empty when only the merge failed.
  std::error_code error;
  // Set when the save could not be merged into what the other thread wrote:
  // the file keeps that, and the save was put into this file beside it.
  std::string kept_as;
};

// Where a failing save stands: the pause before its next try, and the reason
// the log was last given.
struct TSaveRetry {
  bool failing = false;
  std::error_code reason;
  int64_t pause_ms = 0;
};

// A text of a file, held once and never changed: shared by the documents
// that read or wrote it and by what the save registry knows of the file.
using TFileText = std::shared_ptr<const std::string>;

class TXmlFile : public TXMLNode {
 public:
  explicit TXmlFile(std::string_view tag = "file");
  // Writes a pending delayed save (held like any other save during a hold).
  ~TXmlFile() override;
  TXmlFile(const TXmlFile&) = delete;
  TXmlFile& operator=(const TXmlFile&) = delete;

  // Every save is skipped (and answers false) while set.
  bool ReadOnly = false;
  // Cleared for a working copy that must leave nothing behind (the folder
  // sync's): a save it cannot write answers false and is forgotten, and it
  // takes no save that waits for its file.
  bool KeepsFailedSaves = true;
  // Due tick (GetTickCount64) of a delayed save, or of the next try of a
  // failing one; 0 when none is pending. Set from any thread whose work on
  // the list moves the next try of the save this document joined.
  std::atomic<int64_t> PendingSave = 0;
  // The file the document is bound to.
  std::string FileName;

  // A document of class T (constructed from Args) tagged after the file name
  // and opened on it; see Open.
  template <class T = TXmlFile, class... Args>
  static std::unique_ptr<T> CreateFromFile(const std::string& file_name, bool create_if_missing,
                                           Args&&... args) {
    auto file = std::make_unique<T>(std::forward<Args>(args)...);
    file->SetTag(RootTagFromFileName(file_name));
    file->Open(file_name, create_if_missing);
    return file;
  }
  // The root tag of a new document for the file: the name before its first
  // blank and extension, letters, digits and '_' only, "file" when nothing is
  // left, "n" in front of a leading digit.
  static std::string RootTagFromFileName(std::string_view file_name);

  virtual std::string GetFileName();
  // Binds the document to the file and loads it when it exists; a missing
  // file is created from the current tree when SaveIfMissing. False when the
  // file did not parse (what was read stays) or could not be created. A save
  // of the same file that waits to be written is taken instead of the file,
  // and this document joins it.
  bool Open(const std::string& file_name, bool save_if_missing);

  bool IsReadOnly() const override { return ReadOnly; }
  // Clears the pending save and writes the tree to FileName, merged with
  // what the file holds when that changed since the document read it; false
  // for a read-only or nameless document. What DropFailingSaves gave up is
  // not written again, unless the tree changes it again.
  bool Save(std::string_view indent) override;
  // Saves when a save is pending and Force or its tick has passed; answers
  // whether the file now holds the tree (false when nothing was due).
  bool SaveIfDue(bool force);
  // Writes a due save, else arms one Seconds from now; an armed deadline is
  // never pushed back. On a failing save it is a new change: the next try
  // comes after at most Seconds and the pauses start afresh.
  void SaveLater(int seconds);
  // The last save failed and waits; PendingSave is the tick of its next try.
  bool SaveFailing() const;
  // Why the last save failed.
  std::error_code SaveFailure() const;
  // How a save of this document is merged with a file that changed since
  // the document read it (MergeSavedDocument unless set).
  void SetSaveMerge(THeldSaveMerge merge) { save_merge_ = std::move(merge); }
  const THeldSaveMerge& SaveMerge() const { return save_merge_; }
  // Writes the tree to NewName. KeepName moves the binding there (and clears
  // the pending save); otherwise the file is a copy and nothing else changes.
  bool SaveAs(const std::string& new_name, bool keep_name);

  bool LoadFromFile(const std::string& file_name) override;
  bool LoadFromStream(const std::shared_ptr<TStream>& stream) override;
  // As SetSource, with Text a newer version of what the document read from
  // its file (merged with another copy of it): the file's text stays the
  // base, so that the next save still merges what was written to the file
  // meanwhile instead of replacing it.
  bool SetSourceKeepingBase(std::string_view text);
  // After a read of a damaged file (the tree holds what could be read of
  // it): merges in the last whole text of the file that this process wrote
  // or read, as the side the damage took from, so that the damage takes
  // nothing of it. The damaged text stays the base. False when no whole
  // text of the file is known or nothing could be merged.
  bool MergeLastWholeText();

 protected:
  // True while the tree is being read from a file or stream.
  bool IsLoading() const { return loading_ > 0; }

 private:
  friend class SaveWriter;
  void SetPending(int64_t due);
  // Takes the waiting save of FileName, if any, and joins it.
  bool TakeUnwrittenSave();
  // After a whole read (Read) of a file whose lines only grow: takes back
  // into the tree every line of a day that the file's last whole text held
  // and the read lacks (an older copy put in place). True when the read
  // lacks any, or may (they could not be merged back): it is no newer whole
  // text of the file; the tree then is, when Remember (the read was not
  // overtaken by a save). Runs under the registry's lock.
  bool TakeBackGrownLines(const std::string& read, bool remember);

  int loading_ = 0;
  // Set while a due save is tried again, which lengthens the pause.
  bool retrying_ = false;
  // What the file held when this document last read or wrote it (its own
  // text after a merged write); null when it never did, so that its next
  // save replaces the file.
  TFileText base_;
  // How many damages of files saves had met when base_ was read or written:
  // a damage of its file met later took from the file what base_ still holds.
  uint64_t base_stamp_ = 0;
  // The canonical path of the waiting save this document has joined; empty
  // when none.
  std::string unwritten_path_;
  // The canonical path of FileName when it was last found, and that
  // FileName: the document's key in the list.
  std::string key_;
  std::string key_name_;
  // A delayed save asked for while this document's save waits in the list:
  // its newer tree is saved then, also when the waiting save is written
  // without it.
  int64_t later_ = 0;
  // The program deleted the file while the document was bound to it: the
  // sync's writing of the open documents passes it until it asks for a save
  // of its own or reads its file again.
  bool file_deleted_ = false;
  THeldSaveMerge save_merge_;
  const std::thread::id thread_;
};

class TXmlDataFile : public TXmlFile {
 public:
  explicit TXmlDataFile(std::string_view tag = "file") : TXmlFile(tag) {}
  // Switches AutoSave off first, so destruction writes nothing extra.
  ~TXmlDataFile() override;

  // Saves the whole file on every change of the tree.
  bool AutoSave = false;

  TXMLNode* GetOptionsNode();
  TXMLNode* GetDataNode();
  TXMLNode* GetTempNode();
  // Nil when missing and not Create.
  TXMLNode* GetHistoryNode(bool create);

  std::string GetOptionDef(std::string_view name, std::string_view def);
  std::string GetOption(std::string_view name) { return GetOptionDef(name, {}); }
  int64_t GetOptionInt64Def(std::string_view name, int64_t def);
  int64_t GetOptionInt64(std::string_view name) { return GetOptionInt64Def(name, 0); }
  bool GetOptionBoolDef(std::string_view name, bool def);
  bool GetOptionBool(std::string_view name) { return GetOptionBoolDef(name, false); }
  // True when the option "option_" + N is a number above 0.
  bool GetOptionFlag(int n);

  // Set the option's text, keep the options sorted by tag, and save at once
  // when AutoSave is on.
  void SetOption(std::string_view name, std::string_view value);
  void SetOptionInt64(std::string_view name, int64_t value);
  void SetOptionBool(std::string_view name, bool value);

  void Changed() override;
};

// Writes the pending delayed save of every live file of the calling thread
// (at shutdown), and every save that waits to be written. Answers the saves
// that still fail (FailingSaves).
std::vector<TFailedSaveNote> FlushPendingSaves();
// The saves that wait to be written (not those held by a hold), one per
// file, sorted by file name.
std::vector<TFailedSaveNote> FailingSaves();
// The tick of the next try of a failing save; 0 when none waits for one.
int64_t NextSaveRetry();
// Tries every failing save whose pause has passed.
void RetryDueSaves();
// Gives up every failing save (the learner closes without them): open
// documents keep their tree but no longer try to write it, nor write it at a
// later save until it changes, and what closed documents left is forgotten.
// Answers the saves given up.
std::vector<TFailedSaveNote> DropFailingSaves();
// The same for the saves of the files Named names (as a question about
// FailingSaves named them) and no other: a save of another file that failed
// since goes on waiting.
std::vector<TFailedSaveNote> DropFailingSaves(const std::vector<TFailedSaveNote>& named);
// Writes Text, a secret, to File_name as SavePrivateFileText does (only the
// user can read it). One that cannot be written waits in the list of saves
// like a document's, tried again after the same pauses, named by
// FailingSaves, written by FlushPendingSaves and given up as those are; a
// newer secret of the file replaces it. Its text is never logged. False
// when it waits.
bool SavePrivateText(const std::string& file_name, std::string_view text);
// The secret that waits to be written to File_name, if one does.
std::optional<std::string> WaitingPrivateText(const std::string& file_name);
// Gives up the secret that waits for File_name (it is forgotten).
void ForgetPrivateSave(const std::string& file_name);
// Called, on the thread that changed it, whenever the next try of a waiting
// save may have come nearer (a save failed, a new change was made); the
// retry timer installs it. An empty hook removes it.
void SetSaveRetryHook(std::function<void()> hook);

// Forgets the last whole text of every file this process wrote or read (what
// the repair of a damaged file merges back in), as the end of the program
// does: a damage met afterwards takes what it took. For a new start of the
// program within one process.
void ForgetWholeTexts();
// At the close: every file a save wrote in this run that is there but no
// longer has the size and time that write gave it (cut, an older copy put
// in place) and no longer holds the last whole text the program knows of it
// gets that text back, as a waiting save of it would: merged onto what the
// file holds, a damaged file met as the repair meets it (its original kept
// aside, the damage told). A file gone, or whose whole text is not known,
// is left alone. Answers the files written again.
std::vector<std::string> RepairFilesChangedSinceWritten();
// The texts of files are remembered (for the repair above) only below
// Folder, the learner's data folder, not for the program's own files; all
// files when it is empty, as before it is set.
void RememberTextsOnlyIn(const std::string& folder);

// While another thread rewrites the files below Folder, saves that the
// calling thread makes of files there are held instead of written (the save
// answers true); waiting saves of those files are held too. Saves from other
// threads are written. Open documents of the folder are written first; one
// that cannot be written is held as if saved now. Merge, when given, is what
// the held saves are merged with.
void HoldSaves(const std::string& folder, THeldSaveMerge merge);
// Ends the hold: each held save is merged into what the file holds now and
// the result written. One that cannot be written waits in the list, failing,
// tried again after a second; one that cannot be merged leaves the file as
// the other thread wrote it and is put beside it (or waits, when even that
// fails). The open copies of the folder then read what is on disk, or take
// the save they wait with. Answers the saves not written; nothing when no
// hold is active.
std::vector<TUnwrittenSave> ReleaseSaves();

}  // namespace orv
