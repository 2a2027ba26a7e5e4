#pragma once

// Messages that do not wait for the user: start-up notices and the like.

#include <string>

#include "platform/Dialogs.h"

namespace orv {

// Shows text with an OK button and returns at once; the program goes on
// while it is shown, and the notice takes the keyboard. Dialogs installed in
// place of Qt's (tests) receive it as a message. Answers the notice's number,
// never used again; 0 when no notice shows.
int ShowNotice(const std::string& text, MessageKind kind = MessageKind::Information,
               const std::string& title = {});
// Closes the notice of Number (what it told no longer holds); nothing when
// it is closed already. GUI thread.
void CloseNotice(int number);
// The notice of Number tells Text instead; nothing when it is closed. GUI
// thread.
void ChangeNoticeText(int number, const std::string& text);

}  // namespace orv
