#pragma once

// The list of the learner's audio and video files in the media trainer: a
// strip of buttons (add, open, move up and down, a menu of further
// operations) over an owner-drawn grid with one row per clip of the clips
// document. It plays nothing itself; opening, closing the current clip and
// repainting go to the owner through its callbacks.

#include <QFontMetrics>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/Watched.h"
#include "sound/clips/ClipsFile.h"

class QKeyEvent;
class QLabel;
class QMenu;
class QToolButton;

namespace orv {

class TAudioClip;
class TClipsFile;
class TOrvDrawGrid;

// What OnOpen hands the owner: a clip, a file chosen in the Add dialog, or a
// menu item the list does not handle itself (Tag 14 help, 15 instrument).
struct TMediaListItem {
  TAudioClip* Clip = nullptr;
  std::string FileName;
  int Tag = 0;
};

class TMediaList : public QWidget {
 public:
  // Button and menu tags.
  static constexpr int kTagHelp = 14;
  static constexpr int kTagInstrument = 15;
  static constexpr int kTagRemove = 16;
  static constexpr int kTagRename = 17;
  static constexpr int kTagAdd = 21;
  static constexpr int kTagOpen = 22;
  static constexpr int kTagUp = 23;
  static constexpr int kTagDown = 24;
  static constexpr int kTagMenu = 25;
  // Owner notifications.
  static constexpr int64_t kEventRepaint = 1013;
  static constexpr int64_t kEventAskNeck = 1100;
  static constexpr int64_t kEventEmptyList = 1121;
  static constexpr int64_t kEventCloseClip = 2009;

  // Where a row of Width pixels draws its parts in Metrics: the title, cut
  // with an ellipsis where it would reach the length, then the length and
  // the kind letter at the right.
  struct RowParts {
    QString Title;
    int TitleX = 0;
    int LengthX = 0;
    int KindX = 0;
  };
  static RowParts LayOutRow(const QFontMetrics& metrics, int width, const std::string& title,
                            const std::string& length);

  explicit TMediaList(QWidget* owner);
  ~TMediaList() override;

  QWidget* ButtonPanel = nullptr;
  QLabel* HintLabel = nullptr;
  TOrvDrawGrid* Grid = nullptr;
  QMenu* PopupMenu = nullptr;
  // Borrowed from the media page's owner.
  TRefPtr<TClipsFile> ClipsFile;

  std::function<bool(TAudioClip* clip)> IsCurrent;
  std::function<void(const TMediaListItem& item)> OnOpen;
  std::function<int64_t(QObject* sender, int64_t arg, int64_t code)> OnEvent;

  // Takes ClipsFile when given and loads the grid with Index selected (-1 none).
  void Refresh(TClipsFile* clipsFile, int index);
  // Loads the grid again keeping its place: the clip selected stays
  // selected and the rows stay scrolled as they were.
  void RefreshInPlace();
  bool RemoveClip(TAudioClip* clip);
  bool RenameClip(TAudioClip* clip);
  TAudioClip* GetSelectedClip() const;
  QToolButton* Button(int tag) const;
  void UpdateButtons();
  // A button's or menu item's action by its tag.
  void ButtonAction(int tag);
  // Fills the menu's captions and states for the current selection.
  void PrepareMenu();
  // The hint for a code: 0 none, 1 the grid without a row, 2 a row, else a
  // button tag. The hint label shows it on one line, cut where it is longer.
  void ShowHint(int code);
  // The whole hint shown, as translated.
  const QString& HintText() const { return hint_; }
  // The hint of a code (see ShowHint) in the learner's language, whole.
  static std::string HintOf(int code);
  // The buttons' captions and the hint shown again in the current language.
  void TranslateTexts();

 private:
  void CreateButtons();
  void CreateGrid();
  // The rows grow to the list's text size.
  void FitRowHeight();
  void CreateMenu();
  // The bar as high as its buttons and one line of hint need.
  void FitButtonPanel();
  // The hint in its label, cut to the label's width.
  void ShowHintText();
  // Each button's hint, whole, as its tooltip.
  void SetButtonTips();
  // The widest a menu item's text may be for the menu to fit the screen.
  int MenuTextRoom() const;
  // The rename and remove items name the clip, its title cut to that room.
  void NameClipInMenu(const std::string& title);
  void DrawRow();
  void GridClick();
  // Return or Enter on the list opens the row chosen, or with none chosen
  // the row the keyboard marks; false for any other key, or with no row.
  bool OpensRow(const QKeyEvent& key);
  // Space on the list, with a row the keyboard marks: it chooses that row.
  bool SelectsRow(const QKeyEvent& key) const;
  void SelectMarkedRow(const QKeyEvent& key);
  void ShowMenu();
  void AddFile();
  void MoveSelected(bool up);
  int64_t Event(int64_t arg, int64_t code);
  bool eventFilter(QObject* watched, QEvent* event) override;

  std::array<QToolButton*, 5> buttons_{};
  int hintCode_ = -1;
  QString hint_;
  // The hint stands on a line of its own below the buttons.
  bool hint_below_ = false;
};

}  // namespace orv
