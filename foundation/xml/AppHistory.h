#pragma once

// A user's dated practice record for one purpose (a course or a tool): a
// folder of sync files into which dated entries, named values, counters,
// milestones and practice time are written, and an in-memory view built
// from every file of the folder. Each installation writes only files named
// with its own prefix (Prefix + "_" + 14-digit creation stamp + Ext), so a
// file is only ever written on one machine; the newest file takes the
// writes until it grows beyond MaxFileSize.
//
// Sections of a file: "history" (day nodes "D" + day key, lines time key +
// "=" + text), "values" (text and "tm"), "counters" (summed over all
// files), "milestones" (name=date lines, the earliest wins) and "activity"
// or "activity_" + name (day nodes "D" + YYYYMMDD with lines HHNNSS=seconds;
// the section's "start" and "tm" stamp the current practice period).
//
// A history belongs to the thread that owns it; nothing here takes a lock
// beyond the whole-file reads and writes.

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AsciiStrings.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

// The active user's history folder, ending in "/"; empty when none is known.
std::string GetUserHistoryFolder();
// The application administrator installs the source of the user's history
// folder at start-up; an empty function removes it.
void SetUserHistoryFolderHook(std::function<std::string()> hook);
// The logged-in user's client id, the key of the course histories; "0" for a
// guest or while no source is installed.
std::string GetUserClientIdText();
// The application administrator installs the source of the client id at
// start-up; an empty function removes it.
void SetClientIdTextHook(std::function<std::string()> hook);

class TAppHistory;

class TValueStore {
 public:
  explicit TValueStore(TAppHistory* history);

  // The values, one child each: text and "tm".
  std::unique_ptr<TXMLNode> Data;

  std::string GetString(std::string_view name) const;
  int64_t GetInt64(std::string_view name) const;
  // Stores a changed value, stamped now, here and in the current file's
  // "values"; an unchanged value writes nothing.
  void SetString(std::string_view name, std::string_view value);
  void SetInt64(std::string_view name, int64_t value);
  // Stores Value stamped now even when it is the value held: a request the
  // learner makes again counts from now, after whatever another computer
  // wrote in between.
  void RenewString(std::string_view name, std::string_view value);
  // While loading: Node's text and stamp win unless the stored stamp is newer.
  void MergeValue(const TXMLNode* node);
  void Clear();
  // The newest stamp among the values held, as a date-time; 0 when none.
  double NewestTime() const { return newest_; }

 private:
  // Stamps of a value are never before what the history holds and always
  // after the value's own previous stamp (WriteTime).
  void Store(std::string_view name, std::string_view value);

  TAppHistory* history_;
  double newest_ = 0;
};

class TAppHistory {
 public:
  // Name gives the folder ("kva_profile" -> kva/kva_profile/); Key the file
  // prefix ("C" in front unless it starts with an ASCII letter). No file is
  // touched.
  TAppHistory(std::string_view name, std::string_view key, int kind);
  // Saves and closes the current file whatever its open count.
  virtual ~TAppHistory();
  TAppHistory(const TAppHistory&) = delete;
  TAppHistory& operator=(const TAppHistory&) = delete;

  std::string Ext = ".sync";
  TValueStore Values;
  std::string FolderOverride;
  // The in-memory lines: day tag + time key + "=" + text.
  TAsciiStrings Lines;
  std::string Name;
  // What the learner calls this history (a course's or exercise's name, in
  // English: the notice translates it), named when one of its files is found
  // damaged; Name when empty.
  std::string Title;
  std::string Prefix;
  int Kind = 0;
  // The newest file while open; its TagValue is the open count.
  std::unique_ptr<TSyncFile> CurrentFile;
  // Gathered from all files: "counters", "milestones", activity sections.
  TXMLNode Merged{"merged"};
  bool Modified = false;
  int DupCount = 0;
  bool CompactCodes = true;
  // When > 0, every AddEntry also logs this much activity.
  int ActivitySeconds = 0;
  int64_t MaxFileSize = 500000;
  std::function<void(TAppHistory&)> OnChange;
  std::function<void(const std::string&)> OnEntry;

  // A history file of this history opened on Path (created when missing and
  // Create); a damaged one is reported under Title.
  std::unique_ptr<TSyncFile> OpenHistoryFile(const std::string& path, bool create);
  // Opens (or starts) the newest file and counts the opening; pair every
  // call with ReleaseFile. Nil when there is no history folder.
  virtual TSyncFile* OpenFile();
  // The last release (or Force) saves a modified file and closes it. A file
  // that could not be written stays open (Modified, its open count 0) and
  // keeps its name, so that what it holds is written by a later flush or
  // release, or when the history closes.
  void ReleaseFile(bool force);
  // Saves the current file; false when it could not be written (Modified
  // then stays set).
  bool FlushFile();
  // Appends a dated entry; false for an empty Text or without a folder.
  virtual bool AddEntry(std::string_view text, bool notify = true, bool flush_now = false);
  // Records practice time under Name ("" or "default": "activity").
  virtual bool LogActivity(std::string_view name, int seconds, bool flush_now);
  // Node's text += LF + Text (just Text when it was empty), in place.
  virtual void AppendText(std::string_view text, TXMLNode* node);
  virtual std::vector<std::string> GetLines(const TXMLNode* node) const;
  // The folder of this history's files, ending in "/"; "" without a user
  // history folder. Only a name: OpenFile and Reload make the folder.
  virtual std::string GetFolder() const;
  virtual void SaveLines(const std::string& file_name);
  // Rebuilds the memory from all files of the folder.
  void Reload(std::string_view folder);
  void Clear();
  TXMLNode* GetDataNode();
  int GetLineCount() const { return Lines.Count(); }
  // Practice time by month ("M" + YYYYMM) and day ("D" + DD) in "sec".
  std::unique_ptr<TXMLNode> GetActivity(std::string_view name);

  // The newest time this history holds: of its newest line, or of a value
  // when that is newer; 0 when it holds none. Nothing it writes is stamped
  // before it.
  double NewestHeldTime() const;

  // Reset protocol on the value "history_reset": "" -> "1" -> "2". Each
  // request and each undo is stamped anew, also when the value stands.
  bool RequestReset();
  bool ApplyReset();
  bool IsResetRequested() const;
  bool IsResetDone() const;

  // Hooks for descendants.
  virtual void Changed() {}
  virtual void WriteReport() {}
  virtual void HandleText(std::string_view /*text*/) {}

 private:
  void AddActivityToMerged(const TXMLNode& file);
  // The time of a line written now into File: not before what the history
  // holds, and after its newest lines unless File's day ends with every one
  // of them (a load numbers lines of one second in their file's order).
  double EntryTime(TSyncFile& file) const;
  std::string DayTagAndTimeKey(double time, std::string& time_key) const;
  bool DayEndsWithLinesOf(TSyncFile& file, const std::string& day_tag,
                          const std::string& time_key) const;
  void FinishLoad();
  void LoadFile(TSyncFile& file, bool with_activity, std::vector<std::string>& lines);
  void MergeMilestones(const TXMLNode& section);
  void UpdateActivityDay(TXMLNode* day, const std::string& start_time, int64_t since_start);

  std::unique_ptr<TXMLNode> data_node_;
  // Files whose activity went into Merged since the last Clear.
  std::set<std::string> merged_activity_;
};

// True for a day of dated entries: a child of "history" whose tag is "D"
// and at least four more characters. Its text holds one entry per line.
bool IsHistoryDay(const TXMLNode& node);

// Orders day nodes: a compact 7-character tag compares as its long form
// when the other tag is longer (D202437 as D20240307); then byte order.
int CompareDayNodes(const TXMLNode* a, const TXMLNode* b);
int CompareDayTags(std::string_view a, std::string_view b);

// Line helpers over in-memory lines (fields are a capital letter followed
// by the value up to the next capital letter).
std::string GetLineField(std::string_view line, char tag, int start = 0);
bool LineHasFlag(std::string_view line, char flag);
std::string GetLineKey(std::string_view line);
// The line's key as a date-time; 0 when it is no valid date and time.
double GetLineDate(std::string_view line);

}  // namespace orv
