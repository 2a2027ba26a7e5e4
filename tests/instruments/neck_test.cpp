/*
 * Checks the neck's numbers and state rather than its pixels: fret and string positions, hit
 * tests, the limits applied at load, the switch to a keyboard view, and marks and bends. The
 * fixture shows a 600 x 140 neck, and the coordinates in the tests hold for that size alone. A
 * test mostly loads an instrument and calls UpdateGeometry before it asks for positions. The last
 * test works on single parts and needs no fixture.
 */
#include <gtest/gtest.h>

#include <QWidget>
#include <memory>
#include <string>

#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/StringsMetrics.h"
#include "instruments/VirtualKeyboard.h"

namespace orv {
namespace {

// The host owns neck_, which is only a borrowed pointer. file_ is declared before host_, so the
// neck is destroyed before the instruments it was loaded with.
class NeckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<QWidget>();
    host_->resize(600, 140);
    neck_ = new TAxe(host_.get());
    neck_->setGeometry(0, 0, 600, 140);
    host_->show();
  }

  TOrvInstrument* Guitar(int frets) {
    auto* g = dynamic_cast<TOrvInstrument*>(file_.AddChild("Guitar"));
    g->LoadDefault(frets);
    return g;
  }

  TOrvInstruments file_;
  std::unique_ptr<QWidget> host_;
  TAxe* neck_ = nullptr;
};

TEST_F(NeckTest, FretLinesFollowTheWidthAndTheView) {
  neck_->LoadInstrument(Guitar(22));
  neck_->UpdateGeometry();
  EXPECT_EQ(neck_->FretX(22), 590);
  // The twelfth fret is not halfway: fret spacing shrinks towards the body, so the first twelve
  // frets take 368 of the 566 pixels between nut and last fret.
  EXPECT_EQ(neck_->FretX(12), 392);
  EXPECT_EQ(neck_->FretX(0), 24);
  EXPECT_EQ(neck_->CellX(0), 12);
  EXPECT_EQ(neck_->NoteX(3), neck_->CellX(3));
  EXPECT_EQ(neck_->BackBuffer.size(), QSize(600, 140));
  EXPECT_EQ(neck_->BoardHeight, 140 - 24 - 10 - 10);
  const int top_y = neck_->GetStringY(1, 0);
  EXPECT_LT(top_y, neck_->GetStringY(6, 0));
  EXPECT_EQ(neck_->Marks().CellPoint(1, 3), QPoint(neck_->NoteX(3), neck_->GetStringY(1, 3)));

  // View 1 mirrors the neck both ways: a fret at x moves to 600 - x, so fret 12 goes from 392 to
  // 208, and string 1 comes to lie below string 6.
  neck_->SetView(1);
  neck_->UpdateGeometry();
  EXPECT_EQ(neck_->FretX(22), 600 - 590);
  EXPECT_EQ(neck_->FretX(12), 600 - 392);
  EXPECT_GT(neck_->GetStringY(1, 0), neck_->GetStringY(6, 0));
  EXPECT_EQ(neck_->LastParams, neck_->Params);
  // View 4 belongs to keyboard instruments. A neck with strings refuses it and keeps view 1.
  neck_->SetView(4);
  EXPECT_EQ(neck_->GetView(), 1);
  // Handedness and side are both held in the one view number: from 1 the left-handed switch leads
  // to 3, and turning the front away leads on to 2.
  neck_->SetLeftHanded(true);
  EXPECT_EQ(neck_->GetView(), 3);
  neck_->SetFrontView(false);
  EXPECT_EQ(neck_->GetView(), 2);
}

TEST_F(NeckTest, HitTestMapsPointsToStringsAndFrets) {
  neck_->LoadInstrument(Guitar(22));
  neck_->UpdateGeometry();
  const int y1 = neck_->GetStringY(1, 5);
  // Column 5 lies left of the nut at 24 and counts as the open string, fret 0.
  EXPECT_EQ(neck_->HitTest(5, y1).Fret, 0);
  EXPECT_EQ(neck_->HitTest(5, y1).String, 1);
  const TAxeHit at5 = neck_->HitTest(neck_->NoteX(5), neck_->GetStringY(4, 5));
  EXPECT_EQ(at5.Fret, 5);
  EXPECT_EQ(at5.String, 4);
  EXPECT_EQ(neck_->GetNoteAt(at5.String, at5.Fret), 50 + 5);
  // The last fret is at 590, so 595 is past the board. The string is then dropped as well,
  // although y1 is right on string 1.
  const TAxeHit past = neck_->HitTest(595, y1);
  EXPECT_EQ(past.Fret, -1);
  EXPECT_EQ(past.String, -1);
  EXPECT_EQ(neck_->HitTest(neck_->NoteX(5), 1).String, -1);
  // Strings outside the neck and frets outside the accepted set.
  EXPECT_EQ(neck_->GetStringY(0, 0), neck_->GetStringY(1, 0) - 20);
  EXPECT_EQ(neck_->GetStringY(7, 0), neck_->GetStringY(6, 0) + 20);
  // Fret numbers that are not accepted, too high or negative, are answered as if fret 0 had been
  // asked for.
  EXPECT_EQ(neck_->GetStringY(2, 40), neck_->GetStringY(2, 0));
  EXPECT_EQ(neck_->GetStringY(2, -7), neck_->GetStringY(2, 0));
}

TEST_F(NeckTest, BanjoFifthStringStartsAtFretFive) {
  TOrvInstrument* banjo = Guitar(22);
  banjo->FindPath("ID")->SetText("Banjo_5");
  banjo->FindPath("Setup > StringCount")->SetAsInteger(5);
  TXMLNode* strings = banjo->GetActiveTuning()->FindNode("Strings", false);
  strings->FindPath("S5 > N1 > MIDI")->SetAsInteger(67);
  strings->FindPath("S5 > Fret0")->SetAsInteger(5);
  neck_->LoadInstrument(banjo);
  neck_->UpdateGeometry();
  EXPECT_TRUE(neck_->Banjo5);
  // Below its first fret the short string does not exist, so there is neither a note nor a hit.
  // From there on frets still count from the nut: fret 7 gives 67 + 7 = 74, not 67 + 2.
  EXPECT_EQ(neck_->GetNoteAt(5, 3), 0);
  EXPECT_EQ(neck_->GetNoteAt(5, 7), 67 + 7);
  EXPECT_EQ(neck_->HitTest(neck_->NoteX(3), neck_->GetStringY(5, 3)).String, -1);
  EXPECT_EQ(neck_->HitTest(neck_->NoteX(7), neck_->GetStringY(5, 7)).String, 5);
  // This is the open fourth string. The fifth was raised to 67, and the sixth is not on a neck
  // with five strings.
  EXPECT_EQ(neck_->GetLowestShownNote(), 50);
}

TEST_F(NeckTest, KeyboardInstrumentIsHandedToTheKeyboardView) {
  auto* keys = dynamic_cast<TOrvInstrument*>(file_.AddChild("Keys"));
  keys->FindPath("Setup > Type")->SetText("Keyboard");
  keys->FindPath("Tunings > Tuning > MidiMin")->SetAsInteger(21);
  keys->FindPath("Tunings > Tuning > MidiMax")->SetAsInteger(108);
  neck_->LoadInstrument(keys);
  ASSERT_NE(neck_->Keyboard(), nullptr);
  EXPECT_EQ(neck_->LinkedView, neck_->Keyboard());
  // A keyboard is treated as one string whose fret numbers are the MIDI notes themselves. The fret
  // count is therefore the highest note, and note 10, below the minimum of 21, gives 0.
  EXPECT_EQ(neck_->GetStringCount(), 1);
  EXPECT_EQ(neck_->GetFretCount(), 108);
  EXPECT_EQ(neck_->GetView(), 4);
  EXPECT_EQ(neck_->GetNoteAt(1, 60), 60);
  EXPECT_EQ(neck_->GetNoteAt(1, 10), 0);

  // A wind instrument takes its range from the tuning.
  auto* flute = dynamic_cast<TOrvInstrument*>(file_.AddChild("Flute"));
  flute->FindPath("Setup > Type")->SetText("Wind");
  flute->FindPath("Tunings > Tuning > MidiMin")->SetAsInteger(15);
  flute->FindPath("Tunings > Tuning > MidiMax")->SetAsInteger(84);
  flute->FindPath("Tunings > Tuning > Offset")->SetAsInteger(-2);
  neck_->LoadInstrument(flute);
  // The low bound is raised from 15 to 21, while the high bound of 84 is taken as it is.
  EXPECT_EQ(neck_->Keyboard()->LowBound(), 21);
  EXPECT_EQ(neck_->Keyboard()->HighBound(), 84);
  EXPECT_EQ(neck_->Keyboard()->Offset, -2);

  // Going back to a stringed instrument must remove both the keyboard and the link to it.
  neck_->LoadInstrument(Guitar(19));
  EXPECT_EQ(neck_->Keyboard(), nullptr);
  EXPECT_EQ(neck_->LinkedView, nullptr);
}

// A neck takes 1 to 12 strings and 1 to 24 frets. So 13 strings become 12 and 40 frets become 24,
// while a zero in either place becomes 1.
TEST_F(NeckTest, CountsOutsideTheNeckAreClampedAtLoad) {
  struct TCase {
    int strings, frets, want_strings, want_frets;
  };
  for (const TCase& c :
       {TCase{13, 22, 12, 22}, TCase{6, 0, 6, 1}, TCase{6, 40, 6, 24}, TCase{0, 19, 1, 19}}) {
    TOrvInstrument* g = Guitar(c.frets);
    g->FindPath("Setup > StringCount")->SetAsInteger(c.strings);
    neck_->LoadInstrument(g);
    neck_->UpdateGeometry();
    EXPECT_EQ(neck_->GetStringCount(), c.want_strings);
    EXPECT_EQ(neck_->GetFretCount(), c.want_frets);
    EXPECT_EQ(g->GetStringCount(), c.strings);  // the document keeps what it says
    EXPECT_EQ(neck_->Strings().Count(), c.want_strings);
    // Nothing is expected of these two calls except that they get through with the clamped counts.
    neck_->HitTest(300, 70);
    neck_->grab();
  }
  // No tuning at all: open notes 0.
  auto* bare = dynamic_cast<TOrvInstrument*>(file_.AddChild("Bare"));
  bare->FindPath("Setup > Type")->SetText("Fretboard");
  bare->FindPath("Setup > StringCount")->SetAsInteger(4);
  bare->FindPath("Setup > FretCount")->SetAsInteger(12);
  neck_->LoadInstrument(bare);
  neck_->UpdateGeometry();
  EXPECT_EQ(neck_->GetNoteAt(2, 3), 3);
  EXPECT_EQ(neck_->HitTest(neck_->NoteX(2), neck_->GetStringY(2, 2)).String, 2);
}

TEST_F(NeckTest, MarksAndBends) {
  EXPECT_FALSE(neck_->ClearMarks("", false));
  EXPECT_EQ(neck_->RepaintRequests(), 0);

  neck_->LoadInstrument(Guitar(19));
  neck_->PutMarks("a", "P1.3");
  const int before = neck_->RepaintRequests();
  // The result tells whether anything was removed. The second argument, when true, holds back the
  // repaint, so the request count stays the same.
  EXPECT_TRUE(neck_->ClearMarks("a", true));
  EXPECT_EQ(neck_->RepaintRequests(), before);
  EXPECT_FALSE(neck_->ClearMarks("a", false));
  // Finger text counts as something to clear even when no marks are left, and clearing it asks for
  // one repaint.
  neck_->FingerText = "{1}";
  EXPECT_TRUE(neck_->ClearMarks("", false));
  EXPECT_EQ(neck_->RepaintRequests(), before + 1);

  // In this token 150 is the amount and 2 the string. The three bad tokens after it must leave the
  // lists alone, and a Z token carries no amount and gets 12.
  neck_->ApplyBendToken("B150@2.05");
  neck_->ApplyBendToken("B400@2.05");  // amount out of range
  neck_->ApplyBendToken("B50@9.05");   // no string 9
  neck_->ApplyBendToken("Bx@2.05");
  neck_->ApplyBendToken("Z@3.07");
  ASSERT_EQ(neck_->Strings().Bends(2).size(), 1u);
  EXPECT_EQ(neck_->Strings().Bends(2)[0].Amount, 150);
  ASSERT_EQ(neck_->Strings().Bends(3).size(), 1u);
  EXPECT_EQ(neck_->Strings().Bends(3)[0].Amount, 12);
  EXPECT_EQ(neck_->Params.Bends, neck_->Strings().BendsText());
  // Clearing bends alone is no change.
  EXPECT_FALSE(neck_->ClearMarks("", false));
  EXPECT_TRUE(neck_->Strings().Bends(2).empty());
}

// Steel gauges start at 0 and stop at 6, so S9 gives 6. Nylon adds 7, so N2 gives 9. Wound adds
// 11, so w5 gives 16, but WOUND14 stops at 21. Letter case does not matter, and an empty or
// unknown text gives 2.
TEST(NeckParts, GaugesBendListsAndNames) {
  struct TCase {
    const char* text;
    int index;
  };
  for (const TCase& c :
       {TCase{"STEEL3", 3}, TCase{"N2", 9}, TCase{"w5", 16}, TCase{"WOUND14", 21}, TCase{"", 2},
        TCase{"STEEL6", 6}, TCase{"S9", 6}, TCase{"NYLON", 8}, TCase{"Gut", 2}})
    EXPECT_EQ(ParseStringGauge(c.text), c.index) << c.text;

  TStringsMetrics metrics;
  // String 13 is one past the highest and must do no harm. String 1 is offered five bends and
  // keeps three, the first still with its amount of 50 although fret 5 is given again.
  metrics.AddBend(13, 5, 50);
  metrics.AddBend(1, 5, 50);
  metrics.AddBend(1, 5, 30);
  metrics.AddBend(1, 7, 10);
  metrics.AddBend(1, 9, 10);
  metrics.AddBend(1, 11, 10);
  ASSERT_EQ(metrics.Bends(1).size(), 3u);
  EXPECT_EQ(metrics.Bends(1)[0].Amount, 50);

  TAxe a;
  TAxe b;
  const QString name_a = a.objectName();
  EXPECT_TRUE(name_a.startsWith("Axe__"));
  EXPECT_TRUE(b.objectName().startsWith("Axe__"));
  EXPECT_NE(name_a, b.objectName());
  EXPECT_EQ(a.BackBuffer.format(), QImage::Format_ARGB32);
  // The skin that a new neck starts with counts as dark, before any instrument is loaded.
  EXPECT_TRUE(a.IsDarkWood());
  a.SkinName = "Maple02";
  EXPECT_FALSE(a.IsDarkWood());
}

}  // namespace
}  // namespace orv
