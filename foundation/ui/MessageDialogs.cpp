/*
 * Turns a message request into one call of Ask and its answer back into a modal result.
 * ShowMessageCentered is the path the confirmation and the sub-file question both take: it finds
 * the area to centre over, then maps flags and type. The main form is shared state, used when no
 * form is given.
 */
#include "foundation/ui/MessageDialogs.h"

#include <QPointer>
#include <QWidget>

#include "foundation/ui/Screen.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"

namespace orv {

namespace {

// A QPointer becomes null when its widget is destroyed, so a closed main form reads as none.
QPointer<QWidget>& MainForm() {
  static QPointer<QWidget> form;
  return form;
}

MessageKind KindOf(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Warning:
      return MessageKind::Warning;
    case TMsgDlgType::Error:
      return MessageKind::Error;
    case TMsgDlgType::Confirmation:
      return MessageKind::Confirmation;
    case TMsgDlgType::Information:
      break;
  }
  return MessageKind::Information;
}

// Yes or No alone already brings both: mbYes | mbCancel (9) gives YesNoCancel, mbNo gives YesNo.
// mbOK is not looked at.
AskButtons ButtonsOf(uint32_t buttons) {
  const bool yes_no = (buttons & (mbYes | mbNo)) != 0;
  const bool cancel = (buttons & mbCancel) != 0;
  if (yes_no) return cancel ? AskButtons::YesNoCancel : AskButtons::YesNo;
  return cancel ? AskButtons::OkCancel : AskButtons::Ok;
}

int ModalResultOf(AskAnswer answer) {
  switch (answer) {
    case AskAnswer::Ok:
      return mrOk;
    case AskAnswer::Cancel:
      return mrCancel;
    case AskAnswer::Yes:
      return mrYes;
    case AskAnswer::No:
      return mrNo;
  }
  return mrNone;
}

// Where the dialog is centred: the form, the main form or the first monitor.
QRect CentreArea(QWidget* form) {
  // A child control stands for its top-level window.
  QWidget* over = form != nullptr ? form->window() : GetMainForm();
  if (over != nullptr) return over->frameGeometry();
  const auto monitors = GetMonitors();
  if (monitors.empty()) return {};
  const TRect& bounds = monitors.front().bounds;
  return {bounds.left, bounds.top, bounds.Width(), bounds.Height()};
}

}  // namespace

void SetMainForm(QWidget* form) {
  MainForm() = form;
}

QWidget* GetMainForm() {
  return MainForm().data();
}

int ShowMessageCentered(const std::string& text, TMsgDlgType type, uint32_t buttons,
                        QWidget* form) {
  // Named so that it lives until Ask has returned; a temporary would end before the question.
  const ScopedDialogPlacement placement(CentreArea(form), true);
  return ModalResultOf(Ask(text, ButtonsOf(buttons), KindOf(type)));
}

bool ConfirmYesNo(const std::string& text, QWidget* form) {
  return ShowMessageCentered(text, TMsgDlgType::Confirmation, mbYes | mbNo, form) == mrYes;
}

void InstallFoundationQuestions() {
  SetSubFileRetryQuestion([](const std::string& text) {
    return ShowMessageCentered(text, TMsgDlgType::Error, mbYes | mbNo, nullptr) == mrYes;
  });
}

}  // namespace orv
