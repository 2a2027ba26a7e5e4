/*
 * Keeps one replaceable callback for the whole process and asks it anew on each query.
 */
#include "foundation/xml/UserLoggedIn.h"

#include <utility>

namespace orv {

namespace {

// Built on first use, so initialisation order does not matter.
TUserLoggedInHook& UserLoggedInHook() {
  static TUserLoggedInHook hook;
  return hook;
}

}  // namespace

void SetUserLoggedInHook(TUserLoggedInHook hook) {
  UserLoggedInHook() = std::move(hook);
}

bool QueryUserLoggedIn() {
  const TUserLoggedInHook& hook = UserLoggedInHook();
  return hook ? hook() : false;
}

}  // namespace orv
