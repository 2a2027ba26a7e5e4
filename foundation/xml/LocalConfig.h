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

// "options > mouse_over_play" of a settings document: 0 off, 1 slow .. 3 fast
// playing of the key the mouse rests on. The setter saves the document.
int GetMouseOverPlay(const TXMLNode& doc);
void SetMouseOverPlay(TXMLNode& doc, int value);
// The level of the machine settings; 0 without them.
int QueryMouseOverPlay();

}  // namespace orv
