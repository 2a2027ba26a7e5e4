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
  // The page with the device table in three columns, or, where the view is
  // too narrow for that, with each device's action below its name.
  void RenderPage(HtmlView* viewer, int flags) override;
  void FrameResized() override;
  void Activate() override;
  bool ReloadData() override;
  bool ExecuteCommand(const std::string& text) override;

 private:
  bool stacked_devices_ = false;
};

// The output device table: row 0 "System Default", row n the n-th device.
// Stored is the stored device number. Stacked: two columns, the action below
// the device's name.
void WriteDeviceTable(const std::vector<std::string>& devices, int64_t stored,
                      std::vector<std::string>& lines, bool stacked = false);

// The live settings page; nil until one starts.
extern TOrvHomeSettings* SettingsPage;

}  // namespace orv
