/*
 * Feeds XML texts to SetSource and checks the tree that results, the text GetSource writes back
 * and the message left by GetParseError. SetSource returns whether the read succeeded, and the
 * error belongs to the calling thread's last read, so it has to be fetched there before the next
 * one. A failed read keeps the elements it had already built. Later tests cover nesting depth,
 * change marks, binary payloads, and nodes that outlive the document or the text they were read
 * from.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// Attributes() can return null, which becomes an empty list here so that callers can compare
// vectors directly. Each entry is one "name=value" string, or the bare name if no value was given.
std::vector<std::string> Entries(const TXMLNode& node) {
  const TXMLAttrBlock* entries = node.Attributes();
  return entries ? std::vector<std::string>(entries->begin(), entries->end())
                 : std::vector<std::string>{};
}

TEST(XmlReader, AttributeForms) {
  TXMLNode node;
  ASSERT_TRUE(node.SetSource("<a b=\"1\" c='y' d e=f/>"));
  EXPECT_EQ(node.Tag(), "a");
  EXPECT_EQ(node.Count(), 0);
  EXPECT_EQ(Entries(node), (std::vector<std::string>{"b=1", "c=y", "d", "e=f"}));

  ASSERT_TRUE(node.SetSource("<a q='say \"hi\"' B=1 b=2 x = \"spaced\" />"));
  // Names match without regard to case: "b=2" replaces "B=1" and takes over its place in the
  // order, ahead of x.
  EXPECT_EQ(Entries(node), (std::vector<std::string>{"q=say \"hi\"", "b=2", "x=spaced"}));

  // An unterminated quoted value drops it and everything after it.
  ASSERT_TRUE(node.SetSource("<a k=1 m=\"open n=2>x</a>"));
  EXPECT_EQ(Entries(node), (std::vector<std::string>{"k=1"}));
}

TEST(XmlReader, TextsAndWhitespace) {
  TXMLNode node;
  ASSERT_TRUE(node.SetSource("<a>  x  </a>"));
  EXPECT_EQ(node.GetText(), "  x  ");
  ASSERT_TRUE(node.SetSource("<a>\r\n <b/>\r\n</a>"));
  EXPECT_EQ(node.Count(), 1);
  EXPECT_EQ(node.GetText(), "");
  ASSERT_TRUE(node.SetSource("<n EN=\"S\">1[2]</n>"));
  // EN="S" marks text in which square brackets stand for angle brackets, so "1[2]" reads as "1<2>"
  // and is written back in its coded form. With the unknown code "zz" the brackets stay as they
  // are.
  EXPECT_EQ(node.GetText(), "1<2>");
  EXPECT_EQ(node.GetSource(), "<n EN=\"S\">1[2]</n>");
  ASSERT_TRUE(node.SetSource("<n EN=\"html\">a&lt;b&amp;</n>"));
  EXPECT_EQ(node.GetText(), "a<b&");
  ASSERT_TRUE(node.SetSource("<n EN=\"zz\">1[2]</n>"));
  EXPECT_EQ(node.GetText(), "1[2]");
  EXPECT_TRUE(node.Modified);
}

TEST(XmlReader, UniNumbers) {
  TXMLNode parent("p");
  TXMLNode* child = parent.AddChild("x");
  ASSERT_TRUE(child->SetSource("<a UNI=\"5\"/>"));
  EXPECT_EQ(child->Uni, 5u);
  EXPECT_EQ(parent.NextUni, 6u);
  EXPECT_EQ(parent.AddChild("b")->Uni, 6u);

  TXMLNode root;
  ASSERT_TRUE(root.SetSource("<r><a UNI=\"9\"/><b UNI=\"3\"/><c UNI=\"x\"/></r>"));
  // Once a number is read, later children are numbered as they are inserted.
  EXPECT_EQ(root.GetChild(1)->Uni, 3u);
  // Reading 9 sets the next number to 10. The second child takes 10 on insertion and then its own
  // 3 replaces it, but the 10 stays used. The third takes 11 and keeps it because "x" is no
  // number, which leaves 12 as the next.
  EXPECT_EQ(root.GetChild(2)->Uni, 11u);
  EXPECT_EQ(root.NextUni, 12u);
}

TEST(XmlReader, UniZeroIsNoNumber) {
  TXMLNode root;
  ASSERT_TRUE(root.SetSource("<r><a UNI=\"0\"/><b/><c UNI=\"5\"/><d UNI=\"0\"/></r>"));
  EXPECT_EQ(root.GetChild(0)->Uni, 0u);
  EXPECT_EQ(root.GetChild(1)->Uni, 0u);
  // The first two children come before any number is known and stay at 0. After the 5 the last
  // child is given 6 on insertion, and its UNI="0" does not undo that. Zeros are left out on
  // writing, so a second read and write gives the same text.
  EXPECT_EQ(root.GetChild(3)->Uni, 6u);
  const std::string written = root.GetSource();
  EXPECT_EQ(written, "<r><a /><b /><c UNI=\"5\" /><d UNI=\"6\" /></r>");
  TXMLNode again;
  ASSERT_TRUE(again.SetSource(written));
  EXPECT_EQ(again.GetSource(), written);
}

TEST(XmlReader, PrologueCommentsAndBom) {
  TXMLNode node;
  ASSERT_TRUE(
      node.SetSource("\xEF\xBB\xBF\r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                     "<!-- hello -->\r\n<root><!-- inner --><a/></root>trailing"));
  EXPECT_EQ(node.Tag(), "root");
  // Whatever stands before the root is kept as attributes of the root whose names begin with "!"
  // or "?", and FormatXml puts it back in front. A comment inside the root becomes a child tagged
  // "!" instead, which is why Count is 2.
  EXPECT_EQ(node.GetAttr("!comment1"), "hello");
  EXPECT_EQ(node.GetAttr("?xml_version"), "1.0");
  EXPECT_EQ(node.GetAttr("?xml_encoding"), "UTF-8");
  EXPECT_EQ(node.GetAttr("?xml"), "<?xml version=1.0 encoding=UTF-8?>");
  ASSERT_EQ(node.Count(), 2);
  EXPECT_EQ(node.GetChild(0)->Tag(), "!");
  EXPECT_EQ(node.GetChild(0)->GetText(), "<!-- inner -->");
  EXPECT_EQ(node.FormatXml("\t"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<!-- hello -->\r\n<root>\r\n"
            "\t<!-- inner -->\r\n\t<a />\r\n</root>\r\n");
}

struct BrokenCase {
  const char* text;
  const char* error;
};

TEST(XmlReader, ErrorsNamePosition) {
  // Each position equals the length of its text: it tells how much input had been taken in, not
  // where the fault sits. In the last case the stray end tag starts at byte 3, yet 11 is reported.
  // Empty text leaves no message.
  const BrokenCase cases[] = {
      {"<a><b>", "Missing </tag> end tag - Position: 6"},
      {"", ""},
      {"no tag at all", "Missing <tag> start tag - Position: 13"},
      {"<a><b", "Missing > at end of tag - Position: 5"},
      {"<a BINARY_SIZE=\"2\">xy<b/></a>", "Binary data not followed by closing tag - Position: 29"},
      {"<a></b></a>", "Missing </tag> end tag - Position: 11"},
  };
  for (const BrokenCase& c : cases) {
    TXMLNode node;
    node.SetSource(c.text);
    EXPECT_EQ(GetParseError(), c.error) << c.text;
  }
  TXMLNode node;
  EXPECT_FALSE(node.SetSource("<a><b>"));
  EXPECT_EQ(node.Tag(), "a");
  ASSERT_EQ(node.Count(), 1);
  EXPECT_EQ(node.GetChild(0)->Tag(), "b");
}

TEST(XmlReader, DeepNestingStopsWithError) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<d>";
  TXMLNode node;
  EXPECT_FALSE(node.SetSource(deep));
  EXPECT_TRUE(GetParseError().starts_with("Elements nested deeper than 1000 levels - Position: "))
      << GetParseError();

  std::string fine;
  for (int i = 0; i < 900; ++i) fine += "<d>";
  for (int i = 0; i < 900; ++i) fine += "</d>";
  EXPECT_TRUE(node.SetSource(fine));
}

std::string Chain(int depth, std::string_view leaf_text) {
  std::string text;
  // Numbering each level makes the levels distinct, so one that is lost or swapped shows up in a
  // byte comparison.
  for (int i = 0; i < depth; ++i) text += "<d n=\"" + std::to_string(i) + "\">";
  text += leaf_text;
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text;
}

TEST(XmlReader, DeepChainsReadBackByteExactUpToTheCap) {
  const std::string chain = Chain(999, "bottom");
  TXMLNode node;
  ASSERT_TRUE(node.SetSource(chain)) << GetParseError();
  EXPECT_EQ(node.GetSource(), chain);

  // Twenty such chains side by side, and the deepest chain the cap allows.
  std::string forest = "<r>";
  for (int i = 0; i < 20; ++i) forest += Chain(999, std::to_string(i));
  forest += "</r>";
  ASSERT_TRUE(node.SetSource(forest)) << GetParseError();
  EXPECT_EQ(node.GetSource(), forest);
  // This is the exact edge: 1001 nested elements, a root and 1000 levels below it, are read, while
  // 1002 are refused. The reported position 3006 is 1002 times the three bytes of "<d>".
  EXPECT_TRUE(node.SetSource(Chain(1001, ""))) << GetParseError();

  std::string too_deep;
  for (int i = 0; i < 1002; ++i) too_deep += "<d>";
  EXPECT_FALSE(node.SetSource(too_deep));
  EXPECT_EQ(GetParseError(), "Elements nested deeper than 1000 levels - Position: 3006");
}

// A reading document that counts its change hooks: the reader marks every
// element it reads and runs the hook while reading, at a deep level too.
class CountingDocument : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  void Changed() override { ++changes; }
  int changes = 0;
};

TEST(XmlReader, ReadTreeIsMarkedAndTheHookRuns) {
  CountingDocument doc("doc");
  TXMLNode* holder = doc.AddChild("holder");
  // The marks and the count are cleared after the tree is set up, so whatever is checked below
  // comes from the read alone.
  doc.Modified = false;
  holder->Modified = false;
  doc.changes = 0;
  ASSERT_TRUE(holder->SetSource(Chain(500, "leaf")));
  EXPECT_GT(doc.changes, 0);
  EXPECT_TRUE(doc.Modified);
  const TXMLNode* n = holder;
  // Chain gives every element a single child, so following child 0 visits them all. The innermost
  // has no children and is checked after the loop.
  while (n->Count() > 0) {
    EXPECT_TRUE(n->Modified);
    n = n->GetChild(0);
  }
  EXPECT_EQ(n->GetText(), "leaf");
  EXPECT_TRUE(n->Modified);
}

TEST(XmlReader, PayloadSizesTheStreamCannotHoldAreErrors) {
  struct Case {
    std::string text;
    std::string error;
  };
  // The first size is a usable number but far exceeds the few bytes that follow. The second is 2
  // to the power of 32, one more than 32 unsigned bits hold, and the third does not fit 64 bits
  // either. The positions 49, 50 and 63 differ only by the digits in the size: 9, 10 and 23.
  const Case cases[] = {
      {"<r><a>x</a><p BINARY_SIZE=\"100000000\">abc</p></r>",
       "Binary data larger than the rest of the stream - Position: 49"},
      {"<r><a>x</a><p BINARY_SIZE=\"4294967296\">abc</p></r>",
       "Binary data size out of range - Position: 50"},
      {"<r><a>x</a><p BINARY_SIZE=\"99999999999999999999999\">abc</p></r>",
       "Binary data size out of range - Position: 63"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TXMLNode node;
    EXPECT_FALSE(node.SetSource(c.text));
    EXPECT_EQ(GetParseError(), c.error);
    // What came before the error stays; no byte stands for the missing ones.
    ASSERT_EQ(node.Count(), 2);
    EXPECT_EQ(node.GetChild(0)->GetText(), "x");
    EXPECT_LT(node.GetSource().size(), c.text.size());
  }

  // A size that reaches exactly to the end of the text is still read.
  TXMLNode node;
  // The three bytes left satisfy the declared size, so the payload is kept and only the missing
  // end tag makes the read fail.
  EXPECT_FALSE(node.SetSource("<p BINARY_SIZE=\"3\">abc"));
  EXPECT_EQ(GetParseError(), "Missing </tag> end tag - Position: 22");
  EXPECT_EQ(node.Binary()->GetSize(), 3);
}

TEST(XmlReader, PayloadOutlivesItsSourceText) {
  TXMLNode node;
  {
    std::string text =
        "<r><p BINARY_SIZE=\"5\" BINARY_TYPE=\"bin\" BINARY_INFO=\"-7\">a<b>c</p>"
        "<q>t</q></r>";
    ASSERT_TRUE(node.SetSource(text)) << GetParseError();
    // Overwrites the string at the same length, so a payload that merely pointed into it would
    // come out as "z" bytes.
    text.assign(text.size(), 'z');
  }
  TXMLNode* p = node.GetChild(0);
  ASSERT_NE(p->Binary(), nullptr);
  EXPECT_EQ(p->Binary()->GetSize(), 5);
  // The payload starts after the 3 bytes of "<r>" and the 54 bytes of the p start tag. Its length
  // comes from BINARY_SIZE, so the "<b>" inside is data and not an element.
  EXPECT_EQ(p->Binary()->GetOffset(), 57);
  EXPECT_EQ(p->Binary()->Info, -7);
  EXPECT_EQ(p->Binary()->GetTypeName(), "bin");
  TMemoryStream out;
  EXPECT_EQ(p->Binary()->WriteTo(nullptr, out, false, false), 5);
  EXPECT_EQ(out.Bytes(), "a<b>c");
  EXPECT_EQ(node.GetChild(1)->GetText(), "t");

  // Bytes beyond one read block are skipped by seeking.
  const std::string big(12000, '<');
  ASSERT_TRUE(node.SetSource("<p BINARY_SIZE=\"12000\">" + big + "</p>")) << GetParseError();
  TMemoryStream all;
  node.Binary()->WriteTo(nullptr, all, false, false);
  EXPECT_EQ(all.Bytes(), big);
}

TEST(XmlReader, OldFormatAttributesReadUnchanged) {
  TXMLNode node;
  ASSERT_TRUE(node.SetSource("<a href=\"x?a=1&amp;b=2\" t=\"a&b\" />"));
  EXPECT_EQ(node.GetAttr("href"), "x?a=1&amp;b=2");
  EXPECT_EQ(node.GetAttr("t"), "a&b");
  // The EA attribute marks the values as coded: entities are decoded and EA itself does not appear
  // among the entries. Without it, as above, "&amp;" stays as written.
  ASSERT_TRUE(node.SetSource("<a t=\"a&amp;b &quot;&lt;&gt;\" EA=\"X\" />"));
  EXPECT_EQ(Entries(node), (std::vector<std::string>{"t=a&b \"<>"}));
}

TEST(XmlReader, ThreadsKeepTheirOwnErrors) {
  std::string broken_error = "unset";
  std::string good_error = "unset";
  bool broken_ok = true;
  bool good_ok = false;
  std::string good_text;
  std::string doc = "<r>";
  for (int i = 0; i < 2000; ++i) doc += "<v tm=\"1\">" + std::to_string(i) + "</v>";
  doc += "</r>";
  std::thread broken([&] {
    for (int round = 0; round < 50; ++round) {
      TXMLNode node;
      // Cutting the last four bytes removes "</r>". SetSource stands to the left of && so that a
      // false result from an earlier round cannot skip the parse.
      broken_ok = node.SetSource(doc.substr(0, doc.size() - 4)) && broken_ok;
      broken_error = GetParseError();
    }
  });
  std::thread good([&] {
    good_ok = true;
    for (int round = 0; round < 50; ++round) {
      TXMLNode node;
      good_ok = node.SetSource(doc) && good_ok;
      good_error = GetParseError();
      good_text = node.GetChild(-1)->GetText();
    }
  });
  broken.join();
  good.join();
  EXPECT_FALSE(broken_ok);
  EXPECT_EQ(broken_error, "Missing </tag> end tag - Position: " + std::to_string(doc.size() - 4));
  EXPECT_TRUE(good_ok);
  EXPECT_EQ(good_error, "");
  EXPECT_EQ(good_text, "1999");
}

// Read nodes share their memory with the rest of their document; each must
// stay sound wherever it goes and whenever the others are freed.
TEST(XmlReader, ReadNodesOutliveTheirDocument) {
  std::string doc = "<r>";
  for (int i = 0; i < 1500; ++i)
    doc += "<v n=\"" + std::to_string(i) + "\"><w>" + std::to_string(i) + "</w></v>";
  doc += "</r>";
  auto read = std::make_unique<TXMLNode>();
  ASSERT_TRUE(read->SetSource(doc));
  TXMLNode kept("kept");
  auto moved = std::make_unique<TXMLNode>("moved");
  // Going from the end keeps the indexes still to be visited valid while nodes are taken out. The
  // loop visits 1499, 1492 and so on down to 1, even ones going to kept and odd ones to moved.
  // Each is inserted at the front, so kept runs from 8 to 1492 and moved begins with 1.
  for (int i = read->Count() - 1; i >= 0; i -= 7) {
    TXMLNode* node = read->GetChild(i);
    if (i % 2 == 0) {
      kept.AdoptChild(node, 0);
    } else {
      moved->AdoptChild(node, 0);
    }
  }
  read->DeleteChild(3);
  read.reset();
  // The second half goes on another thread, as a sync result would.
  std::string moved_first;
  std::thread other([&] {
    moved_first = moved->GetChild(0)->GetPathText("w");
    moved.reset();
  });
  other.join();
  EXPECT_EQ(moved_first, "1");
  ASSERT_GT(kept.Count(), 100);
  EXPECT_EQ(kept.GetChild(0)->GetAttr("n"), "8");
  EXPECT_EQ(kept.GetChild(-1)->GetPathText("w"), "1492");
  kept.GetChild(0)->AddChildWithText("x", "new");
  EXPECT_EQ(kept.GetChild(0)->GetSource(), "<v n=\"8\"><w>8</w><x>new</x></v>");
}

// A document whose "refuse" children cannot be attached.
class RefusingRoot : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override {
    // Throwing from the child factory makes the element impossible to attach. The reader is
    // expected to drop it together with its own child b, go on with c, and still report success.
    if (tag == "refuse") throw std::runtime_error("no such class");
    return TXMLNode::CreateChildNode(tag, parent);
  }
};

TEST(XmlReader, ChildThatCannotBeAddedIsLoggedAndSkipped) {
  const auto folder = test::TestHome() / "xml_reader_log";
  std::filesystem::create_directories(folder);
  const std::string log = (folder / "debug_logs.txt").string();
  auto owner = std::make_unique<QObject>();
  StartDebugMonitor(owner.get(), log, (folder / "debug_watches.txt").string());

  RefusingRoot root("x");
  EXPECT_TRUE(root.SetSource("<r><a>1</a><refuse k=\"v\"><b>2</b></refuse><c>3</c></r>"))
      << GetParseError();
  EXPECT_EQ(root.GetSource(), "<r><a>1</a><c>3</c></r>");
  EXPECT_NE(LoadFileText(log).find("XML parser tovXML 2.1.3 err = 1 Buf =  <refuse k=\"v\">"),
            std::string::npos)
      << LoadFileText(log);
  owner.reset();
}

}  // namespace
}  // namespace orv
