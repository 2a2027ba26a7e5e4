#pragma once

// The program's own words on the buttons of its messages and questions, in
// the learner's language. A question that names its buttons in its text
// takes their words from here, so that text and buttons read alike.

#include <string>

#include "platform/Dialogs.h"

namespace orv {

// The word on the button that answers Answer.
std::string ProgramButtonWord(AskAnswer answer);

// The words the main window hands to the dialogs.
class TProgramDialogWords : public DialogWords {
 public:
  std::string ButtonWord(AskAnswer answer) const override;
  // The learner's text size, as the window's own texts have it.
  int TextSize() const override;
};

}  // namespace orv
