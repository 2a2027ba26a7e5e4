#pragma once

#include <string>
#include <vector>

#include "shell/Frame.h"

namespace orv {

// The about home page: version and user, and the distributor's block when
// the distribution has a logo.
class TOrvHomeAbout : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  ~TOrvHomeAbout() override;

  void InitFrame() override;
  void BuildPage(std::vector<std::string>& lines) override;
  void Activate() override;
  bool ExecuteCommand(const std::string& text) override;
};

// The live about page; nil until one starts.
extern TOrvHomeAbout* AboutPage;

}  // namespace orv
