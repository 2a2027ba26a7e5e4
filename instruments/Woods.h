#pragma once

// The wood pictures of the neck's board: decoded once from the resource store
// into a process-wide cache, looked up by name without regard to case.

#include <string>
#include <string_view>
#include <vector>

#include "drawing/ScanTypes.h"

namespace orv {

class TScanLines;

// The registered woods, in order.
const std::vector<std::string>& RegisteredWoods();

// Loads every registered wood into the cache unless the cache exists. Needs
// an open resource store: without one nothing is cached, so a later call
// loads.
// A picture that is missing or fails to decode is logged and left out.
void RegisterWoods();
// "resources:img/wood/" + Name (+ ".jpg" when Name has no dot) through
// GetCachedPicture.
TScanLines* LoadWood(std::string_view name);
// The cached picture of Key (Source's file name without extension when Key
// is empty), loading Source ("resources:..." or a file path) on first use;
// nil when it cannot be had.
TScanLines* GetCachedPicture(std::string_view key, std::string_view source);
// The cached wood of Name, nil when none; loads nothing.
TScanLines* FindWood(std::string_view name);
// Frees every cached picture and the cache.
void FreeWoods();

// What a board's darkness changes.
struct TWoodTone {
  bool Binding;       // a 1-pixel binding around the board
  TScanColor Dots;    // inlay colour
  int ShadowDivisor;  // level string shadows darken by (500 - k) / Divisor
};
TWoodTone WoodTone(bool dark_wood);

}  // namespace orv
