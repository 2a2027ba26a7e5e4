#pragma once

// Messages that do not wait for the user: start-up notices and the like.

#include <string>

#include "platform/Dialogs.h"

namespace orv {

// Shows text with an OK button and returns at once; the program goes on
// while it is shown. Dialogs installed in place of Qt's (tests) receive it as
// a message.
void ShowNotice(const std::string& text, MessageKind kind = MessageKind::Information,
                const std::string& title = {});

}  // namespace orv
