#pragma once

// What the tuner page reads and writes of the user's local settings: the
// program-wide reference pitch and the repetition options. The application
// installs the settings of the active user; tests install their own.

#include <string>
#include <string_view>

namespace orv {

class TTunerSettings {
 public:
  virtual ~TTunerSettings() = default;

  // "tuning" > "concert_pitch" (true when missing), "semitones" and "cent".
  virtual bool GetConcertPitch() const = 0;
  virtual void SetConcertPitch(bool value) = 0;
  virtual int GetTuningSemitones() const = 0;
  virtual void SetTuningSemitones(int value) = 0;
  virtual int GetTuningCents() const = 0;
  virtual void SetTuningCents(int value) = 0;
  // Passes the stored offset to the synthesiser (none at concert pitch).
  virtual void ApplyTuning() = 0;
  // An option of the user's local settings ("options" > Name); empty when missing.
  virtual std::string GetOption(std::string_view name) const = 0;
  // Stores the option and saves the settings.
  virtual void SetOption(std::string_view name, std::string_view value) = 0;
};

// Installs the settings the tuner uses (not owned; nullptr removes them).
void SetTunerSettings(TTunerSettings* settings);
// The installed settings; nullptr when none are.
TTunerSettings* TunerSettings();

}  // namespace orv
