#pragma once

// The days of a history file, whose lines only grow: a history day (a child
// of the section "history", its lines time key + "=" + entry text, in the
// order they were written) and an activity day (a child of "activity" or
// "activity_" + name, one line HHNNSS=seconds per practice period, rewritten
// as the period grows). Two versions of one day merge into every line either
// holds, so a day read from a damaged file, or an older copy of it, never
// takes lines from a longer one.

#include <string>
#include <string_view>

namespace orv {

class TXMLNode;

// A history day or an activity day of a file's section (a child of the root).
bool IsLineDay(const TXMLNode& node);
// A file's section of such days: "history", "activity" or "activity_" + name.
bool IsSectionOfDays(const TXMLNode& node);
// A line day, a section of them, or a document that has such a section: a
// node that a merge never removes whole nor replaces by an older version.
bool HoldsLineDays(const TXMLNode& node);

// Every entry line of both texts: Mine's lines as they stand, and each line
// of Theirs that Mine does not hold (as often as Theirs holds it) put among
// them by its time key, after Mine's lines of the same key. Lines are
// separated by LF; blank lines are dropped. Mine unchanged when Theirs adds
// nothing.
std::string UnionOfHistoryLines(std::string_view mine, std::string_view theirs);
// One line per start time (the text before "="): the longer period of the
// two, ordered by start time; a start time only one side has is kept. Mine
// unchanged when Theirs adds or lengthens nothing.
std::string UnionOfActivityLines(std::string_view mine, std::string_view theirs);

// Local (a line day) takes the union of its lines and Remote's.
void MergeLineDay(TXMLNode& local, const TXMLNode& remote);

}  // namespace orv
