/*
 * Turns key=value descriptions of instruments into XML nodes and tracks which instrument is the
 * default and which is selected. Reset empties the list and feeds the built-in and custom
 * descriptions to AddInstrument, which creates a node, lets LoadFromSpec fill it and marks it by
 * origin_, a state set around each batch. The default id is an attribute of the list itself, while
 * the selected id is an option of the administrator. Both are checked against the list when read,
 * so an id that is no longer listed falls back to another one.
 */
#include "shell/admin/AppInstruments.h"

#include <charconv>
#include <optional>
#include <vector>

#include "foundation/TextHelpers.h"
#include "shell/admin/AppAdmin.h"

namespace orv {

namespace {

// The built-in set, one line per key (carriage returns between them).
constexpr const char* kPianoSpec = "name=Piano\rid=piano\rpatch=0\rkey_low=36\rkey_high=84";
constexpr const char* kGuitarSpec =
    "name=Guitar\rid=guitar\rpatch=25\rstrings=40/W/40,45/W/35,50/W/32,55/W/28,59/S/16,64/S/10";
constexpr const char* kBassSpec =
    "name=Bass\rid=bass\rpatch=33\rstrings=28/W/50,33/W/45,38/W/42,43/W/30";
constexpr const char* kViolinSpec =
    "name=Violin\rid=violin\rpatch=40\rstrings=55/C/25,62/C/20,69/C/15,76/C/10";

constexpr std::string_view kScheme = "instruments:";

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one, so callers skip the
// blanks themselves. The views point into text, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of(separators, start);
    // Without a further separator end is npos, and substr limits the oversized length to the rest
    // of the text.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

// The value of the first line "key=..." of an instrument description ("" when none).
std::optional<std::string> SpecValue(std::string_view spec, std::string_view key) {
  // Either character ends a line, so "\r\n" yields an extra empty line; it has no "=" and is
  // passed over.
  for (std::string_view line : Split(spec, "\r\n")) {
    const size_t equals = line.find('=');
    if (equals != std::string_view::npos && line.substr(0, equals) == key)
      return std::string(line.substr(equals + 1));
  }
  // An absent key stays distinct from an empty value: StoreKeyLimit tries its alias only when the
  // key is absent.
  return std::nullopt;
}

std::optional<int> ParseInt(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // The whole text must be a number: "36" gives 36, while "36a" or a value too large for int gives
  // nullopt.
  if (text.empty() || error != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// A key limit: the loader's own key, or the name the built-in piano uses.
void StoreKeyLimit(TXMLNode& node, std::string_view spec, const char* tag, const char* alias) {
  std::optional<std::string> text = SpecValue(spec, tag);
  // The piano has no key_btm, so its key_low=36 is read here and stored as key_btm 36.
  if (!text) text = SpecValue(spec, alias);
  if (!text) return;
  if (const std::optional<int> value = ParseInt(TrimText(*text)))
    node.FindPath(tag)->SetAsInteger(*value);
}

}  // namespace

// ---- TInstrument ----

void TInstrument::LoadFromSpec(std::string_view spec) {
  Clear();
  AddChildWithText("patch", SpecValue(spec, "patch").value_or(""));
  AddChildWithText("name", SpecValue(spec, "name").value_or(""));
  AddChildWithText("id", SpecValue(spec, "id").value_or(""));
  const std::string strings = SpecValue(spec, "strings").value_or("");
  TXMLNode* list = nullptr;
  int count = 0;
  for (std::string_view item : Split(strings, ",")) {
    const std::string trimmed = TrimText(item);
    if (trimmed.empty()) continue;
    // Made at the first item that is not blank, so an instrument without strings gets no "strings"
    // child.
    if (list == nullptr) list = AddChild("strings");
    // Only kept items are counted: "40/W/40,,45/W/35" gives s1 and s2 without a gap.
    TXMLNode* string_node = list->AddChild("s" + std::to_string(++count));
    static constexpr const char* kFields[] = {"tuning", "style", "gauge"};
    const std::vector<std::string_view> fields = Split(trimmed, "/");
    // "40/W/35" becomes tuning 40, style W, gauge 35; a missing field gets no child and a fourth
    // is dropped.
    for (size_t i = 0; i < fields.size() && i < 3; ++i)
      string_node->AddChildWithText(kFields[i], TrimText(fields[i]));
  }
  StoreKeyLimit(*this, spec, "key_btm", "key_low");
  StoreKeyLimit(*this, spec, "key_top", "key_high");
}

// ---- TInstruments ----

TInstruments::TInstruments(TAppAdmin* admin) : TXmlFile("instruments"), admin_(admin) {}

std::unique_ptr<TXMLNode> TInstruments::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // AddInstrument and GetInstrument cast to TInstrument, so direct "i" children must have that
  // type.
  if (parent == this && tag == "i") return std::make_unique<TInstrument>(tag);
  return TXmlFile::CreateChildNode(tag, parent);
}

void TInstruments::Reset(bool piano, bool strings, bool custom) {
  Clear();
  AddStandard(piano, strings);
  if (custom && admin_ != nullptr) AddCustom(admin_->GetCustomInstruments());
}

void TInstruments::AddStandard(bool piano, bool strings) {
  origin_ = TOrigin::Standard;
  if (piano) AddInstrument(kPianoSpec);
  if (strings)
    for (const char* spec : {kGuitarSpec, kBassSpec, kViolinSpec}) AddInstrument(spec);
  origin_ = TOrigin::None;
}

void TInstruments::AddCustom(std::string_view text) {
  origin_ = TOrigin::Custom;
  for (std::string_view spec : Split(text, "\t"))
    if (!TrimText(spec).empty()) AddInstrument(spec);
  origin_ = TOrigin::None;
}

TInstrument* TInstruments::AddInstrument(std::string_view spec) {
  auto* instrument = dynamic_cast<TInstrument*>(AddChild("i"));
  if (instrument == nullptr) return nullptr;
  instrument->LoadFromSpec(spec);
  // The mark has to follow LoadFromSpec, which clears the node. A direct call from outside a batch
  // finds origin None and adds no mark.
  if (origin_ == TOrigin::Standard) instrument->AddChildWithText("standard", "1");
  if (origin_ == TOrigin::Custom) instrument->AddChildWithText("custom", "1");
  return instrument;
}

TInstrument* TInstruments::GetInstrument(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TInstrument*>(GetChild(index));
}

bool TInstruments::HasInstrument(const std::string& id) const {
  for (int i = 0; i < Count(); ++i)
    if (const TInstrument* instrument = GetInstrument(i); instrument && instrument->GetId() == id)
      return true;
  return false;
}

void TInstruments::SetDefaultId(const std::string& id) {
  if (!id.empty() && HasInstrument(id)) SetAttr("default", id);
}

std::string TInstruments::GetDefaultId() const {
  const std::string id = GetAttr("default");
  if (!id.empty() && HasInstrument(id)) return id;
  const TInstrument* first = GetInstrument(0);
  return first != nullptr ? first->GetId() : std::string();
}

std::string TInstruments::GetSelectedId() const {
  const std::string id = admin_ != nullptr ? admin_->GetOption("selected_instrument") : "";
  return !id.empty() && HasInstrument(id) ? id : GetDefaultId();
}

void TInstruments::SelectInstrument(const std::string& id) {
  if (admin_ == nullptr) return;
  // The id is stored unchecked; GetSelectedId ignores it while it is not in the list.
  admin_->SetSelectedInstrument(id);
  admin_->AutoSave(true);
}

bool TInstruments::HandleLink(const std::string& link) {
  if (link.compare(0, kScheme.size(), kScheme) != 0) return false;
  std::string command = link.substr(kScheme.size());
  std::string value;
  // "instruments:select=bass" splits into command "select" and value "bass"; only the first "="
  // counts.
  if (const size_t equals = command.find('='); equals != std::string::npos) {
    value = command.substr(equals + 1);
    command.resize(equals);
  }
  if (command == "select") {
    SelectInstrument(value);
    if (admin_ != nullptr) admin_->RefreshNavigation();
    // Continues as a plain "!" command, so OnChange runs after the selection is stored and the
    // navigation refreshed.
    command = "!";
  }
  if (command == "!" && OnChange) OnChange(this);
  return true;
}

}  // namespace orv
