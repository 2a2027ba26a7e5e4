#pragma once

// The keyboard on a control that draws its own stops (buttons, steps,
// classes) and marks one of them at a time: Tab enters at the first stop,
// Shift+Tab at the last, a focus the keyboard did not bring keeps the stop
// marked before; Tab and Shift+Tab walk the stops before they leave the
// control; Space and Enter press the marked stop, before any shortcut of the
// window.

#include <QEvent>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <optional>
#include <vector>

class QKeyEvent;

namespace orv {

// Whether Reason is Tab's or Shift+Tab's.
bool IsTabbed(Qt::FocusReason reason);

// Space, Return or Enter, with whatever modifiers: the keys that press.
bool IsPressKey(const QKeyEvent& event);

// Accepts Event when it is the shortcut override of a key Takes answers true
// for: the key goes to the control, not to a shortcut. Whether it did.
bool ClaimShortcutOverride(QEvent* event, const std::function<bool(const QKeyEvent&)>& takes);

// The stop to mark as the control takes the keyboard for Reason: the first
// for Tab, the last for Shift+Tab, otherwise Kept while it is still a stop;
// none without stops or when Kept has gone.
template <typename Stop>
std::optional<Stop> EnteredStop(const std::vector<Stop>& stops, Qt::FocusReason reason,
                                const Stop& kept) {
  if (stops.empty()) return std::nullopt;
  if (reason == Qt::TabFocusReason) return stops.front();
  if (reason == Qt::BacktabFocusReason) return stops.back();
  if (std::find(stops.begin(), stops.end(), kept) != stops.end()) return kept;
  return std::nullopt;
}

// The stop Tab (Next) or Shift+Tab goes to from Mark: a mark whose stop has
// gone starts again at the first or last; none past either end, where the
// keyboard leaves the control.
template <typename Stop>
std::optional<Stop> NextStop(const std::vector<Stop>& stops, const Stop& mark, bool next) {
  const auto at = std::find(stops.begin(), stops.end(), mark);
  const std::ptrdiff_t count = std::ssize(stops);
  const std::ptrdiff_t to =
      at == stops.end() ? (next ? 0 : count - 1) : (at - stops.begin()) + (next ? 1 : -1);
  if (to < 0 || to >= count) return std::nullopt;
  return stops[static_cast<std::size_t>(to)];
}

}  // namespace orv
