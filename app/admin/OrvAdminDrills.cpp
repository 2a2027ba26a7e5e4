// The application administrator's part in the user's drills.

#include "app/admin/OrvAdmin.h"
#include "app/admin/UserDrills.h"
#include "foundation/DebugLog.h"
#include "instruments/InstrumentDocs.h"

namespace orv {

// Builds a user's drill from one of three module kinds, saves it to the user's drills folder and
// hands it to the loaded collection. A drill joins the collection only once its file is saved, so
// a failed save leaves no entry behind. Tab entries hold plain pointers into that collection and
// reloading frees the old drills, so every reload has to be followed at once by relinking the tabs
// by name.
TOrvDrill* TOrvAdmin::CreateUserDrill(const std::string& title, const std::string& description,
                                      bool open, const TXMLNode* instrument, const TXMLNode* tuning,
                                      TOrvModuleType kind) {
  if (kind != orvSAR && kind != orvTEJ && kind != orvTEST) return nullptr;
  const std::string folder = GetUserDrillsFolder();
  if (folder.empty() || user_drills_ == nullptr) return nullptr;
  const std::string code = ModuleTypeToCode(kind);
  std::unique_ptr<TOrvDrill> drill = MakeDrillForCode(code);
  drill->SetModuleType(code);
  drill->SetInfoTitle(title);
  drill->SetInfoDescription(description);
  // The cast gives null when the drill has no instrument node of this type; such a drill is saved
  // without instrument or tuning.
  if (auto* copy = dynamic_cast<TOrvInstrument*>(drill->GetInstrumentNode())) {
    copy->AssignWithTuning(instrument, tuning);
  }
  if (!drill->SaveNew(folder)) return nullptr;
  // Ownership moves into the collection here, so only the returned pointer may be used from now
  // on.
  TOrvDrill* added = user_drills_->Add(std::move(drill));
  DebugText("New drill " + added->GetId());
  if (open) OpenDrillTab(added, added->GetTabName(), true);
  return added;
}

void TOrvAdmin::LoadUserDrills() {
  if (user_drills_ == nullptr) return;
  user_drills_->LoadDrills(GetUserDrillsFolder(), {});
  RelinkDrillTabs();
}

TDrillData* TOrvAdmin::FindUserDrill(const std::string& tab_name) const {
  return user_drills_ != nullptr ? user_drills_->FindDrill(tab_name) : nullptr;
}

void TOrvAdmin::RelinkDrillTabs() {
  // The entries still point at the drills just freed: each takes the drill
  // of its name again, or none when it is gone.
  for (int i = 0; i < GetTabCount(); ++i) {
    TTabInfo* tab_info = GetTabInfo(i);
    if (tab_info == nullptr || tab_info->UserDrill == nullptr) continue;
    tab_info->UserDrill = user_drills_->FindDrill(tab_info->Tag());
  }
}

}  // namespace orv
