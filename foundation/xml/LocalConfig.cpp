/*
 * Reaches the settings through one process-wide hook and reads or writes a single option in them;
 * the hook is called afresh on each query, so no document pointer is kept here.
 */
#include "foundation/xml/LocalConfig.h"

#include <utility>

#include "foundation/xml/XmlNode.h"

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

int GetMouseOverPlay(const TXMLNode& doc) {
  return doc.GetPathInt("options > mouse_over_play", 0);
}

void SetMouseOverPlay(TXMLNode& doc, int value) {
  // True adds the path where it is missing.
  doc.FindNode("options > mouse_over_play", true)->SetAsInt64(value);
  doc.Save("\t");
}

int QueryMouseOverPlay() {
  const TXMLNode* config = QueryLocalConfig();
  return config != nullptr ? GetMouseOverPlay(*config) : 0;
}

}  // namespace orv
