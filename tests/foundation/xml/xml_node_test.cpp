/*
 * Pins down how TXMLNode trees behave in memory: child order, copying, moves between documents,
 * change reports, tag lookup and text references to live nodes. Small subclasses count the root's
 * change hook, make attaching fail or choose the class of new children. Building a tree runs the
 * same hooks that are measured, so tests reset counters and flags just before the step under test.
 * The logging tests use a fixture that gives each of them a log of its own. Static switches,
 * developer mode and the login hook outlive a single test, so they are set before use or put back.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Streams.h"
#include "foundation/xml/UserLoggedIn.h"
#include "foundation/xml/XmlNode.h"
#include "foundation/xml/XmlNodeClasses.h"
#include "tests/support/TestEnvironment.h"

namespace orv {
namespace {

// A root that counts how often its change hook runs.
class CountingRoot : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  // Counts without calling the base version, so the number shows exactly how often the hook was
  // reached.
  void Changed() override { ++changes; }
  int changes = 0;
};

// Lists direct children only, in order, so that order and count can be checked with one string
// such as "a,c,b".
std::string Tags(const TXMLNode& node) {
  std::string tags;
  for (const TXMLNode* child : node) tags += (tags.empty() ? "" : ",") + child->Tag();
  return tags;
}

TEST(XmlNodeChildren, EdgeCases) {
  TXMLNode root("root");
  // AddChild keeps an empty tag, while the constructor turns one into "item".
  EXPECT_EQ(root.AddChild("")->Tag(), "");
  EXPECT_EQ(TXMLNode("").Tag(), "item");

  TXMLNode three;
  // -1 asks for the last child, so on a node without children it gives null. An index past the end
  // gives null as well.
  EXPECT_EQ(three.GetChild(-1), nullptr);
  three.AddChild("a");
  three.AddChild("b");
  TXMLNode* c = three.AddChild("c");
  EXPECT_EQ(three.GetChild(-1), c);
  EXPECT_EQ(three.GetChild(3), nullptr);

  TXMLNode two;
  two.AddChild("p");
  two.AddChild("q");
  // An index past the end appends: with two children, 99 becomes index 2.
  TXMLNode* appended = two.InsertChild("a", "x", 99);
  ASSERT_NE(appended, nullptr);
  EXPECT_EQ(appended->GetIndex(), 2);
  EXPECT_EQ(appended->GetText(), "x");
  EXPECT_EQ(appended->Depth, 1);
  EXPECT_EQ(two.InsertChild("first", "", 0)->GetIndex(), 0);

  TXMLNode numbered;
  // A NextUni other than 0 switches numbering on: each new child takes the value and raises it by
  // one. With the default of 0, as in the last check, children keep 0.
  numbered.NextUni = 7;
  EXPECT_EQ(numbered.AddChild("n")->Uni, 7u);
  EXPECT_EQ(numbered.NextUni, 8u);
  EXPECT_EQ(numbered.AddChild("n")->Uni, 8u);
  EXPECT_EQ(TXMLNode().AddChild("n")->Uni, 0u);
}

TEST(XmlNodeChildren, DeleteChildByTagDeletesOnlyTheLastMatch) {
  TXMLNode node;
  TXMLNode* first = node.AddChild("a");
  node.AddChild("b");
  node.AddChild("a");
  node.DeleteChildByTag("a");
  EXPECT_EQ(Tags(node), "a,b");
  // The first "a" is the same object as before, so pointers to it stay valid; only the later match
  // was removed.
  EXPECT_EQ(node.GetChild(0), first);
  node.DeleteChildByTag("zz");
  EXPECT_EQ(node.Count(), 2);
}

TEST(XmlNodeChildren, SetTextOnANodeWithChildrenChangesNothing) {
  CountingRoot root("r");
  TXMLNode* inner = root.AddChild("inner");
  inner->AddChild("leaf");
  // Adding the children has already run the hook and set the flag, so both are cleared before the
  // call under test.
  root.changes = 0;
  root.Modified = false;
  // A node with children takes no text. The call is ignored without an error and without a change
  // report.
  inner->SetText("x");
  EXPECT_EQ(inner->GetText(), "");
  EXPECT_EQ(root.changes, 0);
  EXPECT_FALSE(root.Modified);
}

TEST(XmlNodeChildren, AssignCopiesChildrenOrALeafsTextAndAttributes) {
  TXMLNode inner("src");
  inner.SetAttr("tm", "20240101000000");
  TXMLNode* a = inner.AddChild("a");
  a->SetAttr("k", "v");
  a->AddChildWithText("deep", "1");
  inner.AddChildWithText("b", "2");

  TXMLNode target("target");
  target.AddChild("old");
  // Replaces the old children but keeps the target's own tag.
  ASSERT_TRUE(target.Assign(&inner));
  EXPECT_EQ(target.Tag(), "target");
  EXPECT_EQ(Tags(target), "a,b");
  EXPECT_EQ(target.GetPathText("a > deep"), "1");
  EXPECT_EQ(target.GetPathText("b"), "2");
  // Attributes at the top of a source that has children are not taken over; a leaf source, as
  // below, passes on both text and attributes.
  EXPECT_FALSE(target.HasAttr("tm"));
  // Below the top every child is copied whole, attributes and all.
  EXPECT_EQ(target.GetChild(0)->GetAttr("k"), "v");

  TXMLNode leaf("leaf");
  leaf.SetText("hello");
  leaf.SetAttr("k", "v");
  TXMLNode copy("copy");
  ASSERT_TRUE(copy.Assign(&leaf));
  EXPECT_EQ(copy.GetText(), "hello");
  EXPECT_EQ(copy.GetAttr("k"), "v");
  EXPECT_FALSE(copy.Assign(nullptr));
}

TEST(XmlNodeChildren, AssignFromItsOwnSubtreeOrAncestor) {
  TXMLNode root("r");
  TXMLNode* a = root.AddChild("a");
  a->AddChildWithText("x", "1");
  a->AddChildWithText("y", "2");
  // The source is one of the children being replaced, so its x and y must be copied before the old
  // children go. The pointer a must not be used after this.
  ASSERT_TRUE(root.Assign(a));
  EXPECT_EQ(Tags(root), "x,y");

  TXMLNode top("t");
  TXMLNode* child = top.AddChild("c");
  top.AddChildWithText("d", "4");
  // The source contains the target. The copy has to show the tree as it was before the call, or it
  // would keep growing into itself; so the inner "c" is a copy of the still empty child.
  ASSERT_TRUE(child->Assign(&top));
  EXPECT_EQ(Tags(*child), "c,d");
  EXPECT_EQ(Tags(top), "c,d");
}

TEST(XmlNodeChildren, MovesSiblingsAndPaths) {
  TXMLNode node("top");
  TXMLNode* a = node.AddChild("a");
  TXMLNode* b = node.AddChild("b");
  TXMLNode* c = node.AddChild("c");
  EXPECT_FALSE(a->MoveUp());
  EXPECT_FALSE(c->MoveDown());
  EXPECT_FALSE(node.MoveUp());
  // The order runs from "a,b,c" to "c,a,b" and, after the MoveDown below, to "a,c,b". A move that
  // would change nothing answers false.
  EXPECT_TRUE(c->MoveToFirst());
  EXPECT_EQ(Tags(node), "c,a,b");
  EXPECT_FALSE(c->MoveToFirst());
  EXPECT_TRUE(c->MoveDown());
  EXPECT_EQ(Tags(node), "a,c,b");
  EXPECT_EQ(c->GetNextSibling(), b);
  EXPECT_EQ(c->GetPrevSibling(), a);
  EXPECT_EQ(a->GetPrevSibling(), nullptr);
  EXPECT_EQ(node.GetNextSibling(), nullptr);
  // A root has no siblings, and its index is -1.
  EXPECT_EQ(node.GetIndex(), -1);
  EXPECT_EQ(b->AddChild("leaf")->GetTagPath('/'), "top/b/leaf");
  // Frees the node, so c is dangling from here on.
  c->DeleteSelf();
  EXPECT_EQ(Tags(node), "a,b");
}

TEST(XmlNodeChildren, ClearKeepsAttributesOnRequest) {
  TXMLNode node;
  node.SetAttr("k", "v");
  node.AddChild("a");
  node.Clear(true);
  EXPECT_EQ(node.Count(), 0);
  EXPECT_EQ(node.GetAttr("k"), "v");
  node.SetText("t");
  node.Clear(false);
  EXPECT_EQ(node.GetText(), "");
  // With no attributes left the accessor gives null, not an empty list.
  EXPECT_EQ(node.Attributes(), nullptr);
}

// Changed counts matter: data files save on every call of the hook.
TEST(XmlNodeChanges, ChangedCountsFollowTheDepth) {
  // Insert reports depth + 2 times, so 2 at the root and 4 at depth 2; delete reports depth + 1
  // times. Moving up, a new text and a new attribute value report once, even at depth 2. Setting
  // an equal value, the time stamp, deleting an attribute, comma text and sorting report nothing.
  struct Case {
    const char* what;
    int depth;  // of the node the operation works on
    int expected;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    void (*operation)(TXMLNode& node);
  };
  const Case cases[] = {
      {"insert", 0, 2, [](TXMLNode& n) { n.AddChild("new"); }},
      {"insert", 2, 4, [](TXMLNode& n) { n.InsertChild("new", "", 0); }},
      {"delete", 0, 1, [](TXMLNode& n) { n.DeleteChild(0); }},
      {"delete with text", 2, 3, [](TXMLNode& n) { n.DeleteChild(1); }},
      {"move up", 2, 1, [](TXMLNode& n) { n.GetChild(1)->MoveUp(); }},
      {"text", 2, 1, [](TXMLNode& n) { n.GetChild(0)->SetText("new"); }},
      {"same text", 2, 0, [](TXMLNode& n) { n.GetChild(1)->SetText("text"); }},
      {"attribute", 2, 1, [](TXMLNode& n) { n.SetAttr("k", "2"); }},
      {"same attribute", 2, 0, [](TXMLNode& n) { n.SetAttr("k", "1"); }},
      {"tm", 2, 0, [](TXMLNode& n) { n.SetTimeStamp("now"); }},
      {"delete attribute", 2, 0, [](TXMLNode& n) { n.DeleteAttr("k"); }},
      {"comma text", 2, 0, [](TXMLNode& n) { n.SetAttrCommaText("a=1,b=2"); }},
      {"sorts", 1, 0,
       [](TXMLNode& n) {
         // These calls rearrange the children silently, unlike MoveUp, which reports once.
         n.SortChildren(true, true, true);
         n.SortByKeys("-[NAME]");
         n.SortByKey(false, true);
         n.SortByTagValueDesc();
         n.ReverseChildren();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " at depth " + std::to_string(c.depth));
    CountingRoot root("root");
    TXMLNode* node = &root;
    // Builds the chain down to the wanted depth. The child z at index 0 is then followed by y with
    // its text at index 1, so sorting by name really has something to swap.
    for (int d = 0; d < c.depth; ++d) node = node->AddChild("level");
    node->AddChild("z");
    node->AddChildWithText("y", "text");
    node->SetAttr("k", "1");
    root.changes = 0;
    // Building marked the nodes on the way up, so the flag is cleared on the whole path to the
    // root, not only on the node itself.
    for (TXMLNode* n = node; n; n = n->Parent()) n->Modified = false;
    c.operation(*node);
    EXPECT_EQ(root.changes, c.expected);
    EXPECT_EQ(root.Modified, c.expected > 0);
  }
}

TEST(XmlNodeChanges, AdoptChildMarksTheOldDocumentOnce) {
  CountingRoot from("from");
  TXMLNode* holder = from.AddChild("holder");
  TXMLNode* moving = holder->AddChildWithText("moving", "data");
  CountingRoot to("to");
  TXMLNode* target = to.AddChild("target");
  from.changes = 0;
  to.changes = 0;
  from.Modified = false;
  holder->Modified = false;

  // The node object itself moves, so pointers to it stay valid. Its old document is told once,
  // although both holder and root get flagged.
  EXPECT_EQ(target->AdoptChild(moving, -1), moving);
  EXPECT_EQ(from.changes, 1);
  EXPECT_TRUE(from.Modified);
  EXPECT_TRUE(holder->Modified);
  EXPECT_EQ(to.changes, 3);  // depth 1: two for the notification, one for the mark
  EXPECT_EQ(holder->Count(), 0);
  EXPECT_EQ(moving->Parent(), target);
  // The depth follows the new position: root 0, target 1, moved node 2.
  EXPECT_EQ(moving->Depth, 2);

  EXPECT_EQ(target->AdoptChild(nullptr, 0), nullptr);
  EXPECT_EQ(target->AdoptChild(&to, 0), nullptr);     // no parent, and an ancestor
  EXPECT_EQ(moving->AdoptChild(target, 0), nullptr);  // would make a cycle
}

// A node whose attach hook fails, as an override might.
class FailingNode : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  // Lets a test see that a node whose attach failed was freed, and freed only once.
  ~FailingNode() override { ++destroyed; }
  void AfterAttach() override {
    if (fail) throw std::runtime_error("attach failed");
  }
  static inline int destroyed = 0;
  // Shared by all tests that use this class, so each sets it before use instead of relying on the
  // value left behind.
  static inline bool fail = true;
};

class FailingFactoryRoot : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override {
    if (tag == "bad") return std::make_unique<FailingNode>(tag);
    return TXMLNode::CreateChildNode(tag, parent);
  }
};

TEST(XmlNodeChildren, AFailedAttachAddsNothing) {
  FailingNode::destroyed = 0;
  FailingNode::fail = true;
  FailingFactoryRoot root("root");
  TXMLNode* holder = root.AddChild("holder");
  holder->AddChild("keep");
  // The exception does not reach the caller, who gets null. The node is gone from the list and
  // freed, as the counter shows.
  EXPECT_EQ(holder->AddChild("bad"), nullptr);  // the root's factory decides
  EXPECT_EQ(Tags(*holder), "keep");
  EXPECT_EQ(FailingNode::destroyed, 1);

  // InsertNode takes ownership even when it fails, so the counter goes from 1 to 2.
  EXPECT_EQ(root.InsertNode(std::make_unique<FailingNode>("x"), 0), nullptr);
  EXPECT_EQ(FailingNode::destroyed, 2);
  EXPECT_EQ(Tags(root), "holder");

  // A failed move puts the node back where it was.
  FailingNode::fail = false;
  FailingFactoryRoot other("other");
  other.AddChild("a");
  TXMLNode* moving = other.AddChild("bad");
  other.AddChild("c");
  FailingNode::fail = true;
  EXPECT_EQ(holder->AdoptChild(moving, 0), nullptr);
  // The node returns to index 1, between its old neighbours, and not to the end of the list.
  EXPECT_EQ(Tags(other), "a,bad,c");
  EXPECT_EQ(moving->Parent(), &other);
  EXPECT_EQ(Tags(*holder), "keep");
}

// Failures that are swallowed still reach the log.
class XmlNodeLogTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder named after the running test keeps the logs of different tests apart.
    const auto folder = test::TestHome() / "xml_logs" /
                        testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(folder);
    log_path_ = (folder / "debug_logs.txt").string();
    // A repeated run starts from an empty log, not from the last run's lines.
    std::filesystem::remove(log_path_);
    StartDebugMonitor(owner_.get(), log_path_, (folder / "debug_watches.txt").string());
  }
  void TearDown() override {
    // Done here and not at the end of a test, so a failed assertion cannot leave developer mode on
    // for the next one.
    SetDeveloperMode(false);
    owner_.reset();
  }
  std::string Log() const { return LoadFileText(log_path_); }

  std::unique_ptr<QObject> owner_ = std::make_unique<QObject>();
  std::string log_path_;
};

TEST_F(XmlNodeLogTest, AFailedInsertIsLogged) {
  FailingNode::fail = true;
  FailingFactoryRoot root("root");
  EXPECT_EQ(root.AddChild("holder")->AddChild("bad"), nullptr);
  // The logged path is that of the parent, "root/holder", followed by the text of the exception.
  EXPECT_NE(Log().find("EXCEPTION: InsertChild under root/holder: attach failed"),
            std::string::npos)
      << Log();
}

TEST_F(XmlNodeLogTest, QuotesRemovedFromAnAttributeAreReportedInDeveloperMode) {
  TXMLNode node;
  // An apostrophe is not what the warning is about, and developer mode is still off here.
  node.SetAttr("a", "it's");
  EXPECT_EQ(Log().find("Critical characters"), std::string::npos);
  SetDeveloperMode(true);
  node.SetAttr("b", "say \"hi\"");
  const std::string log = Log();
  const std::string line = "WARNING: Critical characters found in XML attribute: say \"hi\"";
  const size_t first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  // The value has two double quotes, so the same line must occur again after the first hit. Both
  // quotes are removed from the stored value.
  EXPECT_NE(log.find(line, first + 1), std::string::npos) << "one line per quote";
  EXPECT_EQ(node.GetAttr("b"), "say hi");
}

TEST(XmlNodeClasses, TheRootsRegistryChoosesTheClassAndTheFirstRegistrationWins) {
  struct Special : TXMLNode {
    using TXMLNode::TXMLNode;
  };
  struct Other : TXMLNode {
    using TXMLNode::TXMLNode;
  };
  RegisterXmlNodeClass<Special>("SpecialForTest");
  RegisterXmlNodeClass<Other>("SpecialForTest");
  TXMLNode root("root");
  TXMLNode* deep = root.AddChild("a")->AddChild("SpecialForTest");
  // The class was registered under the tag and applies at depth 2 too. The second registration for
  // that tag changed nothing.
  EXPECT_NE(dynamic_cast<Special*>(deep), nullptr);
  EXPECT_EQ(deep->Tag(), "SpecialForTest");
  // Tags are matched with their case, so the lower-case spelling gets the ordinary class.
  EXPECT_EQ(dynamic_cast<Special*>(root.AddChild("specialfortest")), nullptr);
}

TEST(XmlNodeList, TagIndexFollowsRenamesDeletesAndMoves) {
  TXMLNode root("root");
  std::vector<TXMLNode*> children;
  // Each tag occurs four times: "n7" is at 7, 57, 107 and 157. A lookup must give the first of
  // them in child order, which every step below shifts.
  for (int i = 0; i < 200; ++i) children.push_back(root.AddChild("n" + std::to_string(i % 50)));
  EXPECT_EQ(root.FindNode("n7", false), children[7]);
  // Added after a lookup has already run, so an index built by then has to take in the new child.
  TXMLNode* appended = root.AddChild("late");
  EXPECT_EQ(root.FindNode("late", false), appended);
  children[7]->SetTag("renamed");
  EXPECT_EQ(root.FindNode("n7", false), children[57]);
  EXPECT_EQ(root.FindNode("renamed", false), children[7]);
  // Frees that child, so children[57] must not be used again.
  root.DeleteChild(children[57]->GetIndex());
  EXPECT_EQ(root.FindNode("n7", false), children[107]);
  // Now at the front, the child from 157 comes before the one from 107 and becomes the first
  // match.
  children[157]->MoveToFirst();
  EXPECT_EQ(root.FindNode("n7", false), children[157]);
  EXPECT_EQ(root.FindNode("missing", false), nullptr);
  // The path creates the missing "inner" with the text "v" below the first "n8", which is child 8.
  EXPECT_EQ(root.FindPath("n8 > inner", "v")->GetText(), "v");
  EXPECT_EQ(children[8]->GetPathText("inner"), "v");
}

TEST(XmlNodeList, LinkedObjectKnowsItsKind) {
  TXMLNode node;
  TXMLNode other;
  TMemoryStream stream;
  EXPECT_EQ(node.GetObjectNode(), nullptr);
  node.SetObject(&other);
  EXPECT_EQ(node.GetObjectNode(), &other);
  // Asking for the wrong kind gives null, not a pointer cast to the wrong type.
  EXPECT_EQ(node.GetObjectStream(), nullptr);
  node.SetObject(&stream);
  EXPECT_EQ(node.GetObjectStream(), &stream);
  EXPECT_EQ(node.GetObjectNode(), nullptr);
  node.SetObject({});
  EXPECT_EQ(node.GetObjectStream(), nullptr);
}

// A reference target that is no node, for checking that lookup respects the kind of object.
class NotANode : public TRefTarget {};

TEST(XmlNodeRefs, OnlyLiveNodesAreFound) {
  auto node = std::make_unique<TXMLNode>("n");
  const std::string ref = NodeToRef(node.get());
  EXPECT_GE(ref.size(), 4u);
  // Asking again for the same live object gives the same reference.
  EXPECT_EQ(NodeToRef(node.get()), ref);
  EXPECT_EQ(RefToNode(ref), node.get());
  node.reset();
  EXPECT_EQ(RefToNode(ref), nullptr);

  auto again = std::make_unique<TXMLNode>("n");
  EXPECT_NE(NodeToRef(again.get()), ref);  // numbers are never reused

  NotANode other;
  const std::string other_ref = ObjectToRef(&other);
  // The object is alive, but it is not a node, so only the lookup for its own type finds it.
  EXPECT_EQ(RefToNode(other_ref), nullptr);
  EXPECT_EQ(RefToObjectOf<NotANode>(other_ref), &other);
  EXPECT_EQ(NodeToRef(nullptr), "");

  // Besides words and small numbers, the list has a leading space, a trailing letter and a number
  // too long for any integer type; none may be read as a reference.
  for (const char* text :
       {"", "0", "abc", "-5", " 1000", "1000x",
        "12345678901234567890123456789012345678901234567890123456789012345678901234567890"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(RefToNode(text), nullptr);
  }
}

TEST(XmlNodeRefs, FreeingAParentDropsTheReferencesOfItsChildren) {
  auto root = std::make_unique<TXMLNode>("root");
  const std::string child_ref = NodeToRef(root->AddChild("child"));
  EXPECT_NE(RefToNode(child_ref), nullptr);
  // Deleting the child ends its reference although the root lives on.
  root->DeleteChild(0);
  EXPECT_EQ(RefToNode(child_ref), nullptr);
}

TEST(UserLoggedIn, AnswersFalseWithoutAHook) {
  EXPECT_FALSE(QueryUserLoggedIn());
  SetUserLoggedInHook([] { return true; });
  EXPECT_TRUE(QueryUserLoggedIn());
  // The hook is global, so it is taken out again for whatever runs next; an empty hook counts as
  // none.
  SetUserLoggedInHook({});
  EXPECT_FALSE(QueryUserLoggedIn());
}

}  // namespace
}  // namespace orv
