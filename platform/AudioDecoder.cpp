/*
 * Decodes audio files or in-memory images into 16-bit samples with their rate and channel count,
 * and writes such samples out as MP3 or WAV. Both decoding entry points look at the first bytes:
 * what resembles MP3 goes through mpg123, everything else through libsndfile, and a result without
 * samples becomes nullopt. When decoding from a file, the progress callback runs between blocks
 * and can abandon the work by returning false. Writing fills a temporary file beside the target
 * and renames it over the target only once it is complete.
 */
#include "platform/AudioDecoder.h"

#include <mpg123.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

namespace orv::audio {

namespace {

constexpr size_t kDecodeBlockBytes = 65536;
// Samples gathered while the length is unknown are kept in blocks of this size.
constexpr size_t kGatherBlockSamples = size_t{1} << 20;

// Samples of unknown count gathered block by block and joined once at the end:
// growing never holds two copies of the whole, and joining frees each block as
// soon as it is copied.
class SampleBlocks {
 public:
  // Count is in samples, not bytes. Appending 1,500,000 samples to an empty object fills one block
  // with 1,048,576 and puts the remaining 451,424 into a second.
  void Append(const unsigned char* bytes, size_t count) {
    while (count > 0) {
      if (blocks_.empty() || blocks_.back().size() == kGatherBlockSamples) {
        blocks_.emplace_back();
        // With the full capacity reserved here, the later resizes of this block never reallocate
        // or move its samples.
        blocks_.back().reserve(kGatherBlockSamples);
      }
      std::vector<std::int16_t>& block = blocks_.back();
      const size_t n = std::min(count, kGatherBlockSamples - block.size());
      const size_t old = block.size();
      block.resize(old + n);
      std::memcpy(block.data() + old, bytes, n * sizeof(std::int16_t));
      bytes += n * sizeof(std::int16_t);
      count -= n;
      total_ += n;
    }
  }
  bool Empty() const { return total_ == 0; }
  // Leaves the object empty. The reserve makes the result one allocation of the final size, so the
  // inserts do not regrow it.
  std::vector<std::int16_t> Join() {
    std::vector<std::int16_t> joined;
    joined.reserve(total_);
    while (!blocks_.empty()) {
      joined.insert(joined.end(), blocks_.front().begin(), blocks_.front().end());
      blocks_.pop_front();
    }
    total_ = 0;
    return joined;
  }

 private:
  std::deque<std::vector<std::int16_t>> blocks_;
  size_t total_ = 0;
};

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// ---- MP3 through mpg123's feed API -------------------------------------------

struct Mpg123Deleter {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

// Returns a decoder that takes its input from mpg123_feed, or null when it cannot be created or
// opened.
Mpg123Ptr OpenFeedDecoder() {
  int error = MPG123_OK;
  Mpg123Ptr handle(mpg123_new(nullptr, &error));
  if (!handle) return nullptr;
  // Signed 16-bit output at whatever rate and channel count the file has.
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Clears every output format first, so that only the 16-bit ones added below remain; the callers
  // count two bytes per sample and would misread any other encoding.
  mpg123_format_none(handle.get());
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i)
    mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(handle.get()) != MPG123_OK) return nullptr;
  return handle;
}

// The whole image is fed at once, so a request for more input means the end of the image here and
// leaves the loop just as a finished or broken stream does. Samples decoded up to that point are
// kept.
std::optional<DecodedAudio> DecodeMp3(std::span<const std::uint8_t> image) {
  Mpg123Ptr handle = OpenFeedDecoder();
  if (!handle) return std::nullopt;
  if (mpg123_feed(handle.get(), image.data(), image.size()) != MPG123_OK) return std::nullopt;
  DecodedAudio audio;
  std::vector<unsigned char> block(kDecodeBlockBytes);
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(handle.get(), block.data(), block.size(), &done);
    // This result announces the output format and is not an end, so the loop goes on. Rate and
    // channels are set nowhere else.
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle.get(), &rate, &channels, &encoding);
      audio.rate = static_cast<int>(rate);
      audio.channels = channels;
    }
    if (done > 0) {
      // Done counts bytes: a full block of 65536 bytes adds 32768 samples.
      const size_t old = audio.samples.size();
      audio.samples.resize(old + done / 2);
      std::memcpy(audio.samples.data() + old, block.data(), (done / 2) * 2);
    }
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;  // all fed, done or broken
  }
  if (audio.rate <= 0 || audio.channels <= 0 || audio.samples.empty()) return std::nullopt;
  return audio;
}

// The decoder reads the samples of every frame it has been fed; answers false
// once the stream is over or broken.
bool DrainMp3(mpg123_handle* handle, std::vector<unsigned char>& block, DecodedAudio& audio,
              SampleBlocks& samples) {
  for (;;) {
    size_t done = 0;
    const int result = mpg123_read(handle, block.data(), block.size(), &done);
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      mpg123_getformat(handle, &rate, &channels, &encoding);
      audio.rate = static_cast<int>(rate);
      audio.channels = channels;
    }
    if (done > 0) samples.Append(block.data(), done / 2);
    // Running out of input is the normal end of one fed chunk, so the caller goes on to feed the
    // next. The test must come before the one below, which would take it for the end of the
    // stream.
    if (result == MPG123_NEED_MORE) return true;
    if (result != MPG123_OK && result != MPG123_NEW_FORMAT) return false;
  }
}

// Feeds one chunk and drains it before reading the next, so undecoded input does not pile up in
// mpg123. Progress is the share of bytes fed: the first full chunk of a 1,000,000-byte file
// reports 65536 / 1000000, about 0.066. A stream that breaks midway keeps what was decoded, while
// a refusal by the progress callback discards everything.
std::optional<DecodedAudio> DecodeMp3File(std::FILE* file, std::uint64_t fileSize,
                                          const DecodeProgress& progress) {
  Mpg123Ptr handle = OpenFeedDecoder();
  if (!handle) return std::nullopt;
  DecodedAudio audio;
  SampleBlocks samples;
  std::vector<unsigned char> input(kDecodeBlockBytes);
  std::vector<unsigned char> block(kDecodeBlockBytes);
  std::uint64_t fed = 0;
  for (;;) {
    const size_t got = std::fread(input.data(), 1, input.size(), file);
    if (got == 0) break;
    if (mpg123_feed(handle.get(), input.data(), got) != MPG123_OK) return std::nullopt;
    fed += got;
    if (!DrainMp3(handle.get(), block, audio, samples)) break;
    if (progress && !progress(fileSize > 0 ? double(fed) / double(fileSize) : 0))
      return std::nullopt;
  }
  if (audio.rate <= 0 || audio.channels <= 0 || samples.Empty()) return std::nullopt;
  audio.samples = samples.Join();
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

// A target equal to the size is valid and means end of data. In a 100-byte image, SEEK_END with -4
// moves to 96, while SEEK_END with 1 returns -1 and leaves the position alone.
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
  // Limits the copy to what is left: at position 96 of 100, a request for 10 bytes yields 4. A
  // negative count yields 0.
  const sf_count_t n =
      std::clamp<sf_count_t>(size - image->position, 0, std::max<sf_count_t>(count, 0));
  if (n > 0)
    std::memcpy(destination, image->bytes.data() + image->position, static_cast<size_t>(n));
  image->position += n;
  return n;
}

// Fills the write slot of the callback table; the image is opened for reading only, so nothing is
// accepted.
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
  // Declared before the file handle and so destroyed after it: libsndfile keeps a pointer to this
  // object and may use it until sf_close.
  MemoryImage memory{image, 0};
  SF_INFO info{};
  SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &memory));
  if (!file || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
  // Floating-point files are scaled into the 16-bit range instead of clipped.
  sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  DecodedAudio audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  // A frame is one sample per channel. For stereo this gives 65536 / 2 / 2 = 16384 frames, so a
  // block holds whole frames.
  const sf_count_t blockFrames = static_cast<sf_count_t>(kDecodeBlockBytes / 2 / info.channels);
  std::vector<short> block(static_cast<size_t>(blockFrames * info.channels));
  for (;;) {
    const sf_count_t frames = sf_readf_short(file.get(), block.data(), blockFrames);
    if (frames <= 0) break;
    audio.samples.insert(audio.samples.end(), block.begin(),
                         block.begin() + static_cast<ptrdiff_t>(frames * info.channels));
    // A short read means the data has ended, which saves another call that would return 0.
    if (frames < blockFrames) break;
  }
  if (audio.samples.empty()) return std::nullopt;
  return audio;
}

std::optional<DecodedAudio> DecodeSndfile(const std::string& path, const DecodeProgress& progress) {
  SF_INFO info{};
  SndfilePtr file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file || info.channels <= 0 || info.samplerate <= 0) return std::nullopt;
  sf_command(file.get(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
  DecodedAudio audio;
  audio.rate = info.samplerate;
  audio.channels = info.channels;
  // The samples go straight into their final place: reserving untouched
  // memory costs nothing until it is written.
  if (info.frames > 0 && info.frames < (sf_count_t{1} << 40))
    audio.samples.reserve(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t blockFrames = static_cast<sf_count_t>(kDecodeBlockBytes / 2 / info.channels);
  std::vector<short> block(static_cast<size_t>(blockFrames * info.channels));
  sf_count_t read = 0;
  for (;;) {
    const sf_count_t frames = sf_readf_short(file.get(), block.data(), blockFrames);
    if (frames <= 0) break;
    audio.samples.insert(audio.samples.end(), block.begin(),
                         block.begin() + static_cast<ptrdiff_t>(frames * info.channels));
    // Counted in frames to match info.frames. When that length is not known, the callback is still
    // called, with 0, so it can still stop the work.
    read += frames;
    if (progress && !progress(info.frames > 0 ? double(read) / double(info.frames) : 0))
      return std::nullopt;
    if (frames < blockFrames) break;
  }
  if (audio.samples.empty()) return std::nullopt;
  return audio;
}

// Staying in the target's directory keeps the later rename within one file system. For example,
// "music/a.wav" gives "music/.a.wav.part".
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
  // The bytes FF FB 90 pass: the sync bits are set, the version bits are 3, the layer bits 1, the
  // bit-rate index 9 and the sampling-rate index 0. An AAC stream starting FF F1 has the same sync
  // but layer bits 0, and is refused on the next line.
  if (image[0] != 0xFF || (b1 & 0xE0) != 0xE0) return false;
  if (((b1 >> 3) & 3) == 1 || ((b1 >> 1) & 3) == 0) return false;
  return (b2 >> 4) != 0x0F && ((b2 >> 2) & 3) != 3;
}

std::optional<DecodedAudio> DecodeAudio(std::span<const std::uint8_t> image) {
  if (image.empty()) return std::nullopt;
  if (LooksLikeMp3(image)) return DecodeMp3(image);
  return DecodeWithSndfile(image);
}

std::optional<DecodedAudio> DecodeAudioFile(const std::string& path,
                                            const DecodeProgress& progress) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error || size == 0) return std::nullopt;
  // Four bytes are enough for both tests in LooksLikeMp3. A shorter file passes only the bytes
  // actually read, and the size checks there cover it.
  std::uint8_t head[4] = {};
  const size_t got = std::fread(head, 1, sizeof head, file.get());
  if (LooksLikeMp3({head, got})) {
    // The header bytes were consumed by the test, and the decoder must see them too.
    std::rewind(file.get());
    return DecodeMp3File(file.get(), size, progress);
  }
  // libsndfile opens the path itself, so this handle is no longer needed.
  file.reset();
  return DecodeSndfile(path, progress);
}

// Samples must form whole frames: 5 samples for 2 channels are refused. An existing target stays
// untouched unless the new file was written and closed without error.
bool WriteAudioFile(const std::string& path, AudioFileFormat format, int rate, int channels,
                    std::span<const std::int16_t> samples) {
  if (rate <= 0 || channels <= 0 || samples.size() % static_cast<size_t>(channels) != 0)
    return false;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format == AudioFileFormat::Mp3 ? (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)
                                               : (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  // Refuses a combination of format, rate and channels that libsndfile does not support before any
  // file is created.
  if (sf_format_check(&info) == 0) return false;
  const std::filesystem::path target(path);
  const std::filesystem::path temporary = TemporaryBeside(target);
  bool written = false;
  {
    SndfilePtr file(sf_open(temporary.c_str(), SFM_WRITE, &info));
    if (!file) return false;
    const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
    written = sf_writef_short(file.get(), samples.data(), frames) == frames;
    // Closing can still fail while the last data is written out, so its result counts. It stands
    // left of the && so that it runs even after a failed write, and release keeps the deleter from
    // closing a second time.
    written = sf_close(file.release()) == 0 && written;
  }
  std::error_code error;
  if (written) std::filesystem::rename(temporary, target, error);
  // Covers a failed write and a failed rename alike, so no partial file is left behind. Remove may
  // overwrite the error code, which no longer matters as the answer is false either way.
  if (!written || error) {
    std::filesystem::remove(temporary, error);
    return false;
  }
  return true;
}

}  // namespace orv::audio
