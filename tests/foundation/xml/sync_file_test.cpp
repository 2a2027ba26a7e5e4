#include "foundation/xml/SyncFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <system_error>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "foundation/Sha1.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/TranslationFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/foundation/xml/list_merge_cases.h"
#include "tests/foundation/xml/merge_rule_cases.h"

namespace orv {
namespace {

using test::FileTest;
using test::ReadBytes;
using test::WriteBytes;

constexpr char kOld[] = "20240101000000";
constexpr char kNew[] = "20240102000000";

std::unique_ptr<TXMLNode> MergeOf(TSyncFile& local, std::string_view remote_xml) {
  auto remote = TXMLNode::CreateFromXml(remote_xml);
  EXPECT_TRUE(local.Merge(remote.get()));
  return TXMLNode::CreateFromXml(local.GetMergedText());
}

// "text" for a leaf, "tag=text,..." for a node with children; then "@tm" and
// "!" for a deletion marker.
std::string Describe(const TXMLNode* node) {
  if (node == nullptr) return "<none>";
  std::string out;
  if (node->Count() == 0) {
    out = node->GetText();
  } else {
    for (const TXMLNode* child : *node) {
      if (!out.empty()) out += ",";
      out += child->Tag() + "=" + child->GetText();
    }
  }
  out += "@" + node->GetTimeStampText();
  if (node->IsTrash()) out += "!";
  return out;
}

struct MergeCase {
  const char* name;
  std::string local;   // the child "v" of the local root
  std::string remote;  // the child "v" of the remote root
  std::string expected;
  bool union_tag = false;  // the tag "v" is listed in UnionTags
};

std::string V(std::string_view attrs, std::string_view body) {
  return "<v" + std::string(attrs) + ">" + std::string(body) + "</v>";
}
std::string Tm(const char* stamp) {
  return std::string(" tm=\"") + stamp + "\"";
}

TEST(SyncMergeTest, MergeModesInBothStampOrders) {
  const std::string kCrLf = "\r\n";
  const std::vector<MergeCase> cases = {
      {"mode0 remote newer", V(Tm(kOld), "mine"), V(Tm(kNew), "theirs"),
       std::string("theirs@") + kNew},
      {"mode0 local newer", V(Tm(kNew), "mine"), V(Tm(kOld), "theirs"),
       std::string("mine@") + kNew},
      {"mode0 equal stamps", V(Tm(kNew), "mine"), V(Tm(kNew), "theirs"),
       std::string("mine@") + kNew},
      {"mode2 local newer", V(Tm(kNew) + " merge=\"2\"", "mine"), V(Tm(kOld), "theirs"),
       std::string("theirs@") + kNew},
      {"mode2 remote newer", V(Tm(kOld) + " merge=\"2\"", "mine"), V(Tm(kNew), "theirs"),
       std::string("theirs@") + kNew},
      {"mode3 inner remote newer", V(Tm(kOld) + " merge=\"3\"", "<a>1</a>"),
       V(Tm(kNew), "<b>2</b>"), std::string("b=2@") + kNew},
      {"mode3 inner local newer", V(Tm(kNew) + " merge=\"3\"", "<a>1</a>"), V(Tm(kOld), "<b>2</b>"),
       std::string("a=1@") + kNew},
      {"mode3 inner equal", V(Tm(kNew) + " merge=\"3\"", "<a>1</a>"), V(Tm(kNew), "<b>2</b>"),
       std::string("a=1@") + kNew},
      {"merge1 leaf remote newer", V(Tm(kOld) + " merge=\"1\"", "mine"), V(Tm(kNew), "theirs"),
       std::string("mine@") + kOld},
      {"merge1 leaf local newer", V(Tm(kNew) + " merge=\"1\"", "mine"), V(Tm(kOld), "theirs"),
       std::string("mine@") + kNew},
      {"merge1 inner still merges", V(Tm(kOld) + " merge=\"1\"", "<a>1</a>"),
       V(Tm(kNew), std::string("<a") + Tm(kNew) + ">2</a><b>3</b>"),
       std::string("a=2,b=3@") + kNew},
      {"merge1 inner local newer", V(Tm(kNew) + " merge=\"1\"", "<a>1</a>"),
       V(Tm(kOld), std::string("<a") + Tm(kNew) + ">2</a><b>3</b>"),
       std::string("a=2,b=3@") + kNew},
      {"union remote newer", V(Tm(kOld), "b\r\na"), V(Tm(kNew), "c\r\nb"),
       "a" + kCrLf + "b" + kCrLf + "c" + kCrLf + "@" + kNew, true},
      {"union local newer", V(Tm(kNew), "b\r\na"), V(Tm(kOld), "c\r\nb"),
       "a" + kCrLf + "b" + kCrLf + "c" + kCrLf + "@" + kNew, true},
      {"union forced on a leaf", V(" merge=\"123\"", "b\r\n  a"), V(Tm(kOld), "a\r\n\r\nc"),
       "a" + kCrLf + "b" + kCrLf + "c" + kCrLf + "@" + kOld},
      {"append empty local", V(" merge=\"12\"", ""), V(Tm(kNew), "x"), std::string("x@") + kNew},
      {"append both", V(Tm(kNew) + " merge=\"12\"", "l"), V(Tm(kOld), "r"),
       "l" + kCrLf + "r@" + kNew},
      {"prepend both", V(Tm(kOld) + " merge=\"21\"", "l"), V(Tm(kNew), "r"),
       "r" + kCrLf + "l@" + kNew},
      {"local marker, remote newer node", V(Tm(kOld) + " trash=\"1\"", ""), V(Tm(kNew), "back"),
       std::string("back@") + kNew},
      {"local marker, remote older node", V(Tm(kNew) + " trash=\"1\"", ""), V(Tm(kOld), "back"),
       std::string("@") + kNew + "!"},
      {"local marker, remote marker", V(Tm(kOld) + " trash=\"1\"", ""),
       V(Tm(kNew) + " trash=\"1\"", ""), std::string("@") + kOld + "!"},
      {"remote marker newer", V(Tm(kOld), "mine"), V(Tm(kNew) + " trash=\"1\"", ""),
       std::string("@") + kNew + "!"},
      {"remote marker older", V(Tm(kNew), "mine"), V(Tm(kOld) + " trash=\"1\"", ""),
       std::string("mine@") + kNew},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TSyncFile local("r");
    local.UnionTags = c.union_tag ? "[w][v]" : "[w]";
    ASSERT_TRUE(local.SetSource("<r>" + c.local + "</r>"));
    auto merged = MergeOf(local, "<r>" + c.remote + "</r>");
    ASSERT_TRUE(merged);
    EXPECT_EQ(Describe(merged->FindNode("v", false)), c.expected);
  }
}

TEST(SyncMergeTest, TransientAndSyncRecordsStayOutOfTheResult) {
  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource("<r><sync><sha1>aa</sha1><code>local</code></sync><d>1</d></r>"));
  auto remote = TXMLNode::CreateFromXml("<r><d>1</d><sync><code>srv</code></sync></r>");
  remote->AddChildWithText("~x", "no");
  remote->FindNode("d", false)->SetTag("e");
  remote->FindNode("e", false)->AddChildWithText("~y", "no");
  ASSERT_TRUE(local.Merge(remote.get()));
  auto merged = TXMLNode::CreateFromXml(local.GetMergedText());
  EXPECT_EQ(local.GetMergedText().find("~"), std::string::npos);
  EXPECT_EQ(merged->GetPathText("sync > code"), "srv");
  EXPECT_EQ(merged->GetPathText("sync > sha1"), "");
  EXPECT_EQ(merged->GetPathText("d"), "1");
  // The document itself keeps its record and gains only the transient result.
  EXPECT_EQ(local.GetPathText("sync > code"), "local");
  EXPECT_EQ(local.GetSource().find("~"), std::string::npos);
}

TEST(SyncMergeTest, SameTagSiblingsAreAllKept) {
  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource(std::string("<r><s tm=\"") + kOld + "\">1</s></r>"));
  auto merged = MergeOf(local, std::string("<r><s tm=\"") + kNew + "\">x</s><s>y</s><s>z</s></r>");
  ASSERT_EQ(merged->Count(), 3);
  EXPECT_EQ(Describe(merged->GetChild(0)), std::string("x@") + kNew);
  EXPECT_EQ(merged->GetChild(1)->GetText(), "y");
  EXPECT_EQ(merged->GetChild(2)->GetText(), "z");
}

TEST(SyncMergeTest, SiblingsWithUniqueNumbersPairByNumber) {
  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource("<r><s UNI=\"1\">a</s><s UNI=\"2\">b</s></r>"));
  auto merged = MergeOf(
      local, std::string("<r><s UNI=\"2\" tm=\"") + kNew + "\">B</s><s UNI=\"1\">a</s></r>");
  ASSERT_EQ(merged->Count(), 2);
  EXPECT_EQ(merged->GetChild(0)->GetText(), "a");
  EXPECT_EQ(merged->GetChild(1)->GetText(), "B");
}

TEST(SyncMergeTest, AnEditAfterADeletionRevivesTheNode) {
  ManualClock clock(DateCodeToDateTime("20240301000000", 0));
  ScopedClock scoped(clock);
  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource(std::string("<r><v tm=\"") + kOld + "\">mine</v></r>"));
  auto deleted = MergeOf(local, std::string("<r><v tm=\"") + kNew + "\" trash=\"1\"/></r>");
  // The marker carries the deletion's time, not the merge's.
  EXPECT_EQ(Describe(deleted->FindNode("v", false)), std::string("@") + kNew + "!");
  TSyncFile after("r");
  ASSERT_TRUE(after.SetSource(deleted->GetSource()));
  auto revived = MergeOf(after, "<r><v tm=\"20240103000000\">edited</v></r>");
  EXPECT_EQ(Describe(revived->FindNode("v", false)), "edited@20240103000000");
}

// The leaves below Node as "path=text" (and "@stamp" when stamped), in order.
std::string Leaves(const TXMLNode* node, const std::string& path = {}) {
  std::string out;
  for (const TXMLNode* child : *node) {
    const std::string at = path.empty() ? child->Tag() : path + ">" + child->Tag();
    std::string part = child->Count() > 0 ? Leaves(child, at) : at + "=" + child->GetText();
    if (child->Count() == 0 && !child->GetTimeStampText().empty())
      part += "@" + child->GetTimeStampText();
    out += (out.empty() ? "" : ",") + part;
  }
  return out;
}

// Merging with the version both sides grew from: what only one side changed
// comes from that side, unstamped values included; only where both changed
// a node do the stamps and tag rules decide.
TEST(SyncMergeTest, WithABaseOnlyWhatEachSideChangedWins) {
  struct Case {
    const char* name;
    std::string base, local, remote;  // the children of the root "r" besides "sync"
    std::string expected;             // Leaves of the result without "sync"
  };
  const std::string opts = "<o><a>1</a><b>1</b></o>";
  const std::string stamped = std::string("<v tm=\"") + kOld + "\">mine</v>";
  const std::vector<Case> cases = {
      {"nothing changed here", opts, opts, "<o><a>2</a><b>1</b></o>", "o>a=2,o>b=1"},
      {"each side one value", opts, "<o><a>1</a><b>3</b></o>", "<o><a>2</a><b>1</b></o>",
       "o>a=2,o>b=3"},
      {"both changed one value: this side", opts, "<o><a>3</a><b>1</b></o>",
       "<o><a>2</a><b>1</b></o>", "o>a=3,o>b=1"},
      {"both changed one value: the newer stamp", "<v>1</v>", stamped,
       std::string("<v tm=\"") + kNew + "\">theirs</v>", std::string("v=theirs@") + kNew},
      {"removed here, unchanged there", "<v>1</v><w>1</w>", "<w>1</w>", "<v>1</v><w>1</w>", "w=1"},
      {"removed here, changed there", "<v>1</v><w>1</w>", "<w>1</w>", "<v>2</v><w>1</w>",
       "v=2,w=1"},
      {"removed there, unchanged here", "<v>1</v><w>1</w>", "<v>1</v><w>1</w>", "<w>2</w>", "w=2"},
      {"removed there, changed here", "<v>1</v><w>1</w>", "<v>3</v><w>1</w>", "<w>1</w>",
       "v=3,w=1"},
      {"added on both sides", "<w>1</w>", "<w>1</w><x>mine</x>", "<w>1</w><y>theirs</y>",
       "w=1,y=theirs,x=mine"},
      {"a section added on both sides is one section", "<w>1</w>", "<w>1</w><s><x>mine</x></s>",
       "<w>1</w><s><y>theirs</y></s>", "w=1,s>y=theirs,s>x=mine"},
      {"an item added on both sides to a list stays two items", "<w>1</w><l/>",
       "<w>1</w><l><i><n>mine</n></i></l>", "<w>1</w><l><i><n>theirs</n></i></l>",
       "w=1,l>i>n=theirs,l>i>n=mine"},
      {"both added lines", "<logs>1 a</logs>", "<logs>1 a\r\n3 c</logs>", "<logs>1 a\r\n2 b</logs>",
       "logs=1 a\r\n2 b\r\n3 c\r\n"},
      {"both added lines to the one leaf of a section", "<d><logs>1 a</logs></d>",
       "<d><logs>1 a\r\n3 c</logs></d>", "<d><logs>1 a\r\n2 b</logs></d>",
       "d>logs=1 a\r\n2 b\r\n3 c\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TSyncFile local("r");
    local.UnionTags = "[logs]";
    ASSERT_TRUE(local.SetSource("<r>" + c.local + "<sync><code>old</code></sync></r>"));
    auto base = TXMLNode::CreateFromXml("<r>" + c.base + "<sync><code>old</code></sync></r>");
    auto remote = TXMLNode::CreateFromXml("<r>" + c.remote + "<sync><code>new</code></sync></r>");
    ASSERT_TRUE(local.MergeSince(base.get(), remote.get()));
    auto merged = TXMLNode::CreateFromXml(local.GetMergedText());
    EXPECT_EQ(merged->GetPathText("sync > code"), "new") << "the result carries the other record";
    merged->DeleteChildByTag("sync");
    EXPECT_EQ(Leaves(merged.get()), c.expected);
  }
}

// A save that changed nothing since the base gives back the other version
// exactly, so writing it changes nothing.
TEST(SyncMergeTest, WithABaseAnUnchangedSideGivesTheOtherVersion) {
  const std::string then = "<r><o><a>1</a></o><sync><code>old</code></sync></r>";
  const std::string now =
      "<r><o><a>2</a><n tm=\"20240105000000\">x</n></o><sync><code>new</code>"
      "<sha1>ff</sha1></sync></r>";
  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource(then));
  auto base = TXMLNode::CreateFromXml(then);
  auto remote = TXMLNode::CreateFromXml(now);
  ASSERT_TRUE(local.MergeSince(base.get(), remote.get()));
  EXPECT_EQ(local.GetMergedText(), remote->GetSource());
}

// A save merged with the file its copy read, now changed by another copy:
// each item of a list is known in the base by what it was, so what each side
// added stays, a removal stays removed and a change and a removal of other
// items both hold. The items keep the order they have in the save.
TEST(SyncMergeTest, ASavedListKeepsWhatEachSideAddedAndRemoved) {
  for (const test::ListMergeCase& c : test::kListMergeCases) {
    SCOPED_TRACE(c.name);
    TXMLNode held("r");
    ASSERT_TRUE(held.SetSource(test::ListDocument(c.mine, false)));
    const std::string merged = MergeSavedDocument(
        "list.xml", held, test::ListDocument(c.base, false), test::ListDocument(c.theirs, false));
    EXPECT_EQ(test::ListOf(merged), c.expected);
  }
}

// Items with unique numbers are known by them, whatever their order or text.
TEST(SyncMergeTest, ASavedListKnowsItemsByTheirUniqueNumbers) {
  const auto list = [](std::string_view items) {
    return "<r><list>" + std::string(items) + "</list></r>";
  };
  TXMLNode held("r");
  // Here: 2 changed and moved first, 1 removed.
  ASSERT_TRUE(held.SetSource(list("<i UNI=\"2\">b here</i><i UNI=\"3\">c</i>")));
  // There: 3 changed, 4 added.
  const std::string merged = MergeSavedDocument(
      "list.xml", held, list("<i UNI=\"1\">a</i><i UNI=\"2\">b</i><i UNI=\"3\">c</i>"),
      list("<i UNI=\"1\">a</i><i UNI=\"2\">b</i><i UNI=\"3\">c there</i><i UNI=\"4\">d</i>"));
  EXPECT_EQ(test::ListOf(merged), "b here,c there,d");
}

// A section only one side added comes whole into the other, down to the
// attributes of its items with children: by the sync's merge and a save's.
TEST(SyncMergeTest, ASectionAddedOnOneSideKeepsTheAttributesOfItsItems) {
  const std::string section =
      "<tunings name=\"mine\"><tuning name=\"open\"><s name=\"low\">40</s></tuning></tunings>";
  const auto has_every_name = [](const std::string& xml) {
    auto merged = TXMLNode::CreateFromXml(xml);
    ASSERT_NE(merged, nullptr);
    const TXMLNode* tuning = merged->FindNode("tunings > tuning", false);
    ASSERT_NE(tuning, nullptr) << xml;
    EXPECT_EQ(tuning->GetAttr("name"), "open") << xml;
    EXPECT_EQ(merged->FindNode("tunings > tuning > s", false)->GetAttr("name"), "low") << xml;
  };

  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource("<r><a>1</a></r>"));
  auto remote = TXMLNode::CreateFromXml("<r><a>1</a>" + section + "</r>");
  ASSERT_TRUE(local.Merge(remote.get()));
  has_every_name(local.GetMergedText());

  TXMLNode held("r");
  ASSERT_TRUE(held.SetSource("<r><a>2</a></r>"));
  has_every_name(
      MergeSavedDocument("r.xml", held, "<r><a>1</a></r>", "<r><a>1</a>" + section + "</r>"));
}

// Documents that do not hold the list "items" yet, or hold it empty, in
// "data" (a data file's section of named values and sections) or at the
// root, beside whatever else its parent holds; empty for no file.
struct FirstItemsCase {
  const char* name;
  const char* start;
  const char* parent;  // the path of the list's parent, "" for the root
};

const FirstItemsCase kFirstItemsCases[] = {
    {"an empty document", "<x />", "data"},
    {"an empty data section", "<x><data /></x>", "data"},
    {"an empty list", "<x><data><items /></data></x>", "data"},
    {"data holding only named values", "<x><data><level>3</level><mode>a</mode></data></x>",
     "data"},
    {"data holding another section", "<x><data><timed_logs><l>1</l></timed_logs></data></x>",
     "data"},
    {"an empty document, the list at the root", "<x />", ""},
    {"the root holding a named value and another section",
     "<x><level>3</level><timed_logs><l>1</l></timed_logs></x>", ""},
};

// The kinds of item a page adds to the list: items with values of their
// own, and items that are nothing but their text.
struct FirstItemKind {
  const char* name;
  void (*add)(TXMLNode& list, const std::string& name);
};

const FirstItemKind kFirstItemKinds[] = {
    {"items with children",
     [](TXMLNode& list, const std::string& name) {
       TXMLNode* item = list.AddChild("item");
       item->AddChildWithText("n", name);
       item->AddChildWithText("v", "1");
     }},
    {"items of text",
     [](TXMLNode& list, const std::string& name) { list.AddChildWithText("item", name); }},
};

// The list "items" of Doc below Parent, made when missing.
TXMLNode* FirstItemsList(TXMLNode& doc, const FirstItemsCase& c) {
  return doc.FindNode(*c.parent != 0 ? std::string(c.parent) + " > items" : "items", true);
}

// Adds the item Name to the list, as a page adds one; Emptied: and removes
// it again, which leaves the list empty.
void AddFirstItem(TXMLNode& doc, const FirstItemsCase& c, const FirstItemKind& kind,
                  const std::string& name, bool emptied = false) {
  TXMLNode* list = FirstItemsList(doc, c);
  kind.add(*list, name);
  if (emptied) list->DeleteChild(list->Count() - 1);
}

// What the list's parent in a document holds: each child's tag, and for
// "items" its items' names in order ("items[a b]").
std::string ListParentOf(const std::string& xml, const FirstItemsCase& c) {
  auto doc = TXMLNode::CreateFromXml(xml);
  if (!doc) return "<no document: " + xml + ">";
  const TXMLNode* parent = *c.parent != 0 ? doc->FindNode(c.parent, false) : doc.get();
  if (parent == nullptr) return "<no parent>";
  std::string out;
  for (const TXMLNode* child : *parent) {
    if (child->Tag() == "sync") continue;
    if (!out.empty()) out += ",";
    out += child->Tag();
    if (child->Tag() != "items") continue;
    std::string names;
    for (const TXMLNode* item : *child) {
      if (!names.empty()) names += " ";
      names += item->Count() > 0 ? item->GetPathText("n") : item->GetText();
    }
    out += "[" + names + "]";
  }
  return out;
}

// What the list's parent holds after the merge: what it held before the
// list, then the list with Items.
std::string ExpectedListParent(const FirstItemsCase& c, const std::string& items) {
  std::string others;
  if (*c.start != 0) {
    others = ListParentOf(c.start, c);
    if (others.starts_with('<')) others.clear();
    if (others.starts_with("items")) others.erase(0, others.find(']') + 1);
    if (others.starts_with(",")) others.erase(0, 1);
  }
  return (others.empty() ? others : others + ",") + "items[" + items + "]";
}

// Two pages add the first items of a list that the document does not hold
// yet, or holds empty: a save merged with the file the other page wrote
// holds one list with both items, whatever else the list's parent holds,
// for items with children and items of text alike; and one list with the
// other page's item where this page's own item was removed again. The other
// page's item comes first: it was in the file.
TEST(SyncMergeTest, FirstItemsAddedOnBothSidesMakeOneList) {
  for (const FirstItemKind& kind : kFirstItemKinds) {
    for (const FirstItemsCase& c : kFirstItemsCases) {
      for (const bool emptied : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + kind.name + (emptied ? ", emptied here" : ""));
        TXMLNode held("x");
        ASSERT_TRUE(held.SetSource(c.start));
        AddFirstItem(held, c, kind, "a", emptied);
        TXMLNode theirs("x");
        ASSERT_TRUE(theirs.SetSource(c.start));
        AddFirstItem(theirs, c, kind, "b");
        const std::string merged =
            MergeSavedDocument("x.xml", held, c.start, theirs.FormatXml("\t"));
        EXPECT_EQ(ListParentOf(merged, c), ExpectedListParent(c, emptied ? "b" : "b a"));
      }
    }
  }
}

// A section one side removed while the other changed it keeps what the
// other side changed or added, and nothing it left as it was: an item the
// first side had removed from it before, which the other side still held
// unchanged, does not come back with it. An item of a list one side removed
// and the other changed stays whole (its change outlives the removal).
TEST(SyncMergeTest, ASectionRemovedThereKeepsOnlyWhatWasChangedHere) {
  struct Case {
    const char* name;
    const char* base;
    const char* mine;
    const char* theirs;
    const char* expected;
  };
  const Case cases[] = {
      {"a value changed here", "<r><s><a>1</a><b>1</b></s><t>1</t></r>",
       "<r><s><a>2</a><b>1</b></s><t>1</t></r>", "<r><t>1</t></r>", "s>a=2,t=1"},
      {"an item added to a list here", "<r><data><list><i>x</i><i>y</i></list></data></r>",
       "<r><data><list><i>x</i><i>y</i><i>z</i></list></data></r>", "<r />", "data>list>i=z"},
      {"a section within changed here", "<r><s><u><a>1</a></u><v><b>1</b></v></s></r>",
       "<r><s><u><a>2</a></u><v><b>1</b></v></s></r>", "<r />", "s>u>a=2"},
      {"an item with values changed here, removed there with its list",
       "<r><list><i><n>a</n><v>1</v></i><i><n>b</n><v>1</v></i></list></r>",
       "<r><list><i><n>a</n><v>2</v></i><i><n>b</n><v>1</v></i></list></r>", "<r />",
       "list>i>n=a,list>i>v=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TXMLNode held("r");
    ASSERT_TRUE(held.SetSource(c.mine));
    auto merged = TXMLNode::CreateFromXml(MergeSavedDocument("r.xml", held, c.base, c.theirs));
    ASSERT_TRUE(merged);
    EXPECT_EQ(Leaves(merged.get()), c.expected);
  }
}

// One rule at every depth, whichever side removed or added what: a page's
// save merged with the file another page wrote, and a sync's merge of this
// computer's version with the one received, knowing the version both were
// changed from (with none known, the sync's own merge).
TEST(SyncMergeTest, OneRuleHoldsAtEveryDepthWhicheverSideChanged) {
  const test::DeclaredShapes shapes;
  for (const test::RuleMergeCase& c : test::RuleMergeCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::SavedOutline(c, MergeSavedDocument), c.expected) << "a page's save";
    TSyncFile local("r");
    ASSERT_TRUE(local.SetSource(c.mine));
    auto remote = TXMLNode::CreateFromXml(c.theirs);
    if (c.base) {
      auto base = TXMLNode::CreateFromXml(*c.base);
      ASSERT_TRUE(local.MergeSince(base.get(), remote.get()));
    } else {
      ASSERT_TRUE(local.Merge(remote.get()));
    }
    EXPECT_EQ(test::Outline(local.GetMergedText()), c.expected) << "a sync";
  }
}

// A save keeps the order of the document's children; only the sync's merge
// of two computers' versions sorts the root's children by tag.
TEST(SyncMergeTest, ASavedDocumentKeepsItsOrderOfChildren) {
  const std::string base = "<r><zeta>1</zeta><alpha>1</alpha><list><z/><a/></list></r>";
  TXMLNode held("r");
  ASSERT_TRUE(held.SetSource("<r><zeta>1</zeta><alpha>2</alpha><list><z/><a/><m/></list></r>"));
  const std::string written = "<r><zeta>3</zeta><alpha>1</alpha><list><z/><a/></list></r>";
  auto merged = TXMLNode::CreateFromXml(MergeSavedDocument("r.xml", held, base, written));
  ASSERT_TRUE(merged);
  EXPECT_EQ(Leaves(merged.get()), "zeta=3,alpha=2,list>z=,list>a=,list>m=");

  TSyncFile local("r");
  ASSERT_TRUE(local.SetSource(held.GetSource()));
  auto synced = MergeOf(local, written);
  EXPECT_EQ(synced->GetChild(0)->Tag(), "alpha");
  EXPECT_EQ(synced->GetChild(2)->Tag(), "zeta");
}

// A history day's lines only grow: two versions of a day merge into every
// line of both, in the order of their time keys, whatever the stamps and
// whether or not the version both came from is known; no version of a day
// with fewer lines takes lines away, and a day is never removed. An
// activity day keeps one line per practice period, the longer one. A
// day-like leaf outside a history file's sections follows the stamps.
TEST(SyncMergeTest, HistoryDaysKeepEveryLineOfBothSides) {
  struct Case {
    const char* name;
    std::string base;  // the children of the root "h" besides "sync"
    std::string mine;
    std::string theirs;
    std::string path;
    std::string expected;  // its text after a merge with the base and without
  };
  const std::string old_stamp = std::string(" tm=\"") + kOld + "\"";
  const std::string new_stamp = std::string(" tm=\"") + kNew + "\"";
  const auto day = [](std::string_view lines, std::string_view attrs = {}) {
    return "<history><D202437" + std::string(attrs) + ">" + std::string(lines) +
           "</D202437></history>";
  };
  const auto activity = [](std::string_view lines) {
    return "<activity start=\"20240307080000\"><D20240307>" + std::string(lines) +
           "</D20240307></activity>";
  };
  const std::vector<Case> cases = {
      {"each side added a line", day("I50=Q1"), day("I50=Q1\nI55=Q3"), day("I50=Q1\nI52=Q2"),
       "history > D202437", "I50=Q1\nI52=Q2\nI55=Q3"},
      {"the other side's day is newer and cut", day("I50=Q1\nI52=Q2\nI55=Q3"),
       day("I50=Q1\nI52=Q2\nI55=Q3\nI58=Q4", old_stamp), day("I50=Q1", new_stamp),
       "history > D202437", "I50=Q1\nI52=Q2\nI55=Q3\nI58=Q4"},
      {"this side is unchanged, the other's day cut", day("I50=Q1\nI52=Q2"), day("I50=Q1\nI52=Q2"),
       day("I50=Q1"), "history > D202437", "I50=Q1\nI52=Q2"},
      {"this side was cut, the other unchanged", day("I50=Q1\nI52=Q2"), day("I50=Q1"),
       day("I50=Q1\nI52=Q2"), "history > D202437", "I50=Q1\nI52=Q2"},
      {"the other side's day is gone", day("I50=Q1"), day("I50=Q1"), "<history></history>",
       "history > D202437", "I50=Q1"},
      {"the day is new on both sides", "<history></history>", day("I55=Q3"), day("I52=Q2"),
       "history > D202437", "I52=Q2\nI55=Q3"},
      {"a line twice in one second", day("I50=Q1"), day("I50=Q1\nI50=Q1"), day("I50=Q1\nI51=Q2"),
       "history > D202437", "I50=Q1\nI50=Q1\nI51=Q2"},
      {"periods", activity("080000=60"), activity("080000=300\n090000=60"),
       activity("080000=120\n085000=30\n090000=600"), "activity > D20240307",
       "080000=300\n085000=30\n090000=600"},
      {"a day-like leaf elsewhere", "<data><history><D202437>1</D202437></history></data>",
       "<data><history><D202437" + old_stamp + ">2</D202437></history></data>",
       "<data><history><D202437" + new_stamp + ">3</D202437></history></data>",
       "data > history > D202437", "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto document = [](const std::string& children) {
      return "<h>" + children + "<sync><code>k</code></sync></h>";
    };
    TSyncFile local("h");
    ASSERT_TRUE(local.SetSource(document(c.mine)));
    auto base = TXMLNode::CreateFromXml(document(c.base));
    auto remote = TXMLNode::CreateFromXml(document(c.theirs));
    ASSERT_TRUE(local.MergeSince(base.get(), remote.get()));
    EXPECT_EQ(TXMLNode::CreateFromXml(local.GetMergedText())->GetPathText(c.path), c.expected)
        << "with the base";
    EXPECT_EQ(MergeOf(local, document(c.theirs))->GetPathText(c.path), c.expected) << "without it";
  }
}

TEST(SyncMergeTest, TranslationFilesKeepEveryEntryOfBothSides) {
  RegisterSyncNodeClasses();
  const auto entry = [](std::string_view source, const char* stamp, std::string_view text,
                        std::string_view extra = {}) {
    return "<s sha1=\"" + Sha1Hex(source) + "\" tm=\"" + stamp + "\" ok=\"3\"" +
           std::string(extra) + ">" + std::string(text) + "</s>";
  };
  const std::string local_xml = "<t><translations>" + entry("one", kOld, "eins-alt") +
                                entry("two", kOld, "zwei") + "</translations></t>";
  const std::string remote_xml = "<t><translations>" + entry("three", kOld, "drei") +
                                 entry("one", kNew, "eins") +
                                 entry("four", kNew, "", " trash=\"1\"") +
                                 entry("two", kOld, "zwei-remote") + "</translations></t>";
  // Once as the translation file, once as the plain sync document that the
  // folder sync opens: both merge by "sha1".
  TTranslationFile as_translations("t");
  TSyncFile as_sync("t");
  for (TSyncFile* local : {static_cast<TSyncFile*>(&as_translations), &as_sync}) {
    ASSERT_TRUE(local->SetSource(local_xml));
    auto merged = MergeOf(*local, remote_xml);
    const TXMLNode* list = merged->FindNode("translations", false);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Count(), 3) << local->GetMergedText();
    EXPECT_EQ(list->GetChild(0)->GetText(), "eins");
    EXPECT_EQ(list->GetChild(0)->GetTimeStampText(), kNew);
    EXPECT_EQ(list->GetChild(1)->GetText(), "zwei");
    EXPECT_EQ(list->GetChild(2)->GetText(), "drei");
  }
}

TEST_F(FileTest, SyncFileKnowsWhetherItChangedSinceTheLastSync) {
  ManualClock clock(DateCodeToDateTime("20240307180509", 0));
  ScopedClock scoped(clock);
  const std::string name = Path("prefs.sync");
  auto file = TXmlFile::CreateFromFile<TSyncFile>(name, true);
  file->FindPath("data > level", "3");
  EXPECT_TRUE(file->IsChanged());  // no record yet
  EXPECT_NE(file->FindNode("sync", false), nullptr);
  file->MarkSynced("K7");
  EXPECT_EQ(file->GetPathText("sync > code"), "K7");
  EXPECT_EQ(file->GetPathText("sync > date"), "2024-03-07-18-05");
  EXPECT_EQ(file->GetPathText("sync > sha1").size(), 40u);
  auto reread = TXmlFile::CreateFromFile<TSyncFile>(name, false);
  EXPECT_EQ(reread->GetPathText("sync > code"), "K7");
  EXPECT_FALSE(reread->IsChanged());
  reread->FindPath("local > window", "1,2");
  EXPECT_FALSE(reread->IsChanged());
  EXPECT_EQ(reread->GetPathText("local > window"), "1,2");
  reread->FindNode("data > level", false)->SetText("4");
  EXPECT_TRUE(reread->IsChanged());
}

// The marks answer whether the file was written. A merge mark records the
// code of the version merged in and leaves the content changed, until a
// sync mark records it as sent.
TEST_F(FileTest, SyncMarksAnswerWhetherTheFileWasWritten) {
  const std::string name = Path("marks.sync");
  auto file = TXmlFile::CreateFromFile<TSyncFile>(name, true);
  file->FindPath("data > level", "3");
  ASSERT_TRUE(file->MarkSynced("K1"));
  // A folder standing where the file belongs.
  std::filesystem::remove(name);
  std::filesystem::create_directories(name + "/inner");
  file->FindNode("data > level", false)->SetText("4");
  EXPECT_FALSE(file->MarkSynced("K2"));
  EXPECT_EQ(LastSaveError(), std::make_error_code(std::errc::is_a_directory));
  EXPECT_FALSE(file->MarkMergedWith("K2"));
  std::filesystem::remove_all(name);

  ASSERT_TRUE(file->MarkMergedWith("K2"));
  auto merged = TXmlFile::CreateFromFile<TSyncFile>(name, false);
  EXPECT_EQ(merged->GetPathText("sync > code"), "K2");
  EXPECT_EQ(merged->GetPathText("data > level"), "4");
  EXPECT_TRUE(merged->IsChanged());
  EXPECT_TRUE(merged->IsChanged()) << "asking does not make it clean";
  ASSERT_TRUE(merged->MarkSynced("K3"));
  EXPECT_FALSE(TXmlFile::CreateFromFile<TSyncFile>(name, false)->IsChanged());
}

// What could be read of a damaged file: the element the damage cut inside
// its text keeps its stamp but only the text before the cut. Merged into a
// document marked repaired with that element, the cut leaf takes the other
// side's text unless its own stamp is newer; an empty leaf elsewhere (a value
// cleared on purpose) stays empty, as it does without the mark.
TEST(SyncMergeTest, ARepairedDocumentTakesTheTextOfTheLeafTheDamageCut) {
  struct Case {
    const char* name;
    std::string local;
    std::string remote;
    std::string repaired;   // the merged leaf in a repaired document
    std::string otherwise;  // ... in any other
  };
  const Case cases[] = {
      {"empty, equal stamps", V(Tm(kNew), ""), V(Tm(kNew), "theirs"), std::string("theirs@") + kNew,
       std::string("@") + kNew},
      {"empty, no stamps", V("", ""), V("", "theirs"), "theirs@", "@"},
      {"empty, newer here", V(Tm(kNew), ""), V(Tm(kOld), "theirs"), std::string("@") + kNew,
       std::string("@") + kNew},
      {"cut short, equal stamps", V(Tm(kNew), "the"), V(Tm(kNew), "theirs"),
       std::string("theirs@") + kNew, std::string("the@") + kNew},
      {"cut short, remote empty", V(Tm(kNew), "the"), V(Tm(kNew), ""), std::string("the@") + kNew,
       std::string("the@") + kNew},
  };
  for (const Case& c : cases) {
    for (const bool repaired : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (repaired ? ", repaired" : ""));
      TSyncFile local("r");
      ASSERT_TRUE(local.SetSource("<r><o><w></w></o><d>" + c.local + "</d></r>"));
      if (repaired) local.MarkRepaired("d > v");
      auto merged = MergeOf(local, "<r><o><w>again</w></o><d>" + c.remote + "</d></r>");
      ASSERT_TRUE(merged);
      EXPECT_EQ(Describe(merged->FindNode("d > v", false)), repaired ? c.repaired : c.otherwise);
      EXPECT_EQ(Describe(merged->FindNode("o > w", false)), "@") << "a cleared value stays";
      EXPECT_EQ(merged->FindNode("sync", false), nullptr) << "the mark stays out of the result";
      EXPECT_EQ(local.IsRepaired(), repaired) << "a merge leaves the document as it was";
    }
  }
  // A mark that names no cut leaves every leaf to the ordinary rules.
  TSyncFile unnamed("r");
  ASSERT_TRUE(unnamed.SetSource("<r><d>" + V("", "") + "</d></r>"));
  unnamed.MarkRepaired();
  EXPECT_EQ(
      Describe(MergeOf(unnamed, "<r><d>" + V("", "theirs") + "</d></r>")->FindNode("d > v", false)),
      "@");
}

// A damaged synced document opened as the program opens its documents is
// marked repaired in its sync record, on disk; the mark changes nothing of
// the content's hash and ends when the document is marked synced or merged.
// A document that is no sync file gets no mark.
TEST_F(FileTest, ARepairedSyncFileIsMarkedUntilItIsSyncedOrMerged) {
  const std::string name = Path("course.sync");
  {
    auto file = TXmlFile::CreateFromFile<TSyncFile>(name, true);
    file->FindPath("data > level", "3");
    ASSERT_TRUE(file->MarkSynced("K1"));
  }
  const std::string synced = ReadBytes(name);
  // Cut before the root's end: everything else reads.
  const std::string damaged = synced.substr(0, synced.rfind("</"));
  const auto open_damaged = [&](TXmlFile& file) {
    WriteBytes(name, damaged);
    EXPECT_FALSE(OpenRepairing(file, name, false, {}, "the course").empty());
  };
  TSyncFile plain_sync("course");
  open_damaged(plain_sync);
  EXPECT_TRUE(plain_sync.IsRepaired());
  auto reread = TXmlFile::CreateFromFile<TSyncFile>(name, false);
  EXPECT_TRUE(reread->IsRepaired());
  EXPECT_EQ(reread->GetPathText("sync > code"), "K1");
  EXPECT_FALSE(reread->IsChanged()) << "the mark is no change of the content";
  ASSERT_TRUE(reread->MarkSynced("K2"));
  EXPECT_FALSE(TXmlFile::CreateFromFile<TSyncFile>(name, false)->IsRepaired());

  TSyncFile merged_one("course");
  open_damaged(merged_one);
  ASSERT_TRUE(merged_one.MarkMergedWith("K3"));
  EXPECT_FALSE(TXmlFile::CreateFromFile<TSyncFile>(name, false)->IsRepaired());

  TXmlDataFile not_synced("course");
  open_damaged(not_synced);
  EXPECT_EQ(ReadBytes(name).find("repaired"), std::string::npos);
}

// A file cut short keeps the text read up to the cut (a text of several
// lines its whole lines only), its mark names the element the cut went
// through, in its text or in a tag after it, and a root whose start tag was
// cut keeps the name when the name stands whole; marking the file synced
// ends the note of the cut.
TEST_F(FileTest, ARepairNotesTheCutElementAndKeepsWhatWasReadOfIt) {
  const std::string head = "<course>\r\n\t<sync>\r\n\t\t<code>K1</code>\r\n\t</sync>\r\n\t<data>";
  struct Case {
    const char* name;
    std::string text;
    std::string root;               // the repaired document's root
    std::string path;               // the element looked at, below the root
    std::string kept;               // its text
    std::vector<std::string> cuts;  // the cuts the mark names
  };
  const Case cases[] = {
      {"cut inside a value",
       head + "<nick>Annel",
       "course",
       "data > nick",
       "Annel",
       {"data > nick"}},
      {"cut inside a character",
       head + "<nick>Ann\xc3",
       "course",
       "data > nick",
       "Ann",
       {"data > nick"}},
      {"cut inside an entity", head + "<nick>A&am", "course", "data > nick", "A", {"data > nick"}},
      {"cut inside a line of a list",
       head + "<list>a\r\nb\r\nc par",
       "course",
       "data > list",
       "a\r\nb",
       {"data > list"}},
      {"cut inside the end tag",
       head + "<nick>Anneliese</ni",
       "course",
       "data > nick",
       "Anneliese",
       {"data > nick"}},
      {"cut before a child", head + "\r\n\t\t<ni", "course", "data", "", {"data"}},
      {"cut after the root's name", "<course EA", "course", "", "", {}},
      {"cut inside the root's name", "<cour", "other", "", "", {}},
  };
  const std::string name = Path("course.sync");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetWholeTexts();  // each damaged file is new to the program
    WriteBytes(name, c.text);
    TSyncFile file("other");
    EXPECT_FALSE(OpenRepairing(file, name, false, {}, "the course").empty());
    auto reread = TXmlFile::CreateFromFile<TSyncFile>(name, false);
    for (TSyncFile* document : {&file, reread.get()}) {
      EXPECT_EQ(document->Tag(), c.root);
      if (!c.path.empty()) EXPECT_EQ(document->GetPathText(c.path), c.kept);
      EXPECT_TRUE(document->IsRepaired());
      EXPECT_EQ(document->RepairCuts(), c.cuts);
    }
    ASSERT_TRUE(reread->MarkSynced("K2"));
    EXPECT_EQ(ReadBytes(name).find("<cut"), std::string::npos);
    for (int age = 1; age <= kDamagedCopiesKept; ++age)
      std::filesystem::remove(DamagedCopyName(name, age));
  }
}

// A history file cut inside the last line of an activity day or of a
// history day keeps the day's whole lines only, whichever character of that
// line the cut fell after: no piece of it survives ("23131" beside
// "231313=17" would be a period of its own to every later merge).
TEST_F(FileTest, ARepairKeepsOnlyTheWholeLinesOfADayWhereverTheCutFalls) {
  struct Case {
    const char* name;
    std::string section;
    std::vector<std::string> lines;  // the day's; the cut falls inside the last
  };
  const Case cases[] = {
      {"the one line of an activity day", "activity", {"231313=17"}},
      {"the last line of an activity day", "activity_ear", {"090000=300", "231313=17"}},
      {"the one line of a history day", "history", {"231313=Q3A1"}},
      {"the last line of a history day", "history", {"120000=Q1", "231313=Q3A1"}},
  };
  const std::string name = Path("ear_1234_20231216000000.sync");
  for (const Case& c : cases) {
    std::string text;
    for (const std::string& line : c.lines) text += (text.empty() ? "" : "\n") + line;
    const std::string head = "<ear_1234>\r\n\t<" + c.section + ">\r\n\t\t<D20231216>";
    const std::string whole = head + text + "</D20231216>\r\n\t</" + c.section + ">\r\n</ear_1234>";
    const std::vector<std::string> kept(c.lines.begin(), c.lines.end() - 1);
    const size_t last_line = head.size() + text.rfind('\n') + 1;
    for (size_t at = last_line + 1; at < head.size() + text.size(); ++at) {
      SCOPED_TRACE(std::string(c.name) + ", cut after " + whole.substr(last_line, at - last_line));
      WriteBytes(name, whole.substr(0, at));
      TSyncFile file("other");
      EXPECT_FALSE(OpenRepairing(file, name, false, {}, "the course").empty());
      const TXMLNode* day = file.FindNode(c.section + " > D20231216", false);
      ASSERT_NE(day, nullptr) << file.GetSource();
      EXPECT_EQ(day->CreateTextList(false), kept);
      EXPECT_EQ(file.RepairCuts(), std::vector<std::string>{c.section + " > D20231216"});
      for (int age = 1; age <= kDamagedCopiesKept; ++age)
        std::filesystem::remove(DamagedCopyName(name, age));
    }
  }
}

TEST(SyncMergeTest, MergeOnAWorkerGivesTheSameTextWhileTheGuiThreadSaves) {
  const std::string local_xml = std::string("<r><a tm=\"") + kOld + "\">1</a><b>x</b><s>1</s></r>";
  const std::string remote_xml = std::string("<r><a tm=\"") + kNew + "\">2</a><c>y</c><s>2</s></r>";
  TSyncFile here("r");
  ASSERT_TRUE(here.SetSource(local_xml));
  auto remote_here = TXMLNode::CreateFromXml(remote_xml);
  ASSERT_TRUE(here.Merge(remote_here.get()));
  const std::string expected = here.GetMergedText();

  std::string on_worker;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    for (int i = 0; i < 20; ++i) {
      TSyncFile there("r");
      there.SetSource(local_xml);
      auto remote = TXMLNode::CreateFromXml(remote_xml);
      there.Merge(remote.get());
      if (i == 0)
        on_worker = there.GetMergedText();
      else if (there.GetMergedText() != on_worker)
        on_worker = "differs";
    }
    done = true;
  });
  const std::string name = (test::TestHome() / "gui_saves.xml").string();
  auto other = TXmlFile::CreateFromFile<TXmlDataFile>(name, true);
  for (int i = 0; !done; ++i) {
    other->SetOption("n", std::to_string(i));
    other->Save("\t");
  }
  worker.join();
  EXPECT_EQ(on_worker, expected);
}

// A save merged with the file its copy read, now changed by another copy,
// where the items of a list have children of their own: each changed item
// is known in the base by what it shares with an item there (its name as a
// child or as an attribute), between the same unchanged items, so that a
// change outlives a removal of another item and both sides' changes of one
// item hold; an order only the other side changed is kept.
TEST(SyncMergeTest, ASavedListKnowsItemsWithChildrenByWhatTheyShare) {
  for (const bool name_as_attribute : {false, true}) {
    for (const test::ItemMergeCase& c : test::kItemMergeCases) {
      SCOPED_TRACE(std::string(c.name) + (name_as_attribute ? ", named by attribute" : ""));
      TXMLNode held("r");
      ASSERT_TRUE(held.SetSource(test::ItemDocument(c.mine, name_as_attribute)));
      const std::string merged =
          MergeSavedDocument("list.xml", held, test::ItemDocument(c.base, name_as_attribute),
                             test::ItemDocument(c.theirs, name_as_attribute));
      EXPECT_EQ(test::ItemsOf(merged), name_as_attribute && c.expected_named_by_attribute
                                           ? c.expected_named_by_attribute
                                           : c.expected);
    }
  }
}

// An item's time stamp tells when it changed, not which item it is: a
// changed item pairs with the base item it shares most values with, not
// with another one stamped at the same time. Here b is removed and a's
// value v changed, stamped as b was; there a's value w changed: a holds
// both changes, once.
TEST(SyncMergeTest, AnItemIsKnownByWhatItHoldsNotByItsTimeStamp) {
  const auto list = [](std::string_view items) {
    return "<r><list>" + std::string(items) + "</list></r>";
  };
  const std::string base = list(
      "<i tm=\"20240102000000\"><n>b</n><v>9</v></i>"
      "<i tm=\"20240101000000\"><n>a</n><w>1</w><v>1</v></i>");
  TXMLNode held("r");
  ASSERT_TRUE(held.SetSource(list("<i tm=\"20240102000000\"><n>a</n><w>1</w><v>9</v></i>")));
  const std::string theirs = list(
      "<i tm=\"20240102000000\"><n>b</n><v>9</v></i>"
      "<i tm=\"20240103000000\"><n>a</n><w>2</w><v>1</v></i>");
  EXPECT_EQ(test::ItemsOf(MergeSavedDocument("list.xml", held, base, theirs)), "a29");
}

// A deletion marker keeps nothing of its item but the tag and the place, and
// shares nothing else with it: it still pairs with the item it deletes, in a
// list or as a child of a tag of its own, also where the base lost the item
// to a damage (both sides then hold it as added), and the newer stamp wins.
// Where the base lost nothing, a marker added on one side deleted an item the
// base never held: an item the other side added stays; so it does where the
// damage took children of another element of the base, not of the list.
// Items: "b1" is the item named b with the value 1, stamped as in the base;
// "b2" b changed, stamped T; "~T" a marker stamped T (D: the deletion, O:
// older than it, N: newer).
TEST(SyncMergeTest, ADeletionMarkerPairsWithTheItemItDeletesAndTheNewerStampWins) {
  constexpr char kBase[] = "20240101000000";
  constexpr char kOlder[] = "20240102000000";
  constexpr char kDeleted[] = "20240103000000";
  constexpr char kNewer[] = "20240104000000";
  struct Case {
    const char* name;
    const char* base;  // null: the base lost the whole list
    const char* mine;
    const char* theirs;
    const char* expected;
    bool tag_of_its_own = false;  // each item has a tag of its own, as custom instruments
    // Where a damage took children from the base: the list ("list"), the
    // root ("r", which held the list where the base is null); none when null.
    const char* lost_from = nullptr;
  };
  const Case cases[] = {
      {"deleted here, unchanged there", "a1,b1", "a1,~D", "a1,b1", "a1,~"},
      {"deleted here, changed there before", "a1,b1", "a1,~D", "a1,b2O", "a1,~"},
      {"deleted here, changed there after", "a1,b1", "a1,~D", "a1,b2N", "a1,b2"},
      {"changed here before, deleted there", "a1,b1", "a1,b2O", "a1,~D", "a1,~"},
      {"changed here after, deleted there", "a1,b1", "a1,b2N", "a1,~D", "a1,b2"},
      {"deleted on both sides", "a1,b1", "a1,~D", "a1,~N", "a1,~"},
      {"deleted beside an item added here, changed there before", "a1,b1", "a1,~D,x9", "a1,b2O",
       "a1,~,x9"},
      {"deleted after an item added before it here, changed there before", "a1,b1", "a1,x9,~D",
       "a1,b2O", "a1,x9,~"},
      {"the base lost the item, deleted there", "a1", "a1,b1", "a1,~D", "a1,~", false, "list"},
      {"the base lost the list, deleted here, an item added there", nullptr, "a1,~D", "a1,b1,x9",
       "a1,~,x9", false, "r"},
      {"the base lost the list, deleted there, an item added here", nullptr, "a1,b1,x9", "a1,~D",
       "a1,~,x9", false, "r"},
      {"the base lost the list, deleted there", nullptr, "a1,b1,c1", "a1,~D,c1", "a1,~,c1", false,
       "r"},
      {"the base lost the list, deleted here", nullptr, "a1,~D,c1", "a1,b1,c1", "a1,~,c1", false,
       "r"},
      {"the base lost the list, the only item deleted there", nullptr, "b1", "~D", "~", false, "r"},
      {"the base lost the list, changed here after a deletion there", nullptr, "a1,b2N,c1",
       "a1,~D,c1", "a1,b2,c1", false, "r"},
      {"the base lost the list, deleted on both sides", nullptr, "a1,~D", "a1,~N", "a1,~", false,
       "r"},
      {"the base lost the section, deleted there", nullptr, "a1,b1", "a1,~D", "a1,~", true, "r"},
      {"deleted there, changed here before", "a1,b1", "a1,b2O", "a1,~D", "a1,~", true},
      {"deleted here an item the base never held, an item added there", "a1", "a1,~D", "a1,x9",
       "a1,x9,~"},
      {"deleted there an item the base never held, an item added here", "a1", "a1,x9", "a1,~D",
       "a1,~,x9"},
      {"no list in the base, deleted here an item it never held, an item added there", nullptr,
       "~D", "x9", "x9,~"},
      {"no list in the base, deleted there an item it never held, an item added here", nullptr,
       "x9", "~D", "~,x9"},
      {"the base lost children of the root, deleted here an item it never held, an item added "
       "there",
       "a1", "a1,~D", "a1,x9", "a1,x9,~", false, "r"},
      {"the base lost children of the root, deleted there an item it never held, an item added "
       "here",
       "a1", "a1,x9", "a1,~D", "a1,~,x9", false, "r"},
  };
  const auto stamp_of = [&](char code) {
    return code == 'O' ? kOlder : code == 'D' ? kDeleted : code == 'N' ? kNewer : kBase;
  };
  const auto document = [&](const char* items, bool tag_of_its_own) {
    if (items == nullptr) return std::string("<r><w>1</w></r>");
    std::string xml = "<r><w>1</w><list>";
    std::string_view rest = items;
    for (size_t n = 0; !rest.empty(); ++n) {
      const std::string_view item = rest.substr(0, rest.find(','));
      rest.remove_prefix(std::min(rest.size(), item.size() + 1));
      // An item keeps its tag when deleted: the n-th of each version is one item.
      const std::string tag = tag_of_its_own ? std::string(1, static_cast<char>('p' + n)) : "i";
      const char* stamp = stamp_of(item.size() > 2 ? item[2] : item.size() > 1 ? item[1] : ' ');
      if (item.front() == '~') {
        xml += "<" + tag + " tm=\"" + stamp + "\" trash=\"1\" />";
      } else {
        xml += "<" + tag + " tm=\"" + stamp + "\"><n>" + item[0] + "</n><v>" + item[1] + "</v></" +
               tag + ">";
      }
    }
    return xml + "</list></r>";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.tag_of_its_own ? ", tags of their own" : ""));
    TXMLNode held("r");
    ASSERT_TRUE(held.SetSource(document(c.mine, c.tag_of_its_own)));
    const std::string base = document(c.base, c.tag_of_its_own);
    TXMLNode then("r");
    ASSERT_TRUE(then.SetSource(base));
    TLostPlaces lost;
    if (c.lost_from != nullptr) {
      const TXMLNode* from =
          std::string_view(c.lost_from) == "r" ? &then : then.FindNode("list", false);
      ASSERT_NE(from, nullptr);
      lost = TLostPlaces::Of(then, {from});
    }
    const std::string merged =
        MergeSavedDocument("list.sync", held, base, document(c.theirs, c.tag_of_its_own), lost);
    auto result = TXMLNode::CreateFromXml(merged);
    ASSERT_NE(result, nullptr) << merged;
    std::string items;
    for (const TXMLNode* item : *result->FindNode("list", true)) {
      items += items.empty() ? "" : ",";
      items += item->IsTrash() ? "~" : item->GetPathText("n") + item->GetPathText("v");
    }
    EXPECT_EQ(items, c.expected) << merged;
  }
}

// A page saves a line over its file, cut while it was open. The file stays
// a synced document marked repaired when a synced document's page saves it
// (also one never synced yet, with no sync record anywhere) or when the
// cut left a sync record (one the page read, or one another program's copy
// of the file brought after the page read it); a plain data file stays
// plain.
TEST_F(FileTest, ASaveOverACutMarksTheFileRepairedWhereverItIsKnownAsSynced) {
  enum class Record { kNone, kRead, kPutAfterTheRead };
  struct Case {
    const char* name;
    bool synced_page;
    Record record;
    bool marked;
  };
  const Case cases[] = {
      {"a synced document never synced yet", true, Record::kNone, true},
      {"a plain page over a file whose record it read", false, Record::kRead, true},
      {"a plain page over a file whose record came after its read", false, Record::kPutAfterTheRead,
       true},
      {"a plain page over a plain file", false, Record::kNone, false},
  };
  const auto text = [](bool record) {
    return std::string("<doc>") + (record ? "<sync><code>C1</code></sync>" : "") +
           "<list><line>a</line><line>b</line></list></doc>";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(std::string(c.name) + ".xml");
    ASSERT_TRUE(SaveFileText(text(c.record == Record::kRead), file));
    std::unique_ptr<TXmlFile> page =
        c.synced_page ? std::make_unique<TSyncFile>("doc") : std::make_unique<TXmlFile>("doc");
    ASSERT_TRUE(page->Open(file, false));
    if (c.record == Record::kPutAfterTheRead) ASSERT_TRUE(SaveFileText(text(true), file));
    const std::string whole = ReadBytes(file);
    WriteBytes(file, whole.substr(0, whole.find("<line>b") + 7));
    page->FindNode("list", false)->AddChildWithText("line", "p");
    ASSERT_TRUE(page->Save("\t"));
    // Read apart from the file: a synced document that reads the file
    // would mark the next save of it in a repeat of the test.
    TSyncFile saved("doc");
    ASSERT_TRUE(saved.SetSource(ReadBytes(file)));
    EXPECT_EQ(saved.IsRepaired(), c.marked) << ReadBytes(file);
    page.reset();
    ForgetWholeTexts();
  }
}

// Makes the list of Doc hold Items, as a page edits it in place.
void SetItems(TXmlFile& doc, std::string_view items) {
  auto version = TXMLNode::CreateFromXml(test::ItemDocument(items, true));
  const TXMLNode* from = version->FindNode("list", false);
  TXMLNode* list = doc.FindNode("list", true);
  list->Assign(from);
  for (int i = 0; i < list->Count(); ++i) list->GetChild(i)->AssignAttrs(from->GetChild(i), true);
}

// The same through two copies open on one file: the other copy saves its
// change first, then this copy saves its own.
TEST_F(FileTest, TwoOpenCopiesKeepEachOthersChangesOfItemsWithChildren) {
  int n = 0;
  for (const test::ItemMergeCase& c : test::kItemMergeCases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("items" + std::to_string(++n) + ".xml");
    ASSERT_TRUE(SaveFileText(test::ItemDocument(c.base, true), file));
    auto here = TXmlFile::CreateFromFile(file, false);
    auto there = TXmlFile::CreateFromFile(file, false);
    SetItems(*there, c.theirs);
    ASSERT_TRUE(there->Save("\t"));
    SetItems(*here, c.mine);
    ASSERT_TRUE(here->Save("\t"));
    EXPECT_EQ(test::ItemsOf(ReadBytes(file)),
              c.expected_named_by_attribute ? c.expected_named_by_attribute : c.expected);
  }
}

// The same through two pages open on one file, on each document kind, also
// where no file is there yet: one page adds its item and saves later, the
// other adds another and saves at once; the delayed save is written after.
TEST_F(FileTest, TwoPagesAddingTheFirstItemsOfAListWriteOneList) {
  std::vector<FirstItemsCase> cases(std::begin(kFirstItemsCases), std::end(kFirstItemsCases));
  cases.push_back({"no file yet", "", "data"});
  cases.push_back({"no file yet, the list at the root", "", ""});
  int n = 0;
  for (const FirstItemKind& kind : kFirstItemKinds) {
    for (const FirstItemsCase& c : cases) {
      for (const bool synced : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + kind.name + (synced ? ", synced" : ""));
        const std::string file = Path("x" + std::to_string(++n) + ".xml");
        if (*c.start != 0) {
          ASSERT_TRUE(SaveFileText(c.start, file));
        }
        const auto open = [&]() -> std::unique_ptr<TXmlDataFile> {
          if (synced) return TXmlFile::CreateFromFile<TSyncFile>(file, false, "x");
          return TXmlFile::CreateFromFile<TXmlDataFile>(file, false, "x");
        };
        auto later = open();
        auto now = open();
        AddFirstItem(*later, c, kind, "a");
        later->SaveLater(5);
        AddFirstItem(*now, c, kind, "b");
        ASSERT_TRUE(now->Save("\t"));
        ASSERT_TRUE(later->SaveIfDue(true));
        EXPECT_EQ(ListParentOf(ReadBytes(file), c), ExpectedListParent(c, "b a"));
        now.reset();
        later.reset();
      }
    }
  }
}

}  // namespace
}  // namespace orv
