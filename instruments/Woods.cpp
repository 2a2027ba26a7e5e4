/*
 * Keeps decoded pictures in one map, keyed by lower-cased name, and hands out plain pointers into
 * it. LoadWood turns a wood name into a resource path and passes it to GetCachedPicture, which
 * decodes on a miss; FindWood only looks. The map is made on first need, either by RegisterWoods
 * or by a direct GetCachedPicture call, and once it exists RegisterWoods returns at once. The map
 * owns the pictures, so pointers handed out must not be used after FreeWoods.
 */
#include "instruments/Woods.h"

#include <QBuffer>
#include <QByteArray>
#include <exception>
#include <map>
#include <memory>

#include "drawing/ScanLines.h"
#include "foundation/DebugLog.h"
#include "foundation/Resources.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

using TWoodCache = std::map<std::string, std::unique_ptr<TScanLines>>;

// Never destroyed at exit: the pictures leave the surface registry only
// through FreeWoods, while the registry still exists.
std::unique_ptr<TWoodCache>& Cache() {
  static auto* cache = new std::unique_ptr<TWoodCache>();
  return *cache;
}

// The file name of a path or resource name, without its extension.
std::string BareName(std::string_view source) {
  std::string name = ResourceBaseName(source);
  // Only the last dot counts: "a.b.jpg" becomes "a.b".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string Extension(std::string_view source) {
  const std::string name = ResourceBaseName(source);
  const size_t dot = name.rfind('.');
  // The dot is kept, as in ".jpg"; a name without one gives an empty string.
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::unique_ptr<TScanLines> DecodeResource(std::string_view source) {
  if (Resources == nullptr) return nullptr;
  std::unique_ptr<TMemoryStream> stream = Resources->GetStream(source);
  if (stream == nullptr || stream->Size() == 0) return nullptr;
  // QByteArray copies the stream's data, and the buffer reads from that copy, which has to outlive
  // it.
  QByteArray bytes(stream->Memory(), static_cast<qsizetype>(stream->Size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return TScanLines::CreateFromStream(buffer, Extension(source));
}

}  // namespace

const std::vector<std::string>& RegisteredWoods() {
  static const std::vector<std::string> kWoods = {"maple01", "maple02", "beech01",  "rosewood01",
                                                  "wood03",  "wood05",  "walnut01", "cherry01",
                                                  "wood04",  "wood06",  "dark01"};
  return kWoods;
}

void RegisterWoods() {
  if (Cache() != nullptr || Resources == nullptr || !Resources->IsOpen()) return;
  Cache() = std::make_unique<TWoodCache>();
  for (const std::string& name : RegisteredWoods()) {
    if (LoadWood(name) == nullptr)
      LogError("Wood picture \"" + name + "\" is missing or unreadable");
  }
}

TScanLines* LoadWood(std::string_view name) {
  std::string source = "resources:img/wood/" + std::string(name);
  // "maple01" becomes "resources:img/wood/maple01.jpg" and is cached as "maple01".
  if (name.find('.') == std::string_view::npos) source += ".jpg";
  return GetCachedPicture({}, source);
}

TScanLines* GetCachedPicture(std::string_view key, std::string_view source) {
  const std::string k = LowerCaseAscii(key.empty() ? BareName(source) : std::string(key));
  if (Cache() == nullptr) Cache() = std::make_unique<TWoodCache>();
  TWoodCache& cache = *Cache();
  // A hit returns before Source is tried, so the first picture stored under a key stays until
  // FreeWoods.
  if (const auto it = cache.find(k); it != cache.end()) return it->second.get();
  std::unique_ptr<TScanLines> picture;
  try {
    if (source.starts_with("resources:"))
      picture = DecodeResource(source);
    else
      picture = TScanLines::CreateFromFile(std::string(source));
  } catch (const std::exception& e) {
    LogError("Picture \"" + std::string(source) + "\" cannot be decoded: " + e.what());
    // Failures are not stored, so the next call for this key tries again.
    return nullptr;
  }
  if (picture == nullptr) return nullptr;
  picture->SetName("wood." + k);
  // Taken before the move empties the pointer; the picture itself does not move when the map
  // grows.
  TScanLines* result = picture.get();
  cache.emplace(k, std::move(picture));
  return result;
}

TScanLines* FindWood(std::string_view name) {
  if (Cache() == nullptr) return nullptr;
  const auto it = Cache()->find(LowerCaseAscii(BareName(name)));
  return it == Cache()->end() ? nullptr : it->second.get();
}

void FreeWoods() {
  Cache().reset();
}

TWoodTone WoodTone(bool dark_wood) {
  // The smaller divisor makes the stronger shadow: with k = 0, 500 / 512 is about 0.98 against
  // 0.49 for 500 / 1024.
  if (dark_wood) return {true, TScanColor::Rgba(250, 235, 215), 512};
  return {false, TScanColor::Rgba(47, 79, 79), 1024};
}

}  // namespace orv
