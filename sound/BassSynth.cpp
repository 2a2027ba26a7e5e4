/*
 * Places MIDI events on a tick timeline and hands them to a stream in batches, while text markers
 * on the same timeline come back to a handler as playback nears them. SetOrigin fixes the
 * timeline, callers then give beats and clicks or move a cursor, and BC2T turns either into ticks.
 * Timed events wait in queue_ until a send or a full queue; SendStreamEvent bypasses it. Markers
 * wait in a sorted list polled by a Qt timer. Play clears that list unless a delivery is running,
 * so a run's markers are added after Play.
 */
#include "sound/BassSynth.h"

#include <QTimer>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/TextHelpers.h"
#include "platform/MidiInPorts.h"
#include "sound/AudioVolume.h"

namespace orv {

TBassSynth2* TheSynth = nullptr;

namespace {

constexpr std::uint32_t kEndTick = 0xFFFFFFFFu;
constexpr int kNormalSpeed = 10000;
// Play replaces a lower speed by kNormalSpeed instead of raising it to this limit: 200 becomes
// 10000, not 350. SetSpeed itself has no such check.
constexpr int kLowestSpeed = 350;

// Eight zero-padded digits make the text order of marker keys equal their tick order, which the
// sorted marker list depends on.
std::string HexTick(std::uint32_t tick) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", tick);
  return text;
}

char Lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool LessIgnoringCase(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Lower(x) < Lower(y); });
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Lower(x) == Lower(y); });
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::uint32_t MarkerTick(const std::string& key) {
  std::uint32_t tick = 0;
  // Stops after eight digits, so a text that begins with a hex digit is not read into the tick:
  // "000002D0abc" gives 720.
  std::from_chars(key.data(), key.data() + std::min<size_t>(8, key.size()), tick, 16);
  return tick;
}

// 720 x numerator / denominator, rounded to the nearest, halves away from zero.
int FractionClicks(int numerator, int denominator) {
  const long long product = static_cast<long long>(kClicksPerBeat) * numerator;
  // Both terms are doubled so that half the denominator can be added in integers: 1/32 is 22.5
  // clicks, (1440 + 32) / 64 gives 23, and -1/32 gives -23.
  const long long magnitude = (2 * std::llabs(product) + denominator) / (2LL * denominator);
  return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

std::unique_ptr<MidiStream> MakeFluidStream() {
  return CreateFluidMidiStream();
}

}  // namespace

TBassSynth2::TBassSynth2(QObject* owner, const std::string& fontFile, MidiStreamFactory makeStream)
    : TCourseSynth(owner), makeStream_(makeStream ? std::move(makeStream) : MakeFluidStream) {
  queue_.reserve(kMaxQueuedEvents);
  OpenStream();
  // The stream has to be open by now, because LoadFont gives up without one. A name starting with
  // '@' is no path and skips the file check.
  if (!fontFile.empty() && (fontFile[0] == '@' || std::filesystem::exists(fontFile))) {
    LoadFont(fontFile, 0);
  }
}

TBassSynth2::~TBassSynth2() {
  Stop();
  if (stream_) SetChannelVolume(stream_->Handle(), -1, true);
  stream_.reset();
  if (TheSynth == this) TheSynth = nullptr;
}

void TBassSynth2::OpenStream() {
  Stop();
  if (stream_) {
    SetChannelVolume(stream_->Handle(), -1, true);
    stream_.reset();
  }
  queue_.clear();
  AddTempo(60, 0);
  openingBpm_ = 60;
  for (int channel = kFirstDrumChannel; channel <= kLastDrumChannel; ++channel) {
    AddEvent(kMidiEventDrums, channel, 1, 0);
  }
  AddEvent(kMidiEventEnd, 0, 0, kEndTick);
  stream_ = makeStream_();
  if (!stream_) {
    queue_.clear();
    LogError("MIDI STREAM NOT OPEN", IsDeveloperMode());
    lastError_ = "MIDI stream not open";
    return;
  }
  stream_->SendEvents(queue_);
  queue_.clear();
  // A font is loaded into one stream, so after reopening the font last loaded goes into the new
  // one.
  if (fontLoaded_) LoadFont(fontFile_, 0);
  SetChannelVolume(stream_->Handle(), 100, true);
}

bool TBassSynth2::LoadFont(const std::string& fontFile, int /*flags*/) {
  fontFile_ = fontFile;
  // Cleared first, so that each early return leaves the font marked as not loaded, and OpenStream
  // will not load it again.
  fontLoaded_ = false;
  if (!stream_) return false;
  if (!fontFile.empty() && fontFile[0] == '@') {
    // "@N": a font image cached by the resource store, found by its number.
    const auto bytes = FindSoundFontImage(fontFile);
    if (bytes.empty()) {
      LogWarning("Sound font " + fontFile + " is not loaded: no such font image");
      return false;
    }
    fontLoaded_ = stream_->LoadFontMemory(bytes, FindSoundFontSource(fontFile));
    return fontLoaded_;
  }
  fontLoaded_ = stream_->LoadFontFile(fontFile);
  return fontLoaded_;
}

std::uint32_t TBassSynth2::StreamHandle() const {
  return stream_ ? stream_->Handle() : 0;
}

bool TBassSynth2::Play(int speed) {
  if (playing_) return false;
  ClearMarkersUnlessDelivering();
  const std::uint32_t handle = StreamHandle();
  // Every player starts from the plain level; a course may trim it after.
  SetChannelShape(handle, VolumeLaw::Curve);
  SetChannelVolume(handle, 100, true);
  if (!stream_ || !stream_->Play()) return false;
  SetChannelVolume(handle, 100, true);
  playing_ = true;
  SetSpeed(speed >= kLowestSpeed ? speed : kNormalSpeed, true);
  return true;
}

void TBassSynth2::SetLevelTrim(double decibels) {
  // Decibels become a gain factor by 10 ^ (dB / 20): 0 gives 1, -6 about 0.5. The next Play sets
  // the factor back to 1, so the trim belongs after Play.
  SetChannelShape(StreamHandle(), VolumeLaw::Curve,
                  static_cast<float>(std::pow(10.0, decibels / 20.0)));
}

// Nothing of the stopped run sounds later: the events not yet sent, those the
// stream still holds and the markers go with the sound.
bool TBassSynth2::Stop() {
  ClearMarkersUnlessDelivering();
  SetMarkerHandler(nullptr);
  queue_.clear();
  const bool wasPlaying = playing_;
  if (playing_) {
    if (stream_) stream_->Stop();
    playing_ = false;
  }
  return wasPlaying;
}

void TBassSynth2::SendEvents() {
  if (queue_.empty()) return;
  if (stream_) stream_->SendEvents(queue_);
  // Emptied without a stream as well, so events cannot pile up while none is open.
  queue_.clear();
}

void TBassSynth2::SendStreamEvent(std::uint32_t event, int channel, std::uint32_t param) {
  if (stream_) stream_->SendEventNow({event, param, std::uint32_t(channel), 0, 0});
}

void TBassSynth2::SetSpeed(int speed, bool force) {
  if (speed >= 0 && speed == lastSpeed_ && !force) return;
  lastSpeed_ = speed;
  SendStreamEvent(kMidiEventSpeed, 0, std::uint32_t(speed));
}

// The offsets are mapped onto MIDI's centred tuning values (coarse 64 and fine
// 8192 are concert pitch), so 0, 0 leaves the pitch alone.
void TBassSynth2::SetTuning(int semitones, int cents) {
  tuningSemitones_ = semitones;
  tuningCents_ = cents;
  const int coarse = ClampInt(0, 64 + semitones, 127);
  // 50 cents give 8192 + 4096 = 12288. 100 cents would give 16384 and are cut to 16383, so whole
  // semitones belong in the coarse value.
  const int fine = ClampInt(0, 8192 + cents * 8192 / 100, 16383);
  for (int channel = 0; channel <= kLastMelodicChannel; ++channel) {
    SendStreamEvent(kMidiEventCoarseTune, channel, std::uint32_t(coarse));
    SendStreamEvent(kMidiEventFineTune, channel, std::uint32_t(fine));
  }
  SendEvents();
}

void TBassSynth2::SetProgram(int channel, int programme) {
  // Stamped with the current tick and sent at once, together with whatever is already queued.
  // SetVolume stamps its event the same way but leaves it in the queue.
  AddEvent(kMidiEventProgram, channel, std::uint32_t(programme), GetTick(0));
  SendEvents();
}

void TBassSynth2::SetVolume(int channel, int volume) {
  AddEvent(kMidiEventVolume, channel, std::uint32_t(ClampInt(0, volume, 127)), GetTick(0));
}

void TBassSynth2::SetVolumePercent(int channel, int percent) {
  SetVolume(channel, percent * 127 / 100);
}

std::uint32_t TBassSynth2::GetTick(std::int64_t lookAheadMs) {
  if (!stream_) return 0;
  std::int64_t tick = stream_->GetTick();
  // 720 ticks per beat times 1000 microseconds per millisecond, over the microseconds of a beat:
  // at 60 bpm 5 ms are 3.6 ticks, cut to 3.
  if (lookAheadMs > 0 && tempo_ > 0) tick += lookAheadMs * 720000 / tempo_;
  return static_cast<std::uint32_t>(tick);
}

std::int64_t TBassSynth2::MsToTicks(std::int64_t ms) const {
  return tempo_ > 0 ? ms * 720000 / tempo_ : 0;
}

std::int64_t TBassSynth2::TicksToMs(std::int64_t ticks) const {
  return tempo_ > 0 ? ticks * tempo_ / 720000 : 0;
}

void TBassSynth2::SetOrigin(std::uint32_t tick, int beat, int offset) {
  originTick_ = tick;
  originBeat_ = beat;
  originOffset_ = offset;
  // The cursor restarts at beat 0, whatever the origin beat is.
  cursorBeat_ = 0;
  cursorClick_ = 0;
}

// No position comes out before the origin tick.
std::uint32_t TBassSynth2::BC2T(int beat, int click) const {
  const std::int64_t distance =
      static_cast<std::int64_t>(beat - originBeat_) * kClicksPerBeat - originOffset_;
  // Raising the click to -distance brings anything earlier back to the origin tick. With origin
  // tick 1000, beat 4 and no offset, beat 5 click 10 is 1000 + 720 + 10 = 1730, while beat 3 click
  // 0 gives 1000.
  const std::int64_t clamped = std::max<std::int64_t>(click, -distance);
  return static_cast<std::uint32_t>(originTick_ + distance + clamped);
}

void TBassSynth2::Normalise() {
  // Keeps the click in -240 to 719 without moving the position: 730 becomes click 10 of the next
  // beat and -300 click 420 of the beat before, while -100 stays as an upbeat to its beat.
  while (cursorClick_ >= kClicksPerBeat) {
    ++cursorBeat_;
    cursorClick_ -= kClicksPerBeat;
  }
  while (cursorClick_ < -240) {
    cursorClick_ += kClicksPerBeat;
    --cursorBeat_;
  }
}

TBassSynth2& TBassSynth2::AdvanceBeats(int beats) {
  cursorBeat_ += beats;
  return *this;
}

TBassSynth2& TBassSynth2::AdvanceFraction(int numerator, int denominator) {
  // A zero or negative denominator leaves the cursor alone, so AdvanceCursor with denominator 0
  // moves by whole beats only.
  if (denominator <= 0) return *this;
  cursorClick_ += FractionClicks(numerator, denominator);
  Normalise();
  return *this;
}

TBassSynth2& TBassSynth2::AdvanceCursor(int beats, int numerator, int denominator) {
  AdvanceBeats(beats);
  return AdvanceFraction(numerator, denominator);
}

void TBassSynth2::AddEvent(std::uint32_t event, int channel, std::uint32_t param,
                           std::uint32_t tick) {
  // A full queue goes out here, so early events can reach the stream before the caller sends. The
  // order of the events is kept.
  if (queue_.size() >= kMaxQueuedEvents) SendEvents();
  queue_.push_back({event, param, std::uint32_t(channel), tick, 0});
}

void TBassSynth2::AddTempo(int bpm, std::uint32_t tick) {
  if (bpm == 0) bpm = 60;
  // Microseconds per beat: 120 bpm give 500000. The member changes at once, not when playback gets
  // to the tick, so the millisecond conversions follow the newest tempo queued.
  tempo_ = 60000000 / bpm;
  for (int channel = 0; channel < kSynthChannels; ++channel) {
    AddEvent(kMidiEventTempo, channel, static_cast<std::uint32_t>(tempo_), tick);
  }
}

std::uint32_t TBassSynth2::NoteAt(int channel, int key, int click, int beat, int velocity) {
  const std::uint32_t tick = BC2T(beat, click);
  // The key fills the low byte and the velocity the next: key 60 at velocity 100 is 60 + 25600 =
  // 25660. Velocity 0 is the release.
  AddEvent(kMidiEventNote, channel, std::uint32_t(key + velocity * 256), tick);
  return tick;
}

// Every note ends 3 clicks before its full length, but never before it began:
// a release at or before the press would leave the key hanging.
std::uint32_t TBassSynth2::NoteLen(int channel, int key, int lengthClicks, int lengthBeats,
                                   int click, int beat, int velocity) {
  const std::uint32_t tick = NoteAt(channel, key, click, beat, velocity);
  if (velocity > 0) {
    // A 720-click note pressed at tick 1000 is released at 1717; one of 2 clicks would end at 999
    // and is released at 1001 instead.
    const std::uint32_t release =
        std::max<std::uint32_t>(BC2T(beat + lengthBeats, click + lengthClicks - 3), tick + 1);
    AddEvent(kMidiEventNote, channel, std::uint32_t(key), release);
  }
  return tick;
}

std::uint32_t TBassSynth2::ChordAt(const std::string& keys, int channel, int click, int beat,
                                   int velocity) {
  std::uint32_t tick = 0;
  // Each byte of the string is a key number, not a character. An empty string queues nothing and
  // returns 0, which is then no position.
  for (unsigned char key : keys) tick = NoteAt(channel, key, click, beat, velocity);
  return tick;
}

std::uint32_t TBassSynth2::NoteAtOrigin(int channel, int key, int velocity) {
  return NoteAt(channel, key, 0, 0, velocity);
}

// Beat comes before click here, as in KeysOffAt, MarkerAt and TempoAt, while the note, program,
// pan, pitch and volume calls take click first. Both are plain ints, so a swap compiles.
std::uint32_t TBassSynth2::NotesOffAt(int channel, int beat, int click) {
  const std::uint32_t tick = BC2T(beat, click);
  AddEvent(kMidiEventNotesOff, channel, 0, tick);
  return tick;
}

std::uint32_t TBassSynth2::NotesOff(int channel) {
  return NotesOffAt(channel, 0, 0);
}

std::uint32_t TBassSynth2::KeysOffAt(int channel, int beat, int click) {
  std::uint32_t tick = 0;
  for (int key = 24; key <= 108; ++key) tick = NoteAt(channel, key, click, beat, 0);
  return tick;
}

std::uint32_t TBassSynth2::ProgramAt(int channel, int programme, int click, int beat) {
  const std::uint32_t tick = BC2T(beat, click);
  AddEvent(kMidiEventProgram, channel, std::uint32_t(programme), tick);
  return tick;
}

std::uint32_t TBassSynth2::PanAt(int channel, int pan, int click, int beat) {
  const std::uint32_t tick = BC2T(beat, click);
  AddEvent(kMidiEventPan, channel, std::uint32_t(ClampInt(0, pan, 127)), tick);
  return tick;
}

std::uint32_t TBassSynth2::PanPercentAt(int channel, int pan, int click, int beat) {
  // Percent -100 to 100 around the centre 64: -100 gives 0, 0 gives 64, and 100 gives 128, cut to
  // 127.
  return PanAt(channel, ClampInt(0, pan * 64 / 100 + 64, 127), click, beat);
}

std::uint32_t TBassSynth2::PitchAt(int channel, int cents, int click, int beat) {
  const std::uint32_t tick = BC2T(beat, click);
  // 8192 is the unbent pitch and pitchRange_ the semitones of a full bend. With a range of 2, 100
  // cents give 4096 + 8192 = 12288. The range must not be 0.
  const int bend = ClampInt(0, cents * 8192 / (pitchRange_ * 100) + 8192, 16383);
  AddEvent(kMidiEventPitch, channel, std::uint32_t(bend), tick);
  return tick;
}

std::uint32_t TBassSynth2::VolumeAt(int channel, int volume, int click, int beat) {
  const std::uint32_t tick = BC2T(beat, click);
  AddEvent(kMidiEventVolume, channel, std::uint32_t(ClampInt(0, volume, 127)), tick);
  std::this_thread::yield();
  return tick;
}

std::uint32_t TBassSynth2::VolumePercentAt(int channel, int percent, int click, int beat) {
  return VolumeAt(channel, percent * 127 / 100, click, beat);
}

std::uint32_t TBassSynth2::MarkerAt(const std::string& text, int beat, int click) {
  return AddMarker(text, BC2T(beat, click));
}

std::uint32_t TBassSynth2::TempoAt(int bpm, int beat, int click) {
  const std::uint32_t tick = BC2T(beat, click);
  AddTempo(bpm, tick);
  return tick;
}

std::uint32_t TBassSynth2::NoteAtCursor(int channel, int key, int clickOffset, int velocity) {
  // Key 0 stands for a rest: nothing is queued, and the 0 returned is not a tick.
  if (key == 0) return 0;
  return NoteAt(channel, key, cursorClick_ + clickOffset, cursorBeat_, velocity);
}

std::uint32_t TBassSynth2::ChordAtCursor(const std::string& keys, int channel, int velocity) {
  return ChordAt(keys, channel, cursorClick_, cursorBeat_, velocity);
}

std::uint32_t TBassSynth2::ProgramAtCursor(int channel, int programme, int clickOffset) {
  return ProgramAt(channel, programme, cursorClick_ + clickOffset, cursorBeat_);
}

std::uint32_t TBassSynth2::PanAtCursor(int channel, int pan) {
  return PanPercentAt(channel, pan, cursorClick_, cursorBeat_);
}

std::uint32_t TBassSynth2::PitchAtCursor(int channel, int cents) {
  return PitchAt(channel, cents, cursorClick_, cursorBeat_);
}

std::uint32_t TBassSynth2::VolumeAtCursor(int channel, int volume, int clickOffset) {
  return VolumeAt(channel, volume, cursorClick_ + clickOffset, cursorBeat_);
}

std::uint32_t TBassSynth2::VolumePercentAtCursor(int channel, int percent, int clickOffset) {
  return VolumePercentAt(channel, percent, cursorClick_ + clickOffset, cursorBeat_);
}

std::uint32_t TBassSynth2::MarkerAtCursor(const std::string& text, int clickOffset) {
  return MarkerAt(text, cursorBeat_, cursorClick_ + clickOffset);
}

// One click early, so that the change precedes notes at the same position.
std::uint32_t TBassSynth2::TempoAtCursor(int bpm, int clickOffset) {
  return TempoAt(bpm, cursorBeat_, cursorClick_ + clickOffset - 1);
}

// Two markers never share a tick: a later one with another text moves on by
// one tick. The same text at the same tick is kept once.
std::uint32_t TBassSynth2::AddMarker(const std::string& text, std::uint32_t tick) {
  const std::string key = HexTick(tick) + text;
  if (std::any_of(markers_.begin(), markers_.end(),
                  [&key](const std::string& m) { return EqualIgnoringCase(m, key); })) {
    return tick;
  }
  for (const std::string& marker : markers_) {
    // The list is sorted, so one pass steps over a run of taken ticks: with markers at 100 and
    // 101, a new one for 100 lands at 102. That tick is returned.
    if (StartsWithIgnoringCase(marker, HexTick(tick))) ++tick;
  }
  std::string moved = HexTick(tick) + text;
  markers_.insert(std::upper_bound(markers_.begin(), markers_.end(), moved, LessIgnoringCase),
                  std::move(moved));
  UpdateMarkerTimer();
  return tick;
}

void TBassSynth2::ClearMarkersUnlessDelivering() {
  // While a handler runs the list stays, so a Play or Stop called from it leaves the remaining
  // markers to the delivery loop.
  if (delivering_ == 0) markers_.clear();
  UpdateMarkerTimer();
}

// The 1 ms timer ticks only while it has something to deliver: a handler is
// installed and markers are queued. An idle program gets no wake-ups from it.
void TBassSynth2::UpdateMarkerTimer() {
  // To be called after each change of the list or the handler; a marker added without it could
  // wait with the timer stopped.
  if (markerTimer_ == nullptr) return;
  const bool due = markerHandler_ && !markers_.empty();
  if (due && !markerTimer_->isActive()) markerTimer_->start();
  if (!due && markerTimer_->isActive()) markerTimer_->stop();
}

bool TBassSynth2::IsMarkerTimerRunning() const {
  return markerTimer_ != nullptr && markerTimer_->isActive();
}

void TBassSynth2::InstallMarkerHandler(TSynthMarkerEvent handler) {
  if (handler) {
    if (markerTimer_ == nullptr) {
      markerTimer_ = new QTimer(this);
      markerTimer_->setTimerType(Qt::PreciseTimer);
      markerTimer_->setInterval(1);
      connect(markerTimer_, &QTimer::timeout, this, [this] { MarkerTimer(); });
    }
    markerHandler_ = std::move(handler);
    UpdateMarkerTimer();
  } else {
    if (markerTimer_ != nullptr) {
      markerTimer_->stop();
      markerTimer_->deleteLater();  // it may be the timer whose tick is running
      markerTimer_ = nullptr;
    }
    markerHandler_ = nullptr;
  }
}

void TBassSynth2::MarkerTimer() {
  if (!markerHandler_) return;
  DeliverMarkers();
}

// Every marker due at the position 5 ms ahead goes to the handler installed
// when the delivery began, in tick order. A marker is removed before its
// handler runs, so a handler that raises loses that one marker and later
// deliveries go on.
void TBassSynth2::DeliverMarkers() {
  // A handler that spins an event loop can let the timer fire again; the flag turns that nested
  // call away, and the guard clears it on leaving by whatever way.
  if (markers_.empty() || delivering_ != 0) return;
  struct Guard {
    int& flag;
    explicit Guard(int& f) : flag(f) { flag = 1; }
    ~Guard() { flag = 0; }
  } guard(delivering_);
  // A copy, because the handler may install another or remove itself while it runs.
  const TSynthMarkerEvent handler = markerHandler_;
  // Taken once, so a marker that a handler adds beyond this tick waits for a later delivery.
  const std::uint32_t now = GetTick(5);
  while (!markers_.empty()) {
    const std::uint32_t tick = MarkerTick(markers_.front());
    if (tick > now) break;
    const std::string text = markers_.front().substr(8);
    markers_.erase(markers_.begin());
    if (!handler) continue;
    try {
      // The second argument is how far the marker lies behind the look-ahead position: 72 ticks at
      // 60 bpm are 100 ms.
      handler(text, TicksToMs(static_cast<std::int64_t>(now) - tick));
    } catch (...) {
      LogException("TheSynth callback");
    }
  }
  UpdateMarkerTimer();
}

void TBassSynth2::GetDiagnostics(std::vector<std::string>& lines) const {
  const MidiFontInfo font = stream_ ? stream_->FontInfo() : MidiFontInfo{};
  lines.push_back("<pre>");
  lines.push_back("HMidiStream = " + std::to_string(StreamHandle()));
  lines.push_back("HMidiFont = " + std::to_string(font.id));
  lines.push_back(std::string("Playing = ") + (playing_ ? "YES" : "NO"));
  lines.push_back("MM = " + std::to_string(openingBpm_));
  lines.push_back("Beat = " + std::to_string(cursorBeat_));
  lines.push_back("Clik = " + std::to_string(cursorClick_));
  if (font.id == 0) {
    lines.push_back("Error getting Font Info for handle: " + std::to_string(font.id));
  } else {
    if (!font.name.empty()) lines.push_back("Font.name=" + font.name);
    lines.push_back("Font.presets=" + std::to_string(font.presets.size()));
    for (const MidiPresetInfo& preset : font.presets) {
      char head[32];
      // Bank and program are padded to four digits, so bank 0 program 5 reads Font.0000x0005=.
      std::snprintf(head, sizeof head, "Font.%.4dx%.4d=", preset.bank, preset.program);
      lines.push_back(head + preset.name);
    }
  }
  lines.push_back("");
  const audio::OutputInfo info = audio::GetOutputInfo();
  char latency[32];
  std::snprintf(latency, sizeof latency, "%.1f", info.latencyMs);
  lines.push_back("Audio.driver=" + info.driver);
  lines.push_back("Audio.freq=" + std::to_string(info.freq));
  lines.push_back("Audio.buffer=" + std::to_string(info.bufferFrames));
  lines.push_back("Audio.latency=" + std::string(latency));
  lines.push_back("Audio.speakers=" + std::to_string(info.speakers));
  lines.push_back("");
  const std::vector<std::string> devices = audio::OutputDeviceNames();
  lines.push_back("Device.Count=" + std::to_string(devices.size()));
  for (size_t i = 0; i < devices.size(); ++i) {
    lines.push_back("Device." + std::to_string(i) + "=" + devices[i]);
  }
  lines.push_back("Device.Selected=" + std::to_string(info.selected));
  lines.push_back(std::string("Audio.IsStarted=") +
                  (info.kind != audio::OutputKind::None ? "True" : "False"));
  lines.push_back("</pre>");
}

TBassSynth2* CreateTheSynth(QObject* owner, const std::string& fontFile) {
  // Once a synth exists, a second call returns it and ignores both arguments.
  if (TheSynth == nullptr) TheSynth = new TBassSynth2(owner, fontFile);
  return TheSynth;
}

void SetSynthTuning(int semitones, int cents) {
  // Without a synth the values are not kept, so tuning has to be set after CreateTheSynth.
  if (TheSynth != nullptr) TheSynth->SetTuning(semitones, cents);
}

std::vector<std::string> GetMidiInDevices() {
  return MidiInputPortNames();
}

}  // namespace orv
