/*
 * Exercises the attributes of an XML node, from single values up to the time stamps that order
 * changes within a document. A node holds its attributes as a flat list of raw "name=value"
 * entries, and the getters parse an entry when asked, so several tests push raw entries to see how
 * odd ones read. SetAttr cleans what it stores, while the comma text and AssignAttrs carry whole
 * lists between nodes. The stamp tests replace the clock, since a new stamp depends on both the
 * clock and the stamps already in the tree. The last test works on the list itself, without a
 * node.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Dates.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/XmlAttrBlock.h"
#include "foundation/xml/XmlNode.h"

namespace orv {
namespace {

// Gives an empty vector both for a node without a list and for one whose list is empty. Tests that
// care about the difference compare Attributes() with nullptr.
std::vector<std::string> Entries(const TXMLNode& node) {
  const TXMLAttrBlock* entries = node.Attributes();
  return entries ? std::vector<std::string>(entries->begin(), entries->end())
                 : std::vector<std::string>{};
}

TEST(XmlAttrs, SetAttrStripsQuotesTrimsNamesAndSkipsEmptyOnes) {
  TXMLNode node;
  node.SetAttr("", "x");
  node.SetAttr("k", "");
  EXPECT_EQ(node.Attributes(), nullptr);
  node.SetAttr(" word ", "it's \"so\"");
  // Both kinds of quote are dropped from the value, so it's "so" is stored as its so.
  EXPECT_EQ(node.GetAttr("word"), "its so");
  EXPECT_EQ(Entries(node), std::vector<std::string>{"word=its so"});
  node.SetAttr("k", "");  // an absent name already reads as empty
  EXPECT_FALSE(node.HasAttr("k"));
  node.SetAttr("word", "");  // an emptied value stays as an entry
  EXPECT_EQ(Entries(node), std::vector<std::string>{"word="});
}

TEST(XmlAttrs, TimeStampNeverMarksButOtherNamesDo) {
  TXMLNode node;
  node.SetAttr("tm", "20240305140709");
  EXPECT_FALSE(node.Modified);
  EXPECT_EQ(node.GetTimeStampText(), "20240305140709");
  node.SetTimeStamp("now");
  // The word now is replaced by a full stamp of 14 digits, year to second.
  EXPECT_EQ(node.GetTimeStampText().size(), 14u);
  EXPECT_FALSE(node.Modified);
  node.SetAttr("a", "1");
  EXPECT_TRUE(node.Modified);
}

TEST(XmlAttrs, NameLookupIgnoresCaseOnlyForGetAndSet) {
  TXMLNode node;
  node.SetAttr("name", "x");
  EXPECT_EQ(node.GetAttr("Name"), "x");
  EXPECT_EQ(node.GetAttr("NAME"), "x");
  // HasAttr and DeleteAttr need the exact case, unlike GetAttr and SetAttr. SetAttr also takes
  // over the new spelling, so name=x becomes NAME=y and not a second entry.
  EXPECT_FALSE(node.HasAttr("Name"));
  EXPECT_TRUE(node.HasAttr("name"));
  node.DeleteAttr("Name");
  EXPECT_EQ(node.GetAttr("name"), "x");
  node.SetAttr("NAME", "y");
  EXPECT_EQ(Entries(node), std::vector<std::string>{"NAME=y"});
  node.DeleteAttr("NAME");
  EXPECT_EQ(node.GetAttrCount(), 0);

  // A bare entry stays through DeleteAttr and counts for HasAttr.
  node.EnsureAttributes().push_back("bare");
  EXPECT_TRUE(node.HasAttr("bare"));
  EXPECT_EQ(node.GetAttr("bare"), "");
  node.DeleteAttr("bare");
  EXPECT_TRUE(node.HasAttr("bare"));
}

TEST(XmlAttrs, Int64Family) {
  TXMLNode node;
  node.SetAttr("bad", "12x");
  node.SetAttr("big", "20240305140709");
  EXPECT_EQ(node.GetAttrInt64("bad"), 0);
  EXPECT_EQ(node.GetAttrInt64("big"), 20240305140709);
  EXPECT_EQ(node.GetAttrInt64Def("missing", 5), 5);
  // The default is only for an absent name. This one is present but no number, so it reads as 0.
  EXPECT_EQ(node.GetAttrInt64Def("bad", 5), 0);
  // An absent counter starts at 0: 0 + 3 gives 3, then 3 - 5 gives -2, which is stored as text.
  EXPECT_EQ(node.IncAttrInt64("count", 3), 3);
  EXPECT_EQ(node.IncAttrInt64("count", -5), -2);
  EXPECT_EQ(node.GetAttr("count"), "-2");

  const struct {
    const char* text;
    bool integer;
  } cases[] = {{"", false},   {"-", false},  {"+", false},   {"+1", true}, {"-12", true},
               {"007", true}, {"1-", false}, {"1.5", false}, {" 1", false}};
  for (const auto& c : cases) EXPECT_EQ(IsIntegerText(c.text), c.integer) << c.text;
}

TEST(XmlAttrs, IndexedAccessAndText) {
  TXMLNode node;
  // Pushed directly, the entries skip the trimming and quote removal of SetAttr, so the getters
  // have to cope with them.
  for (const char* entry : {" a = 1 ", "b='q'", "bare", "c=\""}) {
    node.EnsureAttributes().push_back(entry);
  }
  EXPECT_EQ(node.GetAttrCount(), 4);
  EXPECT_EQ(node.GetAttrNameAt(0), "a");
  EXPECT_EQ(node.GetAttrValueAt(0), "1");
  EXPECT_EQ(node.GetAttrValueAt(1), "q");
  EXPECT_EQ(node.GetAttrNameAt(2), "bare");
  EXPECT_EQ(node.GetAttrValueAt(2), "");
  // A single quote mark has no partner to be stripped with, so it stays part of the value.
  EXPECT_EQ(node.GetAttrValueAt(3), "\"");
  EXPECT_EQ(node.GetAttrNameAt(9), "");
  // The text joins the raw entries with one space. The double space after 1 is the first entry's
  // own trailing blank plus that separator.
  EXPECT_EQ(node.GetAttrsText(), " a = 1  b='q' bare c=\"");
}

TEST(XmlAttrs, CommaTextRoundTrips) {
  TXMLNode node;
  node.SetAttr("a", "1 2");
  node.SetAttr("b", "<x>");
  // A space becomes \s, < becomes \a and > becomes \b, so these entries need no quotes around
  // them.
  EXPECT_EQ(node.GetAttrCommaText(), "a=1\\s2,b=\\ax\\b");
  node.EnsureAttributes().push_back("list=x,y");
  node.EnsureAttributes().push_back("path=C:\\dir\\tab\there");
  node.EnsureAttributes().push_back("   ");
  const std::string text = node.GetAttrCommaText();
  // An entry with a comma is quoted as a whole, and the blank entry is left out. Backslashes are
  // doubled so that the \t in C:\dir\tab can't be mistaken for the escape of the real tab after
  // it.
  EXPECT_EQ(text, "a=1\\s2,b=\\ax\\b,\"list=x,y\",path=C:\\\\dir\\\\tab\\there");

  TXMLNode copy;
  copy.SetAttrCommaText(text);
  EXPECT_EQ(Entries(copy),
            (std::vector<std::string>{"a=1 2", "b=<x>", "list=x,y", "path=C:\\dir\\tab\there"}));
  // Reading the list from text doesn't count as a change, unlike SetAttr.
  EXPECT_FALSE(copy.Modified);
  copy.SetAttrCommaText("");
  EXPECT_EQ(copy.Attributes(), nullptr);

  // Unknown escapes and a trailing backslash stay as they are.
  EXPECT_EQ(UnescapeAttrEntry("a\\zb\\"), "a\\zb\\");
}

TEST(XmlAttrs, AssignAttrs) {
  TXMLNode source;
  source.SetAttr("a", "1");
  source.SetAttr("b", "2");
  TXMLNode merged;
  merged.SetAttr("b", "old");
  merged.SetAttr("c", "3");
  merged.AssignAttrs(&source, false);
  // Merging overwrites b in its place, keeps c and appends the new a at the end.
  EXPECT_EQ(Entries(merged), (std::vector<std::string>{"b=2", "c=3", "a=1"}));
  TXMLNode replaced;
  replaced.SetAttr("c", "3");
  replaced.Modified = false;
  replaced.AssignAttrs(&source, true);
  EXPECT_EQ(Entries(replaced), (std::vector<std::string>{"a=1", "b=2"}));
  // Replacing the whole list leaves the modified mark as it was, here cleared just before.
  EXPECT_FALSE(replaced.Modified);
  TXMLNode empty;
  replaced.AssignAttrs(&empty, true);
  EXPECT_EQ(replaced.Attributes(), nullptr);
}

TEST(XmlAttrs, TrashAndTimeStamps) {
  TXMLNode node;
  node.SetAttr("k", "v");
  node.AddChild("child");
  node.MarkTrash(true);
  EXPECT_EQ(node.Count(), 0);
  // The children and the attribute k are gone. What remains of a deleted node is its stamp and the
  // trash mark.
  ASSERT_EQ(node.GetAttrCount(), 2);
  EXPECT_EQ(node.GetAttrNameAt(0), "tm");
  EXPECT_EQ(node.GetAttrNameAt(1), "trash");
  EXPECT_TRUE(node.IsTrash());
  node.SetText("revived");
  // Setting a text takes the trash mark away again but leaves the stamp.
  EXPECT_FALSE(node.IsTrash());
  EXPECT_TRUE(node.HasAttr("tm"));

  const struct {
    const char* stamp;
    bool valid;
  } stamps[] = {{"20240305140709", true},
                {"202435E79", true},
                {"20241399000000", false},
                {"20240230000000", false},
                {"20240101240000", false},
                {"", false},
                {"12", false}};
  for (const auto& s : stamps) {
    SCOPED_TRACE(s.stamp);
    TXMLNode stamped;
    stamped.SetAttr("tm", s.stamp);
    // A stamp that can't be read counts as 0, be it month 13, 30 February, hour 24 or too short a
    // text.
    EXPECT_EQ(stamped.GetTimeStamp() != 0, s.valid);
  }
  TXMLNode stamped;
  stamped.SetAttr("tm", "20240305140709");
  TXMLNode same;
  same.SetAttr("tm", "202435E79");
  EXPECT_DOUBLE_EQ(stamped.GetTimeStamp(), same.GetTimeStamp());

  const double date = DateCodeToDateTime("20240305140709", 0);
  stamped.SetTimeStampDate(date);
  EXPECT_EQ(stamped.GetTimeStampText(), "20240305140709");
}

// A change made inside a document is stamped after every stamp the document
// holds, its own earlier one included, whatever the clock says.
TEST(XmlAttrs, AWriteIsStampedAfterTheDocumentsNewestStamp) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 18, 5, 9, 0}, now));
  ManualClock clock(now);
  ScopedClock scoped(clock);
  TXMLNode doc("doc");
  TXMLNode* a = doc.FindPath("options > a");
  TXMLNode* b = doc.FindPath("options > list > b");
  EXPECT_EQ(doc.GetNewestTimeStamp(), 0);
  a->StampWrite(doc);
  EXPECT_EQ(a->GetTimeStampText(), "20240307180509") << "nothing held: the clock";
  a->StampWrite(doc);
  // The clock still says 18:05:09, the same as the node's own stamp, so the new one is a second
  // later.
  EXPECT_EQ(a->GetTimeStampText(), "20240307180510") << "after its own stamp";
  b->SetTimeStamp("202437I79");  // another computer's, 2 minutes ahead
  doc.FindPath("options")->SetTimeStamp("20240307180000");
  EXPECT_EQ(FormatYMDHNS("", doc.GetNewestTimeStamp()), "20240307180709");
  a->StampWrite(doc);
  // The new stamp is the latest of the clock (18:05:09), one second after the node's own
  // (18:05:11) and the newest in the document (18:07:09). Another node's stamp may be equalled,
  // but the node's own must be exceeded.
  EXPECT_EQ(a->GetTimeStampText(), "20240307180709") << "not before the newest held";
  b->StampWrite(doc);
  // Here the node's own stamp is the newest, so the extra second shows: 18:07:09 becomes 18:07:10.
  EXPECT_EQ(b->GetTimeStampText(), "20240307180710") << "after its own, the newest";
  EXPECT_EQ(a->GetNewestTimeStamp(), a->GetTimeStamp());
}

// A deletion is stamped after everything its document held, what it
// deletes included, whatever the clock says.
TEST(XmlAttrs, ADeletionIsStampedAfterItsDocumentsNewestStamp) {
  double now = 0;
  ASSERT_TRUE(TryEncodeDateTime({2024, 3, 7, 18, 5, 9, 0}, now));
  ManualClock clock(now);
  ScopedClock scoped(clock);
  TXMLNode doc("doc");
  TXMLNode* tuning = doc.FindPath("tunings > t1");
  tuning->SetTimeStamp("20240307180000");
  tuning->FindPath("name")->SetTimeStamp("20240307190000");  // another computer's, ahead
  doc.FindPath("tunings > t2")->SetTimeStamp("20240307183000");
  tuning->MarkTrashStamped();
  EXPECT_TRUE(tuning->IsTrash());
  EXPECT_EQ(tuning->Count(), 0);
  // The newest stamp, 19:00:00, sat on a child that the deletion removes, so it has to be read
  // before the children go.
  EXPECT_EQ(tuning->GetTimeStampText(), "20240307190000") << "not before what it held";
  doc.FindPath("tunings > t2")->MarkTrashStamped();
  // The first deletion left 19:00:00 on t1, which now sets the lower limit for t2, whose own stamp
  // was 18:30.
  EXPECT_EQ(doc.FindPath("tunings > t2")->GetTimeStampText(), "20240307190000");
}

std::vector<std::string> BlockEntries(const TXMLAttrBlock& block) {
  return std::vector<std::string>(block.begin(), block.end());
}

// The flat list behind a node's attributes: entries of any length (empty
// ones too) keep their bytes and order through every edit.
TEST(XmlAttrs, TheAttributeBlockKeepsEntriesThroughEdits) {
  // Longer than 16 bits can count, so an entry length kept in two bytes would fail here.
  const std::string long_value = "v=" + std::string(70000, 'x');
  TXMLAttrBlock block;
  EXPECT_FALSE(block.Exists());
  EXPECT_EQ(block.begin(), block.end());
  for (const std::string& entry : {std::string("a=1"), std::string(), std::string("bare"),
                                   long_value, std::string("tm=20240305140709")}) {
    block.push_back(entry);
  }
  const std::vector<std::string> start = {"a=1", "", "bare", long_value, "tm=20240305140709"};
  EXPECT_EQ(BlockEntries(block), start);
  EXPECT_EQ(block.size(), 5u);
  EXPECT_EQ(block[3], long_value);

  struct Replacement {
    size_t index;
    std::string entry;
  } replacements[] = {{0, "a=longer than before"}, {4, "tm=1"}, {1, "x"}, {3, ""}, {2, "bare"}};
  std::vector<std::string> expected = start;
  for (const Replacement& r : replacements) {
    block.Replace(r.index, r.entry);
    expected[r.index] = r.entry;
    EXPECT_EQ(BlockEntries(block), expected) << "after replacing entry " << r.index;
  }

  TXMLAttrBlock copy = block;
  block.EraseIf([](std::string_view entry) { return entry.empty() || entry.starts_with("a="); });
  EXPECT_EQ(BlockEntries(block), (std::vector<std::string>{"x", "bare", "tm=1"}));
  // The copy was taken before the erase and still has all five entries, so the two lists don't
  // share their bytes.
  EXPECT_EQ(BlockEntries(copy), expected);
  // AppendRoom adds an entry of the given length and returns where its bytes go, so they are
  // filled in at once.
  std::memcpy(block.AppendRoom(3), "k=v", 3);
  EXPECT_EQ(block[3], "k=v");
  copy = block;
  EXPECT_EQ(BlockEntries(copy), (std::vector<std::string>{"x", "bare", "tm=1", "k=v"}));

  block.EraseIf([](std::string_view) { return true; });
  // A list emptied by erasing still exists. Only Reset, or being moved from, brings back the state
  // of a new one.
  EXPECT_TRUE(block.Exists());
  EXPECT_TRUE(block.empty());
  TXMLAttrBlock moved = std::move(copy);
  EXPECT_FALSE(copy.Exists());
  EXPECT_EQ(moved.size(), 4u);
  moved.Reset();
  EXPECT_FALSE(moved.Exists());
}

}  // namespace
}  // namespace orv
