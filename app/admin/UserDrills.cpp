/*
 * Keeps the user's drills in memory and on disk, one XML file per drill. LoadDrills walks the
 * folder, reads each file once to learn its root tag, and opens it again in an object of the class
 * that MakeDrillForCode picks for that tag. TUserDrills owns the resulting objects through one
 * list, while a second list points to the same drills, so both must be emptied together. A drill
 * reads its settings from its XML nodes, and the title, description and type setters save at once.
 * The module that runs a drill is created on demand from the code in "info > type", not from the
 * root tag.
 */
#include "app/admin/UserDrills.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Random.h"
#include "instruments/InstrumentDocs.h"
#include "shell/ModuleClasses.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"

namespace fs = std::filesystem;

namespace orv {

namespace {

constexpr std::string_view kDrillPrefix = "DRILL:";
constexpr std::string_view kDrillExtension = ".orv3";
constexpr int kMaxFolderDepth = 10;
// Draws of a new id before the save gives up on finding a free file name.
constexpr int kMaxIdDraws = 20;

// The files of Folder and its subfolders down to kMaxFolderDepth levels that
// end in ".orv3", in listing order; symbolic links are not followed.
std::vector<std::string> ListDrillFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  // Looks at the folder itself without following a link, so a missing folder or a linked one gives
  // an empty list.
  if (!fs::is_directory(fs::symlink_status(folder, error))) return files;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
  // A failed step ends the walk and keeps the files found so far. An error on a single entry only
  // skips that entry, because the next successful step clears it.
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    // Must come before the directory and file tests, which follow links.
    if (entry.is_symlink(error)) {
      it.disable_recursion_pending();
      continue;
    }
    if (entry.is_directory(error)) {
      // Entries directly in the folder have depth 0, so a directory at depth 9 is not entered and
      // files are found at depths 0 to 9, ten levels in all.
      if (it.depth() >= kMaxFolderDepth - 1) it.disable_recursion_pending();
      continue;
    }
    const fs::path& path = entry.path();
    if (entry.is_regular_file(error) && path.extension() == kDrillExtension)
      files.push_back(path.string());
  }
  return files;
}

}  // namespace

std::string NewDrillId() {
  // Random(900) gives 0 to 899, so the suffix always has three digits and the ids keep one length.
  // Two ids from the same second can still be equal; SaveNew checks for that.
  return FormatYMDHNS("", Now()) + std::to_string(100 + Random(900));
}

bool IsDrillTrainerCode(std::string_view code) {
  return code == "SAR" || code == "TEJ" || code == "TEST";
}

std::string DrillTrainerTitle(const std::string& code) {
  return IsDrillTrainerCode(code) ? ModuleTypeToTitle(CodeToModuleType(code)) : code;
}

// ---- TOrvDrill ----

TOrvDrill::TOrvDrill(std::string_view tag) : TOrvSyncFile(tag) {}

TOrvDrill::~TOrvDrill() = default;

std::unique_ptr<TXMLNode> TOrvDrill::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // Only a direct child of the drill gets the instrument class. The casts in GetChordPatch and
  // GetLeadPatch depend on it.
  if (parent == this && tag == "Instrument") return std::make_unique<TOrvInstrument>(tag);
  return TOrvSyncFile::CreateChildNode(tag, parent);
}

std::string TOrvDrill::GetTitle() const {
  return GetPathText("info > title");
}

void TOrvDrill::SetInfoTitle(const std::string& title) {
  FindNode("info > title", true)->SetText(title);
  SaveDrill();
}

std::string TOrvDrill::GetDescription() const {
  return GetPathText("info > desc");
}

void TOrvDrill::SetInfoDescription(const std::string& text) {
  FindNode("info > desc", true)->SetText(text);
  SaveDrill();
}

void TOrvDrill::SetModuleType(const std::string& code) {
  GetTypeNode()->SetText(code);
  SaveDrill();
}

TXMLNode* TOrvDrill::GetSpeedCurveNode() {
  return FindNode("mm > speed_curve", true);
}

int TOrvDrill::GetChordPatch() {
  // Tests for the node rather than its value, so a stored patch of 0 still wins over the
  // instrument's default.
  if (FindNode("sound > chord", false) != nullptr) return GetPathInt("sound > chord", 0);
  auto* instrument = dynamic_cast<TOrvInstrument*>(FindNode("Instrument", false));
  return instrument != nullptr ? instrument->GetDefaultPatch() : 0;
}

int TOrvDrill::GetLeadPatch() {
  if (FindNode("sound > lead", false) != nullptr) return GetPathInt("sound > lead", 0);
  auto* instrument = dynamic_cast<TOrvInstrument*>(FindNode("Instrument", false));
  return instrument != nullptr ? instrument->GetDefaultPatch() : 0;
}

TXMLNode* TOrvDrill::GetInstrumentNode() {
  return FindNode("Instrument", true);
}

// Walks the children instead of calling GetInstrumentNode, which would create the missing element
// and make the answer true.
bool TOrvDrill::HasInstrument() const {
  for (int i = 0; i < Count(); ++i) {
    if (GetChild(i)->Tag() == "Instrument") return true;
  }
  return false;
}

TXMLNode* TOrvDrill::GetLocalOptions() {
  const std::string id = GetId();
  // The id becomes an element name in the user's configuration, so it is checked before FindNode
  // may create a node from it.
  if (OrvAdmin == nullptr || OrvAdmin->UserConfig() == nullptr || !IsValidUserKey(id))
    return nullptr;
  return OrvAdmin->UserConfig()->FindNode("local_drills", true)->FindNode(id, true);
}

bool TOrvDrill::SaveNew(const std::string& folder) {
  const std::string code = GetModuleCode();
  // The folder is named by the trainer: no other text may become a path.
  if (!IsDrillTrainerCode(code) || folder.empty()) return false;
  // No separator is added after the folder, so it must already end with one.
  const std::string dir = folder + code + "/";
  if (!DirectoryExistsW(dir) && !ForceDirectoriesW(dir)) {
    LogError("The drills folder could not be made: " + dir);
    return false;
  }
  std::string id;
  std::string file;
  for (int draw = 0; draw < kMaxIdDraws; ++draw) {
    // The code in front makes the id start with a letter, as an XML name may but not with a digit;
    // GetLocalOptions uses the id as an element name.
    id = code + NewDrillId();
    file = dir + id + std::string(kDrillExtension);
    if (!FileExistsW(file)) break;
    // An empty name after the loop means that every draw hit an existing file.
    file.clear();
  }
  if (file.empty()) {
    LogError("No free file name for a new drill in " + dir);
    return false;
  }
  // The id has to be in the tree before SaveAs writes it. If saving fails, the drill keeps the new
  // id in memory.
  FindNode("info > guid", true)->SetText(id);
  if (!SaveAs(file, true)) {
    LogError("The new drill could not be saved: " + file);
    return false;
  }
  return true;
}

// ---- drill classes ----

TOrvModule* TOrvDrill::GetDrillModule() {
  const std::string code = GetModuleCode();
  // The QPointer turns null when the module is destroyed, so the next call creates a new one
  // instead of returning a dangling pointer.
  if (!module_ && IsDrillTrainerCode(code)) module_ = CreateRegisteredModule(code, nullptr);
  return module_;
}

std::unique_ptr<TOrvDrill> MakeDrillForCode(std::string_view code) {
  if (code == "TEJ") return std::make_unique<TOrvTejDrill>(code);
  if (code == "SAR" || code == "TEST") return std::make_unique<TOrvTestDrill>(code);
  // An unknown code still gives a plain drill that keeps the code as its root tag.
  return std::make_unique<TOrvDrill>(code.empty() ? std::string_view("drill") : code);
}

// ---- lists ----

TOrvDrill* TDrillsList::GetDrill(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

TUserDrills::TUserDrills(QObject* owner) : QObject(owner) {}

TUserDrills::~TUserDrills() {
  Clear();
}

void TUserDrills::Clear() {
  // The pointers are copied so that both lists are already empty while the drills are being
  // deleted.
  const std::vector<TOrvDrill*> owned = drills_.Items();
  drills_.Clear();
  loaded_.Clear();
  for (TOrvDrill* drill : owned) delete drill;
}

void TUserDrills::LoadDrills(const std::string& folder,
                             const std::function<void(int percent)>& progress) {
  // Frees the drills of the previous load, so pointers obtained from FindDrill or Add before this
  // call are no longer valid.
  Clear();
  if (folder.empty()) return;
  const std::vector<std::string> files = ListDrillFiles(folder);
  for (size_t i = 0; i < files.size(); ++i) {
    // The root tag names the trainer, which chooses the drill's class.
    TOrvDrill probe;
    if (probe.LoadFromFile(files[i]) && probe.HasInstrument()) {
      std::unique_ptr<TOrvDrill> drill = MakeDrillForCode(probe.Tag());
      drill->Open(files[i], false);
      // Tested again on the second object, so a drill left without an instrument by Open is freed
      // here and not listed.
      if (drill->HasInstrument()) Add(std::move(drill));
    }
    // Skipped files count too: three files report 33, 66 and 100.
    if (progress) progress(static_cast<int>((i + 1) * 100 / files.size()));
  }
}

TOrvDrill* TUserDrills::FindDrill(const std::string& id) const {
  std::string rest = id;
  // "DRILL:SAR123.orv3" becomes "SAR123.orv3" here and "SAR123" after the cut at the first dot. A
  // dot in first place is not cut.
  if (rest.starts_with(kDrillPrefix)) rest.erase(0, rest.find(':') + 1);
  if (const size_t dot = rest.find('.'); dot != std::string::npos && dot > 0) rest.erase(dot);
  // Without this, an empty search would match a drill that has no id.
  if (rest.empty()) return nullptr;
  for (TOrvDrill* drill : drills_.Items()) {
    if (drill->GetId() == rest) return drill;
  }
  return nullptr;
}

TOrvDrill* TUserDrills::Add(std::unique_ptr<TOrvDrill> drill) {
  // Ownership passes to the first list; the returned pointer is for use only and must not be
  // deleted by the caller.
  TOrvDrill* added = drill.release();
  drills_.Add(added);
  loaded_.Add(added);
  return added;
}

}  // namespace orv
