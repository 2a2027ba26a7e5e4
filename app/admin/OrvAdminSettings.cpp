// The administrator's accessors of the machine and user settings.
#include "instruments/pages/TunerSettings.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"

namespace orv {

namespace {

// The tuner's settings: the administrator's tuning accessors and the options
// of the active user's "user.cfg".
class TAdminTunerSettings : public TTunerSettings {
 public:
  // Only a reference is kept: the administrator must outlive this object, which it owns through
  // tuner_settings_.
  explicit TAdminTunerSettings(TOrvAdmin& admin) : admin_(admin) {}

  bool GetConcertPitch() const override { return admin_.GetConcertPitch(); }
  void SetConcertPitch(bool value) override { admin_.SetConcertPitch(value); }
  int GetTuningSemitones() const override { return admin_.GetTuningSemitones(); }
  void SetTuningSemitones(int value) override { admin_.SetTuningSemitones(value); }
  int GetTuningCents() const override { return admin_.GetTuningCents(); }
  void SetTuningCents(int value) override { admin_.SetTuningCents(value); }
  void ApplyTuning() override { admin_.ApplyTuning(); }
  std::string GetOption(std::string_view name) const override {
    // The config is asked for on each call and not kept, so the options follow whichever config
    // the administrator has at that moment. Without one an option reads as empty and a write is
    // dropped.
    TOrvUserDataLocal* config = admin_.UserConfig();
    return config != nullptr ? config->GetOption(name) : std::string();
  }
  void SetOption(std::string_view name, std::string_view value) override {
    TOrvUserDataLocal* config = admin_.UserConfig();
    if (config == nullptr) return;
    config->SetOption(name, value);
    config->Save("\t");
  }

 private:
  TOrvAdmin& admin_;
};

}  // namespace

void TOrvAdmin::InstallTunerSettings(bool install) {
  if (install) {
    tuner_settings_ = std::make_unique<TAdminTunerSettings>(*this);
    SetTunerSettings(tuner_settings_.get());
  } else {
    // Settings that something else has registered since are left in place. The registration is
    // withdrawn before the object is freed, so that no pointer to it stays behind.
    if (TunerSettings() == tuner_settings_.get()) SetTunerSettings(nullptr);
    tuner_settings_.reset();
  }
}

TXMLNode* TOrvAdmin::GetUsersNode() const {
  return config_ != nullptr ? config_->GetUsersNode() : nullptr;
}

void TOrvAdmin::SetBassDevice(int64_t device) {
  if (config_ == nullptr) return;
  // The qualifier is needed: inside this method the plain name would find the method itself and
  // not the function that takes the config. The accessors below do the same.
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
  // Without a user's config concert pitch counts as on, while the semitones and cents below read
  // as 0.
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

// The setters above do not call this, so whoever changes the tuning makes this call as well.
void TOrvAdmin::ApplyTuning() {
  if (user_config_ != nullptr) orv::ApplyTuning(*user_config_);
}

}  // namespace orv
