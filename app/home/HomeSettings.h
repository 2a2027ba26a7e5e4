#pragma once

#include <string>
#include <vector>

#include "shell/Frame.h"

namespace orv {

// The settings home page: version and user, the text size, the audio
// output device and, in developer mode, theme, logs and MIDI checks.
class TOrvHomeSettings : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  ~TOrvHomeSettings() override;

  // A message of the log upload, shown once by the next render.
  std::string StatusText;

  void InitFrame() override;
  void BuildPage(std::vector<std::string>& lines) override;
  void Activate() override;
  bool ReloadData() override;
  bool ExecuteCommand(const std::string& text) override;
};

// The output device table: row 0 "System Default", row n the n-th device.
// Stored is the stored device number.
void WriteDeviceTable(const std::vector<std::string>& devices, int64_t stored,
                      std::vector<std::string>& lines);

// The live settings page; nil until one starts.
extern TOrvHomeSettings* SettingsPage;

}  // namespace orv
