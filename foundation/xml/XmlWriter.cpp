// The three XML writers: the stream writer (files and GetSource), the
// formatted writer (document files, one element per line) and the plain text
// writer, with the tag builders they share.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/DebugLog.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/SubFiles.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kWriteBufferSize = 64 * 1024;

bool IsHiddenAttrName(char first) {
  return first == '?' || first == '!' || first == '~';
}

bool IsTransientTag(std::string_view tag) {
  return !tag.empty() && tag.front() == '~';
}

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Copies N bytes, sizeof(Word) <= N <= 2 * sizeof(Word), as two overlapping
// word moves: the first and the last word of the piece.
template <typename Word>
[[gnu::always_inline]] inline void PutHeadAndTail(char* out, const char* from, size_t n) {
  Word head;
  Word tail;
  std::memcpy(&head, from, sizeof(Word));
  std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
  std::memcpy(out, &head, sizeof(Word));
  std::memcpy(out + n - sizeof(Word), &tail, sizeof(Word));
}

// Copies a piece of a tag. Most pieces are a few bytes long, and for them
// two overlapping fixed-size moves beat a call into the library.
[[gnu::always_inline]] inline char* Put(char* out, std::string_view piece) {
  const char* from = piece.data();
  const size_t n = piece.size();
  if (n >= 8 && n <= 16) {
    PutHeadAndTail<uint64_t>(out, from, n);
  } else if (n >= 4 && n < 8) {
    PutHeadAndTail<uint32_t>(out, from, n);
  } else if (n > 0 && n < 4) {
    out[0] = from[0];
    out[n / 2] = from[n / 2];
    out[n - 1] = from[n - 1];
  } else if (n > 16) {
    std::memcpy(out, from, n);
  }
  return out + n;
}

[[gnu::always_inline]] inline char* Put(char* out, char c) {
  *out = c;
  return out + 1;
}

// Characters that decide how an attribute value is quoted.
enum ValueClass : unsigned { kMarkupChar = 1, kDoubleQuote = 2, kSingleQuote = 4 };

constexpr std::array<uint8_t, 256> kValueClasses = [] {
  std::array<uint8_t, 256> classes{};
  classes['<'] = classes['>'] = classes['&'] = kMarkupChar;
  classes['"'] = kDoubleQuote;
  classes['\''] = kSingleQuote;
  return classes;
}();

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kLow7Bits = kEveryByte * 0x7F;
constexpr uint64_t kHighBits = kEveryByte * 0x80;

// Nonzero when some byte of word equals c.
constexpr uint64_t HasByte(uint64_t word, char c) {
  const uint64_t x = word ^ (kEveryByte * static_cast<unsigned char>(c));
  return (x - kEveryByte) & ~x & kHighBits;
}

// Nonzero when some byte of word lies strictly between low and high (both
// ASCII); bytes with the high bit set never count.
constexpr uint64_t HasByteBetween(uint64_t word, unsigned low, unsigned high) {
  return (kEveryByte * (127 + high) - (word & kLow7Bits)) & ~word &
         ((word & kLow7Bits) + kEveryByte * (127 - low)) & kHighBits;
}

// False when no byte of the word can change a value's quoting: none lies in
// '"'..'\'' or '<'..'>'.
constexpr bool MayChangeQuoting(uint64_t word) {
  return (HasByteBetween(word, '"' - 1, '\'' + 1) | HasByteBetween(word, '<' - 1, '>' + 1)) != 0;
}

// The classes of a value's characters. Long values are first checked eight
// bytes at a time (the last word overlaps the one before it); most hold
// nothing that matters.
unsigned ValueClasses(std::string_view value) {
  const size_t n = value.size();
  if (n >= 8) {
    bool maybe = false;
    uint64_t word;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&word, value.data() + i, 8);
      maybe |= MayChangeQuoting(word);
    }
    std::memcpy(&word, value.data() + n - 8, 8);
    if (!maybe && !MayChangeQuoting(word)) return 0;
  }
  unsigned classes = 0;
  for (char c : value) classes |= kValueClasses[static_cast<unsigned char>(c)];
  return classes;
}

// A value that cannot stand in quotes as it is (a markup character, or both
// kinds of quote): the element's values are then entity-coded.
bool NeedsCoding(unsigned classes) {
  return (classes & kMarkupChar) != 0 ||
         (classes & (kDoubleQuote | kSingleQuote)) == (kDoubleQuote | kSingleQuote);
}

// Names are short: a plain loop finds their end sooner than a library search.
size_t FindEquals(std::string_view entry) {
  for (size_t i = 0; i < entry.size(); ++i) {
    if (entry[i] == '=') return i;
  }
  return std::string_view::npos;
}

// Elements and attributes the writers on this thread left out because their
// names or bytes could not stand in a document.
int& WriteRejects() {
  thread_local int rejected = 0;
  return rejected;
}

// How the writer sees an attribute entry: not at all (empty, a hidden name, or
// a name or value no document may hold), as a bare name (written with an
// empty value, which reads back as a bare entry), or as a name and a value,
// both trimmed, written only when neither is empty.
enum class EntryForm { Skip, Bare, Pair };

EntryForm SplitEntry(std::string_view entry, std::string_view& name, std::string_view& value) {
  if (entry.empty() || IsHiddenAttrName(entry.front())) return EntryForm::Skip;
  const size_t eq = FindEquals(entry);
  if (eq == std::string_view::npos || eq == 0) {
    name = entry;
    if (eq == std::string_view::npos && IsXmlName(entry)) return EntryForm::Bare;
    ++WriteRejects();
    return EntryForm::Skip;
  }
  name = {entry.data(), eq};
  value = {entry.data() + eq + 1, entry.size() - eq - 1};
  if (IsBlank(name.front()) || IsBlank(name.back()) || value.empty() || IsBlank(value.front()) ||
      IsBlank(value.back())) {
    name = TrimView(name);
    value = TrimView(value);
  }
  if (name.empty() || value.empty()) return EntryForm::Skip;
  if (!IsXmlName(name) || !IsValidUtf8(value)) {
    ++WriteRejects();
    return EntryForm::Skip;
  }
  return EntryForm::Pair;
}

// Room that the attribute entries need at most when no value is coded: a
// blank, the quotes and the entry, whose "=" stays or is added.
size_t AttrsBound(const TXMLAttrBlock& entries) {
  size_t bound = 0;
  for (std::string_view entry : entries) bound += entry.size() + 4;
  return bound;
}

// Writes the entries as they stand in a tag whose values need no coding;
// nullptr when some value does (AppendCodedAttrs writes the element then).
char* PutAttrs(const TXMLAttrBlock& entries, char* out) {
  for (std::string_view entry : entries) {
    std::string_view name;
    std::string_view value;
    const EntryForm form = SplitEntry(entry, name, value);
    if (form == EntryForm::Skip) continue;
    out = Put(out, ' ');
    if (form == EntryForm::Bare) {
      out = Put(out, name);
      out = Put(out, "=\"\"");
      continue;
    }
    const unsigned classes = ValueClasses(value);
    if (NeedsCoding(classes)) return nullptr;
    const char quote = (classes & kDoubleQuote) != 0 ? '\'' : '"';
    out = Put(out, name);
    out = Put(out, '=');
    out = Put(out, quote);
    out = Put(out, value);
    out = Put(out, quote);
  }
  return out;
}

// The entries of a tag where some value needs coding: every value in double
// quotes with its markup and quotes as entities, then EA="X".
void AppendCodedAttrs(const TXMLAttrBlock& entries, std::string& out) {
  for (std::string_view entry : entries) {
    std::string_view name;
    std::string_view value;
    const EntryForm form = SplitEntry(entry, name, value);
    if (form == EntryForm::Skip) continue;
    out += ' ';
    if (form == EntryForm::Bare) {
      out += name;
      out += "=\"\"";
      continue;
    }
    out += name;
    out += "=\"";
    AppendHtmlEscaped(out, value);
    out += '"';
  }
  out += " EA=\"X\"";
}

char* PutQuotedNumber(char* out, std::string_view name_part, int64_t value) {
  out = Put(out, name_part);
  out = std::to_chars(out, out + 20, value).ptr;
  return Put(out, '"');
}

// Room for what follows the entries: the number, the text code, the payload
// attributes and the end of the tag.
size_t TagTailBound(const TXMLNode& node, std::string_view code) {
  constexpr size_t kNumberAttr = 16 + 20;  // ' BINARY_SIZE="' plus a 64-bit number and '"'
  size_t bound = kNumberAttr + code.size() + 8 + 4;
  if (node.Binary() != nullptr && node.HasPayload())
    bound += 3 * kNumberAttr + node.Binary()->GetTypeName().size();
  return bound;
}

char* PutTagTail(const TXMLNode& node, bool self_closing, std::string_view code, char* out) {
  if (node.Uni > 0) out = PutQuotedNumber(out, " UNI=\"", node.Uni);
  if (!code.empty()) {
    out = Put(out, " EN=\"");
    out = Put(out, code);
    out = Put(out, '"');
  }
  if (node.Binary() != nullptr && node.HasPayload()) {
    const TXMLBinaryInfo& payload = *node.Binary();
    out = PutQuotedNumber(out, " BINARY_SIZE=\"", payload.GetSize());
    out = Put(out, " BINARY_TYPE=\"");
    out = Put(out, payload.GetTypeName());
    out = Put(out, '"');
    if (payload.Info != 0) out = PutQuotedNumber(out, " BINARY_INFO=\"", payload.Info);
  }
  // A tag or bare entry ending in "/" must not read back as " />".
  if (!self_closing && out[-1] == '/') out = Put(out, ' ');
  return self_closing ? Put(out, " />") : Put(out, '>');
}

size_t StartTagBound(const TXMLNode& node, std::string_view code) {
  const auto* entries = node.Attributes();
  return 1 + node.Tag().size() + (entries ? AttrsBound(*entries) : 0) + TagTailBound(node, code);
}

// Writes the start tag into room of StartTagBound bytes; nullptr when its
// attribute values need coding (AppendCodedStartTag writes it then).
char* PutStartTag(const TXMLNode& node, bool self_closing, std::string_view code, char* out) {
  out = Put(out, '<');
  out = Put(out, node.Tag());
  if (const auto* entries = node.Attributes()) {
    out = PutAttrs(*entries, out);
    if (out == nullptr) return nullptr;
  }
  return PutTagTail(node, self_closing, code, out);
}

void AppendCodedStartTag(const TXMLNode& node, bool self_closing, std::string_view code,
                         std::string& out) {
  out += '<';
  out += node.Tag();
  AppendCodedAttrs(*node.Attributes(), out);
  const size_t start = out.size();
  out.resize(start + TagTailBound(node, code));
  char* end = PutTagTail(node, self_closing, code, out.data() + start);
  out.resize(static_cast<size_t>(end - out.data()));
}

char* PutEndTag(const TXMLNode& node, char* out) {
  out = Put(out, "</");
  out = Put(out, node.Tag());
  return Put(out, '>');
}

}  // namespace

// The writers' output buffer: one for the whole tree. Tags are built in it
// directly; its bytes go to the stream (or are appended to a text) when it is
// half full and before anything else writes to the stream (payload bytes,
// sub-files, the end of the write).
class TXMLWriteBuffer {
 public:
  explicit TXMLWriteBuffer(TStream& stream) : stream_(&stream) {}
  explicit TXMLWriteBuffer(std::string& text) : text_(&text) {}
  ~TXMLWriteBuffer() = default;
  TXMLWriteBuffer(const TXMLWriteBuffer&) = delete;
  TXMLWriteBuffer& operator=(const TXMLWriteBuffer&) = delete;

  TStream& Stream() { return *stream_; }
  // Whether nodes may go to sub-files: only while a save by name runs.

  void Append(std::string_view piece) {
    if (piece.size() > kWriteBufferSize / 2) {
      Flush();
      Send(piece);
      return;
    }
    pos_ = Put(Reserve(piece.size()), piece);
  }
  void AppendBlanks(size_t count) {
    while (count > 0) {
      const size_t n = std::min(count, kWriteBufferSize / 2);
      char* at = Reserve(n);
      std::memset(at, ' ', n);
      pos_ = at + n;
      count -= n;
    }
  }
  void AppendStartTag(const TXMLNode& node, bool self_closing, std::string_view code) {
    if (char* end = PutStartTag(node, self_closing, code, Reserve(StartTagBound(node, code)))) {
      pos_ = end;
      return;
    }
    std::string tag;
    AppendCodedStartTag(node, self_closing, code, tag);
    Append(tag);
  }
  void AppendEndTag(const TXMLNode& node) {
    pos_ = PutEndTag(node, Reserve(node.Tag().size() + 3));
  }

  // Called after each element: sends the bytes on once half the room is used.
  void Written() {
    if (static_cast<size_t>(pos_ - data_) >= kWriteBufferSize / 2) Flush();
  }
  void Flush() {
    if (pos_ == data_) return;
    Send({data_, static_cast<size_t>(pos_ - data_)});
    pos_ = data_;
  }

 private:
  // Room for count more bytes at the returned position.
  char* Reserve(size_t count) {
    if (static_cast<size_t>(end_ - pos_) < count) MakeRoom(count);
    return pos_;
  }
  void MakeRoom(size_t count) {
    Flush();
    if (static_cast<size_t>(end_ - data_) >= count) return;
    storage_ = std::make_unique_for_overwrite<char[]>(count);
    data_ = pos_ = storage_.get();
    end_ = data_ + count;
  }
  void Send(std::string_view bytes) {
    if (text_ != nullptr) {
      text_->append(bytes);
    } else {
      stream_->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
  }

  TStream* stream_ = nullptr;
  std::string* text_ = nullptr;
  std::unique_ptr<char[]> storage_ = std::make_unique_for_overwrite<char[]>(kWriteBufferSize);
  char* data_ = storage_.get();
  char* pos_ = data_;
  char* end_ = data_ + kWriteBufferSize;
};

namespace {

// Writes Count zero bytes: a payload that delivered fewer bytes than its
// start tag announced still leaves a document the reader can follow.
void PadPayload(TStream& stream, int64_t count) {
  static const char zeros[4096] = {};
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, sizeof zeros);
    if (stream.Write(zeros, n) != n) return;
    count -= n;
  }
}

// The payload's bytes, right after its start tag.
void WritePayload(TXMLBinaryInfo& payload, const std::string& tag, TStream& stream) {
  const int64_t announced = payload.GetSize();
  const int64_t written = payload.WriteTo(nullptr, stream, false, true);
  if (written < announced) {
    LogError("XML payload of <" + tag + "> came up short; padded with zero bytes");
    PadPayload(stream, announced - std::max<int64_t>(written, 0));
  }
}

// '<' and '>' are the only bytes that OR 2 turns into '>', so one comparison
// finds either; eight bytes at a time where the text is long enough.
bool HasAngleBracket(std::string_view text) {
  const size_t n = text.size();
  if (n < 8) {
    for (char c : text) {
      if ((c | 2) == '>') return true;
    }
    return false;
  }
  auto has_bracket = [](const char* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return HasByte(word | (kEveryByte * 2), '>');
  };
  for (size_t i = 0; i + 8 < n; i += 8) {
    if (has_bracket(text.data() + i)) return true;
  }
  return has_bracket(text.data() + n - 8);
}

bool HasVisibleChild(const TXMLNode& node) {
  return std::any_of(node.begin(), node.end(),
                     [](const TXMLNode* child) { return !IsTransientTag(child->Tag()); });
}

// The size FormatInto gives Node (written after Prefix, Indent deeper per
// level), exact for a tree whose texts and attribute values need no coding,
// with a little room for the start tag a writer builds in place: so that
// FormatXml allocates its text once and keeps no spare capacity.
size_t FormattedSize(const TXMLNode& node, size_t indent, size_t line_end, size_t prefix,
                     bool is_top, bool no_prefix) {
  // An element that cannot be written counts too: such are rare, and
  // checking each is a second pass over every text.
  if (node.Tag().empty() || (IsTransientTag(node.Tag()) && !is_top)) return 0;
  if (no_prefix) prefix = 0;
  const auto* entries = node.Attributes();
  // "<" tag, each attribute, " />" at most.
  const size_t start_tag = 1 + node.Tag().size() + (entries ? AttrsBound(*entries) : 0) + 3;
  const size_t end_tag = node.Tag().size() + 3;
  size_t size = prefix + line_end;
  if (HasVisibleChild(node)) {
    size += start_tag + line_end + prefix + end_tag;
    for (const TXMLNode* child : node)
      size += FormattedSize(*child, indent, line_end, prefix + indent, false, no_prefix);
  } else if (node.Tag() == "!") {
    size += node.GetText().size();
  } else {
    size += start_tag + node.GetText().size() + (node.GetText().empty() ? 0 : end_tag);
  }
  return size;
}

void ReplaceAll(std::string& text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  text = std::move(out);
}

}  // namespace

void AppendStartTag(const TXMLNode& node, bool self_closing, std::string_view code,
                    std::string& out) {
  const size_t start = out.size();
  out.resize(start + StartTagBound(node, code));
  if (char* end = PutStartTag(node, self_closing, code, out.data() + start)) {
    out.resize(static_cast<size_t>(end - out.data()));
    return;
  }
  out.resize(start);
  AppendCodedStartTag(node, self_closing, code, out);
}

void AppendEndTag(const TXMLNode& node, std::string& out) {
  out += "</";
  out += node.Tag();
  out += '>';
}

void WriteStartTag(const TXMLNode& node, bool self_closing, std::string_view code, std::string& s) {
  s.clear();
  AppendStartTag(node, self_closing, code, s);
}

void WriteEndTag(const TXMLNode& node, std::string& s) {
  s.clear();
  AppendEndTag(node, s);
}

namespace {

// Counts what a write leaves out and logs it once when the write ends.
class RejectReport {
 public:
  explicit RejectReport(const TXMLNode& root) : root_(root), before_(WriteRejects()) {}
  ~RejectReport() {
    const int rejected = WriteRejects() - before_;
    if (rejected > 0) {
      LogError("XML writer: left out " + std::to_string(rejected) +
               " element(s) or attribute(s) of <" + root_.Tag() +
               "> with a name or bytes a document cannot hold");
    }
  }
  RejectReport(const RejectReport&) = delete;
  RejectReport& operator=(const RejectReport&) = delete;

 private:
  const TXMLNode& root_;
  const int before_;
};

// False (and counted) for an element no document may hold.
bool MayWrite(const TXMLNode& node) {
  if (IsValidElement(node)) return true;
  ++WriteRejects();
  return false;
}

bool IsPlainDeclarationValue(std::string_view value) {
  return value.find_first_of("\"'<>&?") == std::string_view::npos && IsValidUtf8(value);
}

}  // namespace

void TXMLNode::WriteToStream(TStream& stream, int32_t indent_width) {
  RejectReport report(*this);
  TXMLWriteBuffer out(stream);
  WriteInto(out, indent_width);
  out.Flush();
}

void TXMLNode::WriteInto(TXMLWriteBuffer& out, int32_t indent_width) {
  if (tag_.empty()) SetTag("UnKnown");
  if (IsTransientTag(tag_) || !MayWrite(*this)) return;
  const size_t indent =
      static_cast<size_t>(std::max(0, Depth)) * static_cast<size_t>(std::max(0, indent_width));
  const std::string_view line_end = indent_width > 0 ? kLineEnd : std::string_view();
  // Called once the start tag is out: true when the content went to a sub-file.
  auto to_sub_file = [&] {
    if (!attributes_.Exists()) return false;
    const std::string sub_name = GetAttr("_sub");
    if (sub_name.empty()) return false;
    out.Flush();
    return SaveSubFile(*this, sub_name);
  };
  // Payload bytes win over a text: the start tag announces them.
  const bool payload = binary_ != nullptr && HasPayload();

  out.AppendBlanks(indent);
  if (HasVisibleChild(*this)) {
    out.AppendStartTag(*this, false, {});
    if (!to_sub_file()) {
      out.Append(line_end);
      out.Written();
      for (TXMLNode* child : *this) child->WriteInto(out, indent_width);
      out.AppendBlanks(indent);
    }
    out.AppendEndTag(*this);
  } else if (tag_ == "!") {
    out.Append(text_);
  } else if (text_.empty() && !payload) {
    out.AppendStartTag(*this, true, {});
  } else if (payload) {
    out.AppendStartTag(*this, false, {});
    if (!to_sub_file()) {
      out.Flush();
      WritePayload(*binary_, tag_, out.Stream());
    }
    out.AppendEndTag(*this);
  } else if (!HasAngleBracket(text_)) {
    out.AppendStartTag(*this, false, {});
    if (!to_sub_file()) out.Append(text_);
    out.AppendEndTag(*this);
  } else {
    std::string code;
    const std::string coded = EncodeNodeText(text_, code);
    out.AppendStartTag(*this, false, code);
    if (!to_sub_file()) out.Append(coded);
    out.AppendEndTag(*this);
  }
  out.Append(line_end);
  out.Written();
}

void TXMLNode::FormatInto(std::string& out, std::string_view indent, std::string_view line_end,
                          std::string_view prefix, bool is_top) const {
  if (tag_.empty() || (IsTransientTag(tag_) && !is_top)) return;
  // A transient top node is shown as it stands (it never goes to a file).
  if (!(is_top && IsTransientTag(tag_)) && !MayWrite(*this)) return;
  if (indent == "\r") prefix = {};
  if (HasVisibleChild(*this)) {
    out += prefix;
    AppendStartTag(*this, false, {}, out);
    out += line_end;
    std::string child_prefix(prefix);
    child_prefix += indent;
    for (const TXMLNode* child : *this)
      child->FormatInto(out, indent, line_end, child_prefix, false);
    out += prefix;
    AppendEndTag(*this, out);
  } else {
    out += prefix;
    if (tag_ == "!") {
      out += text_;
    } else if (!text_.empty() && !HasAngleBracket(text_)) {
      AppendStartTag(*this, false, {}, out);
      out += text_;
      AppendEndTag(*this, out);
    } else if (!text_.empty()) {
      std::string code;
      const std::string stored = EncodeNodeText(text_, code);
      AppendStartTag(*this, false, code, out);
      out += stored;
      AppendEndTag(*this, out);
    } else {
      AppendStartTag(*this, true, {}, out);
    }
  }
  out += line_end;
}

std::string TXMLNode::FormatXml(std::string_view indent) const {
  return FormatXmlSized(indent, false);
}

std::string TXMLNode::FormatXmlToKeep(std::string_view indent) const {
  return FormatXmlSized(indent, true);
}

std::string TXMLNode::FormatXmlSized(std::string_view indent, bool reserve) const {
  RejectReport report(*this);
  const std::string_view line_end = indent.empty() ? std::string_view() : kLineEnd;
  std::string declaration;
  std::string comments;
  for (int i = 0; i < GetAttrCount(); ++i) {
    const std::string name = GetAttrNameAt(i);
    const std::string value = GetAttrValueAt(i);
    if (value.empty()) continue;
    if (name.starts_with("?xml_")) {
      if (!IsXmlName(name.substr(5)) || !IsPlainDeclarationValue(value)) {
        ++WriteRejects();
        continue;
      }
      declaration += name.substr(5) + "=\"" + value + "\" ";
    } else if (name.starts_with("!comment")) {
      const std::string comment = "<!-- " + TrimText(value) + " -->";
      if (!IsXmlComment(comment)) {
        ++WriteRejects();
        continue;
      }
      if (!comments.empty()) comments += kLineEnd;
      comments += comment;
    }
  }
  std::string out;
  if (reserve) {
    // Room for the start tag built in place at the end.
    constexpr size_t kTagRoom = 256;
    out.reserve(declaration.size() + comments.size() + 16 + kTagRoom +
                FormattedSize(*this, indent.size(), line_end.size(), 0, true, indent == "\r"));
  }
  if (!declaration.empty()) {
    out += "<?xml " + TrimText(declaration) + " ?>";
    out += line_end;
  }
  if (!comments.empty()) {
    out += comments;
    out += line_end;
  }
  FormatInto(out, indent, line_end, {}, true);
  return out;
}

void TXMLNode::WriteTextInto(std::string& out, const std::string& prefix) const {
  // The plain text shows transient elements too; it is never read back.
  if (tag_.empty() || (!IsTransientTag(tag_) && !MayWrite(*this))) return;
  out += prefix;
  if (Count() > 0) {
    AppendStartTag(*this, false, {}, out);
    out += kLineEnd;
    const std::string child_prefix = prefix + "  ";
    for (const TXMLNode* child : *this) child->WriteTextInto(out, child_prefix);
    out += prefix;
    AppendEndTag(*this, out);
  } else if (text_.empty() && !HasPayload()) {
    AppendStartTag(*this, true, {}, out);
  } else {
    std::string code;
    const std::string stored = EncodeNodeText(text_, code);
    AppendStartTag(*this, false, code, out);
    out += stored;
    AppendEndTag(*this, out);
  }
  out += kLineEnd;
}

std::string TXMLNode::GetXmlText() const {
  std::string out;
  WriteTextInto(out, {});
  return out;
}

std::string TXMLNode::GetXmlAsHtml() const {
  std::string text = FormatXml("  ");
  ReplaceAll(text, '<', "&lt;");
  ReplaceAll(text, '>', "&gt;");
  return "<pre>" + text + "</pre>";
}

}  // namespace orv
