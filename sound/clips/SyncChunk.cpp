#include "sound/clips/SyncChunk.h"

#include <cstring>

namespace orv::clips {

namespace {

constexpr std::uint64_t kMinImageSize = 100;
constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kChunkHeader = 8;

bool HasId(std::span<const std::uint8_t> image, std::uint64_t offset, const char* id) {
  return std::memcmp(image.data() + offset, id, 4) == 0;
}

std::uint64_t ReadSize(std::span<const std::uint8_t> image, std::uint64_t offset) {
  return std::uint64_t{image[offset]} | std::uint64_t{image[offset + 1]} << 8 |
         std::uint64_t{image[offset + 2]} << 16 | std::uint64_t{image[offset + 3]} << 24;
}

}  // namespace

std::optional<std::string_view> FindSyncChunk(std::span<const std::uint8_t> image) {
  const std::uint64_t size = image.size();
  if (size < kMinImageSize || !HasId(image, 0, "RIFF") || !HasId(image, 8, "WAVE"))
    return std::nullopt;
  // The walk goes on while the offset is at most size - 10, so every chunk
  // header it reads lies inside the image.
  for (std::uint64_t offset = kFirstChunk; offset + 10 <= size;) {
    const std::uint64_t payload = offset + kChunkHeader;
    const std::uint64_t end = payload + ReadSize(image, offset + 4);
    if (end > size) break;
    if (HasId(image, offset, "SYNC"))
      return std::string_view(reinterpret_cast<const char*>(image.data() + payload), end - payload);
    offset = end;
  }
  return std::nullopt;
}

}  // namespace orv::clips
