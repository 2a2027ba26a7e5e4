#pragma once

#include <QByteArray>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "platform/html/HtmlView.h"
#include "shell/FrameAdmin.h"
#include "shell/PageImages.h"
#include "shell/admin/AppInstruments.h"
#include "sound/SoundFontProfile.h"

class QPainter;
class QTimer;
class QWidget;

namespace orv {

class TAppAdmin;
class TBassSynth2;
class TAppNavigation;
class TPainter;
class TPaintBox;
class TNavigationNode;

// One queued timed action: due when DueTick is not later than the tick.
class TTimerAction : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  int64_t DueTick = 0;
};

// The local data document of a course: its administrator may make the
// nodes it creates. Node changes wait for the administrator's delayed save;
// the document's option setter saves at once.
class TAppDataFile : public TXmlDataFile {
 public:
  explicit TAppDataFile(TAppAdmin* admin);
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  void Changed() override {}
  TAppAdmin* Admin() const { return admin_; }

 private:
  TAppAdmin* admin_;
};

// The synchronised data document of a course: merged with the account
// service's copy by the folder synchronisation. It holds the course's
// settings: its root and each section below it name their children, one
// value per name, whatever their shape.
class TAppSyncFile : public TSyncFile {
 public:
  static constexpr const char* kRootTag = "app_data_sync";
  explicit TAppSyncFile(TAppAdmin* admin);
  TAppAdmin* Admin() const { return admin_; }

 private:
  TAppAdmin* admin_;
};

// Run states of an administrator.
enum : uint8_t {
  kAdminCreating = 2,
  kAdminCreated = 3,
  kAdminStarted = 15,
  kAdminPaused = 17,
  kAdminStopped = 18,
  kAdminDestroying = 30,
};

// Last arrangement applied by ArrangeLayout.
struct TLayoutCache {
  bool Portrait = false;
  uint8_t Code = 0;
  int Value = 0;
  int Value2 = 0;
};

// The non-visual administrator behind one course page: the learner's course
// data and options, a run state, a timer for timed work and delayed saving,
// the navigation tree, page assembly, link handling and the arrangement of
// the owner's views. Made with MakeAdmin, which finishes the construction
// with the hooks of the concrete class; owned (as Qt child) by its page.
class TAppAdmin : public TFrameAdmin, public IImageRequest {
  Q_OBJECT

 public:
  explicit TAppAdmin(QObject* owner);
  ~TAppAdmin() override;

  template <class T, class... Args>
  static T* MakeAdmin(QObject* owner, Args&&... args) {
    T* admin = new T(owner, std::forward<Args>(args)...);
    try {
      admin->FinishConstruction();
    } catch (...) {
      delete admin;
      throw;
    }
    return admin;
  }
  // InitAdmin between the creating and created states, then UpdatePage(0, 0).
  void FinishConstruction();

  // ---- fields ----
  int64_t PageBuildCount = 0;
  uint64_t PageHash = 0;
  std::string PageCode;
  int LinkGuard = 0;
  std::vector<std::unique_ptr<TTimerAction>> TimedActions;
  bool PageChanged = false;
  // The program's synthesiser, borrowed: nil once it is gone.
  QPointer<TBassSynth2> Synth;
  std::unique_ptr<TSoundFontProfile> SoundFontProfile;
  std::function<void(TAppAdmin* sender, int64_t code, int64_t value)> OnAdminEvent;
  // The event NotifyOwnerChanged sends (code, value): the course book was
  // loaded again, the owner's page follows.
  static constexpr int64_t kOwnerChangedCode = 1103;
  static constexpr int64_t kOwnerChangedValue = 1021;
  std::function<void(const std::string& tag, std::string& text)> OnResolveTag;
  int64_t SaveDueTick = 0;
  std::unique_ptr<TAppSyncFile> SyncData;
  std::unique_ptr<TAppDataFile> LocalData;
  uint8_t State = 0;
  TAppNavigation* Navigation = nullptr;  // owned (Qt child)
  std::string DefaultInstrument;
  // The instruments of the picker page; made by SetupInstruments.
  std::unique_ptr<TInstruments> Instruments;
  QPointer<TPainter> MenuPainter;
  QPointer<TPainter> OverlayPainter;
  TLayoutCache LayoutCache;
  QPointer<HtmlView> HtmlViewer;
  QPointer<HtmlView> SideView;
  // The body of the side page in SideView (HTML lines; tags are filled in
  // like a page's). It is shown again after every page.
  std::vector<std::string> SidePageBody;
  QPointer<TPaintBox> PaintBox;
  QPointer<TPaintBox> MenuPaintBox;
  QPointer<QTimer> Timer;

  // ---- frame interface ----
  void BuildPage(std::vector<std::string>& lines) override;
  std::string CourseCode() const override;
  int GetCoursePage() const override;
  void SetCoursePage(int index) override;
  bool IsHeadingPage(int index) const override;

  // ---- operations ----
  TBassSynth2* GetSynth();
  // The timer ticks at interval_ms while it has timed work (HasTimedWork); with
  // none it sleeps until the next panel refresh, and WakeTimer or any input from
  // the learner brings it back to its pace.
  void StartTimer(int interval_ms);
  void WakeTimer();
  // For a page that is no longer shown: the delayed saves are written now and
  // the timer stops unless other timed work is left. WakeTimer starts it
  // again; input does while the page shows.
  void RestTimer();
  bool IsTimerAtPace() const;
  std::string GetCourseCode() const;
  std::string GetCourseCodeUpper() const;
  TAppDataFile* GetDataFile();
  TXMLNode* GetOptions();
  TXMLNode* GetHistoryNode();
  TXMLNode* GetRatingsNode();
  std::string GetOption(const std::string& name, const std::string& def = {});
  void SetOption(const std::string& name, const std::string& value);
  int64_t GetOptionInt(const std::string& name, int64_t def = 0);
  void SetOptionInt(const std::string& name, int64_t value);
  bool GetOptionBool(const std::string& name, bool def);
  void SetOptionBool(const std::string& name, bool value);
  void ToggleOption(const std::string& name);
  std::string GetMenuPath();
  void SetMenuPath(const std::string& code);
  std::string GetCustomInstruments();
  std::string GetSelectedInstrument();
  void SetSelectedInstrument(const std::string& id);
  // Makes Instruments when missing and fills it with the piano (Piano), the
  // string instruments (Strings) and, when Custom, the user's own ones; its
  // default becomes DefaultId when that is listed.
  void SetupInstruments(bool piano, bool strings, bool custom, const std::string& default_id);
  void SetInstrHanded(const std::string& value);
  int64_t GetMidiSync();
  void SetMidiSync(int64_t value);
  void ToggleMidiSync();
  void MarkChanged();
  void AutoSave(bool force);
  void LoadData(bool force);
  int GetRating(const std::string& key);
  void SetRating(const std::string& key, int value);
  bool HasPageOption(char letter) const;
  std::string GetPageOptionsText(int page_index) const;
  void FormPlacement(const std::string& action);
  void RemoveTimedActions(const std::function<bool(TTimerAction*)>& predicate);
  void RunTimedActions();
  bool IsDestroying() const { return State >= kAdminDestroying; }
  static TAppAdmin* AdminOfNode(const TXMLNode* node);
  static TAppAdmin* AdminOfControl(QObject* component);

  // page assembly
  void CheckCourseBook();
  void ShowPage(HtmlView* viewer, const std::string& code);
  void RefreshNavigation();
  void ShowSidePage();
  void PreprocessPage(std::vector<std::string>& lines);
  static uint64_t HashPage(const std::vector<std::string>& lines);
  // Kind 0 markers, 1 count, 2 selected id, 3..5 captions, 6 link prefix,
  // 7 item name, 8 item id.
  void WritePicker(std::vector<std::string>& lines,
                   const std::function<std::string(int kind, int index)>& query);
  // links
  void ShowPageCode(const std::string& code);
  void ClearDebugLog();
  void ShowRatingPanel(TPainter* panel, const std::string& title);

  // ---- virtual slots, in order ----
  virtual int64_t GetMetronome();
  virtual void SetMetronome(int64_t value);
  virtual void WritePageCss(std::vector<std::string>& lines);
  virtual void RecordPageVisit(int page_index);
  virtual int GetDefaultCoursePage() const;
  virtual void BuildCoursePage(std::vector<std::string>& lines);
  virtual std::string GetMetronomeName();
  virtual bool TryOwnLink(const std::string& link, bool def);
  virtual void LoadCourseBook(bool reload);
  virtual std::string GetPageHead();
  virtual void WriteInstrumentPicker(std::vector<std::string>& lines);
  virtual void WriteLanguagePicker(std::vector<std::string>& lines);
  virtual void RenderNamedPage(std::vector<std::string>& lines, const std::string& name);
  virtual void ShowBookPage(int page_index);
  virtual void WriteBookPage(std::vector<std::string>& lines, int page_index);
  virtual void BeginPageWidth(std::vector<std::string>& lines, int page_index);
  virtual void EndPageWidth(std::vector<std::string>& lines, int page_index);
  virtual void WriteTrainerTitle(std::vector<std::string>& lines);
  virtual std::string ResolvePageTag(const std::string& tag);
  virtual void ShowText(const std::string& text);
  virtual std::string GetAppTitle();
  virtual std::string GetDefaultLanguage();
  virtual void OwnerNotify();
  virtual bool GoBack();
  virtual void DoStop();
  virtual bool CanExecute(const std::string& command);
  virtual void DoPause();
  virtual void NotifyOwnerChanged();
  virtual void OnHttpResultData(const std::string& text);
  virtual void OnApiResult(TXMLNode* node);
  virtual void WriteLinkStyles(const std::string& code, std::vector<std::string>& lines);
  virtual void RefreshPage();
  virtual void ReattachOwnerComponents();
  virtual void AttachViewer(HtmlView* viewer, const std::string& html);
  virtual void PainterMouseAction(QObject* sender, int x, int y, int kind, const std::string& text,
                                  std::string& link);
  virtual bool GetScreenOn();
  virtual void SetScreenOn(bool value);
  virtual int64_t GetBackgroundActivity();
  virtual void SetBackgroundActivity(int64_t value);
  virtual std::string PassText(const std::string& text) { return text; }
  virtual void RepaintMenuBar(TAppNavigation* navigation);
  virtual void LoadViewerText(const std::string& text);
  bool HandleLink(const std::string& link) override;
  virtual bool ExecuteCommand(const std::string& scheme, const std::string& command,
                              const std::string& value, const std::string& rest);
  virtual bool Notify(int64_t code, int64_t a, int64_t b);
  virtual void BuildPage(const std::string& code, std::vector<std::string>& lines);
  virtual void UpdatePage(int64_t a, int64_t b);
  virtual bool IsRunning() const;
  // The data folder, its "temp" folder and the file of a data document by
  // kind; names only: whoever writes there makes the folder.
  virtual std::string GetDataFolder();
  virtual std::string GetCourseDataFolder(const std::string& kind);
  virtual bool IsPortrait() const;
  virtual std::string GetTempFolder();
  virtual void RunSelfTest() {}
  virtual std::string GetRatingKey() { return "rating"; }
  virtual std::string GetRatingCaption() { return "Rating"; }
  virtual void InitAdmin();
  virtual void DoneAdmin() {}
  virtual void CreateNavigation();
  virtual void RebuildNavigation();
  virtual bool Start();
  virtual void Pause();
  virtual void Resume();
  virtual bool Stop();
  virtual void PaintPainters(QPainter* canvas);
  virtual std::unique_ptr<TAppDataFile> CreateLocalData();
  virtual std::unique_ptr<TAppSyncFile> CreateSyncData();
  virtual std::unique_ptr<TXMLNode> CreateDataNode(std::string_view tag, TXMLNode* parent);
  virtual void AfterLoadData() {}
  virtual void CreateMenuBar();
  virtual void TimerTick(QObject* sender);
  // Whether a tick has something to do now or soon: delayed saves, timed
  // actions, painters with timers; course administrators add their modules'.
  virtual bool HasTimedWork();
  virtual void ExecuteTimedAction(TTimerAction* action);
  virtual void PaintMenuBar(TPainter* item);
  virtual void GetBackButtonStyle(TPainter* item, uint8_t& kind, bool& flag, int spare, int& shape);
  virtual void HookFormCloseQuery(QWidget* form);
  virtual void TerminateApp();
  virtual void MinimizeApp();
  virtual void LockTimedActions() {}
  virtual void UnlockTimedActions() {}
  virtual std::string GetDefaultSoundFont() { return "gm.sf2"; }
  virtual void RefreshPanels();
  virtual void CallRefreshPanels();
  virtual void ArrangeLayout(uint8_t layout, int value, int value2);
  virtual void HvHotSpotClick(QObject* sender, const std::string& link, bool& handled);
  virtual void HvHotSpotCovered(QObject* sender, const std::string& link, bool& handled);
  virtual void LinkHover(QObject* sender, const std::string& link);
  virtual void HvObjectClick(QObject* sender, QWidget* object, const std::string& link);
  virtual QWidget* PassValue(const std::string& name, QWidget* panel) {
    (void)name;
    return panel;
  }
  // The page view asks its administrators for images it does not have.
  bool RequestImage(const std::string& name, QByteArray& image) override;
  // Opens the sound-font profile from Path; a missing file in an existing
  // folder is created empty. The profile learns the synthesiser.
  virtual void LoadSoundFontProfile(const std::string& path);
  virtual int64_t GetChannelVolume(int channel);
  virtual int64_t PassValue2(int64_t value, int64_t last) {
    (void)last;
    return value;
  }
  // Course administrators hide their veils and name painter texts here.
  virtual void HideVeils() {}
  virtual void GetPainterText(TPainter* sender, std::string& text) {
    (void)sender;
    (void)text;
  }

  // The owner as a widget (nullptr when it is none).
  QWidget* OwnerWidget() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnTimer();
  void PaceTimer();
  bool PaintBoxEvent(QObject* watched, QEvent* event);
  void RatingCommand(const std::string& key, const std::string& value);
  bool RunStateCommand(const std::string& command);

  mutable std::string course_code_;
  bool handles_resize_ = false;
  QPointer<QWidget> close_form_;
  bool timer_connected_ = false;
  int timer_pace_ms_ = 0;
  int64_t panel_refresh_due_ = 0;
  QPointer<QObject> input_wake_;
};

}  // namespace orv
