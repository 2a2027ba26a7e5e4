#pragma once

// The one small interface through which the program asks the user: message
// boxes with a type and a set of buttons, answered with a modal result. The
// application installs the message-box implementation (foundation/ui); tests
// install their own handler and answer.

#include <cstdint>
#include <string>

class QWidget;

namespace orv {

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Buttons of a message, combined as flags.
enum TMsgDlgButton : uint32_t {
  mbYes = 1,
  mbNo = 2,
  mbOK = 4,
  mbCancel = 8,
  mbAbort = 16,
  mbRetry = 32,
  mbIgnore = 64,
};

// The answer of a modal dialog.
enum TModalResult : int {
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrAbort = 3,
  mrRetry = 4,
  mrIgnore = 5,
  mrYes = 6,
  mrNo = 7,
};

struct TMessageRequest {
  std::string text;
  TMsgDlgType type = TMsgDlgType::Information;
  uint32_t buttons = mbOK;
  // The window to centre over; nil for the main window.
  QWidget* form = nullptr;
};

class TDialogHandler {
 public:
  virtual ~TDialogHandler() = default;
  // Shows the message modally and answers the button pressed.
  virtual int ShowMessage(const TMessageRequest& request) = 0;
};

// Installs the handler (not owned); nil removes it.
void SetDialogHandler(TDialogHandler* handler);
TDialogHandler* GetDialogHandler();

// Asks through the installed handler, on the GUI thread only. Without a
// handler, or off the GUI thread, nobody is asked and the answer is mrNone.
int AskUser(const TMessageRequest& request);

// True on the thread of the application object.
bool IsGuiThread();

// Installs a handler for the lifetime of this object.
class ScopedDialogHandler {
 public:
  explicit ScopedDialogHandler(TDialogHandler& handler);
  ~ScopedDialogHandler();
  ScopedDialogHandler(const ScopedDialogHandler&) = delete;
  ScopedDialogHandler& operator=(const ScopedDialogHandler&) = delete;

 private:
  TDialogHandler* previous_;
};

}  // namespace orv
