#include "platform/AudioDecoder.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace orv::audio {

namespace {

constexpr size_t kDecodeBlockBytes = 65536;

// ---- MP3 through mpg123's feed API -------------------------------------------

struct Mpg123Deleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

Mpg123Ptr OpenFeedDecoder() {
  int error = MPG123_OK;
  Mpg123Ptr handle(mpg123_new(nullptr, &error));
  if (!handle) return nullptr;
  // Signed 16-bit output at whatever rate and channel count the file has.
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(handle.get());
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(handle.get()) != MPG123_OK) return nullptr;
  return handle;
}

std::optional<DecodedAudio> DecodeMp3(std::span<const std::uint8_t> image) {
  Mpg123Ptr handle = OpenFeedDecoder();
  if (!handle) return std::nullopt;
  if (mpg123_feed(handle.get(), image.data(), image.size()) != MPG123_OK) return std::nullopt;
  DecodedAudio audio;
  std::vector<unsigned char> block(kDecodeBlockBytes);
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(handle.get(), block.data(), block.size(), &done);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle.get(), &rate, &channels, &encoding);
      audio.rate = static_cast<int>(rate);
      audio.channels = channels;
    }
    if (done > 0) {
      const size_t old = audio.samples.size();
      audio.samples.resize(old + done / 2);
      std::memcpy(audio.samples.data() + old, block.data(), (done / 2) * 2);
    }
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;  // all fed, done or broken
  }
  if (audio.rate <= 0 || audio.channels <= 0 || audio.samples.empty()) return std::nullopt;
  return audio;
}

// ---- everything else through libsndfile's virtual I/O --------------------------

struct MemoryImage {
  std::span<const std::uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t ImageLength(void* user) {
  return static_cast<sf_count_t>(static_cast<MemoryImage*>(user)->bytes.size());
}

sf_count_t ImageSeek(sf_count_t offset, int whence, void* user) {
  auto* image = static_cast<MemoryImage*>(user);
  const auto size = static_cast<sf_count_t>(image->bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = image->position;
  if (whence == SEEK_END) base = size;
  const sf_count_t target = base + offset;
  if (target < 0 || target > size) return -1;
  image->position = target;
  return image->position;
}

sf_count_t ImageRead(void* destination, sf_count_t count, void* user) {
  auto* image = static_cast<MemoryImage*>(user);
  const auto size = static_cast<sf_count_t>(image->bytes.size());
  const sf_count_t n =
      std::clamp<sf_count_t>(size - image->position, 0, std::max<sf_count_t>(count, 0));
  if (n > 0)
    std::memcpy(destination, image->bytes.data() + image->position, static_cast<size_t>(n));
  image->position += n;
  return n;
}

sf_count_t ImageWrite(const void*, sf_count_t, void*) {
  return 0;
}

sf_count_t ImageTell(void* user) {
  return static_cast<MemoryImage*>(user)->position;
}

struct SndfileDeleter {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileDeleter>;

std::optional<DecodedAudio> DecodeWithSndfile(std::span<const std::uint8_t> image) {
  SF_VIRTUAL_IO io{ImageLength, ImageSeek, ImageRead, ImageWrite, ImageTell};
  MemoryImage memory{image, 0};
  SF_INFO info{};
  SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
  // Floating-point files are scaled into the 16-bit range instead of clipped.
  sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  DecodedAudio audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  const sf_count_t blockFrames = static_cast<sf_count_t>(kDecodeBlockBytes / 2 / info.channels);
  std::vector<short> block(static_cast<size_t>(blockFrames * info.channels));
  for (;;) {
    const sf_count_t frames = sf_readf_short(file.get(), block.data(), blockFrames);
    if (frames <= 0) break;
    audio.samples.insert(audio.samples.end(), block.begin(),
                         block.begin() + static_cast<ptrdiff_t>(frames * info.channels));
    if (frames < blockFrames) break;
  }
  if (audio.samples.empty()) return std::nullopt;
  return audio;
}

std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
  return target.parent_path() / ("." + target.filename().string() + ".part");
}

}  // namespace

bool LooksLikeMp3(std::span<const std::uint8_t> image) {
  if (image.size() >= 3 && std::memcmp(image.data(), "ID3", 3) == 0) return true;
  if (image.size() < 4) return false;
  // Frame sync, a defined MPEG version and layer, and a usable bit-rate and
  // sampling-rate index.
  const std::uint8_t b1 = image[1], b2 = image[2];
  if (image[0] != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  if (((b1 >> 3) & 3) == 1 || ((b1 >> 1) & 3) == 0) return false;
  return (b2 >> 4) != 0x0F && ((b2 >> 2) & 3) != 3;
}

std::optional<DecodedAudio> DecodeAudio(std::span<const std::uint8_t> image) {
  if (image.empty()) return std::nullopt;
  if (LooksLikeMp3(image)) return DecodeMp3(image);
  return DecodeWithSndfile(image);
}

bool WriteAudioFile(const std::string& path, AudioFileFormat format, int rate, int channels,
                    std::span<const std::int16_t> samples) {
  if (rate <= 0 || channels <= 0 || samples.size() % static_cast<size_t>(channels) != 0)
    return false;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format == AudioFileFormat::Mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                                               : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  if (sf_format_check(&info) == 0) return false;
  const std::filesystem::path target(path);
  const std::filesystem::path temporary = TemporaryBeside(target);
  bool written = false;
  {
    SndfilePtr file(sf_open(temporary.c_str(), SFM_WRITE, &info));
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    written = sf_writef_short(file.get(), samples.data(), frames) == frames;
    written = sf_close(file.release()) == 0 && written;
  }
  std::error_code error;
  if (written) std::filesystem::rename(temporary, target, error);
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace orv::audio
