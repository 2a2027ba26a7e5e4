/*
 * Keeps one process-wide hook in a function-local static, created on first use, and asks it afresh
 * on every query.
 */
#include "foundation/xml/local_config.h"

#include <utility>

namespace orv {

namespace {

TLocalConfigHook& LocalConfigHook() {
  static TLocalConfigHook hook;
  return hook;
}

}  // namespace

void SetLocalConfigHook(TLocalConfigHook hook) {
  LocalConfigHook() = std::move(hook);
}

TXMLNode* QueryLocalConfig() {
  const TLocalConfigHook& hook = LocalConfigHook();
  return hook ? hook() : nullptr;
}

}  // namespace orv
