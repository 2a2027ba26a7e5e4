#pragma once

// A damaged file of the learner's named by what it is to the learner (their
// settings, their media list, the progress record of a course), in one
// wording wherever its damage was met: a notice, the sync page.

#include <string>
#include <string_view>

namespace orv {

// The course a progress record (a history file in the users' folder)
// belongs to, by its title in the learner's language; empty for any other
// file.
std::string ProgressRecordOwner(const std::string& file);

// "<what File is to the learner> was damaged." in the learner's language.
// Owner names the course a progress record belongs to where its path does
// not tell it; Translation marks the learner's own translation of the
// program wherever it lies.
std::string DamagedFileSentence(const std::string& file, const std::string& owner = {},
                                bool translation = false);

// Second written after the sentence First: a blank between them, none after
// a full-width stop ("。", "！", "？"), as Japanese and Chinese write them.
std::string JoinSentences(std::string first, std::string_view second);

}  // namespace orv
