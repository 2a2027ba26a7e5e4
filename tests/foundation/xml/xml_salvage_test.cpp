// Damaged texts: the reader keeps only what a document may hold, and nothing
// the writers produce is refused by an independent XML parser.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/xml/XmlChecks.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/WellFormedXml.h"

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;
using test::XmlRefusal;

TEST(XmlChecks, NamesAndUtf8) {
  struct Case {
    std::string text;
    bool name;
    bool utf8;
  };
  const Case cases[] = {
      {"options", true, true},
      {"DRILL:c17n1", true, true},
      {"_a-b.c9", true, true},
      {"stra\xc3\x9f"
       "e",
       true, true},                      // a non-ASCII letter
      {"\xe2\x82\xac", true, true},      // three bytes
      {"\xf0\x9f\x8e\xb5", true, true},  // four bytes
      {"", false, true},
      {"1st", false, true},
      {"-a", false, true},
      {"a b", false, true},
      {"a<b", false, true},
      {"~temp", false, true},
      {"\xff\xfe", false, false},          // never in UTF-8
      {"a\xc3", false, false},             // cut sequence
      {"\xc0\xaf", false, false},          // overlong
      {"\xed\xa0\x80", false, false},      // surrogate
      {"\xf4\x90\x80\x80", false, false},  // above U+10FFFF
      {"12345678\x80", false, false},      // stray continuation after a long ASCII run
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsXmlName(c.text), c.name) << c.text;
    EXPECT_EQ(IsValidUtf8(c.text), c.utf8) << c.text;
  }
  EXPECT_TRUE(IsXmlComment("<!-- fine -->"));
  EXPECT_FALSE(IsXmlComment("<!-- a -- b -->"));
  EXPECT_FALSE(IsXmlComment("<!DOCTYPE x>"));
  EXPECT_FALSE(IsXmlComment("<!-- \xff -->"));
}

TEST(XmlSalvage, TheReaderKeepsOnlyValidElementsAndAttributes) {
  struct Case {
    const char* what;
    std::string text;
    std::string kept;  // GetSource of what was read
    int dropped;
  };
  // The counts take in a left-out attribute of an element left out too.
  const Case cases[] = {
      {"garbage tag among tab entries",
       "<tabs active=\"Home\"><Home/><\xff\xfe garbage <<< /><DRILL:x/></tabs>",
       "<tabs active=\"Home\"><Home /><DRILL:x /></tabs>", 2},
      {"attribute value that is not UTF-8", "<a ok=\"1\" bad=\"\xff\xfe\"/>", "<a ok=\"1\" />", 1},
      {"attribute name that is no name", "<a ok=\"1\" 9x=\"2\"/>", "<a ok=\"1\" />", 1},
      {"text that is not UTF-8", "<a><b>\xc3\x28</b><c>ok</c></a>", "<a><c>ok</c></a>", 1},
      {"name with a leading digit", "<a><1x>v<y>w</y></1x><z>u</z></a>", "<a><z>u</z></a>", 1},
      {"malformed comment among children", "<a><!-- x -- y --><b>1</b></a>", "<a><b>1</b></a>", 1},
      {"non-ASCII names and texts stay",
       "<a><stra\xc3\x9f"
       "e>\xc3\xbc</stra\xc3\x9f"
       "e></a>",
       "<a><stra\xc3\x9f"
       "e>\xc3\xbc</stra\xc3\x9f"
       "e></a>",
       0},
      // Its end tag matches no element: read as one more (left-out) child.
      {"a root that is no name keeps the node's tag", "<\xff r=\"1\"><b>1</b></\xff>",
       "<keep r=\"1\"><b>1</b></keep>", 2},
      {"a repeated name, bare or not, is one entry", "<a d x=1 d D=2/>", "<a D=\"2\" x=\"1\" />",
       0},
  };
  for (const Case& c : cases) {
    TXMLNode node("keep");
    node.SetSource(c.text);
    EXPECT_EQ(node.GetSource(), c.kept) << c.what;
    EXPECT_EQ(GetParseDropCount(), c.dropped) << c.what << ": " << GetParseError();
    EXPECT_EQ(XmlRefusal(node.FormatXml("\t")), "") << c.what;
  }
}

class XmlWriterRefusals : public test::FileTest {};

TEST_F(XmlWriterRefusals, ElementsAndAttributesNoDocumentMayHoldAreLeftOutAndLoggedOnce) {
  TXMLNode root("config");
  root.AddChild("good")->SetText("kept");
  root.AddChild("3rd")->SetText("a name with a leading digit");
  root.AddChild("bad")->SetText("not UTF-8 \xff");
  root.AddChild("\xff\xfe");
  TXMLNode* odd = root.AddChild("odd");
  for (const char* entry : {"ok=1", "v=\xfe", "<<<", "bare"}) odd->EnsureAttributes().push_back(entry);

  const std::string expected =
      "<config>\r\n\t<good>kept</good>\r\n\t<odd ok=\"1\" bare=\"\" />\r\n</config>\r\n";
  EXPECT_EQ(root.FormatXml("\t"), expected);
  EXPECT_EQ(XmlRefusal(root.FormatXml("\t")), "");
  const std::string streamed = root.GetSource();
  EXPECT_EQ(XmlRefusal(streamed), "") << streamed;

  const std::string file = Path("config.xml");
  ASSERT_TRUE(root.SaveFormattedToFile(file, "\t"));
  EXPECT_EQ(ReadBytes(file), expected);
  const std::string log = Log();
  const std::string line = "ERROR: XML writer: left out 5 element(s) or attribute(s) of <config>";
  EXPECT_NE(log.find(line), std::string::npos) << log;

  // A root that cannot stand in a document is not saved at all.
  TXMLNode nameless("\xff");
  EXPECT_FALSE(nameless.SaveFormattedToFile(Path("nameless.xml"), "\t"));
  EXPECT_FALSE(std::filesystem::exists(Path("nameless.xml")));
}

// Every corpus text, whole and damaged (cut short, bytes overwritten with
// garbage), reads into a tree whose written form both parsers accept.
TEST(XmlSalvage, WhateverIsReadWritesAsAWellFormedDocument) {
  std::vector<std::string> texts;
  for (const auto& entry : std::filesystem::directory_iterator(ORV_XML_CORPUS)) {
    const std::string text = ReadBytes(entry.path());
    // Payload bytes are not text: such documents are not for other parsers.
    if (text.find("BINARY_SIZE") != std::string::npos) continue;
    texts.push_back(text);
    for (size_t cut : {text.size() / 3, text.size() / 2, text.size() - 1}) {
      texts.push_back(text.substr(0, cut));
    }
    for (size_t at : {size_t{1}, text.size() / 4, text.size() / 2}) {
      std::string garbled = text;
      garbled.replace(std::min(at, garbled.size()), 3, "\xff<\xfe");
      texts.push_back(garbled);
    }
  }
  ASSERT_GT(texts.size(), 20u);
  for (const std::string& text : texts) {
    TXMLNode node("file");
    node.SetSource(text);
    EXPECT_EQ(XmlRefusal(node.FormatXml("\t")), "") << text;
    EXPECT_EQ(XmlRefusal(node.GetSource()), "") << text;
  }
}

}  // namespace
}  // namespace orv
