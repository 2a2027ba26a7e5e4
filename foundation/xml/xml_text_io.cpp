// Node trees to and from streams and texts: the load entry points around the
// reader, the node as XML text and back, and Clone.

#include <exception>
#include <string>

#include "foundation/conversions.h"
#include "foundation/xml/xml_node.h"
#include "foundation/xml/xml_parse_context.h"

namespace orv {

namespace {

// Each thread keeps its own error text, so a load on one thread doesn't overwrite what another is
// about to read.
std::string& LastParseError() {
  thread_local std::string error;
  return error;
}

TXmlSubFileHooks& SubFileHooks() {
  static TXmlSubFileHooks hooks;
  return hooks;
}

}  // namespace

const std::string& GetParseError() {
  return LastParseError();
}

void SetXmlSubFileHooks(TXmlSubFileHooks hooks) {
  SubFileHooks() = std::move(hooks);
}

const TXmlSubFileHooks& XmlSubFileHooks() {
  return SubFileHooks();
}

// Success is judged by the error text alone: the load worked exactly when the reader left it
// empty.
bool TXMLNode::LoadFromStream(const std::shared_ptr<TStream>& stream) {
  BeginLoad();
  std::string error;
  if (!stream) {
    error = "Missing <tag> start tag - position unknown (stream error)";
  } else {
    auto context = std::make_unique<TXMLParseContext>(stream);
    context->BeginTree(*this);
    // A throwing parser is turned into error text here, so that EndLoad still matches BeginLoad.
    try {
      ParseElement(*context, {});
    } catch (const std::exception& failure) {
      context->Fail(std::string("Parse failed: ") + failure.what());
    }
    error = std::move(context->error);
  }
  EndLoad();
  LastParseError() = std::move(error);
  return LastParseError().empty();
}

// The result is keep_stream itself; a failed parse shows in GetParseError.
bool TXMLNode::LoadFromStreamEx(const std::shared_ptr<TStream>& stream, bool keep_stream) {
  Clear(false);
  KeptStream.reset();
  LoadFromStream(stream);
  if (keep_stream) KeptStream = stream;
  return keep_stream;
}

// Indent 0 adds no line ends. A failed write gives an empty string, not half a document.
std::string TXMLNode::GetSource() {
  TMemoryStream stream;
  try {
    WriteToStream(stream, 0);
  } catch (const std::exception&) {
    DebugNote("TXmlNode GetSource exception: " + Tag());
    return {};
  }
  return stream.TakeBytes();
}

// Empty text counts as success and also wipes the error of an earlier load.
bool TXMLNode::SetSource(std::string_view text) {
  Clear(false);
  bool ok = true;
  if (text.empty()) {
    LastParseError().clear();
  } else {
    ok = LoadFromStream(std::make_shared<TTextViewStream>(text));
  }
  if (parent_ != nullptr) DeleteAttr("V");
  return ok;
}

std::unique_ptr<TXMLNode> TXMLNode::CreateFromXml(std::string_view xml) {
  auto node = std::make_unique<TXMLNode>("X");
  node->SetSource(xml);
  return node;
}

// Copies by way of XML text, so whatever the stream writer leaves out, such as children tagged
// with a leading tilde, is absent from the copy.
std::unique_ptr<TXMLNode> TXMLNode::Clone() {
  auto copy = std::make_unique<TXMLNode>();
  copy->SetSource(GetSource());
  return copy;
}

}  // namespace orv
