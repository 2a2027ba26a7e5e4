/*
 * Fetches a named entry from the store and decodes its bytes into a new QImage the caller owns;
 * the two getters differ only in the format they pass on.
 */
#include "foundation/ui/ResourceImages.h"

#include "foundation/Resources.h"

namespace orv {

namespace {

// A null format lets Qt detect it from the data.
std::unique_ptr<QImage> DecodeEntry(TResources& store, std::string_view name, const char* format) {
  const auto stream = store.GetStream(name);
  if (!stream) return nullptr;
  auto image = std::make_unique<QImage>();
  const std::string& bytes = stream->Bytes();
  if (!image->loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                           static_cast<int>(bytes.size()), format)) {
    return nullptr;
  }
  return image;
}

}  // namespace

std::unique_ptr<QImage> GetBitmap(TResources& store, std::string_view name) {
  return DecodeEntry(store, name, nullptr);
}

std::unique_ptr<QImage> GetPng(TResources& store, std::string_view name) {
  return DecodeEntry(store, name, "PNG");
}

}  // namespace orv
