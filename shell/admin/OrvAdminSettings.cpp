// The administrator's accessors of the machine and user settings.
#include "shell/OrvSettings.h"
#include "shell/admin/OrvAdmin.h"

namespace orv {

TXMLNode* TOrvAdmin::GetUsersNode() const {
  return config_ != nullptr ? config_->GetUsersNode() : nullptr;
}

void TOrvAdmin::SetBassDevice(int64_t device) {
  if (config_ == nullptr) return;
  orv::SetBassDevice(*config_, device);
  // The table counts the system default as 0 and the devices from 1; the
  // output opened at start counts the devices from 0 and the default as -1.
  orv::SetAudioOutDevice(*config_, device >= 1 ? device - 1 : -1);
}

int TOrvAdmin::GetFontSize() {
  return config_ != nullptr ? orv::GetFontSize(*config_) : 12;
}

void TOrvAdmin::SetFontSize(int size) {
  if (config_ != nullptr) orv::SetFontSize(*config_, size);
}

bool TOrvAdmin::GetConcertPitch() const {
  return user_config_ == nullptr || orv::GetConcertPitch(*user_config_);
}

void TOrvAdmin::SetConcertPitch(bool value) {
  if (user_config_ == nullptr) return;
  orv::SetConcertPitch(*user_config_, value);
  SaveAll();
}

int TOrvAdmin::GetTuningSemitones() const {
  return user_config_ != nullptr ? orv::GetTuningSemitones(*user_config_) : 0;
}

void TOrvAdmin::SetTuningSemitones(int value) {
  if (user_config_ == nullptr) return;
  orv::SetTuningSemitones(*user_config_, value);
  SaveAll();
}

int TOrvAdmin::GetTuningCents() const {
  return user_config_ != nullptr ? orv::GetTuningCents(*user_config_) : 0;
}

void TOrvAdmin::SetTuningCents(int value) {
  if (user_config_ == nullptr) return;
  orv::SetTuningCents(*user_config_, value);
  SaveAll();
}

void TOrvAdmin::ApplyTuning() {
  if (user_config_ != nullptr) orv::ApplyTuning(*user_config_);
}

}  // namespace orv
