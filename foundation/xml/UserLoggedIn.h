#pragma once

// The question "is a registered user logged in?" asked from the XML layer.
// The application administrator installs the answer when it starts and
// removes it when it goes; without it the answer is false.

#include <functional>

namespace orv {

using TUserLoggedInHook = std::function<bool()>;

// Installs Hook; an empty hook removes it.
void SetUserLoggedInHook(TUserLoggedInHook hook);
bool QueryUserLoggedIn();

}  // namespace orv
