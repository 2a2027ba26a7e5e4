#pragma once

#include "shell/admin/AppAdmin.h"

namespace orv {

// The product's course administrator: the page-width wrapper and the
// previous/next links around each course page, the "orv:" links, the course
// data files in the user folder. The course administrators derive from it.
class TOrvAppAdmin : public TAppAdmin {
  Q_OBJECT

 public:
  using TAppAdmin::TAppAdmin;

  void BeginPageWidth(std::vector<std::string>& lines, int page_index) override;
  void EndPageWidth(std::vector<std::string>& lines, int page_index) override;
  void OwnerNotify() override;
  void LoadViewerText(const std::string& text) override;
  bool HandleLink(const std::string& link) override;
  std::string GetCourseDataFolder(const std::string& kind) override;
  bool IsHeadingPage(int index) const override;

  // Pixels of the page column; 0 = no limit.
  int GetPageWidth();
  void WritePageLinks(std::vector<std::string>& lines, int page_index, bool down);
  std::string WritePageFillLinks();

 protected:
  // The width of the screen the page is shown on.
  virtual int ScreenWidth();
};

}  // namespace orv
