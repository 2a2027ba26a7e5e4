#pragma once

#include <QPointer>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "shell/Modules.h"

class QToolButton;

namespace orv {

class TAppDrawGrid;
class TGraphicButton;
class TOrvDrawGrid;

// Codes of the home pages.
inline constexpr int kHomeBackup = 1;
inline constexpr int kHomeCourses = 2;
inline constexpr int kHomeDrills = 3;
inline constexpr int kHomeHelp = 4;
inline constexpr int kHomeInstruments = 5;
inline constexpr int kHomeMailbox = 6;
inline constexpr int kHomeAccount = 7;
inline constexpr int kHomeSettings = 8;
inline constexpr int kHomeAbout = 9;
inline constexpr int kHomeSystem = 10;
inline constexpr int kHomeTools = 11;
inline constexpr int kHomeTutorials = 12;
inline constexpr int kHomeTuner = 13;
inline constexpr int kHomeVideos = 14;

// Makes the page of a code with Owner as its owner.
using THomePageCreator = std::function<TOrvFrame*(QWidget* owner)>;
// Sets (or with an empty creator removes) the page class of Code (1..14).
void RegisterHomePage(int code, THomePageCreator creator);
bool HasHomePage(int code);

// The module of the "Home" tab: the user line, the "Online Sync" button and
// the menu on the left, one home page at a time on the right. Pages are made
// on first use and kept until the module goes.
class TOrvHome : public TOrvModule {
 public:
  static constexpr int kPageSlots = 16;

  explicit TOrvHome(QWidget* owner);
  ~TOrvHome() override;

  // Opens the page of the menu's current row (row 0 without one); nothing
  // while the module updates and a sender is given.
  void LoadItem(QObject* sender);
  // Synchronises the user's files, then re-renders the courses page.
  void SyncClick();
  // Shows the page of Code (made on first use); CreateHidden only makes it.
  void OpenPage(int code, bool create_hidden);
  // Selects the menu row of Code and opens its page; a page without a menu
  // row opens with no row selected.
  void ShowItemByCode(int code);
  static std::string GetPageTitle(int code);
  void ApplyMenuColors();

  void InitFrame() override;
  void DoneFrame() override;
  void BuildPage(std::vector<std::string>& lines) override;
  // The user line rendered; the panel then takes its height and the sync
  // button's, which a login shows.
  void RenderPage(HtmlView* viewer, int flags) override;
  bool IsHome() override { return true; }
  void ThemeColorChanged(int scheme) override;
  void Activate() override;
  void FrameResized() override;
  bool KeyEscape() override { return false; }
  bool KeyBack() override { return false; }
  void TimerTick() override;

  TOrvFrame* Page(int code) const;
  int CurrentCode() const { return current_code_; }
  TOrvDrawGrid* MenuGrid() const { return menu_grid_; }
  TGraphicButton* SyncButton() const { return sync_button_; }
  // The user line and the sync button whole in the menu's top panel.
  void FitSyncPanel();
  int MenuCode(int row) const;

  QWidget* pnlMenu = nullptr;
  QWidget* pnlSync = nullptr;
  QToolButton* btnSync = nullptr;

 private:
  void CreateForm();
  void CreateSyncButton();
  void CreateMenuGrid();
  void PreparePages();
  void MenuDrawRow(TAppDrawGrid* grid);

  int current_code_ = 0;
  std::vector<std::string> menu_icons_;
  std::vector<int> menu_codes_;
  std::array<QPointer<TOrvFrame>, kPageSlots> pages_{};
  TGraphicButton* sync_button_ = nullptr;
  TOrvDrawGrid* menu_grid_ = nullptr;
};

// Re-renders the courses page when it shows.
void RefreshCoursesPage();

}  // namespace orv
