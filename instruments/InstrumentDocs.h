#pragma once

// Instrument and tuning documents. An instrument is one XML element with its
// "ID", "Name", "Setup", "Skins" and "Tunings"; a tuning gives the open notes
// of the strings ("Strings > S<n> > N<m> > MIDI", S1 the highest) or a note
// range ("MidiMin", "MidiMax"). The standard instruments come from two
// resource texts into StandardInstrumentList; the user's own instruments and
// tunings live in the user's synced settings. Trashed nodes are skipped by
// every reader here.

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

class TOrvInstrument;
class TOrvTunings;

class TOrvInstrumentTuning : public TXMLNode {
 public:
  explicit TOrvInstrumentTuning(std::string_view tag = "Tuning") : TXMLNode(tag) {}

  // The open note of string StringNo, course max(1, Course), of a fretboard
  // tuning; "MidiMin" for any other owner or none.
  int GetStringNote(int string_no, int course) const;
  // Tagged "tuning." + its id: made by the user.
  bool IsCustom() const;
  // The linked instrument, else the grandparent when it is an instrument.
  TOrvInstrument* GetInstrument() const;
  using TXMLNode::GetTitle;
  // Notes from the lowest string to the highest, a dash and the name; or the
  // note range. Html: the dash is "&ndash;" and the name is escaped.
  std::string GetTitle(bool html) const;
  std::string GetNoteList(bool with_blanks) const;
  // The number of "Strings" children.
  int GetStringsCount() const;
};

// The title of Tuning, "tuning..." when there is none.
std::string GetTuningTitle(const TOrvInstrumentTuning* tuning, bool html);

class TOrvTunings : public TXmlFile {
 public:
  explicit TOrvTunings(std::string_view tag = "Tunings") : TXmlFile(tag) {}
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  // The Index-th tuning that is not trash; nil when out of range.
  TOrvInstrumentTuning* GetTuning(int index) const;
  int GetTuningCount() const;
};

// The rows of the instruments page; holds no instrument.
class TInstrumentList {
 public:
  void Clear() { items_.clear(); }
  void Add(TOrvInstrument* instrument) { items_.push_back(instrument); }
  int Count() const { return static_cast<int>(items_.size()); }
  TOrvInstrument* GetInstrument(int index) const;

 private:
  std::vector<TOrvInstrument*> items_;
};

// Filter flags of FillFilteredList.
enum TInstrumentFilter : int {
  kFilterClear = 1,
  kFilterAll = 2,
  kFilterStandard = 4,
  kFilterCustom = 8,
  kFilterKeyboard = 16,
  kFilterFretboard = 32,
  kFilterWind = 64,
  kFilterVoice = 128,
  kFilterOther = 256,
};

class TOrvInstruments : public TXmlFile {
 public:
  explicit TOrvInstruments(std::string_view tag = "instruments") : TXmlFile(tag) {}
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  // The Index-th instrument that is not trash; nil when out of range.
  TOrvInstrument* GetInstrument(int index) const;
  int GetInstrumentCount() const;
  void FillFilteredList(TInstrumentList& list, int flags) const;
};

class TOrvInstrument : public TXMLNode {
 public:
  explicit TOrvInstrument(std::string_view tag = "instrument") : TXMLNode(tag) {}
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // "Tunings", created when missing.
  TOrvTunings* GetTuningsNode();
  // The active tuning, tuning 0 when none is set or the set one is gone.
  TOrvInstrumentTuning* GetActiveTuning();
  // Links Tuning (nil clears) to "Tunings"; the link is held as a registry
  // number, so a freed tuning is never reached.
  void SetActiveTuning(TOrvInstrumentTuning* tuning);
  // The Index-th tuning (trash skipped); a slot holding another class logs
  // "Error tuning not found: " + its class and answers nil.
  TOrvInstrumentTuning* GetTuning(int index);
  int GetTuningCount();

  bool IsStandard() const;
  bool IsCustom() const;
  bool IsKeyboard() const { return GetType() == "Keyboard"; }
  bool IsFretboard() const { return GetType() == "Fretboard"; }
  bool IsWind() const { return GetType() == "Wind"; }
  bool IsVoice() const { return GetType() == "Voice"; }
  bool IsOtherKind() const { return !IsKeyboard() && !IsFretboard(); }
  bool IsArchi() const { return GetPathText("Setup > SubType") == "Archi"; }
  bool HasBlackWood() const { return GetPathText("Setup > BlackWood") == "1"; }
  std::string GetType() const { return GetPathText("Setup > Type"); }
  std::string GetID() const { return GetPathText("ID"); }
  int GetStringCount() const { return GetPathInt("Setup > StringCount", 0); }
  int GetFretCount() const { return GetPathInt("Setup > FretCount", 0); }
  int GetDefaultPatch() const { return GetPathInt("Setup > DefaultPatch", 0); }
  int GetCourseSize() const;
  std::string GetName() const;
  QString GetWideName() const;
  std::string GetDotsPosition() const { return GetPathText("Setup > DotsPosition"); }
  bool IsFretless() const { return GetPathBool("Setup > Fretless", false); }

  // Replaces the content (the tag stays) by the built-in classical guitar
  // with FretCount frets.
  void LoadDefault(int fret_count);
  // A deep copy of Source; with a Tuning, "Tunings" holds only a copy of it.
  void AssignWithTuning(const TXMLNode* source, const TXMLNode* tuning);
  struct TFretLineWidths {
    int First = 1;
    int Middle = 2;
    int Last = 1;
  };
  TFretLineWidths GetFretLineWidths(int neck_width) const;
  // Fills Target from typed note names (lowest string first). The result is
  // Target's attribute "error": empty on success.
  void ParseTuning(std::string_view text, TXMLNode& target) const;
  // Appends the summary lines of the instruments page.
  void WriteSummaryHtml(std::vector<std::string>& lines);

 private:
  uint64_t active_tuning_ref_ = 0;
};

// The built-in default instrument as XML text.
extern const char* const kDefaultInstrumentXml;

// The standard instruments, root "StandardInstruments"; nil before
// CreateStandardInstruments and after FreeStandardInstruments.
extern TOrvInstruments* StandardInstrumentList;

// The application administrator's start calls this with the
// resource texts kInstrumentsResource and kGuitarTuningsResource, and its
// shutdown calls FreeStandardInstruments.
// Builds StandardInstrumentList once: every line of InstrumentsText that is
// exactly "<GuitarTunings/>" is replaced by GuitarTuningsText.
void CreateStandardInstruments(std::string_view instruments_text,
                               std::string_view guitar_tunings_text);
void FreeStandardInstruments();

// Declares what the shape of the user's instruments and tunings cannot tell
// a merge (SectionRoles.h), for documents of the root Root_tag that hold
// them in the sections Instruments and Tunings: both name their children
// (one per instrument or tuning, by its id), and so does each one of them,
// its names, its strings and each string; an instrument's skins and
// tunings are lists.
void DeclareInstrumentSections(std::string_view root_tag, std::string_view instruments,
                               std::string_view tunings);

// Resource names of the two shipped documents.
inline constexpr const char* kInstrumentsResource = "instruments/instruments.xml";
inline constexpr const char* kGuitarTuningsResource = "instruments/guitar_tunings.xml";

}  // namespace orv
