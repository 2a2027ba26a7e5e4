/*
 * Turns a key number into the pitch classes of its scale and lists the notes of a range that
 * belong to it, one character each, in rising order.
 */
#include <algorithm>
#include <array>
#include <vector>

#include "eartraining/EnvelopeTrainer.h"

namespace orv {

namespace {

struct TScale {
  std::vector<int> intervals;
  int root = 0;
};

// Keys in no listed range get all twelve notes.
TScale ScaleOfKey(int key) {
  if ((key >= 1 && key <= 3) || (key >= 8 && key <= 10))
    return {{0, 1, 3, 4, 6, 7, 9, 10}, key <= 3 ? key - 1 : key - 8};
  if (key == 6 || key == 7) return {{0, 2, 4, 6, 8, 10}, key - 6};
  if (key >= 36 && key <= 47) return {{0, 2, 3, 5, 7, 9, 11}, key - 36};
  if (key >= 48 && key <= 59) return {{0, 2, 3, 5, 7, 8, 11}, key - 48};
  if (key >= 60 && key <= 71) return {{0, 2, 4, 5, 7, 9, 11}, key - 60};
  return {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 0};
}

}  // namespace

std::string GetScaleNotes(int key, int lowNote, int highNote) {
  const TScale scale = ScaleOfKey(key);
  std::array<bool, 12> inScale{};
  for (int interval : scale.intervals)
    inScale[static_cast<size_t>((interval + scale.root) % 12)] = true;
  std::string notes;
  // Starting at 0 or above keeps the table index non-negative.
  for (int note = std::max(lowNote, 0); note <= highNote && note <= 127; ++note) {
    if (inScale[static_cast<size_t>(note % 12)]) notes += static_cast<char>(note);
  }
  return notes;
}

}  // namespace orv
