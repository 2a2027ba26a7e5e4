/*
 * Shows start-up progress on a panel laid over the main window. The free functions work on one
 * splash kept in a static QPointer, and do nothing or answer false when there is none. A message
 * is stored, the panel is fitted to its parent and repainted at once, and paintEvent lays out
 * logos, title, version and message from the top down. Logos and title size are worked out at the
 * first paint and kept from then on.
 */
#include "shell/Splash.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPointer>
#include <cmath>

#include "foundation/FileQueries.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Distro.h"
#include "foundation/ui/Screen.h"
#include "shell/Logo.h"
#include "shell/WindowCover.h"

namespace orv {

namespace {

const QString kTitle = QStringLiteral("Orvelle 3");
// The maker's name under the figure.
const QString kLogoCaption = QStringLiteral("Kellmoor");

QColor SchemeBackgroundQColor() {
  return ToQColor(SchemeBackground);
}
QColor SchemeTextQColor() {
  return ToQColor(SchemeText);
}

// The parent owns the splash and may delete it; the QPointer then turns null by itself, so the
// holder does not dangle.
QPointer<TSplash>& SplashHolder() {
  static QPointer<TSplash> splash;
  return splash;
}

QFont SizedFont(QFont font, int points, bool bold) {
  // Qt rejects point sizes of 0 or less, and sizes scaled from the title could round down to that.
  font.setPointSize(std::max(1, points));
  font.setBold(bold);
  return font;
}

// Draws text centred on x with its top at top; answers its height.
int DrawCentred(QPainter& p, const QString& text, int x, int top) {
  const QFontMetrics metrics(p.font());
  const int width = metrics.horizontalAdvance(text);
  // The box is one pixel wider on each side than the measured text: a width of 100 centred on 400
  // gives a box from 349 that is 102 wide.
  p.drawText(QRect(x - width / 2 - 1, top, width + 2, metrics.height()), Qt::AlignCenter, text);
  return metrics.height();
}

}  // namespace

std::pair<std::string, std::string> SplitSplashMessage(const std::string& text) {
  const size_t slash = text.find('/');
  // Only the first slash divides: "Files/a/b" gives "Files" and "a/b", while "/a" has its slash at
  // 0 and stays whole under "Loading:".
  if (slash != std::string::npos && slash >= 1) {
    return {text.substr(0, slash), text.substr(slash + 1)};
  }
  return {"Loading:", text};
}

int SplashLogoSide(int monitor_height) {
  // The integer division by 16 drops the remainder: a height of 1080 gives 194, then 12 steps of
  // 16, so 192. Heights below 89 give 0.
  return monitor_height * 18 / 100 / 16 * 16;
}

TSplash::TSplash(QWidget* owner) : QWidget(owner) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(0x00, 0x80, 0x00));
  palette.setColor(QPalette::WindowText, SchemeTextQColor());
  setPalette(palette);
  // No key reaches the window beneath while the program starts; the page
  // that takes the keyboard as it starts (the first start's languages) has
  // it once the splash goes.
  new TWindowCover(this, TWindowCover::Beneath::Deaf);
  // Shown before the first message, since repaint() does nothing on a hidden widget.
  setVisible(true);
  SetMessage("ORV engine");
}

// After "hide", later messages are still stored but do not show the panel again. A message equal
// to the stored one repaints only if the parent's size changed.
void TSplash::SetMessage(const std::string& text) {
  if (text == "hide") {
    hide();
    return;
  }
  const bool changed = text != message_;
  if (!text.empty()) message_ = text;
  const bool moved = FitToParent();
  if (changed || moved) {
    update();
    repaint();
    // Lets the window system show the new picture while start-up code keeps the event loop from
    // running. Other pending events are handled here too, so callers must expect handlers to run
    // inside a progress message.
    QCoreApplication::processEvents();
  }
}

bool TSplash::FitToParent() {
  const QWidget* parent = parentWidget();
  if (parent == nullptr) return false;
  const QRect target(0, 0, parent->width(), parent->height());
  const bool changed = geometry() != target;
  if (changed) setGeometry(target);
  // Raised even when the size is unchanged, because widgets created on the parent since the last
  // call stack above the splash.
  raise();
  return changed;
}

// Shrinks the distributor's logo to fit a square of logo_side_ with its proportions kept; a
// smaller one keeps its size. With a side of 192, an image of 200 by 400 becomes 192 by 384 in the
// first step and 96 by 192 in the second.
void TSplash::PrepareLogo() {
  logo_side_ = SplashLogoSide(PercentOfScreenHeight(100));
  logo_ = DrawLogo(TLogoMaker(), 3, logo_side_, SchemeBackground, logo_side_);
  const QImage* logo = Distro != nullptr ? Distro->GetLogo() : nullptr;
  if (logo == nullptr || logo->isNull()) return;
  const QImage& distro = *logo;
  int w = distro.width();
  int h = distro.height();
  if (w > logo_side_) {
    h = h * logo_side_ / w;
    w = logo_side_;
  }
  if (h > logo_side_) {
    w = w * logo_side_ / h;
    h = logo_side_;
  }
  // A very thin image can reach 0 in the divisions above, and scaling to an empty size would give
  // a null image.
  distro_logo_ = distro.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio,
                               Qt::SmoothTransformation);
}

// Tries 24, 28, 32 and so on, and keeps the first size at which the bold title passes a limit or
// the size itself passes 164, so the result lies between 24 and 168.
void TSplash::MeasureTitle(const QFont& base) {
  int size = 20;
  for (;;) {
    size += 4;
    const QFontMetrics metrics(SizedFont(base, size, true));
    if (metrics.horizontalAdvance(kTitle) > max_title_width_ ||
        metrics.height() > max_title_height_ || size > 164) {
      break;
    }
  }
  title_size_ = size;
}

void TSplash::DrawCaption(QPainter& p, const QString& text, int x, int top) {
  p.setFont(SizedFont(font(), 11, false));
  DrawCentred(p, text, x, top);
}

void TSplash::DrawLogos(QPainter& p, int x, int y) {
  // With two logos each centre moves 0.66 of the side away from x, which is 127 pixels for a side
  // of 192; a lone figure stays centred.
  const int gap = distro_logo_.isNull() ? 0 : static_cast<int>(std::lround(logo_side_ * 0.66));
  const int logo_x = x - gap;
  p.drawImage(logo_x - logo_.width() / 2, y - logo_.height() / 2, logo_);
  // Both captions use the height found from the figure, so they line up even when the
  // distributor's logo is lower.
  const int caption_top = y - logo_.height() / 2 + logo_.height() + 5;
  DrawCaption(p, kLogoCaption, logo_x, caption_top);
  if (distro_logo_.isNull()) return;
  p.drawImage(x + gap - distro_logo_.width() / 2, y - distro_logo_.height() / 2, distro_logo_);
  const std::string caption = Distro != nullptr ? Distro->Title : std::string();
  DrawCaption(p, QString::fromStdString(caption), x + gap, caption_top);
}

void TSplash::paintEvent(QPaintEvent* /*event*/) {
  // The count rises only at the end of a paint, so this preparation runs once, before anything
  // below needs the logos or the title limits.
  if (paint_count_ == 0) {
    max_title_width_ = PercentOfScreenWidth(50);
    max_title_height_ = PercentOfScreenHeight(15);
    PrepareLogo();
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), SchemeBackgroundQColor());
  p.setPen(SchemeTextQColor());
  if (title_size_ == 0) MeasureTitle(font());
  const int cx = width() / 2;
  const int cy = height() / 2;

  p.setFont(SizedFont(font(), title_size_, true));
  const QFontMetrics title_metrics(p.font());
  const int title_top = cy - title_metrics.height() / 2;
  DrawCentred(p, kTitle, cx, title_top);
  const int title_bottom = title_top + title_metrics.height();
  // Half of title_top is the middle of the space above the title, so the logos are centred there.
  DrawLogos(p, cx, title_top / 2);
  p.setPen(SchemeTextQColor());

  p.setFont(SizedFont(font(), static_cast<int>(std::lround(title_size_ * 0.5)), false));
  const int version_height = QFontMetrics(p.font()).height();
  const int version_top = title_bottom + version_height / 2;
  DrawCentred(p, QStringLiteral("Version ") + QString::fromStdString(GetFileVersion("")), cx,
              version_top);
  const int version_bottom = version_top + version_height;

  if (!TrimText(message_).empty()) {
    const auto [label, text] = SplitSplashMessage(message_);
    const QFont label_font =
        SizedFont(font(), static_cast<int>(std::lround(title_size_ * 0.35)), false);
    const QFont text_font =
        SizedFont(font(), static_cast<int>(std::lround(title_size_ * 0.7)), false);
    const int label_height = QFontMetrics(label_font).height();
    const int text_height = QFontMetrics(text_font).height();
    // Centres the two lines in the space left under the version: with a height of 800, the version
    // ending at 500 and lines of 20 and 40, top is 620.
    const int top = version_bottom + (height() - version_bottom - label_height - text_height) / 2;
    p.setFont(label_font);
    DrawCentred(p, QString::fromStdString(label), cx, top);
    p.setFont(text_font);
    DrawCentred(p, QString::fromStdString(text), cx, top + label_height);
  }
  ++paint_count_;
}

TSplash* SplashPanel() {
  return SplashHolder().data();
}

void ShowSplash(QWidget* parent) {
  if (SplashPanel() != nullptr) return;
  SplashHolder() = new TSplash(parent);
}

void FreeSplash() {
  // Deleting null is harmless, and deleting the splash empties the holder, so ShowSplash can make
  // a new one.
  delete SplashPanel();
}

void SplashMessage(const std::string& text) {
  if (TSplash* splash = SplashPanel()) splash->SetMessage(text);
}

bool IsSplashVisible() {
  const TSplash* splash = SplashPanel();
  // isHidden() tells whether the panel itself was hidden; isVisible() would also be false while
  // the main window is not yet shown.
  return splash != nullptr && !splash->isHidden();
}

}  // namespace orv
