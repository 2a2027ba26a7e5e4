/*
 * Keeps a history as dated lines, stamped values, counters, milestones and activity periods,
 * spread over files in one folder and merged in memory. Writers change the open file between
 * OpenFile and ReleaseFile, which count nested users; the last release saves pending changes and
 * closes the file. Reload rebuilds memory from the folder: LoadFile gathers each file's content,
 * the lines are sorted once, and FinishLoad tidies the result. Entry times are chosen so that a
 * reload puts the lines in the order in which they were written.
 */
#include "foundation/xml/AppHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "foundation/Clock.h"
#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/FolderListing.h"
#include "foundation/TextHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/XmlFileList.h"

namespace orv {

namespace {

constexpr char kTab[] = "\t";
constexpr int64_t kSecondsPerDay = 86400;

// One mutex guards both hooks below. It is a local static so that it exists at first use, even
// during the start-up of other static objects.
std::mutex& FolderHookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<std::string()>& FolderHook() {
  static std::function<std::string()> hook;
  return hook;
}

std::function<std::string()>& ClientIdHook() {
  static std::function<std::string()> hook;
  return hook;
}

bool IsAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// "" and "default" share the section "activity"; a name such as "edit" gets "activity_edit".
std::string SectionTag(std::string_view name) {
  if (name.empty() || name == "default") return "activity";
  return "activity_" + std::string(name);
}

// Calls Visit with each line of Text (split at LF, a CR before it dropped).
template <class Visit>
void ForEachLine(std::string_view text, Visit visit) {
  size_t from = 0;
  // Empty lines inside the text are visited, but a final LF adds none: "a\n\nb\n" visits "a", ""
  // and "b".
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    visit(line);
    from = end + 1;
  }
}

std::string_view TrimView(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whole seconds from the 14-digit Stamp to Now, at most one day; a missing
// or malformed stamp counts as a full day.
int64_t SecondsSince(std::string_view stamp, double now) {
  // A stamp that can't be read becomes time 0, so the difference is huge and the cap turns it into
  // one day. A stamp later than now gives a negative count.
  double elapsed = now - TimeStampToDateTime(stamp, 0);
  if (elapsed > 1) elapsed = 1;
  // Rounding to milliseconds first keeps a whole second from being lost to the inexact day
  // fraction: 4.9999999 s becomes 5000 ms and then 5, not 4.
  const int64_t ms = std::llround(elapsed * kSecondsPerDay * 1000.0);
  return ms / 1000;
}

// A date-time of a whole second (a stamp's) as its count of seconds.
int64_t WholeSecond(double time) {
  return std::llround(time * kSecondsPerDay);
}

// A compact day tag "D" + year + month digit + day digit in its long form.
std::string ExpandDayTag(std::string_view tag) {
  // Turns one digit into two decimals, so "D2024" followed by digits worth 3 and 5 becomes
  // "D20240305". A character that is no digit counts as 0.
  const auto two = [](char digit) {
    int value = Base62Value(digit);
    if (value < 0) value = 0;
    char out[8];
    std::snprintf(out, sizeof out, "%02d", value % 100);
    return std::string(out);
  };
  return std::string(tag.substr(0, 5)) + two(tag[5]) + two(tag[6]);
}

// Folds ASCII letters only, so the order doesn't depend on the locale.
bool LessIgnoringCase(const std::string& a, const std::string& b) {
  const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char x, char y) { return fold(x) < fold(y); });
}

void SortByTag(TXMLNode* node) {
  node->SortBy([](const TXMLNode* a, const TXMLNode* b) { return a->Tag() < b->Tag(); });
}

// The creation stamp in a history file's name Path (Prefix_stamp.Ext); empty
// when Path is no such name.
std::string FileStamp(const std::string& path, const std::string& prefix, const std::string& ext) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, which takes the whole path
  // as the name.
  const std::string name = path.substr(path.find_last_of('/') + 1);
  // With prefix "C" and extension ".ext", "C_20240305101530.ext" yields "20240305101530". The size
  // check above the cut refuses names in which head and extension would overlap.
  const std::string head = prefix + "_";
  if (!name.starts_with(head) || !name.ends_with(ext) || name.size() < head.size() + ext.size())
    return {};
  return name.substr(head.size(), name.size() - head.size() - ext.size());
}

void SortDayNodes(TXMLNode* node) {
  node->SortBy([](const TXMLNode* a, const TXMLNode* b) { return CompareDayNodes(a, b) < 0; });
}

}  // namespace

std::string GetUserHistoryFolder() {
  std::function<std::string()> hook;
  {
    std::lock_guard lock(FolderHookMutex());
    // The hook is copied under the lock and called after it is released; a hook that sets or reads
    // a hook itself would otherwise block on this non-recursive mutex.
    hook = FolderHook();
  }
  if (!hook) return {};
  const std::string folder = hook();
  return folder.empty() ? folder : AddTrailingSlash(folder);
}

void SetUserHistoryFolderHook(std::function<std::string()> hook) {
  std::lock_guard lock(FolderHookMutex());
  FolderHook() = std::move(hook);
}

std::string GetUserClientIdText() {
  std::function<std::string()> hook;
  {
    std::lock_guard lock(FolderHookMutex());
    hook = ClientIdHook();
  }
  const std::string id = hook ? hook() : std::string();
  // "0" stands for no id, whether the hook is unset or returns an empty text.
  return id.empty() ? "0" : id;
}

void SetClientIdTextHook(std::function<std::string()> hook) {
  std::lock_guard lock(FolderHookMutex());
  ClientIdHook() = std::move(hook);
}

// ---- TValueStore ----------------------------------------------------------------

TValueStore::TValueStore(TAppHistory* history)
    : Data(std::make_unique<TXMLNode>("data")), history_(history) {}

std::string TValueStore::GetString(std::string_view name) const {
  return Data->GetPathTextA(name);
}

int64_t TValueStore::GetInt64(std::string_view name) const {
  return Data->GetPathInt64(name, 0);
}

void TValueStore::SetString(std::string_view name, std::string_view value) {
  // An unchanged value keeps its stamp and costs no file access. RenewString is the way to stamp
  // the same value anew.
  if (value == GetString(name)) return;
  Store(name, value);
}

void TValueStore::RenewString(std::string_view name, std::string_view value) {
  Store(name, value);
}

// Updates memory first and then copies the node's text and stamp into "values" of the open file,
// so that a reload merges back what memory holds. Without a history, or without a file to open,
// the value stays in memory only.
void TValueStore::Store(std::string_view name, std::string_view value) {
  TXMLNode* node = Data->FindNode(name, true);
  if (node == nullptr) return;
  // A store inside a history takes its lines into account too, so values and entries share one
  // time line; a store on its own knows just its own newest stamp.
  const double held = history_ != nullptr ? history_->NewestHeldTime() : newest_;
  const double time = WriteTime(held, StampTime(node->GetTimeStampText()));
  node->SetTextA(value);
  node->SetTimeStampDate(time);
  newest_ = std::max(newest_, time);
  if (history_ == nullptr) return;
  TSyncFile* file = history_->OpenFile();
  if (file == nullptr) return;
  TXMLNode* stored = file->FindNode("values", true)->FindNode(node->Tag(), true);
  stored->SetText(node->GetText());
  stored->SetTimeStamp(node->GetTimeStampText());
  // Must be set before the release, which saves only when there is something modified.
  history_->Modified = true;
  history_->ReleaseFile(false);
}

void TValueStore::SetInt64(std::string_view name, int64_t value) {
  SetString(name, std::to_string(value));
}

// Merges one value read from a file: the stored one stays if its stamp compares as later,
// otherwise the incoming text and stamp replace it. With equal stamps the value merged last wins.
// Nothing is written to a file here.
void TValueStore::MergeValue(const TXMLNode* node) {
  if (node == nullptr || node->Tag().empty()) return;
  TXMLNode* stored = Data->FindNode(node->Tag(), false);
  if (stored != nullptr && stored->CompareTimeStamps(node) > 0) return;
  if (stored == nullptr) stored = Data->AddChild(node->Tag());
  if (stored == nullptr) return;
  stored->SetText(node->GetText());
  stored->SetTimeStamp(node->GetTimeStampText());
  newest_ = std::max(newest_, StampTime(node->GetTimeStampText()));
}

void TValueStore::Clear() {
  Data->Clear(false);
  newest_ = 0;
}

// ---- TAppHistory -------------------------------------------------------------------

TAppHistory::TAppHistory(std::string_view name, std::string_view key, int kind)
    : Values(this), Name(name), Prefix(key), Kind(kind) {
  // The prefix starts with an ASCII letter from here on: "" becomes "C" and "7a" becomes "C7a".
  if (Prefix.empty() || !IsAsciiLetter(Prefix.front())) Prefix.insert(0, "C");
  // Sorted lines keep the newest one last, where NewestHeldTime and EntryTime look for it.
  Lines.SetSorted(true);
  Lines.SetDuplicates(TAsciiStrings::TDuplicates::dupIgnore);
}

TAppHistory::~TAppHistory() {
  // An exception that left a destructor would end the program, so a failure to write is logged
  // instead. The forced release saves pending changes whatever the use count is; Clear touches
  // memory and not the open file.
  try {
    Clear();
    if (CurrentFile) ReleaseFile(true);
  } catch (const std::exception& error) {
    LogException(std::string("closing the history ") + Name + ": " + error.what());
  }
}

std::string TAppHistory::GetFolder() const {
  std::string folder = GetUserHistoryFolder();
  if (folder.empty()) return folder;
  // A name with an underscore is grouped under its first part: "app_log" lies in "app/app_log/".
  // The search starts at 1, so a leading underscore doesn't split off an empty group.
  const size_t underscore = Name.find('_', 1);
  if (underscore != std::string::npos) folder += Name.substr(0, underscore) + "/";
  folder += Name + "/";
  return folder;
}

// Gives the file its root tag from its name before opening it, and hands ownership to the caller.
std::unique_ptr<TSyncFile> TAppHistory::OpenHistoryFile(const std::string& path, bool create) {
  auto file = std::make_unique<TSyncFile>();
  file->SetTag(TXmlFile::RootTagFromFileName(path));
  OpenRepairing(*file, path, create, {}, Title.empty() ? Name : Title);
  return file;
}

// Returns the file that takes the writes and counts the caller as a user, or null when there is no
// history folder. The newest file is reused unless it has outgrown MaxFileSize; otherwise a new
// one is made. Each successful call needs one ReleaseFile, and the pointer must not be used after
// the last release.
TSyncFile* TAppHistory::OpenFile() {
  if (!CurrentFile) {
    const std::string folder = GetFolder();
    if (folder.empty()) {
      LogError("History " + Name + ": no history folder");
      return nullptr;
    }
    auto list =
        TXmlFileList::Create(folder, "*", Prefix + "_*.*", 0, kListFullPath | kFileListSortByPath);
    // Only history files: copies kept beside them (a damaged file's ".~bad")
    // are never read as history.
    std::string newest;
    // The list is ordered by path and the stamps in the names have a fixed width, so the first
    // match from the end is the newest file.
    for (int i = list->Count() - 1; i >= 0 && newest.empty(); --i) {
      const std::string path = list->GetFilePath(i);
      if (path.ends_with(Ext)) newest = path;
    }
    if (!newest.empty()) {
      auto file = OpenHistoryFile(newest, true);
      // A MaxFileSize of 0 or less sets no limit. The size is looked at only when the file is
      // opened, so a file may grow past the limit while it stays open.
      if (MaxFileSize > 0 && GetFileSize64(newest) > MaxFileSize) {
        // Closed for writing: its activity now lives in Merged.
        if (!merged_activity_.count(newest)) AddActivityToMerged(*file);
        // Activity just merged was appended behind older lines; this brings the days and their
        // lines back into order.
        FinishLoad();
      } else {
        CurrentFile = std::move(file);
      }
    }
    if (!CurrentFile) {
      ForceDirectoriesW(folder);
      // Named after the newest file, also where the clock was put back: the
      // newest name is the file that takes the writes.
      double stamp_time = WriteTime(0, StampTime(FileStamp(newest, Prefix, Ext)));
      std::string name = folder + Prefix + "_" + FormatYMDHNS("", stamp_time) + Ext;
      while (FileExistsW(name)) {  // a file closed within the same second
        // Steps one second at a time until the name is free, which also keeps the new name sorting
        // after the ones it passed.
        stamp_time += 1.0 / kSecondsPerDay;
        name = folder + Prefix + "_" + FormatYMDHNS("", stamp_time) + Ext;
      }
      CurrentFile = OpenHistoryFile(name, true);
      CurrentFile->SetTag(Name + "_" + Prefix);
      CurrentFile->SetTagValue(0);
      // Saves at once, so the new file exists in the folder and its name is taken before the first
      // entry arrives.
      FlushFile();
    }
  }
  // The root's tag value serves as the count of users, which lets nested calls share one open
  // file.
  CurrentFile->SetTagValue(CurrentFile->TagValue() + 1);
  return CurrentFile.get();
}

// Ends one use. When AddEntry calls LogActivity the count goes 1, 2, then back to 1 and 0, and
// just the step to 0 saves and closes. With force the file is closed whatever count remains, so
// other users' pointers die with it.
void TAppHistory::ReleaseFile(bool force) {
  if (!CurrentFile) return;
  CurrentFile->SetTagValue(CurrentFile->TagValue() - 1);
  if (CurrentFile->TagValue() > 0 && !force) return;
  // A file that could not be written stays open, unwritten changes and all,
  // until a later release writes it.
  if (Modified && !FlushFile()) {
    // The failed file has no users left; the next OpenFile finds it still open and counts from 1
    // again.
    CurrentFile->SetTagValue(0);
    return;
  }
  CurrentFile.reset();
}

bool TAppHistory::FlushFile() {
  if (!CurrentFile) return true;
  // Modified stays set when the save fails, which is how ReleaseFile knows to keep the file open.
  // Saving here doesn't wait for Modified to be set.
  Modified = !CurrentFile->Save(kTab);
  return !Modified;
}

void TAppHistory::AppendText(std::string_view text, TXMLNode* node) {
  if (node == nullptr || text.empty()) return;
  // The LF goes between lines, never after the last, so an empty node gets no blank first line.
  if (!node->GetText().empty()) node->AppendToText("\n");
  node->AppendToText(text);
}

std::vector<std::string> TAppHistory::GetLines(const TXMLNode* node) const {
  return node ? node->CreateTextList(false) : std::vector<std::string>();
}

// Splits a time into the day's tag and the key within the day. In the long form 2024-03-05
// 10:15:30 gives "D20240305" and "101530"; in the compact form the last three characters of the
// code are the time key.
std::string TAppHistory::DayTagAndTimeKey(double time, std::string& time_key) const {
  if (CompactCodes) {
    const std::string code = FormatDateTimeCode("", time);
    time_key = code.substr(code.size() - 3);
    return "D" + code.substr(0, code.size() - 3);
  }
  const std::string stamp = FormatYMDHNS("", time);
  time_key = stamp.substr(8);
  return "D" + stamp.substr(0, 8);
}

// Tells whether a line appended to this file's day would come after the lines memory holds for the
// same second once everything is reloaded. That fails when one of them is in another file, or is
// not in the run that ends the day. With no such lines held the answer is true.
bool TAppHistory::DayEndsWithLinesOf(TSyncFile& file, const std::string& day_tag,
                                     const std::string& time_key) const {
  // The lines File's day ends with that carry the time key, as memory holds them.
  std::vector<std::string> last;
  TXMLNode* history = file.FindNode("history", false);
  if (const TXMLNode* day = history ? history->FindNode(day_tag, false) : nullptr) {
    std::vector<std::string> lines;
    ForEachLine(day->GetText(), [&](std::string_view raw) {
      std::string_view line = TrimView(raw);
      // Lines may be stored with or without their day tag; removing it lets both forms compare
      // alike.
      if (line.starts_with(day_tag)) line.remove_prefix(day_tag.size());
      if (!line.empty()) lines.emplace_back(line);
    });
    // Walks back from the end of the day and stops at the first other time key, because only an
    // unbroken final run keeps its order when loaded.
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (!it->starts_with(time_key + "=")) break;
      last.push_back(day_tag + *it);
    }
  }
  // Every line held of that second (of this form of keys) must be one of them.
  const std::string prefix = day_tag + time_key;
  for (int i = Lines.Count() - 1; i >= 0; --i) {
    const std::string& line = Lines[i];
    const size_t eq = line.find('=');
    if (eq != prefix.size()) continue;  // keys of the other form never sort among these
    // The lines of one second lie together at the end of the list, so the first one that differs
    // ends the search.
    if (!line.starts_with(prefix)) break;
    if (std::find(last.begin(), last.end(), line) == last.end()) return false;
  }
  return true;
}

// Chooses the time a new entry is written with. A second later than the newest line's is used as
// it is, and so is one when no line is held or its date can't be read. The same second is shared
// only if this file's day ends with that second's lines; otherwise WriteTime is asked again with
// the newest line's time.
double TAppHistory::EntryTime(TSyncFile& file) const {
  const double time = WriteTime(NewestHeldTime());
  if (Lines.Count() == 0) return time;
  const double newest_line = GetLineDate(Lines[Lines.Count() - 1]);
  // Compared as whole seconds, since the keys carry no fractions and two times within one second
  // would get the same key.
  if (newest_line <= 0 || WholeSecond(time) > WholeSecond(newest_line)) return time;
  // The same second as the newest line: the load orders this line after the
  // lines of that second only where this file's day ends with all of them.
  std::string time_key;
  const std::string day_tag = DayTagAndTimeKey(time, time_key);
  if (DayEndsWithLinesOf(file, day_tag, time_key)) return time;
  return WriteTime(NewestHeldTime(), newest_line);
}

double TAppHistory::NewestHeldTime() const {
  double newest = Values.NewestTime();
  // Looks at the last line only, which relies on the list ending with the newest entry.
  if (Lines.Count() > 0) newest = std::max(newest, GetLineDate(Lines[Lines.Count() - 1]));
  return newest;
}

// Appends one line to the file and to memory, then logs activity and notifies. Returns false, with
// nothing written, for an empty text or when no file can be opened; a failed save still returns
// true, as the entry waits in the open file.
bool TAppHistory::AddEntry(std::string_view text, bool notify, bool flush_now) {
  if (text.empty()) return false;
  TSyncFile* file = OpenFile();
  if (file == nullptr) return false;
  std::string time_key;
  // The file is opened first because EntryTime looks into it for lines of the same second.
  const std::string day_tag = DayTagAndTimeKey(EntryTime(*file), time_key);
  const std::string line = time_key + "=" + std::string(text);
  TXMLNode* history = file->FindNode("history", true);
  TXMLNode* day = history->FindNode(day_tag, false);
  // A new day may belong before existing ones, so the days are sorted when one is added and not at
  // each entry.
  if (day == nullptr) {
    day = history->AddChild(day_tag);
    SortDayNodes(history);
  }
  AppendText(line, day);
  // Memory holds the line with its day in front, for example "D20240305101530=text", while the
  // file's day node holds "101530=text".
  const std::string entry = day_tag + line;
  // A line of the same second as the newest held ones follows them, as the
  // load will order it: memory keeps the order they were written in.
  const std::string& newest = Lines.Count() > 0 ? Lines[Lines.Count() - 1] : entry;
  if (Lines.Sorted() && newest.starts_with(day_tag + time_key + "=")) {
    Lines.SetSorted(false);
  }
  Lines.Add(entry);
  if (OnEntry) OnEntry(entry);
  // Opens the same file a second time; its release leaves this method's use counted, so the file
  // stays open.
  if (ActivitySeconds > 0) LogActivity({}, ActivitySeconds, false);
  if (flush_now) {
    // If this save fails, Modified remains set and the release below tries once more.
    FlushFile();
  } else {
    Modified = true;
  }
  ReleaseFile(false);
  // Handlers run after the release, so one that adds entries itself starts with a balanced use
  // count.
  if (notify) {
    Changed();
    if (OnChange) {
      // The entry is already stored, so an exception from the handler is logged and doesn't reach
      // the caller.
      try {
        OnChange(*this);
      } catch (const std::exception& error) {
        LogException(std::string("history change handler: ") + error.what());
      } catch (...) {
        LogException("history change handler: unknown error");
      }
    }
  }
  return true;
}

// Keeps one line "start=seconds" for a running period and rewrites it as the period grows. With
// start "101500" and 95 seconds, "090000=120\n101500=30" becomes "090000=120\n101500=95". A null
// day or an empty start changes nothing.
void TAppHistory::UpdateActivityDay(TXMLNode* day, const std::string& start_time,
                                    int64_t since_start) {
  if (day == nullptr || start_time.empty()) return;
  std::string text = day->GetText();
  // The period's line is the line that begins with its start time.
  const std::string head = start_time + "=";
  if (text.starts_with(head)) {
    text.clear();
  } else if (const size_t at = text.find("\n" + head); at != std::string::npos) {
    // Cuts the text right after the LF before the period's line, which drops that line and
    // whatever follows it.
    text.resize(at + 1);
  } else if (!text.empty()) {
    text += "\n";
  }
  // A period of no length, or one whose start lies after now, leaves the day's text as it was.
  if (since_start > 0) day->SetText(text + head + std::to_string(since_start));
}

// Extends the current activity period or starts a new one. The section's "start" marks the
// period's beginning and "tm" the last call. With seconds 300, a start at 10:00:00, a last call at
// 10:04:00 and now 10:06:00, the gap is 120, so the day gets "100000=360".
bool TAppHistory::LogActivity(std::string_view name, int seconds, bool flush_now) {
  TSyncFile* file = OpenFile();
  if (file == nullptr) return true;
  const double now_time = Now();
  const std::string now = FormatYMDHNS("", now_time);
  const std::string day_key = now.substr(0, 8);
  const std::string time = now.substr(8, 6);
  TXMLNode* section = file->FindNode(SectionTag(name), true);
  TXMLNode* day = section->FindNode("D" + day_key, true);
  const std::string start = section->GetAttr("start");
  const std::string start_time = start.size() == 14 ? start.substr(8, 6) : std::string();
  const int64_t since_last = SecondsSince(section->GetAttr("tm"), now_time);
  const int64_t since_start = SecondsSince(start, now_time);
  // The days must be in order before the previous sibling is taken below as the day before.
  SortDayNodes(section);
  // With a limit of 1 or less no periods are built; each call adds a line worth one second.
  if (seconds <= 1) {
    AppendText(time + "=1", day);
  } else if (seconds < since_last) {
    // The gap was too long, so a new period begins. The old one needs no closing, as its line was
    // written by the last call within it. Missing stamps count as a full day and usually lead here
    // too.
    section->SetAttr("start", now);
  } else if (("D" + start).starts_with(day->Tag())) {
    UpdateActivityDay(day, start_time, since_start);
  } else {
    // The period began on an earlier day: its whole length up to now goes to the day before, and a
    // new period starts in today's node.
    UpdateActivityDay(day->GetPrevSibling(), start_time, since_start);
    section->SetAttr("start", now);
  }
  // Written after both differences are taken, since they need the previous value.
  section->SetAttr("tm", now);
  Modified = true;
  if (flush_now) FlushFile();
  ReleaseFile(false);
  return true;
}

void TAppHistory::SaveLines(const std::string& file_name) {
  SaveFileText(Lines.Text(), file_name);
}

void TAppHistory::Clear() {
  Lines.Clear();
  // FinishLoad and AddEntry may have turned sorting off, so the list is set up again as in the
  // constructor.
  Lines.SetSorted(true);
  Lines.SetDuplicates(TAsciiStrings::TDuplicates::dupIgnore);
  Merged.Clear(false);
  Values.Clear();
  DupCount = 0;
  // Goes together with clearing Merged: names left here would keep their files' activity from
  // being merged again.
  merged_activity_.clear();
}

TXMLNode* TAppHistory::GetDataNode() {
  if (!data_node_) data_node_ = std::make_unique<TXMLNode>("data");
  return data_node_.get();
}

// Appends a file's activity days to Merged, leaving out days without text, and notes the file's
// name so that neither OpenFile nor Reload counts it twice. The lines are not yet in order;
// FinishLoad sorts them.
void TAppHistory::AddActivityToMerged(const TXMLNode& file) {
  for (const TXMLNode* section : file) {
    if (!section->Tag().starts_with("activity")) continue;
    TXMLNode* merged_section = nullptr;
    for (const TXMLNode* day : *section) {
      if (day->GetText().empty()) continue;
      if (merged_section == nullptr) merged_section = Merged.FindNode(section->Tag(), true);
      AppendText(day->GetText(), merged_section->FindNode(day->Tag(), true));
    }
  }
  if (const auto* bound = dynamic_cast<const TXmlFile*>(&file)) {
    merged_activity_.insert(bound->FileName);
  }
}

// Keeps the smallest value, compared as text, for each milestone name. If "first=2024030510" is
// known and a file brings "first=2024020110", the latter replaces it. Lines without a name or with
// a value shorter than 10 characters are passed over.
void TAppHistory::MergeMilestones(const TXMLNode& section) {
  TXMLNode* merged = Merged.FindNode("milestones", true);
  std::vector<std::pair<std::string, std::string>> known;
  ForEachLine(merged->GetText(), [&](std::string_view line) {
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0) {
      known.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
    }
  });
  bool changed = false;
  ForEachLine(section.GetText(), [&](std::string_view line) {
    line = TrimView(line);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0 || line.size() - eq - 1 < 10) return;
    const std::string name(line.substr(0, eq));
    const std::string value(line.substr(eq + 1));
    auto found = std::find_if(known.begin(), known.end(),
                              [&](const auto& entry) { return entry.first == name; });
    if (found == known.end()) {
      known.emplace_back(name, value);
      changed = true;
    } else if (value.compare(found->second) < 0) {
      found->second = value;
      changed = true;
    }
  });
  if (!changed) return;
  std::string text;
  // Names keep the order in which they were first seen. The CR is dropped again when ForEachLine
  // reads the text.
  for (const auto& [name, value] : known) text += name + "=" + value + "\r\n";
  merged->SetText(text);
}

// Adds one file's content to memory. History lines go to the caller's vector, so Reload can sort
// the lines of many files at once; milestones, counters and values are merged directly.
void TAppHistory::LoadFile(TSyncFile& file, bool with_activity, std::vector<std::string>& lines) {
  if (const TXMLNode* history = file.FindNode("history", false)) {
    for (const TXMLNode* day : *history) {
      if (!IsHistoryDay(*day)) continue;
      const std::string& tag = day->Tag();
      std::string previous_key;
      int repeat = 0;
      ForEachLine(day->GetText(), [&](std::string_view raw) {
        const std::string_view line = TrimView(raw);
        // The least a line holds is measured with its day tag, so that short
        // entries of the compact form ("I59=Q3A1") load too.
        const bool tagged = line.starts_with(tag);
        if (line.size() + (tagged ? 0 : tag.size()) < 10) return;
        std::string entry;
        entry.reserve(tag.size() + line.size() + 4);
        if (!tagged) entry = tag;
        const size_t eq = line.find('=');
        const std::string_view key = line.substr(0, eq);
        // Lines that repeat a key get a marker, or sorting would order them by their text.
        // "101530=b" then "101530=a" becomes "101530=b" and "101530~000=a", and as "~" sorts after
        // "=", b stays first.
        if (eq != std::string_view::npos && !previous_key.empty() && key == previous_key) {
          char marker[16];
          std::snprintf(marker, sizeof marker, "~%.3d", repeat++);
          entry.append(key).append(marker).append(line.substr(eq));
          // A count above 0 tells FinishLoad that there are markers to remove.
          ++DupCount;
        } else {
          previous_key = key;
          repeat = 0;
          entry.append(line);
        }
        lines.push_back(std::move(entry));
      });
    }
  }
  if (const TXMLNode* milestones = file.FindNode("milestones", false)) {
    if (milestones->GetText().size() >= 5) MergeMilestones(*milestones);
  }
  if (const TXMLNode* counters = file.FindNode("counters", false)) {
    for (const TXMLNode* counter : *counters) {
      const int64_t value = counter->GetAsInt64();
      if (value == 0) continue;
      TXMLNode* sum = Merged.FindNode("counters", true)->FindNode(counter->Tag(), true);
      // Counters are sums over the files, so each file holds its own share and not a running
      // total.
      sum->SetAsInt64(sum->GetAsInt64() + value);
    }
  }
  if (const TXMLNode* values = file.FindNode("values", false)) {
    for (const TXMLNode* value : *values) Values.MergeValue(value);
  }
  if (with_activity) AddActivityToMerged(file);
}

// Completes a load: takes the repeat markers out of the lines and puts the merged activity in
// order. It must follow the sort that the markers were made for.
void TAppHistory::FinishLoad() {
  if (DupCount > 0) {
    std::vector<std::string> lines = Lines.Lines();
    Lines.Clear();
    // Sorting stays off from here, because without the markers a sorted list would order lines of
    // one second by their text again.
    Lines.SetSorted(false);
    for (std::string& line : lines) {
      const size_t tilde = line.find('~');
      const size_t eq = line.find('=');
      // Only a "~" before the "=" is a marker; one in the entry's text is left alone.
      if (tilde != std::string::npos && eq != std::string::npos && tilde < eq) {
        line.erase(tilde, eq - tilde);
      }
      Lines.Add(line);
    }
  }
  for (TXMLNode* section : Merged) {
    if (!section->Tag().starts_with("activity")) continue;
    for (TXMLNode* day : *section) {
      std::vector<std::string> lines;
      ForEachLine(day->GetText(), [&](std::string_view line) {
        line = TrimView(line);
        if (!line.empty()) lines.emplace_back(line);
      });
      std::stable_sort(lines.begin(), lines.end(), LessIgnoringCase);
      std::string text;
      for (const std::string& line : lines) {
        if (!text.empty()) text += "\n";
        text += line;
      }
      day->SetText(text);
    }
    SortByTag(section);
  }
}

// Rebuilds memory from the folder. The current file is opened to learn its name and then forced
// closed, which writes pending changes before the files are read. The lines are gathered, sorted
// and freed of duplicates, and FinishLoad comes last.
void TAppHistory::Reload(std::string_view folder_override) {
  Clear();
  if (!folder_override.empty()) FolderOverride = folder_override;
  const std::string folder = GetFolder();
  if (!folder.empty()) {
    ForceDirectoriesW(folder);
    std::string current;
    if (TSyncFile* file = OpenFile()) current = file->FileName;
    ReleaseFile(true);
    std::vector<std::string> lines;
    // A current file that could not be written is read from memory.
    if (CurrentFile) LoadFile(*CurrentFile, false, lines);
    auto list =
        TXmlFileList::Create(folder, "*", "*" + Ext, 10, kListFullPath | kFileListSortByPath);
    for (const TXMLNode* entry : *list) {
      const std::string path = entry->GetPathText("path");
      // The copy in memory, with its unsaved changes, has been loaded already; the one on disk is
      // older.
      if (CurrentFile && path == current) continue;
      auto file = OpenHistoryFile(path, false);
      file->ReadOnly = true;
      // The current file's activity is left out because GetActivity reads it from the file itself,
      // and a full file may have been merged by OpenFile just before.
      LoadFile(*file, path != current && !merged_activity_.count(path), lines);
    }
    std::sort(lines.begin(), lines.end());
    // The same line found in several files is kept once; unique needs the sorted order for that.
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    for (const std::string& line : lines) Lines.Add(line);
    FinishLoad();
  }
  Changed();
}

// Sums the seconds of a section into months and days, from Merged and from the current file. A
// line "100000=360" on "D20240305" adds 360 to "sec" of "M202403" and of its child "D05". The
// caller owns the result, which has no months when nothing was logged.
std::unique_ptr<TXMLNode> TAppHistory::GetActivity(std::string_view name) {
  auto result = std::make_unique<TXMLNode>(SectionTag(name));
  const auto add = [&](const TXMLNode* source) {
    if (source == nullptr) return;
    for (const TXMLNode* section : *source) {
      if (section->Tag() != result->Tag()) continue;
      for (const TXMLNode* day : *section) {
        const std::string& tag = day->Tag();
        // The month and day are cut from the long tag, so shorter tags can't be used.
        if (tag.size() < 9) continue;
        int64_t total = 0;
        ForEachLine(day->GetText(), [&](std::string_view line) {
          const size_t eq = line.find('=');
          if (eq == std::string_view::npos || eq < 3) return;
          // At most 10 characters after the "=" are read, and a text that is no number adds 0.
          total += ParseInt64(TrimView(line.substr(eq + 1, 10)), 0);
        });
        TXMLNode* month = result->FindNode("M" + tag.substr(1, 6), true);
        month->IncAttrInt64("sec", total);
        month->FindNode("D" + tag.substr(7, 2), true)->IncAttrInt64("sec", total);
      }
    }
  };
  add(&Merged);
  TSyncFile* file = OpenFile();
  add(file);
  if (file != nullptr) ReleaseFile(false);
  SortByTag(result.get());
  return result;
}

// Leaves a line in the history and sets the mark that ApplyReset looks for. RenewString stamps the
// mark anew even if it is "1" already.
bool TAppHistory::RequestReset() {
  AddEntry("E_reset", false, false);
  Values.RenewString("history_reset", "1");
  return true;
}

bool TAppHistory::ApplyReset() {
  if (!IsResetRequested()) return false;
  // The mark must change before the reload, which clears the values and reads them back from the
  // files; a "1" left there would ask for the reset again.
  Values.RenewString("history_reset", "2");
  Reload(FolderOverride);
  return true;
}

bool TAppHistory::IsResetRequested() const {
  return Values.GetString("history_reset") == "1";
}

bool TAppHistory::IsResetDone() const {
  return Values.GetString("history_reset") == "2";
}

// ---- free functions ----------------------------------------------------------------------

bool IsHistoryDay(const TXMLNode& node) {
  const std::string& tag = node.Tag();
  return tag.size() >= 5 && tag.front() == 'D' && node.Parent() != nullptr &&
         node.Parent()->Tag() == "history";
}

int CompareDayTags(std::string_view a, std::string_view b) {
  std::string left(a);
  std::string right(b);
  // A compact tag is expanded only against a longer one; two of the same form are compared as they
  // stand.
  if (a.size() == 7 && b.size() > 7) left = ExpandDayTag(a);
  if (b.size() == 7 && a.size() > 7) right = ExpandDayTag(b);
  const int order = left.compare(right);
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CompareDayNodes(const TXMLNode* a, const TXMLNode* b) {
  return CompareDayTags(a->Tag(), b->Tag());
}

// Returns what follows the first tag up to the next capital letter: in "101530=A12B7" the field A
// is "12" and B is "7". The start counts from 1, and the search never begins before the "=". A
// missing field and one without content both give an empty text.
std::string GetLineField(std::string_view line, char tag, int start) {
  size_t from = start <= 0 ? 0 : static_cast<size_t>(start - 1);
  const size_t eq = line.find('=');
  if (eq != std::string_view::npos && eq + 1 > from) from = eq + 1;
  if (from >= line.size()) return {};
  const size_t at = line.find(tag, from);
  if (at == std::string_view::npos) return {};
  size_t end = at + 1;
  while (end < line.size() && !(line[end] >= 'A' && line[end] <= 'Z')) ++end;
  return std::string(line.substr(at + 1, end - at - 1));
}

bool LineHasFlag(std::string_view line, char flag) {
  // Looks after the last "=", unlike GetLineField, which goes by the first.
  const size_t eq = line.rfind('=');
  const size_t from = eq == std::string_view::npos ? 0 : eq + 1;
  return line.find(flag, from) != std::string_view::npos;
}

std::string GetLineKey(std::string_view line) {
  const size_t eq = line.find('=');
  // Fewer than three characters before the "=" are no key. Otherwise "D20240305101530=x" gives
  // "20240305101530", without the "D".
  if (eq == std::string_view::npos || eq + 1 <= 3) return {};
  if (line.front() == 'D') return std::string(line.substr(1, eq - 1));
  return std::string(line.substr(0, eq));
}

// A line whose key can't be read as a date gives 0, which EntryTime takes as no time at all.
double GetLineDate(std::string_view line) {
  try {
    return DateCodeToDateTime(GetLineKey(line), 0);
  } catch (...) {
    return 0;
  }
}

}  // namespace orv
