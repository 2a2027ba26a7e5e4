#include "app/ProgramDialogWords.h"

#include "foundation/AppStrings.h"
#include "foundation/UiWords.h"
#include "shell/ShellAdmin.h"

namespace orv {

std::string ProgramButtonWord(AskAnswer answer) {
  switch (answer) {
    case AskAnswer::Yes:
      // The common "Yes" and "No" are words of a sentence in some languages
      // ("sì", "是的"); a button carries its own.
      return Translate("Yes{{button}}");
    case AskAnswer::No:
      return Translate("No{{button}}");
    case AskAnswer::Cancel:
      return WordCancel();
    case AskAnswer::Ok:
      break;
  }
  return Translate("OK");
}

std::string TProgramDialogWords::ButtonWord(AskAnswer answer) const {
  return ProgramButtonWord(answer);
}

int TProgramDialogWords::TextSize() const {
  return ShellAdmin().GetFontSize();
}

}  // namespace orv
