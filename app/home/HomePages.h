#pragma once

#include <string>
#include <vector>

#include "shell/Frame.h"

namespace orv {

// Home pages without behaviour of their own.
class TOrvHomeBackup : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};
class TOrvHomeHelp : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};
class TOrvHomeSystem : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};
class TOrvHomeTools : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};
class TOrvHomeTutorials : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};
class TOrvHomeVideos : public TOrvFrame {
  using TOrvFrame::TOrvFrame;
};

// The mailbox home page: its heading; there is nothing to reload.
class TOrvHomeMailbox : public TOrvFrame {
 public:
  using TOrvFrame::TOrvFrame;
  void InitFrame() override;
  void BuildPage(std::vector<std::string>& lines) override;
  void Activate() override;
  bool ReloadData() override { return false; }
};

}  // namespace orv
