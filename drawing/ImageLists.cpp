/*
 * Loads the picture list stored in the program's resources on the first lookup and finds it by
 * name, ignoring ASCII letter case. The lists belong to one static module, so callers get a plain
 * pointer they must not delete.
 */
#include "drawing/ImageLists.h"
#include "foundation/TextHelpers.h"

#include <QFile>
#include <memory>
#include <stdexcept>
#include <vector>

namespace orv {

namespace {

// The module that holds the shared image lists.
struct TImageListsModule {
  std::vector<std::unique_ptr<TCompressedImageList>> lists;

  TImageListsModule() {
    auto png128 = std::make_unique<TCompressedImageList>("png_128", 128, 128);
    QFile stored(QStringLiteral(":/drawing/png_128.lst"));
    if (!stored.open(QIODevice::ReadOnly)) {
      throw std::runtime_error("image list png_128 is missing from the program");
    }
    png128->ReadData(stored.readAll());
    lists.push_back(std::move(png128));
  }
};

std::unique_ptr<TImageListsModule>& ImageListsModule() {
  static std::unique_ptr<TImageListsModule> module;
  return module;
}

}  // namespace

TCompressedImageList* FindImageList(const std::string& name) {
  auto& module = ImageListsModule();
  // If loading throws, the module stays null, so the next call tries to load again.
  if (!module) module = std::make_unique<TImageListsModule>();
  for (auto& list : module->lists) {
    if (UpperCaseAscii(list->Name()) == UpperCaseAscii(name)) return list.get();
  }
  return nullptr;
}

}  // namespace orv
