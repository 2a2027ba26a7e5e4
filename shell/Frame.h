#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "drawing/Colors.h"
#include "drawing/ScanTypes.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/Theme.h"

class QKeyEvent;

namespace orv {

class TAxe;
class TFrameAdmin;
class TFrameItemGrid;
class TXMLNode;
struct TAxeNoteInfoRec;
struct TNoteInputEvent;
class TNoteInputTool;
struct TItemRowPaint;

// Codes of the message a frame posts to itself.
inline constexpr int64_t kFrameReload = 301;         // parameter 1 keeps the scroll position
inline constexpr int64_t kFrameFormSubmitted = 302;  // the form waits in "html_form"

// The base of every page: one HTML page in its own view, built on request
// from its course administrator or its own code, link commands, the page's
// keyboard shortcuts, hosted instrument views and deferred messages to itself.
//
// Frames are made with MakeFrame (or TOrvModule::CreateForTab), which finishes
// the construction with the hooks of the concrete class, and freed with
// ReleaseFrame, which runs DoneFrame of the concrete class first.
class TOrvFrame : public QWidget, public IThemeColorChanged {
 public:
  explicit TOrvFrame(QWidget* owner);
  ~TOrvFrame() override;
  TOrvFrame(const TOrvFrame&) = delete;
  TOrvFrame& operator=(const TOrvFrame&) = delete;

  // Naming, font-size request, the frame list, InitFrame, ApplyTheme and
  // TranslatePage, in that order; MakeFrame calls it once.
  void FinishConstruction();
  // DoneFrame, then the frame is deleted.
  void ReleaseFrame();

  // ---- hooks, in slot order ----
  virtual void HvHotSpotClick(QObject* sender, const std::string& src, bool& handled);
  virtual void HvHotSpotCovered(QObject* sender, const std::string& src);
  virtual void HvObjectClick(QObject* sender, QWidget* object, const std::string& onclick);
  virtual void HvImageClick(QObject* sender, const HtmlImageEvent& image);
  virtual void HvImageOver(QObject* sender, const HtmlImageEvent& image);
  virtual void HvImageDown(QObject* sender, const HtmlImageEvent& image);
  virtual void HvMouseDown(QObject* sender, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                           int x, int y);
  virtual void LoadHV();
  virtual void LoadHVInto(HtmlView* viewer);
  virtual void LoadHVFlags(int flags);
  virtual void LoadHVKeepScroll(bool keep_scroll);
  virtual void RenderPage(HtmlView* viewer, int flags);
  virtual void BuildPage(std::vector<std::string>& lines);
  virtual void HvFormSubmit(QObject* sender, const HtmlFormSubmit& form);
  virtual void FormSubmitted(TXMLNode* form_node);
  virtual void FitNeck(QObject* sender);
  virtual void FillItemGrid();
  virtual void ItemGridClick(QObject* sender);
  virtual void ItemGridDrawRow(TFrameItemGrid* grid, TItemRowPaint& row);
  virtual bool KeyArrowDown();
  virtual bool KeyArrowUp();
  virtual bool KeyPageDown();
  virtual bool KeyPageUp();
  virtual bool ScrollPageDown();
  virtual bool ScrollPageUp();
  virtual bool KeyEvent(int key, bool is_key_up);
  // A key the page takes whatever control has the focus, before that
  // control could (a running exercise's answer keys).
  virtual bool ClaimsKey(int key);
  virtual bool CanScrollPages();
  virtual bool IsHome();
  virtual void UpdateAxe(const std::string& link);
  virtual bool IsDarkBackground();
  virtual TColor ForegroundColor();
  virtual TColor PanelForegroundColor();
  virtual void InitFrame();
  virtual void TranslatePage();
  virtual void SetControlText(QObject* control, const std::string& text);
  void ThemeColorChanged(int scheme) override;
  virtual void DoneFrame();
  virtual void Activate();
  virtual void Deactivate();
  virtual void AppDeactivate();
  virtual void FrameResized();
  // Fills Parent with an on-screen keyboard of LowNote..HighNote whose
  // clicks and hovers reach KeyboardNoteEvent and KeyboardHoverEvent.
  virtual void CreateKeyboard(QWidget* parent, int low_note, int high_note);
  virtual void KeyboardNoteEvent(QObject* sender, int kind, int note);
  virtual void KeyboardHoverEvent(QObject* sender, int kind, int note);
  virtual void NeckNoteEvent(QObject* sender, const TAxeNoteInfoRec& note_info);
  virtual void NeckRawEvent(QObject* sender, const TAxeNoteInfoRec& note_info);
  virtual void NoteInputEvent(QObject* sender, const TNoteInputEvent& event);
  // Makes the note-input strip on Parent (the frame when null), named after
  // the frame's class, docked by Align with 8 pixels around it, its events
  // going to NoteInputEvent. Null, and nothing made, while the application
  // has installed no maker of the strip.
  TNoteInputTool* CreateNoteInput(QWidget* parent, TAlign align);
  virtual bool ShortCutKey(QKeyEvent* key);
  virtual bool KeyEscape();
  virtual bool KeyBack();
  virtual bool KeyEnter();
  virtual bool KeySpace();
  virtual bool SpaceAction();
  virtual bool SpaceReleased(int held_ms);
  virtual bool Start();
  virtual bool Stop();
  virtual bool CanStart();
  virtual bool IsRunning();
  virtual bool IsPaused();
  virtual void TabOpened();
  virtual void CallTabOpened();
  virtual void ApplyTheme();
  virtual int64_t Notify(QObject* sender, int64_t value, int64_t code);
  virtual int64_t HandleMessage(int64_t param, int64_t code);
  virtual bool ExecuteCommand(const std::string& text);
  virtual bool HandleCommand(const std::string& scheme, const std::string& arg);
  virtual bool SelectItem(int index);
  virtual void PostReload(bool keep_scroll);
  virtual void HidePage();
  virtual void ShowPage();
  virtual bool IsPlaying();
  virtual void TimerTick();
  // Whether TimerTick has something to do now or soon; the administrator's
  // timer sleeps while it has not.
  virtual bool HasTimedWork();
  virtual bool ReloadData();

  // ---- operations ----
  HtmlView* CreateHtmlView();
  void EnsureHtmlView();
  TXMLNode* EnsureInstrument();
  TXMLNode* OwnInstrument() const { return instrument_.get(); }
  TFrameItemGrid* CreateItemGrid(QWidget* parent, bool visible);
  // The width a side bar needs to show every page title of the item grid
  // whole in its font (0 without a grid).
  int ItemTitlesWidth();
  // A side bar's width in a tab Tab_width wide: a fifth of the tab, at least
  // Least, and wider up to a quarter of the tab where page titles need it.
  int SideBarWidth(int tab_width, int least);
  TScanColor GetBackColor32() const;
  TFrameAdmin* GetAdmin();
  bool IsUpdating() const { return updating_ > 0; }
  bool IsShowing() const;
  bool LineUp();
  bool LineDown();
  void PostFrameMessage(int64_t param, int64_t code);
  void PostFrameCode(int64_t code);
  void ParseShortcuts(const std::vector<std::string>& lines);
  bool RunShortcut(const std::string& key_name);
  const std::string& Shortcuts() const { return shortcuts_; }
  TXMLNode* TempNode();

  // A neck on Parent (the frame when nil): at the frame's top, 200 pixels
  // high, or filling any other parent. A module's neck loads the module's
  // instrument. The neck's note and raw events reach NeckNoteEvent and
  // NeckRawEvent; WithResize makes FitNeck its resize handler.
  TAxe* CreateNeck(QWidget* parent, bool with_resize);
  // The neck view the frame hosts, aligned to the top when it sits on the
  // frame and filling its parent otherwise, with FitNeck as its resize
  // handler when with_resize.
  void SetNeck(QWidget* neck, bool with_resize);
  QWidget* Neck() const { return neck_; }
  // The neck's resize handler; FrameResized runs it with the frame as sender.
  std::function<void(QObject* sender)> NeckResizeHandler;
  void SetKeyboard(QWidget* keyboard) { keyboard_ = keyboard; }
  QWidget* Keyboard() const { return keyboard_; }
  void SetNoteInput(QWidget* note_input) { note_input_ = note_input; }
  QWidget* NoteInput() const { return note_input_; }
  // The strip CreateNoteInput made; null after it is gone.
  TNoteInputTool* NoteInputTool() const { return note_input_ ? note_input_tool_ : nullptr; }
  TFrameItemGrid* ItemGrid() const;

  HtmlView* htmlView() const { return html_view_; }

  // The frame's own background colour for its drawing decisions.
  TColor BackgroundColor = 0;
  // A number the frame's users keep (raised while the item grid is made).
  int Tag = 0;
  // An object the frame frees with itself.
  std::unique_ptr<QObject> OwnedObject;

  // Raises the update counter for the life of a scope.
  class Updating {
   public:
    explicit Updating(TOrvFrame* frame) : frame_(frame) { ++frame_->updating_; }
    ~Updating() { --frame_->updating_; }
    Updating(const Updating&) = delete;
    Updating& operator=(const Updating&) = delete;

   private:
    TOrvFrame* frame_;
  };

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // For a page with a wide and a narrow form: renders this frame's own view
  // in the wide form, or the narrow one where Narrow_first, and again narrow
  // where the wide page is wider than the view. Set_narrow tells BuildPage
  // which form to write, before each render. Any other viewer is rendered as
  // RenderPage does.
  void RenderWideOrNarrow(HtmlView* viewer, int flags, bool narrow_first,
                          const std::function<void(bool narrow)>& set_narrow);
  // For FrameResized: a width other than the last such render's renders the
  // page anew.
  void RenderAgainAtANewWidth();

 private:
  std::optional<std::string> FindShortcut(const std::string& key_name) const;
  void ReevaluateHover(HtmlView* viewer);

  std::unique_ptr<TXMLNode> temp_node_;
  QPointer<TFrameAdmin> admin_;
  std::string shortcuts_;
  bool running_ = false;
  int updating_ = 0;
  std::unique_ptr<TXMLNode> instrument_;
  QPointer<HtmlView> html_view_;
  QPointer<TFrameItemGrid> item_grid_;
  QPointer<QWidget> neck_;
  QPointer<QWidget> keyboard_;
  QPointer<QWidget> note_input_;
  TNoteInputTool* note_input_tool_ = nullptr;
  bool in_frame_list_ = false;
  bool done_ = false;
  // The frame's width at the last RenderWideOrNarrow; -1 before it.
  int wide_or_narrow_width_ = -1;
};

// Makes a frame of class T and finishes its construction.
template <typename T, typename... Args>
T* MakeFrame(Args&&... args) {
  T* frame = new T(std::forward<Args>(args)...);
  frame->FinishConstruction();
  return frame;
}

// Every live frame in creation order.
class TFrameList {
 public:
  int Count() const { return static_cast<int>(frames_.size()); }
  TOrvFrame* GetFrame(int index) const;
  const std::vector<TOrvFrame*>& Frames() const { return frames_; }
  void Add(TOrvFrame* frame);
  void Remove(TOrvFrame* frame);

 private:
  std::vector<TOrvFrame*> frames_;
};
extern TFrameList FrameList;

// ApplyTheme of every frame; a frame that fails is logged and skipped.
void ApplyThemeToAllFrames();
// "_" and the next value of a counter that never repeats.
std::string NextFrameName();
// The class name of an object without its namespace.
std::string FrameClassName(const QObject* object);

}  // namespace orv
