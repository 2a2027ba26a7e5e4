/*
 * Captures sound or MIDI for one input at a time and turns it into note reports. PRStart finds the
 * device, stops the previous input and opens the new one. Audio blocks go into a ring buffer,
 * which a worker thread copies and analyses at fixed steps, posting its reports to the receiver's
 * thread; MIDI blocks become an XML text passed to the handler on the callback's own thread. They
 * share one Engine, whose plain fields are guarded by PRLock, and a run number that changes with
 * each reset and stop, so that work of an old run can be told apart.
 */
#include "sound/PitchInput.h"

#include <QMetaObject>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/DebugLog.h"
#include "platform/AudioCapture.h"
#include "platform/MidiInPorts.h"
#include "sound/PitchRecThread.h"

namespace orv {
namespace {

// Runs the pitch analysis every 80 ms on its own thread until stopped.
class AnalysisWorker {
 public:
  // Keeps its own copy of the handler, so clearing the engine's handler does not affect reports
  // still to be posted.
  AnalysisWorker(int run, TPREventHandler handler) : run_(run), handler_(std::move(handler)) {}
  ~AnalysisWorker() { StopAndJoin(); }
  void Start() {
    thread_ = std::thread([this] { Run(); });
  }
  void StopAndJoin() {
    {
      // The flag is set under the lock so that the worker cannot test it, miss the notification
      // and then sleep for another step.
      std::lock_guard guard(waitLock_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  void Run();
  void Post(const std::vector<TPitchReport>& reports);

  int run_;
  TPREventHandler handler_;
  // Shared with the queued calls, which can still be waiting when the worker is destroyed.
  std::shared_ptr<std::atomic<bool>> handlerDropped_ = std::make_shared<std::atomic<bool>>(false);
  TPitchRecThread analysis_;
  std::mutex waitLock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

// Steps that hold the engine's lock at once: at most one holds it and the
// others wait, so a few places are plenty.
constexpr int kMaxLockLabels = 8;

// The latest overlap of steps: noted, without allocating, by the thread that
// found the lock taken (an audio or MIDI callback among them), and logged
// later by the GUI thread in developer mode.
struct LockOverlap {
  bool pending = false;
  const char* waiter = nullptr;
  std::array<const char*, kMaxLockLabels> holders{};
  int holderCount = 0;
  std::uint64_t more = 0;  // overlaps while one was still waiting to be logged
};

struct Engine {
  std::mutex lock;
  // Guards the label stack and the overlap; held only for a few stores.
  std::mutex labelsLock;
  // Pointers are stored, not copies, so a label must outlive its use here; string literals do.
  std::array<const char*, kMaxLockLabels> labels{};
  int labelCount = 0;
  LockOverlap overlap;

  std::atomic<int> device{kPRNoDevice};
  std::atomic<int> run{0};
  std::atomic<float> gain{1.0f};
  TPREventHandler handler;
  std::vector<float> ring;
  // The slot the next sample goes to, which is also the oldest one once the ring has filled.
  int writeIndex = 0;
  // Counts blocks received, not samples.
  std::uint64_t dataCounter = 0;
  // One byte per column of the trace, with 100 as the zero line.
  std::string levels;
  int levelCount = 0;
  int levelScale = 0;
  // One byte per key held down, in the order pressed and without duplicates.
  std::string held;
  double midiTime = 0.0;

  std::unique_ptr<AudioCapture> capture;
  std::unique_ptr<MidiInPort> midi;
  std::unique_ptr<AnalysisWorker> worker;
};

Engine& TheEngine() {
  static Engine engine;
  return engine;
}

void UpdateLevelsLocked(Engine& e) {
  const int count = std::max(e.levelCount, 0);
  e.levels.assign(count, static_cast<char>(100));
  if (e.ring.empty() || count == 0) return;
  const auto at = [&e](int i) {
    // The second modulo brings negative indexes back into the ring: -1 becomes the last slot.
    return e.ring[((i % kInputRingSize) + kInputRingSize) % kInputRingSize];
  };
  // Starting this far back leaves room for the whole trace. With 200 columns the search begins 808
  // samples behind writeIndex, and the last sample drawn is at least 11 behind it.
  int start = e.writeIndex - (4 * count + 8);
  int found = -1;
  for (int step = 0; step < 5461; ++step) {
    const int i = start - step;
    // Looks backwards for a rising zero crossing, so that successive traces start at the same
    // phase and a steady tone seems to stand still. If none is found, the line stays flat.
    if (at(i) < 0.0f && at(i + 1) <= 0.0f && at(i + 2) > 0.0f) {
      found = i + 1;
      break;
    }
  }
  if (found < 0) return;
  for (int j = 0; j < count; ++j) {
    // Larger samples move up: with a scale of 40, 0.5 gives 80 and -0.5 gives 120.
    const long value = 100 - std::lround(e.levelScale * at(found + 4 * j));
    e.levels[j] = static_cast<char>(static_cast<unsigned char>(std::clamp<long>(value, 0, 255)));
  }
}

// The caller holds the engine's lock. The new run number makes a worker of an older run stop
// copying, and the ring gets its memory here, without which PRRecordProc drops its samples.
void ResetBuffersLocked(Engine& e) {
  ++e.run;
  e.levels.assign(e.levels.size(), static_cast<char>(100));
  e.held.clear();
  e.ring.assign(kInputRingSize, 0.0f);
  e.dataCounter = 0;
  e.writeIndex = 0;
}

// Two hex digits per key without separators: keys 60 and 64 give "3C40".
std::string HexKeys(const std::string& keys) {
  std::string text;
  char digits[4];
  for (unsigned char key : keys) {
    std::snprintf(digits, sizeof digits, "%02X", key);
    text += digits;
  }
  return text;
}

// A note message found in a MIDI block.
struct NoteMessage {
  int channel = 0;
  int key = 0;
  int velocity = 0;
};

int DataBytesOf(unsigned char status) {
  if (status < 0xF0) return (status >= 0xC0 && status <= 0xDF) ? 1 : 2;
  if (status == 0xF1 || status == 0xF3) return 1;
  if (status == 0xF2) return 2;
  return 0;
}

// Reads a block of MIDI bytes message by message: real-time bytes may stand
// anywhere, data bytes after a channel message reuse its status, SysEx runs
// to its end byte and an incomplete message is dropped.
std::vector<NoteMessage> NoteMessagesOf(const unsigned char* bytes, std::size_t length) {
  std::vector<NoteMessage> notes;
  unsigned char running = 0, pending = 0;
  unsigned char data[2] = {0, 0};
  int have = 0, need = 0;
  bool inSysEx = false;
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char b = bytes[i];
    if (b >= 0xF8) continue;
    if (b & 0x80) {
      // A status byte other than the start byte ends a SysEx block, not just its regular end byte.
      inSysEx = b == 0xF0;
      pending = 0;
      have = 0;
      need = DataBytesOf(b);
      if (b >= 0xF0) {
        // A system message cancels the running status. Its data bytes are still gathered through
        // pending, so they are not taken for notes, and then dropped.
        running = 0;
        if (need > 0) pending = b;
      } else {
        running = pending = b;
      }
      continue;
    }
    if (inSysEx) continue;
    // A data byte with no message open starts a new one under the running status: 90 3C 40 3E 40
    // gives key 60 and then key 62, both at velocity 64.
    if (pending == 0) {
      if (running == 0) continue;
      pending = running;
      have = 0;
      need = DataBytesOf(running);
    }
    data[have++] = b;
    if (have < need) continue;
    // Status 0x80 to 0x8F is recorded with velocity 0, so a release looks the same as a note-on
    // with velocity 0 and later code tests the velocity alone.
    if (pending >= 0x80 && pending <= 0x9F)
      notes.push_back({pending & 0x0F, data[0], pending < 0x90 ? 0 : data[1]});
    pending = 0;
  }
  return notes;
}

// Queues one call per report on the receiver's thread. The receiver is also the context object, so
// Qt discards waiting calls when it is destroyed.
void AnalysisWorker::Post(const std::vector<TPitchReport>& reports) {
  if (!handler_ || handler_.receiver.isNull()) return;
  for (const TPitchReport& report : reports) {
    QMetaObject::invokeMethod(
        handler_.receiver.data(),
        [call = handler_.call, dropped = handlerDropped_, report] {
          // Once a call has thrown, the reports still queued and those to come are skipped.
          if (*dropped) return;
          try {
            call(report.kind, report.note, std::string());
          } catch (...) {
            LogException("PitchRecThread");
            *dropped = true;
          }
        },
        Qt::QueuedConnection);
  }
}

void AnalysisWorker::Run() {
  Engine& e = TheEngine();
  try {
    for (;;) {
      {
        std::unique_lock guard(waitLock_);
        wake_.wait_for(guard, std::chrono::milliseconds(kPitchStepMs),
                       [this] { return stopping_; });
        if (stopping_) break;
      }
      {
        // Holds the lock just for the copy; the analysis runs without it, so the audio callback is
        // not kept waiting.
        PRLock step("Cpy");
        if (!e.ring.empty() && e.run == run_)
          analysis_.CopySamples(e.ring.data(), e.writeIndex, e.dataCounter);
      }
      Post(analysis_.Decide(analysis_.Analyse()));
    }
  } catch (const std::exception& error) {
    LogException(std::string("PitchRecThread: ") + error.what());
    return;
  }
  // Reached after a normal stop, not after an exception. These closing reports are queued and can
  // arrive after PRStop has returned.
  Post(analysis_.Finish());
}

std::string LowerCase(const std::string& text) {
  return QString::fromStdString(text).toLower().toStdString();
}

}  // namespace

namespace {

// Takes the engine's lock itself, so it must not be called while a PRLock is held: the mutex is
// not recursive.
bool InputOpen() {
  PRLock step("IW");
  return TheEngine().capture || TheEngine().midi;
}

}  // namespace

namespace {

// The caller holds labelsLock. The first overlap is kept until it is logged; later ones are just
// counted.
void NoteOverlapLocked(Engine& e, const char* waiter) {
  if (e.overlap.pending) {
    ++e.overlap.more;
    return;
  }
  e.overlap.pending = true;
  e.overlap.waiter = waiter;
  e.overlap.holderCount = std::min(e.labelCount, kMaxLockLabels);
  std::copy_n(e.labels.begin(), e.overlap.holderCount, e.overlap.holders.begin());
}

}  // namespace

// Runs on every thread, audio and MIDI callbacks included: it neither
// allocates nor logs.
PRLock::PRLock(const char* label) {
  Engine& e = TheEngine();
  {
    // labelsLock must be released before waiting for the engine's lock. The holder needs it in its
    // destructor, so a waiter that kept it would block both threads.
    std::lock_guard guard(e.labelsLock);
    if (e.labelCount > 0) NoteOverlapLocked(e, label);
  }
  e.lock.lock();
  std::lock_guard guard(e.labelsLock);
  if (e.labelCount < kMaxLockLabels) e.labels[e.labelCount] = label;
  // Counts even when there was no slot for the label, so that the destructor's decrement matches.
  ++e.labelCount;
}

PRLock::~PRLock() {
  Engine& e = TheEngine();
  {
    std::lock_guard guard(e.labelsLock);
    // The label goes while the engine's lock is still held, so the next holder finds the count
    // already lowered.
    --e.labelCount;
  }
  e.lock.unlock();
}

void PRLogLockOverlaps() {
  Engine& e = TheEngine();
  LockOverlap overlap;
  {
    // Takes the record out under the lock and builds the text afterwards, so no callback waits for
    // string work. A line may read "Input engine: BC waits for R1 (and 2 more waits)".
    std::lock_guard guard(e.labelsLock);
    overlap = e.overlap;
    e.overlap = {};
  }
  if (!overlap.pending) return;
  std::string line = std::string("Input engine: ") + overlap.waiter + " waits for";
  for (int i = 0; i < overlap.holderCount; ++i) line += std::string(" ") + overlap.holders[i];
  if (overlap.more > 0) line += " (and " + std::to_string(overlap.more) + " more waits)";
  DebugText(line);
}

std::string GetPREventName(int kind) {
  static const char* const names[] = {"PR_EVENT_NOTE_ON", "PR_EVENT_NOTE_HOLD", "PR_EVENT_NOTEOFF",
                                      "PR_EVENT_MIDI_ON", "PR_EVENT_MIDI_HOLD", "PR_EVENT_MIDI_OFF",
                                      "PR_EVENT_LEVEL",   "PR_EVENT_SILENCE",   "PR_EVENT_IMPULSE",
                                      "PR_EVENT_XML"};
  // Kinds count from 1: 4 gives "PR_EVENT_MIDI_ON (4)" and 11 gives "UNKNOWN (11)".
  const std::string name = kind >= 1 && kind <= 10 ? names[kind - 1] : "UNKNOWN";
  return name + " (" + std::to_string(kind) + ")";
}

// Compares names without regard to case. Audio devices come first, so a MIDI port of the same name
// is not found. The limit of 1000 keeps audio numbers inside the range that PRStartDevice treats
// as recording.
int PRFindDevice(const std::string& name) {
  const std::string wanted = LowerCase(name);
  if (wanted == "default") return kPRDefaultDevice;
  const auto capture = AudioCapture::DeviceNames();
  for (std::size_t i = 0; i < capture.size() && i < 1000; ++i)
    if (LowerCase(capture[i]) == wanted) return static_cast<int>(i);
  const auto midi = MidiInputPortNames();
  for (std::size_t i = 0; i < midi.size() && i < 1000; ++i)
    if (LowerCase(midi[i]) == wanted) return kPRMidiDeviceBase + static_cast<int>(i);
  return kPRNoDevice;
}

bool PRDeviceExists(const std::string& name) {
  return PRFindDevice(name) >= kPRDefaultDevice;
}

int PRStart(const std::string& deviceName, int levelCount, int levelScale,
            TPREventHandler handler) {
  return PRStartDevice(PRFindDevice(deviceName), levelCount, levelScale, std::move(handler));
}

int PRStartDevice(int device, int levelCount, int levelScale, TPREventHandler handler) {
  Engine& e = TheEngine();
  // A number out of range is refused before anything is stopped, so the running input goes on.
  if (device < kPRDefaultDevice || device > 2999) return -1;
  // Must come before the handler is stored, because PRStop clears it.
  PRStop(0);
  {
    PRLock step("IW");
    e.held.clear();
    e.levelCount = levelCount;
    e.levelScale = levelScale / 2;
    e.handler = std::move(handler);
  }
  // The result is run * 4 + kind. A device that fails to open has run 0, so just the kind is left
  // and the result is not 0.
  if (device < 1000) return PRStartRecording(device) * 4 + kPRKindRecording;
  if (device < 2000) return PRStartAsio(device) * 4 + kPRKindAsio;
  return PRStartMidiIn(device) * 4 + kPRKindMidi;
}

int PRStartRecording(int device) {
  Engine& e = TheEngine();
  if (InputOpen()) PRStop(0);
  TPREventHandler handler;
  int run = 0;
  {
    PRLock step("IW");
    handler = e.handler;
    e.device = device;
  }
  // The ring must exist before the device opens, since its first block may come at once. The
  // worker gets this run number and copies samples while it is current.
  run = PRResetBuffers();
  auto capture = std::make_unique<AudioCapture>();
  // A negative number means the system's default device, passed on as no index.
  const std::optional<int> index = device < 0 ? std::nullopt : std::optional<int>(device);
  if (!capture->Open(index,
                     [](const float* samples, int count) { PRRecordProc(samples, count); })) {
    LogWarning("Audio input " + std::to_string(device) + " does not start: " + capture->Error());
    PRStop(0);
    return 0;
  }
  auto worker = std::make_unique<AnalysisWorker>(run, std::move(handler));
  worker->Start();
  PRLock step("IW");
  e.capture = std::move(capture);
  e.worker = std::move(worker);
  return run;
}

int PRStartAsio(int) {
  return 0;
}

int PRStartMidiIn(int device) {
  Engine& e = TheEngine();
  if (InputOpen()) PRStop(0);
  int run = 0;
  {
    PRLock step("IW");
    run = ++e.run;
    e.device = device;
    e.midiTime = 0.0;
  }
  auto port = std::make_unique<MidiInPort>();
  const bool opened =
      port->Open(static_cast<unsigned>(device - kPRMidiDeviceBase),
                 [device](double delta, const unsigned char* bytes, std::size_t length) {
                   // The lock is dropped before PRMidiInProc, which takes it again. The time is
                   // the sum of the deltas since the start.
                   double time = 0.0;
                   {
                     PRLock step("MT");
                     time = TheEngine().midiTime += delta;
                   }
                   PRMidiInProc(device, time, bytes, length);
                 });
  if (!opened) {
    LogWarning("MIDI input " + std::to_string(device) + " does not start: " + port->Error());
    PRStop(0);
    return 0;
  }
  PRLock step("IW");
  e.midi = std::move(port);
  return run;
}

// Stops the input if runNumber is 0 or the current run; another positive number answers false, so
// the owner of an old run cannot end a newer one. It waits for the callbacks and joins the worker,
// so it must not be called from either of them.
bool PRStop(int runNumber) {
  PRLogLockOverlaps();
  Engine& e = TheEngine();
  std::unique_ptr<AudioCapture> capture;
  std::unique_ptr<MidiInPort> midi;
  std::unique_ptr<AnalysisWorker> worker;
  {
    PRLock step("PRStop");
    if (runNumber > 0 && runNumber != e.run) return false;
    // The objects are moved out under the lock and destroyed after its release.
    capture = std::move(e.capture);
    midi = std::move(e.midi);
    worker = std::move(e.worker);
    // An empty ring tells a late audio block, and the worker, that there is nothing left to do.
    e.ring.clear();
    e.ring.shrink_to_fit();
    e.handler = {};
    e.levels.assign(e.levels.size(), static_cast<char>(100));
    e.held.clear();
    e.device = kPRNoDevice;
    e.writeIndex = 0;
    ++e.run;
  }
  // Each close waits for its own callback, which takes the lock.
  capture.reset();
  midi.reset();
  worker.reset();
  return true;
}

// A negative level just reads the gain. Others are capped at 1.0, so 1.5 sets and answers 1.0.
// Without a device the answer is -1 and nothing changes; the gain outlasts a stop.
float PRInputLevel(float level) {
  Engine& e = TheEngine();
  if (e.device < kPRDefaultDevice) return -1.0f;
  if (level < 0.0f) return e.gain;
  e.gain = std::min(level, 1.0f);
  return e.gain;
}

std::string PRGetLevels(int count, int scale) {
  PRLogLockOverlaps();
  Engine& e = TheEngine();
  PRLock step("R1");
  // A count or scale of 0 or less leaves the stored value as it is.
  if ((count > 0 && count != e.levelCount) || (scale > 0 && scale != e.levelScale)) {
    if (count > 0) e.levelCount = count;
    if (scale > 0) e.levelScale = scale;
    UpdateLevelsLocked(e);
  }
  // Catches a count that PRStart has changed while the string still has its old length.
  if (static_cast<int>(e.levels.size()) != std::max(e.levelCount, 0)) UpdateLevelsLocked(e);
  return e.levels;
}

void PRUpdateLevels() {
  PRLock step("BC2");
  UpdateLevelsLocked(TheEngine());
}

int PRResetBuffers() {
  PRLock step("IW");
  Engine& e = TheEngine();
  ResetBuffersLocked(e);
  return e.run;
}

bool PRRecordProc(const float* samples, int count) {
  Engine& e = TheEngine();
  {
    PRLock step("BC");
    if (e.ring.empty()) return true;
    // Read once, so that a whole block gets the same gain.
    const float gain = e.gain;
    for (int i = 0; i < count; ++i) {
      e.ring[e.writeIndex] = samples[i] * gain;
      e.writeIndex = (e.writeIndex + 1) % kInputRingSize;
    }
    ++e.dataCounter;
  }
  // Called after the block above has released the lock, since PRUpdateLevels takes it again.
  PRUpdateLevels();
  return true;
}

// Makes one report per block, however many notes it holds, and none for a block without notes.
// Channels are listed but not told apart in the held keys.
void PRMidiInProc(int, double time, const unsigned char* bytes, std::size_t length) {
  Engine& e = TheEngine();
  const auto notes = NoteMessagesOf(bytes, length);
  if (notes.empty()) return;
  std::string text = "<midi_in><events>";
  TPREventHandler handler;
  {
    PRLock step("MI");
    for (const NoteMessage& note : notes) {
      text += "<event><note>" + std::to_string(note.key) + "</note><channel>" +
              std::to_string(note.channel) + "</channel><volume>" + std::to_string(note.velocity) +
              "</volume></event>\r\n";
      const char key = static_cast<char>(note.key);
      const auto where = e.held.find(key);
      if (note.velocity > 0 && where == std::string::npos) e.held += key;
      if (note.velocity == 0 && where != std::string::npos) e.held.erase(where, 1);
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", time);
    // The midi and vol tags describe the last note of the block. The bytes 90 3C 40 with no other
    // key held give active 3C, midi 60 and vol 64.
    text += std::string("</events><time>") + seconds + "</time><active>" + HexKeys(e.held) +
            "</active><midi>" + std::to_string(notes.back().key) + "</midi><vol>" +
            std::to_string(notes.back().velocity) + "</vol></midi_in>";
    handler = e.handler;
  }
  // Called without the lock, so the handler may use PRHeldKeys and the like. It runs on the
  // callback's thread and must not call PRStop, which would wait for this very call.
  if (handler) handler.call(PR_EVENT_XML, 0, text);
}

// Takes effect at once for MIDI input. A running audio worker goes on with the handler it was
// started with.
void PRSetHandler(TPREventHandler handler) {
  PRLock step("IW");
  TheEngine().handler = std::move(handler);
}

// Reads an atomic, so no lock is needed and the value may be outdated as soon as it is returned.
int PRCurrentRun() {
  return TheEngine().run;
}
int PRCurrentDevice() {
  return TheEngine().device;
}

std::string PRHeldKeys() {
  PRLock step("MI");
  return TheEngine().held;
}

}  // namespace orv
