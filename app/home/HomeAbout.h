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
  void RenderPage(HtmlView* viewer, int flags) override;
  void FrameResized() override;
  bool ExecuteCommand(const std::string& text) override;

 private:
  // The page is a stop of the keyboard only while it offers something to
  // do there: a link to follow, or more text than it shows to scroll.
  void FollowStops();
};

// The live about page; nil until one starts.
extern TOrvHomeAbout* AboutPage;

}  // namespace orv
