// Paths (" > " between element names), typed node values, titles, the
// deletion marker and "tm" time stamps.

#include <QString>
#include <algorithm>
#include <charconv>
#include <limits>

#include "foundation/Codecs.h"
#include "foundation/Dates.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/TimeStamps.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

// FindNode and FindPath look at no more of a path's remainder than this.
constexpr size_t kMaxPathRest = 1000;

// Invalid UTF-8 bytes become the replacement character on the way through QString, so the result
// can always be stored as UTF-8.
std::string ValidUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdString();
}

// Decimal with optional leading blanks and one sign, within 32 bits.
bool ParseDecimalInt32(std::string_view text, int32_t& value) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  const bool negative = pos < text.size() && text[pos] == '-';
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) ++pos;
  std::string_view digits = text.substr(pos);
  // A lone sign, an empty text or a trailing blank is refused: " -7" gives -7, but "7 " fails. The
  // caller's value stays untouched on failure.
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  int64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // Digits beyond 64 bits fail here; what fits 64 bits but not 32 fails below, so 2147483648 is
  // refused while -2147483648 passes.
  if (error != std::errc() || end != digits.data() + digits.size()) return false;
  const int64_t signed_value = negative ? -magnitude : magnitude;
  if (signed_value < std::numeric_limits<int32_t>::min() ||
      signed_value > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  value = static_cast<int32_t>(signed_value);
  return true;
}

// Cuts at the '>' found at gt: "a > b > c" with gt 2 gives head "a" and rest "b > c". The rest is
// limited before it is trimmed, so blanks count toward rest_limit.
void SplitPath(std::string_view path, size_t gt, std::string& head, std::string& rest,
               size_t rest_limit) {
  head = TrimText(path.substr(0, gt));
  rest = TrimText(path.substr(gt + 1, rest_limit));
}

}  // namespace

// ---- paths ----------------------------------------------------------------

const TXMLNode* TXMLNode::FindExisting(std::string_view path) const {
  if (TrimText(path).empty()) return nullptr;
  const size_t gt = path.find('>');
  // A path without '>' is compared as given, blanks included; the pieces of a split path arrive
  // here already trimmed.
  if (gt == std::string_view::npos) return FindFirstByTag(path);
  std::string head, rest;
  SplitPath(path, gt, head, rest, kMaxPathRest);
  const TXMLNode* node = FindExisting(head);
  return node ? node->FindExisting(rest) : nullptr;
}

// Without create this is a plain lookup; with it, each missing element on the way is added under
// the one found before it, so "a > b" with only a present adds b to that a.
TXMLNode* TXMLNode::FindNode(std::string_view path, bool create) {
  if (!create) return const_cast<TXMLNode*>(FindExisting(path));
  if (TrimText(path).empty()) return nullptr;
  const size_t gt = path.find('>');
  if (gt == std::string_view::npos) {
    if (TXMLNode* found = FindFirstByTag(path)) return found;
    return AddChild(path);
  }
  std::string head, rest;
  SplitPath(path, gt, head, rest, kMaxPathRest);
  TXMLNode* node = FindNode(head, true);
  return node ? node->FindNode(rest, true) : nullptr;
}

// The default text goes to the last element, and only when it is added here; an existing one keeps
// its text, even an empty one. Missing elements on the way are added with empty text.
TXMLNode* TXMLNode::FindPath(std::string_view path, std::string_view default_text) {
  const size_t gt = path.find('>');
  if (gt == std::string_view::npos) {
    TXMLNode* node = FindNode(path, false);
    if (node == nullptr) {
      node = AddChild(path);
      if (node) node->SetText(default_text);
    }
    return node;
  }
  std::string head, rest;
  SplitPath(path, gt, head, rest, kMaxPathRest);
  TXMLNode* node = FindPath(head, {});
  return node ? node->FindPath(rest, default_text) : nullptr;
}

std::string TXMLNode::GetPathText(std::string_view path, std::string_view def) const {
  if (path.find('>') == std::string_view::npos) {
    const TXMLNode* node = FindFirstByTag(path);
    if (node == nullptr) return std::string(def);
    // The attribute e="x" marks a text stored in escaped form, which is undone for a path of one
    // name; the walk below returns the text as stored.
    if (node->GetAttr("e") == "x") return XmlUnescape(node->text_);
    return node->text_;
  }
  const TXMLNode* node = this;
  std::string_view rest = path;
  while (node != nullptr) {
    const size_t gt = rest.find('>');
    // On the last piece gt is npos and substr takes all that is left. An empty piece, as in "a > >
    // b", finds nothing and so leads to the default.
    node = node->FindExisting(TrimText(rest.substr(0, gt)));
    if (gt == std::string_view::npos) break;
    rest.remove_prefix(gt + 1);
  }
  return node ? node->text_ : std::string(def);
}

std::string TXMLNode::GetPathTextW(std::string_view path, std::string_view def) const {
  return ValidUtf8(GetPathText(path, def));
}

std::string TXMLNode::GetPathTextA(std::string_view path, std::string_view def) const {
  return GetPathTextW(path, ValidUtf8(def));
}

bool TXMLNode::GetPathBool(std::string_view path, bool def) const {
  const TXMLNode* node = FindExisting(path);
  if (node == nullptr) return def;
  // Anything but an empty text or exactly "0" counts as true, so "00" and "false" do too.
  return !node->text_.empty() && node->text_ != "0";
}

int32_t TXMLNode::GetPathInt(std::string_view path, int32_t def) const {
  int32_t value = 0;
  // A number out of the 32-bit range gives the default rather than a clipped value.
  return ParseDecimalInt32(GetPathText(path), value) ? value : def;
}

int64_t TXMLNode::GetPathInt64(std::string_view path, int64_t def) const {
  std::string text = GetPathText(path);
  return text.empty() ? def : ParseInt64(text, def);
}

double TXMLNode::GetPathFloat(std::string_view path, double def) const {
  std::string text = GetPathText(path);
  // A text that is no number reads as 0, not as the default: stored files rely on it.
  return text.empty() ? def : StrToFloatSafe(text, 0.0);
}

int32_t TXMLNode::IncPathValue(std::string_view path, int32_t delta) {
  TXMLNode* node = FindPath(path);
  return node ? node->IncValue(delta) : 0;
}

int32_t TXMLNode::SetPathFlag(std::string_view path, bool remove_when_off, int32_t mode) {
  // A positive mode switches on, a negative one off, and 0 toggles; toggling a missing path
  // switches it on, as it reads as false.
  const bool on = mode > 0 || (mode == 0 && !GetPathBool(path, false));
  if (on) {
    if (TXMLNode* node = FindPath(path)) node->SetText("1");
    return 1;
  }
  if (remove_when_off) {
    DeleteChildByTag(path);
  } else if (TXMLNode* node = FindPath(path)) {
    node->SetText("0");
  }
  return 0;
}

std::string TXMLNode::GetChildOrAttr(std::string_view name) const {
  // A child wins over an attribute of the same name even when its text is empty.
  if (const TXMLNode* child = FindExisting(name)) return child->text_;
  return GetAttr(name);
}

// ---- node values ------------------------------------------------------------

std::string TXMLNode::GetTextW() const {
  return ValidUtf8(text_);
}

void TXMLNode::SetTextW(std::string_view text) {
  SetText(ValidUtf8(text));
}

int32_t TXMLNode::GetAsInteger() const {
  int32_t value = 0;
  if (ParseDecimalInt32(text_, value)) return value;
  // A text that is no 32-bit number reads as 1, so "yes" acts as a set flag; an empty one reads as
  // 0.
  return text_.empty() ? 0 : 1;
}

// Stricter than GetAsInteger: blanks, a plus sign or any other character make the result 0, not 1.
int64_t TXMLNode::GetAsInt64() const {
  std::string_view digits = text_;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return 0;
  uint64_t magnitude = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // A number beyond 64 bits is no number.
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) return 0;
    magnitude = magnitude * 10 + digit;
  }
  // The negative range reaches one further, so a magnitude of 9223372036854775808 passes only with
  // a minus sign.
  const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + negative;
  if (magnitude > limit) return 0;
  // Negating while still unsigned avoids signed overflow for the smallest value, whose magnitude
  // has no positive int64_t.
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

void TXMLNode::SetAsInteger(int32_t value) {
  SetText(std::to_string(value));
}

void TXMLNode::SetAsInt64(int64_t value) {
  SetText(std::to_string(value));
}

void TXMLNode::SetAsBool(bool value) {
  // An element with children keeps its text unchanged.
  if (Count() == 0) SetText(value ? "1" : "0");
}

int32_t TXMLNode::IncValue(int32_t delta) {
  // Adding as unsigned makes an overflow wrap instead of being undefined: 2147483647 plus 1 gives
  // -2147483648. A text that is no number counts as 1 here, so "yes" plus 2 gives 3.
  const auto value =
      static_cast<int32_t>(static_cast<uint32_t>(GetAsInteger()) + static_cast<uint32_t>(delta));
  SetAsInteger(value);
  return value;
}

std::vector<std::string> TXMLNode::CreateTextList(bool as_comma_text) const {
  const std::string text = TrimText(text_);
  if (as_comma_text) return ReadCommaText(text);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // A CR LF pair ends one line, not two, while a repeated break yields an empty line:
    // "a\r\nb\n\nc" gives a, b, an empty line and c.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
  return lines;
}

std::string TXMLNode::GetTitle() const {
  return GetPathTextA("title");
}

void TXMLNode::SetTitle(std::string_view title) {
  if (TXMLNode* node = FindPath("title")) node->SetTextA(title);
}

std::string TXMLNode::GetDescription() const {
  return GetPathTextA("description");
}

void TXMLNode::SetDescription(std::string_view description) {
  if (TXMLNode* node = FindPath("description")) node->SetTextA(description);
}

// ---- deletion marker and time stamps ----------------------------------------

void TXMLNode::MarkTrash(bool with_stamp) {
  // Clearing comes first, so the stamp and the marker are set on the emptied node.
  Clear(false);
  if (with_stamp) SetTimeStamp("now");
  SetAttr("trash", "1");
}

bool TXMLNode::IsTrash() const {
  return GetAttr("trash") == "1";
}

std::string TXMLNode::GetTimeStampText() const {
  return GetAttr("tm");
}

double TXMLNode::GetTimeStamp() const {
  return DateCodeToDateTime(GetAttr("tm"), 0);
}

void TXMLNode::SetTimeStamp(std::string_view stamp) {
  // Just the exact word "now" is turned into a time; other text is stored as given, without a
  // check.
  if (stamp == "now") {
    SetAttr("tm", FormatYMDHNS(""));
  } else {
    SetAttr("tm", stamp);
  }
}

void TXMLNode::SetTimeStampDate(double date) {
  SetAttr("tm", FormatYMDHNS("", date));
}

double TXMLNode::GetNewestTimeStamp() const {
  double newest = StampTime(GetAttr("tm"));
  // Walks the whole subtree, so a change stamped deep below counts for its ancestors too.
  for (const TXMLNode* child : *this) newest = std::max(newest, child->GetNewestTimeStamp());
  return newest;
}

void TXMLNode::StampWrite(const TXMLNode& holder) {
  // Both stamps are read before the new one replaces "tm"; when holder contains this node, its old
  // stamp is part of the newest as well.
  SetTimeStampDate(WriteTime(holder.GetNewestTimeStamp(), StampTime(GetAttr("tm"))));
}

void TXMLNode::MarkTrashStamped() {
  // Both times are taken before MarkTrash clears this node, because its own stamp and those below
  // it count toward them. MarkTrash then leaves out its "now" stamp, as the time from WriteTime is
  // set instead.
  const double newest = Root()->GetNewestTimeStamp();
  const double removed = StampTime(GetAttr("tm"));
  MarkTrash(false);
  SetTimeStampDate(WriteTime(newest, removed));
}

}  // namespace orv
