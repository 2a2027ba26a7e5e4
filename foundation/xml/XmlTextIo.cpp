// Node trees to and from streams and texts: the load entry points around the
// reader, the node as XML text and back, and Clone.

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "foundation/Conversions.h"
#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlParseContext.h"

namespace orv {

namespace {

// GetSource's target: bytes appended in blocks that never move, joined once
// at the end (a growing string would copy and fault its pages in again at
// every doubling). Only appends; Position answers the size.
class TAppendOnlyStream : public TStream {
 public:
  int64_t Read(void* /*buffer*/, int64_t /*count*/) override { return 0; }
  int64_t Write(const void* buffer, int64_t count) override {
    // Keeps a negative count from turning into a huge size_t below.
    if (count <= 0) return 0;
    const auto n = static_cast<size_t>(count);
    // A piece is never split, and a block never grows past its capacity. With 60000 of 65536 bytes
    // used, a write of 10000 opens a new block and the rest of the old one stays unused; a piece
    // larger than kBlockSize gets a block of its own size.
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < n) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(n, kBlockSize));
    }
    blocks_.back().append(static_cast<const char*>(buffer), n);
    size_ += count;
    return count;
  }
  // The position is always the end, so a seek succeeds only when it lands there; other targets
  // give -1 and change nothing.
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t target = origin == SeekOrigin::Beginning ? offset : size_ + offset;
    return target == size_ ? size_ : -1;
  }
  int64_t Size() const override { return size_; }
  bool SetSize(int64_t size) override { return size == size_; }

  // Call once, after the last write: a single block is moved out without copying, while size_
  // keeps its old value.
  std::string TakeBytes() {
    if (blocks_.size() == 1) return std::move(blocks_.front());
    std::string bytes;
    bytes.reserve(static_cast<size_t>(size_));
    for (const std::string& block : blocks_) bytes += block;
    return bytes;
  }

 private:
  static constexpr size_t kBlockSize = 64 * 1024;
  std::vector<std::string> blocks_;
  int64_t size_ = 0;
};

// Each thread has its own record, so parallel loads do not mix their results. The next load on the
// same thread overwrites it, also for callers still holding the reference from GetParseError.
std::string& LastParseError() {
  thread_local std::string error;
  return error;
}

int& LastParseDrops() {
  thread_local int dropped = 0;
  return dropped;
}

std::optional<TXMLParseCut>& LastParseCut() {
  thread_local std::optional<TXMLParseCut> cut;
  return cut;
}

}  // namespace

const std::string& GetParseError() {
  return LastParseError();
}

int GetParseDropCount() {
  return LastParseDrops();
}

const std::optional<TXMLParseCut>& GetParseCut() {
  return LastParseCut();
}

bool TXMLNode::LoadFromStream(const std::shared_ptr<TStream>& stream) {
  BeginLoad();
  std::string error;
  int dropped = 0;
  std::optional<TXMLParseCut> cut;
  if (!stream) {
    error = "Missing <tag> start tag - position unknown (stream error)";
  } else {
    auto context = std::make_unique<TXMLParseContext>(stream);
    context->BeginTree(*this);
    try {
      ParseElement(*context, {});
    } catch (const std::exception& failure) {
      // A std::exception becomes a parse error, so EndLoad below still runs to match BeginLoad.
      context->Fail(std::string("Parse failed: ") + failure.what());
    }
    error = std::move(context->error);
    dropped = context->dropped;
    cut = std::move(context->cut);
    // Without a payload, text that is not valid UTF-8 is dropped and counted. This sets no error,
    // so the load can still return true; GetParseDropCount shows the loss.
    if (!HasPayload() && !IsValidUtf8(text_)) {
      text_.clear();
      ++dropped;
    }
  }
  EndLoad();
  LastParseError() = std::move(error);
  LastParseDrops() = dropped;
  LastParseCut() = std::move(cut);
  return LastParseError().empty();
}

// The result only repeats keep_stream. Whether the load worked is told by GetParseError.
bool TXMLNode::LoadFromStreamEx(const std::shared_ptr<TStream>& stream, bool keep_stream) {
  Clear(false);
  SetKeptStream(nullptr);
  LoadFromStream(stream);
  if (keep_stream) SetKeptStream(stream);
  return keep_stream;
}

// Indent 0 writes no line ends or indentation. It is not const because WriteInto names a node with
// an empty tag. An exception gives an empty string.
std::string TXMLNode::GetSource() {
  TAppendOnlyStream stream;
  try {
    WriteToStream(stream, 0);
  } catch (const std::exception&) {
    DebugNote("TXmlNode GetSource exception: " + Tag());
    return {};
  }
  return stream.TakeBytes();
}

bool TXMLNode::SetSource(std::string_view text) {
  Clear(false);
  bool ok = true;
  if (text.empty()) {
    // No load runs for an empty text, so the results of an earlier one are reset here; the node is
    // cleared and the call succeeds.
    LastParseError().clear();
    LastParseDrops() = 0;
    LastParseCut().reset();
  } else {
    // The text is read after Clear, so it must not view data that this node owns.
    ok = LoadFromStream(std::make_shared<TTextViewStream>(text));
  }
  if (parent_ != nullptr) DeleteAttr("V");
  return ok;
}

// Never returns null; a failed parse shows only in GetParseError.
std::unique_ptr<TXMLNode> TXMLNode::CreateFromXml(std::string_view xml) {
  auto node = std::make_unique<TXMLNode>("X");
  node->SetSource(xml);
  return node;
}

// Copies by way of XML text, so what the writer omits is lost, such as attributes whose names
// start with "?", "!" or "~" and elements whose tags start with "~". It also replaces this
// thread's parse results.
std::unique_ptr<TXMLNode> TXMLNode::Clone() {
  auto copy = std::make_unique<TXMLNode>();
  copy->SetSource(GetSource());
  return copy;
}

}  // namespace orv
