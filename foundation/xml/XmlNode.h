#pragma once

// The in-memory XML document model: a node is the ordered list of its
// children, owns them, and carries a tag, a text, an ordered attribute list
// and a few numbers. Documents are read and written almost only through
// paths (" > " between element names) and typed getters with defaults.
//
// Every change marks the node and its ancestors modified and ends in the
// root's Changed hook, which data files use to save themselves. A tree
// belongs to one thread at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/Streams.h"
#include "foundation/xml/ObjectRefs.h"
#include "foundation/xml/XmlAttrBlock.h"
#include "foundation/xml/XmlBinary.h"
#include "foundation/xml/XmlNodeList.h"

namespace orv {

struct TXMLParseContext;
class TXMLNodeBlocks;
struct TXMLAttrPair;
struct TXMLElementStart;
class TXMLWriteBuffer;

class TXMLNode : public TXMLNodeList, public TRefTarget {
 public:
  // A node tagged Tag, or "item" when Tag is empty.
  explicit TXMLNode(std::string_view tag = {});
  // Frees the whole subtree.
  ~TXMLNode() override;

  // Node memory comes with a header (XmlNodeBlocks.h): the reader cuts the
  // plain nodes of a document from shared runs.
  static void* operator new(size_t size);
  static void* operator new(size_t size, TXMLNodeBlocks& blocks);
  static void operator delete(void* memory) noexcept;
  static void operator delete(void* memory, TXMLNodeBlocks& blocks) noexcept;

  // Set by every change; nothing in this library clears it.
  bool Modified = false;
  // Parent's Depth + 1 when inserted; the writer indents by it.
  int32_t Depth = 0;
  // Unique number of the node, 0 for none; written as "UNI".
  uint32_t Uni = 0;
  // The number the next inserted child receives; 0: children are not numbered.
  uint32_t NextUni = 0;

  TXMLNode* Parent() const { return parent_; }
  const std::string& Tag() const { return tag_; }
  // Renames the node (the reader sets a child's real tag after inserting it).
  void SetTag(std::string_view tag);
  // The root of the tree this node is in.
  TXMLNode* Root();

  // ---- child factory -------------------------------------------------
  // Makes an unattached node for Tag. A node with a parent asks its parent,
  // so the root (or the first overriding ancestor) decides the class of every
  // node in its tree; the base root consults XmlNodeClasses.
  virtual std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent);
  // The tag a node created with an empty tag receives. A constructor cannot
  // ask an override, so a class with another default passes it to this
  // class's constructor itself.
  virtual std::string GetDefaultTag() const { return "item"; }

  // ---- children -------------------------------------------------------
  TXMLNode* AddChild(std::string_view tag);
  TXMLNode* AddChildWithText(std::string_view tag, std::string_view text);
  // A new child at Index (appended when Index < 0 or >= Count), or nil when
  // anything failed; nil always means nothing was added.
  TXMLNode* InsertChild(std::string_view tag, std::string_view text, int index);
  // Attaches a parentless node at Index; nil (and the node freed) on failure.
  TXMLNode* InsertNode(std::unique_ptr<TXMLNode> node, int index);
  // Moves Node from its parent to this node at Index. Nil for nil, for a
  // parentless node, and for this node or one of its ancestors; on failure
  // the node goes back where it was.
  TXMLNode* AdoptChild(TXMLNode* node, int index);
  // The child at Index; a negative Index gives the last child.
  TXMLNode* GetChild(int index) const;
  // Position in the parent's list, -1 without parent.
  int GetIndex() const;
  TXMLNode* GetNextSibling() const;
  TXMLNode* GetPrevSibling() const;
  void DeleteChild(int index);
  // Deletes this node through its parent; `this` is gone afterwards.
  void DeleteSelf();
  // Deletes the last child whose tag equals Tag exactly.
  void DeleteChildByTag(std::string_view tag);
  // Frees children, text and (unless KeepAttributes) attributes.
  virtual void Clear(bool keep_attributes = false);
  bool MoveUp();
  bool MoveDown();
  bool MoveToFirst();
  // Tags from the root down to this node joined by Sep.
  std::string GetTagPath(char sep) const;
  // Copies Source's children (recursively, each with its attributes) or,
  // for a leaf, its text and attributes; the node keeps its own tag and,
  // when Source has children, takes none of Source's own attributes. False
  // for nil.
  bool Assign(const TXMLNode* source);
  // Hook called on a child right after it was attached.
  virtual void AfterAttach() {}

  // ---- change propagation ---------------------------------------------
  // Marks this node and its ancestors; the root's Changed runs once.
  void MarkModified();
  // MarkModified on this node, then on each ancestor in turn.
  void NotifyChange();
  // The change hook of the root; data files save themselves here.
  virtual void Changed() {}

  // ---- text and values ------------------------------------------------
  const std::string& GetText() const { return text_; }
  // Nothing when the node has children or the text is the same; otherwise
  // stores it, removes the deletion marker and marks modified.
  virtual void SetText(std::string_view text);
  // Sets the text to a coded form of Value.
  virtual void SetCodedText(int32_t value);
  // Appends Text to the text in place (no copy of the old text); otherwise
  // as SetText. Nothing for an empty Text or a node with children.
  void AppendToText(std::string_view text);
  // The text as valid UTF-8 (bad bytes become U+FFFD).
  std::string GetTextW() const;
  std::string GetTextA() const { return GetTextW(); }
  void SetTextW(std::string_view text);
  void SetTextA(std::string_view text) { SetTextW(text); }
  // Decimal text as a 32-bit number; a non-number gives 1, the empty text 0.
  int32_t GetAsInteger() const;
  // "-" and decimal digits only; anything else (a "+" too) gives 0.
  int64_t GetAsInt64() const;
  void SetAsInteger(int32_t value);
  void SetAsInt64(int64_t value);
  void SetAsBool(bool value);
  int32_t IncValue(int32_t delta);
  // The trimmed text split as comma text or as lines.
  std::vector<std::string> CreateTextList(bool as_comma_text) const;
  virtual std::string GetTitle() const;
  virtual void SetTitle(std::string_view title);
  virtual std::string GetDescription() const;
  virtual void SetDescription(std::string_view description);
  virtual int32_t GetCustomInt() const { return 0; }

  // ---- paths ------------------------------------------------------------
  TXMLNode* FindNode(std::string_view path, bool create);
  // Finds or creates the node at Path; a node created for the last part
  // receives DefaultText.
  TXMLNode* FindPath(std::string_view path, std::string_view default_text = {});
  std::string GetPathText(std::string_view path, std::string_view def = {}) const;
  std::string GetPathTextW(std::string_view path, std::string_view def = {}) const;
  std::string GetPathTextA(std::string_view path, std::string_view def = {}) const;
  bool GetPathBool(std::string_view path, bool def) const;
  int32_t GetPathInt(std::string_view path, int32_t def) const;
  int64_t GetPathInt64(std::string_view path, int64_t def) const;
  double GetPathFloat(std::string_view path, double def) const;
  int32_t IncPathValue(std::string_view path, int32_t delta);
  // Mode > 0 on, < 0 off, 0 toggles; answers 1 for on, 0 for off.
  int32_t SetPathFlag(std::string_view path, bool remove_when_off, int32_t mode);
  std::string GetChildOrAttr(std::string_view name) const;

  // ---- deletion marker and time stamps ---------------------------------
  void MarkTrash(bool with_stamp);
  bool IsTrash() const;
  std::string GetTimeStampText() const;
  // The "tm" stamp as a date-time; 0 when missing or malformed.
  double GetTimeStamp() const;
  // Sets "tm" to Stamp ("now" for the current time); never marks modified.
  void SetTimeStamp(std::string_view stamp);
  void SetTimeStampDate(double date);
  // 0 for equal "tm" texts, > 0 when this node's is newer; missing is oldest.
  int32_t CompareTimeStamps(const TXMLNode* other) const;
  // The newest "tm" of this node and every node below it, as a date-time;
  // 0 when none holds a stamp.
  double GetNewestTimeStamp() const;
  // Stamps this node for a change made now inside Holder (its document, or
  // the part of it whose stamps count): never before the newest stamp Holder
  // holds, and after this node's own (WriteTime).
  void StampWrite(const TXMLNode& holder);
  // Makes this node a deletion marker (MarkTrash) stamped as StampWrite
  // stamps within its document (the root of its tree): after everything the
  // document held, this node as it was included.
  void MarkTrashStamped();

  // ---- attributes -------------------------------------------------------
  // Entries "name=value" or a bare "name", in order; nil when none.
  const TXMLAttrBlock* Attributes() const { return attributes_.Exists() ? &attributes_ : nullptr; }
  // The list itself, created when missing, for raw edits by the reader.
  TXMLAttrBlock& EnsureAttributes();
  // Value of the first entry whose name matches ignoring ASCII letter case.
  std::string GetAttr(std::string_view name) const;
  // Stores Value with quotes removed; marks modified unless Name is "tm".
  void SetAttr(std::string_view name, std::string_view value);
  bool HasAttr(std::string_view name) const;
  void DeleteAttr(std::string_view name);
  int64_t GetAttrInt64(std::string_view name) const;
  int64_t GetAttrInt64Def(std::string_view name, int64_t def) const;
  void SetAttrInt64(std::string_view name, int64_t value);
  int64_t IncAttrInt64(std::string_view name, int64_t delta);
  int GetAttrCount() const;
  std::string GetAttrNameAt(int index) const;
  std::string GetAttrValueAt(int index) const;
  std::string GetAttrsText() const;
  std::string GetAttrCommaText() const;
  void SetAttrCommaText(std::string_view text);
  void AssignAttrs(const TXMLNode* source, bool replace);

  // ---- sorting and merging ---------------------------------------------
  void SortChildren(bool natural, bool recursive, bool reverse);
  // Merges Other into this node; true when the default merge must be skipped.
  virtual bool MergeWith(TXMLNode* other);

  // ---- binary payload ----------------------------------------------------
  // The payload, nil when the node has none.
  TXMLBinaryInfo* Binary() const { return binary_.get(); }
  // The payload, created empty when missing.
  TXMLBinaryInfo& EnsureBinary();
  // Frees the payload; marks modified when there was one.
  void FreeBinary();
  // True when the node carries payload bytes (a payload of more than 0 bytes).
  bool HasPayload() const;
  // The stream the tree was loaded from or last saved to, kept while payloads
  // of the tree point into it.
  const std::shared_ptr<TStream>& KeptStream() const;
  void SetKeptStream(std::shared_ptr<TStream> stream);

  // ---- XML text: writers (XmlWriter.cpp) ---------------------------------
  // Writes the node as XML into Stream, children indented by IndentWidth
  // blanks per Depth with CR LF line ends (IndentWidth 0: one line, no line
  // ends); payload bytes follow their start tag raw. An empty tag becomes
  // "UnKnown"; "~" nodes are not written.
  virtual void WriteToStream(TStream& stream, int32_t indent_width);
  // One element per line (Indent per level, CR LF after each line), headed
  // by the declaration and comment lines from "?xml_*" and "!comment*"
  // attributes. An empty Indent joins everything without line ends; a single
  // CR puts every element on its own line without indentation.
  std::string FormatXml(std::string_view indent) const;
  // As FormatXml, in a text allocated once at its size: for a text that is
  // kept long (a saved document's), which then holds no spare capacity.
  std::string FormatXmlToKeep(std::string_view indent) const;
  // Two blanks per level, "~" nodes included, no header and no payload bytes.
  std::string GetXmlText() const;
  // FormatXml with two blanks, "<" and ">" as entities, inside <pre>.
  std::string GetXmlAsHtml() const;

  // ---- XML text: reader (XmlReader.cpp) ----------------------------------
  // Parses one element into this node; StartTag is its start tag already
  // read, or empty for a document's root.
  virtual void ParseElement(TXMLParseContext& context, std::string_view start_tag);
  // Parses one document from the stream's position into this node; false on
  // a parse error (GetParseError tells which; the partly read tree stays).
  // Payloads read keep a share of the stream.
  virtual bool LoadFromStream(const std::shared_ptr<TStream>& stream);
  // Clears the node and loads; with KeepStream the node keeps the stream as
  // KeptStream. Answers KeepStream.
  virtual bool LoadFromStreamEx(const std::shared_ptr<TStream>& stream, bool keep_stream);
  // Hooks around every LoadFromStream.
  virtual void BeginLoad() {}
  virtual void EndLoad() {}
  // The node as XML text on one line; empty when writing fails.
  std::string GetSource();
  // Clears the node and reads Text into it (an empty text leaves it cleared);
  // a child loses its "V" attribute. False on a parse error.
  bool SetSource(std::string_view text);
  // A plain node read from Xml, tagged as the text's root.
  static std::unique_ptr<TXMLNode> CreateFromXml(std::string_view xml);
  // A plain node written and read back: transient parts and hidden
  // attributes are not carried over.
  virtual std::unique_ptr<TXMLNode> Clone();

  // ---- files (XmlNodeFiles.cpp, SubFiles.cpp, XmlFile.cpp) ---------------
  // True when saves of this node are skipped (a read-only document file).
  virtual bool IsReadOnly() const { return false; }
  // A stream reading the file; nil when it cannot be opened.
  static std::shared_ptr<TwsFileStream> OpenReadStream(const std::string& file_name);
  // Clears the node and loads the file; a missing file leaves it empty.
  // Payloads keep the file open as KeptStream. A file that does not parse
  // keeps what was read, its original is kept as its newest damaged copy
  // (KeepDamagedOriginal), and the answer is false.
  virtual bool LoadFromFile(const std::string& file_name);
  // As LoadFromFile, from Text, the bytes already read from the file: the
  // file is not read again, and payloads keep a copy of Text instead.
  bool LoadFromFileText(const std::string& file_name, std::string_view text);
  bool LoadFromFileW(const std::string& file_name) { return LoadFromFile(file_name); }
  // Load and save with sub-files in the "_sub" folder beside the file; the
  // save keeps a ".~bak" of the previous version. SaveFile answers false
  // when a sub-file could not be written (its element is then in the main
  // file whole).
  bool LoadFile(const std::string& file_name);
  bool SaveFile(const std::string& file_name);
  // Writes the stream form into file + ".new", keeps the old file as ".~bak"
  // when asked, renames over the file and, with Verify, compares the file
  // with the tree (saving once more when they differ). The file name never
  // disappears; answers whether the file now holds the tree.
  bool SaveToFile(const std::string& file_name, int32_t indent_width, bool make_backup,
                  bool verify);
  bool SaveToFileDefault(const std::string& file_name);
  // Replaces the file by FormatXml(Indent) through the safe writer, skipping
  // the write when the file already holds that text. A failed write is
  // logged.
  bool SaveFormattedToFile(const std::string& file_name, std::string_view indent);
  // As SaveFormattedToFile, leaving the log of a failed write to the caller
  // (LastSaveError says why it failed).
  bool WriteFormattedToFile(const std::string& file_name, std::string_view indent);
  // Saves to the file the node is bound to; a plain node is bound to none.
  virtual bool Save(std::string_view indent);
  // A node bound to the file: loaded when it exists, else written at once
  // when its folder exists. It saves only to that file, whatever "_filename"
  // a text read into it names.
  static std::unique_ptr<TXMLNode> CreateFromFile(const std::string& file_name);
  // Saves the outermost document file on the way from Node to the root, or a
  // root bound to a file; false when none was saved.
  static bool SaveDocument(TXMLNode* node);
  // Payload hooks, false without a payload. Linking takes a private copy of
  // the file (the user's file is never deleted); exporting writes the bytes
  // to the file and links it.
  bool LinkBinaryFile(const std::string& file_name);
  bool SaveBinaryToFile(const std::string& file_name);
  bool ExportBinaryToFile(const std::string& file_name);

 private:
  std::string FormatXmlSized(std::string_view indent, bool reserve) const;
  // The insert steps: Factory makes the child, which is attached at Index.
  // With a parse context the reader's marking replaces the insert's change
  // notifications.
  TXMLNode* MakeChild(TXMLNode& factory, std::string_view tag, std::string_view text, int index,
                      TXMLParseContext* context);
  // Appends a child for the reader, made by the context's factory.
  TXMLNode* AddParsedChild(TXMLParseContext& context, std::string_view tag);
  // Attaches Node (not owned yet) at Index with the insert steps; false and
  // the node detached again when a step fails.
  bool AttachNode(TXMLNode* node, int index, TXMLParseContext* context);
  bool IsSelfOrAncestorOf(const TXMLNode* node) const;
  // FindNode without creation.
  const TXMLNode* FindExisting(std::string_view path) const;
  // Index of the first "name=value" entry whose name matches ignoring ASCII
  // letter case, -1 when none.
  int FindAttrEntry(std::string_view name) const;
  // Removes every entry (bare or not) named Name, ignoring letter case.
  void DeleteAttrEntries(std::string_view name);

  // Reader internals (XmlReader.cpp).
  void ParseStartTag(TXMLParseContext& context, std::string_view token, TXMLElementStart& state);
  void ApplyAttributes(TXMLParseContext& context, const std::vector<TXMLAttrPair>& pairs,
                       TXMLElementStart& state);
  void StorePendingHeader(TXMLParseContext& context);
  void ParseContent(TXMLParseContext& context, const std::string& code);
  void StoreContentText(TXMLParseContext& context, std::string_view text, const std::string& code);
  // SetText for the reader.
  void StoreParsedText(TXMLParseContext& context, std::string_view text);
  // The stream ended inside this element's content (In_text: inside its
  // text, else inside the tag after it): the text read up to the end stays
  // when the element has no children, and the element is recorded as the
  // one the cut went through.
  void KeepCutContent(TXMLParseContext& context, std::string_view text, const std::string& code,
                      bool in_text);
  void ParseChild(TXMLParseContext& context, std::string_view token);
  void ResetAttributes() { attributes_.Reset(); }
  // Stores a text as it stands: no marking, no side effects.
  void StoreTextDirectly(std::string text) { text_ = std::move(text); }
  // Writer internals (XmlWriter.cpp).
  void WriteInto(TXMLWriteBuffer& out, int32_t indent_width);
  void FormatInto(std::string& out, std::string_view indent, std::string_view line_end,
                  std::string_view prefix, bool is_top) const;
  void WriteTextInto(std::string& out, const std::string& prefix) const;

  TXMLNode* parent_ = nullptr;
  std::string tag_;
  std::string text_;
  TXMLAttrBlock attributes_;
  std::unique_ptr<TXMLBinaryInfo> binary_;
};

// 0 when both streams hold the same bytes, 1 when their sizes differ, -1 when
// the bytes differ, 2 when a read comes up short.
int32_t CompareStreams(TStream& a, TStream& b);

// The error text of the last parse on the calling thread; empty after a
// parse that succeeded.
const std::string& GetParseError();

// Where a stream ended inside an element's content.
struct TXMLParseCut {
  // The element's path: tags joined by " > ", below the root (empty for the
  // root itself).
  std::string path;
  // True when the stream ended inside its text, so that the text read is
  // the text up to the cut; false when it ended in the tag after the text.
  bool in_text = false;
};

// Where the last parse on the calling thread was cut; nothing when it did
// not end inside an element's content.
const std::optional<TXMLParseCut>& GetParseCut();

// Parts of the start tag every writer uses: "<" Tag Attrs [Code] [Payload]
// [" /"] ">" and "</" Tag ">" replace S.
void WriteStartTag(const TXMLNode& node, bool self_closing, std::string_view code, std::string& s);
void WriteEndTag(const TXMLNode& node, std::string& s);
// The same, appended to Out.
void AppendStartTag(const TXMLNode& node, bool self_closing, std::string_view code,
                    std::string& out);
void AppendEndTag(const TXMLNode& node, std::string& out);

// The Yes/No question "Error (n) writing file ...\nTry again?" after a
// sub-file could not be written; asked on the GUI thread only (elsewhere, or
// unset: no retry). The application installs the dialogs' question
// (InstallFoundationQuestions in foundation/ui).
void SetSubFileRetryQuestion(std::function<bool(const std::string& text)> question);

// True for decimal digits with an optional leading sign (not a lone sign).
bool IsIntegerText(std::string_view text);

// The reference text of a node for page links.
std::string NodeToRef(TXMLNode* node);
// The live node Text names, or nil.
TXMLNode* RefToNode(std::string_view text);

}  // namespace orv
