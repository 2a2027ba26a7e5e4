#pragma once

// The machine settings document ("config.xml"), asked for from layers below
// the application. The start-up installs a hook that yields its document;
// without one there is no document and callers use their defaults.

#include <functional>

namespace orv {

class TXMLNode;

using TLocalConfigHook = std::function<TXMLNode*()>;

// Installs Hook; an empty hook removes it.
void SetLocalConfigHook(TLocalConfigHook hook);
// The machine settings document, or nullptr.
TXMLNode* QueryLocalConfig();

}  // namespace orv
