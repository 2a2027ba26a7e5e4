/*
 * Drives the settings panel of the speed course through its own controls and checks what reaches
 * the stored settings, the neck and the recorded sound. A test first puts values into the
 * administrator, then builds the panel, because the controls take their positions when the panel
 * loads. From there a moved slider or clicked button is followed into the administrator, the
 * settings file, the neck's parameters or the synthesizer's event list. Time comes from a clock
 * the test advances by hand. The translation test also swaps the program-wide string catalogue and
 * language, so it has to put both back.
 */
#include "speedcourse/pages/KvaSettingsFrame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/AppStrings.h"
#include "foundation/StringData.h"
#include "foundation/xml/XmlNode.h"
#include "instruments/Axe.h"
#include "instruments/AxeTypes.h"
#include "instruments/MusicStrings.h"
#include "tests/speedcourse/pages/KvaAdminTestSupport.h"

namespace orv::test {
namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The panel marks a tuning away from concert pitch by colouring its label, so the tests read the
// palette instead of a flag.
bool IsRed(const QLabel* label) {
  return label->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

// The catalogue as the main window builds it, for the life of a scope; the
// program is without one again afterwards.
class ScopedCatalogue {
 public:
  // The catalogue is shared by the whole program, so an existing one is freed first. The three
  // word groups are registered before the catalogue is built.
  ScopedCatalogue() {
    FreeAppStrings();
    RegisterUIWords();
    RegisterCatalogStrings();
    RegisterMusicStrings();
    strings = InitAppStrings(nullptr, {}, "", "en,it,de,es,fr,nl,pt,ru,ja,z1,z2,ko,tr,ar,he,ro", 0);
  }
  ~ScopedCatalogue() { FreeAppStrings(); }
  // A copy would free the one shared catalogue a second time when it goes out of scope.
  ScopedCatalogue(const ScopedCatalogue&) = delete;
  ScopedCatalogue& operator=(const ScopedCatalogue&) = delete;

  // The catalogue's row for Key in Language as it is stored, "" without one.
  std::string Row(const std::string& key, const std::string& language) const {
    // The tree is walked from group to entry to translation under a shared lock. The result is
    // copied into the returned string before the lock is released.
    std::shared_lock lock(strings->Lock());
    for (TXMLNode* group : *strings->FLookup) {
      for (TXMLNode* entry : *group) {
        if (entry->SortKey() != key) continue;
        // Empty translations are passed over, and the search then goes on to later entries with
        // the same key.
        for (TXMLNode* translation : *entry)
          if (translation->Tag() == language && !translation->GetText().empty())
            return translation->GetText();
      }
    }
    return {};
  }

  TAppStrings* strings = nullptr;
};

// One text the panel shows: where, and what it reads.
struct ShownText {
  std::string where;
  std::string text;
};

// Every text of the panel, in the order of its controls: group titles,
// labels, button and item captions and the lists' entries. The reference
// strings are note letters and stay as they are.
std::vector<ShownText> PanelTexts(const TfrKvaSettings& panel) {
  std::vector<ShownText> texts;
  // The number after the class name is the text's position in the result, so the first entry ends
  // in 0 and a reported text can be found again by its index.
  const auto add = [&](const QWidget* widget, const QString& text) {
    texts.push_back(
        {widget->metaObject()->className() + std::string(" ") + std::to_string(texts.size()),
         text.toStdString()});
  };
  for (const QWidget* widget : panel.findChildren<QWidget*>()) {
    // Only direct children of the tuning strip are skipped, which are the string buttons with
    // their note letters.
    if (widget->parentWidget() == panel.pnlTuning) continue;
    if (const auto* box = qobject_cast<const QGroupBox*>(widget)) add(box, box->title());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) add(label, label->text());
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
      add(button, button->text());
    if (const auto* list = qobject_cast<const QComboBox*>(widget))
      for (int i = 0; i < list->count(); ++i) add(list, list->itemText(i));
  }
  return texts;
}

// The panel of a course administrator on a window of its own, with a neck
// to preview on.
class KvaSettingsTest : public KvaAdminTest {
 protected:
  void SetUp() override {
    KvaAdminTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(900, 700);
    neck = new TAxe(window.get());
    neck->setGeometry(0, 0, 900, 160);
  }

  void TearDown() override {
    // The window takes the neck and a remaining panel with it. This comes before the base class
    // cleans up, so the administrator still exists while the panel is destroyed.
    window.reset();
    KvaAdminTest::TearDown();
  }

  TfrKvaSettings* MakePanel() {
    // An earlier panel is not deleted here. A test that calls this more than once deletes the old
    // one itself.
    panel = new TfrKvaSettings(window.get(), admin);
    panel->setGeometry(400, 20, 500, 400);
    panel->LoadSettings(neck);
    return panel;
  }

  // Lists the keys struck on the reference channel in the order they sounded. Note events with the
  // value 0 are left out, since they strike nothing.
  std::vector<int> ReferenceKeys() const {
    std::vector<int> keys;
    for (const TRecordedEvent& e : synth.OfKind("note"))
      if (e.channel == TKvaPlayer::kReferenceChannel && e.value > 0) keys.push_back(e.key);
    return keys;
  }

  std::unique_ptr<QWidget> window;
  TAxe* neck = nullptr;
  TfrKvaSettings* panel = nullptr;
};

TEST_F(KvaSettingsTest, FineTuneMovesInStepsOfFiveCents) {
  // One slider step is five cents, so 25 stored cents put the slider at 5, and position -2 below
  // stores -10.
  admin->SetTuningCents(25);
  MakePanel();
  EXPECT_EQ(panel->tbCents->value(), 5);
  EXPECT_EQ(panel->lbCents->text().toStdString(), "Fine-tune: +25 cent");
  EXPECT_TRUE(IsRed(panel->lbCents));

  panel->tbCents->setValue(-2);
  EXPECT_EQ(admin->GetTuningCents(), -10);
  EXPECT_TRUE(Has(SyncedDisk(), "<cents>-10</cents>"));
  EXPECT_EQ(panel->lbCents->text().toStdString(), "Fine-tune: -10 cent");
}

TEST_F(KvaSettingsTest, ConcertPitchReadsStandardInBlackAndTheButtonThenStoresNothing) {
  MakePanel();
  EXPECT_EQ(panel->lbSemitones->text().toStdString(), "Tuning: Standard");
  EXPECT_EQ(panel->lbCents->text().toStdString(), "Fine-tune: A4=440");
  EXPECT_FALSE(IsRed(panel->lbSemitones));
  EXPECT_FALSE(IsRed(panel->lbCents));

  // The whole file is compared as text, so a rewrite with any changed content would show.
  const std::string before = Disk(SyncedFile());
  panel->btnStandardTuning->click();
  EXPECT_EQ(Disk(SyncedFile()), before);

  panel->tbSemitones->setValue(-3);
  EXPECT_EQ(panel->lbSemitones->text().toStdString(), "Tuning: -3");
  EXPECT_TRUE(IsRed(panel->lbSemitones));
  panel->tbCents->setValue(4);
  panel->btnStandardTuning->click();
  EXPECT_EQ(admin->GetTuningSemitones(), 0);
  EXPECT_EQ(admin->GetTuningCents(), 0);
  EXPECT_EQ(panel->lbSemitones->text().toStdString(), "Tuning: Standard");
}

// Stored values outside a list select its nearest entry, and the file keeps
// them until the user changes something.
TEST_F(KvaSettingsTest, StoredValuesOutsideTheListsSelectTheNearestEntry) {
  struct Case {
    int patch, view, dots, note;
    int shownPatch, shownView, shownDots, shownNote;
  };
  // The first case lies above the lists and the second below them, so they clamp to the last and
  // first entries: patch 130 shows 111 and -4 shows 0. The third lies inside and must pass through
  // unchanged. The metronome list starts at note 35, so note 90 clamps to 81, which is index 46.
  for (const Case& c : {Case{130, 7, 9, 90, 111, 3, 3, 81}, Case{-4, -1, -2, 20, 0, 0, 0, 35},
                        Case{25, 2, 1, 76, 25, 2, 1, 76}}) {
    SCOPED_TRACE(c.patch);
    admin->SetAxePatch(c.patch);
    admin->SetAxeView(c.view);
    admin->SetAxeDots(c.dots);
    admin->SetMetronomeNote(c.note);
    const std::string stored = Disk(SyncedFile());
    MakePanel();
    EXPECT_EQ(panel->cbInstruments->currentIndex(), c.shownPatch);
    EXPECT_EQ(panel->ViewIndex(), c.shownView);
    EXPECT_EQ(panel->DotsIndex(), c.shownDots);
    EXPECT_EQ(panel->cbMetronome->currentIndex() + 35, c.shownNote);
    EXPECT_EQ(Disk(SyncedFile()), stored);
    EXPECT_EQ(admin->GetAxePatch(), c.patch);

    // Moving one unrelated slider stores the whole panel, so the clamped selections now replace
    // the stored values that were out of range.
    panel->tbSemitones->setValue(1);
    EXPECT_EQ(admin->GetAxePatch(), c.shownPatch);
    EXPECT_EQ(admin->GetAxeView(), c.shownView);
    EXPECT_EQ(admin->GetAxeDots(), c.shownDots);
    EXPECT_EQ(admin->GetMetronomeNote(), c.shownNote);
    EXPECT_TRUE(Has(SyncedDisk(), "<note>" + std::to_string(c.shownNote) + "</note>"));
    delete panel;
    // The next panel must load with the slider at 0. Left at 1, setValue(1) would be no change,
    // the slider would send no signal and nothing would be stored.
    admin->SetTuningSemitones(0);
  }
}

TEST_F(KvaSettingsTest, ViewAndDotsArePreviewedOnTheNeckAndStored) {
  MakePanel();
  panel->rgViewItems->button(2)->click();
  EXPECT_EQ(neck->Params.View, 2);
  EXPECT_EQ(admin->GetAxeView(), 2);
  // The position in this array is the button's id, so button 3 must give the neck fdNone while the
  // administrator stores 3.
  const int styles[4] = {fdRoundAuto, fdRectAuto, fdSmallEdge, fdNone};
  for (int i : {3, 2, 1, 0}) {
    panel->rgDotsItems->button(i)->click();
    EXPECT_EQ(neck->Params.DotStyle, styles[i]);
    EXPECT_EQ(admin->GetAxeDots(), i);
  }
  panel->cbInstruments->setCurrentIndex(40);
  panel->cbMetronome->setCurrentIndex(0);
  EXPECT_EQ(admin->GetAxePatch(), 40);
  EXPECT_EQ(admin->GetMetronomeNote(), 35);
}

TEST_F(KvaSettingsTest, StringButtonsSoundTheOpenStringsTransposedOnTheReferenceChannel) {
  admin->SetTuningSemitones(2);
  admin->SetTuningCents(-15);
  MakePanel();
  ASSERT_EQ(panel->StringButtons[0]->text(), "E");
  panel->StringButtons[0]->click();
  panel->StringButtons[5]->click();
  panel->StringButtons[1]->click();
  // The open strings are keys 40, 64 and 45, and two semitones up they give 42, 66 and 47. The
  // cents do not alter the key; they arrive as a separate pitch event of -15.
  EXPECT_EQ(ReferenceKeys(), (std::vector<int>{42, 66, 47}));
  const auto pitches = synth.OfKind("pitch");
  ASSERT_FALSE(pitches.empty());
  EXPECT_EQ(pitches.back().channel, TKvaPlayer::kReferenceChannel);
  EXPECT_EQ(pitches.back().value, -15);

  StopKvaTestNotes();
  const auto off = synth.OfKind("notes_off");
  // Three strings were struck, but stopping sends a single notes-off for their shared channel.
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].channel, TKvaPlayer::kReferenceChannel);
}

TEST_F(KvaSettingsTest, TestButtonsStoreFirstAndSoundTheChosenSounds) {
  MakePanel();
  {
    // A choice made while the panel is updating is stored by the Test button.
    QSignalBlocker block(panel->cbInstruments);
    panel->cbInstruments->setCurrentIndex(30);
  }
  panel->btnTestInstr->click();
  EXPECT_EQ(admin->GetAxePatch(), 30);
  bool programmed = false;
  // Other program changes may be recorded as well, so one match on the lead channel is enough.
  for (const TRecordedEvent& e : synth.OfKind("program"))
    programmed |= e.channel == TKvaPlayer::kLeadChannel && e.value == 30;
  EXPECT_TRUE(programmed);

  // Index 2 stands for note 35 + 2 = 37, which the test button must sound on the cue channel.
  panel->cbMetronome->setCurrentIndex(2);
  panel->btnTestMM->click();
  const auto notes = synth.OfKind("note");
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[notes.size() - 2].key, 37);
  EXPECT_EQ(notes[notes.size() - 2].channel, TKvaPlayer::kCueChannel);
}

TEST_F(KvaSettingsTest, FocusLeavesTheTrackBarFiveSecondsAfterAChangeAndIdleAfterThirty) {
  MakePanel();
  window->show();
  window->activateWindow();
  // A widget reports focus only while its window is the active one, so the window is shown and
  // activated before the slider is focused.
  QApplication::setActiveWindow(window.get());
  panel->tbCents->setFocus();
  ASSERT_TRUE(panel->tbCents->hasFocus());

  panel->tbCents->setValue(3);
  // The change starts the five seconds. At 4999 ms the focus must stay, and one millisecond later
  // it moves to the button panel and LastChange returns to 0, meaning nothing is pending.
  clock.Advance(4999);
  panel->ReleaseFocus();
  EXPECT_TRUE(panel->tbCents->hasFocus()) << "too early";
  clock.Advance(1);
  panel->ReleaseFocus();
  EXPECT_TRUE(panel->pnlBtn->hasFocus());
  EXPECT_EQ(panel->LastChange, 0);

  panel->hide();
  panel->cbMetronome->setFocus();
  panel->cbMetronome->setCurrentIndex(4);
  clock.Advance(6000);
  panel->ReleaseFocus();
  EXPECT_NE(panel->LastChange, 0) << "a hidden panel keeps its pending change";

  EXPECT_FALSE(panel->IsIdle());
  // Together with the 6000 ms already passed this makes exactly 30000 since the last change, which
  // is not yet idle. Idleness needs at least one millisecond more.
  clock.Advance(30000 - 6000);
  EXPECT_FALSE(panel->IsIdle());
  clock.Advance(1);
  EXPECT_TRUE(panel->IsIdle());
  panel->TouchActivity();
  EXPECT_FALSE(panel->IsIdle());
}

// In every language of the catalogue, each text of the panel reads as its
// translation: a text that reads as in English is one the language writes
// alike ("Test" in German), with a row that says so. Both forms of the tuning
// labels are read: at concert pitch and transposed.
TEST_F(KvaSettingsTest, EveryTextOfThePanelIsTranslatedIntoEveryLanguage) {
  const ScopedCatalogue catalogue;
  const std::vector<std::string> languages =
      ParseStringData(StringDataText("ORV_strings")).Languages;
  ASSERT_EQ(languages.size(), 15u);
  // Builds a fresh panel after switching the language and reads it twice, first at concert pitch
  // and then transposed, joining both readings into one list.
  const auto texts = [&](const std::string& language) {
    SetLanguage(language);
    EXPECT_EQ(catalogue.strings->GetLanguage(), language);
    auto shown = std::make_unique<TfrKvaSettings>(window.get(), admin);
    shown->LoadSettings(neck);
    std::vector<ShownText> all = PanelTexts(*shown);
    shown->tbSemitones->setValue(2);
    shown->tbCents->setValue(5);
    for (ShownText& text : PanelTexts(*shown)) all.push_back(std::move(text));
    // The tuning is kept by the administrator, not the panel. Without this reset the next
    // language's first reading would already be transposed.
    shown->btnStandardTuning->click();
    return all;
  };
  const std::vector<ShownText> english = texts("eng");
  ASSERT_GT(english.size(), 150u) << "the lists' entries are read";
  std::string untranslated;
  for (const std::string& language : languages) {
    const std::vector<ShownText> shown = texts(language);
    // Texts are compared by position, so both lists must have the same length before the loop
    // indexes them.
    ASSERT_EQ(shown.size(), english.size()) << language;
    for (size_t i = 0; i < shown.size(); ++i) {
      const std::string& text = english[i].text;
      // A text equal to the English one passes only if the catalogue has a row with that same
      // wording. A missing row gives an empty string, so the text is reported.
      if (shown[i].text == text && catalogue.Row(text, language) != text)
        untranslated += language + " " + english[i].where + ": \"" + text + "\"\n";
    }
  }
  // The language outlives this test, so it is set back before the result is checked. Findings are
  // gathered first, so one run names them all.
  SetLanguage("eng");
  EXPECT_EQ(untranslated, "");
}

// Every part of the panel lies inside it, one group below the other, and
// the panel ends ten pixels below the dots.
TEST_F(KvaSettingsTest, LayoutStacksTheGroupsAndSizesThePanel) {
  MakePanel();
  panel->show();
  window->show();
  panel->ArrangeSettings(1);
  const QRect inside = panel->rect();
  int last_bottom = 0;
  for (QGroupBox* box : {panel->gbSound, panel->gbTuning, panel->rgView, panel->rgDots}) {
    // The frame is converted to the panel's coordinates, so the containment and stacking checks
    // below share one origin.
    const QRect r(box->mapTo(panel, QPoint(0, 0)), box->size());
    EXPECT_TRUE(inside.contains(r)) << box->title().toStdString();
    EXPECT_GT(r.top(), last_bottom);
    last_bottom = r.bottom();
    // Only direct children are checked, because a widget's geometry is relative to its own parent
    // and deeper ones would be measured from another origin.
    for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      EXPECT_TRUE(box->rect().contains(child->geometry()))
          << child->metaObject()->className() << " in " << box->title().toStdString();
    }
  }
  // QRect::bottom() is the last row inside the rectangle, so the 1 steps to the row below it and
  // the 10 is the margin.
  EXPECT_EQ(panel->height(), panel->rgDots->geometry().bottom() + 1 + 10);
  EXPECT_LT(panel->cbInstruments->geometry().right(), panel->btnTestInstr->x());
  EXPECT_LT(panel->lbInstrument->geometry().right(), panel->cbInstruments->x());
  // The six string buttons share the strip evenly, with the width rounded down to whole pixels.
  EXPECT_EQ(panel->StringButtons[0]->width(), panel->pnlTuning->width() / 6);
  EXPECT_EQ(panel->rgViewItems->button(1)->x(), panel->rgViewItems->button(0)->x())
      << "items run down the first column";
}

}  // namespace
}  // namespace orv::test
