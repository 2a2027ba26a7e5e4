#pragma once

// A data file kept on this machine and on the account service, edited on
// both sides between synchronisations. It knows whether its content changed
// since the last synchronisation (a SHA-1 of its XML text kept in the child
// "sync"), records a synchronisation, and merges another version of itself
// node by node: the newer time stamp ("tm") wins, deletion markers
// ("trash"="1") travel, and leaves follow per-tag rules. The merge leaves
// the document as it is and keeps the merged text in the transient child
// "~merged"; the caller decides whether to adopt it.
//
// Conventions: the child "local" holds machine-local data, left out of the
// SHA-1; tags beginning with "~" are transient, never merged nor written; a
// local attribute "merge" forces a merge mode.
//
// Threads: Merge, GetMergedText, IsChanged and the marks run on the
// folder-sync thread over documents that the same thread opened. A TSyncFile
// belongs to one thread at a time and takes no lock of its own; each
// whole-file read or write holds FileLock. The node-class registry is filled
// at start-up (RegisterSyncNodeClasses) before any worker starts and only
// read after that.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/DamagePlaces.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

class TSyncFile : public TXmlDataFile {
 public:
  explicit TSyncFile(std::string_view tag = "file");

  // Merge rules by leaf tag, each a run of "[tag]" items: the union of the
  // text lines, local + separator + remote, remote + separator + local.
  std::string UnionTags;
  std::string AppendTags;
  std::string PrependTags;

  // Merge modes answered by GetMergeMode.
  static constexpr int kNewerWins = 0;
  static constexpr int kKeepLocal = 1;
  static constexpr int kTakeRemote = 2;
  static constexpr int kNewerWinsWhole = 3;
  static constexpr int kAppend = 12;
  static constexpr int kPrepend = 21;
  static constexpr int kUnion = 123;

  // Merges Other (the remote version, a whole document) into a copy of this
  // document and keeps the result text in "~merged". False, and an "ERROR: "
  // line naming the failed step in the log, when no text came out. In a
  // repaired document (MarkRepaired) the leaf the damage cut takes Other's
  // text unless its own stamp is newer; every other leaf merges as usual. A
  // day of a history file (DayLines.h) takes every line of both versions,
  // whatever their stamps.
  bool Merge(TXMLNode* other);
  // Merges Other as Merge does, knowing Base, the version that this document
  // and Other were both changed from: a node that only one side changed since
  // Base comes from that side, and only where both changed it do the rules
  // of Merge decide. A node that one side removed goes, unless the other side
  // changed it: an item of a list then stays whole, a section keeps what the
  // other side changed or added in it, whichever side removed it. Children
  // that both sides added are all kept (one that both added written the
  // same, a named value or section where NamesItsChildren, or a section of a
  // tag that is no list's, is one child; a tag that repeats in a version is
  // a list's wherever it stands; a section the document declares a list, or
  // one of named values, is that, whatever its shape). A child is known in
  // Base by its unique number, else as written unchanged, else as the next
  // of its tag in order.
  // The result keeps this document's order of children, with what only Other
  // added after the child it follows there. A day of a history file keeps
  // every line of both sides and is never removed. Neither sync record takes
  // part: the result carries Other's.
  bool MergeSince(TXMLNode* base, TXMLNode* other);
  // A save of Held merged as MergeSince merges, by this document's rules
  // (its own tree takes no part): Base is the text Held was read from,
  // Written what the file holds now. Where a damage took children from an
  // element of Base (Base_lost), both sides may hold as added a child that
  // Base held: there, and only there, a deletion marker that one side added
  // deletes the child the other side added at its place. Where no base is
  // known, Base is the empty document that lost all it held
  // (TLostPlaces::Everything). Answers the merged text, with the sync record
  // of Written; empty (and logged) when none came out.
  std::string MergeSaved(TXMLNode& held, const std::string& base, const std::string& written,
                         const TLostPlaces& base_lost = {});
  // The text kept by the last Merge; empty when none ran.
  std::string GetMergedText();
  // True when the SHA-1 of the content differs from the one recorded in
  // "sync"; saves the file (a failed save changes nothing but the layout of
  // the text on disk, so only the log names it).
  bool IsChanged();
  // Records the content's SHA-1, the date and Code in "sync" and saves the
  // file. False when the file could not be written (LastSaveError says why):
  // the file on disk is then as it was.
  bool MarkSynced(std::string_view code);
  // Records Code, the service version whose content was merged in, and the
  // date in "sync", but no SHA-1: the content still counts as changed and is
  // sent by a later sync. Saves the file; false as for MarkSynced.
  bool MarkMergedWith(std::string_view code);
  // Notes in "sync" that the content is what could be read of a damaged
  // file, so that a sync merges it with the service's version instead of
  // sending it as the newer whole (MarkSynced or MarkMergedWith ends the
  // note). Cut_path, when given, is the path below the root of the element
  // the damage cut (GetParseCut); each one noted is kept until the note
  // ends. Changes the tree only; the caller saves.
  void MarkRepaired(const std::optional<std::string>& cut_path = std::nullopt);
  bool IsRepaired() const;
  // The paths noted by MarkRepaired, oldest first.
  std::vector<std::string> RepairCuts() const;

  // Merges two leaves; Local is the working copy's node, Remote is only read.
  virtual void MergeLeaf(TXMLNode* local, TXMLNode* remote);
  // Consulted first by MergeLeaf; true when it merged the pair itself.
  virtual bool CustomMerge(TXMLNode* local, TXMLNode* remote);
  // The mode for a pair and the separator of the modes 12 and 21.
  virtual int GetMergeMode(const TXMLNode* local, const TXMLNode* remote, std::string& separator);

 protected:
  // Merges the remote node R into the local node L of the working copy.
  void MergeNodes(TXMLNode* local, TXMLNode* remote);

 private:
  void MergeChildren(TXMLNode* local, TXMLNode* remote);
  // MergeNodes with Base, the node both were changed from.
  void MergeNodesSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote);
  // The same, told whether each side is still written as Base.
  void MergePairSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote, bool local_unchanged,
                      bool remote_unchanged);
  // Merges two children that both sides added since the base; Lost_to_damage
  // where a damage took them from the base.
  void MergeAddedOnBoth(TXMLNode* local, TXMLNode* remote, bool lost_to_damage);
  void MergeChildrenSince(TXMLNode* local, TXMLNode* base, TXMLNode* remote);
  // Changed, a section of the working copy that one side removed since Base
  // and the other side changed (as Changed holds it), keeps what was changed
  // or added in it; what was left as it was in Base goes with the removal.
  // One rule, whichever side removed it.
  void MergeRemovalInto(TXMLNode* changed, TXMLNode* base);
  // The text Step answers (Step names its stage as it goes); empty, and the
  // failed stage logged, when Step fails.
  template <class Step>
  std::string MergedText(Step step);
  // Merges into a copy of this document with Step and keeps the text.
  template <class Step>
  bool MergeCopy(TXMLNode* other, Step step);
  // Runs Step with "local" and the sync record renamed transient; the record
  // is created when missing. Saves the file afterwards and answers whether
  // it was written.
  template <class Step>
  bool WithSyncRecord(Step step);
  // True when a newer-wins leaf pair keeps Remote: Local is older, or Local
  // is what a repaired document kept of the leaf its damage cut, and Remote
  // has a text and is not older.
  bool RemoteWins(const TXMLNode* local, const TXMLNode* remote) const;

  // While Merge restores a repaired document: the nodes of the working copy
  // that its damage cut.
  std::set<const TXMLNode*> cut_nodes_;
  // While MergeSaved merges: the elements of its base that a damage took
  // children from, where a child both sides hold may stand as added on both
  // (and the base of two such children).
  std::set<const TXMLNode*> lost_to_damage_;
};

// Registers the node classes that a merge must meet by tag ("translations").
// Called once at start-up before any worker thread; calling it again does
// nothing.
void RegisterSyncNodeClasses();

// A save of File_name merged into what the file holds now (Written), knowing
// Base, what the file held when the saved tree (Held) was read, and where
// damages took children from it (Base_lost): as TSyncFile::MergeSaved
// merges, with the sync record of Written kept. Empty when no merged text
// came out. The merge of every document's save unless its class sets another
// (TXmlFile::SetSaveMerge).
std::string MergeSavedDocument(const std::string& file_name, TXMLNode& held,
                               const std::string& base, const std::string& written,
                               const TLostPlaces& base_lost = {});

// As MergeSavedDocument, with the merge rules of the sync file class T.
template <class T>
std::string MergeSavedDocumentAs(const std::string& file_name, TXMLNode& held,
                                 const std::string& base, const std::string& written,
                                 const TLostPlaces& base_lost = {}) {
  T rules(held.Tag());
  rules.FileName = file_name;  // for the log only: it is never saved
  rules.ReadOnly = true;
  return rules.MergeSaved(held, base, written, base_lost);
}

// A section whose children are named values or sections, one child per
// name: the settings ("options" at any depth, and every section within
// them), a data file's data, a history file's values and counters, and what
// the document declares so (SectionRoles.h; a section it declares a list
// is none). What two
// versions each add under one name is one child: a list that two pages each
// start there is one list with the items of both. A tag that repeats in a
// version is still a list's there: its items are kept apart.
bool NamesItsChildren(const TXMLNode& node);

// True when two items of a list share a part (a child as written, or an
// attribute other than the time stamp): the merge pairs items with children
// only by what they share, so two that share nothing are never one item.
bool ItemsShareAPart(const TXMLNode& item, const TXMLNode& other);

// Lines "a", "b", "c": the sorted union of both texts' lines without blank
// lines and without lines equal after trimming, each line ended by CR LF.
std::string MergeTextLines(const TXMLNode& local, const TXMLNode& remote);

}  // namespace orv
