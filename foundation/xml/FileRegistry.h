#pragma once

// What this process knows of each file it read or wrote: its last whole
// text, the damages saves met of it, whether a synced document read it and
// the count of the saves it holds (XmlFile.h, DamagedFiles.h). One record a
// file, under the canonical path of the file (symlinks resolved, "." and
// ".." gone), made once for each file operation and looked up directly.
// A file whose folder moved and left a symlink in its place is found again
// under its old key through the name it was last named by, or through the
// move already found of a folder on its way.
//
// What the program deletes it forgets: the deletion helpers (Files.h,
// FileQueries.h) tell ForgetDeletedFiles of every file and folder they
// remove, from any thread and under any lock; the records at and below them
// are dropped the next time the save lock is taken, and so are the saves
// that wait to write files there (XmlFile.cpp).

#include <atomic>
#include <cstdint>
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

// What is known of one file.
struct TKnownFile {
  // How many damages of one file are remembered.
  static constexpr size_t kDamagesKept = 16;
  // How many spellings of its path a file is found by.
  static constexpr size_t kNamesKept = 8;

  // The file as it was last named; empty while its texts are not
  // remembered (a file outside the learner's data folder).
  std::string name;
  // Every spelling of its path the file was reached by (the latest last),
  // by which it is found again when a folder on its way moved.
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
  // A save wrote the file or a copy read it whole since its latest damage
  // met: the same damaged text met again is a new damage.
  bool sound_since_damage = false;
  // A synced document read or saved the file.
  bool synced = false;
  // The latest save count whose tree the file holds.
  uint64_t written_at = 0;

  bool RemembersTexts() const { return !name.empty(); }
};

// The records of the files, by canonical path. Used under the save lock
// (XmlFile.cpp), except NoteDeleted.
class TFileRegistry {
 public:
  // The record of the file at Path (named Name when known), found again
  // under its old key when a folder on its way moved; nil when none.
  TKnownFile* Find(const std::string& path, std::string_view name = {});
  // The record of the file at Path, made when there is none.
  TKnownFile& Note(const std::string& path, std::string_view name = {});
  // The texts of the file are remembered under Name from now on.
  void NameFile(const std::string& path, TKnownFile& file, const std::string& name);
  // What is known of the file keyed From now belongs to the file keyed To:
  // a folder on its way moved and left a symlink in its place.
  void Move(const std::string& from, const std::string& to);
  // Drops every record of the files and folders at Paths and below them.
  void ForgetBelow(const std::vector<std::string>& paths);
  // Forgets the remembered texts of every file (the end of the program).
  void ForgetWholeTexts();
  // Forgets the remembered texts of the files not below Folder (with its
  // trailing '/'); none when empty.
  void RememberTextsOnlyIn(const std::string& folder);
  const std::string& RememberedFolder() const { return remembered_folder_; }
  // True when the texts of the file at Path are remembered.
  bool IsRemembered(const std::string& path) const;

  // What is known of the file or folder at Path (its canonical path, found
  // before the deletion) is to be forgotten; Deleted when the program
  // deleted it, not only writes a new file there. Any thread, any lock held.
  void NoteDeleted(std::string path, bool deleted);
  // Drops the records of what was noted since the last call; under the save
  // lock, while no record is in use. Answers the paths the program deleted,
  // each also as it was named before a folder on its way moved: the saves
  // that wait to write at or below them go too.
  std::vector<std::string> TakeDeletions();

 private:
  // A folder that moved, each with its trailing '/'.
  struct FolderMove {
    std::string from;
    std::string to;
  };
  // Gone, when given, receives every path forgotten at and below, also as
  // named before the moves followed.
  void ForgetBelow(const std::vector<std::string>& paths, size_t moves,
                   std::vector<std::string>* gone);
  TKnownFile* FoundMoved(const std::string& path, std::string_view name);
  void NoteFolderMove(const std::string& from, const std::string& to);
  void Erase(std::unordered_map<std::string, TKnownFile>::iterator at);
  // Name no longer leads to the file keyed Path.
  void Unindex(const std::string& path, const std::string& name);

  std::unordered_map<std::string, TKnownFile> files_;
  // The key each spelling of a remembered file's path led to when it was
  // last used.
  std::unordered_map<std::string, std::string> keys_by_name_;
  std::vector<FolderMove> moves_;
  std::string remembered_folder_;
  // Paths to forget not yet dropped, each with whether the program deleted
  // it; guarded by deleted_lock_ alone.
  struct Deletion {
    std::string path;
    bool deleted = false;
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

}  // namespace orv
