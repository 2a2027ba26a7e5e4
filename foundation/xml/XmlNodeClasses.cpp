/*
 * Maps element tags to factories that build nodes of special classes. Registering appends a pair
 * under the exclusive lock and then publishes the new count; creating checks that count first and
 * searches the pairs under the shared lock.
 */
#include "foundation/xml/XmlNodeClasses.h"

#include <mutex>
#include <shared_mutex>

#include "foundation/xml/XmlNode.h"

namespace orv {

namespace {

std::shared_mutex& RegistryMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

}  // namespace

void TXmlNodeClasses::Register(std::string_view tag, TXmlNodeFactory factory) {
  std::unique_lock lock(RegistryMutex());
  entries_.push_back({std::string(tag), std::move(factory)});
  count_.store(entries_.size(), std::memory_order_release);
}

std::unique_ptr<TXMLNode> TXmlNodeClasses::Create(std::string_view tag) const {
  if (count_.load(std::memory_order_acquire) == 0) return nullptr;
  // The factory is copied out under the lock and called after it is released, so one that itself
  // registers a class or creates nodes cannot deadlock on the registry mutex.
  TXmlNodeFactory factory;
  {
    std::shared_lock lock(RegistryMutex());
    for (const Entry& entry : entries_) {
      if (entry.tag == tag) {
        factory = entry.factory;
        break;
      }
    }
  }
  return factory ? factory(tag) : nullptr;
}

std::vector<std::string> TXmlNodeClasses::Tags() const {
  std::shared_lock lock(RegistryMutex());
  std::vector<std::string> tags;
  for (const Entry& entry : entries_) tags.push_back(entry.tag);
  return tags;
}

TXmlNodeClasses& XmlNodeClasses() {
  static TXmlNodeClasses classes;
  return classes;
}

void RegisterXmlNodeClass(std::string_view tag, TXmlNodeFactory factory) {
  XmlNodeClasses().Register(tag, std::move(factory));
}

}  // namespace orv
