/*
 * Makes small video clips for the tests and records what the player does with them.
 * WriteNumberedY4m paints each frame's number as black and white columns, PictureNumber reads it
 * back from the shown pixels, and ShownPictures collects those numbers with their times.
 * VideoEventLog keeps the player's events as short strings, and WaitUntil lets a test wait for
 * them with a time limit.
 */
#include "tests/sound/VideoTestSupport.h"

#include <algorithm>
#include <fstream>
#include <utility>

#include "foundation/Clock.h"
#include "foundation/ProcessState.h"
#include "platform/SteadyClock.h"
#include "platform/VideoPlayer.h"

// Read only by the leak checker of a sanitizer build. The video library's
// plugins pull in libraries that allocate in their constructors and are
// unloaded before the check; a full unwind (frame pointers stop in those
// libraries) shows where such a block came from, so that the suppression of
// library constructors applies to it and to nothing of ours.
extern "C" const char* __lsan_default_options() {
  return "fast_unwind_on_malloc=0";
}

namespace orv::test {

// LibVLC takes its arguments when an instance is created, so this has to be called before the
// first one is made.
void UseDummyVideoOutputs() {
  video::AddVideoInstanceArguments({"--vout=dummy", "--aout=adummy"});
}

std::string WriteY4m(const std::filesystem::path& path, double seconds) {
  constexpr int kWidth = 64, kHeight = 48, kFps = 25;
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << kWidth << " H" << kHeight << " F" << kFps << ":1 Ip A1:1 C420jpeg\n";
  const int frames = static_cast<int>(seconds * kFps);
  std::vector<char> luma(kWidth * kHeight);
  // The two chroma planes of 4:2:0 together are half the luma plane, 1536 bytes against 3072 here;
  // 128 is neutral, so the picture is grey.
  const std::vector<char> chroma(kWidth * kHeight / 2, static_cast<char>(128));
  for (int f = 0; f < frames; ++f) {
    // The bar moves from left to right once over the clip: of 50 frames, number 25 has it at x =
    // 32. Its 235 stays above the background, which reaches 16 + 63 * 3 = 205.
    const int bar = f * kWidth / std::max(1, frames);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x)
        luma[y * kWidth + x] = static_cast<char>(std::abs(x - bar) < 4 ? 235 : 16 + x * 3);
    out << "FRAME\n";
    out.write(luma.data(), static_cast<std::streamsize>(luma.size()));
    out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
  }
  return path.string();
}

// Bit 0 is the leftmost of 16 columns: frame 5, binary 101, has columns 0 and 2 bright. The width
// must be a multiple of 16, and kNumberedFrameMs must agree with the 25 frames a second in the
// header, 40 ms each.
std::string WriteNumberedY4m(const std::filesystem::path& path, double seconds) {
  constexpr int kW = kNumberedWidth, kH = kNumberedHeight, kColumn = kW / 16;
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << kW << " H" << kH << " F25:1 Ip A1:1 C420jpeg\n";
  const int frames = static_cast<int>(seconds * 1000 / kNumberedFrameMs);
  std::vector<char> luma(kW * kH);
  const std::vector<char> chroma(kW * kH / 2, static_cast<char>(128));
  for (int f = 0; f < frames; ++f) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        luma[y * kW + x] = static_cast<char>(((f >> (x / kColumn)) & 1) != 0 ? 235 : 16);
    out << "FRAME\n";
    out.write(luma.data(), static_cast<std::streamsize>(luma.size()));
    out.write(chroma.data(), static_cast<std::streamsize>(chroma.size()));
  }
  return path.string();
}

// Expects four bytes a pixel and rows without padding. Sampling mid-column keeps clear of edges
// blurred by scaling: at width 320 a column is 20 wide, and bit 2 is read at x = 50.
int PictureNumber(const std::uint8_t* pixels, int width, int height) {
  const int column = width / 16;
  int number = 0;
  for (int bit = 0; bit < 16; ++bit) {
    // The green byte at the middle of the bit's column.
    const size_t at = (static_cast<size_t>(height / 2) * width + bit * column + column / 2) * 4 + 1;
    if (pixels[at] > 128) number |= 1 << bit;
  }
  return number;
}

int PictureNumber(const QImage& picture) {
  // RGB32 has four bytes a pixel, so QImage adds no padding to its rows, as the reading above
  // requires.
  const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
  return PictureNumber(pixels.constBits(), pixels.width(), pixels.height());
}

ShownPictures::ShownPictures(TAppVLC& player) {
  // The observer captures a copy of state_ instead of this, and takes the lock because frames may
  // arrive on another thread. The time is read before the picture is decoded, so neither decoding
  // nor waiting for the lock shifts it.
  player.PlatformPlayer().ObserveFrames(
      [state = state_](const std::uint8_t* pixels, int width, int height) {
        const TimedPicture shown{SteadyClockMs(), PictureNumber(pixels, width, height)};
        const std::lock_guard lock(state->mutex);
        state->pictures.push_back(shown);
      });
}

// Empties the same list as TakeTimed, so a picture is handed out by one of the two, once.
std::vector<int> ShownPictures::Take() {
  std::vector<int> numbers;
  for (const TimedPicture& picture : TakeTimed()) numbers.push_back(picture.number);
  return numbers;
}

std::vector<TimedPicture> ShownPictures::TakeTimed() {
  const std::lock_guard lock(state_->mutex);
  return std::exchange(state_->pictures, {});
}

// The handler captures this, so the log must stay in place while the player can raise events. The
// pair 1580 and 2018 is stored as the state read at that moment, such as "s3"; others become
// "p2/p4". A nonzero p1 or p3 adds an extra item before the usual one.
VideoEventLog::VideoEventLog(TAppVLC& player) {
  player.OnEvent = [this](TAppVLC* sender, std::int64_t p1, std::int64_t p2, std::int64_t p3,
                          std::int64_t p4) {
    if (p1 != 0 || p3 != 0) items_.push_back("bad P1/P3");
    if (p2 == 1580 && p4 == 2018)
      items_.push_back("s" + std::to_string(sender->GetState()));
    else
      items_.push_back(std::to_string(p2) + "/" + std::to_string(p4));
  };
}

// Picks out items such as "s3" and turns the digit into 3; a state of more than one digit would be
// left out.
std::vector<int> VideoEventLog::States() const {
  std::vector<int> states;
  for (const std::string& item : items_)
    if (item.size() == 2 && item[0] == 's') states.push_back(item[1] - '0');
  return states;
}

int VideoEventLog::Count(const std::string& item) const {
  return static_cast<int>(std::count(items_.begin(), items_.end(), item));
}

// The condition is asked once more after the loop, so one that came true during the last wait
// still counts. It is called repeatedly and must bear that.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const std::int64_t deadline = GetTickCount64() + timeoutMs;
  while (!done() && GetTickCount64() < deadline) WaitProcessing(5);
  return done();
}

// Counts from the start of the log, so an event already noted satisfies it at once; to await a
// second one, pass times = 2.
bool VideoEventLog::WaitFor(const std::string& item, int times, int timeoutMs) const {
  return WaitUntil([&] { return Count(item) >= times; }, timeoutMs);
}

}  // namespace orv::test
