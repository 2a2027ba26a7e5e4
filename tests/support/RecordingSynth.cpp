/*
 * Turns synthesiser calls into plain entries in Events, so that a test can compare data instead of
 * sound. The ...AtCursor calls are placed by a cursor made of an origin, beats and clicks, while
 * immediate calls use StreamTick, which only the test moves. SendEvents makes queued markers
 * deliverable, and DeliverMarkersUpTo then passes them to the installed handler.
 */
#include "tests/support/RecordingSynth.h"

#include <algorithm>
#include <iterator>

namespace orv::test {

std::uint32_t TRecordingSynth::CursorTick() const {
  return origin_ + static_cast<std::uint32_t>(beat_ * kClicksPerBeat + click_);
}

std::uint32_t TRecordingSynth::Record(std::uint32_t tick, const std::string& kind, int channel,
                                      int key, int value, const std::string& text) {
  Events.push_back({tick, kind, channel, key, value, text});
  return tick;
}

std::vector<TRecordedEvent> TRecordingSynth::OfKind(const std::string& kind) const {
  std::vector<TRecordedEvent> out;
  std::copy_if(Events.begin(), Events.end(), std::back_inserter(out),
               [&](const TRecordedEvent& e) { return e.kind == kind; });
  return out;
}

int TRecordingSynth::DeliverMarkersUpTo(std::uint32_t tick) {
  // Stable, so markers on the same tick keep the order in which they were sent.
  std::stable_sort(pendingMarkers_.begin(), pendingMarkers_.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  int delivered = 0;
  while (!pendingMarkers_.empty() && pendingMarkers_.front().first <= tick) {
    // Copied and removed before the call, because the handler may send more markers or stop the
    // synthesiser, and both change this list.
    auto marker = pendingMarkers_.front();
    pendingMarkers_.erase(pendingMarkers_.begin());
    // Without a handler a due marker is dropped and not counted.
    if (handler_) {
      handler_(marker.second, 0);
      ++delivered;
    }
  }
  return delivered;
}

// Beat and offset are folded into the origin, so the cursor reads beat 0, click 0 afterwards.
void TRecordingSynth::SetOrigin(std::uint32_t tick, int beat, int offset) {
  origin_ = tick + static_cast<std::uint32_t>(beat * kClicksPerBeat + offset);
  beat_ = 0;
  click_ = 0;
}

std::uint32_t TRecordingSynth::GetTick(std::int64_t lookAheadMs) {
  return StreamTick + static_cast<std::uint32_t>(MsToTicks(lookAheadMs));
}

// Uses the latest tempo, sent or not: at 120 bpm, 500 ms make exactly one beat. Multiplying before
// dividing keeps the precision; the rest is cut off.
std::int64_t TRecordingSynth::MsToTicks(std::int64_t ms) const {
  return ms * kClicksPerBeat * bpm_ / 60000;
}

TCourseSynth& TRecordingSynth::AdvanceBeats(int beats) {
  beat_ += beats;
  return *this;
}

// Rounds to the nearest click by adding half the denominator, so 2.5 clicks become 3. Full beats
// are carried over: 3/1 adds three beats and no clicks. A denominator of zero or less leaves the
// cursor alone.
TCourseSynth& TRecordingSynth::AdvanceFraction(int numerator, int denominator) {
  if (denominator <= 0) return *this;
  const int clicks = static_cast<int>(
      (static_cast<long long>(kClicksPerBeat) * numerator * 2 + denominator) / (2LL * denominator));
  click_ += clicks;
  beat_ += click_ / kClicksPerBeat;
  click_ %= kClicksPerBeat;
  return *this;
}

TCourseSynth& TRecordingSynth::AdvanceCursor(int beats, int numerator, int denominator) {
  AdvanceBeats(beats);
  return AdvanceFraction(numerator, denominator);
}

std::uint32_t TRecordingSynth::NoteAtCursor(int channel, int key, int clickOffset, int velocity) {
  // Key 0 records nothing, and the 0 returned is not a tick.
  if (key == 0) return 0;
  return Record(CursorTick() + static_cast<std::uint32_t>(clickOffset), "note", channel, key,
                velocity);
}

std::uint32_t TRecordingSynth::ChordAtCursor(const std::string& keys, int channel, int velocity) {
  // Each byte is a key number; the cast keeps values above 127 from turning negative.
  for (char key : keys) NoteAtCursor(channel, static_cast<unsigned char>(key), 0, velocity);
  return CursorTick();
}

std::uint32_t TRecordingSynth::ProgramAtCursor(int channel, int programme, int clickOffset) {
  return Record(CursorTick() + static_cast<std::uint32_t>(clickOffset), "program", channel, 0,
                programme);
}

std::uint32_t TRecordingSynth::PanAtCursor(int channel, int pan) {
  return Record(CursorTick(), "pan", channel, 0, pan);
}

std::uint32_t TRecordingSynth::PitchAtCursor(int channel, int cents) {
  return Record(CursorTick(), "pitch", channel, 0, cents);
}

std::uint32_t TRecordingSynth::VolumeAtCursor(int channel, int volume, int clickOffset) {
  return Record(CursorTick() + static_cast<std::uint32_t>(clickOffset), "volume", channel, 0,
                volume);
}

std::uint32_t TRecordingSynth::VolumePercentAtCursor(int channel, int percent, int clickOffset) {
  // Scales to 0..127 and cuts off the fraction: 50 percent gives 63.
  return VolumeAtCursor(channel, percent * 127 / 100, clickOffset);
}

// Unsent markers never share a tick: with 100 and 101 taken, a marker meant for 100 lands on 102.
// Those already sent are not considered. The returned tick is the one really used.
std::uint32_t TRecordingSynth::MarkerAtCursor(const std::string& text, int clickOffset) {
  std::uint32_t tick = CursorTick() + static_cast<std::uint32_t>(clickOffset);
  auto taken = [&](std::uint32_t t) {
    return std::any_of(Events.begin() + static_cast<std::ptrdiff_t>(sent_), Events.end(),
                       [t](const TRecordedEvent& e) { return e.kind == "marker" && e.tick == t; });
  };
  while (taken(tick)) ++tick;
  return Record(tick, "marker", 0, 0, 0, text);
}

std::uint32_t TRecordingSynth::TempoAtCursor(int bpm, int clickOffset) {
  bpm_ = bpm == 0 ? 60 : bpm;
  // One tick ahead of the cursor, so the tempo precedes a note placed there: 480 gives 479, and 0
  // stays 0.
  const std::uint32_t tick = CursorTick() > 0 ? CursorTick() - 1 : 0;
  return Record(tick + static_cast<std::uint32_t>(clickOffset), "tempo", 0, 0, bpm_);
}

void TRecordingSynth::SetVolumePercent(int channel, int percent) {
  Record(StreamTick, "volume_now", channel, 0, percent * 127 / 100);
}

void TRecordingSynth::SetVolume(int channel, int volume) {
  Record(StreamTick, "volume_now", channel, 0, volume);
}

void TRecordingSynth::SendEvents() {
  ++SendCount;
  // Starts at the first unsent event, so no marker is queued twice; sent events stay in Events for
  // the test.
  for (size_t i = sent_; i < Events.size(); ++i) {
    if (Events[i].kind == "marker") pendingMarkers_.emplace_back(Events[i].tick, Events[i].text);
  }
  sent_ = Events.size();
}

void TRecordingSynth::InstallMarkerHandler(TSynthMarkerEvent handler) {
  handler_ = std::move(handler);
}

bool TRecordingSynth::Play(int speed) {
  ++PlayCount;
  playing_ = true;
  // Speeds up to 349 fall back to 10000, while 350 is kept; SetSpeed has no such limit.
  Speed = speed > 349 ? speed : 10000;
  return true;
}

void TRecordingSynth::SetSpeed(int speed, bool) {
  Speed = speed;
}

// Drops the handler along with the waiting markers, so it must be installed again before more can
// be delivered. Events and the cursor stay. A second call returns false but still counts.
bool TRecordingSynth::Stop() {
  ++StopCount;
  pendingMarkers_.clear();
  handler_ = nullptr;
  const bool was = playing_;
  playing_ = false;
  return was;
}

std::uint32_t TRecordingSynth::NotesOff(int channel) {
  return Record(StreamTick, "notes_off", channel, 0, 0);
}

// Counts from the origin and ignores where the cursor stands.
std::uint32_t TRecordingSynth::KeysOffAt(int channel, int beat, int click) {
  return Record(origin_ + static_cast<std::uint32_t>(beat * kClicksPerBeat + click), "keys_off",
                channel, 0, 0);
}

}  // namespace orv::test
