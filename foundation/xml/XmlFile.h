#pragma once

// Documents bound to files. A TXmlFile is a node tree that remembers its file,
// loads itself from it and writes itself back, at once or after a delay; a
// TXmlDataFile adds the well-known children "options", "data", "history" and
// "~temp" and can save itself on every change.
//
// Saves replace the file as a whole through the safe writer (temporary file,
// flush, rename) and are skipped when the file already holds the same text.
// A save answers whether the file now holds the tree. A failure is reported
// (ReportFailedSave) and the save is tried again after a pause that starts at
// a second and doubles up to a minute; a success or a new change starts the
// pauses afresh. A file's failure is logged once for each reason, and its
// next success once. A document closed while its save fails leaves that save
// with the program (FailingSaves), which writes it when there is room, or
// hands it to the next document opened on the same file.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "foundation/xml/FailedSaves.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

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

class TXmlFile : public TXMLNode {
 public:
  explicit TXmlFile(std::string_view tag = "file");
  // Writes a pending delayed save (held like any other save during a hold).
  ~TXmlFile() override;
  TXmlFile(const TXmlFile&) = delete;
  TXmlFile& operator=(const TXmlFile&) = delete;

  // Every save is skipped (and answers false) while set.
  bool ReadOnly = false;
  // Due tick (GetTickCount64) of a delayed save; 0 when none is pending.
  int64_t PendingSave = 0;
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
  // of the same file left unwritten by a closed document is taken instead of
  // the file, and written by this document's next save or try.
  bool Open(const std::string& file_name, bool save_if_missing);

  bool IsReadOnly() const override { return ReadOnly; }
  // Clears the pending save and writes the tree to FileName; false for a
  // read-only or nameless document, and for a tree given up by
  // DropFailingSaves that has not changed since.
  bool Save(std::string_view indent) override;
  // Saves when a save is pending and Force or its tick has passed; answers
  // whether the file now holds the tree (false when nothing was due).
  bool SaveIfDue(bool force);
  // Writes a due save, else arms one Seconds from now; an armed deadline is
  // never pushed back. On a failing save it is a new change: the next try
  // comes after at most Seconds and the pauses start afresh.
  void SaveLater(int seconds);
  // The last save failed; PendingSave is the tick of its next try.
  bool SaveFailing() const { return retry_.failing; }
  // Why the last save failed.
  std::error_code SaveFailure() const { return retry_.reason; }
  // Writes the tree to NewName. KeepName moves the binding there (and clears
  // the pending save); otherwise the file is a copy and nothing else changes.
  bool SaveAs(const std::string& new_name, bool keep_name);

  bool LoadFromFile(const std::string& file_name) override;
  bool LoadFromStream(const std::shared_ptr<TStream>& stream) override;

 protected:
  // True while the tree is being read from a file or stream.
  bool IsLoading() const { return loading_ > 0; }

 private:
  friend std::vector<TUnwrittenSave> ReleaseSaves();
  void SetPending(int64_t due);
  friend void RetryDueSaves();
  friend std::vector<TFailedSaveNote> DropFailingSaves();
  // Answers Saved; a failed save is reported and due again after a pause.
  bool KeepIfUnsaved(bool saved);
  // Takes the unwritten save of a closed document of FileName, if any.
  bool TakeUnwrittenSave();
  // Takes Text as the tree (when it is not empty) and arms a save due now.
  void KeepUnsaved(std::string_view text);

  int loading_ = 0;
  TSaveRetry retry_;
  // The tree as DropFailingSaves gave it up; a save writes nothing while the
  // tree is unchanged since, so what the learner closed without is not tried
  // (and reported) again. Empty when nothing was given up.
  std::string dropped_;
  // Set while a due save is tried again, which lengthens the pause.
  bool retrying_ = false;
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

// Writes the pending delayed save of every live file (at shutdown), and the
// saves of closed documents that could not be written before. Answers the
// saves that still fail (FailingSaves).
std::vector<TFailedSaveNote> FlushPendingSaves();
// The saves that fail: of open documents, and those closed documents left.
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

// Brings a save that was held while another thread rewrote its file together
// with what that thread wrote: Held is the document as the holding thread
// saved it, Base the text the file held before that thread first rewrote
// it, Written the text the file holds now. Answers the merged document text;
// empty when the two could not be merged.
using THeldSaveMerge =
    std::function<std::string(const std::string& file_name, TXMLNode& held, const std::string& base,
                              const std::string& written)>;

// While another thread rewrites the files below Folder, saves that the
// calling thread makes of files there are held instead of written (the save
// answers true). Saves from other threads are written and remembered, with
// what each file held before. Open documents of the folder are written
// first; one that cannot be written is held as if saved now. Merge is what
// ReleaseSaves uses for files both sides wrote.
void HoldSaves(const std::string& folder, THeldSaveMerge merge);
// Ends the hold: a held save of a file that another thread rewrote meanwhile
// is merged into what that thread wrote and the result written; the other
// held saves are written as they are. Every other open copy of a rewritten
// file then reads it again. A save that cannot be written stays in its
// document, due at once, so the next save, flush or run writes it (a save
// whose document was closed is kept for FlushPendingSaves and the next
// hold); a save that cannot be merged leaves the file as the other thread
// wrote it and is put beside it. One that can be neither merged nor put
// aside is kept, with what the file held before the other thread rewrote
// it, for FlushPendingSaves and the next hold to merge or put aside, and its
// document reads what the other thread wrote. Answers those saves; nothing
// when no hold is active.
std::vector<TUnwrittenSave> ReleaseSaves();

}  // namespace orv
