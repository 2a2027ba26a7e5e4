#pragma once

// Answers the next modal dialog that the real Qt dialogs open, once it shows.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace orv::test {

// Polls for the modal dialog and hands it to Answer. The polling timer
// belongs to the application and goes once it answered.
inline QPointer<QTimer> AnswerNextModal(std::function<void(QWidget*)> answer) {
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
  return poll;
}

}  // namespace orv::test
