#pragma once

// Documents found damaged when they are opened: what could be read is kept,
// the damaged original is kept aside, and the learner is told through the
// hook the shell installs (without one the damage only goes to the log).
//
// A file damaged again later keeps its newest damaged originals, each under
// the name it was first kept (and told) by: the first as "<name>.~bad", each
// later one under the next number ("<name>.~bad2", "<name>.~bad3", ...). Of
// the copies that hold something the newest three stay; an empty original
// never takes the place of one that holds something.

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/DamagePlaces.h"

namespace orv {

class TXmlFile;
class TXMLNode;
struct TXMLParseCut;

struct TDamagedFileNote {
  std::string file;                  // the damaged document, which now holds what could be read
  std::string copy;                  // where its original is kept (the newest damaged copy)
  std::vector<std::string> earlier;  // the copies of its earlier damages, newest first
  std::string owner;          // what it belongs to for the learner (a course); empty for settings
  bool synced = false;        // met by the folder sync, which did not send it
  bool translation = false;   // the learner's own translation of the program's texts
  bool kind_unknown = false;  // met by a save, which knows not what the file is to the learner
  bool restored = false;      // what the damage took came back from what was known of the file
};

using TDamagedFileHook = std::function<void(const TDamagedFileNote&)>;

// Replaces the hook; an empty one removes it. The hook may be called on any
// thread that opens a document.
void SetDamagedFileHook(TDamagedFileHook hook);
void ReportDamagedFile(const TDamagedFileNote& note);

// How many damaged originals that hold something are kept of one file.
inline constexpr int kDamagedCopiesKept = 3;

// The name of the damaged copy of File_name with the given number: its name
// + ".~bad" for the first (1), + ".~bad2", ".~bad3", ... for later ones.
std::string DamagedCopyName(const std::string& file_name, int number = 1);
// The damaged copies of File_name there are, newest (highest number) first.
std::vector<std::string> DamagedCopies(const std::string& file_name);
// Keeps the damaged file's original as a new damaged copy, numbered after
// the newest one; the copies kept before keep their names. A new copy that
// holds something removes the oldest beyond kDamagedCopiesKept that hold
// something; an empty one removes none. An original equal to a kept copy is
// already kept and copied no more. Logs Why. Answers the copy that holds the
// original; empty (and logged) when it could not be kept.
std::string KeepDamagedOriginal(const std::string& file_name, const std::string& why);

// Opens File on Name as TXmlFile::Open does, and mends a damaged file: one
// that does not read to its end, holds names or bytes no document may hold,
// or (when Expected_root is given) has another root. Its original is kept
// aside (KeepDamagedOriginal), the document keeps Expected_root, the file is
// written back at once with what could be read (unless the document is
// read-only), and the damage is reported under Owner (as met by the folder
// sync when Synced); a synced document (TSyncFile) is marked repaired, with
// the element the damage cut, in its text or in a tag after it. A file cut
// inside its root's start tag keeps the root's name when the name stands
// whole before the cut, else Expected_root, else the tag File has. An element
// cut inside its text keeps what the load salvaged of it (SalvageCutText). A
// file that cannot be opened at all, or whose original could not be kept
// aside, is left alone and the document made read-only. Answers where the
// damaged original is kept; empty for a sound or missing file.
// A damaged translation file (TTranslationFile) is reported as the learner's
// own translation.
std::string OpenRepairing(TXmlFile& file, const std::string& name, bool save_if_missing,
                          std::string_view expected_root, const std::string& owner,
                          bool synced = false);

// What a save can merge from a document text that does not read whole, or
// holds names or bytes no document may hold: the tree read up to the damage
// under the root Tag, the text of an element the damage cut kept as
// OpenRepairing keeps it (Text); and Base, the sound text the saved tree was
// changed from, without the elements the damaged text no longer holds and
// with the cut element's text as the damage left it (Base), so that neither
// what the damage took nor what it cut counts as a change of the file.
// Onto, when given, is a later text of the file that the save merges onto:
// an element of Base that it holds again (written the same, else, but for
// an item of a list, the one of its tag) stays in Base, so that the save
// merges with what another save put back instead of adding it a second
// time. Before, when known, is what the file held before the damage: an
// element of Base it did not hold (an item written otherwise; an element of
// a tag it lacked) stays in Base, since the damage cannot have taken it; an
// element the damage took keeps in Base what the file did not hold in it,
// and Text gets an empty element of its tag, so that only what the file
// held counts as taken. A section that pairs with none of the sections of
// its tag Before holds is taken whole. An item of a list that the cut went
// through goes from both whole, where Base holds it: what a damage cut open
// is gone from Base, not left empty or in part. Lost names the elements of
// Base that lost children, those Base_lost names (where damages met before
// took children from Base) among them. An empty Damaged was cut before its
// first byte. Nothing when Damaged reads whole.
struct TSalvagedMerge {
  std::string text;
  std::string base;
  TLostPlaces lost;
};
std::optional<TSalvagedMerge> SalvageForMerge(std::string_view damaged, const std::string& tag,
                                              std::string_view base, std::string_view onto = {},
                                              std::optional<std::string_view> before = std::nullopt,
                                              const TLostPlaces& base_lost = {});
// As SalvageForMerge(Damaged, Tag, Whole), for the repair of a damaged
// text from Whole, a whole text the file held before: Base counts as taken
// only what the damage took. Where the damage only cut the text short, an
// element of Whole that the readable part lacks (read to its end before the
// cut, or before the last element read where the cut went through) was
// removed by whoever wrote the file, and stays in Base so that it stays
// removed; and the element the cut went through, when Whole holds it after
// what was read (its tag and attributes), goes from Text, so that Whole's
// whole one takes its place and no part of it stays beside it.
std::optional<TSalvagedMerge> SalvageForRepair(std::string_view damaged, const std::string& tag,
                                               std::string_view whole);
// Merged, a save merged onto what could be read of Damaged, stays marked
// repaired as OpenRepairing marks a synced document (Synced, or one whose
// sync record Merged, or one of Read_from, the texts the save knows the
// file by, holds): with the cuts those texts note and the element Damaged's
// cut went through, so that the next sync merges it with the service's
// version rather than sending it as the whole. Written with Indent; Merged
// as it is for any other document.
std::string KeepMarkedRepaired(const std::string& merged, std::string_view damaged,
                               const std::string& tag, std::string_view indent,
                               std::initializer_list<std::string_view> read_from,
                               bool synced = false);
// What can be read of Text as a document with the root Tag, as
// SalvageForMerge reads it; Text itself when it reads whole.
std::string SalvagedText(std::string_view text, const std::string& tag);
// What a document read up to a cut inside an element's text (Cut, from
// GetParseCut) keeps of that element: a history or activity day, or a
// text of several lines, its whole lines; a value of one line in a synced
// document (TSyncFile) what was read, since the sync takes the service's
// whole value for it; any other document leaves the element out, so that
// its reader takes the value's default rather than a part of it ("8" of
// "80"). A root stays, with no text. A cut between elements changes nothing.
void SalvageCutText(TXMLNode& document, const TXMLParseCut& cut);

}  // namespace orv
