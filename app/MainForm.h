#pragma once

#include <QDeadlineTimer>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Timer.h"
#include "shell/OrvHV.h"

namespace orv {

class DialogWords;
class TMasterVolume;
class TOrvDataLocal;

// The master volume button on the tab strip; nil until it exists.
extern QPointer<TMasterVolume> MasterVolumeButton;

// The program's one window "Orvelle 3": the frame around the tabs and pages
// that the administrator creates. It starts in two stages: the splash at its
// first show, the heavy start-up about a second later.
class Tfm_orv : public QWidget {
 public:
  // Runs FormCreate.
  explicit Tfm_orv(QWidget* parent = nullptr);
  // Tears the program down in its one documented order (MainForm.cpp): the
  // tab pages, the administrator and its services, the tab strip, the note
  // clips, then the machine settings.
  ~Tfm_orv() override;

  TTimer* Timer1;
  // Negative while tab switching by keyboard is locked.
  int64_t Tag = 0;
  TOrvHV* HomeView = nullptr;
  TOrvHV* NewVersionBanner = nullptr;

  void FormShow();
  void TimerInitORV();
  void DeferredStartup();
  void OneSecondTick();
  void CreateHomeView();
  // The master volume on owner, the tab strip's control.
  void CreateMasterVolume(QWidget* owner);
  void HomeHotSpotClick(const std::string& src, bool& handled);
  void HomeHotSpotCovered(const std::string& src);
  QByteArray HvImageRequest(const std::string& src);
  void UpdateNewVersionBanner();
  void UpdateTitle();
  // Window message 1024 with (code, parameter).
  void WMUser(int64_t code, int64_t param);
  // The administrator's command callback; the object of 304 is a tab entry.
  int64_t AdminCommand(int code, void* obj, int64_t value);
  // The close's tear-down: the closing flag, the view list, the cached
  // pictures. It saves nothing: SaveForClose has, before the close asked.
  void FormCloseQuery();

  // True once the deferred start-up has run (the administrator exists).
  bool StartupDone() const { return startup_done_; }
  // Whole-window font-size relayouts so far (message 313, command 313).
  int RelayoutCount() const { return relayouts_; }
  // Notifications of the course administrators so far (messages 1103, 1105).
  int CourseAdminNotifyCount() const { return course_admin_notifies_; }

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void FormCreate();
  void ApplyFontSizes();
  void NotifyCourseAdmins();
  bool GetNewVersionInfo(std::string& version);
  // What a close writes: the window's placement into the machine settings,
  // then the administrator's documents and the courses' data (not while the
  // program starts). It frees nothing, so a close the learner cancels leaves
  // the program as it was.
  void SaveForClose();
  // Closes once the online work that a close cancelled has returned.
  void CloseWhenOnlineWorkEnded();
  // While a restore from the maximized state settles: the title bar back on
  // a screen.
  void KeepOnScreenWhileRestoring();
  void FitMinimumUnderTitleBar();

  std::unique_ptr<TOrvDataLocal> local_config_;
  // The button words in use before the window gave its own; put back at its end.
  std::unique_ptr<DialogWords> previous_dialog_words_;
  std::string distro_caption_;
  bool startup_done_ = false;
  bool shown_once_ = false;
  bool close_pending_ = false;
  // The deferred start-up runs (it lets events through on its way); a close
  // asked meanwhile waits for its end.
  bool starting_up_ = false;
  bool close_after_startup_ = false;
  // Until when the window's moves and resizes belong to a restore from the
  // maximized state.
  QDeadlineTimer keep_on_screen_until_{0};
  // The size the window had while maximized: a restore still showing it is
  // not applied yet.
  QSize maximized_size_;
  int relayouts_ = 0;
  int course_admin_notifies_ = 0;
};

}  // namespace orv
