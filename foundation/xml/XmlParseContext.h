#pragma once

// The state of one parse: the stream, its read buffer, the error text and
// what the root's start tag is still waiting for. Each LoadFromStream makes
// its own, so parses on different threads share nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlNodeBlocks.h"

namespace orv {

class TwsFileStream;
class TXMLNode;

// A read-only stream over a text it does not own (the text must outlive
// it). The reader reads such a text in place, without a copy; only payloads
// make it copy the text, since their bytes must outlive the parse.
class TTextViewStream : public TStream {
 public:
  explicit TTextViewStream(std::string_view text) : text_(text) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() const override { return static_cast<int64_t>(text_.size()); }
  bool SetSize(int64_t) override { return false; }
  std::string_view Text() const { return text_; }

 private:
  std::string_view text_;
  int64_t position_ = 0;
};

// One attribute as it stands in a start tag.
struct TXMLAttrPair {
  std::string_view name;
  std::string_view value;
};

// What a start tag says about its element beyond the stored attributes.
struct TXMLElementStart {
  std::string code;      // "EN": the code of the element's text
  std::string sub_name;  // "_sub": the sub-file holding the element
  bool self_closing = false;
};

struct TXMLParseContext {
  // The stream is read in blocks of this many bytes.
  static constexpr size_t kBlockSize = 5000;
  // Elements nested deeper than this end the parse with an error.
  static constexpr int kMaxDepth = 1000;

  explicit TXMLParseContext(std::shared_ptr<TStream> stream);

  // Appends bytes to Token (when given) up to and including the first C,
  // reading further blocks as needed; false at the end of the stream.
  bool ReadUpTo(char c, std::string* token);
  // ReadUpTo for a token the caller only looks at: Out shows the bytes read,
  // after Prefix when one is given (the byte just read before them). A text
  // read in place is shown where it lies; otherwise Scratch holds the bytes.
  bool ReadView(char c, char prefix, std::string& scratch, std::string_view& out);
  // Skips Count bytes after the current one; the block is used up when they
  // are not all in it.
  void Skip(int64_t count);
  // The stream position of the next unread byte.
  int64_t LogicalPosition() const { return block_start + static_cast<int64_t>(pos); }
  // Bytes of the stream after the next unread one's position.
  int64_t BytesLeft() const;
  // The stream payloads read refer to: the stream itself, or for a text
  // read in place a copy of it made on first need.
  const std::shared_ptr<TStream>& PayloadStream();
  // Records the first error, followed by the stream position.
  void Fail(std::string_view message);
  bool Failed() const { return !error.empty(); }

  // Starts a parse into Node: its tree's root receives the change hooks, and
  // the node that makes Node's children is found.
  void BeginTree(TXMLNode& node);
  // Marks Node modified after the reader inserted a child under it or gave it
  // its text, and runs its root's change hook once. Only the first mark of a
  // parse walks the whole path to the root; later marks stop at the first
  // node already marked, so a tree of any depth reads in linear time.
  void NoteChange(TXMLNode& node);
  // Makes the unattached node for a child tagged Tag under Parent through
  // Factory (see below). A plain root's factory steps are taken here, with
  // the node cut from this parse's runs.
  std::unique_ptr<TXMLNode> CreateChild(TXMLNode& factory, std::string_view tag, TXMLNode& parent);
  // The node whose CreateChildNode makes the children of the element being
  // read: a plain node hands the call to its parent, so for one of those it
  // is the node that makes its parent's children.
  TXMLNode* factory = nullptr;

  std::shared_ptr<TStream> stream;
  // The stream as a file stream, whose payload count the reader raises.
  TwsFileStream* file_stream = nullptr;
  char buffer[kBlockSize];
  // The bytes being read: Buffer, or the whole text read in place.
  const char* data = buffer;
  size_t pos = 0;
  size_t len = 0;
  // Stream position of data[0].
  int64_t block_start = 0;
  std::string error;
  // Declaration and comments met before the root's start tag.
  std::string declaration;
  std::string comments;
  // The lowest "!comment" number that may still be free.
  int next_comment = 1;
  int depth = 0;
  // Elements and attributes left out for an invalid name or bytes.
  int dropped = 0;
  // Where the stream ended inside an element's content; nothing while it
  // has not.
  std::optional<TXMLParseCut> cut;
  // Scratch space reused across elements: the attributes of the start tag
  // being read, and per nesting level the candidate text and the token.
  std::vector<TXMLAttrPair> pairs;
  struct LevelScratch {
    std::string text;
    std::string token;
  };
  LevelScratch& Scratch(int level) {
    while (scratch_.size() <= static_cast<size_t>(level)) scratch_.emplace_back();
    return scratch_[static_cast<size_t>(level)];
  }

 private:
  bool Fill();
  // The stream position a block-by-block read would have reached; the
  // positions in error texts do not depend on how the text was read.
  int64_t StreamPosition() const;
  std::deque<LevelScratch> scratch_;
  // In place: the text, and the stream position the current block of a
  // block-by-block read would start at.
  const TTextViewStream* view_ = nullptr;
  int64_t view_block_origin_ = 0;
  std::shared_ptr<TStream> view_copy_;
  TXMLNode* tree_root_ = nullptr;
  bool path_marked_ = false;
  TXMLNodeBlocks blocks_;
  // The tags of the node-class registry when the parse began.
  std::vector<std::string> registered_tags_;
};

}  // namespace orv
