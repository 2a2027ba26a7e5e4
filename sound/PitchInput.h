#pragma once

#include <QObject>
#include <QPointer>
#include <cstddef>
#include <functional>
#include <string>

namespace orv {

// Kinds of input report, the first value handed to every input handler.
enum : int {
  PR_EVENT_NOTE_ON = 1,
  PR_EVENT_NOTE_HOLD = 2,
  PR_EVENT_NOTEOFF = 3,
  PR_EVENT_MIDI_ON = 4,
  PR_EVENT_MIDI_HOLD = 5,
  PR_EVENT_MIDI_OFF = 6,
  PR_EVENT_LEVEL = 7,
  PR_EVENT_SILENCE = 8,
  PR_EVENT_IMPULSE = 9,
  PR_EVENT_XML = 10,
};

// "PR_EVENT_NOTE_ON (1)"; "UNKNOWN (n)" for any other number.
std::string GetPREventName(int kind);

// One input report as a page receives it.
struct TNoteInputEvent {
  int kind = 0;
  int value = 0;
  std::string text;
};

// Receives input reports. Recognised notes are delivered on the receiver's
// (GUI) thread by queued calls and dropped once the receiver is gone; MIDI
// input blocks are handed over on the MIDI thread.
struct TPREventHandler {
  QPointer<QObject> receiver;
  std::function<void(int kind, int value, const std::string& text)> call;
  explicit operator bool() const { return static_cast<bool>(call); }
};

// Device numbers.
inline constexpr int kPRDefaultDevice = -1;
inline constexpr int kPRNoDevice = -10;
inline constexpr int kPRMidiDeviceBase = 2000;

// Start-result kinds: result = run number * 4 + kind.
inline constexpr int kPRKindRecording = 1;
inline constexpr int kPRKindAsio = 2;
inline constexpr int kPRKindMidi = 3;

int PRStart(const std::string& deviceName, int levelCount, int levelScale, TPREventHandler handler);
int PRFindDevice(const std::string& name);
bool PRDeviceExists(const std::string& name);
int PRStartDevice(int device, int levelCount, int levelScale, TPREventHandler handler);
int PRStartRecording(int device);
// This system has no low-latency audio driver inputs: always 0.
int PRStartAsio(int device);
int PRStartMidiIn(int device);
// Stops the input of this run (0: whatever runs). False for an old run.
bool PRStop(int runNumber);

// Software input gain 0..1; a negative level reads it; -1 without device.
float PRInputLevel(float level);
std::string PRGetLevels(int count, int scale);
void PRUpdateLevels();
int PRResetBuffers();

// Audio and MIDI callbacks; tests feed them directly.
bool PRRecordProc(const float* samples, int count);
void PRMidiInProc(int device, double time, const unsigned char* bytes, std::size_t length);

// Puts a handler in place without opening a device, for blocks handed to
// PRMidiInProc directly.
void PRSetHandler(TPREventHandler handler);

int PRCurrentRun();
int PRCurrentDevice();
// The held MIDI keys, one character per key in the order pressed.
std::string PRHeldKeys();

// Holds the engine's lock for one step, named by its label. A step that finds
// the lock taken notes the labels of the steps holding it; PRLogLockOverlaps
// writes the latest such note to the log in developer mode.
class PRLock {
 public:
  explicit PRLock(const char* label);
  PRLock(const PRLock&) = delete;
  PRLock& operator=(const PRLock&) = delete;
  ~PRLock();
};

// GUI thread: logs the steps that overlapped since the last call, in
// developer mode. PRGetLevels and PRStop call it.
void PRLogLockOverlaps();

}  // namespace orv
