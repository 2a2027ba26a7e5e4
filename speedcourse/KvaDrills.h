#pragma once

// The speed course's built-in drill library and the per-user history of the
// drills practised, which keeps each drill's speed-plan settings.

#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/AppHistory.h"

namespace orv {

class TXMLNode;

// Identifiers of the library's special entries.
inline constexpr int kDrillFingering = 1011;
inline constexpr int kDrillsMenu = 3000;
inline constexpr int kDrillLinearRandom = 3601;
inline constexpr int kDrillNonLinearRandom = 3602;
inline constexpr int kDrillPool = 4000;

// Appends entry `drill_id` of the library to `lines`: the drills menu (3000,
// marking the entry `selected_id`), a drill's description block followed by
// its phrase text (3101 .. 3706), the fingering phrase (1011). The phrase
// pool (4000) replaces the whole content of `lines`. Any other identifier
// leaves `lines` as it was.
void GetBuiltinDrill(std::vector<std::string>& lines, int drill_id, int selected_id = 0);

// Every drill identifier that carries a phrase text, in library order.
const std::vector<int>& BuiltinDrillIds();

// The drills practised by one user: one node per drill command under the
// data node's "drills" child, whose attributes are the drill's speed plan.
// The attributes also live in the history's value store under the node's
// tag, so that they travel with the user's synchronised history files.
class TKvaDrills : public TAppHistory {
 public:
  using TAppHistory::TAppHistory;

  // Makes `command` the current drill: finds or creates its node ("C" +
  // command; "sc" set to "1" when empty), links it and restores its stored
  // attributes.
  TXMLNode* AddRecent(std::string_view command);
  // The "drills" child of the data node, created when missing.
  TXMLNode* GetDrillsNode();
  // The node of the last AddRecent, or nil.
  TXMLNode* GetCurrentDrill();
  // Keeps the current drill's attributes in the value store.
  void StoreCurrentDrill();
  // Replaces the current drill's attributes by the stored ones; a drill
  // never stored keeps what it has.
  void LoadCurrentDrill();
};

}  // namespace orv
