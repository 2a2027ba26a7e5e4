#pragma once

// The user's own drills: one XML file per drill under the user's "drills"
// folder, in a subfolder per trainer ("SAR", "TEJ", "TEST"), named by the
// drill's id with the extension ".orv3". Each drill keeps its local options
// (toolbar item and the like) in "user.cfg" under "local_drills".

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/XmlFile.h"
#include "online/OrvSyncFile.h"
#include "shell/DrillToolbar.h"

namespace orv {

class TOrvModule;

// The current time as YYYYMMDDHHNNSS followed by a number 100..999.
std::string NewDrillId();

// True for the three trainer codes a drill can be made for.
bool IsDrillTrainerCode(std::string_view code);
// The name of the trainer of Code ("Sarnovi" for "SAR"); Code itself when it
// names no trainer.
std::string DrillTrainerTitle(const std::string& code);

// One drill file. The root tag is the trainer's code.
class TOrvDrill : public TOrvSyncFile, public TDrillData {
 public:
  explicit TOrvDrill(std::string_view tag = "drill");
  ~TOrvDrill() override;

  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // "info > title" (UTF-8).
  std::string GetTitle() const override;
  void SetInfoTitle(const std::string& title);
  std::string GetDescription() const override;
  void SetInfoDescription(const std::string& text);
  std::string GetId() const { return GetPathText("info > guid"); }
  // "info > type": the code of the trainer that runs the drill.
  std::string GetModuleCode() const { return GetPathText("info > type"); }
  TXMLNode* GetTypeNode() { return FindNode("info > type", true); }
  void SetModuleType(const std::string& code);
  // "DRILL:" + the drill's id.
  std::string GetTabName() const { return "DRILL:" + GetId(); }

  TXMLNode* GetSpeedCurveNode() override;
  int GetBalance() const override { return GetPathInt("mm > balance", 100); }
  int GetDownBeatNote() const override { return GetPathInt("mm > beat_dn", 76); }
  int GetUpBeatNote() const override { return GetPathInt("mm > beat_up", 77); }
  std::string GetBeatMode() const override { return GetPathText("mm > beat_mode", "D"); }
  int GetOctave() const override { return GetPathInt("sound > octave", 0); }
  int GetChordPatch() override;
  int GetLeadPatch() override;
  std::string GetDrillText(const std::string& path) const override { return GetPathText(path); }
  TXMLNode* GetInstrumentNode() override;
  bool HasInstrument() const;
  // "local_drills" > id of the user's "user.cfg", created when missing; nil
  // without a user or an id that cannot be an element name.
  TXMLNode* GetLocalOptions() override;

  // Gives the drill a new id in Folder + its trainer's code + "/" and saves
  // it there as id + ".orv3"; an id whose file exists is drawn again. False
  // for a drill of no trainer or when the file could not be written.
  bool SaveNew(const std::string& folder);

  // The module of the drill's trainer: made on first use by the module class
  // registered under the trainer's code, and kept while it lives. Nil when
  // this program has no such trainer: such a drill cannot be opened.
  TOrvModule* GetDrillModule() override;

 protected:
  bool SaveDrill() { return Save("\t"); }

  // The module that runs the drill (not owned).
  QPointer<TOrvModule> module_;
};

// A drill of the speed trainer: its module may also be assigned by the trainer.
class TOrvTejDrill : public TOrvDrill {
 public:
  using TOrvDrill::TOrvDrill;
  void SetDrillModule(TOrvModule* module) { module_ = module; }
};

// A drill of the SAR trainer or the trainer tester.
class TOrvTestDrill : public TOrvDrill {
 public:
  using TOrvDrill::TOrvDrill;
};

// A drill object of the class its root tag asks for.
std::unique_ptr<TOrvDrill> MakeDrillForCode(std::string_view code);

// A list of drills.
class TDrillsList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TOrvDrill* GetDrill(int index) const;
  void Add(TOrvDrill* drill) { items_.push_back(drill); }
  void Clear() { items_.clear(); }
  const std::vector<TOrvDrill*>& Items() const { return items_; }

 private:
  std::vector<TOrvDrill*> items_;
};

// The user's drills: the owning list and a second list of the same drills.
class TUserDrills : public QObject {
 public:
  explicit TUserDrills(QObject* owner);
  ~TUserDrills() override;

  // Frees every drill; both lists are empty afterwards.
  void Clear();
  // Reads every "*.orv3" below Folder (10 levels down, no symbolic links);
  // files without an "Instrument" element are left out. Progress gets the
  // percentage of files done.
  void LoadDrills(const std::string& folder, const std::function<void(int percent)>& progress);
  // The drill of Id; Id may be a tab name ("DRILL:" + id) and may end in a
  // file extension.
  TOrvDrill* FindDrill(const std::string& id) const;
  // Takes a new drill into both lists.
  TOrvDrill* Add(std::unique_ptr<TOrvDrill> drill);

  const TDrillsList& Drills() const { return drills_; }
  const TDrillsList& Loaded() const { return loaded_; }
  int Count() const { return drills_.Count(); }

 private:
  TDrillsList drills_;  // owns its drills
  TDrillsList loaded_;
};

// The local options of one drill in "user.cfg".
class TDrillOptions : public TXmlDataFile {
 public:
  using TXmlDataFile::TXmlDataFile;
};

}  // namespace orv
