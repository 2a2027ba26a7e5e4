#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/XmlFile.h"

namespace orv {

class TAppAdmin;

// One simple instrument of a course's picker: "patch", "name", "id",
// "strings" (s1, s2, ... with "tuning", "style", "gauge"), "key_btm" and
// "key_top" when known, and "standard" or "custom" = "1" by its origin.
class TInstrument : public TXMLNode {
 public:
  explicit TInstrument(std::string_view tag = "i") : TXMLNode(tag) {}

  // Fills the node from lines of key=value ("name", "id", "patch", "strings",
  // "key_btm", "key_top"); "strings" is a comma list of tuning/style/gauge.
  void LoadFromSpec(std::string_view spec);
  std::string GetId() const { return GetPathText("id"); }
  std::string GetName() const { return GetPathText("name"); }
};

// The small instrument list of a course administrator: a piano, guitar, bass
// and violin built in, and the user's own instruments from the course option
// "custom_instruments" (one instrument description per tab-separated field).
class TInstruments : public TXmlFile {
 public:
  explicit TInstruments(TAppAdmin* admin);

  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // Empties the list and adds the built-in set and, when Custom, the user's.
  void Reset(bool piano, bool strings, bool custom);
  void AddStandard(bool piano, bool strings);
  void AddCustom(std::string_view text);
  // Appends an instrument read from Spec, marked by the current origin.
  TInstrument* AddInstrument(std::string_view spec);
  // Nil when Index is out of range.
  TInstrument* GetInstrument(int index) const;
  // Only an id that is in the list becomes the default.
  void SetDefaultId(const std::string& id);
  // The default when listed, else the first id; "" for an empty list.
  std::string GetDefaultId() const;
  // The course's "selected_instrument" when listed, else the default.
  std::string GetSelectedId() const;
  // Stores "selected_instrument" and saves the course data at once.
  void SelectInstrument(const std::string& id);
  // "instruments:select=<id>" selects, rebuilds the page and reports the
  // change; "instruments:!" only reports it; other "instruments:" commands are
  // taken and ignored. False for every other link.
  bool HandleLink(const std::string& link);
  bool HasInstrument(const std::string& id) const;

  TAppAdmin* Admin() const { return admin_; }
  // Called after "instruments:" links that changed or announce a change.
  std::function<void(TInstruments* sender)> OnChange;

 private:
  enum class TOrigin { None, Standard, Custom };

  TAppAdmin* admin_;
  TOrigin origin_ = TOrigin::None;
};

}  // namespace orv
