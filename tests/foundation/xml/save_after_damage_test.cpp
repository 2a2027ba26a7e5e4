// Saves of copies that read their file before it was cut from outside: what
// the cut took counts for no change of the file, but where another copy's
// save has put it back meanwhile, a later save merges with it as one element.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <semaphore>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/xml/DamagedFiles.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "tests/foundation/xml/file_test_support.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NoteCollector.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using test::ReadBytes;
using test::WriteBytes;

class SaveAfterDamageTest : public test::FileTest {
 protected:
  ManualClock clock_{45000.0, 100000};
  ScopedClock scoped_clock_{clock_};
};

// Two pages read a file; each changes it; the file is cut from outside; the
// first page's save puts back what the cut took with its change, and the
// second page's save merges into that: every element once, with both
// changes.
TEST_F(SaveAfterDamageTest, ASecondSaveAfterACutMergesWhatTheFirstPutBackAsOneElement) {
  struct Case {
    const char* name;
    const char* file;
    // Where the cut falls: the file is cut right after this text.
    const char* cut_after;
    void (*first)(TXMLNode& doc);
    void (*second)(TXMLNode& doc);
    const char* expected;
  };
  const Case cases[] = {
      {"a list cut whole, an item added on each page",
       "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n", "<doc>\r\n\t",
       [](TXMLNode& doc) { doc.FindNode("list", false)->AddChildWithText("line", "p"); },
       [](TXMLNode& doc) { doc.FindNode("list", false)->AddChildWithText("line", "q"); },
       "<doc><list><line>a</line><line>p</line><line>q</line></list></doc>"},
      {"a list cut after its start tag, an item added on each page",
       "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n", "<list>",
       [](TXMLNode& doc) { doc.FindNode("list", false)->AddChildWithText("line", "p"); },
       [](TXMLNode& doc) { doc.FindNode("list", false)->AddChildWithText("line", "q"); },
       "<doc><list><line>a</line><line>p</line><line>q</line></list></doc>"},
      {"a history cut whole, a line written on each page",
       "<doc>\r\n\t<history>\r\n\t\t<D20230315>000000=a</D20230315>\r\n\t</history>\r\n"
       "</doc>\r\n",
       "<doc>\r\n\t",
       [](TXMLNode& doc) { doc.FindPath("history > D20230315")->AppendToText("\n000001=p"); },
       [](TXMLNode& doc) { doc.FindPath("history > D20230315")->AppendToText("\n000002=q"); },
       "<doc><history><D20230315>000000=a\n000001=p\n000002=q</D20230315></history></doc>"},
      {"the options cut whole, a value changed on the first page, another added on the second",
       "<doc>\r\n\t<mark />\r\n\t<options>\r\n\t\t<value>1</value>\r\n\t</options>\r\n"
       "</doc>\r\n",
       "<mark />", [](TXMLNode& doc) { doc.FindPath("options > value")->SetText("2"); },
       [](TXMLNode& doc) { doc.FindNode("options", false)->AddChildWithText("other", "3"); },
       "<doc><mark /><options><value>2</value><other>3</other></options></doc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("doc.xml");
    for (const char* copy : {".~bad", ".~bad2", ".~bad3"}) fs::remove(file + copy);
    ForgetWholeTexts();  // each case is a run of its own
    WriteBytes(file, c.file);
    auto first = TXmlFile::CreateFromFile(file, false);
    auto second = TXmlFile::CreateFromFile(file, false);
    c.first(*first);
    c.second(*second);
    const std::string whole = c.file;
    WriteBytes(file, whole.substr(0, whole.find(c.cut_after) + std::string(c.cut_after).size()));

    ASSERT_TRUE(first->Save("\t"));
    ASSERT_TRUE(second->Save("\t"));
    EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(), c.expected);
    EXPECT_TRUE(fs::exists(file + ".~bad")) << "the damaged original is kept aside";
  }
}

// A page that never held an item of a list saves its own item after a cut
// took the list, or the whole file (a file cut before its first byte is
// damaged, not missing): it puts back what the cut took of the other page's
// write, before its own item, and the other page's save keeps each once.
TEST_F(SaveAfterDamageTest, AnItemTheCutTookStaysWhenAnotherPagePutBackTheListWithoutIt) {
  for (const char* cut : {"<doc>\r\n\t", ""}) {
    SCOPED_TRACE(std::string("cut to \"") + cut + "\"");
    const std::string file = Path("doc.xml");
    WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
    auto first = TXmlFile::CreateFromFile(file, false);
    first->FindNode("list", false)->AddChildWithText("line", "p");
    auto second = TXmlFile::CreateFromFile(file, false);
    second->FindNode("list", false)->AddChildWithText("line", "a");
    ASSERT_TRUE(second->Save("\t"));
    second->FindNode("list", false)->AddChildWithText("line", "q");
    WriteBytes(file, cut);

    ASSERT_TRUE(first->Save("\t"));
    ASSERT_TRUE(second->Save("\t"));
    EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
              "<doc><list><line>a</line><line>p</line><line>q</line></list></doc>");
  }
}

// A page changed the file's tree before another page wrote an item and
// closed; the file is then cut. The page's save puts back every item the program wrote,
// wherever the cut fell: the closed page's item is in no tree any more, only
// in what the program last wrote of the file.
TEST_F(SaveAfterDamageTest, ASaveOntoACutFileKeepsWhatAClosedPageWrote) {
  for (const char* cut : {"<doc>\r\n\t", "", "<doc>\r\n\t<list>\r\n\t\t<line>a</line>",
                          "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t\t<line>w"}) {
    SCOPED_TRACE(std::string("cut to \"") + cut + "\"");
    const std::string file = Path("doc.xml");
    WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
    auto page = TXmlFile::CreateFromFile(file, false);
    page->FindNode("list", false)->AddChildWithText("line", "p");
    {
      auto closed = TXmlFile::CreateFromFile(file, false);
      closed->FindNode("list", false)->AddChildWithText("line", "w");
      ASSERT_TRUE(closed->Save("\t"));
    }
    WriteBytes(file, cut);

    ASSERT_TRUE(page->Save("\t"));
    EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
              "<doc><list><line>a</line><line>w</line><line>p</line></list></doc>");
    page.reset();
    ForgetWholeTexts();
  }
}

// A page removes an item it wrote; its save meets the file cut and waits on
// a full disk. When it is written, the cut's repair puts back what the
// program last wrote whole, and the removal still holds: the item stays
// out, as do the page's and a second page's saves made while it waited.
TEST_F(SaveAfterDamageTest, ARemovalWaitingOnAFullDiskHoldsAgainstTheLastWholeText) {
  for (const bool second_page : {false, true}) {
    SCOPED_TRACE(second_page ? "a second page saves while it waits" : "it waits alone");
    const std::string file = Path("doc.xml");
    WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
    auto page = TXmlFile::CreateFromFile(file, false);
    page->FindNode("list", false)->AddChildWithText("line", "x");
    ASSERT_TRUE(page->Save("\t"));
    WriteBytes(file, "<doc>\r\n\t");
    {
      test::FileSizeLimit full(8);
      page->FindNode("list", false)->DeleteChild(1);
      ASSERT_FALSE(page->Save("\t"));
      if (second_page) {
        auto other = TXmlFile::CreateFromFile(file, false);
        other->FindNode("list", true)->AddChildWithText("line", "o");
        ASSERT_FALSE(other->Save("\t"));
      }
    }
    EXPECT_TRUE(FlushPendingSaves().empty());
    EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
              second_page ? "<doc><list><line>a</line><line>o</line></list></doc>"
                          : "<doc><list><line>a</line></list></doc>");
    page.reset();
    ForgetWholeTexts();
  }
}

// A page that has not changed since it read the file still holds what a
// cut took since: another page's write, which puts it back, does not read
// the file into it again, and its own next save keeps the item once.
TEST_F(SaveAfterDamageTest, AnUnchangedPageKeepsWhatTheCutTookThroughAnotherPagesWrite) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  auto writing = TXmlFile::CreateFromFile(file, false);
  writing->FindNode("list", false)->AddChildWithText("line", "p");
  auto holding = TXmlFile::CreateFromFile(file, false);
  holding->FindNode("list", false)->AddChildWithText("line", "a");
  ASSERT_TRUE(holding->Save("\t"));
  WriteBytes(file, "<doc>\r\n\t<li");

  ASSERT_TRUE(writing->Save("\t"));
  EXPECT_EQ(holding->GetSource(), "<doc><list><line>a</line></list></doc>");
  ASSERT_TRUE(holding->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>a</line><line>p</line></list></doc>");
}

// A page opened on a file cut to nothing writes its tree as the whole file:
// a page that read the file before still holds what the cut took, and its
// next save keeps that beside the other page's item.
TEST_F(SaveAfterDamageTest, APageOpenedOnTheEmptiedFileTakesNothingFromAPageThatReadItBefore) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
  auto before = TXmlFile::CreateFromFile(file, false);
  WriteBytes(file, "");
  auto after = TXmlFile::CreateFromFile(file, false);
  after->FindNode("list", true)->AddChildWithText("line", "x");
  ASSERT_TRUE(after->Save("\t"));

  before->FindNode("list", false)->AddChildWithText("line", "p");
  ASSERT_TRUE(before->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>x</line><line>a</line><line>p</line></list></doc>");
}

// A file repaired by a save and then cut again in the same way is damaged
// anew: a page that read the repaired file still holds what the second cut
// took, and its next save puts it back.
TEST_F(SaveAfterDamageTest, AFileCutAgainTheSameWayAfterARepairIsDamagedAnew) {
  const std::string file = Path("doc.xml");
  const std::string cut = "<doc>\r\n\t";
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
  auto first = TXmlFile::CreateFromFile(file, false);
  WriteBytes(file, cut);
  first->FindNode("list", false)->AddChildWithText("line", "p");
  ASSERT_TRUE(first->Save("\t"));
  auto second = TXmlFile::CreateFromFile(file, false);
  first->FindNode("list", false)->AddChildWithText("line", "q");
  second->FindNode("list", false)->AddChildWithText("line", "b");
  ASSERT_TRUE(second->Save("\t"));
  WriteBytes(file, cut);

  ASSERT_TRUE(first->Save("\t"));
  second->FindNode("list", false)->AddChildWithText("line", "r");
  ASSERT_TRUE(second->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>a</line><line>p</line><line>b</line><line>q</line>"
            "<line>r</line></list></doc>");
}

// A page opened on a cut file, whose file another page then wrote whole and
// the same cut met again, meets that cut as a new damage when it saves,
// though the file holds its base again: the other page's item stays.
TEST_F(SaveAfterDamageTest, APageReadFromACutMeetsTheSameCutAgainAsDamage) {
  const std::string file = Path("doc.xml");
  const std::string cut = "<doc>\r\n\t";
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
  WriteBytes(file, cut);
  auto opened = TXmlFile::CreateFromFile(file, false);
  auto writer = TXmlFile::CreateFromFile(file, false);
  writer->FindNode("list", true)->AddChildWithText("line", "w");
  ASSERT_TRUE(writer->Save("\t"));
  WriteBytes(file, cut);

  opened->FindNode("list", true)->AddChildWithText("line", "p");
  ASSERT_TRUE(opened->Save("\t"));
  writer->FindNode("list", false)->AddChildWithText("line", "r");
  ASSERT_TRUE(writer->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>w</line><line>p</line><line>r</line></list></doc>");
}

// A save held while its file is cut meets the damaged text, which never
// becomes its base: when the hold ends it is merged into what the other
// thread wrote from what could be read, as one list with every item.
TEST_F(SaveAfterDamageTest, ASaveHeldOntoACutFileJoinsWhatTheOtherThreadWroteAsOneList) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
  auto page = TXmlFile::CreateFromFile(file, false);
  HoldSaves(folder_.string(), MergeSavedDocument);
  page->FindNode("list", false)->AddChildWithText("line", "q");
  WriteBytes(file, "<doc>\r\n\t");
  EXPECT_TRUE(page->Save("\t")) << "held";
  std::thread([&] {
    auto working = TXmlFile::CreateFromFile(file, true);
    working->KeepsFailedSaves = false;
    working->FindNode("list", true)->AddChildWithText("line", "w");
    EXPECT_TRUE(working->Save("\t"));
  }).join();

  EXPECT_TRUE(ReleaseSaves().empty());
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>w</line><line>a</line><line>q</line></list></doc>");
}

// On a full disk, a page's save onto a cut file waits, merged with what the
// cut left; a second page opens with that waiting save, and the first page
// then removes an item of it. Meeting the same cut again takes nothing from
// the second page's base, which already knew the cut: the removed item stays
// removed when the second page saves.
TEST_F(SaveAfterDamageTest, AnItemRemovedFromAWaitingSaveStaysRemovedForAPageOpenedWithIt) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t</list>\r\n</doc>\r\n");
  auto first = TXmlFile::CreateFromFile(file, false);
  WriteBytes(file, "<doc>\r\n\t<li");
  std::unique_ptr<TXmlFile> second;
  {
    test::FileSizeLimit full(16);
    first->FindNode("list", false)->AddChildWithText("line", "x");
    ASSERT_FALSE(first->Save("\t"));
    second = TXmlFile::CreateFromFile(file, false);
    ASSERT_EQ(second->GetSource(), "<doc><list><line>a</line><line>x</line></list></doc>");
    first->FindNode("list", false)->DeleteChild(1);
    ASSERT_FALSE(first->Save("\t"));
  }
  second->FindNode("list", false)->AddChildWithText("line", "y");
  ASSERT_TRUE(second->Save("\t"));
  EXPECT_TRUE(FlushPendingSaves().empty());
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>a</line><line>y</line></list></doc>");
}

// A page opened with a waiting save holds an item the file never held; the
// save is written without it (the first page removed it), and then the file
// is cut. The cut could take only what the file held when it was last
// written: the item stays in the second page's base, and its removal stays
// when that page saves, whether the first page's save put the list back
// before, or the second page's save meets the cut list itself.
TEST_F(SaveAfterDamageTest, ACutTakesFromABaseOnlyWhatTheFileHeldBeforeIt) {
  for (const bool first_saves_first : {true, false}) {
    SCOPED_TRACE(first_saves_first ? "the other page saves first" : "the page meets the cut");
    const std::string file = Path(first_saves_first ? "first.xml" : "second.xml");
    WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
    auto first = TXmlFile::CreateFromFile(file, false);
    first->FindNode("list", false)->AddChildWithText("line", "a");
    ASSERT_TRUE(first->Save("\t"));
    std::unique_ptr<TXmlFile> second;
    {
      test::FileSizeLimit full(16);
      first->FindNode("list", false)->AddChildWithText("line", "x");
      ASSERT_FALSE(first->Save("\t"));
      second = TXmlFile::CreateFromFile(file, false);
      first->FindNode("list", false)->DeleteChild(1);
      // The file holds that already: nothing is written, nothing waits.
      ASSERT_TRUE(first->Save("\t"));
    }
    second->FindNode("list", false)->AddChildWithText("line", "y");
    ASSERT_TRUE(FailingSaves().empty());
    ASSERT_EQ(ReadBytes(file).find(">x<"), std::string::npos);
    WriteBytes(file, "<doc>\r\n\t<li");
    first->FindNode("list", false)->AddChildWithText("line", "z");
    second->FindNode("list", false)->AddChildWithText("line", "w");
    if (first_saves_first) {
      ASSERT_TRUE(first->Save("\t"));
    }
    ASSERT_TRUE(second->Save("\t"));
    ASSERT_TRUE(first->Save("\t"));
    const std::string saved = TXmlFile::CreateFromFile(file, false)->GetSource();
    EXPECT_EQ(saved.find(">x<"), std::string::npos) << saved;
    for (const char* line : {">a<", ">y<", ">z<", ">w<"})
      EXPECT_NE(saved.find(line), std::string::npos) << line << " in " << saved;
  }
}

// On a full disk a page's save onto a cut file waits (its original cannot be
// kept aside); a second page opens with that save, adds an element and
// closes while its save waits too, beside the first. A second cut, short
// enough to be kept aside, is met: the closed page's tree was changed from
// the first save's text, so it is merged only after that save is written,
// and keeps what that save puts back.
TEST_F(SaveAfterDamageTest, AClosedPagesTreeWaitsForTheSaveItWasChangedFrom) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  auto first = TXmlFile::CreateFromFile(file, false);
  first->AddChild("a");
  ASSERT_TRUE(first->Save("\t"));
  WriteBytes(file, "<doc>\r\n\t<list />\r\n\t<a");
  {
    test::FileSizeLimit full(16);
    first->AddChild("p");
    ASSERT_FALSE(first->Save("\t"));
    auto second = TXmlFile::CreateFromFile(file, false);
    second->AddChild("q");
    ASSERT_FALSE(second->Save("\t"));
    second.reset();
    WriteBytes(file, "<doc>\r\n\t<li");
    EXPECT_FALSE(FlushPendingSaves().empty());
  }
  EXPECT_TRUE(FlushPendingSaves().empty());
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list /><a /><p /><q /></doc>");
}

// A page whose read of its file is overtaken: while it parses what it read,
// another page writes the file.
class OvertakenRead : public TXmlFile {
 public:
  using TXmlFile::TXmlFile;
  std::function<void()> while_parsing;

  void Changed() override {
    if (IsLoading() && while_parsing) std::exchange(while_parsing, nullptr)();
  }
};

// A read that another page's write overtook does not stand for what the
// file held: when a cut then takes the element that write added, the
// writing page's next save puts it back.
TEST_F(SaveAfterDamageTest, AReadOvertakenByAWriteDoesNotStandForWhatTheFileHeld) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  auto first = TXmlFile::CreateFromFile(file, false);
  first->FindNode("list", false)->AddChildWithText("line", "a");
  ASSERT_TRUE(first->Save("\t"));
  OvertakenRead late("doc");
  late.while_parsing = [&] {
    first->FindNode("list", false)->AddChildWithText("line", "e");
    EXPECT_TRUE(first->Save("\t"));
  };
  ASSERT_TRUE(late.Open(file, false));
  ASSERT_EQ(late.GetSource(), "<doc><list><line>a</line></list></doc>") << "read before the write";
  WriteBytes(file, "<doc>\r\n\t<li");

  first->FindNode("list", false)->AddChildWithText("line", "z");
  ASSERT_TRUE(first->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>a</line><line>e</line><line>z</line></list></doc>");
}

// On a full disk a page on another thread waits with its save; the folder is
// held, and the page removes what it added, saving after each removal. Its
// saves find the file holding their tree already (it never held what they
// added): each removal still goes into the held save, so that the end of
// the hold brings back neither line.
TEST_F(SaveAfterDamageTest, EachRemovalDuringAHoldReachesTheHeldSave) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  std::binary_semaphore held{0};
  std::binary_semaphore done{0};
  {
    test::FileSizeLimit full(16);
    std::thread page([&] {
      auto doc = TXmlFile::CreateFromFile(file, false);
      doc->AddChild("t");
      doc->AddChild("u");
      EXPECT_FALSE(doc->Save("\t"));
      done.release();
      held.acquire();
      for (const char* line : {"u", "t"}) {
        doc->DeleteChildByTag(line);
        EXPECT_TRUE(doc->Save("\t")) << "the file holds the tree already";
      }
    });
    done.acquire();
    HoldSaves(folder_.string(), MergeSavedDocument);
    held.release();
    page.join();
  }
  ReleaseSaves();
  EXPECT_TRUE(FlushPendingSaves().empty());
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(), "<doc><list /></doc>");
}

// A document with two lists of one tag: a page's list holds an item it
// saved, another page's later item makes the file's list differ from it, and
// a cut takes both items. Which of the file's lists the page's list was
// cannot be told, so the cut counts as having taken all of it: the page's
// next save keeps its item.
TEST_F(SaveAfterDamageTest, AnItemOfAListThatCannotBePairedIsKeptWhenACutTookIt) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  {
    auto first = TXmlFile::CreateFromFile(file, false);
    first->FindNode("list", false)->AddChildWithText("line", "a");
    first->AddChild("list")->AddChildWithText("line", "b");
    ASSERT_TRUE(first->Save("\t"));
  }
  auto page = TXmlFile::CreateFromFile(file, false);
  auto other = TXmlFile::CreateFromFile(file, false);
  page->FindNode("list", false)->AddChildWithText("line", "x");
  ASSERT_TRUE(page->Save("\t"));
  page->AddChild("unsaved");
  other->FindNode("list", false)->AddChildWithText("line", "y");
  ASSERT_TRUE(other->Save("\t"));
  WriteBytes(file, "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t\t<li");

  ASSERT_TRUE(page->Save("\t"));
  const std::string saved = ReadBytes(file);
  EXPECT_NE(saved.find(">x<"), std::string::npos) << saved;
}

// On a full disk a page's save onto a cut file whose original cannot be kept
// aside waits in the list as the page's tree; the page then removes what it
// added and saves again, which waits too. Once there is room the removal
// holds: the waiting tree is what the page changed it from.
TEST_F(SaveAfterDamageTest, ARemovalFromATreeThatWaitsAsItIsHolds) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  auto page = TXmlFile::CreateFromFile(file, false);
  WriteBytes(file, "<doc>\r\n\t<list />\r\n\t<mark");
  {
    test::FileSizeLimit full(16);
    page->AddChild("t");
    ASSERT_FALSE(page->Save("\t"));
    page->DeleteChildByTag("t");
    page->AddChild("u");
    ASSERT_FALSE(page->Save("\t"));
  }
  EXPECT_TRUE(FlushPendingSaves().empty());
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(), "<doc><list /><u /></doc>");
}

// On a full disk a page adds an item with children to a list of such items
// in a cut file (in place of the item the list held, or beside the items);
// its save waits. The page closes and opens again with that save; a second
// page opens with it too, adds an element and closes, its tree waiting
// beside the save; the page removes the item. The file is cut again inside
// the list before there is room. The file never held the item, which
// shares nothing with the items it held: the cut cannot have taken it, so
// the removal holds also for the closed page's tree.
TEST_F(SaveAfterDamageTest, AnItemRemovedOnAFullDiskAcrossACloseStaysRemovedAfterASecondCut) {
  const auto add_item = [](TXMLNode& doc, const std::string& name) {
    doc.FindNode("items", true)->AddChild("item")->AddChildWithText("n", name);
  };
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "in place of the item" : "beside the items");
    const std::string file = Path(in_place ? "in_place.xml" : "beside.xml");
    WriteBytes(file, "<doc>\r\n\t<items />\r\n</doc>\r\n");
    auto page = TXmlFile::CreateFromFile(file, false);
    add_item(*page, "a");
    ASSERT_TRUE(page->Save("\t"));
    const std::string whole = ReadBytes(file);
    // Cut inside the item, after its name.
    fs::resize_file(file, whole.find("<n>a</n>") + 8);
    const std::string expected = ReadBytes(file);
    {
      test::FileSizeLimit full(16);
      if (in_place) page->FindNode("items", false)->DeleteChild(0);
      add_item(*page, "x");
      ASSERT_FALSE(page->Save("\t"));
      page.reset();
      page = TXmlFile::CreateFromFile(file, false);
      ASSERT_NE(page->GetSource().find("<n>x</n>"), std::string::npos);
      {
        auto closed = TXmlFile::CreateFromFile(file, false);
        closed->AddChild("p");
        ASSERT_FALSE(closed->Save("\t"));
      }
      TXMLNode* items = page->FindNode("items", false);
      items->DeleteChild(items->Count() - 1);
      ASSERT_FALSE(page->Save("\t"));
      // Cut inside the item's name.
      fs::resize_file(file, whole.find("<n>a</n>") + 5);
    }
    EXPECT_TRUE(FlushPendingSaves().empty());
    const std::string saved = TXmlFile::CreateFromFile(file, false)->GetSource();
    EXPECT_EQ(saved.find("<n>x</n>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<p />"), std::string::npos) << saved;
    page.reset();
    ForgetWholeTexts();
  }
}

// The file was cut; on a full disk a page adds an element (during a sync's
// hold of the folder, or not) and its save waits, as the cut original
// cannot be kept aside. A second page opens with that save, changes the
// file too, and its save waits. The data folder is moved, a symlink left in
// its place, and the first page removes the element. Once there is room the
// removal holds, also where the second page saves last: the cut met again
// through the moved folder is the one met before, which took nothing from
// the second page's base.
TEST_F(SaveAfterDamageTest, ARemovalAfterTheDataFolderMovedHoldsAgainstACutMetBeforeTheMove) {
  struct Case {
    const char* name;
    bool held;
    TXMLNode* (*parent)(TXMLNode& doc);
  };
  const Case cases[] = {
      {"an element added during a sync", true, [](TXMLNode& doc) { return &doc; }},
      {"an option added outside a sync", false,
       [](TXMLNode& doc) { return doc.FindNode("options", true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path data = folder_ / c.name / "data";
    fs::create_directories(data);
    const std::string file = (data / "config.xml").string();
    auto page = TXmlFile::CreateFromFile(file, true);
    page->FindNode("options", true)->AddChildWithText("a", "1");
    page->AddChild("b");
    ASSERT_TRUE(page->Save("\t"));
    fs::resize_file(file, ReadBytes(file).find("<b") + 2);
    std::unique_ptr<TXmlFile> second;
    {
      test::FileSizeLimit full(16);
      if (c.held) HoldSaves(data.string(), {});
      c.parent(*page)->AddChildWithText("added", "v");
      ASSERT_EQ(page->Save("\t"), c.held);
      if (c.held) ReleaseSaves();
      ASSERT_FALSE(FailingSaves().empty());
      second = TXmlFile::CreateFromFile(file, false);
      ASSERT_NE(second->GetSource().find("<added>"), std::string::npos);
      second->AddChild("s");
      ASSERT_FALSE(second->Save("\t"));
      fs::rename(data, folder_ / c.name / "moved");
      fs::create_directory_symlink(folder_ / c.name / "moved", data);
      c.parent(*page)->DeleteChildByTag("added");
      ASSERT_FALSE(page->Save("\t"));
    }
    ASSERT_TRUE(page->Save("\t"));
    ASSERT_TRUE(second->Save("\t"));
    EXPECT_TRUE(FlushPendingSaves().empty());
    const std::string saved = TXmlFile::CreateFromFile(file, false)->GetSource();
    EXPECT_EQ(saved.find("<added>"), std::string::npos) << saved;
    for (const char* kept : {"<a>1</a>", "<b />", "<s />"})
      EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in " << saved;
    page.reset();
    second.reset();
    ForgetWholeTexts();
  }
}

// Another program puts a whole file in place, with a line of its own; a
// page's save finds it and, having nothing to add, writes nothing. When a
// cut then meets the page's next save, the repair brings back the other
// program's line: the file found whole is what the program last knew of it.
TEST_F(SaveAfterDamageTest, AFileFoundWrittenFromOutsideIsWhatALaterCutIsRepairedFrom) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc>\r\n\t<list />\r\n</doc>\r\n");
  auto page = TXmlFile::CreateFromFile(file, false);
  page->FindNode("list", false)->AddChildWithText("line", "a");
  ASSERT_TRUE(page->Save("\t"));
  const fs::path outside = folder_ / "outside.xml";
  WriteBytes(outside,
             "<doc>\r\n\t<list>\r\n\t\t<line>a</line>\r\n\t\t<line>o</line>\r\n"
             "\t</list>\r\n</doc>\r\n");
  fs::rename(outside, file);
  const std::string put = ReadBytes(file);
  ASSERT_TRUE(page->Save("\t"));
  ASSERT_EQ(ReadBytes(file), put) << "nothing to write";
  WriteBytes(file, "<doc>\r\n\t<li");

  page->FindNode("list", false)->AddChildWithText("line", "p");
  ASSERT_TRUE(page->Save("\t"));
  EXPECT_EQ(TXmlFile::CreateFromFile(file, false)->GetSource(),
            "<doc><list><line>a</line><line>o</line><line>p</line></list></doc>");
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// File cut right after the last occurrence of Text.
std::string CutInside(const std::string& file, const std::string& text) {
  const size_t at = file.rfind(text);
  return at == std::string::npos ? file : file.substr(0, at + text.size());
}

// The file as a save writes the document Source.
std::string Formatted(const std::string& source) {
  TXMLNode doc("doc");
  EXPECT_TRUE(doc.SetSource(source)) << source;
  return doc.FormatXml("\t");
}

// The program wrote a file; another program put a whole text of it in place,
// or did not; the file met a damage. What the program knew whole of the file
// comes back only where the damage took it: what the readable part shows
// removed or changed stays so, no element is kept twice or left partial
// beside its whole self, and a read that dropped an element is a damage.
TEST_F(SaveAfterDamageTest, TheMemoryOfAFileTakesBackOnlyWhatTheDamageTook) {
  struct Case {
    const char* name;
    const char* written;  // what the program wrote
    const char* other;    // what another program then put in place; none when null
    // A page reads the file the other program wrote while the program
    // writes another file, then adds "p" and saves after the damage.
    bool page_read_overtaken;
    std::string (*damage)(const std::string& file);
    const char* expected;
  };
  const Case cases[] = {
      {"a newer file removed an item and changed a value before the cut",
       "<doc><name>old</name><list><i>a</i><i>b</i><i>c</i><i>d</i></list></doc>",
       "<doc><name>new</name><list><i>a</i><i>c</i><i>d</i></list></doc>", false,
       [](const std::string& file) { return CutInside(file, "<i>c</i>"); },
       "<doc><name>new</name><list><i>a</i><i>c</i><i>d</i></list></doc>"},
      {"a newer file removed an item after the cut: the memory cannot know it",
       "<doc><list><i>a</i><i>b</i><i>c</i></list></doc>",
       "<doc><list><i>a</i><i>b</i></list></doc>", false,
       [](const std::string& file) { return CutInside(file, "<i>a</i>"); },
       "<doc><list><i>a</i><i>b</i><i>c</i></list></doc>"},
      {"a cut inside a nested value of the program's own file",
       "<doc><clips><clip n=\"1\"><src f=\"x\"><filename>abc</filename></src></clip>"
       "<clip n=\"2\"><src f=\"y\"><filename>def</filename></src></clip></clips></doc>",
       nullptr, false, [](const std::string& file) { return CutInside(file, "<filename>de"); },
       "<doc><clips><clip n=\"1\"><src f=\"x\"><filename>abc</filename></src></clip>"
       "<clip n=\"2\"><src f=\"y\"><filename>def</filename></src></clip></clips></doc>"},
      {"a cut inside a nested value after a newer file changed an earlier item",
       "<doc><clips><clip n=\"1\"><src f=\"x\"><filename>abc</filename></src></clip>"
       "<clip n=\"2\"><src f=\"y\"><filename>def</filename></src></clip></clips></doc>",
       "<doc><clips><clip n=\"1\"><src f=\"x\"><filename>abz</filename></src></clip>"
       "<clip n=\"2\"><src f=\"y\"><filename>def</filename></src></clip></clips></doc>",
       false, [](const std::string& file) { return CutInside(file, "<filename>de"); },
       "<doc><clips><clip n=\"1\"><src f=\"x\"><filename>abz</filename></src></clip>"
       "<clip n=\"2\"><src f=\"y\"><filename>def</filename></src></clip></clips></doc>"},
      {"an element whose name no longer reads is dropped",
       "<doc><list><i>a</i><i>b</i><i>c</i></list></doc>", nullptr, false,
       [](const std::string& file) {
         std::string damaged = file;
         damaged.replace(damaged.find("<i>b</i>"), 8, "<1>b</1>");
         return damaged;
       },
       "<doc><list><i>a</i><i>b</i><i>c</i></list></doc>"},
      {"a read overtaken by a write of another file", "<doc><list><i>a</i></list></doc>",
       "<doc><list><i>a</i><i>y</i></list></doc>", true,
       [](const std::string& file) { return CutInside(file, "<li"); },
       "<doc><list><i>a</i><i>y</i><i>p</i></list></doc>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetWholeTexts();
    const std::string file = Path("doc.xml");
    const std::string other_file = Path("other.xml");
    std::filesystem::remove(file);
    for (const std::string& copy : DamagedCopies(file)) std::filesystem::remove(copy);
    {
      TXmlFile program("doc");
      program.Open(file, false);
      ASSERT_TRUE(program.SetSource(c.written));
      ASSERT_TRUE(program.Save("\t"));
    }
    if (c.other != nullptr) WriteBytes(file, Formatted(c.other));
    std::unique_ptr<OvertakenRead> page;
    if (c.page_read_overtaken) {
      TXmlFile elsewhere("doc");
      elsewhere.Open(other_file, false);
      page = std::make_unique<OvertakenRead>("doc");
      page->while_parsing = [&] {
        elsewhere.AddChildWithText("n", std::to_string(clock_.Now()));
        EXPECT_TRUE(elsewhere.Save("\t"));
      };
      ASSERT_TRUE(page->Open(file, false));
    }
    WriteBytes(file, c.damage(ReadBytes(file)));
    if (page != nullptr) {
      page->FindNode("list", false)->AddChildWithText("i", "p");
      ASSERT_TRUE(page->Save("\t"));
    } else {
      TXmlFile repaired("doc");
      EXPECT_FALSE(OpenRepairing(repaired, file, false, "doc", {}).empty());
      EXPECT_EQ(repaired.GetSource(), c.expected);
    }
    TXmlFile reader("doc");
    ASSERT_TRUE(reader.Open(file, false));
    EXPECT_EQ(reader.GetSource(), c.expected);
  }
}

// A history line the program wrote stays when another program then puts an
// older whole copy of the file in place and a page, whose save meets a full
// disk, saves onto that copy: the save takes the line back as a read does,
// and the disk's room writes it with the page's change.
TEST_F(SaveAfterDamageTest, ASaveOntoAnOlderCopyOfAHistoryKeepsTheLinesWrittenSince) {
  const std::string file = Path("doc.xml");
  const std::string older =
      "<doc><history><D20260101>101010=a</D20260101></history><list><line>x</line></list></doc>";
  WriteBytes(file, older);
  TSyncFile page("doc");
  ASSERT_TRUE(page.Open(file, false));
  {
    TSyncFile writer("doc");
    ASSERT_TRUE(writer.Open(file, false));
    writer.FindNode("history", false)->FindNode("D20260101", false)->AppendToText("\n111111=b");
    ASSERT_TRUE(writer.Save("\t"));
  }
  WriteBytes(file, older);
  {
    test::FileSizeLimit full(16);
    page.FindNode("list", false)->AddChildWithText("line", "y");
    ASSERT_FALSE(page.Save("\t"));
  }
  EXPECT_TRUE(FlushPendingSaves().empty());
  TSyncFile reader("doc");
  ASSERT_TRUE(reader.Open(file, false));
  EXPECT_EQ(reader.FindNode("history", false)->FindNode("D20260101", false)->GetText(),
            "101010=a\n111111=b");
  EXPECT_EQ(reader.FindNode("list", false)->Count(), 2);
}

// Another program puts back an older copy of a history than its first day:
// it holds no day at all, or an empty list of days. A read of it, and a
// save onto it, take back the day's lines the program wrote.
TEST_F(SaveAfterDamageTest, AnOlderCopyFromBeforeTheFirstDayLosesNoLineOfIt) {
  const char* const olders[] = {"<doc><list><line>x</line></list></doc>",
                                "<doc><history /><list><line>x</line></list></doc>"};
  for (const char* older : olders) {
    for (const bool read : {true, false}) {
      SCOPED_TRACE(std::string(read ? "read" : "saved onto") + " of " + older);
      ForgetWholeTexts();
      const std::string file = Path("doc.xml");
      WriteBytes(file, older);
      TXmlFile page("doc");
      ASSERT_TRUE(page.Open(file, false));
      {
        TXmlFile writer("doc");
        ASSERT_TRUE(writer.Open(file, false));
        writer.FindPath("history > D20260101")->SetText("101010=a");
        ASSERT_TRUE(writer.Save("\t"));
      }
      WriteBytes(file, older);
      if (!read) {
        page.FindNode("list", false)->AddChildWithText("line", "y");
        ASSERT_TRUE(page.Save("\t"));
      }
      TXmlFile reader("doc");
      ASSERT_TRUE(reader.Open(file, false));
      EXPECT_EQ(reader.GetPathText("history > D20260101"), "101010=a") << reader.GetSource();
    }
  }
}

// Another program's copy of a history lacks a line the program wrote and
// holds one of its own: the read that takes the first back knows the other
// too, so an older copy put in place next, lacking both, loses neither.
TEST_F(SaveAfterDamageTest, AReadThatTakesLinesBackKnowsTheOtherProgramsLinesItRead) {
  const std::string file = Path("doc.xml");
  WriteBytes(file, "<doc><history><D20260101>101010=a</D20260101></history></doc>");
  {
    TXmlFile writer("doc");
    ASSERT_TRUE(writer.Open(file, false));
    writer.FindNode("history", false)->FindNode("D20260101", false)->AppendToText("\n111111=b");
    ASSERT_TRUE(writer.Save("\t"));
  }
  WriteBytes(file, "<doc><history><D20260101>101010=a\n121212=c</D20260101></history></doc>");
  {
    TXmlFile page("doc");
    ASSERT_TRUE(page.Open(file, false));
    const std::string day =
        page.FindNode("history", false)->FindNode("D20260101", false)->GetText();
    EXPECT_NE(day.find("111111=b"), std::string::npos) << day;
  }
  WriteBytes(file, "<doc><history><D20260101>101010=a</D20260101></history></doc>");
  {
    TXmlFile writer("doc");
    ASSERT_TRUE(writer.Open(file, false));
    writer.FindNode("history", false)->FindNode("D20260101", false)->AppendToText("\n131313=d");
    ASSERT_TRUE(writer.Save("\t"));
  }
  TXmlFile reader("doc");
  ASSERT_TRUE(reader.Open(file, false));
  const std::string day =
      reader.FindNode("history", false)->FindNode("D20260101", false)->GetText();
  for (const char* line : {"101010=a", "111111=b", "121212=c", "131313=d"}) {
    EXPECT_NE(day.find(line), std::string::npos) << line << " in " << day;
  }
}

// A page whose saves cannot be merged meets an older whole copy of a history
// put in place: its tree is put beside the file, and the lines written since
// stay known, so the next read of the file takes them back. Also when the
// page read that very text before the lines were written: the file equal to
// its base again is no file left as the page read it.
TEST_F(SaveAfterDamageTest, ASaveThatCannotMergeOntoAnOlderCopyLeavesItsLinesToTheNextRead) {
  const std::string older =
      "<doc><history><D20260101>101010=a</D20260101></history><list><line>x</line></list></doc>";
  for (const bool page_read_the_older_text : {false, true}) {
    SCOPED_TRACE(page_read_the_older_text ? "the page read the older text"
                                          : "the page read the lines written");
    const std::string file = Path(page_read_the_older_text ? "read_older.xml" : "read_written.xml");
    WriteBytes(file, older);
    TSyncFile page("doc");
    if (page_read_the_older_text) ASSERT_TRUE(page.Open(file, false));
    {
      TSyncFile writer("doc");
      ASSERT_TRUE(writer.Open(file, false));
      writer.FindNode("history", false)->FindNode("D20260101", false)->AppendToText("\n111111=b");
      ASSERT_TRUE(writer.Save("\t"));
    }
    if (!page_read_the_older_text) ASSERT_TRUE(page.Open(file, false));
    page.SetSaveMerge([](const std::string&, TXMLNode&, const std::string&, const std::string&,
                         const TLostPlaces&) { return std::string(); });
    WriteBytes(file, older);
    page.FindNode("list", false)->AddChildWithText("line", "y");
    page.Save("\t");
    TSyncFile reader("doc");
    ASSERT_TRUE(reader.Open(file, false));
    EXPECT_EQ(reader.FindNode("history", false)->FindNode("D20260101", false)->GetText(),
              "101010=a\n111111=b");
  }
}

// Another program puts an older whole copy of a history in place, and the
// file is then cut before any read met that copy: the repair takes back every
// day line the program wrote, also where the readable part shows the
// history read to its end without them.
TEST_F(SaveAfterDamageTest, ARepairOfAnOlderCopyCutShortTakesBackTheDayLinesWrittenSince) {
  const std::string older =
      Formatted("<doc><list><line>i1</line></list><items /><history /></doc>");
  const struct {
    const char* name;
    std::string cut_after;  // the copy is cut right after this text
  } cases[] = {
      {"cut inside the list, the history after the cut", "</line>"},
      {"cut after the empty history", "<history />"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(c.cut_after == "</line>" ? "in_list.xml" : "after_history.xml");
    WriteBytes(file, older);
    {
      TXmlFile writer("doc");
      ASSERT_TRUE(writer.Open(file, false));
      writer.FindNode("history", false)->AddChildWithText("D20230315", "000000=a\n000004=b");
      ASSERT_TRUE(writer.Save("\t"));
    }
    WriteBytes(file, CutInside(older, c.cut_after));
    TXmlFile reader("doc");
    EXPECT_FALSE(OpenRepairing(reader, file, false, "doc", {}).empty());
    const TXMLNode* day = reader.FindNode("history", false)->FindNode("D20230315", false);
    ASSERT_NE(day, nullptr);
    EXPECT_EQ(day->GetText(), "000000=a\n000004=b");
  }
}

// A page read its file whole; a cut took an element, another page read
// what was left and saved; the data folder then moved behind a symlink.
// The first page's save still counts what the cut took as no change of the
// file: the damage met moves with the file, and its element stays. So also
// for a file whose texts are not remembered (one of the program's own),
// whose save waited on a full disk across the move.
TEST_F(SaveAfterDamageTest, ADamageMetBeforeTheFolderMovedTakesNothingFromAPageReadBefore) {
  struct Restore {
    ~Restore() { RememberTextsOnlyIn({}); }
  } restore;
  for (const bool remembered : {true, false}) {
    SCOPED_TRACE(remembered ? "a file of the data folder"
                            : "a file not remembered, its save waiting across the move");
    const fs::path root = folder_ / (remembered ? "remembered" : "not");
    const fs::path data = root / "data";
    fs::create_directories(data);
    RememberTextsOnlyIn(remembered ? std::string() : (folder_ / "elsewhere").string());
    const std::string file = (data / "doc.xml").string();
    WriteBytes(file, "<doc>\r\n\t<a>1</a>\r\n\t<b>2</b>\r\n</doc>\r\n");
    auto before = TXmlFile::CreateFromFile(file, false);
    WriteBytes(file, "<doc>\r\n\t<a>1</a>\r\n\t<b");
    auto after = TXmlFile::CreateFromFile(file, false);
    after->FindNode("a", false)->SetText("5");
    ASSERT_TRUE(after->Save("\t"));
    ASSERT_EQ(ReadBytes(file).find("<b>2</b>"), std::string::npos);
    before->AddChildWithText("c", "3");
    if (!remembered) {
      test::FileSizeLimit full(16);
      ASSERT_FALSE(before->Save("\t"));
    }
    fs::rename(data, root / "moved");
    fs::create_directory_symlink(root / "moved", data);
    ASSERT_TRUE(before->Save("\t"));
    const std::string saved = ReadBytes(file);
    for (const char* kept : {"<a>5</a>", "<b>2</b>", "<c>3</c>"})
      EXPECT_NE(saved.find(kept), std::string::npos) << kept << " in " << saved;
  }
}

// The lists of a document read from Text, each as its tag and the names of
// its items in order of their names ("~" for a deletion marker), joined by
// "; ". The sync record is left out.
std::string ListsOf(const std::string& text) {
  TXMLNode doc("doc");
  if (!doc.SetSource(text)) return "unreadable: " + text;
  std::string lists;
  for (const TXMLNode* list : doc) {
    if (list->Tag() == "sync") continue;
    std::vector<std::string> names;
    for (const TXMLNode* item : *list)
      names.push_back(item->IsTrash() ? "~" : item->GetPathText("name"));
    std::sort(names.begin(), names.end());
    lists += (lists.empty() ? "" : "; ") + list->Tag() + ":";
    for (const std::string& name : names) lists += " " + name;
  }
  return lists;
}

// Two pages hold a synced document with several lists of stamped items with
// children. One page adds an item ("New"); a minute later the other deletes
// one by a marker stamped then: an item of a list, or one it added itself
// ("Own", never in the file). The file is cut from outside, before or after
// a page saved, and the program may know no whole text of it any more (as
// for a file whose texts it does not remember), so that a save merges what
// could be read; at times the file is cut again before the second save. Only
// the deleted item goes: a marker pairs with an item the
// other page added only in a list whose items the cut took, and an item
// deleted after a cut inside it stays deleted against the page that still
// holds it whole, with no part of it left beside.
TEST_F(SaveAfterDamageTest, ADeletionByMarkerTakesOnlyItsItemWhereverACutFell) {
  enum class Order {
    kDeletionThenCut,  // the deleting page saves before the cut, the adding page after it
    kAdditionThenCut,  // the adding page saves before the cut, the deleting page after it
    kCutThenDeletion,  // both save after the cut, the deleting page first
  };
  struct Case {
    const char* name;
    const char* cut_after;  // the file is cut right after the last of this text
    const char* deleted;    // the name of the item deleted; "Own" for the page's own
    const char* added_to;   // the list the pages add "New" (and "Own") to
    Order order;
    bool whole_known;      // the program still knows the file's last whole text
    const char* expected;  // ListsOf the file after both saves
    // Where the file is cut again after the first save made after the cut
    // (none when null): the second save merges with both cuts.
    const char* cut_again = nullptr;
  };
  const Case cases[] = {
      {"the cut took the tail of the last list", "<name>Intro</name>", "Own", "presets",
       Order::kDeletionThenCut, false,
       "presets: New P1 P2 ~; tunings: Drop C Open D; clips: Intro"},
      {"the cut took the tail of the last list, the deletion saved after it", "<name>Intro</name>",
       "Own", "presets", Order::kAdditionThenCut, false,
       "presets: New P1 P2 ~; tunings: Drop C Open D; clips: Intro"},
      {"the cut went into a name in another list", "<name>Dr", "Own", "presets",
       Order::kDeletionThenCut, false,
       "presets: New P1 P2 ~; tunings: Drop C Open D; clips: Intro"},
      {"the cut took another list whole", "<tunings>", "Own", "presets", Order::kAdditionThenCut,
       false, "presets: New P1 P2 ~; tunings: Drop C Open D; clips: Intro"},
      {"the cut went into a nested value of the last list", "<file>int", "Own", "tunings",
       Order::kDeletionThenCut, false,
       "presets: P1 P2; tunings: Drop C New Open D ~; clips: Intro"},
      {"the cut went into the first item of another list", "<strings>D A", "Own", "presets",
       Order::kAdditionThenCut, false,
       "presets: New P1 P2 ~; tunings: Drop C Open D; clips: Intro"},
      {"an item deleted after a cut inside its name", "<name>In", "Intro", "presets",
       Order::kCutThenDeletion, false, "presets: New P1 P2; tunings: Drop C Open D; clips: ~"},
      {"an item deleted after a cut inside its name, the whole text known", "<name>In", "Intro",
       "presets", Order::kCutThenDeletion, true,
       "presets: New P1 P2; tunings: Drop C Open D; clips: ~"},
      {"an item deleted after a cut inside a nested value", "<file>int", "Intro", "clips",
       Order::kCutThenDeletion, false, "presets: P1 P2; tunings: Drop C Open D; clips: New ~"},
      {"an item of two deleted after a cut inside its value", "<strings>C G", "Drop C", "tunings",
       Order::kCutThenDeletion, false, "presets: P1 P2; tunings: New Open D ~; clips: Intro"},
      {"an item of two deleted after a cut, the file cut again in another list",
       "<name>Open D</name>", "Drop C", "presets", Order::kCutThenDeletion, false,
       "presets: New P1 P2; tunings: Open D ~; clips: Intro", "<file>int"},
      {"an item deleted after a cut behind its name", "<name>Open D</name>", "Open D", "presets",
       Order::kCutThenDeletion, false, "presets: New P1 P2; tunings: Drop C ~; clips: Intro"},
  };
  const std::string written =
      "<doc><presets>"
      "<preset tm=\"20220101000000\"><name>P1</name><notes>C E G</notes></preset>"
      "<preset tm=\"20220101000000\"><name>P2</name><notes>D F A</notes></preset>"
      "</presets><tunings>"
      "<tuning tm=\"20220101000000\"><name>Open D</name><strings>D A D F A D</strings></tuning>"
      "<tuning tm=\"20220101000000\"><name>Drop C</name><strings>C G C F A D</strings></tuning>"
      "</tunings><clips>"
      "<clip tm=\"20220101000000\"><name>Intro</name><src><file>intro.wav</file></src></clip>"
      "</clips></doc>";
  // A new item of a list, stamped now, as the program adds one.
  const auto add = [this](TXmlFile& page, const std::string& list, const std::string& name) {
    TXMLNode* item = page.FindNode(list, false)->AddChild(list.substr(0, list.size() - 1));
    item->AddChildWithText("name", name);
    item->AddChildWithText("value", "1");
    item->SetTimeStampDate(clock_.Now());
    return item;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path("doc.sync");
    std::filesystem::remove(file);
    for (const std::string& copy : DamagedCopies(file)) std::filesystem::remove(copy);
    ForgetWholeTexts();
    {
      TSyncFile program("doc");
      program.Open(file, false);
      ASSERT_TRUE(program.SetSource(written));
      ASSERT_TRUE(program.Save("\t"));
    }
    auto adding = TXmlFile::CreateFromFile<TSyncFile>(file, false);
    auto deleting = TXmlFile::CreateFromFile<TSyncFile>(file, false);
    add(*adding, c.added_to, "New");
    clock_.Advance(60000);
    TXMLNode* gone = nullptr;
    if (std::string_view(c.deleted) == "Own") {
      gone = add(*deleting, c.added_to, "Own");
    } else {
      for (const char* list : {"presets", "tunings", "clips"}) {
        for (TXMLNode* item : *deleting->FindNode(list, false)) {
          if (item->GetPathText("name") == c.deleted) gone = item;
        }
      }
    }
    ASSERT_NE(gone, nullptr);
    gone->MarkTrash(true);
    if (c.order == Order::kDeletionThenCut) {
      ASSERT_TRUE(deleting->Save("\t"));
    } else if (c.order == Order::kAdditionThenCut) {
      ASSERT_TRUE(adding->Save("\t"));
    }
    if (!c.whole_known) ForgetWholeTexts();
    const std::string whole = ReadBytes(file);
    const std::string cut = CutInside(whole, c.cut_after);
    ASSERT_NE(cut, whole);
    WriteBytes(file, cut);
    if (c.order != Order::kDeletionThenCut) {
      ASSERT_TRUE(deleting->Save("\t"));
    }
    if (c.cut_again != nullptr) {
      if (!c.whole_known) ForgetWholeTexts();
      const std::string saved = ReadBytes(file);
      ASSERT_NE(CutInside(saved, c.cut_again), saved);
      WriteBytes(file, CutInside(saved, c.cut_again));
    }
    if (c.order != Order::kAdditionThenCut) {
      ASSERT_TRUE(adding->Save("\t"));
    }
    const std::string saved = ReadBytes(file);
    EXPECT_EQ(ListsOf(saved), c.expected) << saved;
  }
}

// A page writes a history and a settings file and closes; then something
// changes a file under the program before it closes, with no save of it
// since. The close puts back what the program last wrote where the change
// took some of it (a cut, an older copy put in place), keeps a damaged
// original aside and tells of it as of any damage; what it did not write,
// or what is gone, it leaves as it is.
TEST_F(SaveAfterDamageTest, TheCloseGivesBackWhatAChangeUnderTheProgramTookOfItsLastWrite) {
  const std::string history_text =
      "<doc>\r\n\t<history>\r\n\t\t<D20230315>000001=a\n000002=b\n000003=c</D20230315>"
      "\r\n\t</history>\r\n</doc>\r\n";
  const std::string older_history =
      "<doc>\r\n\t<history>\r\n\t\t<D20230315>000001=a</D20230315>\r\n\t</history>\r\n</doc>\r\n";
  struct Case {
    const char* name;
    // What the program's page writes, and then what changes it under the
    // program (nothing when null: the file is left alone).
    std::string written;
    std::function<void(const std::string& file)> change;
    // What the file holds after the close, whether a damaged original is
    // kept aside and told, and whether the close wrote the file.
    std::string after;
    bool damage_told;
    bool rewritten;
  };
  const Case cases[] = {
      {"a history cut inside its last line", history_text,
       [&](const std::string& file) {
         WriteBytes(file, history_text.substr(0, history_text.find("000003") + 3));
       },
       history_text, true, true},
      {"a history cut inside its root's start tag", history_text,
       [](const std::string& file) { WriteBytes(file, "<do"); }, history_text, true, true},
      {"an older whole copy of a history put in place", history_text,
       [&](const std::string& file) { WriteBytes(file, older_history); }, history_text, false,
       true},
      {"a newer copy of the settings another program wrote",
       "<doc>\r\n\t<options>\r\n\t\t<size>1</size>\r\n\t</options>\r\n</doc>\r\n",
       [](const std::string& file) {
         WriteBytes(file,
                    "<doc>\r\n\t<options>\r\n\t\t<size>2</size>\r\n\t</options>\r\n</doc>\r\n");
       },
       "<doc>\r\n\t<options>\r\n\t\t<size>2</size>\r\n\t</options>\r\n</doc>\r\n", false, false},
      {"a history deleted from outside", history_text,
       [](const std::string& file) { fs::remove(file); }, "", false, false},
      {"a history the program deleted", history_text,
       [](const std::string& file) { DeleteFileIfExists(file); }, "", false, false},
      {"a history nobody touched", history_text, nullptr, history_text, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ForgetWholeTexts();  // a new start of the program
    const std::string file = Path("doc.xml");
    for (const std::string& copy : DamagedCopies(file)) fs::remove(copy);
    fs::remove(file);
    {
      auto page = TXmlFile::CreateFromFile(file, false);
      ASSERT_TRUE(page->SetSource(c.written));
      ASSERT_TRUE(page->Save("\t"));
    }
    ASSERT_EQ(ReadBytes(file), c.written);
    const test::FileIdentity written = test::IdentityOf(file);
    if (c.change) c.change(file);
    const std::string changed = fs::exists(file) ? ReadBytes(file) : std::string();

    test::NoteCollector told;
    const std::vector<std::string> repaired = RepairFilesChangedSinceWritten();
    EXPECT_EQ(fs::exists(file) ? ReadBytes(file) : std::string(), c.after);
    EXPECT_EQ(repaired.size(), c.rewritten ? 1u : 0u);
    const std::vector<std::string> copies = DamagedCopies(file);
    ASSERT_EQ(copies.size(), c.damage_told ? 1u : 0u);
    ASSERT_EQ(told.notes.size(), c.damage_told ? 1u : 0u);
    if (c.damage_told) {
      EXPECT_EQ(ReadBytes(copies.front()), changed) << "the damaged original is kept as it was";
      EXPECT_EQ(told.notes.front().file, file);
      EXPECT_EQ(told.notes.front().copy, copies.front());
      EXPECT_TRUE(told.notes.front().restored) << "everything the program wrote is back";
    }
    if (!c.change) EXPECT_EQ(test::IdentityOf(file), written) << "not written again";
    EXPECT_TRUE(FailingSaves().empty());
  }
}

}  // namespace
}  // namespace orv
