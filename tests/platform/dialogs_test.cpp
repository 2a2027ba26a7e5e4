#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Dialogs.h"

namespace orv {
namespace {

// Answers the next modal dialog the real Qt dialogs open, once it is shown.
// The polling timer belongs to the application and goes once it answered.
void AnswerNextModal(std::function<void(QWidget*)> answer) {
  auto* poll = new QTimer(QCoreApplication::instance());
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, answer = std::move(answer)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) return;
    poll->stop();
    poll->deleteLater();
    answer(modal);
  });
  poll->start();
}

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

}  // namespace
}  // namespace orv
