// The clip editor's hints and help in the learner's language and at the
// learner's text size, whole inside the editor.

#include <QFont>
#include <QTest>

#include "foundation/AppStrings.h"
#include "foundation/StringData.h"
#include "tests/sound/pages/ClipEditorFixture.h"

namespace orv {
namespace {

namespace ca = clip_actions;

// The catalogue in German for the length of a test.
class GermanCatalogue {
 public:
  GermanCatalogue() {
    FreeAppStrings();
    RegisterUIWords();
    RegisterCatalogStrings();
    InitAppStrings(nullptr, {}, "", "en,de", 0);
    SetLanguage("deu");
  }
  ~GermanCatalogue() { FreeAppStrings(); }
};

class ClipHintsTest : public test::ClipEditorTest {
 protected:
  // The editor at the learner's text size, as the page's font walk leaves it
  // and painted: its header and tracks stand where that size puts them.
  void UseTextSize(int points) {
    QFont font = editor_->font();
    font.setPointSize(points);
    editor_->setFont(font);
    Grab();
  }
  // Rests the pointer on a point and paints; answers the hint boxes drawn.
  std::vector<TBassClipEditor::TDrawnHint> HintsAt(QPoint point) {
    QTest::mouseMove(editor_, point);
    Grab();
    return editor_->DrawnHints();
  }
  void ExpectInsideEditor(const QRect& box, const std::string& what) {
    EXPECT_TRUE(editor_->rect().contains(box))
        << what << " at " << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
  }
};

TEST_F(ClipHintsTest, EachButtonsHintIsInTheLearnersLanguageAtTheLearnersSize) {
  GermanCatalogue german;
  window_->resize(1000, 400);
  editor_->resize(1000, 250);
  editor_->SetShowZoom(true);
  ShowClip(/*simple=*/true);
  const std::pair<int, const char*> hints[] = {
      {ca::kPlayWhole, "Die ganze Spur abspielen"},
      {ca::kPlayRange, "Die Auswahl abspielen"},
      {ca::kPlayLoop, "Die Auswahl in einer Schleife abspielen"},
      {ca::kSpeedCurve, "Die Auswahl mit dem Tempokurven-Trainer abspielen"},
      {ca::kStop, "Stopp"},
  };
  for (const int points : {12, 32}) {
    UseTextSize(points);
    for (const auto& [action, words] : hints) {
      const auto drawn = HintsAt(Centre(action));
      ASSERT_EQ(drawn.size(), 1u) << words;
      EXPECT_EQ(drawn[0].Text, words);
      EXPECT_EQ(drawn[0].Points, points) << words;
      ExpectInsideEditor(drawn[0].Box, words);
    }
  }
}

// A hint wider than the editor breaks into lines; in an editor too low for
// them at the learner's size the text becomes smaller until it is whole.
TEST_F(ClipHintsTest, ALongHintBreaksIntoLinesAndStaysWholeInsideTheEditor) {
  GermanCatalogue german;
  window_->resize(500, 400);
  editor_->resize(500, 250);
  editor_->SetShowZoom(true);
  // A title short enough to stand beside the buttons: the editor keeps its
  // one header row.
  ShowClip(/*simple=*/true)->SetInfoTitle("A");
  UseTextSize(32);
  auto drawn = HintsAt(Centre(ca::kSpeedCurve));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Points, 32);
  EXPECT_GT(drawn[0].Box.height(), 2 * QFontMetrics(QFont("Arial", 32)).height())
      << "three lines or more";
  ExpectInsideEditor(drawn[0].Box, "the hint in a wide editor");

  editor_->SetShowZoom(false);
  drawn = HintsAt(Centre(ca::kSpeedCurve));
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_LT(drawn[0].Points, 32);
  ExpectInsideEditor(drawn[0].Box, "the hint in a low editor");
}

// The help beside the mouse line keeps to the header while it fits there at
// the learner's size; at a large size it stands over the tracks, on the side
// away from a pointer high on the track.
TEST_F(ClipHintsTest, TheHelpOverTheTrackIsInTheLearnersLanguageAtTheLearnersSize) {
  GermanCatalogue german;
  window_->resize(1000, 400);
  editor_->resize(1000, 250);
  editor_->SetShowZoom(true);
  ShowClip(/*simple=*/true);
  // Where the track stands at the size in use: a larger text makes the
  // header above it taller.
  const auto high = [this] {
    const TEdges& track = editor_->OverviewRect();
    return QPoint((track.left + track.right) / 2, track.top + 5);
  };

  UseTextSize(9);
  auto drawn = HintsAt(high());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Text,
            "Klicken, um ab hier abzuspielen  -  "
            "[Strg] gedrückt halten und mit der Maus die Schleife wählen");
  EXPECT_EQ(drawn[0].Points, 9);
  EXPECT_LE(drawn[0].Box.bottom(), editor_->HeaderRect().bottom) << "in the header";

  UseTextSize(32);
  drawn = HintsAt(high());
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Text,
            "Klicken, um ab hier abzuspielen\n"
            "[Strg] gedrückt halten und mit der Maus die Schleife wählen");
  EXPECT_EQ(drawn[0].Points, 32);
  ExpectInsideEditor(drawn[0].Box, "the help");
  EXPECT_FALSE(drawn[0].Box.contains(high())) << "the pointed place stays in sight";
  const TEdges& track = editor_->OverviewRect();
  const QPoint low((track.left + track.right) / 2, track.bottom - 5);
  drawn = HintsAt(low);
  ASSERT_EQ(drawn.size(), 1u);
  ExpectInsideEditor(drawn[0].Box, "the help with the pointer low");
}

}  // namespace
}  // namespace orv
