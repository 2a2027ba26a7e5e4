#pragma once

// The version of each synchronised document that this computer last
// exchanged with the account service: what the service held of it then, by
// its code. A later sync merges the document and the service's newer version
// against it, so that what only one computer changed or removed since comes
// from that computer. The bases live below the user's folder in
// ".sync_base", one file per document (its path below the folder followed by
// ".base"), and go when their document is gone.
//
// A base is written without a flush to disk: it is only ever used for the
// document version it names, so one lost or cut by a crash is no base, and
// the document then merges without one, as a first sync does.
//
// Beside a base, the document's text that a commit went out from (what its
// file held then) waits (".commit") until the code the service gave the
// commit is recorded. A commit whose answer was lost, or whose code could
// not be recorded (a full disk), may stand on the service all the same; the
// next run receives that version under a code this computer never knew, and
// only that text tells it from the other computer's work.
//
// Threads: one sync run at a time uses the bases of a folder.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TSyncBases {
 public:
  // Folder: the user's folder, with or without its trailing '/'.
  explicit TSyncBases(std::string folder);

  // Keeps Text, the document at Relative as the service holds it under
  // Code. False when it could not be written (an older base then stays, and
  // names its own version).
  bool Keep(const std::string& relative, std::string_view code, std::string_view text) const;
  // The base of Relative when it is the version Code; none when no base of
  // that version is kept.
  std::optional<std::string> Find(const std::string& relative, std::string_view code) const;
  // Keeps Text, what the file of the document at Relative holds as a commit
  // made from it is about to go, before those of earlier unrecorded commits;
  // Keep ends them all. False (LastSaveError says why) when it could not be
  // written: the commit must then not go.
  bool KeepCommitStart(const std::string& relative, std::string_view text) const;
  // Forgets the text a commit of Relative went from.
  void DropCommitStart(const std::string& relative) const;
  // The texts that commits of Relative whose codes were never recorded went
  // from, the newest first.
  std::vector<std::string> FindCommitStarts(const std::string& relative) const;
  // Removes the bases and commit texts of every document not among Documents
  // (paths below the folder).
  void DropAllBut(const std::vector<std::string>& documents) const;

  // The base folder's name below the user's folder.
  static constexpr std::string_view kFolderName = ".sync_base";

 private:
  std::string BaseFile(const std::string& relative) const;
  std::string CommitStartFile(const std::string& relative) const;

  std::string root_;  // the base folder, with its trailing '/'
};

}  // namespace orv
