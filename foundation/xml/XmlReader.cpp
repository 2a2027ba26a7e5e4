// The XML reader: turns the text format back into a node tree, element by
// element, reading the stream in blocks and copying only the current token.

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

#include "foundation/Codecs.h"
#include "foundation/DebugLog.h"
#include "foundation/FileStream.h"
#include "foundation/TagScanner.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/SubFiles.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlNodeClasses.h"
#include "foundation/xml/XmlParseContext.h"

namespace orv {

namespace {

constexpr std::string_view kSizeOutOfRange = "Binary data size out of range";

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 32;
}

// Unexpected failures inside the parser go to the log; the parse goes on.
void ReportParserFailure(std::string_view code, std::string_view detail) {
  LogException("XML parser " + std::string(code) + " " + std::string(detail));
}

std::string_view TrimView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The inner text of a start tag (without "<", ">" and a final "/"), trimmed.
std::string_view InnerText(std::string_view token, bool& self_closing) {
  self_closing = token.size() >= 2 && token[token.size() - 2] == '/';
  std::string_view inner = token.substr(1, token.size() - 2);
  if (self_closing) inner.remove_suffix(1);
  return TrimView(inner);
}

std::string_view LeadingName(std::string_view inner) {
  size_t end = 0;
  while (end < inner.size() && !IsBlank(inner[end])) ++end;
  return inner.substr(0, end);
}

// The name a child is created with: its tag, or empty for a token that is
// not a well-formed tag.
std::string_view ChildName(std::string_view token) {
  if (token.size() < 3 || token.front() != '<' || token.back() != '>') return {};
  const std::string_view inside = token.substr(1, token.size() - 2);
  if (std::memchr(inside.data(), '<', inside.size()) != nullptr ||
      std::memchr(inside.data(), '>', inside.size()) != nullptr) {
    return {};
  }
  bool self_closing = false;
  return LeadingName(InnerText(token, self_closing));
}

// The node that makes Node's children: a plain node with a parent hands the
// call to its parent, whose maker is Inherited when known.
TXMLNode* ChildFactoryOf(TXMLNode& node, TXMLNode* inherited) {
  if (node.Parent() == nullptr || typeid(node) != typeid(TXMLNode)) return &node;
  if (inherited != nullptr) return inherited;
  return ChildFactoryOf(*node.Parent(), nullptr);
}

// A declared payload size the stream can hold, or an error for the parse.
std::string_view CheckPayloadSize(std::string_view value, int64_t size, int64_t bytes_left) {
  if (size < 0) return IsIntegerText(value) && value.front() != '-' ? kSizeOutOfRange : "";
  if (size > std::numeric_limits<int32_t>::max()) return kSizeOutOfRange;
  if (size > bytes_left) return "Binary data larger than the rest of the stream";
  return {};
}

bool IsEndTagOf(std::string_view token, std::string_view tag) {
  return token.size() == tag.size() + 3 && token[1] == '/' && token.back() == '>' &&
         token.compare(2, tag.size(), tag) == 0;
}

// Splits the text after the tag name into name/value pairs. A quoted value
// without its closing quote drops it and everything after it.
void SplitAttributes(std::string_view text, std::vector<TXMLAttrPair>& pairs) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(text[i])) ++i;
    if (i >= n) break;
    const size_t name_start = i;
    while (i < n && text[i] != '=' && !IsBlank(text[i])) ++i;
    TXMLAttrPair pair{text.substr(name_start, i - name_start), {}};
    size_t j = i;
    while (j < n && IsBlank(text[j])) ++j;
    if (j < n && text[j] == '=') {
      i = j + 1;
      while (i < n && IsBlank(text[i])) ++i;
      if (i < n && (text[i] == '"' || text[i] == '\'')) {
        const size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return;
        pair.value = text.substr(i + 1, close - i - 1);
        i = close + 1;
      } else {
        const size_t value_start = i;
        while (i < n && !IsBlank(text[i])) ++i;
        pair.value = text.substr(value_start, i - value_start);
      }
    }
    pairs.push_back(pair);
  }
}

// Text without an entity or a UTF-8 sequence that the end of the stream cut
// short.
std::string_view WholeCharacters(std::string_view text) {
  const size_t amp = text.rfind('&');
  if (amp != std::string_view::npos && text.find(';', amp) == std::string_view::npos) {
    text = text.substr(0, amp);
  }
  constexpr size_t kLongestSequence = 4;
  for (size_t cut = 0; cut < kLongestSequence && cut <= text.size(); ++cut) {
    const std::string_view kept = text.substr(0, text.size() - cut);
    if (IsValidUtf8(kept)) return kept;
  }
  return text;
}

// "&amp;", "&lt;", "&gt;" and "&quot;" decoded once, left to right.
std::string DecodeEntities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  static constexpr std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    bool matched = false;
    if (text[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text.compare(i, entity.size(), entity) == 0) {
          out += c;
          i += entity.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) out += text[i++];
  }
  return out;
}

bool ParseUnsigned32(std::string_view text, uint32_t& value) {
  const int64_t parsed = ParseInt64(text, -1);
  if (parsed < 0 || parsed > std::numeric_limits<uint32_t>::max()) return false;
  value = static_cast<uint32_t>(parsed);
  return true;
}

char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// Stores attribute entries the way the list's name/value setter does: a
// repeated name (ignoring ASCII case) replaces the earlier entry. Long lists
// get an index, so a tag with very many attributes still reads in linear time.
class EntryWriter {
 public:
  explicit EntryWriter(TXMLAttrBlock& entries) : entries_(entries) {}
  void Set(std::string_view name, std::string_view value) {
    const size_t found = Find(name);
    if (found < entries_.size()) {
      std::string entry;
      entry.reserve(name.size() + 1 + value.size());
      entry.append(name).append(1, '=').append(value);
      entries_.Replace(found, entry);
      return;
    }
    if (index_) index_->emplace(Lower(name), entries_.size());
    // Written in place into the node's block.
    char* out = entries_.AppendRoom(name.size() + 1 + value.size());
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '=';
    if (!value.empty()) std::memcpy(out + name.size() + 1, value.data(), value.size());
  }
  // A repeated name replaces the earlier entry here too, so no name is
  // written twice.
  void AddBare(std::string_view name) {
    const size_t found = Find(name);
    if (found < entries_.size()) {
      entries_.Replace(found, name);
      return;
    }
    if (index_) index_->emplace(Lower(name), entries_.size());
    entries_.push_back(name);
  }

 private:
  static constexpr size_t kIndexFrom = 16;

  static std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiLower(c);
    return out;
  }
  // Index of the entry named Name ("name=value" or bare), or entries_.size().
  size_t Find(std::string_view name) {
    if (!index_ && entries_.size() >= kIndexFrom) {
      index_ = std::make_unique<std::unordered_map<std::string, size_t>>();
      size_t i = 0;
      for (std::string_view entry : entries_) {
        const size_t eq = entry.find('=');
        index_->try_emplace(Lower(entry.substr(0, eq)), i);
        ++i;
      }
    }
    if (index_) {
      auto it = index_->find(Lower(name));
      return it == index_->end() ? entries_.size() : it->second;
    }
    size_t i = 0;
    for (std::string_view entry : entries_) {
      if (entry.size() >= name.size() &&
          (entry.size() == name.size() || entry[name.size()] == '=') &&
          SameNameIgnoringCase(entry.substr(0, name.size()), name)) {
        return i;
      }
      ++i;
    }
    return entries_.size();
  }

  TXMLAttrBlock& entries_;
  std::unique_ptr<std::unordered_map<std::string, size_t>> index_;
};

// False for every name that is surely none of "UNI", "EN", "EA" and the
// "BINARY_" names.
bool MayBeSpecialName(std::string_view name) {
  return (name.size() == 2 || name.size() == 3 || name.size() == 11) &&
         (name[0] == 'U' || name[0] == 'E' || name[0] == 'B');
}

// Stores one ordinary attribute; a "_sub" value is also remembered. False
// when it is left out: its name is no XML name or its value is not UTF-8.
bool StoreAttribute(const TXMLAttrPair& pair, bool entity_coded, EntryWriter& writer,
                    TXMLElementStart& state) {
  const std::string_view trimmed = TrimView(pair.name);
  // An attribute without a name carries nothing that could be asked for.
  if (trimmed.empty()) return true;
  std::string decoded;
  if (entity_coded) decoded = DecodeEntities(pair.value);
  const std::string_view value = entity_coded ? std::string_view(decoded) : pair.value;
  if (!IsXmlName(trimmed) || !IsValidUtf8(value)) return false;
  if (value.empty()) {
    writer.AddBare(trimmed);
  } else {
    writer.Set(trimmed, value);
  }
  if (trimmed == "_sub") state.sub_name = value;
  return true;
}

}  // namespace

int64_t TTextViewStream::Read(void* buffer, int64_t count) {
  const int64_t n = std::clamp<int64_t>(Size() - position_, 0, std::max<int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, text_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TTextViewStream::Seek(int64_t offset, SeekOrigin origin) {
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = position_;
  if (origin == SeekOrigin::End) base = Size();
  if (base + offset < 0) return -1;
  position_ = base + offset;
  return position_;
}

TXMLParseContext::TXMLParseContext(std::shared_ptr<TStream> s)
    : stream(std::move(s)), blocks_(sizeof(TXMLNode)) {
  file_stream = dynamic_cast<TwsFileStream*>(stream.get());
  block_start = stream ? std::max<int64_t>(0, stream->Position()) : 0;
  view_ = dynamic_cast<const TTextViewStream*>(stream.get());
  if (view_ != nullptr && block_start < view_->Size()) {
    // The whole rest of the text is one block, read where it lies.
    view_block_origin_ = block_start;
    data = view_->Text().data() + block_start;
    len = static_cast<size_t>(view_->Size() - block_start);
  }
}

const std::shared_ptr<TStream>& TXMLParseContext::PayloadStream() {
  if (view_ == nullptr) return stream;
  if (!view_copy_) view_copy_ = std::make_shared<TMemoryStream>(std::string(view_->Text()));
  return view_copy_;
}

int64_t TXMLParseContext::StreamPosition() const {
  if (view_ == nullptr) return stream ? stream->Position() : -1;
  const int64_t total = view_->Size();
  const int64_t read = LogicalPosition() - view_block_origin_;
  if (read <= 0 || pos >= len) return std::min(total, LogicalPosition());
  const int64_t blocks = (read + static_cast<int64_t>(kBlockSize) - 1) / kBlockSize;
  return std::min(total, view_block_origin_ + blocks * static_cast<int64_t>(kBlockSize));
}

bool TXMLParseContext::Fill() {
  block_start += static_cast<int64_t>(len);
  pos = 0;
  len = 0;
  if (!stream || view_ != nullptr) return false;
  const int64_t got = stream->Read(buffer, static_cast<int64_t>(kBlockSize));
  if (got <= 0) return false;
  len = static_cast<size_t>(got);
  return true;
}

bool TXMLParseContext::ReadUpTo(char c, std::string* token) {
  for (;;) {
    if (pos >= len && !Fill()) return false;
    const char* start = data + pos;
    const size_t left = len - pos;
    const void* hit = std::memchr(start, c, left);
    if (hit != nullptr) {
      const size_t n = static_cast<size_t>(static_cast<const char*>(hit) - start) + 1;
      if (token != nullptr) token->append(start, n);
      pos += n;
      return true;
    }
    if (token != nullptr) token->append(start, left);
    pos = len;
  }
}

bool TXMLParseContext::ReadView(char c, char prefix, std::string& scratch, std::string_view& out) {
  if (view_ != nullptr && pos < len && (prefix == 0 || (pos > 0 && data[pos - 1] == prefix))) {
    const void* hit = std::memchr(data + pos, c, len - pos);
    if (hit != nullptr) {
      const size_t start = prefix == 0 ? pos : pos - 1;
      const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - data) + 1;
      out = std::string_view(data + start, end - start);
      pos = end;
      return true;
    }
  }
  scratch.clear();
  if (prefix != 0) scratch += prefix;
  const bool found = ReadUpTo(c, &scratch);
  out = scratch;
  return found;
}

void TXMLParseContext::Skip(int64_t count) {
  if (count <= 0) return;
  if (view_ != nullptr) {
    // Past the end of the block a block-by-block read holds, it would seek,
    // and its blocks would count from there.
    const int64_t target =
        std::min(LogicalPosition() + count, block_start + static_cast<int64_t>(len));
    if (StreamPosition() < target) view_block_origin_ = target;
    pos = static_cast<size_t>(target - block_start);
    return;
  }
  if (static_cast<int64_t>(len - pos) >= count) {
    pos += static_cast<size_t>(count);
    return;
  }
  const int64_t target = LogicalPosition() + count;
  block_start = target;
  pos = 0;
  len = 0;
  if (stream) stream->Seek(target, SeekOrigin::Beginning);
}

int64_t TXMLParseContext::BytesLeft() const {
  if (!stream) return 0;
  return std::max<int64_t>(0, stream->Size() - LogicalPosition());
}

void TXMLParseContext::BeginTree(TXMLNode& node) {
  tree_root_ = node.Root();
  path_marked_ = false;
  factory = ChildFactoryOf(node, nullptr);
  registered_tags_ = XmlNodeClasses().Tags();
}

std::unique_ptr<TXMLNode> TXMLParseContext::CreateChild(TXMLNode& maker, std::string_view tag,
                                                        TXMLNode& parent) {
  if (typeid(maker) != typeid(TXMLNode) || maker.Parent() != nullptr) {
    return maker.CreateChildNode(tag, &parent);
  }
  // The base class's steps for a root: a registered class, else a plain node.
  if (std::find(registered_tags_.begin(), registered_tags_.end(), tag) != registered_tags_.end()) {
    if (auto registered = XmlNodeClasses().Create(tag)) return registered;
  }
  return std::unique_ptr<TXMLNode>(new (blocks_) TXMLNode(tag));
}

void TXMLParseContext::NoteChange(TXMLNode& node) {
  TXMLNode* top = &node;
  top->Modified = true;
  while (TXMLNode* up = top->Parent()) {
    if (path_marked_ && up->Modified) break;
    up->Modified = true;
    top = up;
  }
  if (top->Parent() == nullptr && top != tree_root_) {
    // A node read outside the tree (one that could not be attached).
    top->Changed();
    return;
  }
  path_marked_ = true;
  tree_root_->Changed();
}

void TXMLParseContext::Fail(std::string_view message) {
  if (Failed()) return;
  const int64_t position = StreamPosition();
  error = std::string(message);
  if (position < 0) {
    error += " - position unknown (stream error)";
  } else {
    error += " - Position: " + std::to_string(position);
  }
}

void TXMLNode::ParseElement(TXMLParseContext& context, std::string_view start_tag) {
  Clear(false);
  if (context.depth > TXMLParseContext::kMaxDepth) {
    context.Fail("Elements nested deeper than " + std::to_string(TXMLParseContext::kMaxDepth) +
                 " levels");
    return;
  }
  std::string token;
  if (start_tag.empty()) {
    for (;;) {
      if (!context.ReadUpTo('<', nullptr)) {
        context.Fail("Missing <tag> start tag");
        return;
      }
      token.assign(1, '<');
      if (!context.ReadUpTo('>', &token)) {
        context.Fail("Missing > at end of tag");
        return;
      }
      if (token.starts_with("<?")) {
        context.declaration = token;
      } else if (token.starts_with("<!")) {
        context.comments += token;
        context.comments += "\r\n";
      } else {
        break;
      }
    }
    start_tag = token;
  }
  bool self_closing = false;
  std::string sub_name;
  std::string code;
  try {
    TXMLElementStart state;
    ParseStartTag(context, start_tag, state);
    self_closing = state.self_closing;
    sub_name = std::move(state.sub_name);
    code = std::move(state.code);
  } catch (const std::exception& error) {
    ReportParserFailure("1", error.what());
  }
  if (context.Failed()) return;
  if (HasPayload() && binary_->GetKind() == TXMLBinaryInfo::Kind::FileRange) {
    binary_->SetOffsetIfUnset(context.LogicalPosition());
    context.Skip(binary_->GetSize());
  }
  if (!self_closing) ParseContent(context, code);
  if (!sub_name.empty() && !context.Failed()) {
    LoadSubFile(*this, sub_name);
  }
}

void TXMLNode::ParseStartTag(TXMLParseContext& context, std::string_view token,
                             TXMLElementStart& state) {
  if (token == "<>" || token.size() < 3) return;
  if (token.starts_with("<?")) {
    context.declaration = token;
    return;
  }
  if (token.starts_with("<!")) {
    if (!context.comments.empty()) context.comments += '\r';
    context.comments += token;
    return;
  }
  const std::string_view inner = InnerText(token, state.self_closing);
  const std::string_view name = LeadingName(inner);
  try {
    // A root keeps the tag it has when the text names it with no XML name;
    // a child with such a name is left out once it is read.
    if (context.depth > 0 || IsXmlName(name)) {
      SetTag(name);
    } else {
      ++context.dropped;
    }
  } catch (const std::exception& error) {
    ReportParserFailure("B2N.2", error.what());
  }
  std::vector<TXMLAttrPair>& pairs = context.pairs;
  pairs.clear();
  SplitAttributes(inner.substr(name.size()), pairs);
  if (!pairs.empty()) ApplyAttributes(context, pairs, state);
  if (!context.declaration.empty() || !context.comments.empty()) StorePendingHeader(context);
}

void TXMLNode::ApplyAttributes(TXMLParseContext& context, const std::vector<TXMLAttrPair>& pairs,
                               TXMLElementStart& state) {
  bool entity_coded = false;
  for (const TXMLAttrPair& pair : pairs) {
    if (pair.name == "EA" && pair.value == "X") entity_coded = true;
  }
  TXMLAttrBlock& entries = EnsureAttributes();
  size_t text = 0;
  for (const TXMLAttrPair& pair : pairs) text += pair.name.size() + 1 + pair.value.size();
  entries.Reserve(pairs.size(), text);
  EntryWriter writer(entries);
  for (const TXMLAttrPair& pair : pairs) {
    const std::string_view name = pair.name;
    if (!MayBeSpecialName(name)) {
      if (!StoreAttribute(pair, entity_coded, writer, state)) ++context.dropped;
    } else if (name == "UNI") {
      uint32_t number = 0;
      // 0 is no number: it neither clears the number the insert gave nor
      // starts the numbering of later siblings, so the tree reads back as
      // the writer (which leaves it out) writes it.
      if (!ParseUnsigned32(pair.value, number) || number == 0) continue;
      Uni = number;
      if (parent_ != nullptr && number >= parent_->NextUni &&
          number < std::numeric_limits<uint32_t>::max()) {
        parent_->NextUni = number + 1;
      }
    } else if (name == "BINARY_SIZE") {
      const int64_t size = ParseInt64(pair.value, -1);
      const std::string_view error = CheckPayloadSize(pair.value, size, context.BytesLeft());
      if (!error.empty()) {
        // Nothing stands for bytes the stream does not hold.
        context.Fail(error);
        continue;
      }
      if (size < 0) continue;
      EnsureBinary().SetFileRange(context.PayloadStream(), TXMLBinaryInfo::kOffsetPending, size);
      if (context.file_stream != nullptr) context.file_stream->AddPayload();
    } else if (name == "BINARY_TYPE") {
      EnsureBinary().SetTypeName(pair.value);
    } else if (name == "BINARY_INFO") {
      const int64_t info = ParseInt64(pair.value, std::numeric_limits<int64_t>::min());
      if (binary_ && info >= std::numeric_limits<int32_t>::min() &&
          info <= std::numeric_limits<int32_t>::max()) {
        binary_->Info = static_cast<int32_t>(info);
      }
    } else if (name == "EN") {
      state.code = pair.value;
    } else if (name == "EA") {
      continue;
    } else if (!StoreAttribute(pair, entity_coded, writer, state)) {
      ++context.dropped;
    }
  }
  if (entries.empty()) ResetAttributes();
}

void TXMLNode::StorePendingHeader(TXMLParseContext& context) {
  if (!context.declaration.empty()) {
    const std::string declaration = std::exchange(context.declaration, {});
    SetAttr("?xml_version", GetTagAttr(declaration, "version"));
    SetAttr("?xml_encoding", GetTagAttr(declaration, "encoding"));
    SetAttr("?xml", declaration);
  }
  if (context.comments.empty()) return;
  std::string_view text = TrimView(context.comments);
  while (!text.empty() && (text.front() == '<' || text.front() == '!' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::string_view(">-!\r\n").find(text.back()) != std::string_view::npos) {
    text.remove_suffix(1);
  }
  const std::string comment(TrimView(text));
  context.comments.clear();
  if (comment.empty()) return;
  if (!IsXmlComment("<!--" + comment + "-->")) {
    ++context.dropped;
    return;
  }
  std::string name;
  do {
    name = "!comment" + std::to_string(context.next_comment++);
  } while (HasAttr(name));
  SetAttr(name, comment);
}

void TXMLNode::ParseContent(TXMLParseContext& context, const std::string& code) {
  TXMLParseContext::LevelScratch& scratch = context.Scratch(context.depth);
  std::string_view text;
  std::string_view token;
  // One content item: a text and the tag after it. True when the element
  // is complete or the parse has failed.
  auto step = [&]() -> bool {
    if (!context.ReadView('<', 0, scratch.text, text)) {
      KeepCutContent(context, text, code, true);
      context.Fail("Missing </tag> end tag");
      return true;
    }
    text.remove_suffix(1);
    try {
      if (!context.ReadView('>', '<', scratch.token, token)) {
        KeepCutContent(context, text, code, false);
        context.Fail("Missing > at end of tag");
        return true;
      }
    } catch (const std::exception& error) {
      ReportParserFailure("2.1.1", error.what());
      return context.Failed();
    }
    if (IsEndTagOf(token, tag_)) {
      if (Count() == 0 && !HasPayload()) StoreContentText(context, text, code);
      return true;
    }
    if (HasPayload()) {
      context.Fail("Binary data not followed by closing tag");
      return true;
    }
    if (token.starts_with("<!")) {
      if (!IsXmlComment(token)) {
        ++context.dropped;
      } else if (TXMLNode* comment = AddParsedChild(context, "!")) {
        comment->StoreParsedText(context, token);
      }
    } else if (!token.starts_with("<?")) {
      ParseChild(context, token);
    }
    return context.Failed();
  };
  try {
    for (;;) {
      try {
        if (step()) return;
      } catch (const std::exception& error) {
        ReportParserFailure("2.1", error.what());
      }
    }
  } catch (const std::exception& error) {
    ReportParserFailure("2", error.what());
  }
}

void TXMLNode::StoreContentText(TXMLParseContext& context, std::string_view text,
                                const std::string& code) {
  try {
    if (code.empty()) {
      StoreParsedText(context, text);
    } else {
      StoreTextDirectly(DecodeNodeText(text, code));
    }
  } catch (const std::exception& error) {
    ReportParserFailure("2.1.2", error.what());
  }
}

void TXMLNode::KeepCutContent(TXMLParseContext& context, std::string_view text,
                              const std::string& code, bool in_text) {
  if (context.cut) return;
  std::string path;
  for (const TXMLNode* node = this; node->Parent() != nullptr; node = node->Parent()) {
    path = path.empty() ? node->Tag() : node->Tag() + " > " + path;
  }
  context.cut = TXMLParseCut{std::move(path), in_text};
  // A coded text cannot be decoded in part; blanks before a child that was
  // cut are no text.
  if (Count() > 0 || HasPayload() || !code.empty() || TrimView(text).empty()) return;
  StoreParsedText(context, WholeCharacters(text));
}

void TXMLNode::StoreParsedText(TXMLParseContext& context, std::string_view text) {
  // SetText's steps, with the reader's marking.
  if (Count() > 0 || text_ == text) return;
  text_ = text;
  DeleteAttrEntries("trash");
  binary_.reset();
  context.NoteChange(*this);
}

void TXMLNode::ParseChild(TXMLParseContext& context, std::string_view token) {
  std::string_view name;
  try {
    name = ChildName(token);
  } catch (const std::exception& error) {
    ReportParserFailure("B2N.1", error.what());
  }
  TXMLNode* child = AddParsedChild(context, name);
  // A child that cannot be added is still read, into a node of its own,
  // so the parse stays in step with the text.
  std::unique_ptr<TXMLNode> stray;
  if (child == nullptr) {
    ReportParserFailure("tovXML 2.1.3 err = 1 Buf = ", token);
    stray = std::make_unique<TXMLNode>(name);
    child = stray.get();
  }
  TXMLNode* const factory = context.factory;
  context.factory = ChildFactoryOf(*child, factory);
  ++context.depth;
  try {
    child->ParseElement(context, token);
  } catch (const std::exception&) {
    ReportParserFailure("tovXML 2.1.3 err = 2 Buf = ", token);
  }
  --context.depth;
  context.factory = factory;
  // Salvage: what was read of an element stays only when its name and text
  // are valid, so a damaged document never writes back as one.
  if (stray == nullptr && !IsValidElement(*child) && Count() > 0 &&
      GetChild(Count() - 1) == child) {
    DeleteChild(Count() - 1);
    ++context.dropped;
  }
}

}  // namespace orv
