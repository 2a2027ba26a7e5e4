#pragma once

#include <QImage>
#include <QWidget>
#include <string>
#include <utility>

namespace orv {

// The panel that covers the main window while the program starts: the logo
// figure (and a distributor's logo beside it), the title, the version and a
// two-line progress message.
class TSplash : public QWidget {
 public:
  explicit TSplash(QWidget* owner);

  // "hide" hides the panel; an empty text keeps the message; any change (or
  // a change of the parent's size) repaints at once.
  void SetMessage(const std::string& text);
  const std::string& Message() const { return message_; }
  // Covers the parent's client area; true when anything changed.
  bool FitToParent();
  int LogoSide() const { return logo_side_; }
  int PaintCount() const { return paint_count_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void PrepareLogo();
  void MeasureTitle(const QFont& base);
  void DrawLogos(QPainter& p, int x, int y);
  void DrawCaption(QPainter& p, const QString& text, int x, int top);

  std::string message_;
  int title_size_ = 0;
  int max_title_width_ = 0;
  int max_title_height_ = 0;
  int logo_side_ = 0;
  QImage logo_;
  QImage distro_logo_;  // null without a distributor's logo
  int paint_count_ = 0;
};

// Label and message of a progress text: a "/" at the second character or
// later divides them; otherwise the label is "Loading:".
std::pair<std::string, std::string> SplitSplashMessage(const std::string& text);
// 18 % of the monitor height, rounded down to a multiple of 16.
int SplashLogoSide(int monitor_height);

TSplash* SplashPanel();
// Creates the splash on parent unless one exists.
void ShowSplash(QWidget* parent);
void FreeSplash();
void SplashMessage(const std::string& text);
bool IsSplashVisible();

}  // namespace orv
