/*
 * Drives the instrument editor through its controls and checks the instrument documents it reads
 * and writes. The fixture loads a default guitar into the editor, which works on a copy and
 * reports changes through OnChange. Tests then alter the controls and save into a separate
 * document, whose nodes are read by path. Control rows count from 1, as do the string nodes S1, S2
 * and so on.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QSpinBox>
#include <memory>
#include <string>
#include <vector>

#include "drawing/NumberSpinner.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/pages/NewAxe.h"

namespace orv {
namespace {

std::string SkinAt(const TXMLNode& doc, int n) {
  return doc.GetPathText("Skins > Skin > Strings > S" + std::to_string(n) + " > S1");
}
// The fallback of -1 keeps a missing note apart from MIDI note 0.
int NoteAt(const TXMLNode& doc, int n) {
  return doc.GetPathInt("Tunings > Tuning > Strings > S" + std::to_string(n) + " > N1 > MIDI", -1);
}
// Gives -1 for a missing node, which a node without children, counted as 0, must not be mistaken
// for.
int Children(TXMLNode& doc, const char* path) {
  TXMLNode* node = doc.FindNode(path, false);
  return node == nullptr ? -1 : node->Count();
}

class NewAxeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    guitar_.LoadDefault(19);
    editor_ = std::make_unique<TfrNewAxe>(nullptr);
    editor_->resize(700, 460);
    // Connected before the guitar is loaded, so that the notification from loading is counted as
    // well.
    editor_->OnChange = [this](TOrvInstrument* working) {
      ++changes_;
      last_change_ = working;
    };
    editor_->LoadFromInstrument(&guitar_);
  }

  // Declared before the editor and so destroyed after it: the instrument handed to
  // LoadFromInstrument outlives the editor.
  TOrvInstrument guitar_{"instrument"};
  std::unique_ptr<TfrNewAxe> editor_;
  int changes_ = 0;
  TOrvInstrument* last_change_ = nullptr;
};

TEST_F(NewAxeTest, TheDefaultGuitarFillsEveryControl) {
  // From the highest string to the lowest. Row n is compared with element n - 1.
  const std::vector<int> notes = {64, 59, 55, 50, 45, 40};
  const std::vector<std::string> skins = {"Nylon1", "Nylon2", "Nylon3",
                                          "Wound3", "Wound4", "Wound5"};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(editor_->Row(n).Note->Number(), notes[static_cast<size_t>(n - 1)]) << n;
    EXPECT_EQ(editor_->Row(n).Skin->currentText().toStdString(), skins[static_cast<size_t>(n - 1)])
        << n;
    EXPECT_FALSE(editor_->Row(n).Note->isHidden()) << n;
  }
  for (int n = 7; n <= TfrNewAxe::kRowCount; ++n) EXPECT_TRUE(editor_->Row(n).Skin->isHidden());
  EXPECT_EQ(editor_->StringCount->value(), 6);
  EXPECT_EQ(editor_->FretCount->value(), 19);
  EXPECT_EQ(editor_->Staff->currentText().toStdString(), "Treble + octave");
  EXPECT_EQ(editor_->Patch->currentIndex(), 24);
  EXPECT_EQ(editor_->Patch->count(), 112);
  // The suffix is added in the field alone, so that an edited instrument is offered under a name
  // different from its source.
  EXPECT_EQ(editor_->edName->text().toStdString(), "Guitar (classical) custom");
  // The name in the document changes only when the learner edits the field.
  EXPECT_EQ(editor_->WorkingDocument()->GetPathText("Name"), "Guitar (classical)");
  // At least one notification is required, not an exact number, since loading may set several
  // controls.
  EXPECT_GE(changes_, 1);
  EXPECT_EQ(last_change_, editor_->WorkingDocument());
  // The working document is a copy: the original is untouched.
  EXPECT_EQ(guitar_.GetPathText("Name"), "Guitar (classical)");

  editor_->show();
  // QPixmap::save does not create folders, so the output folder has to exist first.
  QDir().mkpath(ORV_TEST_OUTPUT_DIR);
  ASSERT_TRUE(editor_->grab().save(QString(ORV_TEST_OUTPUT_DIR) + "/new_axe_editor.png"));
}

TEST_F(NewAxeTest, MoreStringsCopyTheLastRowAndSaveThem) {
  const int before = changes_;
  editor_->StringCount->setValue(7);
  EXPECT_GT(changes_, before) << "the neck preview follows the count";
  EXPECT_FALSE(editor_->Row(7).Skin->isHidden());
  // The new row repeats row 6, the lowest string: note 40 with the skin "Wound5".
  EXPECT_EQ(editor_->Row(7).Note->Number(), 40);
  EXPECT_EQ(editor_->Row(7).Skin->currentText().toStdString(), "Wound5");

  TOrvInstrument saved("instrument.c1n9");
  editor_->SaveToInstrument(&saved);
  // Saving fills in the content but leaves the target's own tag alone, here one that differs from
  // the source's.
  EXPECT_EQ(saved.Tag(), "instrument.c1n9");
  EXPECT_EQ(saved.GetStringCount(), 7);
  EXPECT_EQ(Children(saved, "Skins > Skin > Strings"), 7);
  EXPECT_EQ(Children(saved, "Tunings > Tuning > Strings"), 7);
  EXPECT_EQ(NoteAt(saved, 7), 40);
  EXPECT_EQ(SkinAt(saved, 7), "Wound5");
  ASSERT_NE(saved.GetActiveTuning(), nullptr);
  EXPECT_EQ(saved.GetActiveTuning()->GetStringsCount(), 7);
}

TEST_F(NewAxeTest, FewerStringsAndAChangedNoteAreWhatIsSaved) {
  // Rows 5 and 6 drop out, so both the skins and the tuning must be saved with four strings, while
  // the untouched string 1 keeps its 64.
  editor_->StringCount->setValue(4);
  editor_->Row(2).Note->SetNumber(57);
  editor_->edName->setText("Tenor");
  editor_->FretCount->setValue(22);
  editor_->Patch->setCurrentIndex(25);
  editor_->Staff->setCurrentIndex(3);

  TOrvInstrument saved("instrument");
  editor_->SaveToInstrument(&saved);
  EXPECT_EQ(Children(saved, "Skins > Skin > Strings"), 4);
  EXPECT_EQ(Children(saved, "Tunings > Tuning > Strings"), 4);
  EXPECT_EQ(Children(saved, "Tunings"), 1);
  EXPECT_EQ(Children(saved, "Skins"), 1);
  EXPECT_EQ(NoteAt(saved, 2), 57);
  EXPECT_EQ(NoteAt(saved, 1), 64);
  EXPECT_EQ(saved.GetPathText("Name"), "Tenor");
  EXPECT_EQ(saved.GetFretCount(), 22);
  EXPECT_EQ(saved.GetDefaultPatch(), 25);
  EXPECT_EQ(saved.GetPathText("Setup > Staff"), "Bass8");
}

TEST_F(NewAxeTest, StaffValuesPickTheirEntryAndUnknownOnesTreble) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"Treble", 0}, {"Treble8", 1}, {"Bass", 2}, {"Bass8", 3}, {"Alto", 0}, {"", 0}};
  for (const auto& [value, index] : cases) {
    guitar_.FindPath("Setup > Staff")->SetText(value);
    // The last case also clears the node, to cover an instrument with no staff value. It falls
    // back to entry 0, as the unknown "Alto" does.
    if (value.empty()) guitar_.FindPath("Setup > Staff")->Clear();
    editor_->LoadFromInstrument(&guitar_);
    EXPECT_EQ(editor_->Staff->currentIndex(), index) << value;
  }
}

TEST_F(NewAxeTest, OnlyTheActiveTuningIsEdited) {
  // The second tuning differs from the default only in string 6, 38 instead of 40, so row 6 tells
  // which one was loaded.
  TXMLNode* second = guitar_.GetTuningsNode()->AddChild("Tuning");
  second->SetSource(
      "<Tuning><Name><A>Drop D</A></Name><Strings><S1><N1><MIDI>64</MIDI></N1></S1>"
      "<S2><N1><MIDI>59</MIDI></N1></S2><S3><N1><MIDI>55</MIDI></N1></S3>"
      "<S4><N1><MIDI>50</MIDI></N1></S4><S5><N1><MIDI>45</MIDI></N1></S5>"
      "<S6><N1><MIDI>38</MIDI></N1></S6></Strings></Tuning>");
  // Tunings count from 0, so this is the one just added. It must be active before loading, as the
  // working document takes over no other.
  guitar_.SetActiveTuning(guitar_.GetTuning(1));
  editor_->LoadFromInstrument(&guitar_);
  EXPECT_EQ(editor_->Row(6).Note->Number(), 38);
  EXPECT_EQ(Children(*editor_->WorkingDocument(), "Tunings"), 1);
  EXPECT_EQ(editor_->WorkingDocument()->GetPathText("Tunings > Tuning > Name > A"), "Drop D");
}

}  // namespace
}  // namespace orv
