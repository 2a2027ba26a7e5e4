// Random sequences of saves of one file from several open copies: on two
// threads, one of them through a symlinked folder, with delayed saves, edits
// not saved yet, removals, closes and reopens, a full disk, retry ticks on a
// manual clock, flushes, a hold during which another thread rewrites the
// file, the file cut short from outside while it is open, copies whose saves
// cannot be merged (put beside the file), and bursts in which the threads
// really run at the same time.
//
// In some runs the file is a synced document: now and then a sync (on a
// thread of its own, the folder's saves held meanwhile) reads it as the
// folder sync does, repairs it when damaged, merges the service's version
// into a repaired one and sends it when changed; the file may be cut
// several times between two syncs. A line the service held when a cut took
// it is owed still: the syncs after the run bring it back.
//
// The file holds lines as the program's files do: elements of their own
// (<t0001 />), items of one tag in a list (<line>i0002</line>, as the lists
// of instruments, tunings or clips hold them), items with children of their
// own (<item><n>k0004</n><v1>e0005</v1></item>, as tunings or questions hold
// them) and the lines of one history day in one leaf ("history" >
// "D20230315", text "000012=d0003" lines). Copies edit items with children in
// place (copy c its child "v<c>", each edit a line "e0005@k0004" of its own)
// and move them.
//
// In some synced runs copies delete elements of their own as the program
// deletes items of a synced document: the element becomes a deletion
// marker, stamped now.
//
// In some runs the pages add the first items of lists the document does not
// hold yet, as a page does that finds a document's list missing: the lists
// live in the section "data", and the file starts without them (no file at
// all, an empty document, an empty "data", empty lists, or "data" holding
// other children only); pages then open it without writing it. Whatever two
// pages add, the file holds each list once: every reader finds the first.
//
// In some runs the program deletes what it wrote, as its own deletions do:
// the file while pages hold it open, the folder while they do, or the wipe,
// which closes the pages of the folder first; in a synced run the account's
// version on the service goes with it, as the wipe erases it there. In some
// synced runs a sync meets a full disk part-way: before it reads the file,
// after it, or after it sent the file and before it writes its record.
//
// Whatever happens, once there is room and the last flush has run:
// - every line a copy added (saved at once, later, or with the copy's next
//   save) is in the file, in a save put beside it (".unmerged") or in a
//   damaged original kept aside (".~bad"), unless a copy removed it or the
//   file was cut where it stood while no open copy held it;
// - every copy's last edit of an item with children is in that item, unless
//   a copy removed the item;
// - a line that a copy removed is not in the file, unless the file or an
//   open copy held it when the file was cut (a save can no longer tell the
//   cut from the removal), or saves that meet a newer file are put aside, or
//   a copy edited it (an edit outlives a removal it did not see);
// - an element a copy deleted by a marker is deleted in the file: the file
//   holds the marker and not the element, unless the rules above let a
//   removed line come back (an edit made after it outlives it, as it does a
//   removal), a cut took the marker, or an older copy put in place lacked
//   it;
// - a line the program deleted with the file or its folder is not in the
//   file, unless a page that held it when it was deleted asked for a save
//   since (a new write of what it holds, which may or may not bring it
//   back), or another program put a copy with it in place;
// - no save waits any more.
//
// A per-entry writer writes as a history does: it opens the file (repairing
// a damage), adds one line, saves and lets go of the file at once, so that
// every cut meets it released. What it wrote is never lost to a cut that it
// meets first: its repair merges back the last text the program wrote.
//
// In some runs another program puts a whole copy of the file in place now
// and then, as a file-sync tool or a copy from another computer does: a
// newer one (what the file holds, with a line of its own added and at times
// an element or item removed, which stays removed), or an older one (one of
// the file's earlier whole texts: the lines of a history day it lacks are
// still owed, as the program takes back what it wrote or read whole of a
// growing document; any other line of the file it lacks may be gone, as a
// newer file's removal would take it). In some runs the data folder is
// moved, a symlink left in its place, between two steps or between two
// entries of the per-entry writer.
//
// A fixed set of seeds runs here; ORV_SAVE_SIMULATION_SEEDS=N runs N seeds
// (and ORV_SAVE_SIMULATION_FIRST the first of them).
// ORV_SAVE_SIMULATION_WITHOUT switches parts off, a comma-separated list of
// "items", "children", "days", "removals", "unsaved", "cuts", "put-asides",
// "bursts", "syncs", "per-entry", "newer-copies", "older-copies",
// "folder-moves", "markers", "deletions", "full-disk-syncs", "first-items";
// ORV_SAVE_SIMULATION_VERBOSE traces what the file and each copy hold (a line
// the program deleted marked "(erased)").

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/FileQueries.h"
#include "foundation/Files.h"
#include "foundation/TagScanner.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;

// A thread that runs one task at a time for the caller, who either waits for
// it (Run) or goes on with work of its own meanwhile (Start, then Wait).
class TaskThread {
 public:
  TaskThread() : thread_([this] { Loop(); }) {}
  ~TaskThread() {
    {
      std::lock_guard guard(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void Run(std::function<void()> task) {
    Start(std::move(task));
    Wait();
  }
  void Start(std::function<void()> task) {
    std::lock_guard guard(lock_);
    task_ = std::move(task);
    wake_.notify_all();
  }
  void Wait() {
    std::unique_lock guard(lock_);
    wake_.wait(guard, [this] { return !task_; });
  }
  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Loop() {
    std::unique_lock guard(lock_);
    for (;;) {
      wake_.wait(guard, [this] { return stop_ || task_; });
      if (stop_) return;
      guard.unlock();
      task_();
      guard.lock();
      task_ = nullptr;
      wake_.notify_all();
    }
  }

  std::mutex lock_;
  std::condition_variable wake_;
  std::function<void()> task_;
  bool stop_ = false;
  std::thread thread_;
};

// The parts of the simulation that run; ORV_SAVE_SIMULATION_WITHOUT switches
// them off.
struct Parts {
  bool items = true;            // items of one tag
  bool children = true;         // items with children, edited in place and moved
  bool days = true;             // lines of a history day
  bool removals = true;         // copies remove lines
  bool unsaved = true;          // copies hold edits without a save armed
  bool cuts = true;             // the file is cut from outside
  bool put_asides = true;       // copies whose saves cannot be merged
  bool bursts = true;           // the threads run at the same time
  bool syncs = true;            // the file is a synced document
  bool per_entry = true;        // a writer opens the file for each line
  bool newer_copies = true;     // another program puts a newer copy in place
  bool older_copies = true;     // another program puts an older copy in place
  bool folder_moves = true;     // the data folder moves behind a symlink
  bool markers = true;          // synced copies delete by deletion markers
  bool deletions = true;        // the program deletes the file, its folder, or wipes it
  bool full_disk_syncs = true;  // a sync meets a full disk part-way
  bool first_items = true;      // the lists are missing at first, in "data"

  static Parts FromEnvironment() {
    Parts parts;
    const auto listed = [](const char* variable, const char* name) {
      const char* value = std::getenv(variable);
      const std::string list = value != nullptr ? std::string(",") + value + "," : std::string();
      return list.find(std::string(",") + name + ",") != std::string::npos;
    };
    const auto on = [&](const char* name) { return !listed("ORV_SAVE_SIMULATION_WITHOUT", name); };
    parts.items = on("items");
    parts.children = on("children");
    parts.days = on("days");
    parts.removals = on("removals");
    parts.unsaved = on("unsaved");
    parts.cuts = on("cuts");
    parts.put_asides = on("put-asides");
    parts.bursts = on("bursts");
    parts.syncs = on("syncs");
    parts.per_entry = on("per-entry");
    parts.newer_copies = on("newer-copies");
    parts.older_copies = on("older-copies");
    parts.folder_moves = on("folder-moves");
    parts.markers = on("markers");
    parts.deletions = on("deletions");
    parts.full_disk_syncs = on("full-disk-syncs");
    parts.first_items = on("first-items");
    return parts;
  }
};

// Lines are named by kind and a four-digit number, so that a name cut short
// never names another line: "t0001" an element of its own, "i0002" an item
// of the list, "d0003" a line of the history day, "k0004" an item with
// children and "e0005@k0004" an edit of it.
std::string LineName(char kind, int number) {
  std::string digits = std::to_string(number);
  return kind + std::string(4 - std::min<size_t>(4, digits.size()), '0') + digits;
}

// True when Text holds the item with children Name whole, with a child whose
// text is Edit when one is given.
bool HoldsItem(std::string_view text, const std::string& name, std::string_view edit) {
  const std::string head = "<n>" + name + "</n>";
  for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1)) {
    const size_t start = text.rfind("<item>", at);
    const size_t end = text.find("</item>", at);
    if (start == std::string_view::npos || end == std::string_view::npos) continue;
    if (edit.empty()) return true;
    const std::string_view item = text.substr(start, end - start);
    if (item.find(">" + std::string(edit) + "<") != std::string_view::npos) return true;
  }
  return false;
}

// How many elements Tag Text holds.
size_t ElementsIn(std::string_view text, std::string_view tag) {
  const std::string head = "<" + std::string(tag);
  size_t count = 0;
  for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1)) {
    const size_t after = at + head.size();
    if (after < text.size() && (text[after] == '>' || text[after] == ' ' || text[after] == '/'))
      ++count;
  }
  return count;
}

// True when Text holds the deletion marker of the element Line.
bool HoldsMarker(std::string_view text, const std::string& line) {
  const std::string head = "<" + line + " ";
  for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1)) {
    const size_t end = text.find('>', at);
    if (end == std::string_view::npos) return false;
    if (text.substr(at, end - at).find("trash=\"1\"") != std::string_view::npos) return true;
  }
  return false;
}

// True when Text holds Line whole, as a document writes it: an element
// closed, an item with its end tag, a day's line with its line break or the
// day's end tag after it.
bool Holds(std::string_view text, const std::string& line) {
  if (line[0] == 't') return text.find("<" + line + " />") != std::string_view::npos;
  if (line[0] == 'i') return text.find(">" + line + "</line>") != std::string_view::npos;
  if (line[0] == 'k') return HoldsItem(text, line, {});
  if (line[0] == 'e') return HoldsItem(text, line.substr(line.find('@') + 1), line.substr(0, 5));
  const std::string head = "=" + line;
  for (size_t at = text.find(head); at != std::string_view::npos; at = text.find(head, at + 1)) {
    const std::string_view rest = text.substr(at + head.size());
    if (rest.starts_with('\n') || rest.starts_with("\r\n") || rest.starts_with('<')) return true;
  }
  return false;
}

// A save merge of a document class that cannot bring two versions together:
// its saves onto a file that changed are put beside it.
std::string CannotMerge(const std::string&, TXMLNode&, const std::string&, const std::string&,
                        const TLostPlaces&) {
  return {};
}

// How a copy's change is stored.
enum class How { kSave, kLater, kUnsaved };

const char* HowText(How how) {
  switch (how) {
    case How::kSave:
      return " and saves";
    case How::kLater:
      return " and saves later";
    case How::kUnsaved:
      return " without saving yet";
  }
  return "";
}

// One open copy of the file, on the main thread or on the task thread.
struct Copy {
  std::string file_name;  // the path it is opened through
  bool on_task_thread = false;
  std::unique_ptr<TXmlFile> doc;
  bool edited = false;           // holds lines no save was asked for yet
  bool holds_cut_lines = false;  // held lines of the file when the file was cut
  // Lines the program deleted with the file while this copy held them: a
  // save it asks for writes them anew.
  std::set<std::string> held_when_deleted;
};

class SaveSimulation {
 public:
  SaveSimulation(const fs::path& folder, uint32_t seed, const Parts& parts)
      : folder_(folder),
        random_(seed),
        parts_(parts),
        sync_random_(seed + 0x5EED),
        copy_random_(seed + 0xC0B1),
        older_random_(seed + 0x01D),
        move_random_(seed + 0x30FE),
        marker_random_(seed + 0x7A54),
        deletion_random_(seed + 0xDE1E),
        full_sync_random_(seed + 0xF011),
        first_items_random_(seed + 0xF125) {
    fs::create_directories(folder_ / "real");
    fs::create_directory_symlink(folder_ / "real", folder_ / "link");
    file_ = (folder_ / "real" / "doc.xml").string();
    cuts_ = parts_.cuts && Pick(random_, 3) == 0;
    cannot_merge_ = parts_.put_asides && Pick(random_, 4) == 0;
    // Drawn apart, so that runs without syncs take the steps they took before.
    syncs_ = parts_.syncs && Pick(sync_random_, 3) == 0;
    // Drawn apart too, each part from a generator of its own, so that runs
    // without them take the steps they took before, and each takes the same
    // steps with the others on or off.
    outside_copies_ = Pick(copy_random_, 3) == 0 && (parts_.newer_copies || parts_.older_copies);
    folder_moves_ = Pick(move_random_, 3) == 0 && parts_.folder_moves;
    markers_ = syncs_ && parts_.markers && Pick(marker_random_, 2) == 0;
    deletions_ = parts_.deletions && Pick(deletion_random_, 3) == 0;
    full_disk_syncs_ = syncs_ && parts_.full_disk_syncs && Pick(full_sync_random_, 2) == 0;
    first_items_ = parts_.first_items && Pick(first_items_random_, 3) == 0;
    if (first_items_) lists_at_ = "data > ";
    Note(std::string("this run") + (cuts_ ? " cuts the file" : "") +
         (cannot_merge_ ? " has copies that cannot merge" : "") +
         (syncs_ ? " syncs the file" : "") +
         (outside_copies_ ? " has copies put in place from outside" : "") +
         (folder_moves_ ? " moves the data folder" : "") + (markers_ ? " deletes by markers" : "") +
         (deletions_ ? " deletes the file or its folder" : "") +
         (full_disk_syncs_ ? " syncs onto a full disk" : "") +
         (first_items_ ? " adds the first items of lists in \"data\"" : ""));
    CreateFile();
    copies_.push_back({file_, false, nullptr});
    copies_.push_back({(folder_ / "link" / "doc.xml").string(), false, nullptr});
    copies_.push_back({file_, true, nullptr});
    for (size_t c = 0; c < copies_.size(); ++c) Open(c, random_);
  }

  // Runs Steps random steps; answers an empty text, or what went wrong.
  std::string Run(int steps) {
    for (int step = 0; step < steps; ++step) {
      RandomStep();
      if (syncs_ && Pick(sync_random_, 8) == 0) Sync(true);
      OutsideStep();
      DeletionStep();
      if (verbose_) NoteWhatIsHeld();
    }
    Finish();
    return Verdict();
  }

  const std::string& Trace() const { return trace_; }

 private:
  static int Pick(std::mt19937& random, int count) {
    return std::uniform_int_distribution<int>(0, count - 1)(random);
  }

  void OnThreadOf(const Copy& copy, const std::function<void()>& task) {
    if (copy.on_task_thread && !task_thread_.IsCurrent()) {
      task_thread_.Run(task);
    } else {
      task();
    }
  }

  void Note(const std::string& text) {
    std::lock_guard guard(book_lock_);
    trace_ += text + "\n";
  }

  static std::string Who(size_t c) { return "copy " + std::to_string(c); }

  void CreateFile() {
    if (first_items_) {
      CreateFileWithoutLists();
      return;
    }
    auto doc = TXmlFile::CreateFromFile(file_, false);
    doc->AddChild("list");
    doc->AddChild("items");
    doc->AddChild("history");
    doc->Save("\t");
  }

  // The file as a document starts whose lists no page added yet.
  void CreateFileWithoutLists() {
    static constexpr const char* kStarts[] = {
        "",
        "<doc />",
        "<doc><data /></doc>",
        "<doc><data><list /><items /></data></doc>",
        "<doc><data><level>3</level><timed_logs><l>1</l></timed_logs></data></doc>",
    };
    const char* start = kStarts[static_cast<size_t>(
        Pick(first_items_random_, static_cast<int>(std::size(kStarts))))];
    Note(*start == 0 ? "the file is not there yet" : std::string("the file starts as ") + start);
    if (*start != 0) test::WriteBytes(file_, start);
  }

  // With ORV_SAVE_SIMULATION_VERBOSE set: which lines the file and each copy
  // hold after a step.
  void NoteWhatIsHeld() {
    const std::string text = ReadBytes(file_);
    std::string held = "  file:" + LinesIn(text);
    for (const char* tag : {"list", "items"}) {
      if (ElementsIn(text, tag) > 1) held += std::string(" (") + tag + " twice)";
    }
    for (size_t c = 0; c < copies_.size(); ++c) {
      Copy& copy = copies_[c];
      OnThreadOf(copy, [&] {
        held += "; " + Who(c) + ":";
        if (!copy.doc) {
          held += " closed";
          return;
        }
        held += LinesIn(copy.doc->FormatXml("\t"));
        if (copy.doc->PendingSave != 0) held += " (save pending)";
        if (copy.doc->SaveFailing()) held += " (save failing)";
      });
    }
    Note(held);
  }

  std::string LinesIn(std::string_view text) {
    std::lock_guard guard(book_lock_);
    std::string lines;
    for (const std::string& line : owed_) {
      if (Holds(text, line)) lines += " " + line;
    }
    for (const std::string& line : erased_) {
      if (Holds(text, line)) lines += " " + line + "(erased)";
    }
    return lines;
  }

  void RandomStep() {
    if (WritesOneEntry()) return;
    const size_t c = static_cast<size_t>(Pick(random_, static_cast<int>(copies_.size())));
    Copy& copy = copies_[c];
    switch (Pick(random_, 22)) {
      case 0:
      case 1:
      case 2:
      case 3:
        if (copy.doc) AddLine(c, How::kSave, random_);
        break;
      case 4:
      case 5:
        if (copy.doc) AddLine(c, How::kLater, random_);
        break;
      case 6:
      case 7:
        if (copy.doc) AddLine(c, parts_.unsaved ? How::kUnsaved : How::kSave, random_);
        break;
      case 8:
        if (copy.doc) RemoveLine(c, random_);
        break;
      case 9:
        if (copy.doc) {
          Close(c);
        } else {
          Open(c, random_);
        }
        break;
      case 10:
        SetDiskFull(!full_);
        break;
      case 11:
      case 12:
        Tick(100 + Pick(random_, 3000));
        break;
      case 13:
        Note("flush");
        FlushEverywhere();
        break;
      case 14:
        RewriteDuringAHold();
        break;
      case 15:
        if (cuts_) {
          CutTheFile();
          if (syncs_ && Pick(sync_random_, 2) == 0) CutAgainBeforeTheSync(c);
        } else if (copy.doc) {
          AddLine(c, How::kSave, random_);
        }
        break;
      case 16:
        if (parts_.bursts) RunAtTheSameTime();
        break;
      case 17:
        if (copy.doc) {
          Note(Who(c) + " saves");
          OnThreadOf(copy, [&] { Store(copy, How::kSave, random_); });
        }
        break;
      case 18:
      case 19:
      case 20:
        if (copy.doc) EditItem(c, PickHow(random_), random_);
        break;
      case 21:
        if (copy.doc) MoveItem(c, PickHow(random_), random_);
        break;
    }
  }

  How PickHow(std::mt19937& random) const {
    const int pick = Pick(random, 3);
    if (pick == 2) return parts_.unsaved ? How::kUnsaved : How::kSave;
    return pick == 0 ? How::kSave : How::kLater;
  }

  void Open(size_t c, std::mt19937& random) {
    Copy& copy = copies_[c];
    const bool cannot_merge = cannot_merge_ && Pick(random, 2) == 0;
    Note(Who(c) + " opens " + copy.file_name + (cannot_merge ? " and cannot merge" : ""));
    OnThreadOf(copy, [&] {
      copy.doc = OpenDocument(copy.file_name);
      NoteTheProgramReadTheFile(*copy.doc);
      // A damaged file whose original could not be kept aside opens
      // read-only: the page takes no change, so it stays closed here.
      if (copy.doc->ReadOnly) {
        Note("  it opens read-only and closes");
        copy.doc.reset();
        return;
      }
      if (cannot_merge) copy.doc->SetSaveMerge(CannotMerge);
      copy.edited = false;
      copy.holds_cut_lines = false;
      copy.held_when_deleted.clear();
    });
  }

  // Opens the file as a page does: a synced document as the program opens
  // one, repaired (and marked repaired) when damaged.
  std::unique_ptr<TXmlFile> OpenDocument(const std::string& name) const {
    // A page that adds the first items of its lists does not write the
    // document when it opens it.
    const bool create = !first_items_;
    if (!syncs_) return TXmlFile::CreateFromFile(name, create);
    auto doc = std::make_unique<TSyncFile>(TXmlFile::RootTagFromFileName(name));
    OpenRepairing(*doc, name, create, {}, "the page");
    return doc;
  }

  // A page closes: what it changed and what only it held is saved first.
  void Close(size_t c) {
    Copy& copy = copies_[c];
    Note(Who(c) + " closes");
    OnThreadOf(copy, [&] {
      if (copy.edited || copy.holds_cut_lines) {
        WritesAgain(copy);
        copy.doc->Save("\t");
      }
      copy.doc.reset();
    });
  }

  // Saves Copy's tree as How says; on the copy's thread.
  void Store(Copy& copy, How how, std::mt19937& random) {
    switch (how) {
      case How::kSave:
        WritesAgain(copy);
        copy.doc->Save("\t");
        copy.edited = false;
        break;
      case How::kLater:
        WritesAgain(copy);
        copy.doc->SaveLater(1 + Pick(random, 5));
        copy.edited = false;
        break;
      case How::kUnsaved:
        copy.edited = true;
        break;
    }
  }

  char PickKind(std::mt19937& random) {
    std::string kinds = "t";
    // The sync's merge of a repaired document pairs the items of a list by
    // their order, not by what they hold: synced runs keep to the others.
    if (parts_.items && !syncs_) kinds += 'i';
    if (parts_.children && !syncs_) kinds += 'k';
    if (parts_.days) kinds += 'd';
    return kinds[static_cast<size_t>(Pick(random, static_cast<int>(kinds.size())))];
  }

  // A new line, owed from now on.
  std::string NewLine(char kind) {
    std::lock_guard guard(book_lock_);
    const std::string line = LineName(kind, next_line_++);
    owed_.insert(line);
    return line;
  }

  // The list Tag ("list" or "items") of Doc, made when Create.
  TXMLNode* ListOf(TXMLNode& doc, const char* tag, bool create) const {
    return doc.FindNode(lists_at_ + tag, create);
  }

  void PutLine(TXMLNode& doc, const std::string& line) const {
    if (line[0] == 't') {
      doc.AddChild(line);
    } else if (line[0] == 'i') {
      ListOf(doc, "list", true)->AddChildWithText("line", line);
    } else if (line[0] == 'k') {
      ListOf(doc, "items", true)->AddChild("item")->AddChildWithText("n", line);
    } else {
      // As a history writes an entry: today's day, the time key, the text.
      const std::string stamp = FormatYMDHNS("");
      TXMLNode* day = doc.FindNode("history", true)->FindNode("D" + stamp.substr(0, 8), true);
      if (!day->GetText().empty()) day->AppendToText("\n");
      day->AppendToText(stamp.substr(8) + "=" + line);
    }
  }

  // The lines a copy may remove: its elements and list items (a history's
  // lines only grow).
  std::vector<std::string> RemovableLines(TXMLNode& doc) const {
    std::vector<std::string> lines;
    for (TXMLNode* child : doc) {
      if (child->Tag().size() == 5 && child->Tag()[0] == 't' && !child->IsTrash())
        lines.push_back(child->Tag());
    }
    if (TXMLNode* list = ListOf(doc, "list", false)) {
      for (TXMLNode* item : *list) lines.push_back(item->GetText());
    }
    const std::vector<std::string> names = ItemNames(doc);
    lines.insert(lines.end(), names.begin(), names.end());
    return lines;
  }

  // The items with children Doc holds, by their names; what a cut of the
  // file left of an item without its name is none.
  std::vector<std::string> ItemNames(TXMLNode& doc) const {
    std::vector<std::string> names;
    if (TXMLNode* items = ListOf(doc, "items", false)) {
      for (TXMLNode* item : *items) {
        const std::string name = item->GetPathText("n");
        if (name.size() == 5) names.push_back(name);
      }
    }
    return names;
  }

  TXMLNode* FindItem(TXMLNode& doc, const std::string& name) const {
    TXMLNode* items = ListOf(doc, "items", false);
    if (items == nullptr) return nullptr;
    for (TXMLNode* item : *items) {
      if (item->GetPathText("n") == name) return item;
    }
    return nullptr;
  }

  void Remove(TXMLNode& doc, const std::string& line) const {
    if (line[0] == 't') {
      doc.DeleteChildByTag(line);
      return;
    }
    if (line[0] == 'k') {
      FindItem(doc, line)->DeleteSelf();
      return;
    }
    TXMLNode* list = ListOf(doc, "list", false);
    for (int i = 0; i < list->Count(); ++i) {
      if (list->GetChild(i)->GetText() == line) {
        list->DeleteChild(i);
        return;
      }
    }
  }

  void AddLine(size_t c, How how, std::mt19937& random) {
    Copy& copy = copies_[c];
    const std::string line = NewLine(PickKind(random));
    Note(Who(c) + " adds " + line + HowText(how));
    OnThreadOf(copy, [&] {
      PutLine(*copy.doc, line);
      Store(copy, how, random);
    });
  }

  void RemoveLine(size_t c, std::mt19937& random) {
    if (!parts_.removals) return;
    Copy& copy = copies_[c];
    OnThreadOf(copy, [&] {
      const std::vector<std::string> lines = RemovableLines(*copy.doc);
      if (lines.empty()) return;
      const std::string line =
          lines[static_cast<size_t>(Pick(random, static_cast<int>(lines.size())))];
      const How how = Pick(random, 2) == 0 ? How::kSave : How::kLater;
      if (DeletesByMarker(line)) {
        Note(Who(c) + " deletes " + line + " by a marker" + HowText(how));
        copy.doc->FindNode(line, false)->MarkTrash(true);
        NoteMarked(line);
      } else {
        Note(Who(c) + " removes " + line + HowText(how));
        Remove(*copy.doc, line);
      }
      NoteRemoved(line);
      Store(copy, how, random);
    });
  }

  // In runs that delete by markers, an element is deleted by one at times,
  // drawn apart so that the runs without markers take the same steps.
  bool DeletesByMarker(const std::string& line) {
    if (!markers_ || line[0] != 't') return false;
    std::lock_guard guard(book_lock_);
    return Pick(marker_random_, 2) == 0;
  }

  void NoteMarked(const std::string& line) {
    std::lock_guard guard(book_lock_);
    marked_.insert(line);
  }

  void NoteRemoved(const std::string& line) {
    std::lock_guard guard(book_lock_);
    removed_.insert(line);
    // The edits of a removed item go with it.
    for (const auto& [copy_and_item, edit] : last_edits_) {
      if (copy_and_item.second == line) removed_.insert(edit);
    }
    // Where saves cannot be merged, a removal that meets a newer file is put
    // aside with the rest of its save: the file keeps the line. An edit that
    // did not see the removal keeps its item.
    if (!cannot_merge_ && !edited_items_.contains(line)) stay_removed_.insert(line);
  }

  // Copy C edits one of its items with children in place: its own child
  // "v<C>" takes a new text. Its earlier edit of the item is no longer owed.
  void EditItem(size_t c, How how, std::mt19937& random) {
    Copy& copy = copies_[c];
    OnThreadOf(copy, [&] {
      const std::vector<std::string> names = ItemNames(*copy.doc);
      if (names.empty()) return;
      const std::string& name =
          names[static_cast<size_t>(Pick(random, static_cast<int>(names.size())))];
      std::string edit;
      {
        std::lock_guard guard(book_lock_);
        edit = LineName('e', next_line_++);
        const std::string line = edit + "@" + name;
        owed_.insert(line);
        std::string& last = last_edits_[{c, name}];
        if (!last.empty()) removed_.insert(last);
        last = line;
        edited_items_.insert(name);
        stay_removed_.erase(name);
        trace_ += Who(c) + " edits " + name + " to " + edit + HowText(how) + "\n";
      }
      FindItem(*copy.doc, name)->FindNode("v" + std::to_string(c), true)->SetText(edit);
      Store(copy, how, random);
    });
  }

  // Copy C moves one of its items with children, unchanged.
  void MoveItem(size_t c, How how, std::mt19937& random) {
    Copy& copy = copies_[c];
    OnThreadOf(copy, [&] {
      const std::vector<std::string> names = ItemNames(*copy.doc);
      if (names.size() < 2) return;
      const std::string& name =
          names[static_cast<size_t>(Pick(random, static_cast<int>(names.size())))];
      TXMLNode* item = FindItem(*copy.doc, name);
      const int way = Pick(random, 3);
      Note(Who(c) + " moves " + name +
           (way == 0   ? " first"
            : way == 1 ? " up"
                       : " down") +
           HowText(how));
      if (way == 0) {
        item->MoveToFirst();
      } else if (way == 1) {
        item->MoveUp();
      } else {
        item->MoveDown();
      }
      Store(copy, how, random);
    });
  }

  void SetDiskFull(bool full) {
    Note(full ? "the disk is full" : "there is room");
    full_ = full;
    if (full) {
      limit_ = std::make_unique<test::FileSizeLimit>(16);
    } else {
      limit_.reset();
    }
  }

  // The program's ticks: the retry timer and each copy's delayed save.
  void Tick(int64_t ms) {
    Note("tick " + std::to_string(ms) + " ms");
    clock_.Advance(ms);
    RetryDueSaves();
    for (Copy& copy : copies_) {
      OnThreadOf(copy, [&] {
        if (copy.doc) copy.doc->SaveIfDue(false);
      });
    }
  }

  void FlushEverywhere() {
    task_thread_.Run([] { FlushPendingSaves(); });
    FlushPendingSaves();
  }

  // The main thread holds the folder while a third thread adds a line to
  // the file as a working copy that leaves nothing behind.
  void RewriteDuringAHold() {
    const std::string line = LineName(PickKind(random_), NextNumber());
    const bool merges = !(cannot_merge_ && Pick(random_, 2) == 0);
    Note("hold" + std::string(merges ? "" : " (its saves cannot be merged)") +
         "; another thread writes " + line);
    HoldSaves((folder_ / "real").string(), merges ? THeldSaveMerge() : CannotMerge);
    for (int i = Pick(random_, 3); i > 0; --i) RandomEditDuringTheHold();
    bool written = false;
    std::thread([&] {
      auto working = OpenDocument(file_);
      NoteTheProgramReadTheFile(*working);
      working->KeepsFailedSaves = false;
      PutLine(*working, line);
      written = working->Save("\t");
    }).join();
    if (written) {
      std::lock_guard guard(book_lock_);
      owed_.insert(line);
    }
    for (int i = Pick(random_, 3); i > 0; --i) RandomEditDuringTheHold();
    Note("release");
    ReleaseSaves();
  }

  int NextNumber() {
    std::lock_guard guard(book_lock_);
    return next_line_++;
  }

  void RandomEditDuringTheHold() {
    const size_t c = static_cast<size_t>(Pick(random_, static_cast<int>(copies_.size())));
    if (!copies_[c].doc) {
      Open(c, random_);
      return;
    }
    switch (Pick(random_, 8)) {
      case 0:
        Close(c);
        break;
      case 1:
        RemoveLine(c, random_);
        break;
      case 6:
        EditItem(c, PickHow(random_), random_);
        break;
      case 7:
        MoveItem(c, PickHow(random_), random_);
        break;
      case 2:
        AddLine(c, parts_.unsaved ? How::kUnsaved : How::kSave, random_);
        break;
      default:
        AddLine(c, Pick(random_, 2) == 0 ? How::kSave : How::kLater, random_);
        break;
    }
  }

  // A copy saves over the damage, and the file is cut again before the next
  // sync: as often in its sync record as anywhere.
  void CutAgainBeforeTheSync(size_t c) {
    Copy& copy = copies_[c];
    if (copy.doc) {
      Note(Who(c) + " saves");
      OnThreadOf(copy, [&] { Store(copy, How::kSave, random_); });
    }
    CutTheFile(Pick(sync_random_, 2) == 0);
  }

  // Something outside the program cuts the file short while it is open
  // (inside its sync record when In_the_record and it has one). What the cut
  // took is gone unless an open copy or the service holds it; what it left
  // readable stays owed.
  void CutTheFile(bool in_the_record = false) {
    if (CutMetByTheWriter(in_the_record)) return;
    const std::string before = ReadBytes(file_);
    if (before.size() < 2) return;
    size_t at = static_cast<size_t>(Pick(random_, static_cast<int>(before.size())));
    const size_t record = before.find("<sync>");
    if (in_the_record && record != std::string::npos) {
      const size_t close = before.find("</sync>", record);
      const size_t end = close == std::string::npos ? before.size() : close + 7;
      at = record + static_cast<size_t>(Pick(sync_random_, static_cast<int>(end - record)));
    }
    Note("the file is cut after " + std::to_string(at) + " of " + std::to_string(before.size()) +
         " bytes");
    fs::resize_file(file_, at);
    const std::string_view after = std::string_view(before).substr(0, at);
    std::vector<std::string> held(copies_.size());
    for (size_t c = 0; c < copies_.size(); ++c) {
      Copy& copy = copies_[c];
      OnThreadOf(copy, [&] {
        if (copy.doc) held[c] = copy.doc->FormatXml("\t");
      });
    }
    std::lock_guard guard(book_lock_);
    // A line no longer owed (an older copy put in place lacked it) may
    // still be held, be removed later and come back, as any other.
    std::set<std::string> lines = owed_;
    lines.insert(removed_.begin(), removed_.end());
    lines.insert(may_be_gone_.begin(), may_be_gone_.end());
    // A save can no longer tell a marker the cut took from an element never
    // deleted.
    for (const std::string& line : marked_) {
      if (HoldsMarker(before, line) && !HoldsMarker(after, line)) uncertain_.insert(line);
    }
    for (const std::string& line : lines) {
      if (Holds(before, line)) uncertain_.insert(line);
      // The file held it whole, if only within this step.
      if (Holds(before, line)) in_the_file_.insert(line);
      // The sync brings back what the service holds, a line removed here
      // since the last sync too.
      if (Holds(service_, line)) uncertain_.insert(line);
      for (size_t c = 0; c < copies_.size(); ++c) {
        if (Holds(held[c], line)) uncertain_.insert(line);
      }
      if (removed_.count(line) != 0 || !Holds(before, line) || Holds(after, line)) continue;
      std::string holders;
      for (size_t c = 0; c < copies_.size(); ++c) {
        if (!Holds(held[c], line)) continue;
        copies_[c].holds_cut_lines = true;
        holders += " " + std::to_string(c);
      }
      const bool on_service = Holds(service_, line);
      trace_ += "  the cut took " + line +
                (holders.empty() ? ", which no copy holds" : ", held by copy" + holders) +
                (on_service ? ", on the service" : "") + "\n";
      if (on_service) back_from_the_service_.insert(line);
      const bool kept_by_the_writer = writer_meets_cut_ && per_entry_lines_.contains(line);
      if (holders.empty() && !on_service && !kept_by_the_writer) owed_.erase(line);
    }
    CutBeforeTheTakeBack(before, held);
  }

  // A day line that an older copy put in place lacked, and that no read
  // took back yet, lives on in what the program last knew whole of the file;
  // a cut met first by a copy that does not repair the file (it saves what
  // it read) leaves it to the copies that hold it, the service, or the
  // per-entry writer, whose repair merges that text back.
  void CutBeforeTheTakeBack(const std::string& before, const std::vector<std::string>& held) {
    for (const std::string& line : std::exchange(awaiting_take_back_, {})) {
      if (!owed_.contains(line) || removed_.contains(line) || Holds(before, line)) continue;
      const bool held_by_a_copy =
          std::ranges::any_of(held, [&](const std::string& text) { return Holds(text, line); });
      if (held_by_a_copy || Holds(service_, line) || writer_meets_cut_) continue;
      trace_ += "  the cut met the file still lacking " + line + ", which no copy holds\n";
      owed_.erase(line);
    }
  }

  // The main thread's copies, the task thread's copy and, at times, a page
  // on a third thread change and save the file at the same time.
  void RunAtTheSameTime() {
    const int main_steps = 2 + Pick(random_, 4);
    const int task_steps = 2 + Pick(random_, 4);
    const bool third_page = Pick(random_, 2) == 0;
    std::mt19937 main_random(random_());
    std::mt19937 task_random(random_());
    std::mt19937 third_random(random_());
    Note("the threads run at the same time");
    task_thread_.Start([&] {
      for (int i = 0; i < task_steps; ++i) StepAtTheSameTime(true, task_random);
    });
    std::thread third;
    if (third_page) third = std::thread([&] { SaveAPageOnAnotherThread(third_random); });
    for (int i = 0; i < main_steps; ++i) StepAtTheSameTime(false, main_random);
    if (third.joinable()) third.join();
    task_thread_.Wait();
    Note("the threads take turns again");
  }

  void StepAtTheSameTime(bool task_side, std::mt19937& random) {
    std::vector<size_t> mine;
    for (size_t c = 0; c < copies_.size(); ++c) {
      if (copies_[c].on_task_thread == task_side) mine.push_back(c);
    }
    const size_t c = mine[static_cast<size_t>(Pick(random, static_cast<int>(mine.size())))];
    Copy& copy = copies_[c];
    if (!copy.doc) {
      Open(c, random);
      return;
    }
    switch (Pick(random, 11)) {
      case 0:
      case 1:
        AddLine(c, How::kSave, random);
        break;
      case 2:
        AddLine(c, How::kLater, random);
        break;
      case 3:
        AddLine(c, parts_.unsaved ? How::kUnsaved : How::kSave, random);
        break;
      case 4:
        RemoveLine(c, random);
        break;
      case 5:
        Close(c);
        break;
      case 6:
        if (!task_side) clock_.Advance(100 + Pick(random, 2000));
        RetryDueSaves();
        copy.doc->SaveIfDue(false);
        break;
      case 7:
        FlushPendingSaves();
        break;
      case 8:
        Note(Who(c) + " saves");
        Store(copy, How::kSave, random);
        break;
      case 9:
        EditItem(c, PickHow(random), random);
        break;
      case 10:
        MoveItem(c, PickHow(random), random);
        break;
    }
  }

  void SaveAPageOnAnotherThread(std::mt19937& random) {
    const std::string line = NewLine(PickKind(random));
    Note("a page on a third thread opens, adds " + line + ", saves and closes");
    auto page = OpenDocument(file_);
    NoteTheProgramReadTheFile(*page);
    if (page->ReadOnly) {
      // The damaged original could not be kept aside: the page takes no change.
      std::lock_guard guard(book_lock_);
      owed_.erase(line);
      trace_ += "  it opens read-only and adds nothing\n";
      return;
    }
    PutLine(*page, line);
    page->Save("\t");
  }

  // ---- The per-entry writer ----

  // At times the per-entry writer is the first to meet a cut: it opens the
  // file right after it. True when it did.
  bool CutMetByTheWriter(bool in_the_record) {
    if (!parts_.per_entry || full_ || writer_meets_cut_ || Pick(random_, 2) != 0) return false;
    writer_meets_cut_ = true;
    CutTheFile(in_the_record);
    writer_meets_cut_ = false;
    WriteEntryNow();
    return true;
  }

  // At times, instead of a random step, the per-entry writer adds a line:
  // true when it did.
  bool WritesOneEntry() {
    // While the disk is full its save waits in the list like any other.
    if (!parts_.per_entry || full_ || Pick(random_, 6) != 0) return false;
    WriteEntryNow();
    return true;
  }

  void WriteEntryNow() {
    if (folder_moves_ && Pick(move_random_, 4) == 0) MoveTheFolder();
    const std::string line = NewLine(parts_.days ? 'd' : 't');
    {
      std::lock_guard guard(book_lock_);
      per_entry_lines_.insert(line);
    }
    Note("the per-entry writer opens the file, adds " + line + ", saves and lets go");
    TXmlFile writer("doc");
    OpenRepairing(writer, file_, true, {}, {});
    NoteTheProgramReadTheFile(writer);
    PutLine(writer, line);
    writer.Save("\t");
  }

  // ---- Another program ----

  // Between two steps: at times another program puts a whole copy of the
  // file in place, or the data folder is moved.
  void OutsideStep() {
    NoteWholeText();
    if (outside_copies_ && Pick(copy_random_, 10) == 0) {
      // Drawn whichever kinds are on, so that either kind takes the same
      // steps with the other on or off.
      const bool older = Pick(copy_random_, 2) == 0;
      if (older && parts_.older_copies) {
        PutAnOlderCopyInPlace();
      } else if (!older && parts_.newer_copies) {
        PutANewerCopyInPlace();
      }
    }
    if (folder_moves_ && Pick(move_random_, 12) == 0) MoveTheFolder();
  }

  static bool ReadsWhole(const std::string& text, TXMLNode& doc) {
    return !text.empty() && doc.SetSource(text) && GetParseDropCount() == 0;
  }

  // An open, a per-entry write or a sync opened Doc: unless it took a save
  // that waits instead of the file, it read the file, and what another
  // program wrote into it is now known to the program (other steps may read
  // it too; these surely do).
  void NoteTheProgramReadTheFile(const TXmlFile& doc) {
    if (doc.SaveFailing() || doc.PendingSave != 0) return;
    std::lock_guard guard(book_lock_);
    unread_outside_lines_.clear();
  }

  // Keeps the file's text when it reads whole (the earlier texts an older
  // copy may be), and the lines it held.
  void NoteWholeText() {
    const std::string text = ReadBytes(file_);
    TXMLNode doc("doc");
    if (!ReadsWhole(text, doc)) return;
    if (whole_texts_.empty() || whole_texts_.back() != text) whole_texts_.push_back(text);
    if (whole_texts_.size() > 8) whole_texts_.erase(whole_texts_.begin());
    std::lock_guard guard(book_lock_);
    for (const std::string& line : owed_) {
      if (Holds(text, line)) in_the_file_.insert(line);
    }
    std::erase_if(awaiting_take_back_, [&](const std::string& line) { return Holds(text, line); });
  }

  // Another program writes Text as the file: a file put in place of it
  // (room for it made meanwhile when the disk is full: it is another
  // program's).
  void WriteFromOutside(const std::string& text) {
    const bool full = full_;
    limit_.reset();
    const fs::path written = folder_ / "from_outside.xml";
    test::WriteBytes(written, text);
    fs::rename(written, file_);
    if (full) limit_ = std::make_unique<test::FileSizeLimit>(16);
  }

  // A newer whole copy, as from another computer: what the file holds, with
  // a line of its own and at times without an element or item of it.
  void PutANewerCopyInPlace() {
    TXMLNode copy("doc");
    if (!ReadsWhole(ReadBytes(file_), copy)) return;
    const std::string line = NewLine(PickKind(copy_random_));
    std::string removed;
    const std::vector<std::string> removable = RemovableLines(copy);
    if (parts_.removals && !removable.empty() && Pick(copy_random_, 2) == 0) {
      removed =
          removable[static_cast<size_t>(Pick(copy_random_, static_cast<int>(removable.size())))];
      Remove(copy, removed);
      NoteRemoved(removed);
    }
    PutLine(copy, line);
    if (line[0] == 'd') {
      std::lock_guard guard(book_lock_);
      unread_outside_lines_.insert(line);
    }
    Note("another program puts a newer copy in place, with " + line +
         (removed.empty() ? std::string() : " and without " + removed));
    WriteFromOutside(copy.FormatXml("\t"));
  }

  // An older whole copy, as a file-sync tool puts back: one of the file's
  // earlier whole texts other than what it holds.
  void PutAnOlderCopyInPlace() {
    const std::string now = ReadBytes(file_);
    std::vector<std::string> older;
    for (const std::string& text : whole_texts_) {
      if (text != now) older.push_back(text);
    }
    if (older.empty()) return;
    const std::string& copy =
        older[static_cast<size_t>(Pick(older_random_, static_cast<int>(older.size())))];
    Note("another program puts an older copy in place");
    {
      std::lock_guard guard(book_lock_);
      // What was removed since may be back, whether or not it is still owed.
      for (const std::string& line : removed_) {
        if (Holds(copy, line)) uncertain_.insert(line);
      }
      for (const std::string& line : marked_) {
        if (!HoldsMarker(copy, line)) uncertain_.insert(line);
      }
      std::erase_if(erased_, [&](const std::string& line) { return Holds(copy, line); });
      for (const std::string& line : std::set<std::string>(owed_)) {
        if (Holds(copy, line)) continue;
        // A history day's line is taken back, unless only another program
        // ever wrote it and no read of the program's met it before; any
        // other line the file held is gone as a newer file's removal takes
        // it.
        if (line[0] == 'd' && unread_outside_lines_.contains(line)) {
          trace_ += "  the copy lacks " + line + ", which the program never read\n";
          owed_.erase(line);
          continue;
        }
        if (line[0] == 'd') {
          awaiting_take_back_.insert(line);
          continue;
        }
        if (!(in_the_file_.contains(line) || Holds(now, line))) continue;
        trace_ += "  the copy lacks " + line + ", which may be gone\n";
        owed_.erase(line);
        may_be_gone_.insert(line);
      }
    }
    WriteFromOutside(copy);
  }

  // The data folder is moved, a symlink left in its place, as a learner who
  // moves it to another disk does: every path the copies use still leads to
  // the file.
  void MoveTheFolder() {
    const fs::path place = folder_ / "real";
    const fs::path moved = folder_ / ("moved" + std::to_string(++folders_moved_));
    Note("the data folder is moved to " + moved.filename().string() +
         ", a symlink left in its place");
    fs::rename(fs::canonical(place), moved);
    if (fs::is_symlink(fs::symlink_status(place))) fs::remove(place);
    fs::create_directory_symlink(moved, place);
  }

  // ---- The end of a run ----

  void Finish() {
    Note("finish: room, flush, the copies close, flush");
    SetDiskFull(false);
    FlushEverywhere();
    for (size_t c = 0; c < copies_.size(); ++c) {
      if (copies_[c].doc) Close(c);
    }
    FlushEverywhere();
    // What another program put in place last is read once more, as the
    // learner's next answer does: that read takes back what it lacks.
    if (outside_copies_) SaveAPageOnAnotherThread(random_);
    // A damaged file is repaired by the first, and sent by the second.
    if (syncs_) {
      Sync(false);
      Sync(false);
    }
  }

  // ---- The sync of a synced document ------------------------------------

  // A sync runs on a thread of its own while the folder's saves are held.
  // In runs that sync onto a full disk, one that May_fill it fills it at
  // times part-way.
  void Sync(bool may_fill) {
    full_at_ = may_fill && full_disk_syncs_ && !full_ && Pick(full_sync_random_, 3) == 0
                   ? static_cast<SyncPoint>(Pick(full_sync_random_, 3))
                   : SyncPoint::kNever;
    Note("sync");
    HoldSaves((folder_ / "real").string(), THeldSaveMerge());
    std::thread([this] { SyncTheFile(); }).join();
    ReleaseSaves();
  }

  // As the folder sync treats one document, the service holding no version
  // but the ones sent from here: a document marked repaired before the run
  // gets its service version again and merges it in; one found damaged now
  // is repaired and not sent; one changed since it was last synced is sent.
  void SyncTheFile() {
    const std::string record = GetTagText(ReadBytes(file_), "sync", "");
    const bool asked_again = !GetTagText(record, "repaired", "").empty() && !service_.empty();
    TSyncFile doc(TXmlFile::RootTagFromFileName(file_));
    doc.KeepsFailedSaves = false;
    FillsTheDiskAt(SyncPoint::kBeforeTheRead);
    const bool damaged = !OpenRepairing(doc, file_, true, {}, {}, true).empty();
    NoteTheProgramReadTheFile(doc);
    if (doc.ReadOnly) return;
    FillsTheDiskAt(SyncPoint::kAfterTheRead);
    if (damaged) {
      Note("  the sync finds the file damaged");
      if (asked_again && MergeService(doc)) doc.MarkMergedWith(ServiceCode());
      return;
    }
    const bool repaired = doc.IsRepaired();
    const bool changed = doc.IsChanged();
    if (asked_again) {
      if (MergeService(doc)) Send(doc);
    } else if (changed) {
      Send(doc);
    } else if (repaired) {
      doc.MarkSynced(ServiceCode());
    }
  }

  bool MergeService(TSyncFile& doc) {
    TSyncFile remote(doc.Tag());
    remote.SetSource(service_);
    if (!doc.Merge(&remote) || doc.GetMergedText().empty()) return false;
    Note("  the sync merges the service's version in");
    // A merge of two versions cannot tell a line removed here since (the
    // record of the last sync not written) from one the damage took.
    {
      std::lock_guard guard(book_lock_);
      for (const std::string& line : owed_) {
        if (Holds(service_, line)) uncertain_.insert(line);
      }
      for (const std::string& line : removed_) {
        if (Holds(service_, line)) uncertain_.insert(line);
      }
    }
    doc.SetSourceKeepingBase(doc.GetMergedText());
    return true;
  }

  void Send(TSyncFile& doc) {
    TXMLNode copy(doc.Tag());
    copy.SetSource(doc.GetSource());
    copy.DeleteChildByTag("sync");
    {
      std::lock_guard guard(book_lock_);
      service_ = copy.GetSource();
      ++service_version_;
    }
    Note("  the sync sends the file");
    FillsTheDiskAt(SyncPoint::kBeforeTheRecord);
    doc.MarkSynced(ServiceCode());
  }

  // Where a sync meets the full disk.
  enum class SyncPoint { kBeforeTheRead, kAfterTheRead, kBeforeTheRecord, kNever };

  void FillsTheDiskAt(SyncPoint point) {
    if (point != full_at_) return;
    Note("  the disk fills");
    SetDiskFull(true);
  }

  // ---- The program's own deletions --------------------------------------

  // Between two steps, at times: the program deletes the file while pages
  // hold it open, or its folder, or wipes the folder with its pages closed.
  void DeletionStep() {
    if (!deletions_ || Pick(deletion_random_, 15) != 0) return;
    const int way = Pick(deletion_random_, 4);
    if (way == 3) {
      Note("the wipe closes the pages");
      for (size_t c = 0; c < copies_.size(); ++c) {
        if (copies_[c].doc) Close(c);
      }
    }
    NoteWhatTheDeletionTakes();
    NoteWhatWaits();
    const std::string folder = fs::canonical(folder_ / "real").string();
    switch (way) {
      case 0:
        Note("the program deletes the file");
        DeleteFileIfExists(file_);
        break;
      case 1:
      case 3:
        Note("the program deletes the folder with everything below it");
        EXPECT_FALSE(DeleteFolderTree(folder));
        fs::create_directories(folder);
        break;
      case 2:
        Note("the program deletes the folder's files and the folder");
        DeleteFolder(folder);
        fs::create_directories(folder);
        break;
    }
  }

  // The deletion about to be made takes every line owed, and what the
  // service held. A line an open copy holds may come back when that copy
  // saves again: its save is a new write of what it holds, merged with a
  // file written there since as with any file it did not read.
  void NoteWhatTheDeletionTakes() {
    std::vector<std::string> held(copies_.size());
    std::vector<bool> due(copies_.size());
    for (size_t c = 0; c < copies_.size(); ++c) {
      Copy& copy = copies_[c];
      OnThreadOf(copy, [&] {
        if (copy.doc) held[c] = copy.doc->FormatXml("\t");
        due[c] = copy.doc && copy.doc->PendingSave != 0;
      });
    }
    const bool waits = !FailingSaves().empty();
    std::lock_guard guard(book_lock_);
    for (const std::string& line : owed_) {
      std::string& how = deleted_how_[line];
      how = waits ? "a save waited" : "";
      for (size_t c = 0; c < copies_.size(); ++c) {
        if (!copies_[c].doc || !Holds(held[c], line)) continue;
        copies_[c].held_when_deleted.insert(line);
        if (due[c]) how += (how.empty() ? "" : ", ") + Who(c) + "'s save was due later";
      }
    }
    erased_.insert(owed_.begin(), owed_.end());
    owed_.clear();
    // A line removed before may come back with a page that held it, and the
    // markers of deleted elements went with the file.
    for (const std::string& line : removed_) {
      for (size_t c = 0; c < copies_.size(); ++c) {
        if (copies_[c].doc && Holds(held[c], line)) uncertain_.insert(line);
      }
    }
    marked_.clear();
    if (syncs_) {
      service_.clear();
      back_from_the_service_.clear();
    }
    whole_texts_.clear();
    awaiting_take_back_.clear();
  }

  // What a deletion meets besides the file: whether it is on disk, the
  // saves that wait in the list and the copies' delayed saves.
  void NoteWhatWaits() {
    std::string waits = fs::exists(file_) ? "" : " the file is not on disk;";
    if (!FailingSaves().empty()) waits += " a save waits in the list;";
    for (size_t c = 0; c < copies_.size(); ++c) {
      Copy& copy = copies_[c];
      OnThreadOf(copy, [&] {
        if (copy.doc && copy.doc->PendingSave != 0) waits += " " + Who(c) + "'s save is due later;";
      });
    }
    if (!waits.empty()) Note(" " + waits);
  }

  // Copy asks for a save: what it holds is written anew, also lines the
  // program deleted with the file while it held them.
  void WritesAgain(Copy& copy) {
    if (copy.held_when_deleted.empty()) return;
    const std::string held = copy.doc->FormatXml("\t");
    std::lock_guard guard(book_lock_);
    for (const std::string& line : std::exchange(copy.held_when_deleted, {})) {
      if (Holds(held, line)) erased_.erase(line);
    }
  }

  std::string ServiceCode() const { return "U@" + std::to_string(service_version_) + "#doc.xml"; }

  // What the file and what was kept beside it hold.
  std::string KeptText() const {
    std::string kept = ReadBytes(file_);
    for (const auto& entry : fs::directory_iterator(folder_ / "real")) {
      const std::string name = entry.path().filename().string();
      if (name.find(".unmerged") != std::string::npos || name.find(".~bad") != std::string::npos)
        kept += ReadBytes(entry.path());
    }
    return kept;
  }

  std::string Verdict() const {
    const std::string kept = KeptText();
    std::string lost;
    for (const std::string& line : owed_) {
      if (removed_.count(line) == 0 && !Holds(kept, line)) lost += line + " ";
    }
    const std::string text = ReadBytes(file_);
    std::string back;
    std::string no_marker;
    for (const std::string& line : stay_removed_) {
      if (uncertain_.count(line) != 0) continue;
      if (Holds(text, line)) back += line + " ";
      if (marked_.contains(line) && !HoldsMarker(text, line)) no_marker += line + " ";
    }
    // What the syncs after the run settle: the service holds what the file
    // holds, and the file holds again what a cut took from it while the
    // service held it.
    std::string not_sent;
    for (const std::string& line : owed_) {
      if (!syncs_ || removed_.count(line) != 0) continue;
      if (Holds(text, line) && !Holds(service_, line)) not_sent += line + " ";
      if (back_from_the_service_.count(line) != 0 && !Holds(text, line) && Holds(kept, line))
        lost += line + " ";
    }
    std::string deleted_back;
    for (const std::string& line : erased_) {
      if (!Holds(text, line)) continue;
      const std::string& how = deleted_how_.at(line);
      deleted_back += line + (how.empty() ? "" : " (" + how + ")") + " ";
    }
    // Every reader finds the first of a list: a second one hides its items.
    std::string twice;
    for (const char* tag : {"list", "items"}) {
      if (ElementsIn(text, tag) > 1) twice += std::string(tag) + " ";
    }
    std::string verdict;
    if (!twice.empty()) verdict += "a list written twice: " + twice;
    if (!lost.empty()) verdict += "lost: " + lost;
    if (!deleted_back.empty()) verdict += "deleted by the program but back: " + deleted_back;
    if (!not_sent.empty()) verdict += "not on the service: " + not_sent;
    if (!back.empty()) verdict += "removed but back: " + back;
    if (!no_marker.empty()) verdict += "deleted without its marker: " + no_marker;
    if (!FailingSaves().empty()) verdict += "(saves still waiting)";
    return verdict;
  }

  const bool verbose_ = std::getenv("ORV_SAVE_SIMULATION_VERBOSE") != nullptr;
  fs::path folder_;
  std::mt19937 random_;
  Parts parts_;
  bool cuts_ = false;
  bool cannot_merge_ = false;
  std::mt19937 sync_random_;
  bool syncs_ = false;
  std::mt19937 copy_random_;
  std::mt19937 older_random_;
  std::mt19937 move_random_;
  bool outside_copies_ = false;
  bool folder_moves_ = false;
  int folders_moved_ = 0;
  std::mt19937 marker_random_;
  bool markers_ = false;
  std::mt19937 deletion_random_;
  bool deletions_ = false;
  std::mt19937 full_sync_random_;
  bool full_disk_syncs_ = false;
  SyncPoint full_at_ = SyncPoint::kNever;
  std::mt19937 first_items_random_;
  bool first_items_ = false;
  // Where the lists are: "data > " in runs that add their first items.
  std::string lists_at_;
  // The file's last whole texts, oldest first.
  std::vector<std::string> whole_texts_;
  // What the service holds: the text last sent, and its version.
  std::string service_;
  int service_version_ = 0;
  std::string file_;
  std::vector<Copy> copies_;
  TaskThread task_thread_;
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
  std::unique_ptr<test::FileSizeLimit> limit_;
  bool full_ = false;
  // Guards what follows: the threads of a burst note what they do.
  std::mutex book_lock_;
  int next_line_ = 0;
  std::set<std::string> owed_;
  std::set<std::string> removed_;
  std::set<std::string> stay_removed_;
  // Elements deleted by a marker.
  std::set<std::string> marked_;
  // Each copy's last edit of each item with children, and the items edited.
  std::map<std::pair<size_t, std::string>, std::string> last_edits_;
  std::set<std::string> edited_items_;
  // Lines the file or an open copy held when the file was cut: a save may
  // no longer tell their removal from the cut.
  std::set<std::string> uncertain_;
  // Lines a cut took while the service held them.
  std::set<std::string> back_from_the_service_;
  // Lines the program deleted with the file or its folder, which must not
  // come back unless a copy that held them then saves again.
  std::set<std::string> erased_;
  // What waited to be written when each of them was deleted.
  std::map<std::string, std::string> deleted_how_;
  // Lines the per-entry writer wrote: a cut it meets first never takes them.
  std::set<std::string> per_entry_lines_;
  bool writer_meets_cut_ = false;  // set while a cut is made that it meets first
  // Lines a whole text of the file held.
  std::set<std::string> in_the_file_;
  // Day lines another program wrote that no read of the program surely met.
  std::set<std::string> unread_outside_lines_;
  // Lines an older copy put in place lacked, no longer owed.
  std::set<std::string> may_be_gone_;
  // Day lines an older copy put in place lacked, that the file has not held
  // again since: the next read takes them back.
  std::set<std::string> awaiting_take_back_;
  std::string trace_;
};

uint32_t SettingOr(const char* name, uint32_t fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0'
             ? static_cast<uint32_t>(std::strtoul(value, nullptr, 10))
             : fallback;
}

class SaveSimulationTest : public test::FileTest {};

// The run of Seed in a folder of its own under Folder: empty when every line
// stands as it should, else the verdict and what the run did.
std::string FailureOfRun(const fs::path& folder, uint32_t seed, const Parts& parts) {
  const fs::path own = folder / ("seed" + std::to_string(seed));
  std::string failure;
  {
    SaveSimulation simulation(own, seed, parts);
    const std::string verdict = simulation.Run(60);
    if (!verdict.empty()) failure = verdict + "\n" + simulation.Trace();
  }
  fs::remove_all(own);
  return failure;
}

TEST_F(SaveSimulationTest, NoSavedLineIsLostAndNoRemovedLineComesBack) {
  const Parts parts = Parts::FromEnvironment();
  const uint32_t first = SettingOr("ORV_SAVE_SIMULATION_FIRST", 1);
  const uint32_t seeds = SettingOr("ORV_SAVE_SIMULATION_SEEDS", 40);
  // Every failing seed is told, so that a run over many tells them all.
  for (uint32_t seed = first; seed < first + seeds; ++seed) {
    const std::string failure = FailureOfRun(folder_, seed, parts);
    EXPECT_EQ(failure, "") << "seed " << seed;
  }
}

// Seeds whose runs once lost lines: a copy that a waiting save left, while
// its file stood cut on a full disk, read the cut file and saved over the
// lines the cut took, the sync then sent that without them. And one that
// brought a removed line back (3510): an item with children added and
// removed on a full disk, across a close and a reopen, was taken for an
// item of the file a second cut took, so a closed copy's waiting tree
// brought it back.
TEST_F(SaveSimulationTest, TheRunsThatOnceLostLinesLoseNone) {
  // As they ran then: with no other program's copies, no folder moves and
  // no deletions of the program's.
  Parts parts = Parts::FromEnvironment();
  parts.newer_copies = false;
  parts.older_copies = false;
  parts.folder_moves = false;
  parts.deletions = false;
  parts.first_items = false;
  for (const uint32_t seed : {1423u, 3510u, 3798u, 5286u, 6193u, 7772u, 9063u}) {
    EXPECT_EQ(FailureOfRun(folder_, seed, parts), "") << "seed " << seed;
  }
}

// Seeds whose runs with the program's deletions once lost a line or brought
// an erased one back: the sync's hold wrote a page's tree again after its
// file was deleted (786); a page named the file by its path from before a
// folder move that an earlier deletion forgot, and its delayed save stayed
// (202, 1428, 1463); the folder moved unseen and was deleted at its new
// place, and the record of the file under its old key gave the erased lines
// back to the next file there (225, 465); day lines were lost to an older
// copy put back after the wipe (27, 1367); the removal of the oldest kept
// copy of a damaged file counted as a deletion, so a file whose folder had
// moved was no longer found again and lines a cut took were lost (2391,
// 5540).
TEST_F(SaveSimulationTest, TheRunsWithDeletionsThatOnceLostLinesLoseNone) {
  Parts parts = Parts::FromEnvironment();
  parts.deletions = true;
  parts.first_items = false;
  for (const uint32_t seed : {27u, 202u, 225u, 465u, 786u, 1367u, 1428u, 1463u, 2391u, 5540u}) {
    EXPECT_EQ(FailureOfRun(folder_, seed, parts), "") << "seed " << seed;
  }
}

// Seeds whose runs once lost day lines to an older copy put in place: a
// copy whose saves cannot be merged had read the very text that came back,
// took the file for unchanged since and wrote its tree over the lines
// written in between.
TEST_F(SaveSimulationTest, TheRunsThatOnceLostLinesToAnOlderCopyLoseNone) {
  // As they ran then: with older copies, no folder moves and no deletions
  // of the program's.
  Parts parts = Parts::FromEnvironment();
  parts.older_copies = true;
  parts.folder_moves = false;
  parts.deletions = false;
  parts.first_items = false;
  for (const uint32_t seed : {289u, 669u}) {
    EXPECT_EQ(FailureOfRun(folder_, seed, parts), "") << "seed " << seed;
  }
}

}  // namespace
}  // namespace orv
