/*
 * Drives the speed profile through the admin, the way links and keys do, and checks what is
 * stored, charted and reported. A run needs a chosen class first; then the tempo climbs from 30,
 * the first mark fixes the clean speed and the second mark, or the top tempo, ends the run and
 * stores "M<clean>,<maximum>". Stored values are read back from the profile, its chart node, its
 * history lines and the files on disk. The last part feeds demo pages through the string tables
 * and checks when their rows are used and when built-in rows take their place.
 */
#include "speedcourse/KvaProfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/StringPages.h"
#include "tests/speedcourse/pages/KvaAdminTestSupport.h"

namespace orv::test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The search resumes one character after each hit, so overlapping hits would count too. The part
// must not be empty.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Every file under Folder, read whole.
std::string FolderText(const std::filesystem::path& folder) {
  // The order in which the files are joined is unspecified, so callers may only search the text
  // for a part. A missing folder gives an empty text.
  std::string text;
  if (!std::filesystem::exists(folder)) return text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) text += ReadBytes(entry.path());
  return text;
}

class KvaProfileTest : public KvaAdminTest {
 protected:
  void SetUp() override {
    KvaAdminTest::SetUp();
    admin->SetActiveView(kvaViewProfile);
    profile = admin->GetProfile();
  }
  // An ASSERT in a helper returns from the helper only; the test that called it runs on.
  void Choose(int cls) {
    ASSERT_TRUE(admin->HandleLink("kva:profile_ready=" + std::to_string(cls)));
  }
  int Tempo() const { return admin->SpeedPlan->MetronomeTempo; }
  // Raises until the tempo is at least the wanted one. A raise that is refused ends the loop
  // through the ASSERT.
  void SpaceUntil(int tempo) {
    while (Tempo() < tempo) ASSERT_TRUE(admin->ProfileStartOrRaise());
  }
  std::string Report() {
    std::vector<std::string> lines;
    profile->WriteReport(lines, 0);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }

  TKvaProfile* profile = nullptr;
};

TEST_F(KvaProfileTest, ClassOneLoadsSixteenStepsWithTheHandOfTheFirstNote) {
  Choose(1);
  EXPECT_EQ(profile->ChosenClass, 1);
  EXPECT_EQ(KvaTune->TuneID, 2010);
  ASSERT_EQ(KvaTune->Notes.size(), 16u);
  const TNoteRec& first = KvaTune->Notes[0];
  EXPECT_EQ(first.String, 5);
  EXPECT_EQ(first.Fret, 3);
  // The first finger is on string 5, fret 3, the place of the note itself, and is the only one
  // with P=1.
  EXPECT_EQ(first.Hand,
            "[FV=2,F1S=5,F1F=3,F1P=1,F2S=4,F2F=4,F2P=0,F3S=4,F3F=5,F3P=0,F4S=4,F4F=6,F4P=0,E=1]");
  EXPECT_EQ(KvaTune->Notes[1].Note, 1) << "a hold";
  EXPECT_EQ(TKvaProfile::BuildHandBracket("-"), "-");
  // In "1-5 @2" finger 2 takes string 1, fret 5 and gets P=1. The other fingers take one fret each
  // around it, from 4 to 7. The bracket is appended to the text, while "-" above comes back
  // unchanged.
  EXPECT_EQ(TKvaProfile::BuildHandBracket("1-5 @2"),
            "1-5 @2 [FV=2,F1S=1,F1F=4,F1P=0,F2S=1,F2F=5,F2P=1,F3S=1,F3F=6,F3P=0,F4S=1,F4F=7,F4P=0,"
            "E=1]");
  Choose(6);
  EXPECT_GE(KvaTune->TuneID, 10001) << "a random phrase under its own number";
  EXPECT_EQ(KvaTune->NoteCount, 16);
}

TEST_F(KvaProfileTest, EnterMarksTheCleanThenTheMaximumSpeed) {
  admin->SpeedPlan->Loops = 3;  // the learner's loops do not end a measuring run
  Choose(3);
  ASSERT_TRUE(admin->ProfileStartOrRaise());
  EXPECT_TRUE(profile->RunActive);
  EXPECT_EQ(Tempo(), 30);
  EXPECT_TRUE(admin->Player->IsPlaying());
  // The raises have to hit 60 exactly, as the mark takes the current tempo for the clean speed.
  SpaceUntil(60);
  ASSERT_TRUE(admin->ProfileMark());
  EXPECT_EQ(profile->CleanSpeed, 60);
  EXPECT_EQ(Tempo(), 65) << "the tempo rises right after the first mark";
  EXPECT_TRUE(Has(Report(), "If you cannot play along any more, press [ENTER]"));
  SpaceUntil(90);
  ASSERT_TRUE(admin->ProfileMark());
  EXPECT_FALSE(profile->RunActive);
  EXPECT_FALSE(admin->Player->IsPlaying());
  EXPECT_EQ(profile->GetStoredProfile(3), "M60,90");
  ASSERT_GT(profile->GetLineCount(), 0);
  // The history line ends with the class number and the stored value, here class 3 and M60,90.
  const std::string last = profile->Lines[profile->GetLineCount() - 1];
  EXPECT_TRUE(last.ends_with("=P3M60,90")) << last;
  // The files are read while the admin is still open, so the value cannot have waited for a save
  // at closing.
  EXPECT_TRUE(Has(FolderText(Path("history/")), "P3M60,90")) << "written at once";
}

// A run that reaches 200 ends by itself and stores 200 as the maximum. Without a mark 200 is the
// clean speed as well; with a mark at 100 the clean speed stays 100.
TEST_F(KvaProfileTest, SpaceAtTheTopTempoEndsTheRun) {
  struct {
    int clean;  // 0: not marked
    const char* stored;
  } const cases[] = {{0, "M200,200"}, {100, "M100,200"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Choose(2);
    ASSERT_TRUE(admin->ProfileStartOrRaise());
    if (c.clean > 0) {
      admin->SpeedPlan->MetronomeTempo = c.clean;
      ASSERT_TRUE(admin->ProfileMark());
    }
    // Setting the tempo directly saves the many raises in between. The next raise from 195 reaches
    // 200, the top.
    admin->SpeedPlan->MetronomeTempo = 195;
    ASSERT_TRUE(admin->ProfileStartOrRaise());
    EXPECT_FALSE(profile->RunActive);
    EXPECT_EQ(profile->GetStoredProfile(2), c.stored);
  }
}

TEST_F(KvaProfileTest, ChartKeepsOneEntryPerDayAndOnlyClassesOneToFive) {
  profile->StoreProfile(3, 60, 90);
  // One minute later is still day 45000, so 65,95 replaces 60,90 as that day's entry; the full day
  // added below starts entry 45001.
  clock.Advance(60 * 1000);
  profile->StoreProfile(3, 65, 95);
  clock.Advance(24LL * 3600 * 1000);
  profile->StoreProfile(3, 70, 100);
  profile->StoreProfile(6, 55, 66);
  profile->StoreProfile(1, 20, 40);  // below 30: not stored
  profile->StoreProfile(1, 50, 40);  // maximum below clean: not stored
  // Called for its effect on the chart, which is read next; the returned value is not needed.
  profile->GetCurrentProfile();
  TXMLNode* chart = profile->GetChartNode();
  EXPECT_EQ(chart->GetPathText("C3"), "@45000,65,95,@45001,70,100");
  std::string all;
  for (int i = 1; i <= 5; ++i) all += chart->GetPathText("C" + std::to_string(i));
  EXPECT_FALSE(Has(all, "55,66"));
  EXPECT_EQ(chart->GetPathText("C1"), "");
  EXPECT_EQ(chart->GetPathText("~current>C3"), "M70,100");
  EXPECT_EQ(chart->GetAttr("id"), std::to_string(profile->GetLineCount()));
  // Starting at -1 shows that the first bad text really sets both outputs to 0. The sum also
  // catches half a result: "M60," must not leave 60 in the clean speed.
  int clean = -1, max = -1;
  for (const char* bad : {"", "60,90", "M,90", "M60,", "Mx,y"}) {
    TKvaProfile::ParseProfileValue(bad, clean, max);
    EXPECT_EQ(clean + max, 0) << bad;
  }
}

// Back goes one level at a time: from a run to its class, from the class to the overview, and from
// there it returns false.
TEST_F(KvaProfileTest, BackReportAndFingeringLine) {
  EXPECT_FALSE(profile->Back()) << "neither run nor class";
  const std::string overview = Report();
  EXPECT_EQ(CountOf(overview, "<a "), 5);
  EXPECT_EQ(CountOf(overview, "</a>"), 5);
  // The class name is checked on both sides of the picture, before it here and after it in the
  // next check.
  EXPECT_TRUE(Has(overview, "<a href=\"kva:profile_ready=3\">Chromatic<br><img "));
  EXPECT_TRUE(Has(overview, "<br>Chromatic</a>\n</td>"));
  Choose(1);
  ASSERT_TRUE(admin->ProfileStartOrRaise());
  const std::string running = Report();
  EXPECT_EQ(CountOf(running, "<a "), CountOf(running, "</a>"));
  // The 30 in the picture's name is the tempo a run starts at.
  EXPECT_TRUE(Has(running, "paint:kva.profile_run=0,30,nocache"));
  EXPECT_TRUE(Has(running, "Current speed: ")) << running;
  ASSERT_TRUE(admin->HandleLink("kva:toggle_profile_fingering"));
  EXPECT_TRUE(Has(Report(), "<a href=\"kva:toggle_profile_fingering\">No</a>"));
  // The first Back ends the run but keeps class 1 chosen, so the report offers START again. The
  // second one gives up the class.
  EXPECT_TRUE(profile->Back());
  EXPECT_FALSE(profile->RunActive);
  EXPECT_EQ(profile->ChosenClass, 1);
  EXPECT_TRUE(Has(Report(), "<a href=\"kva:profile_run\">START</a> (SPACE)"));
  EXPECT_TRUE(profile->Back());
  EXPECT_TRUE(profile->NoProfileChosen());
}

// ---- demo profiles ----

class KvaDemoTest : public KvaProfileTest {
 protected:
  // The strings come up before the base fixture and go down after it, so they exist during the
  // whole of its SetUp and TearDown.
  void SetUp() override {
    InitAppStrings(nullptr, nullptr, "", "en", 0);
    KvaProfileTest::SetUp();
  }
  void TearDown() override {
    KvaProfileTest::TearDown();
    FreeAppStrings();
  }
  // A course book whose pages hold the given demo blocks.
  void Book(const std::vector<std::pair<std::string, std::string>>& pages) {
    // Page number n and its paragraph both refer to string n: the first page gets t="1" and its
    // block becomes <s1>. Names and blocks go into the XML unescaped, so they must not contain
    // markup characters.
    std::string xml = "<kva_course content=\"pages\"><pages>";
    std::string strings;
    int n = 0;
    for (const auto& [name, block] : pages) {
      ++n;
      xml += "<page id=\"" + name + "\" t=\"" + std::to_string(n) + "\"><ps><p t=\"" +
             std::to_string(n) + "\" f=\"nopara\"/></ps></page>";
      strings += "<s" + std::to_string(n) + ">" + block + "</s" + std::to_string(n) + ">";
    }
    xml += "</pages><strings><eng>" + strings + "</eng></strings></kva_course>";
    GlobalStrings.load()->AddTable(TXMLNode::CreateFromXml(xml));
  }
};

TEST_F(KvaDemoTest, UnusablePagesFallBackToTheBuiltInRows) {
  // The row of demo1 has ten values where the accepted row of demo3 has eleven. The row of demo2
  // has eleven, but the last is no number. The row of demo3 also shows that spaces after the
  // commas do no harm.
  Book({{"demo1", "DEMO.BEGIN\n43000\n0,70,15,10,10,0,10,10,15,15\nDEMO.END"},
        {"demo2", "DEMO.BEGIN\n43000\n0,70,15,10,10,0,10,10,15,15,x\nDEMO.END"},
        {"demo3", "DEMO.BEGIN\n43000\n0, 60, 10, 10, 10, 0, 10, 10, 15, 15, 30\nDEMO.END"},
        {"demo4", "Some text\nDEMO.BEGIN\n43000\nDEMO.END"},
        {"demo5", "DEMO.BEGIN\n0,60,10,10,10,0,10,10,15,15,30\nDEMO.END"}});
  TXMLNode* one = profile->LoadDemoProfiles("demo1");
  EXPECT_EQ(one->GetAttr("demo"), "1");
  // The date 43879 is from the built-in rows; the page's own base date is 43000.
  EXPECT_TRUE(one->GetPathText("C1").starts_with("43879,105,135,")) << one->GetPathText("C1");
  EXPECT_TRUE(one->GetPathText("C5").starts_with("43879,70,85,"));
  EXPECT_TRUE(profile->LoadDemoProfiles("demo2")->GetPathText("C1").starts_with("43056,"))
      << "a value that is no number";
  TXMLNode* three = profile->LoadDemoProfiles("demo3");
  // The row's 60 becomes the clean speed of class 5, under the base date 43000.
  EXPECT_EQ(three->GetPathText("C5"), "43000,60,70") << "the page's own row";
  EXPECT_EQ(three->GetPathText("C1"), "43000,95,125");
  // A block with a base date but no rows gives an empty node that is still marked as a demo.
  TXMLNode* four = profile->LoadDemoProfiles("demo4");
  EXPECT_EQ(four->Count(), 0) << "a base date without rows";
  EXPECT_EQ(four->GetAttr("demo"), "1");
  EXPECT_EQ(profile->LoadDemoProfiles("demo5")->Count(), 0) << "no base date, no built-in rows";
  EXPECT_EQ(profile->LoadDemoProfiles("none")->Count(), 0);
}

}  // namespace
}  // namespace orv::test
