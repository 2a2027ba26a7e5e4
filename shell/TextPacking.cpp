/*
 * Packs a short byte text into a string of hexadecimal digits and reads it back. PackText writes a
 * letter, a counted run of filler, the length, then each byte behind a counted run of its own, and
 * ends with padding and a checksum. UnpackText checks the sum first and then walks the same fields
 * through PackReader, so the order and digit widths of the fields must stay equal on both sides.
 * GetIconData applies the reading side to an XML element's tags and texts.
 */
#include "shell/TextPacking.h"

#include <QRandomGenerator>
#include <cstdint>

#include "foundation/Codecs.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr uint32_t kChecksumStart = 0x5A17C3E9;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int RandomBelow(int n) {
  return static_cast<int>(QRandomGenerator::global()->bounded(n));
}

void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out += kHexDigits[(value >> shift) & 15];
}

char PackRandomDigit() {
  const int n = RandomBelow(8);
  return n <= 2 ? kHexDigits[n] : kHexDigits[RandomBelow(16)];
}

void AppendFiller(std::string& out, int count) {
  for (int i = 0; i < count; ++i) out += PackRandomDigit();
}

// Reads hexadecimal digits of a packed text; once the text runs out every
// read answers 0 and Exhausted tells so.
class PackReader {
 public:
  explicit PackReader(std::string_view text) : text_(text) {}

  uint32_t Read(size_t count) {
    // Skip may have moved pos_ past the end, so the count is added to pos_ here; size minus pos_
    // would wrap round.
    if (text_.size() < pos_ + count) {
      exhausted_ = true;
      return 0;
    }
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) {
      const int digit = HexDigitValue(text_[pos_ + i]);
      // A character that is no hexadecimal digit turns the whole field into 0, but the field is
      // still consumed, so the next read starts at the next field.
      if (digit < 0) {
        pos_ += count;
        return 0;
      }
      value = value * 16 + static_cast<uint32_t>(digit);
    }
    pos_ += count;
    return value;
  }
  void Skip(size_t count) { pos_ += count; }
  bool Exhausted() const { return exhausted_; }

 private:
  std::string_view text_;
  size_t pos_ = 1;  // after the letter
  bool exhausted_ = false;
};

}  // namespace

std::string PackChecksum(std::string_view s, size_t count) {
  uint32_t acc = kChecksumStart;
  for (size_t i = 1; i <= count && i <= s.size(); ++i) {
    acc ^= static_cast<uint32_t>(static_cast<unsigned char>(s[i - 1])) << (i % 24);
  }
  std::string out;
  // Lowest byte first: with count 0 the sum stays 0x5A17C3E9 and comes out as E9C3175A.
  for (int byte = 0; byte < 4; ++byte) AppendHex(out, (acc >> (byte * 8)) & 0xFF, 2);
  return out;
}

bool PackChecksumFails(std::string_view packed) {
  if (packed.size() < 12) return true;
  const size_t body = packed.size() - 8;
  return packed.substr(body) != PackChecksum(packed, body);
}

void PackText(std::string_view text, int min_len, std::string& packed) {
  packed.clear();
  const int64_t len = static_cast<int64_t>(text.size());
  if (len == 0) return;
  if (min_len < 1) min_len = 1;
  const int lead = 3 + RandomBelow(12);
  // A byte costs its filler run plus three digits. With 10 bytes, min_len 200 and lead 5 this
  // gives 127 / 10 = 12, so runs of 1 to 12 digits; the cap of 14 keeps a run's count within one
  // digit.
  int64_t bound = (min_len - 6 * len - 8 - lead) / len;
  if (bound < 2) bound = 7;
  if (bound > 14) bound = 14;

  packed += static_cast<char>('A' + RandomBelow(6));
  AppendHex(packed, static_cast<uint32_t>(lead), 1);
  AppendFiller(packed, lead);
  // FFFF marks the long form, so a length of 65535 itself must take it too; 70000 becomes FFFF,
  // 1170, 0001, the low half first.
  if (len < 65535) {
    AppendHex(packed, static_cast<uint32_t>(len), 4);
  } else {
    packed += "FFFF";
    AppendHex(packed, static_cast<uint32_t>(len % 65536), 4);
    AppendHex(packed, static_cast<uint32_t>(len / 65536), 4);
  }
  for (const char byte : text) {
    const int n = 1 + RandomBelow(static_cast<int>(bound));
    AppendHex(packed, static_cast<uint32_t>(n), 1);
    AppendFiller(packed, n);
    AppendHex(packed, static_cast<unsigned char>(byte), 2);
  }
  if (packed.size() % 2 == 1) AppendFiller(packed, 1);
  // A body of 130 digits with min_len 100 needs 138 in all, so target goes to 200 and 62 filler
  // digits are added.
  int64_t target = min_len;
  while (static_cast<int64_t>(packed.size()) + 8 > target) target *= 2;
  AppendFiller(packed, static_cast<int>(target - 8 - static_cast<int64_t>(packed.size())));
  packed += PackChecksum(packed, packed.size());
}

// packed must not point into text, which is cleared before packed is read.
void UnpackText(std::string_view packed, std::string& text) {
  text.clear();
  if (packed.empty() || PackChecksumFails(packed)) return;
  PackReader reader(packed.substr(0, packed.size() - 8));
  reader.Skip(reader.Read(1));
  uint64_t len = reader.Read(4);
  if (len == 65535) {
    len = reader.Read(4);
    len += 65536ull * reader.Read(4);
  }
  std::string out;
  for (uint64_t i = 0; i < len; ++i) {
    reader.Skip(reader.Read(1));
    const auto byte = static_cast<char>(reader.Read(2));
    // A length beyond what the text holds is damage, not a reason to loop on.
    if (reader.Exhausted()) return;
    out += byte;
  }
  text = std::move(out);
}

void GetIconData(const TXMLNode* node, std::string_view name, std::string& text) {
  text.clear();
  if (node == nullptr) return;
  const TXMLNode* icons = nullptr;
  for (int i = 0; i < node->Count() && icons == nullptr; ++i) {
    const TXMLNode* child = node->GetChild(i);
    if (child != nullptr && child->Tag() == "icons") icons = child;
  }
  if (icons == nullptr) return;
  std::string child_name;
  for (int i = 0; i < icons->Count(); ++i) {
    const TXMLNode* child = icons->GetChild(i);
    if (child == nullptr) continue;
    // The random filler gives one name many packed forms, so the tags are unpacked and compared as
    // plain names.
    UnpackText(child->Tag(), child_name);
    if (child_name == name) {
      UnpackText(child->GetText(), text);
      return;
    }
  }
}

}  // namespace orv
