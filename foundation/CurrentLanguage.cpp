/*
 * Answers the language code from a replaceable hook, or the caller's default when there is no hook
 * or its answer is empty.
 */
#include "foundation/CurrentLanguage.h"

#include <mutex>

namespace orv {

namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

std::function<std::string()>& Hook() {
  static std::function<std::string()> hook;
  return hook;
}

}  // namespace

std::string CurrentLanguage(std::string_view def) {
  std::function<std::string()> hook;
  {
    std::lock_guard lock(HookMutex());
    // Copied so that it runs outside the lock; a hook that calls SetCurrentLanguageHook would
    // otherwise deadlock.
    hook = Hook();
  }
  std::string language = hook ? hook() : std::string();
  return language.empty() ? std::string(def) : language;
}

void SetCurrentLanguageHook(std::function<std::string()> hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}

}  // namespace orv
