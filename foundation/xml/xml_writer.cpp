// The three XML writers: the stream writer (files and GetSource), the
// formatted writer (document files, one element per line) and the plain text
// writer, with the tag builders they share.

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/debug_log.h"
#include "foundation/text_escapes.h"
#include "foundation/text_helpers.h"
#include "foundation/xml/xml_node.h"

namespace orv {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr size_t kWriteBufferSize = 64 * 1024;

// Entries with these first characters stay out of start tags; FormatXml turns two families of them
// into the declaration and the comments.
bool IsHiddenAttrName(char first) {
  return first == '?' || first == '!' || first == '~';
}

// Transient nodes live in memory only: the stream writer skips them at any level, the formatted
// writer below the top node.
bool IsTransientTag(std::string_view tag) {
  return !tag.empty() && tag.front() == '~';
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  return text;
}

// An attribute entry as the writer sees it: written raw (an entry without a
// name), as name="value", or not at all. A pair's value is scanned once for
// what decides its quoting.
struct AttrPart {
  // A Raw part carries its whole entry in value and leaves name empty.
  enum Kind { Skip, Raw, Pair } kind = Skip;
  std::string_view name;
  std::string_view value;
  bool needs_coding = false;
  bool has_double_quote = false;
};

// A value that cannot stand in quotes as it is (a markup character, or both
// kinds of quote): the element's values are then entity-coded.
void ScanValue(AttrPart& part) {
  bool double_quote = false;
  bool single_quote = false;
  for (char c : part.value) {
    if (c == '<' || c == '>' || c == '&') {
      part.needs_coding = true;
      // Stopping early leaves has_double_quote unset, which does no harm: a coded element uses
      // double quotes throughout and doesn't look at that flag.
      return;
    }
    double_quote |= c == '"';
    single_quote |= c == '\'';
  }
  part.has_double_quote = double_quote;
  part.needs_coding = double_quote && single_quote;
}

// An entry of "a = 5" splits into name a and value 5, "a=" is skipped, and "a" or "=5" is written
// raw. The parts are views into the entry, so the entries must stay alive and unchanged until they
// are written.
AttrPart SplitEntry(std::string_view entry) {
  if (entry.empty() || IsHiddenAttrName(entry.front())) return {};
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos || eq == 0) return {AttrPart::Raw, {}, entry};
  AttrPart part{AttrPart::Pair, TrimView(entry.substr(0, eq)), TrimView(entry.substr(eq + 1))};
  if (part.name.empty() || part.value.empty()) {
    part.kind = AttrPart::Skip;
  } else {
    ScanValue(part);
  }
  return part;
}

void AppendQuotedNumber(std::string& out, std::string_view name, int64_t value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += std::to_string(value);
  out += '"';
}

// Works in two passes because coding is decided per element, not per value. With a=1 and b=x<y,
// the second value sets the flag, both values are escaped, and one EA entry at the end marks the
// element.
void AppendAttrs(const std::vector<std::string>& entries, std::string& out) {
  // Split once; AppendAttrs never runs inside itself, so one list serves.
  thread_local std::vector<AttrPart> parts;
  parts.clear();
  bool coded = false;
  for (const std::string& entry : entries) {
    const AttrPart part = SplitEntry(entry);
    if (part.kind == AttrPart::Skip) continue;
    coded |= part.needs_coding;
    parts.push_back(part);
  }
  for (const AttrPart& part : parts) {
    out += ' ';
    if (part.kind == AttrPart::Raw) {
      out += part.value;
      continue;
    }
    out += part.name;
    if (coded) {
      out += "=\"";
      AppendHtmlEscaped(out, part.value);
      out += '"';
    } else {
      // Only values without both kinds of quote get here, so a value holding a double quote can
      // stand in single ones.
      const char quote = part.has_double_quote ? '\'' : '"';
      out += '=';
      out += quote;
      out += part.value;
      out += quote;
    }
  }
  if (coded) out += " EA=\"X\"";
}

}  // namespace

// The stream writer's output buffer: one for the whole tree. Tags are built
// in it directly; its bytes go to the stream when it is full and before
// anything else writes to the stream (payload bytes, the end of the write).
class TXMLWriteBuffer {
 public:
  explicit TXMLWriteBuffer(TStream& stream) : stream_(stream) { text_.reserve(kWriteBufferSize); }
  // Destruction doesn't flush, so text still pending is dropped. WriteToStream therefore flushes
  // itself as its last step.
  ~TXMLWriteBuffer() = default;
  TXMLWriteBuffer(const TXMLWriteBuffer&) = delete;
  TXMLWriteBuffer& operator=(const TXMLWriteBuffer&) = delete;

  TStream& Stream() { return stream_; }
  // The pending text, to append to; Written() sends it on once it is full.
  std::string& Text() { return text_; }
  // Sends at half the reserved size, 32768 bytes, which leaves room for the next tags before the
  // string has to grow.
  void Written() {
    if (text_.size() >= kWriteBufferSize / 2) Flush();
  }
  void Flush() {
    if (text_.empty()) return;
    stream_.Write(text_.data(), static_cast<int64_t>(text_.size()));
    text_.clear();
  }

 private:
  TStream& stream_;
  std::string text_;
};

namespace {

// Writes Count zero bytes: a payload that delivered fewer bytes than its
// start tag announced still leaves a document the reader can follow.
void PadPayload(TStream& stream, int64_t count) {
  // One shared block serves every padding: 10000 bytes go out as 4096, 4096 and 1808.
  static const char zeros[4096] = {};
  while (count > 0) {
    const int64_t n = std::min<int64_t>(count, sizeof zeros);
    // A short write means the stream takes no more, so the loop gives up instead of spinning.
    if (stream.Write(zeros, n) != n) return;
    count -= n;
  }
}

bool HasAngleBracket(std::string_view text) {
  for (char c : text) {
    if (c == '<' || c == '>') return true;
  }
  return false;
}

// A node whose children are all transient counts as a leaf and is written with its own text.
bool HasVisibleChild(const TXMLNode& node) {
  return std::any_of(node.begin(), node.end(),
                     [](const TXMLNode* child) { return !IsTransientTag(child->Tag()); });
}

// Without a save hook the "_sub" attribute has no effect here and the content stays inline.
std::string SubFileName(TXMLNode& node) {
  if (!XmlSubFileHooks().save) return {};
  return node.GetAttr("_sub");
}

// Builds a new string in one pass, since growing the text in place would shift its tail at every
// hit.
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

// Builds the whole tag in a fixed order: own attributes, UNI, EN, then the payload entries. An
// empty code means the text is stored as it is, so no EN is written. BINARY_SIZE is a promise: the
// caller has to follow the tag with exactly that many bytes.
void AppendStartTag(const TXMLNode& node, bool self_closing, std::string_view code,
                    std::string& out) {
  out += '<';
  out += node.Tag();
  if (const auto* entries = node.Attributes()) AppendAttrs(*entries, out);
  if (node.Uni > 0) AppendQuotedNumber(out, "UNI", node.Uni);
  if (!code.empty()) {
    out += " EN=\"";
    out += code;
    out += '"';
  }
  if (node.HasPayload()) {
    const TXMLBinaryInfo& payload = *node.Binary();
    AppendQuotedNumber(out, "BINARY_SIZE", payload.GetSize());
    out += " BINARY_TYPE=\"";
    out += payload.GetTypeName();
    out += '"';
    if (payload.Info != 0) AppendQuotedNumber(out, "BINARY_INFO", payload.Info);
  }
  // A tag or bare entry ending in "/" must not read back as " />".
  if (!self_closing && out.back() == '/') out += ' ';
  out += self_closing ? " />" : ">";
}

void AppendEndTag(const TXMLNode& node, std::string& out) {
  out += "</";
  out += node.Tag();
  out += '>';
}

// Replaces what s held, while AppendStartTag adds to it; one string can thus be reused for many
// tags.
void WriteStartTag(const TXMLNode& node, bool self_closing, std::string_view code, std::string& s) {
  s.clear();
  AppendStartTag(node, self_closing, code, s);
}

void WriteEndTag(const TXMLNode& node, std::string& s) {
  s.clear();
  AppendEndTag(node, s);
}

void TXMLNode::WriteToStream(TStream& stream, int32_t indent_width) {
  TXMLWriteBuffer out(stream);
  WriteInto(out, indent_width);
  out.Flush();
}

// Recursive step of the stream writer. All levels append to the one buffer, so output order is
// simply append order, and anything that bypasses the buffer must flush it first.
void TXMLNode::WriteInto(TXMLWriteBuffer& out, int32_t indent_width) {
  // Writing a nameless node gives it a tag, so the tree itself changes here. The formatted writer
  // skips such a node instead.
  if (tag_.empty()) SetTag("UnKnown");
  if (IsTransientTag(tag_)) return;
  // Depth 2 with a width of 4 gives 8 spaces; negative values count as 0.
  const size_t indent =
      static_cast<size_t>(std::max(0, Depth)) * static_cast<size_t>(std::max(0, indent_width));
  // Without indentation no line ends are added either, so GetSource returns text free of layout.
  const std::string_view line_end = indent_width > 0 ? kLineEnd : std::string_view();
  const std::string sub_name = SubFileName(*this);
  // Flushing first puts the start tag into the stream before the hook runs. If the hook returns
  // true, only the start and end tags stay in this document; if it returns false, the content is
  // written inline as usual.
  auto to_sub_file = [&] {
    if (sub_name.empty()) return false;
    out.Flush();
    return XmlSubFileHooks().save(*this, sub_name);
  };
  std::string& text = out.Text();

  text.append(indent, ' ');
  if (HasVisibleChild(*this)) {
    AppendStartTag(*this, false, {}, text);
    if (!to_sub_file()) {
      text += line_end;
      out.Written();
      for (TXMLNode* child : *this) child->WriteInto(out, indent_width);
      // Indents the end tag only when children were written; after a sub-file save it follows the
      // start tag directly.
      text.append(indent, ' ');
    }
    AppendEndTag(*this, text);
  } else if (tag_ == "!") {
    // A node tagged with a lone exclamation mark is pure text: no tags around it and no coding.
    text += text_;
  } else if (text_.empty() && !HasPayload()) {
    AppendStartTag(*this, true, {}, text);
  } else {
    // Payload bytes win over a text: the start tag announces them.
    const bool payload = HasPayload();
    std::string code;
    std::string coded;
    // Only angle brackets call for coding. EncodeNodeText reports the method through code, and if
    // that stays empty the text is stored unchanged.
    if (!payload && HasAngleBracket(text_)) coded = EncodeNodeText(text_, code);
    const std::string_view stored = code.empty() ? std::string_view(text_) : coded;
    AppendStartTag(*this, false, code, text);
    if (!to_sub_file()) {
      if (payload) {
        // The payload goes straight to the stream, so the buffered start tag has to get there
        // first or the bytes would come before it.
        out.Flush();
        TStream& stream = out.Stream();
        const int64_t announced = binary_->GetSize();
        const int64_t written = binary_->WriteTo(nullptr, stream, false, true);
        if (written < announced) {
          LogError("XML payload of <" + tag_ + "> came up short; padded with zero bytes");
          // With 100 bytes announced, 60 written pads 40, and a negative result counts as nothing
          // written and pads all 100.
          PadPayload(stream, announced - std::max<int64_t>(written, 0));
        }
      } else {
        text += stored;
      }
    }
    AppendEndTag(*this, text);
  }
  text += line_end;
  out.Written();
}

void TXMLNode::FormatInto(std::string& out, std::string_view indent, std::string_view line_end,
                          std::string_view prefix, bool is_top) const {
  // A transient node is still written when it is the top one, so that asking for its XML directly
  // gives a result.
  if (tag_.empty() || (IsTransientTag(tag_) && !is_top)) return;
  // An indent of a single carriage return means lines without indentation: the prefix is dropped
  // at each level, while line ends remain because the indent isn't empty.
  if (indent == "\r") prefix = {};
  if (HasVisibleChild(*this)) {
    out += prefix;
    AppendStartTag(*this, false, {}, out);
    out += line_end;
    // The prefix grows by one indent per level, so two spaces become six for a node three levels
    // down.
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

// An empty indent gives the elements without line breaks. The attributes gathered here are ones
// AppendAttrs hides, so they don't show up a second time in the top tag.
std::string TXMLNode::FormatXml(std::string_view indent) const {
  const std::string_view line_end = indent.empty() ? std::string_view() : kLineEnd;
  std::string declaration;
  std::string comments;
  for (int i = 0; i < GetAttrCount(); ++i) {
    const std::string name = GetAttrNameAt(i);
    const std::string value = GetAttrValueAt(i);
    if (value.empty()) continue;
    if (name.starts_with("?xml_")) {
      // Cutting five characters removes the "?xml_" part: "?xml_version" with value 1.0 adds
      // version="1.0". Entries keep their attribute order.
      declaration += name.substr(5) + "=\"" + value + "\" ";
    } else if (name.starts_with("!comment")) {
      if (!comments.empty()) comments += kLineEnd;
      comments += "<!-- " + TrimText(value) + " -->";
    }
  }
  std::string out;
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

// Writes every child that has a tag, transient ones too, always with line ends and two spaces per
// level. It gives no tag a special meaning, which sets it apart from the other two writers.
void TXMLNode::WriteTextInto(std::string& out, const std::string& prefix) const {
  if (tag_.empty()) return;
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
  // The inserted text holds no angle bracket, so the second pass can't alter what the first one
  // put in.
  ReplaceAll(text, '<', "&lt;");
  ReplaceAll(text, '>', "&gt;");
  return "<pre>" + text + "</pre>";
}

}  // namespace orv
