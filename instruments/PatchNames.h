#pragma once

// General MIDI names for the sound choosers: the instrument programs 0..111
// and the percussion keys 35..81. Constant English texts, not translated.

#include <string>
#include <vector>

namespace orv {

inline constexpr int kPatchNameCount = 112;
inline constexpr int kFirstDrumKey = 35;
inline constexpr int kLastDrumKey = 81;

// The name of a program 0..111; empty outside.
std::string GetPatchName(int program);
// The name of a percussion key 35..81; empty outside.
std::string GetDrumName(int key);

// One row of a sound chooser: its caption and its program or key.
struct TPatchItem {
  std::string Text;
  int Value = 0;
};

inline constexpr int kPatchListPrograms = 1;
inline constexpr int kPatchListDrums = 2;

// Empties List and fills it with Prefix + name for every program (Kind 1,
// values 0..111) or every percussion key (Kind 2, values 35..81); any other
// Kind leaves it empty. Item i is program i, or key 35 + i.
void FillPatchList(std::vector<TPatchItem>& list, int kind, const std::string& prefix);

}  // namespace orv
