#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CloseSignals.h"
#include "platform/Dialogs.h"
#include "platform/Notices.h"
#include "platform/QtTranslations.h"
#include "tests/support/ModalAnswer.h"

namespace orv {
namespace {

using test::AnswerNextModal;

void ClickButton(QWidget* box, const QString& text) {
  for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
    if (button->text().remove('&') == text) {
      button->click();
      return;
    }
  }
  ADD_FAILURE() << "no button " << text.toStdString();
}

TEST(Dialogs, AnsweringDialogsRecordAndAnswerFromTheirQueues) {
  ScopedAnsweringDialogs dialogs;
  dialogs->answers = {AskAnswer::No};
  dialogs->texts = {std::string("Anna")};

  ShowMessage("Saved.");
  EXPECT_FALSE(AskYesNo("Delete?"));
  // An empty queue answers as closing the box would.
  EXPECT_EQ(Ask("Keep?", AskButtons::YesNoCancel), AskAnswer::Cancel);
  EXPECT_EQ(Ask("Sure?", AskButtons::YesNo), AskAnswer::No);
  EXPECT_EQ(Ask("Note", AskButtons::Ok), AskAnswer::Ok);
  EXPECT_EQ(AskText("Name", "Your name:", "x"), std::optional<std::string>("Anna"));
  EXPECT_EQ(AskText("Name", "Your name:"), std::nullopt);

  ASSERT_EQ(dialogs->shown.size(), 7u);
  EXPECT_EQ(dialogs->shown[0].text, "Saved.");
  EXPECT_FALSE(dialogs->shown[0].buttons.has_value());
  EXPECT_EQ(dialogs->shown[1].buttons, AskButtons::YesNo);
  EXPECT_EQ(dialogs->shown[1].kind, MessageKind::Confirmation);
  EXPECT_TRUE(dialogs->shown[5].asked_text);
  EXPECT_EQ(dialogs->shown[5].initial, "x");
  EXPECT_EQ(dialogs->shown[5].title, "Name");
}

TEST(Dialogs, ScopesRestoreThePreviousDialogs) {
  ScopedAnsweringDialogs outer;
  {
    ScopedAnsweringDialogs inner;
    ShowMessage("inner");
    EXPECT_EQ(inner->shown.size(), 1u);
  }
  ShowMessage("outer");
  ASSERT_EQ(outer->shown.size(), 1u);
  EXPECT_EQ(outer->shown[0].text, "outer");
}

TEST(Dialogs, AWorkerThreadIsAnsweredOnTheGuiThread) {
  ScopedAnsweringDialogs dialogs;
  dialogs->answers = {AskAnswer::Yes};
  bool answer = false;
  std::atomic<bool> done = false;
  std::thread worker([&] {
    answer = AskYesNo("From the worker?");
    done = true;
  });
  while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  worker.join();
  EXPECT_TRUE(answer);
  ASSERT_EQ(dialogs->shown.size(), 1u);
}

TEST(Dialogs, QtMessageBoxesShowTheTextAndReturnTheClickedButton) {
  QString seen_text;
  AnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    seen_text = box->text();
    ClickButton(box, "No");
  });
  EXPECT_EQ(Ask("Overwrite the file?", AskButtons::YesNoCancel), AskAnswer::No);
  EXPECT_EQ(seen_text, "Overwrite the file?");

  // Escape on a yes/no question answers No.
  AnswerNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(Ask("Sure?", AskButtons::YesNo), AskAnswer::No);

  AnswerNextModal([](QWidget* modal) { ClickButton(modal, "OK"); });
  ShowMessage("Done", MessageKind::Error, "Title");
}

TEST(Dialogs, QtInputDialogReturnsTheTypedTextOrNothing) {
  AnswerNextModal([](QWidget* modal) {
    auto* dialog = qobject_cast<QInputDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->textValue(), "start");
    dialog->setTextValue("Grüße");
    dialog->accept();
  });
  EXPECT_EQ(AskText("Name", "Name:", "start"), std::optional<std::string>("Grüße"));

  AnswerNextModal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
  EXPECT_EQ(AskText("Name", "Name:", "start"), std::nullopt);
}

// Words of the test's own for the buttons, installed for the life of a
// scope; Qt's words are back afterwards.
class ScopedButtonWords {
 public:
  ScopedButtonWords() : previous_(InstallDialogWords(std::make_unique<Words>())) {}
  ~ScopedButtonWords() { InstallDialogWords(std::move(previous_)); }
  ScopedButtonWords(const ScopedButtonWords&) = delete;
  ScopedButtonWords& operator=(const ScopedButtonWords&) = delete;

 private:
  struct Words : DialogWords {
    std::string ButtonWord(AskAnswer answer) const override {
      switch (answer) {
        case AskAnswer::Yes:
          return "Ja";
        case AskAnswer::No:
          return "Nein";
        case AskAnswer::Cancel:
          return "Abbrechen";
        case AskAnswer::Ok:
          break;
      }
      return "Gut";
    }
  };
  std::unique_ptr<DialogWords> previous_;
};

// The captions of a dialog's buttons, as they read.
std::vector<std::string> ButtonCaptions(QWidget* dialog) {
  std::vector<std::string> captions;
  for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
    if (button->isVisible()) captions.push_back(button->text().remove('&').toStdString());
  std::sort(captions.begin(), captions.end());
  return captions;
}

// Every box carries the words it was given, and each word answers as the
// button it stands on.
TEST(Dialogs, QtBoxesCarryTheGivenButtonWords) {
  const ScopedButtonWords words;
  struct Case {
    AskButtons buttons;
    std::vector<std::string> captions;  // sorted
    const char* click;
    AskAnswer answer;
  };
  for (const Case& c :
       {Case{AskButtons::Ok, {"Gut"}, "Gut", AskAnswer::Ok},
        Case{AskButtons::OkCancel, {"Abbrechen", "Gut"}, "Abbrechen", AskAnswer::Cancel},
        Case{AskButtons::YesNo, {"Ja", "Nein"}, "Nein", AskAnswer::No},
        Case{AskButtons::YesNoCancel, {"Abbrechen", "Ja", "Nein"}, "Ja", AskAnswer::Yes}}) {
    SCOPED_TRACE(c.click);
    std::vector<std::string> captions;
    AnswerNextModal([&](QWidget* box) {
      captions = ButtonCaptions(box);
      ClickButton(box, QString::fromUtf8(c.click));
    });
    EXPECT_EQ(Ask("Keep the changes?", c.buttons), c.answer);
    EXPECT_EQ(captions, c.captions);
  }
  std::vector<std::string> message_captions;
  AnswerNextModal([&](QWidget* box) {
    message_captions = ButtonCaptions(box);
    ClickButton(box, QStringLiteral("Gut"));
  });
  ShowMessage("Saved.");
  EXPECT_EQ(message_captions, std::vector<std::string>{"Gut"});
  std::vector<std::string> text_captions;
  AnswerNextModal([&](QWidget* dialog) {
    text_captions = ButtonCaptions(dialog);
    ClickButton(dialog, QStringLiteral("Gut"));
  });
  EXPECT_EQ(AskText("Name", "Your name:", "Anna"), std::optional<std::string>("Anna"));
  EXPECT_EQ(text_captions, (std::vector<std::string>{"Abbrechen", "Gut"}));
}

// The words of Qt's own file dialog as the program opens it: its "Look in"
// and "File name" labels and its Cancel button.
std::vector<std::string> FileDialogWords() {
  std::vector<std::string> words;
  AnswerNextModal([&](QWidget* modal) {
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    for (const char* name : {"lookInLabel", "fileNameLabel"}) {
      auto* label = dialog->findChild<QLabel*>(name);
      ASSERT_NE(label, nullptr) << name;
      words.push_back(label->text().toStdString());
    }
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    words.push_back(buttons->button(QDialogButtonBox::Cancel)->text().toStdString());
    dialog->reject();
  });
  EXPECT_EQ(AskOpenFile("Open", QDir::tempPath().toStdString(), "Sound (*.mp3)"), std::nullopt);
  return words;
}

TEST(Dialogs, QtsOwnWordsFollowTheLanguageAndStayEnglishWithoutTranslations) {
  const std::vector<std::string> english = {"Look in:", "File &name:", "Cancel"};
  ASSERT_EQ(FileDialogWords(), english);
  const QTemporaryDir empty;
  {
    QtTranslations words;
    ASSERT_TRUE(words.Use("de"));
    EXPECT_EQ(FileDialogWords(),
              (std::vector<std::string>{"Suchen in:", "Datei&name:", "Abbrechen"}));
    ASSERT_TRUE(words.Use("ja"));
    const std::vector<std::string> japanese = FileDialogWords();
    for (size_t i = 0; i < english.size() && i < japanese.size(); ++i)
      EXPECT_NE(japanese[i], english[i]) << japanese[i];
    // English, a code of no language and a folder without translations
    // leave Qt's words English, and the dialog works as before.
    for (const char* locale : {"en", "", "xx"}) {
      EXPECT_FALSE(words.Use(locale)) << locale;
      EXPECT_EQ(FileDialogWords(), english) << locale;
    }
    EXPECT_FALSE(words.Use("de", empty.path()));
    EXPECT_EQ(FileDialogWords(), english);
    ASSERT_TRUE(words.Use("zh_TW"));
  }
  // The words go with the object that brought them.
  EXPECT_EQ(FileDialogWords(), english);
}

// Work that waits for the learner sees a message on screen: a box while it
// waits for its answer, a notice from its showing to its closing.
TEST(Dialogs, AMessageCountsAsOpenWhileItWaitsOrShows) {
  EXPECT_FALSE(IsMessageOpen());
  std::optional<bool> open_while_asked;
  AnswerNextModal([&open_while_asked](QWidget* box) {
    open_while_asked = IsMessageOpen();
    ClickButton(box, QStringLiteral("Yes"));
  });
  EXPECT_EQ(Ask("Keep the changes?", AskButtons::YesNo), AskAnswer::Yes);
  EXPECT_EQ(open_while_asked, true);
  EXPECT_FALSE(IsMessageOpen());

  ShowNotice("The file could not be saved.", MessageKind::Warning);
  QMessageBox* notice = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
      notice = box;
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(IsMessageOpen()) << "the notice returned at once and still shows";
  ClickButton(notice, QStringLiteral("OK"));
  EXPECT_FALSE(IsMessageOpen());
}

// Dialogs shown again after a test that ended them.
class EndedDialogsTest : public testing::Test {
 protected:
  void TearDown() override { ResumeDialogs(); }
  // The top-level message boxes shown now.
  static int ShownBoxes() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) ++shown;
    return shown;
  }
};

// The program is ending while a box waits for an answer: the box goes with
// the answer its close button gives, and later boxes answer so without
// showing.
TEST_F(EndedDialogsTest, EndingAllDialogsAnswersTheOpenOnesAndEveryLaterOneAtOnce) {
  struct Case {
    const char* name;
    AskButtons buttons;
    AskAnswer closing;
  };
  for (const Case& c : {Case{"yes, no, cancel", AskButtons::YesNoCancel, AskAnswer::Cancel},
                        Case{"yes, no", AskButtons::YesNo, AskAnswer::No},
                        Case{"ok, cancel", AskButtons::OkCancel, AskAnswer::Cancel},
                        Case{"ok", AskButtons::Ok, AskAnswer::Ok}}) {
    SCOPED_TRACE(c.name);
    ResumeDialogs();
    AnswerNextModal([](QWidget*) { EndAllDialogs(); });
    EXPECT_EQ(Ask("Keep the changes?", c.buttons), c.closing);
    EXPECT_EQ(ShownBoxes(), 0);
    EXPECT_TRUE(DialogsEnded());
    // A later question is answered without a box: a box that showed would
    // be answered Yes or Ok here.
    bool shown_later = false;
    const QPointer<QTimer> poll = AnswerNextModal([&shown_later](QWidget* box) {
      shown_later = true;
      ClickButton(box, QStringLiteral("Yes"));
    });
    EXPECT_EQ(Ask("Delete the drill?", AskButtons::YesNo), AskAnswer::No);
    ShowMessage("Saved.");
    EXPECT_EQ(AskText("Name", "Your name:", "x"), std::nullopt);
    EXPECT_FALSE(shown_later);
    delete poll.data();  // no box came for it
  }

  // A plain message and a text question open when it ends return too.
  ResumeDialogs();
  AnswerNextModal([](QWidget*) { EndAllDialogs(); });
  ShowMessage("The resources are missing.");
  ResumeDialogs();
  AnswerNextModal([](QWidget*) { EndAllDialogs(); });
  EXPECT_EQ(AskText("Name", "Your name:", "x"), std::nullopt);

  // A notice that does not wait is closed as well.
  ResumeDialogs();
  ShowNotice("No course can be opened.", MessageKind::Error);
  EXPECT_EQ(ShownBoxes(), 1);
  EndAllDialogs();
  EXPECT_EQ(ShownBoxes(), 0);
  ShowNotice("Another notice.", MessageKind::Error);
  EXPECT_EQ(ShownBoxes(), 0) << "no notice shows while the program ends";
}

// A stop signal while a window shows a box in its own event loop: the box
// goes and the window closes.
TEST_F(EndedDialogsTest, AStopSignalWithABoxOpenClosesTheBoxAndTheWindow) {
  QWidget window;
  window.show();
  bool closed_with_box = false;
  AnswerNextModal([&](QWidget*) {
    CloseForSignal(&window);
    closed_with_box = !window.isVisible();
  });
  EXPECT_EQ(Ask("Install the new version?", AskButtons::OkCancel), AskAnswer::Cancel);
  EXPECT_TRUE(closed_with_box);
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(ShownBoxes(), 0);
}

}  // namespace
}  // namespace orv
