/*
 * Writes trees out, reads them back and compares the results byte for byte, and checks that a
 * clone matches its source. TreeMaker builds a random tree from a seed, and Dump turns a tree into
 * one string so that a mismatch can be read in the test output. Hand-written cases then pin what a
 * clone leaves out, what SetSource replaces, and how loading from a stream runs its hooks and
 * holds on to the stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "foundation/Streams.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// Texts and values that exercise every coding of the format.
const char* const kTexts[] = {"",      "plain",   "a<b",        "x[y]<z>", "[{<}]", "50%<",
                              "a & b", "  pad  ", "line\r\nbr", "q\"'",    "<>"};
// Fill also draws from this table with a literal Pick(9), so it must keep at least nine entries.
const char* const kValues[] = {"1",       "it's",   "say \"hi\"", "a&b",           "x>y",
                               "both\"'", "<tag/>", "%20",        "20261212143000"};

class TreeMaker {
 public:
  explicit TreeMaker(unsigned seed) : random_(seed) {}

  std::unique_ptr<TXMLNode> Make() {
    auto root = std::make_unique<TXMLNode>("root");
    Fill(*root, 0);
    return root;
  }

 private:
  // Returns 0 to n - 1, so n must be at least 1. The standard fixes the sequence of mt19937 but
  // not how the distribution maps it, so a seed may give another tree under another standard
  // library.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void Fill(TXMLNode& node, int level) {
    // Level 4 nodes get no children, which limits the tree to four levels below the root. The
    // others get 0 to 4.
    const int children = level < 4 ? Pick(5) : 0;
    // A numbering node numbers all its children as they are inserted.
    if (Pick(4) == 0) node.NextUni = static_cast<uint32_t>(1 + Pick(1000));
    for (int i = 0; i < children; ++i) {
      TXMLNode* child = node.AddChild(Pick(8) == 0 ? "~scratch" : "n" + std::to_string(Pick(6)));
      for (int a = Pick(4); a > 0; --a) {
        child->SetAttr("a" + std::to_string(a), kValues[Pick(std::size(kValues))]);
      }
      // SetAttr strips quotes, so raw entries bring the quoted values in.
      if (Pick(3) == 0) child->EnsureAttributes().push_back(std::string("raw=") + kValues[Pick(9)]);
      if (Pick(5) == 0) child->SetAttr("~hidden", "x");
      if (Pick(2) == 0) {
        Fill(*child, level + 1);
        // A node that received children gets neither text nor payload; one whose Fill added none
        // goes on to get one of them.
        if (child->Count() > 0) continue;
      }
      if (Pick(6) == 0) {
        // The length is passed explicitly because the data has a zero byte after "<", where a
        // plain C string would end. The tag-like bytes check that payloads are not parsed.
        auto bytes = std::make_shared<TMemoryStream>(std::string("<\0>payload</x>", 14));
        child->EnsureBinary().SetFileRange(bytes, Pick(4), 4 + Pick(6));
        child->Binary()->SetTypeName("bin");
      } else {
        child->SetText(kTexts[Pick(std::size(kTexts))]);
      }
    }
  }

  std::mt19937 random_;
};

// The tree as a readable text for comparisons: tags, attributes, numbers,
// texts and payload bytes.
std::string Dump(const TXMLNode& node, bool skip_transient) {
  if (skip_transient && node.Tag().starts_with("~")) return {};
  std::string out = "(" + node.Tag() + " uni=" + std::to_string(node.Uni);
  for (int i = 0; i < node.GetAttrCount(); ++i) {
    const std::string_view entry = (*node.Attributes())[static_cast<size_t>(i)];
    if (skip_transient &&
        (entry.starts_with("~") || entry.starts_with("!") || entry.starts_with("?"))) {
      continue;
    }
    out.append(" [").append(entry).append("]");
  }
  if (node.HasPayload()) {
    TMemoryStream bytes;
    node.Binary()->WriteTo(nullptr, bytes, false, false);
    out += " bin=" + node.Binary()->GetTypeName() + ":" + bytes.Bytes();
  } else if (std::none_of(node.begin(), node.end(), [&](const TXMLNode* child) {
               return !skip_transient || !child->Tag().starts_with("~");
             })) {
    // Reached when no child counts. If the only children are skipped "~" ones, the text is still
    // printed, because the clone has lost those children and prints its own.
    out += " text=" + node.GetText();
  }
  for (const TXMLNode* child : node) out += Dump(*child, skip_transient);
  return out + ")";
}

TEST(XmlRoundTrip, GeneratedTreesKeepTheirBytes) {
  for (unsigned seed = 1; seed <= 60; ++seed) {
    TreeMaker maker(seed);
    auto tree = maker.Make();
    const std::string source = tree->GetSource();
    TXMLNode read;
    ASSERT_TRUE(read.SetSource(source)) << GetParseError() << "\n" << source;
    EXPECT_EQ(read.GetSource(), source) << "seed " << seed;

    auto clone = tree->Clone();
    EXPECT_EQ(Dump(*clone, true), Dump(*tree, true)) << "seed " << seed;
  }
}

TEST(XmlRoundTrip, CloneIsPlainAndDropsTransientParts) {
  class Special : public TXMLNode {
   public:
    using TXMLNode::TXMLNode;
  };
  Special source("doc");
  source.SetAttr("!comment1", "c");
  source.SetAttr("keep", "1");
  source.AddChildWithText("~temp", "x");
  source.AddChildWithText("v", "a<b");
  auto clone = source.Clone();
  EXPECT_EQ(typeid(*clone), typeid(TXMLNode));
  EXPECT_EQ(clone->GetSource(), "<doc keep=\"1\"><v EN=\"S\">a[b</v></doc>");
  EXPECT_EQ(clone->GetChild(0)->GetText(), "a<b");
}

TEST(XmlRoundTrip, CreateFromXmlAndSetSourceForms) {
  auto node = TXMLNode::CreateFromXml("<a><b/></a>");
  EXPECT_EQ(node->Tag(), "a");
  ASSERT_EQ(node->Count(), 1);
  EXPECT_EQ(node->GetChild(0)->Tag(), "b");

  TXMLNode* child = node->GetChild(0);
  child->SetAttr("V", "3");
  EXPECT_TRUE(child->SetSource("<c V=\"1\" w=\"2\"/>"));
  // The new text brings V="1", yet V is gone afterwards, the old "3" included, while w is kept.
  EXPECT_FALSE(child->HasAttr("V"));
  EXPECT_EQ(child->GetAttr("w"), "2");
  // Empty text counts as a successful read that removes the children but leaves the tag.
  EXPECT_TRUE(node->SetSource(""));
  EXPECT_EQ(node->Count(), 0);
  EXPECT_EQ(node->Tag(), "a");
}

class HookedNode : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  void BeginLoad() override { events += "begin,"; }
  void EndLoad() override { events += "end(" + Tag() + "),"; }
  std::string events;
};

TEST(XmlRoundTrip, LoadHooksAndKeptStream) {
  HookedNode node("x");
  auto stream = std::make_shared<TMemoryStream>("<a><b/></a>");
  EXPECT_TRUE(node.LoadFromStreamEx(stream, true));
  // The tag recorded by EndLoad is "a" and not "x", so the hook runs after the root has been read.
  EXPECT_EQ(node.events, "begin,end(a),");
  EXPECT_EQ(node.KeptStream(), stream);
  // False does not mean the load failed here: the tag is "c" afterwards. The stream was not to be
  // kept, and the one held from the first load is released.
  EXPECT_FALSE(node.LoadFromStreamEx(std::make_shared<TMemoryStream>("<c/>"), false));
  EXPECT_EQ(node.KeptStream(), nullptr);
  EXPECT_EQ(node.Tag(), "c");
}

}  // namespace
}  // namespace orv
