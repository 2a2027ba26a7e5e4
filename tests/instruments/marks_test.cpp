/*
 * Checks how mark text given to a neck becomes cells on its strings and frets, with names, bends
 * and finger positions beside them. A test sets a text and reads the cells back; later texts
 * replace earlier ones, while named sets are kept together and applied in order. The text is read
 * from left to right, so where a letter stands decides what it affects. The instrument must be
 * loaded before the text is set, since its tuning and frets decide what fits.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>

#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringsMetrics.h"

namespace orv {
namespace {

// These two strings enclose a scale directive in mark text. DirectiveText returns what lies
// between them, without the strings themselves.
const std::string kOpen = "\xC2\xAB";
const std::string kClose = "\xC2\xBB";

// A 22-fret guitar neck tuned E4 B3 G3 D3 A2 E2 (string 3, fret 5 is C).
class MarksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->resize(600, 140);
    neck_ = new TAxe(host_.get());
    neck_->setGeometry(0, 0, 600, 140);
    neck_->LoadInstrument(Guitar(22));
  }

  TOrvInstrument* Guitar(int frets) {
    auto* g = dynamic_cast<TOrvInstrument*>(file_.AddChild("Guitar"));
    g->LoadDefault(frets);
    return g;
  }

  // Builds the banjo from the default guitar and changes only what the tests need: five strings,
  // and a fifth string whose first fret is 5. The caller still has to load it.
  TOrvInstrument* Banjo() {
    TOrvInstrument* banjo = Guitar(22);
    banjo->FindPath("ID")->SetText("Banjo_5");
    banjo->FindPath("Setup > StringCount")->SetAsInteger(5);
    TXMLNode* strings = banjo->GetActiveTuning()->FindNode("Strings", false);
    strings->FindPath("S5 > N1 > MIDI")->SetAsInteger(67);
    strings->FindPath("S5 > Fret0")->SetAsInteger(5);
    return banjo;
  }

  const TMarkCell& Cell(int string_no, int fret) {
    // The pointer is not tested, so callers must ask for a place within the neck's grid.
    return *neck_->Marks().GetCell(string_no, fret);
  }
  std::string Name(int string_no, int fret) {
    return neck_->Marks().GetMarkName(Cell(string_no, fret));
  }
  // Counts over six strings and frets 0 to 22, which fits the guitar loaded in SetUp. Kind 0 is an
  // empty cell.
  int MarkCount() {
    int n = 0;
    for (int s = 1; s <= 6; ++s)
      for (int f = 0; f <= 22; ++f) n += Cell(s, f).Kind != 0 ? 1 : 0;
    return n;
  }

  TOrvInstruments file_;
  std::unique_ptr<QWidget> host_;
  TAxe* neck_ = nullptr;
};

TEST_F(MarksTest, GroupsPlaceShapesColoursLabelsAndAlpha) {
  const TScanColor white = TScanColor::Rgba(255, 255, 255);
  const TScanColor yellow = TScanColor::Rgba(255, 255, 0);
  struct TCase {
    const char* spec;
    int string_no, fret, kind;
    TScanColor color;
    int alpha;
    const char* name;
  };
  // Letters after a position belong to it: A100 behind P3.5 sets its alpha, but in front it
  // changes nothing. O2 behind the position moves the name from C to D and leaves the mark on fret
  // 5. Colour letters depend on case, so DY leaves the mark white. In the hex form the first pair
  // of digits is blue. A bare position gives kind 3, white and alpha 255.
  for (const TCase& c : {
           TCase{"P3.5FcBrDy", 3, 5, 1, yellow, 255, "C"},
           TCase{"P3.5P4.7", 4, 7, 3, white, 255, "A"},
           TCase{"P3.5DY", 3, 5, 3, white, 255, "C"},
           TCase{"P2.3T5.", 2, 3, 3, white, 255, "5"},
           TCase{"P2.3T().", 2, 3, 3, white, 255, ""},
           TCase{"A100P3.5", 3, 5, 3, white, 255, "C"},
           TCase{"P3.5A100", 3, 5, 3, white, 100, "C"},
           TCase{"P1.0", 1, 0, 3, white, 255, "E"},
           TCase{"P3.5Dff0000", 3, 5, 3, TScanColor::Rgba(0, 0, 255), 255, "C"},
           TCase{"O2P3.5", 3, 5, 3, white, 255, "C"},
           TCase{"P3.5O2", 3, 5, 3, white, 255, "D"},
           TCase{"P3.5F.", 3, 5, 8, white, 255, ""},
           TCase{"P3.5F?", 3, 5, 10, white, 255, "?"},
       }) {
    neck_->SetMarks(c.spec);
    const TMarkCell& cell = Cell(c.string_no, c.fret);
    EXPECT_EQ(cell.Kind, c.kind) << c.spec;
    EXPECT_EQ(cell.ColorD, c.color) << c.spec;
    EXPECT_EQ(cell.Alpha, c.alpha) << c.spec;
    EXPECT_EQ(Name(c.string_no, c.fret), c.name) << c.spec;
  }
  neck_->SetMarks("P3.5P4.7");
  EXPECT_EQ(Cell(3, 5).Kind, 3);
  EXPECT_EQ(MarkCount(), 2);
  neck_->SetMarks("P2.3T5.");
  // A written label is stored as naming 1 with the text beside it, which is why the name no longer
  // follows the note.
  EXPECT_EQ(Cell(2, 3).Naming, 1);
  EXPECT_EQ(Cell(2, 3).Label, "5");
  neck_->SetMarks("P2.3EJ");
  EXPECT_EQ(Cell(2, 3).Flags, 3);

  // Positions outside the neck place nothing.
  for (const char* spec : {"P0.3", "P1.99", "P7.1", "3.5"}) {
    neck_->SetMarks(spec);
    EXPECT_EQ(MarkCount(), 0) << spec;
  }
}

TEST_F(MarksTest, NamingSystemsAndSpelling) {
  // String 3: fret 3 is B flat, fret 4 is B.
  neck_->SetMarks("NhbP3.3P3.4");
  EXPECT_EQ(Name(3, 3), "B");
  EXPECT_EQ(Name(3, 4), "H");
  neck_->SetMarks("NhP3.3");
  EXPECT_EQ(Name(3, 3), "A#");
  neck_->SetMarks("NbP3.3");
  EXPECT_EQ(Name(3, 3), "Bb");
  neck_->SetMarks("NdP3.5");
  EXPECT_EQ(Name(3, 5), "Do");
  neck_->SetMarks("N_P3.5");
  EXPECT_EQ(Name(3, 5), "");
}

TEST_F(MarksTest, SetsApplyInStoredOrderAndClearByName) {
  neck_->PutMarks("b", "P1.3Dr");
  neck_->PutMarks("a", "P1.3Dy");
  // Both sets mark the same cell and the one stored later shows.
  EXPECT_EQ(Cell(1, 3).ColorD, TScanColor::Rgba(255, 255, 0));
  // A replaced set keeps its place: "a" still comes after it.
  neck_->PutMarks("b", "P1.3DbP2.2");
  EXPECT_EQ(Cell(1, 3).ColorD, TScanColor::Rgba(255, 255, 0));
  EXPECT_EQ(Cell(2, 2).Kind, 3);
  EXPECT_EQ(neck_->Marks().SetSpec("b"), "P1.3DbP2.2");
  EXPECT_TRUE(neck_->ClearMarks("b", false));
  EXPECT_EQ(Cell(2, 2).Kind, 0);
  // Clearing b leaves this cell alone, because its mark comes from a.
  EXPECT_EQ(Cell(1, 3).Kind, 3);

  // Cells carry seven characters of a set's name.
  neck_->PutMarks("eightchr", "P4.4");
  // The name has eight characters and the cell holds seven of them, so the full name finds no
  // match and the mark stays.
  EXPECT_FALSE(neck_->ClearMarks("eightchr", false));
  EXPECT_EQ(Cell(4, 4).Kind, 3);
  EXPECT_TRUE(neck_->ClearMarks("*", false));
  EXPECT_EQ(MarkCount(), 0);
  EXPECT_EQ(neck_->Marks().SetSpec("a"), "");
  // An empty spec drops the set.
  neck_->PutMarks("c", "P5.5");
  neck_->PutMarks("c", "");
  EXPECT_EQ(MarkCount(), 0);
}

TEST_F(MarksTest, ScaleDirectiveMarksScaleAndChordTones) {
  neck_->SetMarks(kOpen + "S=1,K=0,A=0,T=1,C=R0N4N7" + kClose);
  EXPECT_TRUE(neck_->Marks().ScaleOn());
  EXPECT_EQ(neck_->Marks().DirectiveText(), "S=1,K=0,A=0,T=1,C=R0N4N7");
  struct TCase {
    int string_no, fret;
    TScanColor color;
    int alpha;
    const char* name;
  };
  // The root is red, the other chord tones yellow, and the remaining scale tones white with alpha
  // 150. String 3 at fret 5 is 55 + 5 = 60, the root C; string 2 at fret 3 is 59 + 3 = 62, a D
  // outside the chord.
  for (const TCase& c : {TCase{3, 5, TScanColor::Rgba(255, 0, 0), 255, "C"},
                         TCase{1, 0, TScanColor::Rgba(255, 255, 0), 255, "E"},
                         TCase{3, 0, TScanColor::Rgba(255, 255, 0), 255, "G"},
                         TCase{2, 3, TScanColor::Rgba(255, 255, 255), 150, "D"},
                         TCase{2, 0, TScanColor::Rgba(255, 255, 255), 150, "B"}}) {
    EXPECT_EQ(Cell(c.string_no, c.fret).Kind, 3) << c.name;
    EXPECT_EQ(Cell(c.string_no, c.fret).ColorD, c.color) << c.name;
    EXPECT_EQ(Cell(c.string_no, c.fret).Alpha, c.alpha) << c.name;
    EXPECT_EQ(Name(c.string_no, c.fret), c.name);
  }
  EXPECT_EQ(Cell(1, 2).Kind, 0);  // F sharp
  EXPECT_EQ(Cell(3, 3).Kind, 0);  // B flat
  // A mark written before the scale wins over it.
  neck_->SetMarks("P3.5Db" + kOpen + "S=1,K=0,A=0,T=1,C=R0N4N7" + kClose);
  EXPECT_EQ(Cell(3, 5).ColorD, TScanColor::Rgba(0, 0, 255));

  neck_->SetMarks(kOpen + "S=0" + kClose);
  EXPECT_FALSE(neck_->Marks().ScaleOn());
  neck_->SetMarks("P1.3");
  // Exactly one mark shows that nothing of the scale is left over.
  EXPECT_EQ(MarkCount(), 1);
  // A value that is not a number ends the reading; the scale is on.
  neck_->SetMarks(kOpen + "S=1,K=x,T=1" + kClose);
  EXPECT_TRUE(neck_->Marks().ScaleOn());
  // S=1 was read before the bad value and T=1 never is, so the scale counts as on although no cell
  // is marked.
  EXPECT_EQ(MarkCount(), 0);
}

TEST_F(MarksTest, BendsFingersAndShortStrings) {
  // A bend is written as an amount and a place, string before fret. The mark behind the two bends
  // shows that reading goes on after them.
  neck_->SetMarks("V150@2.5Z@3.7P1.1");
  ASSERT_EQ(neck_->Strings().Bends(2).size(), 1u);
  EXPECT_EQ(neck_->Strings().Bends(2)[0].Amount, 150);
  EXPECT_EQ(neck_->Strings().Bends(3)[0].Fret, 7);
  EXPECT_EQ(Cell(1, 1).Kind, 3);

  neck_->SetMarks("[,E=1,F1S=2,F1F=3,F1P=1]P2.3");
  EXPECT_TRUE(neck_->Fingers().IsVisible());
  EXPECT_EQ(neck_->Fingers().GetFinger(1)->String, 2);
  EXPECT_EQ(neck_->Fingers().GetFinger(1)->Fret, 3);
  // One bend, not two: the 150 from the text before is gone and the pressing finger's 12 has taken
  // its place.
  ASSERT_EQ(neck_->Strings().Bends(2).size(), 1u);
  EXPECT_EQ(neck_->Strings().Bends(2)[0].Amount, 12);

  // A barre presses every string it spans; a bent finger presses harder.
  neck_->SetMarks("[,E=1,F1S=3,F1F=2,F1P=3,F2S=4,F2F=4,F2P=1,F2B=2]");
  for (int s = 1; s <= 3; ++s) {
    ASSERT_EQ(neck_->Strings().Bends(s).size(), 1u) << s;
    EXPECT_EQ(neck_->Strings().Bends(s)[0].Amount, 12);
  }
  ASSERT_EQ(neck_->Strings().Bends(4).size(), 1u);
  // The expected value comes from BendStrength itself, so this checks that the bend is passed on
  // and not the formula.
  EXPECT_EQ(neck_->Strings().Bends(4)[0].Amount, BendStrength(6, 4, 4, 2));
  // No pressing.
  neck_->SetMarks("[,E=1,NP=1,F1S=3,F1F=2,F1P=3]");
  EXPECT_TRUE(neck_->Strings().Bends(3).empty());

  neck_->SetMarks("{note}");
  EXPECT_EQ(neck_->FingerText, "note");

  neck_->LoadInstrument(Banjo());
  neck_->SetMarks("P5.3P5.7P4.3");
  // Fret 3 lies before the fifth string's first fret, while the same fret on string 4 takes its
  // mark.
  EXPECT_EQ(Cell(5, 3).Kind, 0);
  EXPECT_EQ(Cell(5, 7).Kind, 3);
  EXPECT_EQ(Cell(4, 3).Kind, 3);
  neck_->SetMarks(kOpen + "S=1,K=0,A=0,T=1,C=R0N4N7" + kClose);
  // Any five frets in a row contain tones of this scale, so the empty cells come from the string's
  // first fret.
  for (int f = 0; f < 5; ++f) EXPECT_EQ(Cell(5, f).Kind, 0) << f;
}

}  // namespace
}  // namespace orv
