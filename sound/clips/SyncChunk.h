#pragma once

// The "SYNC" chunk a RIFF WAVE file may carry: one XML element with settings
// for the clip (its title and marks).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::clips {

// The payload of the first "SYNC" chunk of a RIFF WAVE image of at least 100
// bytes. Chunks follow each other without pad bytes; a chunk whose size runs
// past the image ends the walk, so the payload always lies inside the image.
std::optional<std::string_view> FindSyncChunk(std::span<const std::uint8_t> image);
// The same read from a file, walking its chunk headers without reading the
// file whole.
std::optional<std::string> ReadSyncChunkFile(const std::string& path);

}  // namespace orv::clips
