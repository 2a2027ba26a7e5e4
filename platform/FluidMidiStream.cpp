// The MIDI stream over FluidSynth.
//
// One synth with 48 MIDI channels (0-32 melodic, 33-39 percussion, the rest
// melodic) renders into a mixer channel. A FluidSynth sequencer created
// without the system timer follows the rendered samples, so its clock stands
// while the channel is stopped and runs exactly with the sound. The sequencer's
// time scale is 720 ticks per quarter note at the current tempo and speed;
// tempo, speed, percussion mode and tuning events are sequencer client events
// that act at their tick, everything else is a plain FluidSynth event.
//
// Threads: the output thread renders; other threads send events and read the
// clock. One mutex guards each render block and each send.

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/MidiStream.h"

namespace orv {

namespace {

constexpr int kFirstDrumChannel = 33;
constexpr int kLastDrumChannel = 39;
constexpr double kNormalSpeed = 10000.0;
// FluidSynth's own gain (0.2) leaves a piano note some 30 dB below full scale.
// This one puts a piano note at velocity 100 near -14 dBFS and keeps a six-note
// piano chord at velocity 127 below full scale, both at unity channel gain
// (master volume 100); the volume curve scales it from there.
constexpr double kSynthGain = 1.6;

bool IsDrumChannelByDefault(int channel) {
  return channel >= kFirstDrumChannel && channel <= kLastDrumChannel;
}

// Sound-font images read from memory. The loader's open callback receives only
// a name, so an image is entered here under a private name for the time of one
// load.
class MemoryFonts {
 public:
  static MemoryFonts& Get() {
    static MemoryFonts fonts;
    return fonts;
  }

  std::string Add(std::span<const std::uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    const std::string name = kPrefix + std::to_string(++last_);
    images_[name] = bytes;
    return name;
  }

  void Remove(const std::string& name) {
    std::lock_guard lock(mutex_);
    images_.erase(name);
  }

  bool Find(const char* name, std::span<const std::uint8_t>& bytes) {
    if (std::strncmp(name, kPrefix, std::strlen(kPrefix)) != 0) return false;
    std::lock_guard lock(mutex_);
    auto it = images_.find(name);
    if (it == images_.end()) return false;
    bytes = it->second;
    return true;
  }

 private:
  static constexpr const char* kPrefix = "\x01orv-memory-font:";
  std::mutex mutex_;
  std::map<std::string, std::span<const std::uint8_t>> images_;
  unsigned long last_ = 0;
};

// One open font source for the loader: a memory image or a file.
struct FontReader {
  std::span<const std::uint8_t> bytes;
  long long position = 0;
  std::FILE* file = nullptr;
};

void* OpenFont(const char* name) {
  auto reader = std::make_unique<FontReader>();
  if (!MemoryFonts::Get().Find(name, reader->bytes)) {
    reader->file = std::fopen(name, "rb");
    if (reader->file == nullptr) return nullptr;
  }
  return reader.release();
}

int ReadFont(void* buffer, fluid_long_long_t count, void* handle) {
  auto* reader = static_cast<FontReader*>(handle);
  if (count < 0) return FLUID_FAILED;
  if (reader->file) {
    return std::fread(buffer, 1, size_t(count), reader->file) == size_t(count) ? FLUID_OK
                                                                               : FLUID_FAILED;
  }
  if (reader->position + count > static_cast<long long>(reader->bytes.size())) return FLUID_FAILED;
  std::memcpy(buffer, reader->bytes.data() + reader->position, size_t(count));
  reader->position += count;
  return FLUID_OK;
}

int SeekFont(void* handle, fluid_long_long_t offset, int origin) {
  auto* reader = static_cast<FontReader*>(handle);
  if (reader->file)
    return std::fseek(reader->file, long(offset), origin) == 0 ? FLUID_OK : FLUID_FAILED;
  const long long size = static_cast<long long>(reader->bytes.size());
  long long target = offset;
  if (origin == SEEK_CUR) target += reader->position;
  if (origin == SEEK_END) target += size;
  if (target < 0 || target > size) return FLUID_FAILED;
  reader->position = target;
  return FLUID_OK;
}

fluid_long_long_t TellFont(void* handle) {
  auto* reader = static_cast<FontReader*>(handle);
  return reader->file ? std::ftell(reader->file) : reader->position;
}

int CloseFont(void* handle) {
  auto* reader = static_cast<FontReader*>(handle);
  if (reader->file) std::fclose(reader->file);
  delete reader;
  return FLUID_OK;
}

// Client events carry their event in the data pointer: kind, channel and a
// 32-bit parameter.
enum class ControlKind : std::uintptr_t { Drums = 1, FineTune, CoarseTune, Tempo, Speed };

void* PackControl(ControlKind kind, std::uint32_t channel, std::uint32_t param) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(kind) |
                                 (std::uintptr_t(channel & 0xFF) << 4) |
                                 (std::uintptr_t(param) << 12));
}

void ForwardFluidLog(int, const char* message, void*) {
  std::fprintf(stderr, "fluidsynth: %s\n", message ? message : "");
}

void QuietFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    fluid_set_log_function(FLUID_PANIC, ForwardFluidLog, nullptr);
    fluid_set_log_function(FLUID_ERR, ForwardFluidLog, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

class FluidEngine : public audio::RenderSource {
 public:
  FluidEngine() {
    QuietFluidLog();
    settings_ = new_fluid_settings();
    fluid_settings_setint(settings_, "synth.midi-channels", kMidiStreamChannels);
    fluid_settings_setnum(settings_, "synth.sample-rate", audio::kSampleRate);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings_, "synth.gain", kSynthGain);
    synth_ = new_fluid_synth(settings_);
    if (synth_ == nullptr) return;
    fluid_sfloader_t* loader = new_fluid_defsfloader(settings_);
    fluid_sfloader_set_callbacks(loader, OpenFont, ReadFont, SeekFont, TellFont, CloseFont);
    fluid_synth_add_sfloader(synth_, loader);
    sequencer_ = new_fluid_sequencer2(0);
    synthDest_ = fluid_sequencer_register_fluidsynth(sequencer_, synth_);
    client_ = fluid_sequencer_register_client(sequencer_, "orv-control",
                                              &FluidEngine::OnClientEvent, this);
    event_ = new_fluid_event();
    SetChannelTypes();
    ApplyScale();
  }

  ~FluidEngine() override {
    if (event_) delete_fluid_event(event_);
    if (sequencer_) delete_fluid_sequencer(sequencer_);  // before the synth it drives
    if (synth_) delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }

  bool IsValid() const { return synth_ != nullptr && sequencer_ != nullptr && client_ >= 0; }

  void Render(float* stereo, int frames) override {
    std::lock_guard lock(mutex_);
    fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
    blockEndTick_ = fluid_sequencer_get_tick(sequencer_);
    blockTime_ = Clock::now();
  }

  // A playing stream keeps the output awake, rests included: its clock, which
  // places notes and markers, follows the rendered samples.
  bool HasWork() const override {
    std::lock_guard lock(mutex_);
    return playing_;
  }

  // Loads the font that the loader finds under name; shownName is what
  // FontInfo reports for it.
  bool LoadFont(const std::string& name, const std::string& shownName) {
    std::lock_guard lock(mutex_);
    if (fontId_ > 0) fluid_synth_sfunload(synth_, fontId_, 1);
    fontId_ = 0;
    fontName_.clear();
    const int id = fluid_synth_sfload(synth_, name.c_str(), 1);
    if (id == FLUID_FAILED) return false;
    fontId_ = id;
    fontName_ = shownName;
    return true;
  }

  MidiFontInfo FontInfo() {
    std::lock_guard lock(mutex_);
    MidiFontInfo info;
    fluid_sfont_t* font = fontId_ > 0 ? fluid_synth_get_sfont_by_id(synth_, fontId_) : nullptr;
    if (font == nullptr) return info;
    info.id = fontId_;
    info.name = fontName_;
    fluid_sfont_iteration_start(font);
    while (fluid_preset_t* preset = fluid_sfont_iteration_next(font)) {
      const char* presetName = fluid_preset_get_name(preset);
      info.presets.push_back({fluid_preset_get_banknum(preset), fluid_preset_get_num(preset),
                              presetName ? presetName : ""});
    }
    return info;
  }

  void Start() {
    std::lock_guard lock(mutex_);
    offset_ = fluid_sequencer_get_tick(sequencer_);
    blockEndTick_ = offset_;
    blockTime_ = Clock::now();
    lastTick_ = 0;
    playing_ = true;
    for (const MidiStreamEvent& event : held_) Place(event, event.tick + offset_);
    held_.clear();
  }

  void Halt(std::uint32_t standingTick) {
    std::lock_guard lock(mutex_);
    playing_ = false;
    standing_ = standingTick;
    held_.clear();
    fluid_sequencer_remove_events(sequencer_, -1, -1, -1);
    fluid_synth_all_sounds_off(synth_, -1);
  }

  bool IsPlaying() const {
    std::lock_guard lock(mutex_);
    return playing_;
  }

  void Send(std::span<const MidiStreamEvent> events) {
    std::lock_guard lock(mutex_);
    for (const MidiStreamEvent& event : events) {
      if (playing_) {
        Place(event, event.tick + offset_);
      } else if (event.tick <= standing_) {
        Dispatch(event);
      } else {
        held_.push_back(event);
      }
    }
  }

  void SendNow(const MidiStreamEvent& event) {
    std::lock_guard lock(mutex_);
    Dispatch(event);
  }

  // The playing position: the tick at the end of the last rendered block, less
  // the frames still in the device buffer, moved on by the time since that
  // block was rendered. Without a real-time output it is the rendered position.
  std::uint32_t Tick(bool realTime, int latencyFrames) const {
    std::lock_guard lock(mutex_);
    if (!playing_) return standing_;
    double tick = blockEndTick_;
    if (realTime) {
      const double scale = fluid_sequencer_get_time_scale(sequencer_);
      const double elapsed = std::chrono::duration<double>(Clock::now() - blockTime_).count();
      tick += (elapsed - double(latencyFrames) / audio::kSampleRate) * scale;
      tick = std::min(tick, double(blockEndTick_));
    }
    const long long relative = std::max(0LL, static_cast<long long>(std::floor(tick)) - offset_);
    lastTick_ = std::max<long long>(lastTick_, relative);
    return static_cast<std::uint32_t>(lastTick_);
  }

 private:
  using Clock = std::chrono::steady_clock;

  void SetChannelTypes() {
    for (int channel = 0; channel < kMidiStreamChannels; ++channel) {
      SetPercussion(channel, IsDrumChannelByDefault(channel));
    }
  }

  // FluidSynth makes 9, 25 and 41 percussion channels by itself; the type is
  // set explicitly and the programme selected again after the change.
  void SetPercussion(int channel, bool drums) {
    int fontId = 0, bank = 0, program = 0;
    fluid_synth_get_program(synth_, channel, &fontId, &bank, &program);
    fluid_synth_set_channel_type(synth_, channel, drums ? CHANNEL_TYPE_DRUM : CHANNEL_TYPE_MELODIC);
    fluid_synth_bank_select(synth_, channel, drums ? 128 : 0);
    fluid_synth_program_change(synth_, channel, program);
  }

  void ApplyScale() {
    if (tempo_ <= 0 || speed_ <= 0) return;
    fluid_sequencer_set_time_scale(sequencer_,
                                   kMidiTicksPerQuarter * 1e6 / tempo_ * speed_ / kNormalSpeed);
  }

  void SetRpn(int channel, int rpn, int msb, int lsb) {
    fluid_synth_cc(synth_, channel, 101, 0);
    fluid_synth_cc(synth_, channel, 100, rpn);
    fluid_synth_cc(synth_, channel, 38, lsb);
    fluid_synth_cc(synth_, channel, 6, msb);
    fluid_synth_cc(synth_, channel, 101, 127);
    fluid_synth_cc(synth_, channel, 100, 127);
  }

  void Control(ControlKind kind, int channel, std::uint32_t param) {
    switch (kind) {
      case ControlKind::Drums:
        SetPercussion(channel, param != 0);
        break;
      case ControlKind::FineTune: {
        const int value = std::clamp<int>(int(param), 0, 16383);
        SetRpn(channel, 1, value >> 7, value & 127);
        break;
      }
      case ControlKind::CoarseTune:
        SetRpn(channel, 2, std::clamp<int>(int(param), 0, 127), 0);
        break;
      case ControlKind::Tempo:
        if (int(param) > 0) tempo_ = param;
        ApplyScale();
        break;
      case ControlKind::Speed:
        if (int(param) > 0) speed_ = param;
        ApplyScale();
        break;
    }
  }

  static bool ControlKindOf(std::uint32_t code, ControlKind& kind) {
    switch (code) {
      case kMidiEventDrums:
        kind = ControlKind::Drums;
        return true;
      case kMidiEventFineTune:
        kind = ControlKind::FineTune;
        return true;
      case kMidiEventCoarseTune:
        kind = ControlKind::CoarseTune;
        return true;
      case kMidiEventTempo:
        kind = ControlKind::Tempo;
        return true;
      case kMidiEventSpeed:
        kind = ControlKind::Speed;
        return true;
      default:
        return false;
    }
  }

  // Fills the reusable sequencer event for a coded event: tempo, speed,
  // percussion mode and tuning go to our client, the rest to the synth. False
  // for the end event and anything the stream does not play.
  bool Build(const MidiStreamEvent& event) {
    const int chan = int(event.chan);
    if (chan >= kMidiStreamChannels) return false;
    const std::uint32_t param = event.param;
    fluid_event_set_source(event_, -1);
    fluid_event_set_dest(event_, synthDest_);
    ControlKind kind;
    if (ControlKindOf(event.event, kind)) {
      fluid_event_set_dest(event_, client_);
      fluid_event_timer(event_, PackControl(kind, event.chan, param));
      return true;
    }
    const int value = int(std::min<std::uint32_t>(param, 127));
    switch (event.event) {
      case kMidiEventNote: {
        const short key = short(param & 0x7F), velocity = short((param >> 8) & 0x7F);
        if (velocity > 0)
          fluid_event_noteon(event_, chan, key, velocity);
        else
          fluid_event_noteoff(event_, chan, key);
        return true;
      }
      case kMidiEventProgram:
        fluid_event_program_change(event_, chan, value);
        return true;
      case kMidiEventPitch:
        fluid_event_pitch_bend(event_, chan, int(std::min<std::uint32_t>(param, 16383)));
        return true;
      case kMidiEventVolume:
        fluid_event_control_change(event_, chan, 7, value);
        return true;
      case kMidiEventPan:
        fluid_event_control_change(event_, chan, 10, value);
        return true;
      case kMidiEventNotesOff:
        fluid_event_all_notes_off(event_, chan);
        return true;
      default:
        return false;
    }
  }

  // Applies an event at once.
  void Dispatch(const MidiStreamEvent& event) {
    if (Build(event)) fluid_sequencer_send_now(sequencer_, event_);
  }

  // Queues an event in the sequencer at an absolute sequencer tick.
  void Place(const MidiStreamEvent& event, std::uint32_t tick) {
    if (Build(event)) fluid_sequencer_send_at(sequencer_, event_, tick, 1);
  }

  // Runs inside the render block (the sequencer is driven by the synth), with
  // the mutex held by Render.
  static void OnClientEvent(unsigned int, fluid_event_t* event, fluid_sequencer_t*, void* data) {
    if (fluid_event_get_type(event) != FLUID_SEQ_TIMER) return;
    const auto packed = reinterpret_cast<std::uintptr_t>(fluid_event_get_data(event));
    static_cast<FluidEngine*>(data)->Control(static_cast<ControlKind>(packed & 0xF),
                                             int((packed >> 4) & 0xFF),
                                             std::uint32_t(packed >> 12));
  }

  mutable std::mutex mutex_;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  fluid_sequencer_t* sequencer_ = nullptr;
  fluid_event_t* event_ = nullptr;
  fluid_seq_id_t synthDest_ = -1;
  fluid_seq_id_t client_ = -1;
  int fontId_ = 0;
  std::string fontName_;
  double tempo_ = 1000000.0;  // microseconds per quarter note
  double speed_ = kNormalSpeed;
  bool playing_ = false;
  std::uint32_t offset_ = 0;    // sequencer tick of the run's tick 0
  std::uint32_t standing_ = 0;  // the position while stopped
  std::uint32_t blockEndTick_ = 0;
  Clock::time_point blockTime_ = Clock::now();
  mutable long long lastTick_ = 0;
  std::vector<MidiStreamEvent> held_;  // placed while stopped, for the next run
};

class FluidMidiStream : public MidiStream {
 public:
  explicit FluidMidiStream(std::shared_ptr<FluidEngine> engine)
      : engine_(std::move(engine)), handle_(audio::CreateChannel(engine_)) {}
  ~FluidMidiStream() override { audio::FreeChannel(handle_); }

  audio::ChannelHandle Handle() const override { return handle_; }

  bool LoadFontFile(const std::string& path) override { return engine_->LoadFont(path, path); }

  bool LoadFontMemory(std::span<const std::uint8_t> bytes, const std::string& name) override {
    const std::string key = MemoryFonts::Get().Add(bytes);
    const bool loaded = engine_->LoadFont(key, name);
    MemoryFonts::Get().Remove(key);
    return loaded;
  }

  MidiFontInfo FontInfo() const override { return engine_->FontInfo(); }

  bool Play() override {
    engine_->Start();
    return audio::PlayChannel(handle_);
  }

  void Stop() override {
    const std::uint32_t standing = GetTick();
    audio::StopChannel(handle_);
    engine_->Halt(standing);
  }

  bool IsPlaying() const override { return engine_->IsPlaying(); }

  void SendEvents(std::span<const MidiStreamEvent> events) override { engine_->Send(events); }
  void SendEventNow(const MidiStreamEvent& event) override { engine_->SendNow(event); }

  std::uint32_t GetTick() const override {
    // Read the output first: the output's lock is never taken inside the engine's.
    const bool realTime = audio::IsRealTimeOutput();
    const int latency = audio::OutputLatencyFrames();
    return engine_->Tick(realTime, latency);
  }

 private:
  std::shared_ptr<FluidEngine> engine_;
  audio::ChannelHandle handle_;
};

}  // namespace

std::unique_ptr<MidiStream> CreateFluidMidiStream() {
  auto engine = std::make_shared<FluidEngine>();
  if (!engine->IsValid()) return nullptr;
  return std::make_unique<FluidMidiStream>(std::move(engine));
}

}  // namespace orv
