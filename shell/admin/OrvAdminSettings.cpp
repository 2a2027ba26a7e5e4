// The administrator's accessors of the machine and user settings.
#include "shell/OrvSettings.h"
#include "shell/admin/OrvAdmin.h"

namespace orv {

TXMLNode* TOrvAdmin::GetUsersNode() const {
  return config_ != nullptr ? config_->GetUsersNode() : nullptr;
}

void TOrvAdmin::SetBassDevice(int64_t device) {
  if (config_ != nullptr) orv::SetBassDevice(*config_, device);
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
