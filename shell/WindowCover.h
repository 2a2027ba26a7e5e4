#pragma once

// A page laid over the whole main window (the sync page, the splash) takes
// the keyboard while it shows: what it covers is out of the keyboard's reach,
// Tab goes round the page's own stops alone, and the page's keys are the only
// ones the pages hear. Once it goes, the window is as it was before, the
// keyboard back where it stood.
//
// A page with no stops of its own laid over a window that is still being
// built (the splash) leaves what it covers enabled, for the program to give
// the keyboard to the control it means; no key reaches any of it.

#include <QObject>
#include <QPointer>
#include <vector>

class QEvent;
class QWidget;

namespace orv {

class TWindowCover : public QObject {
  Q_OBJECT

 public:
  // How what the page covers is kept out of the keyboard's reach.
  enum class Beneath {
    Disabled,  // disabled; the page takes the keyboard
    Deaf,      // left as it is, the keyboard too, but hears no key
  };

  // Page covers its parent while it shows; the cover is the page's child and
  // goes with it.
  explicit TWindowCover(QWidget* page, Beneath beneath = Beneath::Disabled);
  ~TWindowCover() override;
  TWindowCover(const TWindowCover&) = delete;
  TWindowCover& operator=(const TWindowCover&) = delete;

  // Whether Widget lies beneath a page that covers its window now.
  static bool IsCovered(const QWidget* widget);
  // Whether a page covers Parent now.
  static bool Covers(const QWidget* parent);
  bool IsCovering() const { return covering_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Every other child of the page's parent is disabled (those that were
  // enabled, to be enabled again) and the keyboard goes to the page's first
  // stop.
  void Cover();
  void Uncover();
  // Disables the parent's children beside the page not disabled yet.
  void DisableBeneath();
  void TakeKeyboard();
  // Whether Event is a key for a control beneath the page.
  bool IsKeyBeneath(const QObject* watched, const QEvent* event) const;

  QWidget* page_;
  Beneath beneath_;
  bool covering_ = false;
  std::vector<QPointer<QWidget>> disabled_;
  QPointer<QWidget> focus_before_;
};

}  // namespace orv
