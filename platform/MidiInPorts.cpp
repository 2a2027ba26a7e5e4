#include "platform/MidiInPorts.h"

#include <RtMidi.h>

namespace orv {

std::vector<std::string> MidiInputPortNames() {
  std::vector<std::string> names;
  try {
    RtMidiIn input;
    const unsigned count = input.getPortCount();
    for (unsigned i = 0; i < count; ++i) names.push_back(input.getPortName(i));
  } catch (const RtMidiError&) {
    names.clear();  // no MIDI sequencer on this machine
  }
  return names;
}

struct MidiInPort::Impl {
  std::unique_ptr<RtMidiIn> input;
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
  try {
    auto input = std::make_unique<RtMidiIn>();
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
    impl_->input = std::move(input);
    return true;
  } catch (const RtMidiError& error) {
    error_ = error.getMessage();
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
