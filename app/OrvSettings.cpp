/*
 * Opens the settings documents and reads or writes single values in them by their path. The free
 * functions take the document as a parameter, so the caller decides which one holds a value.
 * Getters supply the default for a missing value, and the path setters create missing nodes and
 * write the file at once. The user documents override CreateChildNode so that certain sections are
 * built from typed nodes. Changing a setting here does not by itself apply it, apart from the font
 * size, whose setter also posts a message to the main window.
 */
#include "app/OrvSettings.h"
#include "app/MainWindowCodes.h"

#include <QWidget>
#include <array>
#include <cmath>

#include "app/admin/UserDrills.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Distro.h"
#include "foundation/ui/FormPlacement.h"
#include "foundation/ui/Screen.h"
#include "foundation/xml/DamagedFiles.h"
#include "online/HttpHelpers.h"
#include "platform/CommandEvent.h"
#include "shell/MainFormRef.h"
#include "shell/Modules.h"
#include "shell/TextPacking.h"
#include "sound/BassSynth.h"

namespace orv {

TOrvDataLocal* LocalConfig = nullptr;

namespace {

constexpr std::string_view kIndent = "\t";
// As the machine settings pack account values.
constexpr int kPackedAccountValueLength = 1024;
constexpr int kMinFontSize = 7;
constexpr int kMaxFontSize = 32;
// A code's position is the scheme index callers use, while the file holds the code itself.
// Reordering the list would change what a given index means.
constexpr std::array<std::string_view, 6> kSchemeCodes{"bw", "bg", "be", "wb", "eb", "cu"};

// The lookup creates the missing nodes of the path, so the result is used without a null check.
// The document is saved on each call, also when the text was already the same.
void SetPathText(TXMLNode& doc, std::string_view path, std::string_view text) {
  doc.FindNode(path, true)->SetText(text);
  doc.Save(kIndent);
}

void SetPathInt64(TXMLNode& doc, std::string_view path, int64_t value) {
  doc.FindNode(path, true)->SetAsInt64(value);
  doc.Save(kIndent);
}

// The size is fractional and not limited to the allowed range; GetFontSize rounds and clamps it.
double FitScreenFontSize() {
  return FitFontSize(48, "Arial", "Hg");
}

}  // namespace

TOrvDataLocal::TOrvDataLocal(const std::string& file_name) {
  OpenConfig(nullptr, file_name, {});
}

TXMLNode* TOrvDataLocal::GetUsersNode() {
  return FindNode("users", true);
}

std::string TOrvDataLocal::GetActiveUser() const {
  const TXMLNode* users = nullptr;
  // This method is const, so it looks through the top level by hand instead of using the creating
  // lookup of GetUsersNode. A document without "users" yields "unreg" and stays unchanged.
  for (int i = 0; i < Count() && users == nullptr; ++i) {
    if (GetChild(i)->Tag() == "users") users = GetChild(i);
  }
  const std::string name = users != nullptr ? users->GetAttr("active") : std::string();
  return name.empty() ? "unreg" : name;
}

void TOrvDataLocal::SetActiveUser(std::string_view name) {
  TXMLNode* users = GetUsersNode();
  // Compares the raw attribute, not GetActiveUser: with an empty attribute, setting "unreg" still
  // stores the name.
  if (users->GetAttr("active") == name) return;
  users->SetAttr("active", name);
  Save(kIndent);
}

// The user's name serves as the tag of the record. A record created here is not saved by this
// method; it reaches the file with a later save.
TXMLNode* TOrvDataLocal::GetActiveUserNode() {
  return GetUsersNode()->FindNode(GetActiveUser(), true);
}

void TOrvDataLocal::LoadMainFormPlacement(QWidget* form) {
  // Fitted to the monitors now attached, so that a window last shown on a
  // monitor that is gone does not reopen out of sight.
  LoadFormPlacement(FindNode("main_form", true), form, true, 90);
}

void TOrvDataLocal::SaveMainFormPlacement(QWidget* form) {
  // A placement taken during the start would overwrite the stored one, so the stored placement
  // stays as it is until the start is over.
  if (AppStartingFlag) return;
  SaveFormPlacement(FindNode("main_form", true), form, true);
}

// The file is opened in the constructor's body because virtual calls reach this class's
// CreateChildNode from there. From a base class constructor they would not, and the typed entries
// would be missed.
TOrvUserDataLocal::TOrvUserDataLocal(const std::string& file_name) {
  OpenConfig(nullptr, file_name, {});
}

std::unique_ptr<TXMLNode> TOrvUserDataLocal::CreateChildNode(std::string_view tag,
                                                             TXMLNode* parent) {
  // The test on the grandparent limits the typed nodes to sections directly under the document. A
  // "tabs" node deeper down gets ordinary children.
  if (parent != nullptr && parent->Parent() == this && parent->Tag() == "tabs") {
    return std::make_unique<TTabInfo>(tag);
  }
  if (parent != nullptr && parent->Parent() == this && parent->Tag() == "local_drills") {
    return std::make_unique<TDrillOptions>(tag);
  }
  return TXmlInit::CreateChildNode(tag, parent);
}

TOrvUserDataSync::TOrvUserDataSync(const std::string& file_name)
    : TOrvSyncFile(RootTagFromFileName(file_name)) {
  // The sections are declared before the open, so that the declaration stands when the file is
  // read.
  DeclareInstrumentSections(Tag(), "instruments", "tunings");
  OpenRepairing(*this, file_name, true, Tag(), {});
}

std::unique_ptr<TXMLNode> TOrvUserDataSync::CreateChildNode(std::string_view tag,
                                                            TXMLNode* parent) {
  // Here the typed node is the section itself, a direct child of the document, whereas the local
  // settings type the section's children.
  if (parent == this && tag == "instruments") return std::make_unique<TOrvInstruments>(tag);
  if (parent == this && tag == "tunings") return std::make_unique<TOrvTunings>(tag);
  return TXmlDataFile::CreateChildNode(tag, parent);
}

TOrvInstruments* TOrvUserDataSync::GetInstruments() {
  // The cast yields null if the node found has another type. CreateChildNode makes the expected
  // type for this tag directly under the document.
  return dynamic_cast<TOrvInstruments*>(FindNode("instruments", true));
}

TOrvTunings* TOrvUserDataSync::GetTunings() {
  return dynamic_cast<TOrvTunings*>(FindNode("tunings", true));
}

std::string GetTheme(const TXMLNode& doc) {
  return doc.GetPathText("options > theme");
}

void SetTheme(TXMLNode& doc, std::string_view name) {
  SetPathText(doc, "options > theme", name);
}

bool GetDistroCaption(const TXMLNode& doc) {
  // Without a distribution object the default is false.
  return doc.GetPathBool("options > distro_caption", Distro != nullptr && Distro->ShowInCaption);
}

void SetDistroCaption(TXMLNode& doc, bool value) {
  SetPathText(doc, "options > distro_caption", value ? "1" : "0");
}

int64_t GetBassDevice(const TXMLNode& doc) {
  return doc.GetPathInt64("options > bass_device", 0);
}

void SetBassDevice(TXMLNode& doc, int64_t device) {
  SetPathInt64(doc, "options > bass_device", device);
}

int64_t GetAudioOutDevice(const TXMLNode& doc) {
  return doc.GetPathInt64("options > audio_out_device_out", -1);
}

void SetAudioOutDevice(TXMLNode& doc, int64_t device) {
  SetPathInt64(doc, "options > audio_out_device_out", device);
}

std::string GetMachineLanguage(const TXMLNode& doc) {
  const std::string language = doc.GetPathText("options > language");
  return language.empty() ? "eng" : language;
}

std::string GetServiceUrl(const TXMLNode& doc) {
  const std::string url = doc.GetPathText("options > service_url");
  return url.empty() ? std::string(kDefaultServiceUrl) : url;
}

void SetServiceUrl(TXMLNode& doc, std::string_view url) {
  SetPathText(doc, "options > service_url", url);
}

std::string GetServiceCaFile(const TXMLNode& doc) {
  return doc.GetPathText("options > service_ca_file");
}

void SetServiceCaFile(TXMLNode& doc, std::string_view file_name) {
  SetPathText(doc, "options > service_ca_file", file_name);
}

// Takes a changeable document because reading may write: a missing size reads as 0, falls outside
// the range and is replaced.
int GetFontSize(TXMLNode& doc) {
  int64_t size = doc.GetPathInt64("options > font_size", 0);
  if (size < kMinFontSize || size > kMaxFontSize) {
    size = std::lround(FitScreenFontSize());
    SetPathInt64(doc, "options > font_size", size);
  }
  // The fitted size may itself lie outside the range: 34.4 rounds to 34 and is returned as 32.
  return static_cast<int>(std::clamp<int64_t>(size, kMinFontSize, kMaxFontSize));
}

void SetFontSize(TXMLNode& doc, int size) {
  // A size of 0 or below stores nothing and just asks for the fonts to be applied again. A size of
  // 40 is stored as 32, and 3 as 7.
  if (size > 0)
    SetPathInt64(doc, "options > font_size", std::clamp(size, kMinFontSize, kMaxFontSize));
  PostCommand(ApplicationMainForm(), kMsgApplyFontSizes, 2);
}

std::string ReadClientId(const TXMLNode& doc) {
  return doc.GetPathText("client_id");
}

void SetClientId(TXMLNode& doc, std::string_view text) {
  SetPathText(doc, "client_id", text);
}

std::string ReadAccountName(const TXMLNode& user_cfg) {
  std::string name;
  UnpackText(user_cfg.GetPathText("account_name"), name);
  return name;
}

bool KeepAccountName(TXMLNode& user_cfg, std::string_view name) {
  // The unpacked names are compared, so keeping the same name again writes nothing, and removing a
  // name that is not there returns false.
  if (ReadAccountName(user_cfg) == name) return false;
  if (name.empty()) {
    user_cfg.DeleteChildByTag("account_name");
    return true;
  }
  std::string packed;
  PackText(name, kPackedAccountValueLength, packed);
  SetPathText(user_cfg, "account_name", packed);
  return true;
}

// With client id "42" and a next counter value of 7 the result is "c42n7". The counter is saved
// before the id is handed out, so that a restart does not issue the same number again.
std::string NewUniqueId(TXMLNode& user_cfg) {
  const int32_t counter = user_cfg.IncPathValue("unique_id", 1);
  const std::string id = "c" + ReadClientId(user_cfg) + "n" + std::to_string(counter);
  user_cfg.Save(kIndent);
  return id;
}

bool GetConcertPitch(const TXMLNode& user_cfg) {
  return user_cfg.GetPathBool("tuning > concert_pitch", true);
}

void SetConcertPitch(TXMLNode& user_cfg, bool value) {
  SetPathText(user_cfg, "tuning > concert_pitch", value ? "1" : "0");
}

int GetTuningSemitones(const TXMLNode& user_cfg) {
  return user_cfg.GetPathInt("tuning > semitones", 0);
}

void SetTuningSemitones(TXMLNode& user_cfg, int value) {
  SetPathInt64(user_cfg, "tuning > semitones", value);
}

int GetTuningCents(const TXMLNode& user_cfg) {
  return user_cfg.GetPathInt("tuning > cent", 0);
}

void SetTuningCents(TXMLNode& user_cfg, int value) {
  SetPathInt64(user_cfg, "tuning > cent", value);
}

// The stored semitones and cents are kept but ignored while concert pitch is on. The tuning
// setters do not touch the synthesiser, so call this after changing them.
void ApplyTuning(const TXMLNode& user_cfg) {
  if (GetConcertPitch(user_cfg)) {
    SetSynthTuning(0, 0);
  } else {
    SetSynthTuning(GetTuningSemitones(user_cfg), GetTuningCents(user_cfg));
  }
}

int GetColorScheme(const TXMLNode& doc) {
  const std::string code = doc.GetPathText("options > color_scheme");
  for (size_t i = 0; i < kSchemeCodes.size(); ++i) {
    if (code == kSchemeCodes[i]) return static_cast<int>(i);
  }
  return 0;
}

void SetColorScheme(TXMLNode& doc, int index) {
  if (index < 0 || index >= static_cast<int>(kSchemeCodes.size())) index = 0;
  TXMLNode* options = doc.FindNode("options", true);
  TXMLNode* scheme = options->FindNode("color_scheme", true);
  // The stamp must be decided before SetText, while the old code can still be compared. Choosing
  // the same scheme again keeps the old time stamp, though the file is saved.
  if (scheme->GetText() != kSchemeCodes[index]) scheme->SetTimeStamp("now");
  scheme->SetText(kSchemeCodes[index]);
  options->SortChildren(false, false, false);
  doc.Save(kIndent);
}

}  // namespace orv
