#pragma once

#include <QRect>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace orv {

// The look of a message: its icon and default title.
enum class MessageKind { Information, Warning, Error, Confirmation };

// The buttons a question offers.
enum class AskButtons { Ok, OkCancel, YesNo, YesNoCancel };

// The button that closed a question. Closing the box with Escape or the window's
// close button answers Cancel where there is one, else No, else Ok.
enum class AskAnswer { Ok, Cancel, Yes, No };

// Every message box and input dialog of the program goes through this small
// interface, so that tests install an implementation that answers them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Shows text with an OK button and waits until it is closed.
  virtual void ShowMessage(const std::string& text, MessageKind kind, const std::string& title) = 0;
  // Asks a question and returns the button that closed it.
  virtual AskAnswer Ask(const std::string& text, MessageKind kind, AskButtons buttons,
                        const std::string& title) = 0;
  // Asks for one line of text, starting from initial; nothing when cancelled.
  virtual std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                             const std::string& initial) = 0;
  // Asks for an existing file, starting in folder; filters as Qt name filters
  // separated by ";;". Nothing when cancelled.
  virtual std::optional<std::string> AskOpenFile(const std::string& title,
                                                 const std::string& folder,
                                                 const std::string& filters) = 0;
};

// The words on the buttons of messages and questions, and the size they are
// read in. The program hands in its own, in the learner's language, so that
// a question's text names its buttons as they read; without them the buttons
// carry Qt's words, which stay English where Qt has no translation, and the
// dialogs keep Qt's text size.
class DialogWords {
 public:
  virtual ~DialogWords() = default;
  // The caption of the button that answers Answer; "" keeps Qt's word.
  virtual std::string ButtonWord(AskAnswer answer) const = 0;
  // The text size in points of messages, questions and the file dialog; 0
  // keeps Qt's.
  virtual int TextSize() const { return 0; }
};

// A window of the program's own reads as its messages do: it takes their
// text size, and a size grown with it from Size, its size at the toolkit's
// text size. GUI thread.
void ApplyDialogTextSize(QWidget& dialog, const QSize& size);
// Gives Dialog, about to show, a size and a place whole within its screen,
// centred over its parent's window, as a message takes them. GUI thread.
void PlaceDialogOnScreen(QWidget& dialog);

// Replaces the button words in use (GUI thread) and returns the previous
// ones; passing nullptr puts Qt's words back.
std::unique_ptr<DialogWords> InstallDialogWords(std::unique_ptr<DialogWords> words);

// Replaces the dialogs in use (QMessageBox/QInputDialog until then) and returns the
// previous ones; passing nullptr puts the Qt dialogs back.
std::unique_ptr<Dialogs> InstallDialogs(std::unique_ptr<Dialogs> dialogs);

// The title of a message or question that names none ("" puts back the
// application's name); the main window gives its own.
void SetDefaultDialogTitle(const std::string& title);
std::string DefaultDialogTitle();

// The calls the program makes. They may be called from any thread: a call from a
// worker thread waits while the GUI thread shows the dialog. An empty title is the
// default dialog title.
void ShowMessage(const std::string& text, MessageKind kind = MessageKind::Information,
                 const std::string& title = {});
AskAnswer Ask(const std::string& text, AskButtons buttons,
              MessageKind kind = MessageKind::Confirmation, const std::string& title = {});
bool AskYesNo(const std::string& text, MessageKind kind = MessageKind::Confirmation,
              const std::string& title = {});
std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                   const std::string& initial = {});
std::optional<std::string> AskOpenFile(const std::string& title, const std::string& folder,
                                       const std::string& filters);

// True while a message, a question or a notice of the program is on screen
// (GUI thread). Work that waits for the learner, such as a course's answer
// time, stands still meanwhile: the learner is reading, not answering.
bool IsMessageOpen();

// Ends every dialog that is open, as its window's close button would (a box
// answers its closing answer, see AskAnswer), notices included, and has every
// later dialog call answer that way at once without showing anything: the
// program is ending and nobody is there to answer. GUI thread.
void EndAllDialogs();
// True after EndAllDialogs until ResumeDialogs.
bool DialogsEnded();
// Dialogs show again (for tests that ended them).
void ResumeDialogs();

// Where the Qt message boxes appear while the object lives (GUI thread): centred
// over Area (desktop coordinates) and, with StayOnTop, above other windows. An
// empty Area leaves them centred over their parent. Either way every dialog
// stands whole on the screen, its window manager's frame included.
class ScopedDialogPlacement {
 public:
  ScopedDialogPlacement(const QRect& area, bool stay_on_top);
  ~ScopedDialogPlacement();
  ScopedDialogPlacement(const ScopedDialogPlacement&) = delete;
  ScopedDialogPlacement& operator=(const ScopedDialogPlacement&) = delete;

  const QRect area;
  const bool stay_on_top;

 private:
  const ScopedDialogPlacement* previous_;
};

// Dialogs that answer from queues instead of showing anything, recording what was
// shown. An empty queue answers the closing answer (see AskAnswer) or a cancelled text.
class AnsweringDialogs : public Dialogs {
 public:
  struct Shown {
    std::string text;  // the message, or the prompt of a text question
    std::string title;
    MessageKind kind = MessageKind::Information;
    std::optional<AskButtons> buttons;  // empty for a plain message
    bool asked_text = false;
    std::string initial;  // the starting text of a text question, the folder of a file question
    std::string filters;  // the filters of a file question
    bool asked_file = false;
  };

  std::deque<AskAnswer> answers;
  std::deque<std::optional<std::string>> texts;
  std::deque<std::optional<std::string>> files;
  std::vector<Shown> shown;

  void ShowMessage(const std::string& text, MessageKind kind, const std::string& title) override;
  AskAnswer Ask(const std::string& text, MessageKind kind, AskButtons buttons,
                const std::string& title) override;
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                     const std::string& initial) override;
  std::optional<std::string> AskOpenFile(const std::string& title, const std::string& folder,
                                         const std::string& filters) override;
};

// Installs dialogs of kind Kind (AnsweringDialogs or a kind made from it) for
// the life of a scope and puts the previous dialogs back.
template <typename Kind>
class ScopedDialogs {
 public:
  ScopedDialogs() {
    auto dialogs = std::make_unique<Kind>();
    dialogs_ = dialogs.get();
    previous_ = InstallDialogs(std::move(dialogs));
  }
  ~ScopedDialogs() { InstallDialogs(std::move(previous_)); }
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

  Kind* operator->() const { return dialogs_; }
  Kind& operator*() const { return *dialogs_; }

 private:
  Kind* dialogs_;
  std::unique_ptr<Dialogs> previous_;
};

using ScopedAnsweringDialogs = ScopedDialogs<AnsweringDialogs>;

}  // namespace orv
