#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/ui/XmlInit.h"
#include "foundation/xml/LocalConfig.h"
#include "instruments/InstrumentDocs.h"
#include "online/OrvSyncFile.h"

class QWidget;

namespace orv {

// Settings documents are configuration documents opened on their file (a
// missing file is created) and saved with a tab per level after each change.

// The machine settings "config.xml" in the data folder: users, the active
// user, options, the main window's placement.
class TOrvDataLocal : public TXmlInit {
 public:
  explicit TOrvDataLocal(const std::string& file_name);

  TXMLNode* GetUsersNode();
  // "users" attribute "active"; "unreg" when empty.
  std::string GetActiveUser() const;
  // Saves only when the name changes.
  void SetActiveUser(std::string_view name);
  // The record of the active user, created when missing.
  TXMLNode* GetActiveUserNode();

  // The main window's placement under "main_form".
  void LoadMainFormPlacement(QWidget* form);
  // Stores it and saves the file, except while the program starts.
  void SaveMainFormPlacement(QWidget* form);
};

// The user's local settings "user.cfg".
class TOrvUserDataLocal : public TXmlInit {
 public:
  explicit TOrvUserDataLocal(const std::string& file_name);
  // Children of "tabs" are tab entries (TTabInfo); children of
  // "local_drills" are the drills' local options (TDrillOptions).
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
};

// The user's synchronised settings "user.sync" ("sync.xml" by default).
class TOrvUserDataSync : public TOrvSyncFile {
 public:
  explicit TOrvUserDataSync(const std::string& file_name);
  // A sync file, so the folder sync can merge it. Its "instruments" and
  // "tunings" children are the user's own instruments and tunings.
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  TOrvInstruments* GetInstruments();
  TOrvTunings* GetTunings();
};

// The machine settings; owned by the main window, nil before and after it.
extern TOrvDataLocal* LocalConfig;

// Machine settings (each setter saves the document it changes).
std::string GetTheme(const TXMLNode& doc);
void SetTheme(TXMLNode& doc, std::string_view name);
// "options > distro_caption", defaulting to the distribution's caption flag.
bool GetDistroCaption(const TXMLNode& doc);
void SetDistroCaption(TXMLNode& doc, bool value);
int64_t GetBassDevice(const TXMLNode& doc);
void SetBassDevice(TXMLNode& doc, int64_t device);
// The output device opened at start; -1 is the system default.
int64_t GetAudioOutDevice(const TXMLNode& doc);
void SetAudioOutDevice(TXMLNode& doc, int64_t device);
// The languages the program's catalogue offers.
inline constexpr const char* kCatalogueLanguages =
    "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro";
// "options > language" of the machine; "eng" by default.
std::string GetMachineLanguage(const TXMLNode& doc);
// "options > service_url": the account service's base address; the reserved
// default reaches nothing until a real service exists.
std::string GetServiceUrl(const TXMLNode& doc);
void SetServiceUrl(TXMLNode& doc, std::string_view url);
// "options > service_ca_file": a PEM file of certificates to trust for the
// service; empty means the system's trust store.
std::string GetServiceCaFile(const TXMLNode& doc);
void SetServiceCaFile(TXMLNode& doc, std::string_view file_name);
// The application font size 7..32; a stored size outside that range is
// replaced by one fitted to the screen, stored and saved.
int GetFontSize(TXMLNode& doc);
// Stores a size above 0 (clamped to 7..32) and in every case asks the main
// window to apply the font sizes two loop turns later (message 313).
void SetFontSize(TXMLNode& doc, int size);

// User local settings.
std::string ReadClientId(const TXMLNode& doc);
void SetClientId(TXMLNode& doc, std::string_view text);
// "c" + client id + "n" + the next value of "unique_id".
std::string NewUniqueId(TXMLNode& user_cfg);
// The account's name (its "handle") as the user's own settings keep it, in
// the packed form of the machine settings' account values: it names the
// learner when the machine settings lost their account values. "" when none.
std::string ReadAccountName(const TXMLNode& user_cfg);
// Keeps Name (packed; an empty one removes it); true when that changed what
// is kept.
bool KeepAccountName(TXMLNode& user_cfg, std::string_view name);
bool GetConcertPitch(const TXMLNode& user_cfg);
void SetConcertPitch(TXMLNode& user_cfg, bool value);
int GetTuningSemitones(const TXMLNode& user_cfg);
void SetTuningSemitones(TXMLNode& user_cfg, int value);
int GetTuningCents(const TXMLNode& user_cfg);
void SetTuningCents(TXMLNode& user_cfg, int value);
// The synthesiser's tuning: none at concert pitch, else the semitones and cents.
void ApplyTuning(const TXMLNode& user_cfg);

// User synchronised settings: the colour scheme index 0..5 ("bw", "bg", "be",
// "wb", "eb", "cu"); anything else reads as 0.
int GetColorScheme(const TXMLNode& doc);
void SetColorScheme(TXMLNode& doc, int index);

}  // namespace orv
