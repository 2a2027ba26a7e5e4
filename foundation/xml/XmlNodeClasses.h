#pragma once

// The global tag-to-class registry: a base root creates a child of the
// registered class when a tag was registered for it. Registration happens at
// start-up, before any thread; the first registration of a tag wins. Lookups
// are safe from any thread.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class TXMLNode;

using TXmlNodeFactory = std::function<std::unique_ptr<TXMLNode>(std::string_view tag)>;

class TXmlNodeClasses {
 public:
  void Register(std::string_view tag, TXmlNodeFactory factory);
  // A new node of the class first registered for Tag (compared exactly), or
  // nil when Tag is not registered.
  std::unique_ptr<TXMLNode> Create(std::string_view tag) const;
  std::vector<std::string> Tags() const;

 private:
  struct Entry {
    std::string tag;
    TXmlNodeFactory factory;
  };
  std::vector<Entry> entries_;
  // Lets the reader's lookups skip the lock while nothing is registered.
  std::atomic<size_t> count_{0};
};

// The one registry of the process.
TXmlNodeClasses& XmlNodeClasses();

void RegisterXmlNodeClass(std::string_view tag, TXmlNodeFactory factory);

template <class T>
void RegisterXmlNodeClass(std::string_view tag) {
  RegisterXmlNodeClass(tag, [](std::string_view t) { return std::make_unique<T>(t); });
}

}  // namespace orv
