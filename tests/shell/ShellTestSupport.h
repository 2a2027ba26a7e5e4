#pragma once

// Fakes of the page-framework tests: the hooks put back after each test, a
// course administrator over numbered pages and an item grid that records.

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "foundation/Files.h"
#include "platform/html/HtmlView.h"
#include "shell/DataFolders.h"
#include "shell/FrameAdmin.h"
#include "shell/ItemGrid.h"
#include "app/OrvSettings.h"
#include "shell/ShellHooks.h"
#include "tests/support/TestEnvironment.h"

namespace orv::test {

// Saves the hooks and puts them back when the test ends.
class HooksRestorer {
 public:
  HooksRestorer() : saved_(GetShellHooks()) {}
  ~HooksRestorer() { GetShellHooks() = saved_; }
  HooksRestorer(const HooksRestorer&) = delete;
  HooksRestorer& operator=(const HooksRestorer&) = delete;

 private:
  ShellHooks saved_;
};

// The data folder of an installed program under the test's home, without
// users and without machine settings.
// A fresh data folder of a learner who chose the interface language before,
// so that no page asks for it first; with FirstStart, of a first start.
inline void UseFreshDataFolder(bool first_start = false) {
  ChooseDataFolder((TestHome() / "usr/lib/orv3/orv3").string());
  std::filesystem::remove_all(UsersFolder);
  DeleteFileIfExists(DataFolder + "config.xml");
  if (first_start) return;
  TOrvDataLocal config(DataFolder + "config.xml");
  config.FindNode("options", true)->FindNode("language", true)->SetText("eng");
  config.Save("\t");
}

// Runs every event that is due now, twice (posted events can post again).
inline void RunLoopTurns(int turns = 2) {
  for (int i = 0; i < turns; ++i) QCoreApplication::processEvents();
}

// A course of numbered pages; page p shows "Page p" and many lines.
class FakeAdmin : public TFrameAdmin {
 public:
  using TFrameAdmin::TFrameAdmin;

  int page = 0;
  std::set<int> headings;
  std::vector<std::string> links;  // links handled
  std::string handled_scheme = "adm";

  void BuildPage(std::vector<std::string>& lines) override {
    lines.push_back("<h1>Page " + std::to_string(page) + "</h1>");
    for (int i = 0; i < 80; ++i) lines.push_back("<p>line " + std::to_string(i) + "</p>");
  }
  bool HandleLink(const std::string& link) override {
    if (link.rfind(handled_scheme + ":", 0) != 0) return false;
    links.push_back(link);
    return true;
  }
  std::string CourseCode() const override { return "fake"; }
  int GetCoursePage() const override { return page; }
  void SetCoursePage(int index) override { page = index; }
  bool IsHeadingPage(int index) const override { return headings.count(index) != 0; }
};

class FakeGrid : public TFrameItemGrid {
 public:
  using TFrameItemGrid::TFrameItemGrid;

  int rows = 0;
  int item = -1;
  std::string separators;
  int font_size = 0;
  std::array<TColor, 6> back{};
  std::array<TColor, 6> font{};

  void Load(int count, int current) override {
    rows = count;
    item = current;
  }
  void SetSeparatorRows(const std::string& list) override { separators = list; }
  int RowCount() const override { return rows; }
  int ItemIndex() const override { return item; }
  void SelectRow(int row) override { item = row; }
  void MoveToRow(int row) override {
    item = row;
    if (OnItemClick) OnItemClick();
  }
  void SetListStyle(int, int) override {}
  void SetHotTracking(bool) override {}
  void SetGridFontSize(int size) override { font_size = size; }
  void SetStateColors(const std::array<TColor, 6>& b, const std::array<TColor, 6>& f) override {
    back = b;
    font = f;
  }
  TColor StateColor(int state) const override { return back.at(static_cast<size_t>(state)); }
  TColor StateFontColor(int state) const override { return font.at(static_cast<size_t>(state)); }
  void PostColorRefresh() override {}
};

// Whether Text, in the page after the first Anchor (from the start when
// empty), draws ink: the page is drawn once as it is and once with the text
// hidden in place, which keeps the layout.
inline bool TextHasInk(HtmlView* view, const std::string& text, const std::string& anchor = "") {
  const std::string source = view->DocumentSource();
  const size_t from = anchor.empty() ? 0 : source.find(anchor);
  if (from == std::string::npos) return false;
  const size_t at = source.find(text, from + anchor.size());
  if (at == std::string::npos) return false;
  const QImage shown = view->grab().toImage();
  std::string hidden = source;
  hidden.replace(at, text.size(), "<span style=\"visibility:hidden\">" + text + "</span>");
  view->LoadFromString(hidden);
  const QImage without = view->grab().toImage();
  view->LoadFromString(source);
  return shown != without;
}

}  // namespace orv::test
