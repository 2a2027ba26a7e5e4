#pragma once

// Helpers of the video tests: the library's dummy outputs, a small raw video
// written at test time, and a recorder of the player's owner events.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QImage>

#include "sound/AppVlc.h"

namespace orv::test {

// Asks for the dummy video and audio outputs of the library instance still
// to be made (the whole test program shares one instance).
void UseDummyVideoOutputs();

// A YUV4MPEG2 file of `seconds` at 25 frames per second, 64 x 48 pixels: a
// bar that moves across a grey ramp.
std::string WriteY4m(const std::filesystem::path& path, double seconds);

// A YUV4MPEG2 file of `seconds` at 25 frames per second, 128 x 32 pixels,
// every picture of which shows its number: bit b is the 8-pixel-wide column
// b, white for 1 and black for 0. Picture n is shown from n * 40 ms.
inline constexpr int kNumberedWidth = 128, kNumberedHeight = 32, kNumberedFrameMs = 40;
std::string WriteNumberedY4m(const std::filesystem::path& path, double seconds);
// The number a picture of that file shows, read from 32-bit RGB pixels.
int PictureNumber(const std::uint8_t* pixels, int width, int height);

// The number a picture of that file shows, read from an image of it (as a
// widget painted it, scaled to any size of the same shape).
int PictureNumber(const QImage& picture);

// A picture shown, and when: milliseconds of std::chrono::steady_clock.
struct TimedPicture {
  std::int64_t shownMs = 0;
  int number = 0;
};

// Every picture a viewer would see, by its number, as the library shows it.
// Made before the player opens its file.
class ShownPictures {
 public:
  explicit ShownPictures(TAppVLC& player);
  std::vector<int> Take();
  std::vector<TimedPicture> TakeTimed();

 private:
  // The player's thread reports into a state that the player's observer
  // shares: a picture that arrives after this object went still lands safely.
  struct State {
    std::mutex mutex;
    std::vector<TimedPicture> pictures;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Lets events arrive until `done` or the time runs out; answers `done`. The
// limits only keep a hung player from stalling the run: on a loaded machine
// the player reports late, never early.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000);

// Every owner event of a player as "P2/P4", status changes as "sN".
class VideoEventLog {
 public:
  explicit VideoEventLog(TAppVLC& player);
  const std::vector<std::string>& Items() const { return items_; }
  // The statuses taken, in order.
  std::vector<int> States() const;
  int Count(const std::string& item) const;
  void Clear() { items_.clear(); }
  // Waits until `item` has been recorded `times` times in all.
  bool WaitFor(const std::string& item, int times = 1, int timeoutMs = 60000) const;

 private:
  std::vector<std::string> items_;
};

}  // namespace orv::test
