/*
 * Checks the exact bytes that the XML writers produce for nodes built in memory. One worked tree
 * goes through the formatted, stream, plain text and HTML writers, which shows where they differ
 * in indentation, line ends and transient nodes. Later tests take single nodes through the coding
 * of text and attributes, binary payloads, header lines and unusual tags. The comparisons are on
 * whole strings, so a changed blank or attribute order fails them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// The tree every writer is shown with: config id=7 with options (volume 80,
// name a<b, flag) and the transient ~temp.
std::unique_ptr<TXMLNode> WorkedExample() {
  auto root = std::make_unique<TXMLNode>("config");
  root->SetAttr("id", "7");
  TXMLNode* options = root->AddChild("options");
  options->AddChildWithText("volume", "80");
  options->AddChildWithText("name", "a<b");
  options->AddChild("flag");
  // The leading ~ keeps this node out of the formatted, stream and HTML output; GetXmlText still
  // writes it.
  root->AddChildWithText("~temp", "x");
  return root;
}

// An indent width of 0 puts the whole tree on one line without a final line end. A positive width
// adds that many blanks per level and ends each line, the last included, with CR LF.
std::string Streamed(TXMLNode& node, int indent_width) {
  TMemoryStream stream;
  node.WriteToStream(stream, indent_width);
  return stream.Bytes();
}

TEST(XmlWriters, WorkedExampleFormatted) {
  auto root = WorkedExample();
  EXPECT_EQ(root->FormatXml("\t"),
            "<config id=\"7\">\r\n"
            "\t<options>\r\n"
            "\t\t<volume>80</volume>\r\n"
            "\t\t<name EN=\"S\">a[b</name>\r\n"
            "\t\t<flag />\r\n"
            "\t</options>\r\n"
            "</config>\r\n");
}

TEST(XmlWriters, WorkedExampleStream) {
  auto root = WorkedExample();
  EXPECT_EQ(Streamed(*root, 0),
            "<config id=\"7\"><options><volume>80</volume><name EN=\"S\">a[b</name>"
            "<flag /></options></config>");
  EXPECT_EQ(Streamed(*root, 2),
            "<config id=\"7\">\r\n"
            "  <options>\r\n"
            "    <volume>80</volume>\r\n"
            "    <name EN=\"S\">a[b</name>\r\n"
            "    <flag />\r\n"
            "  </options>\r\n"
            "</config>\r\n");
  EXPECT_EQ(root->GetSource(), Streamed(*root, 0));
}

TEST(XmlWriters, WorkedExamplePlainTextAndHtml) {
  auto root = WorkedExample();
  EXPECT_EQ(root->GetXmlText(),
            "<config id=\"7\">\r\n"
            "  <options>\r\n"
            "    <volume>80</volume>\r\n"
            "    <name EN=\"S\">a[b</name>\r\n"
            "    <flag />\r\n"
            "  </options>\r\n"
            "  <~temp>x</~temp>\r\n"
            "</config>\r\n");
  // The layout is that of the two-blank indent, with angle brackets escaped for display. Quotes
  // stay as they are.
  EXPECT_EQ(root->GetXmlAsHtml(),
            "<pre>&lt;config id=\"7\"&gt;\r\n"
            "  &lt;options&gt;\r\n"
            "    &lt;volume&gt;80&lt;/volume&gt;\r\n"
            "    &lt;name EN=\"S\"&gt;a[b&lt;/name&gt;\r\n"
            "    &lt;flag /&gt;\r\n"
            "  &lt;/options&gt;\r\n"
            "&lt;/config&gt;\r\n</pre>");
}

TEST(XmlWriters, FormattedIndentForms) {
  auto root = WorkedExample();
  // An empty indent gives the one-line form, whereas a lone "\r" keeps the line ends but indents
  // nothing.
  EXPECT_EQ(root->FormatXml(""), Streamed(*root, 0));
  EXPECT_EQ(root->FormatXml("\r"),
            "<config id=\"7\">\r\n<options>\r\n<volume>80</volume>\r\n<name EN=\"S\">a[b</name>\r\n"
            "<flag />\r\n</options>\r\n</config>\r\n");
}

struct LeafCase {
  const char* text;
  const char* element;
};

TEST(XmlWriters, TextCodes) {
  // The EN attribute names the code used for angle brackets. S turns them into square brackets,
  // which works while the text has none of its own; x[y]<z> has some, so C uses curly ones. With
  // both kinds present, U writes < as %3C. Ampersands and line ends need no code here.
  const LeafCase cases[] = {
      {"a<b", "<n EN=\"S\">a[b</n>"},
      {"x[y]<z>", "<n EN=\"C\">x[y]{z}</n>"},
      {"[{<}]", "<n EN=\"U\">[{%3C}]</n>"},
      {"a & b\r\nc", "<n>a & b\r\nc</n>"},
      {"", "<n />"},
  };
  for (const LeafCase& c : cases) {
    TXMLNode node("n");
    node.SetText(c.text);
    EXPECT_EQ(node.GetSource(), c.element) << c.text;
  }
}

struct AttrCase {
  std::vector<std::string> entries;
  const char* element;
};

TEST(XmlWriters, AttributeForms) {
  // An empty value after "=" drops the entry, and blanks around name and value are trimmed. A
  // value with double quotes is put in single quotes, so entities and EA="X" are needed only when
  // both kinds of quote or one of <, > and & occur. Names starting with ~, ! or ? stay out of the
  // element.
  const AttrCase cases[] = {
      {{"a=1", "b="}, "<n a=\"1\" />"},
      // A bare name gets an empty value, which reads back as a bare entry; an
      // entry without a name cannot stand in a document and is left out.
      {{"bare", "=odd"}, "<n bare=\"\" />"},
      {{" s = y "}, "<n s=\"y\" />"},
      {{"q=say \"hi\""}, "<n q='say \"hi\"' />"},
      {{"q=it's"}, "<n q=\"it's\" />"},
      // Any value that cannot stand as it is codes every value of the element.
      {{"a=1", "b=\"x\" 'y' <&>"}, "<n a=\"1\" b=\"&quot;x&quot; 'y' &lt;&amp;&gt;\" EA=\"X\" />"},
      {{"a=x>y"}, "<n a=\"x&gt;y\" EA=\"X\" />"},
      {{"~hidden=1", "!c=2", "?x=3", ""}, "<n />"},
  };
  for (const AttrCase& c : cases) {
    TXMLNode node("n");
    // Entries go straight into the list as raw name=value strings, so that malformed ones reach
    // the writer as well.
    for (const std::string& entry : c.entries) node.EnsureAttributes().push_back(entry);
    EXPECT_EQ(node.GetSource(), c.element) << c.element;
  }
}

TEST(XmlWriters, UniPayloadAndOrder) {
  TXMLNode node("n");
  node.SetAttr("a", "1");
  node.EnsureAttributes().push_back("b=x<y");
  node.Uni = 12;
  node.SetText("1<2");
  // The order is fixed: the node's own attributes, then EA, UNI and EN. Attributes and text are
  // coded independently, so < becomes &lt; in b but [ in the text.
  EXPECT_EQ(node.GetSource(), "<n a=\"1\" b=\"x&lt;y\" EA=\"X\" UNI=\"12\" EN=\"S\">1[2</n>");

  TXMLNode leaf("p");
  // The explicit length 10 keeps the zero byte, which would otherwise end the string. The range
  // starts at offset 2 and takes 6 bytes: the zero, "raw" and "<>". GetSource writes them uncoded,
  // with BINARY_SIZE giving their number.
  auto bytes = std::make_shared<TMemoryStream>(std::string("..\0raw<>..", 10));
  leaf.EnsureBinary().SetFileRange(bytes, 2, 6);
  leaf.Binary()->SetTypeName("wav");
  leaf.Binary()->Info = -3;
  EXPECT_EQ(leaf.GetSource(), "<p BINARY_SIZE=\"6\" BINARY_TYPE=\"wav\" BINARY_INFO=\"-3\">" +
                                  std::string("\0raw<>", 6) + "</p>");
  // The formatted and plain writers never write the bytes.
  EXPECT_EQ(leaf.FormatXml("\t"),
            "<p BINARY_SIZE=\"6\" BINARY_TYPE=\"wav\" BINARY_INFO=\"-3\" />\r\n");
  // Here the element is an empty pair of tags, not the self-closing form of the formatted writer.
  EXPECT_EQ(leaf.GetXmlText(),
            "<p BINARY_SIZE=\"6\" BINARY_TYPE=\"wav\" BINARY_INFO=\"-3\"></p>\r\n");
}

TEST(XmlWriters, HeaderLinesOnlyInFormattedWriter) {
  TXMLNode root("doc");
  root.SetAttr("?xml_version", "1.0");
  root.SetAttr("?xml_encoding", "UTF-8");
  // This raw entry adds nothing to the output: the declaration is put together from the version
  // and encoding entries, and the comment entries follow it in their order.
  root.SetAttr("?xml", "<?xml version=1.0?>");
  root.SetAttr("!comment1", " hello ");
  root.SetAttr("!comment2", "second");
  EXPECT_EQ(root.FormatXml("\t"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n"
            "<!-- hello -->\r\n<!-- second -->\r\n"
            "<doc />\r\n");
  EXPECT_EQ(root.GetSource(), "<doc />");
}

TEST(XmlWriters, LongTagsRawLinesAndEmptyTags) {
  TXMLNode root("r");
  // Long enough to show that neither writer cuts or wraps a value.
  const std::string long_value(3000, 'v');
  root.AddChild("long")->SetAttr("v", long_value);
  // A node tagged "!" is written as its bare text, without an element around it or any coding of
  // its brackets.
  root.AddChildWithText("!", "<!-- kept -->");
  // The formatted writer skips the node with the empty tag, while GetSource writes it as UnKnown,
  // the tag it also reports afterwards.
  TXMLNode* unnamed = root.AddChild("");
  EXPECT_EQ(root.FormatXml("\t"),
            "<r>\r\n\t<long v=\"" + long_value + "\" />\r\n\t<!-- kept -->\r\n</r>\r\n");
  EXPECT_EQ(root.GetSource(), "<r><long v=\"" + long_value + "\" /><!-- kept --><UnKnown /></r>");
  EXPECT_EQ(unnamed->Tag(), "UnKnown");
}

}  // namespace
}  // namespace orv
