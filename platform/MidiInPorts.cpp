#include "platform/MidiInPorts.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>

namespace orv {

namespace {

struct FailureReports {
  std::mutex lock;
  std::function<void(const std::string&)> handler;
  // The last distinct texts reported, oldest first, at most
  // kRememberedMidiFailures of them.
  std::deque<std::string> recent;

  // False when Text is among the recent ones; else it joins them, in place
  // of the oldest when they are full.
  bool RememberNew(const std::string& text) {
    if (std::find(recent.begin(), recent.end(), text) != recent.end()) return false;
    if (recent.size() == kRememberedMidiFailures) recent.pop_front();
    recent.push_back(text);
    return true;
  }
};

FailureReports& Reports() {
  static FailureReports reports;
  return reports;
}

// Passes a failure on unless it was among the recent ones: a machine without
// a MIDI device meets the same failure at every look for ports.
void ReportFailure(const std::string& text) {
  std::function<void(const std::string&)> handler;
  {
    std::lock_guard guard(Reports().lock);
    if (!Reports().RememberNew(text)) return;
    handler = Reports().handler;
  }
  if (handler) {
    handler(text);
  } else {
    std::cerr << text << '\n';
  }
}

void AlsaError(const char* file, int line, const char* function, int error, const char* format,
               ...) {
  char message[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string text = "ALSA " + std::string(function != nullptr ? function : "") + ": " + message;
  if (error != 0) text += std::string(" (") + snd_strerror(error) + ")";
  (void)file;
  (void)line;
  ReportFailure(text);
}

// The ALSA library writes its errors to stderr unless told otherwise.
void RouteAlsaErrors() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&AlsaError); });
}

// With an error callback RtMidi no longer throws: the callback keeps the
// last error (warnings aside) where its caller looks for it.
void RtMidiFailure(RtMidiError::Type type, const std::string& text, void* last_error) {
  ReportFailure("RtMidi: " + text);
  if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING)
    *static_cast<std::string*>(last_error) = text;
}

// An RtMidi input whose warnings and errors are reported and whose last
// error lands in Last_error; nullptr (reported) when the MIDI system cannot
// start.
std::unique_ptr<RtMidiIn> NewInput(std::string& last_error) {
  RouteAlsaErrors();
  try {
    auto input = std::make_unique<RtMidiIn>();
    input->setErrorCallback(&RtMidiFailure, &last_error);
    return input;
  } catch (const RtMidiError& error) {
    ReportFailure("RtMidi: " + error.getMessage());
    return nullptr;
  }
}

}  // namespace

void SetMidiFailureHandler(std::function<void(const std::string&)> handler) {
  const bool routed = static_cast<bool>(handler);
  {
    std::lock_guard guard(Reports().lock);
    Reports().handler = std::move(handler);
  }
  // The audio output opens ALSA too, often before any MIDI port is looked at.
  if (routed) RouteAlsaErrors();
}

std::vector<std::string> MidiInputPortNames() {
  std::vector<std::string> names;
  std::string last_error;
  auto input = NewInput(last_error);
  if (!input) return names;  // no MIDI sequencer on this machine
  const unsigned count = input->getPortCount();
  for (unsigned i = 0; i < count && last_error.empty(); ++i) names.push_back(input->getPortName(i));
  if (!last_error.empty()) names.clear();
  return names;
}

struct MidiInPort::Impl {
  std::unique_ptr<RtMidiIn> input;
  std::string last_error;  // RtMidi's last error on this port
};

MidiInPort::MidiInPort() : impl_(std::make_unique<Impl>()) {}

MidiInPort::~MidiInPort() {
  Close();
}

bool MidiInPort::IsOpen() const {
  return impl_->input != nullptr;
}

bool MidiInPort::Open(unsigned index, Callback callback) {
  Close();
  error_.clear();
  callback_ = std::move(callback);
  impl_->last_error.clear();
  auto input = NewInput(impl_->last_error);
  if (!input) {
    error_ = "no MIDI system";
    return false;
  }
  try {
    if (index >= input->getPortCount()) {
      error_ = "no MIDI input port " + std::to_string(index);
      return false;
    }
    input->ignoreTypes(false, false, false);
    input->setCallback(
        [](double delta, std::vector<unsigned char>* message, void* self) {
          auto* port = static_cast<MidiInPort*>(self);
          if (message != nullptr && !message->empty() && port->callback_)
            port->callback_(delta, message->data(), message->size());
        },
        this);
    input->openPort(index);
    if (!impl_->last_error.empty()) {
      error_ = impl_->last_error;
      return false;
    }
    impl_->input = std::move(input);
    return true;
  } catch (const RtMidiError& error) {
    error_ = error.getMessage();
    ReportFailure("RtMidi: " + error_);
    return false;
  }
}

void MidiInPort::Close() {
  if (impl_->input) {
    try {
      impl_->input->closePort();
      impl_->input->cancelCallback();
    } catch (const RtMidiError&) {
    }
    impl_->input.reset();
  }
}

}  // namespace orv
