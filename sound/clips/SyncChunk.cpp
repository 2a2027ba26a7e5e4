/*
 * Walks the chunks of a RIFF WAVE image, in memory or on disk, until it meets the id "SYNC". Both
 * walks first check the size and the two ids at the front, then step from one chunk header to the
 * next by the stored size. The memory version returns a view into the caller's bytes, which must
 * outlive it, while the file version returns a string of its own.
 */
#include "sound/clips/SyncChunk.h"

#include <cstring>
#include <fstream>

namespace orv::clips {

namespace {

constexpr std::uint64_t kMinImageSize = 100;
constexpr std::uint64_t kFirstChunk = 12;
constexpr std::uint64_t kChunkHeader = 8;

bool HasId(std::span<const std::uint8_t> image, std::uint64_t offset, const char* id) {
  return std::memcmp(image.data() + offset, id, 4) == 0;
}

// Four bytes, lowest first: 10 01 00 00 in hex give 16 + 256 = 272. The result is 64 bits wide, so
// adding it to an offset cannot wrap as a 32-bit sum could.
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

std::optional<std::string> ReadSyncChunkFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  file.seekg(0, std::ios::end);
  const auto end = file.tellg();
  // tellg gives -1 when the seek failed, which the cast below would turn into a huge size.
  if (end < 0) return std::nullopt;
  const auto size = static_cast<std::uint64_t>(end);
  std::uint8_t head[kFirstChunk] = {};
  file.seekg(0);
  if (size < kMinImageSize || !file.read(reinterpret_cast<char*>(head), sizeof head))
    return std::nullopt;
  if (!HasId(head, 0, "RIFF") || !HasId(head, 8, "WAVE")) return std::nullopt;
  for (std::uint64_t offset = kFirstChunk; offset + 10 <= size;) {
    std::uint8_t header[kChunkHeader] = {};
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(header), sizeof header)) break;
    const std::uint64_t payload = offset + kChunkHeader;
    const std::uint64_t chunkEnd = payload + ReadSize(header, 4);
    if (chunkEnd > size) break;
    if (HasId(header, 0, "SYNC")) {
      std::string text(chunkEnd - payload, '\0');
      // Reading the header left the stream at the payload, so no seek is needed here.
      if (!file.read(text.data(), static_cast<std::streamsize>(text.size()))) break;
      return text;
    }
    offset = chunkEnd;
  }
  return std::nullopt;
}

}  // namespace orv::clips
