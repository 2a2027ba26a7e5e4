#pragma once

// Message boxes centred over a form. They go through the program's dialog
// interface (platform/Dialogs.h), so the dialogs installed there, in tests
// the answering ones, answer them.

#include <cstdint>
#include <string>

class QWidget;

namespace orv {

enum class TMsgDlgType { Warning, Error, Information, Confirmation };

// Buttons of a message, combined as flags. Yes, No and Cancel, or OK and
// Cancel, are offered together; any other set offers OK.
enum TMsgDlgButton : uint32_t {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
};

// The answer of a modal dialog.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7,
};

// The window dialogs centre over when no form is given; nil for none.
void SetMainForm(QWidget* form);
QWidget* GetMainForm();

// A modal message that stays on top, centred over Form, else over the main
// form, else over the first monitor; answers the modal result.
int ShowMessageCentered(const std::string& text, TMsgDlgType type, uint32_t buttons, QWidget* form);
// A confirmation with Yes and No; true for Yes.
bool ConfirmYesNo(const std::string& text, QWidget* form);

// Lets the questions the lower layers ask (a sub-file that could not be
// written) reach the user through the dialogs; the application calls it once
// at start-up.
void InstallFoundationQuestions();

}  // namespace orv
