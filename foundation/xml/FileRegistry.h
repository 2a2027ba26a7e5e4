#pragma once

// What this process knows of each file it read or wrote: its last whole
// text, the damages saves met of it, whether a synced document read it and
// the count of the saves it holds (XmlFile.h, DamagedFiles.h). One record a
// file, under the canonical path of the file (symlinks resolved, "." and
// ".." gone), made once for each file operation and looked up directly.
// A file whose folder moved and left a symlink in its place is found again
// under its old key through the name it was last named by, or through the
// move already found of a folder on its way, once the old key is found to
// lead to the same file, or to none any more, and no deletion came since
// the record was last noted (the move may not have been found before it).
//
// What the program deletes it forgets: the deletion helpers (Files.h,
// FileQueries.h) tell ForgetDeletedFiles of every folder and
// ForgetDeletedFile of every file they remove (or find not there), from any
// thread and under any lock; the records at and below them are dropped the
// next time the registry's lock is taken, at a cost of what lies below them,
// and the saves that wait to write files there are dropped with them
// (XmlFile.cpp).

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace orv {

// A text of a file, held once and never changed: shared by the documents
// that read or wrote it and by what the registry knows of the file.
using TFileText = std::shared_ptr<const std::string>;

// Text as a file's text is kept: without spare capacity, since it is kept
// long.
TFileText MakeFileText(std::string text);

// The path that names the file whatever way it was reached: symlinks of the
// part that exists resolved, "." and ".." gone.
std::string CanonicalPath(const std::string& file_name);

// A damaged text of a file that a save met and read what it could of. A
// copy that read the file before (its base older than Stamp) merges as if
// what the damage took had gone from its base too: the file lost that by
// no change of anyone's.
struct TMetDamage {
  uint64_t stamp = 0;
  std::string text;
  // What the file held before, as far as known: only that can the damage
  // have taken. Null when not known.
  TFileText before;
};

// What is known of one file. The registry alone writes it; others read it
// under the registry's lock.
struct TKnownFile {
  // How many damages of one file are remembered.
  static constexpr size_t kDamagesKept = 16;
  // How many spellings of its path, other than its key, a file is found by.
  static constexpr size_t kNamesKept = 8;

  // The spellings of its path other than its canonical path that the file
  // was reached by (the latest last), by which it is found again when a
  // folder on its way moved.
  std::vector<std::string> names;
  // The last whole text a save wrote or a copy read: what a damage of the
  // file met later took is merged back from it. A damage never changes it.
  // Null when none is known.
  TFileText whole;
  // The text the file held when a save last wrote it, met a damage of it or
  // found it written from outside: what a damage met next may have taken.
  // Null while it is not known.
  TFileText known;
  // How many times a save wrote the file: a read of it that a write
  // overtook is no longer its last whole text.
  uint64_t writes = 0;
  // The damaged texts saves met, oldest first.
  std::vector<TMetDamage> damages;
  // The latest save count whose tree the file holds.
  uint64_t written_at = 0;
  // The texts of the file are remembered: it lies in the learner's data
  // folder (not among the program's own files).
  bool remembers_texts = false;
  // A save wrote the file or a copy read it whole since its latest damage
  // met: the same damaged text met again is a new damage.
  bool sound_since_damage = false;
  // A synced document read or saved the file.
  bool synced = false;
  // How many deletions the registry had met when the record was last noted:
  // a record found again under the key its file had before a folder on its
  // way moved is taken only when none came since, as the folder may have
  // moved unseen and been deleted at its new place.
  uint64_t seen_at_deletion = 0;

  bool RemembersTexts() const { return remembers_texts; }
};

// The records of the files, by canonical path, in path order, so that what
// lies below a folder is found without a walk over the others. The registry
// is its own lock (recursive): every use of it, and of what it answers,
// runs under it. Its outermost taking first forgets what the program
// deleted since and tells OnDeleted. NoteDeleted alone needs no lock.
class TFileRegistry {
 public:
  // Deleted: the paths; Only_files: each was a file (nothing lay below it).
  using TDeletedHandler =
      std::function<void(const std::vector<std::string>& deleted, bool only_files)>;

  void lock();
  void unlock();
  // Told, under the lock, of the paths the program deleted, each also as it
  // was named before a folder on its way moved, once their records are
  // gone: the saves that wait to write at or below them go too.
  void SetDeletedHandler(TDeletedHandler handler);

  // The record of the file at Path (named Name when known), found again
  // under its old key when a folder on its way moved; nil when none. Valid
  // while the lock is held and no other member changes the records.
  const TKnownFile* Find(const std::string& path, std::string_view name = {});
  // True when the texts of the file at Path are remembered.
  bool IsRemembered(const std::string& path) const;
  // The stamp of the latest damage met of any file: a base read or written
  // now is older than every damage met later.
  uint64_t DamageStamp() const { return damage_stamp_; }

  // A save wrote Written, sound, to the file at Path, named Name.
  void NoteWritten(const std::string& path, const std::string& name, const TFileText& written);
  // The file at Path now holds the trees of saves up to Count.
  void NoteWrittenAt(const std::string& path, uint64_t count);
  // A copy read Text whole from the file at Path, named Name, and no save
  // wrote the file since: its last whole text. Answers the text the file is
  // remembered by (Text, or the remembered one when equal).
  TFileText NoteWholeRead(const std::string& path, const std::string& name, TFileText text);
  // A copy read Text, sound, from the file at Path, without the lock: a text
  // other than the one known leaves the file's text unknown, not stale.
  void NoteSoundRead(const std::string& path, const std::string& name, const std::string& text);
  // A save found Now, sound, in the file at Path, other than the text known:
  // it was written from outside. It becomes what a damage may take next, and
  // the last whole text: Whole when given (Now with lines taken back), else
  // Now unless Lacks (it lacks lines that could not be taken back).
  void NoteFoundFromOutside(const std::string& path, TFileText now, TFileText whole, bool lacks);
  // Remembers Damaged, what the file at Path, named Name, held when a save
  // met it. Answers what the file held before that damage, as far as known
  // (null when not): not when Damaged was read without the lock
  // (Read_locked false), since a save may have written the file after it.
  TFileText NoteDamageMet(const std::string& path, const std::string& name,
                          const std::string& damaged, bool read_locked);
  // A synced document read or saved the file at Path, named Name.
  void MarkSynced(const std::string& path, std::string_view name);
  // What is known of the file keyed From now belongs to the file keyed To:
  // a folder on its way moved and left a symlink in its place.
  void Move(const std::string& from, const std::string& to);
  // Forgets the remembered texts of every file (the end of the program).
  void ForgetWholeTexts();
  // Forgets the remembered texts of the files not below Folder (with its
  // trailing '/'); none when empty.
  void RememberTextsOnlyIn(const std::string& folder);

  // What is known of the file or folder at Path (its canonical path, found
  // before the deletion) is to be forgotten; Deleted when the program
  // deleted it, not only writes a new file there; File when it was a file,
  // or nothing (no folder) was there. Any thread, any lock held.
  void NoteDeleted(std::string path, bool deleted, bool file = false);

 private:
  using Files = std::map<std::string, TKnownFile, std::less<>>;
  // A folder that moved, each with its trailing '/'.
  struct FolderMove {
    std::string from;
    std::string to;
  };

  // The record of the file at Path (named Name when known), made when there
  // is none.
  Files::iterator NoteAt(const std::string& path, std::string_view name);
  TKnownFile& Note(const std::string& path, std::string_view name = {});
  // The record of the file at Path, named Name, that remembers its texts;
  // nil for a file whose texts are not remembered.
  TKnownFile* Remembered(const std::string& path, const std::string& name);
  TKnownFile* FindRecord(const std::string& path, std::string_view name);
  // The texts of the file are remembered under Name (one more spelling of
  // its path) from now on.
  void NameFile(Files::iterator file, const std::string& name);
  // Drops what was noted deleted since the last call, while no record is in
  // use; answers the paths the program deleted (OnDeleted's), and sets
  // Only_files when each was a file.
  std::vector<std::string> TakeDeletions(bool& only_files);
  // Drops every record at and below the paths. Follows at most Moves
  // folder moves back, so that moves there and back again end. Gone, when
  // given, receives every path forgotten, also as named before the moves.
  void ForgetBelow(const std::vector<std::string>& paths, size_t moves,
                   std::vector<std::string>* gone);
  // Drops the record of Folder (no trailing '/') and the records below it.
  void EraseAtAndBelow(std::string_view folder);
  TKnownFile* FoundMoved(const std::string& path, std::string_view name);
  // The key Name led to before, when that leads to the file at Path now,
  // or to nothing.
  std::string MovedKeyOf(const std::string& path, std::string_view name) const;
  void NoteFolderMove(const std::string& from, const std::string& to);
  Files::iterator Erase(Files::iterator at);
  // Name no longer leads to the file At.
  void Unindex(Files::iterator at, const std::string& name);

  std::recursive_mutex lock_;
  int depth_ = 0;  // guarded by lock_
  TDeletedHandler on_deleted_;
  Files files_;
  // The record each spelling of a path other than a key led to when it was
  // last used.
  std::unordered_map<std::string, Files::iterator> keys_by_name_;
  std::vector<FolderMove> moves_;
  std::string remembered_folder_;
  uint64_t damage_stamp_ = 0;
  // How many times the registry forgot what the program deleted.
  uint64_t deletions_ = 0;
  // Paths to forget not yet dropped, each with whether the program deleted
  // it; guarded by deleted_lock_ alone.
  struct Deletion {
    std::string path;
    bool deleted = false;
    bool file = false;
  };
  std::mutex deleted_lock_;
  std::vector<Deletion> deleted_;
  std::atomic<bool> any_deleted_ = false;
};

// The registry of this process.
TFileRegistry& KnownFiles();

// True when Path is one of Folders or lies below one of them.
bool IsAtOrBelowAnyOf(std::string_view path, const std::vector<std::string>& folders);

// What is known of the file or folder at Path (canonical) and below it is
// forgotten: the program writes a new file there that is no later text of
// the one it knew. A save that waits to write there stays. Any thread, any
// lock held.
inline void ForgetKnownFiles(std::string path) {
  KnownFiles().NoteDeleted(std::move(path), false);
}

// The program deleted the file or folder at Path (canonical): what is known
// of it and below it is forgotten, and the saves that wait to write there
// are dropped. Any thread, any lock held.
inline void ForgetDeletedFiles(std::string path) {
  KnownFiles().NoteDeleted(std::move(path), true);
}

// The same for a file the program deleted, or found not there when it
// deleted it (no folder there either): only a page that names a file of
// its name can be bound to it, so only such pages are looked at.
inline void ForgetDeletedFile(std::string path) {
  KnownFiles().NoteDeleted(std::move(path), true, true);
}

}  // namespace orv
