/*
 * Drives the instruments page of the main window through gtest and Qt and checks what a user would
 * see: the tuning list, the HTML description, the neck drawing and the instrument editor. Each
 * test starts the window, opens the page, then acts through fixture helpers that click rows, pass
 * link commands to the page or fill in its form. Results are read back from the widgets, from the
 * user's tunings and instruments in memory, and in two tests from the saved user.sync text. After
 * a restart the page has to be opened again, because the earlier page pointer belongs to the
 * previous window.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <memory>
#include <string>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/home/HomeInstruments.h"
#include "app/home/OrvHome.h"
#include "drawing/NumberSpinner.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "instruments/Axe.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/pages/NewAxe.h"
#include "platform/Dialogs.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/MainWindowTest.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// An empty part is found at position 0, so Has(text, "") is true for every text. FindRow relies on
// this when it is given no tuning.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The instruments page of the real main window on the offscreen platform,
// over a fresh data folder; the page has no menu row, so it is opened by its code.
class HomeInstrumentsTest : public test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    test::UseFreshDataFolder();
    fs::remove(DataFolder + "app_distro.xml");
  }

  void StartUp() { StartWindow(1200, 800); }
  void Restart() { RestartWindow(1200, 800); }
  // Returns null when the home module or the page has another type, so callers assert on the
  // result before using it. The loop turns let queued events run before the page is read.
  TOrvHomeInstruments* OpenPage() {
    auto* home = dynamic_cast<TOrvHome*>(HomeModule);
    if (home == nullptr) return nullptr;
    home->ShowItemByCode(kHomeInstruments);
    test::RunLoopTurns(6);
    return dynamic_cast<TOrvHomeInstruments*>(home->Page(kHomeInstruments));
  }
  void Shot(const std::string& name) { MainWindowTest::Shot("home_instruments_" + name); }

  static std::string Source(TOrvHomeInstruments* page) {
    return page->htmlView()->DocumentSource();
  }
  // Calls the page's link handler directly, so a command can be sent even when the displayed
  // document holds no such link. The result says that the handler took the command, not that
  // anything changed.
  static bool Click(TOrvHomeInstruments* page, const std::string& link) {
    bool handled = false;
    page->HvHotSpotClick(page->htmlView(), link, handled);
    test::RunLoopTurns(4);
    return handled;
  }
  // Gives -1 when there is no current item. RowText turns that into an empty string, so a lost
  // selection shows up as a text mismatch instead of a crash.
  static int SelectedRow(TOrvHomeInstruments* page) {
    return page->LV->indexOfTopLevelItem(page->LV->currentItem());
  }
  static std::string RowText(TOrvHomeInstruments* page, int row, int column) {
    QTreeWidgetItem* item = page->LV->topLevelItem(row);
    return item != nullptr ? item->text(column).toStdString() : std::string();
  }
  // The name must match column 0 exactly, while the tuning need only occur somewhere in column 1.
  // The first match wins, so an empty tuning gives the instrument's topmost row; -1 means there is
  // none.
  static int FindRow(TOrvHomeInstruments* page, const std::string& name,
                     const std::string& tuning) {
    for (int i = 0; i < page->LV->topLevelItemCount(); ++i)
      if (RowText(page, i, 0) == name && Has(RowText(page, i, 1), tuning)) return i;
    return -1;
  }
  // Clicks the row with the mouse, as a user would. The assertion leaves just this helper, so
  // after a bad row the calling test runs on with the old selection.
  static void SelectRow(TOrvHomeInstruments* page, int row) {
    QTreeWidgetItem* item = page->LV->topLevelItem(row);
    ASSERT_NE(item, nullptr);
    // The click goes to viewport coordinates, so the row must be scrolled into view before its
    // rectangle is taken.
    page->LV->scrollToItem(item);
    const QRect box = page->LV->visualItemRect(item);
    QTest::mouseClick(page->LV->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
    test::RunLoopTurns(4);
  }
  // Types into the new-tuning form and presses its button.
  static void SubmitTuning(TOrvHomeInstruments* page, const std::string& notes,
                           const std::string& name) {
    // Both fields are filled in a first pass and the button is pressed in a second, so the order
    // of the controls does not matter. With no form open, both loops find nothing and the call
    // does nothing.
    for (const HtmlFormControl& control : page->htmlView()->FormControls()) {
      if (auto* edit = qobject_cast<QLineEdit*>(control.widget)) {
        if (control.name == "new_tuning_notes") edit->setText(QString::fromStdString(notes));
        if (control.name == "new_tuning_name") edit->setText(QString::fromStdString(name));
      }
    }
    for (const HtmlFormControl& control : page->htmlView()->FormControls())
      if (auto* button = qobject_cast<QPushButton*>(control.widget)) button->click();
    test::RunLoopTurns(6);
  }
  static TOrvInstrument* Guitar() { return StandardInstrumentList->GetInstrument(0); }
  static int UserTuningCount() { return OrvAdmin->UserSync()->GetTunings()->GetTuningCount(); }
  // Reads the file from disk, so checks on this text prove that a change was saved and not just
  // made in memory.
  static std::string UserSyncText() {
    return LoadFileText(OrvAdmin->GetUserFolder() + "user.sync");
  }
};

TEST_F(HomeInstrumentsTest, FirstDisplayDescribesTheSecondInstrumentOnTheNeck) {
  StartUp();
  TOrvHomeInstruments* page = OpenPage();
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(page->isVisible());
  TOrvInstrument* second = StandardInstrumentList->GetInstrument(1);
  EXPECT_EQ(page->CurrentInstrument(), second);
  EXPECT_EQ(RowText(page, SelectedRow(page), 0), second->GetName());
  EXPECT_TRUE(Has(Source(page), "<h3>Instrument: " + second->GetPathText("Name") + "</h3>"));
  EXPECT_TRUE(Has(Source(page), "CMD_NEW_TUNING:"));
  EXPECT_FALSE(Has(Source(page), "CMD_DEL_TUNING:"));
  ASSERT_NE(page->NeckView(), nullptr);
  EXPECT_EQ(page->NeckView()->Instrument, second);
  EXPECT_TRUE(page->NeckView()->isVisible());
  EXPECT_EQ(page->LV->width(), page->width() / 2);
  // Every tuning of every standard instrument has its row.
  int rows = 0;
  // The sum can equal the row count because the data folder is fresh: a custom tuning would add a
  // row that the standard list does not count.
  for (int i = 0; i < StandardInstrumentList->GetInstrumentCount(); ++i)
    rows += StandardInstrumentList->GetInstrument(i)->GetTuningCount();
  EXPECT_EQ(page->LV->topLevelItemCount(), rows);
  EXPECT_GE(page->LV->columnWidth(0), 80);
  EXPECT_LE(page->LV->columnWidth(0), 300);
  Shot("1_first");
}

TEST_F(HomeInstrumentsTest, ACustomGuitarTuningIsListedShownAndKeptAfterARestart) {
  StartUp();
  ScopedAnsweringDialogs dialogs;
  TOrvHomeInstruments* page = OpenPage();
  ASSERT_NE(page, nullptr);
  SelectRow(page, FindRow(page, Guitar()->GetName(), ""));
  ASSERT_EQ(page->CurrentInstrument(), Guitar());

  EXPECT_TRUE(Click(page, "CMD_NEW_TUNING:"));
  std::string form = Source(page);
  EXPECT_TRUE(Has(form, "<h2>New tuning for: Guitar (classical)</h2>"));
  EXPECT_TRUE(Has(form, "maxlength=\"30\""));
  // The notes field starts out with the notes of the guitar's active tuning.
  EXPECT_TRUE(Has(form, "value=\"" + Guitar()->GetActiveTuning()->GetNoteList(true) + "\""));
  EXPECT_TRUE(Has(form, "name=instrument value=\"" + NodeToRef(Guitar()) + "\""));
  Shot("2_new_tuning_form");

  // Five notes for six strings: an error, nothing made, the form stays.
  SubmitTuning(page, "E2 A2 D3 G3 B3", "Short");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text, "Error - You specified 5 strings, but 6 strings are needed.");
  EXPECT_EQ(UserTuningCount(), 0);

  // The form is not reopened here, so this second submission also proves that the rejected one
  // left it in place.
  SubmitTuning(page, "D2 A2 D3 G3 B3 E4", "Drop D");
  EXPECT_EQ(UserTuningCount(), 1);
  const int row = SelectedRow(page);
  EXPECT_EQ(RowText(page, row, 0), Guitar()->GetName());
  // Searching backwards from position 0 can match only at the very start, so this is a test that
  // the text begins with the mark.
  EXPECT_EQ(RowText(page, row, 1).rfind(" (C) ", 0), 0u) << RowText(page, row, 1);
  EXPECT_TRUE(Has(RowText(page, row, 1), "Drop D"));
  EXPECT_FALSE(Has(Source(page), "<form")) << "the form closed";
  EXPECT_TRUE(Has(Source(page), "CMD_DEL_TUNING:"));
  EXPECT_EQ(page->NeckView()->Instrument, Guitar());
  // Strings count from the highest, so string 6 takes the first note of the list. D2 is MIDI note
  // 38, two semitones below the usual E2, which is 40.
  EXPECT_EQ(page->NeckView()->GetOpenStringNote(6, 1), 38) << "the neck shows the low D";
  EXPECT_TRUE(Has(UserSyncText(), "Drop D"));
  Shot("3_custom_tuning");

  Restart();
  page = OpenPage();
  ASSERT_NE(page, nullptr);
  const int kept = FindRow(page, Guitar()->GetName(), " (C) ");
  ASSERT_GE(kept, 0) << "the tuning survives the restart";
  EXPECT_TRUE(Has(RowText(page, kept, 1), "Drop D"));
  SelectRow(page, kept);
  EXPECT_EQ(page->NeckView()->GetOpenStringNote(6, 1), 38);

  // Deleting it falls back to the guitar's first tuning.
  dialogs->answers.push_back(AskAnswer::Ok);
  EXPECT_TRUE(Click(page, "CMD_DEL_TUNING:"));
  EXPECT_EQ(UserTuningCount(), 0);
  EXPECT_EQ(FindRow(page, Guitar()->GetName(), " (C) "), -1);
  EXPECT_EQ(page->CurrentInstrument(), Guitar());
  // An empty tuning text finds the topmost guitar row, which is how the fallback to the first
  // tuning is recognised.
  EXPECT_EQ(SelectedRow(page), FindRow(page, Guitar()->GetName(), ""));
  EXPECT_EQ(page->NeckView()->GetOpenStringNote(6, 1), 40);
  // The tuning no longer counts in memory, yet the file keeps a record of it marked as trash.
  EXPECT_TRUE(Has(UserSyncText(), "trash=\"1\""));
}

TEST_F(HomeInstrumentsTest, GuardsAndEscapes) {
  StartUp();
  ScopedAnsweringDialogs dialogs;
  TOrvHomeInstruments* page = OpenPage();
  ASSERT_NE(page, nullptr);
  SelectRow(page, FindRow(page, Guitar()->GetName(), ""));
  TOrvInstrumentTuning* standard = Guitar()->GetActiveTuning();
  // The whole XML is kept as text, so any change to the tuning would show, not just a trash flag.
  const std::string before = standard->GetXmlText();

  // A standard tuning is never deleted, even by a link the page does not show.
  EXPECT_TRUE(Click(page, "CMD_DEL_TUNING:"));
  // No dialog at all means that the refusal comes before the user is asked to confirm.
  EXPECT_TRUE(dialogs->shown.empty());
  EXPECT_EQ(standard->GetXmlText(), before);
  EXPECT_FALSE(standard->IsTrash());
  // A standard instrument is not deleted or changed either.
  EXPECT_TRUE(Click(page, "CMD_DEL_INSTRU:"));
  EXPECT_TRUE(Click(page, "CMD_MOD_INSTRU:"));
  // Either state passes: the editor may not exist yet, or it may exist and be hidden.
  EXPECT_TRUE(page->Editor() == nullptr || page->Editor()->isHidden());
  EXPECT_FALSE(Guitar()->IsTrash());

  // No new instrument from a keyboard instrument.
  const int keyboard = FindRow(page, "Keyboard", "");
  ASSERT_GE(keyboard, 0);
  SelectRow(page, keyboard);
  ASSERT_TRUE(page->CurrentInstrument()->IsKeyboard());
  EXPECT_TRUE(Click(page, "CMD_NEW_INSTRU:"));
  EXPECT_TRUE(page->Editor() == nullptr || page->Editor()->isHidden());
  EXPECT_TRUE(page->LV->isVisible());

  // A name made elsewhere (the sync brings them too) arrives escaped.
  SelectRow(page, FindRow(page, Guitar()->GetName(), ""));
  const std::string name = Guitar()->GetPathText("Name");
  Guitar()->FindPath("Name")->SetText("<b>Loud</b>");
  EXPECT_TRUE(Click(page, "CMD_NEW_TUNING:"));
  EXPECT_TRUE(Has(Source(page), "New tuning for: &lt;b&gt;Loud&lt;/b&gt;</h2>"));
  EXPECT_FALSE(Has(Source(page), "<b>Loud"));
  // The real name goes back because the standard list is shared by everything that looks the
  // guitar up.
  Guitar()->FindPath("Name")->SetText(name);

  // An unnamed tuning is made only after a yes, and is called "Custom".
  dialogs->answers.push_back(AskAnswer::No);
  SubmitTuning(page, "D2 A2 D3 G3 B3 E4", "  ");
  EXPECT_EQ(UserTuningCount(), 0);
  dialogs->answers.push_back(AskAnswer::Yes);
  SubmitTuning(page, "D2 A2 D3 G3 B3 E4", "");
  ASSERT_EQ(UserTuningCount(), 1);
  EXPECT_EQ(OrvAdmin->UserSync()->GetTunings()->GetTuning(0)->GetPathText("Name > A"), "Custom");

  EXPECT_TRUE(Click(page, "CMD_NEW_TUNING:"));
  EXPECT_TRUE(Click(page, "abort"));
  EXPECT_FALSE(Has(Source(page), "<form"));
  EXPECT_TRUE(Has(Source(page), "<h3>Instrument:"));
}

TEST_F(HomeInstrumentsTest, ASevenStringInstrumentFromTheEditorIsListedShownAndDeleted) {
  StartUp();
  ScopedAnsweringDialogs dialogs;
  TOrvHomeInstruments* page = OpenPage();
  ASSERT_NE(page, nullptr);
  SelectRow(page, FindRow(page, Guitar()->GetName(), ""));
  EXPECT_TRUE(Click(page, "CMD_NEW_INSTRU:"));
  TfrNewAxe* editor = page->Editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_FALSE(page->LV->isVisible());
  EXPECT_FALSE(page->htmlView()->isVisible());

  editor->StringCount->setValue(7);
  // The guitar has six strings, so the count is raised to 7 first. Note 35 is B1, five semitones
  // below the low E at 40.
  editor->Row(7).Note->SetNumber(35);
  test::RunLoopTurns(2);
  // The neck draws the editor's working document before anything is saved.
  EXPECT_EQ(page->NeckView()->Instrument, editor->WorkingDocument()) << "the neck previews";
  EXPECT_EQ(page->NeckView()->GetStringCount(), 7);
  editor->edName->setText("Seven");
  Shot("4_editor");
  QTest::mouseClick(editor->btnSave, Qt::LeftButton);
  test::RunLoopTurns(4);

  EXPECT_TRUE(editor->isHidden());
  EXPECT_TRUE(page->LV->isVisible());
  TOrvInstruments* own = OrvAdmin->UserSync()->GetInstruments();
  ASSERT_EQ(own->GetInstrumentCount(), 1);
  TOrvInstrument* seven = own->GetInstrument(0);
  // Copied as a string because it is needed after the restart and after the deletion, when the
  // instrument it came from is gone.
  const std::string id = seven->GetID();
  EXPECT_EQ(seven->Tag(), "instrument." + id);
  EXPECT_TRUE(seven->IsCustom());
  EXPECT_EQ(page->CurrentInstrument(), seven);
  EXPECT_EQ(page->NeckView()->Instrument, seven);
  EXPECT_EQ(page->NeckView()->GetStringCount(), 7);
  EXPECT_EQ(RowText(page, SelectedRow(page), 0), "Seven *");
  EXPECT_TRUE(Has(Source(page), "CMD_MOD_INSTRU:"));
  Shot("5_seven_strings");

  Restart();
  page = OpenPage();
  ASSERT_NE(page, nullptr);
  const int row = FindRow(page, "Seven *", " (C) ");
  ASSERT_GE(row, 0);
  SelectRow(page, row);
  EXPECT_EQ(page->NeckView()->GetStringCount(), 7);
  EXPECT_EQ(page->NeckView()->GetOpenStringNote(7, 1), 35);

  // Cancel changes nothing; a change saved keeps the identifier.
  EXPECT_TRUE(Click(page, "CMD_MOD_INSTRU:"));
  ASSERT_NE(page->Editor(), nullptr);
  page->Editor()->FretCount->setValue(24);
  QTest::mouseClick(page->Editor()->btnCancel, Qt::LeftButton);
  test::RunLoopTurns(2);
  seven = OrvAdmin->UserSync()->GetInstruments()->GetInstrument(0);
  // This works as a check only while the instrument starts with a fret count other than 24.
  EXPECT_NE(seven->GetFretCount(), 24);
  EXPECT_EQ(page->NeckView()->Instrument, seven);
  EXPECT_TRUE(Click(page, "CMD_MOD_INSTRU:"));
  page->Editor()->FretCount->setValue(24);
  QTest::mouseClick(page->Editor()->btnSave, Qt::LeftButton);
  test::RunLoopTurns(2);
  ASSERT_EQ(OrvAdmin->UserSync()->GetInstruments()->GetInstrumentCount(), 1);
  // The pointer was fetched before the editor was opened, so this also requires the save to update
  // the existing instrument, not replace it.
  EXPECT_EQ(seven->GetFretCount(), 24);
  EXPECT_EQ(seven->GetID(), id);

  // Cancelled deletion keeps it; confirmed deletion leaves a trash marker.
  dialogs->answers.push_back(AskAnswer::Cancel);
  EXPECT_TRUE(Click(page, "CMD_DEL_INSTRU:"));
  EXPECT_EQ(OrvAdmin->UserSync()->GetInstruments()->GetInstrumentCount(), 1);
  dialogs->answers.push_back(AskAnswer::Ok);
  EXPECT_TRUE(Click(page, "CMD_DEL_INSTRU:"));
  EXPECT_EQ(OrvAdmin->UserSync()->GetInstruments()->GetInstrumentCount(), 0);
  EXPECT_EQ(FindRow(page, "Seven *", ""), -1);
  // After the deletion the page falls back to the first standard instrument, whereas a first
  // display picks the second.
  EXPECT_EQ(page->CurrentInstrument(), StandardInstrumentList->GetInstrument(0));
  EXPECT_EQ(RowText(page, SelectedRow(page), 0), Guitar()->GetName());
  EXPECT_TRUE(Has(UserSyncText(), "instrument." + id));
  EXPECT_TRUE(Has(UserSyncText(), "trash=\"1\""));
}

TEST_F(HomeInstrumentsTest, ReloadAfterASyncKeepsTheSelection) {
  StartUp();
  TOrvHomeInstruments* page = OpenPage();
  ASSERT_NE(page, nullptr);
  const int row = FindRow(page, Guitar()->GetName(), "");
  SelectRow(page, row);
  // Nothing in the list changes between the click and the reload, so the same row number must
  // still be the same tuning.
  EXPECT_TRUE(page->ReloadData());
  EXPECT_EQ(SelectedRow(page), row);
  EXPECT_EQ(page->CurrentInstrument(), Guitar());
  EXPECT_TRUE(Has(Source(page), "Guitar (classical)"));
}

}  // namespace
}  // namespace orv
