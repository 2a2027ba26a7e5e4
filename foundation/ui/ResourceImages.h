#pragma once

// Pictures from the resource store, decoded with QImage.

#include <QImage>
#include <memory>
#include <string_view>

namespace orv {

class TResources;

// A new picture of the entry Name (any format QImage reads); nil when the
// entry is missing or cannot be decoded.
std::unique_ptr<QImage> GetBitmap(TResources& store, std::string_view name);
// As GetBitmap, for PNG pictures only.
std::unique_ptr<QImage> GetPng(TResources& store, std::string_view name);

}  // namespace orv
