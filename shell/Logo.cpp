/*
 * Paints a red and white figure into a new QImage from a text table of named proportions.
 * TLogoMaker looks a value up by name, FigureScale turns it into pixels of the requested size, and
 * DrawFigure works out the shared edges once and hands them to the functions that paint the parts.
 * Parts painted later cover earlier ones, so the order of the drawing calls matters. DrawLogo
 * chooses between the figure and a bare background.
 */
#include "shell/Logo.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cctype>

namespace orv {

namespace {

// Each row has the form that Proportion parses: a name, a comma and up to three digits, so 999 is
// the largest value. The axis is chosen where a value is read, not by its name: head_t is scaled
// by the height, baton_t by the width.
const char* const kProportions[] = {
    "y0,540",     "saha_r,32",   "saha_d,30",   "saha_t,40",  "head_w,420", "head_h,380",
    "head_t,83",  "ears_w,75",   "ears_h,150",  "neck_w,100", "neck_h,30",  "body_w,370",
    "body_h,343", "shou_h,90",   "arms_d,30",   "arms_w,85",  "arms_h,170", "baton_x,10",
    "baton_y,0",  "baton_w,110", "baton_h,220", "baton_t,50", "legs_w,125", "legs_h,90",
};

const QColor kFigureRed(240, 0, 0);

// Raises sizes below 1 to 1, because a QImage with an empty side is null and cannot be painted on.
// A new QImage holds undefined pixels, so both branches have to fill it.
QImage BlankPicture(int width, int height, TColor background) {
  QImage image(std::max(1, width), std::max(1, height), QImage::Format_ARGB32_Premultiplied);
  if (background == clNone) {
    image.fill(Qt::transparent);
  } else {
    image.fill(ToQColor(background));
  }
  return image;
}
const QColor kFigureWhite(255, 255, 255);

// Proportions turned into pixels for one picture size.
class FigureScale {
 public:
  // Holds a reference to the maker, so the maker must outlive the scale; DrawFigure keeps the
  // scale for one call only.
  FigureScale(const TLogoMaker& maker, int width, int height)
      : maker_(maker), width_(width), height_(height) {}
  // In a picture 200 wide, body_w gives 370 * 200 / 1000.0 = 74 pixels. The divisor is a double,
  // so small pictures keep their fractions.
  double X(std::string_view name) const { return maker_.Proportion(name) * width_ / 1000.0; }
  double Y(std::string_view name) const { return maker_.Proportion(name) * height_ / 1000.0; }
  double CX() const { return width_ / 2.0; }

 private:
  const TLogoMaker& maker_;
  int width_;
  int height_;
};

void FillRect(QPainter& p, double left, double top, double right, double bottom) {
  p.fillRect(QRectF(QPointF(left, top), QPointF(right, bottom)), kFigureRed);
}

void DrawBallAndHead(QPainter& p, const FigureScale& s, double head_top, double neck_top) {
  const double cx = s.CX();
  const double line = s.Y("saha_t");
  const double radius = s.Y("saha_r");
  const double stem_bottom = head_top - s.Y("saha_d");
  // Leaves a visible stem of half a radius between ball and head. At height 1000 head_top is 130,
  // the stem ends at 100 and the ball's centre is at 100 - 16 - 32 = 52; radius 32 plus half the
  // 40 wide pen then just reaches the top edge at 0.
  const double ball_y = stem_bottom - radius / 2 - radius;
  p.setPen(QPen(kFigureRed, 1.2 * line, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(cx, stem_bottom), QPointF(cx, ball_y + radius));
  p.setPen(QPen(kFigureRed, line));
  p.setBrush(kFigureWhite);
  p.drawEllipse(QPointF(cx, ball_y), radius, radius);

  const double outline = s.Y("head_t");
  const double half_w = s.X("head_w") / 2;
  const QRectF head(QPointF(cx - half_w, head_top), QPointF(cx + half_w, neck_top));
  // Ears first, so the head's outline closes over their inner halves.
  const double ear_w = s.X("ears_w");
  const double ear_h = s.Y("ears_h");
  const double mid_y = (head_top + neck_top) / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(kFigureRed);
  // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: starting at 90
  // and sweeping 180 gives the left half. The box is centred on the head's edge, so the half that
  // shows is ear_w wide.
  p.drawPie(QRectF(head.left() - ear_w, mid_y - ear_h / 2, 2 * ear_w, ear_h), 90 * 16, 180 * 16);
  p.drawPie(QRectF(head.right() - ear_w, mid_y - ear_h / 2, 2 * ear_w, ear_h), -90 * 16, 180 * 16);
  p.setPen(QPen(kFigureRed, outline));
  p.setBrush(kFigureWhite);
  // A pen paints half its width on either side of the path, so the path is drawn in by half the
  // outline to keep the outer edge on head.
  const QRectF inner = head.adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2);
  p.drawRoundedRect(inner, 0.75 * outline, 0.75 * outline);
}

void DrawArmsAndBaton(QPainter& p, const FigureScale& s, double body_top, double body_left,
                      double body_right) {
  const double arm_w = s.X("arms_w");
  const double arm_h = s.Y("arms_h");
  const double gap = s.X("arms_d");
  const double centre_y = body_top + s.Y("shou_h") + arm_h / 2;
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(kFigureRed, arm_w / 2, Qt::SolidLine, Qt::RoundCap));
  const double rx = arm_w / 2;
  // The quarter arm_w shift makes up for half the pen. At width 1000 body_left is 315, the path's
  // leftmost point is 221.25 and the 42.5 wide pen reaches 200, which is the arm_outer computed
  // below for the baton.
  p.drawArc(QRectF(body_left - gap - 2 * rx + arm_w / 4, centre_y - arm_h / 2, 2 * rx, arm_h),
            90 * 16, 180 * 16);
  p.drawArc(QRectF(body_right + gap - arm_w / 4, centre_y - arm_h / 2, 2 * rx, arm_h), -90 * 16,
            180 * 16);

  const double arm_outer = body_left - gap - arm_w;
  const QPointF lower(arm_outer - s.X("baton_x"), body_top + s.Y("shou_h") + s.Y("baton_y"));
  // Y grows downwards, so the baton rises to the left. In a 1000 x 1000 picture it runs from (190,
  // 630) to (80, 410).
  const QPointF upper(lower.x() - s.X("baton_w"), lower.y() - s.Y("baton_h"));
  p.setPen(QPen(kFigureRed, s.X("baton_t"), Qt::SolidLine, Qt::RoundCap));
  p.drawLine(lower, upper);
}

}  // namespace

TLogoMaker::TLogoMaker() : table_(std::begin(kProportions), std::end(kProportions)) {}

int TLogoMaker::Proportion(std::string_view name) const {
  for (const std::string& row : table_) {
    const size_t comma = row.find(',');
    // The whole name before the comma has to match, so a prefix finds nothing; a row without a
    // comma is skipped.
    if (comma == std::string::npos || std::string_view(row).substr(0, comma) != name) continue;
    int value = 0;
    // For "y0,540" the value grows 5, 54, 540. The cast is needed because isdigit is undefined for
    // negative char values.
    for (size_t i = comma + 1; i < row.size() && i <= comma + 3; ++i) {
      if (!std::isdigit(static_cast<unsigned char>(row[i]))) break;
      value = value * 10 + (row[i] - '0');
    }
    return value;
  }
  return 0;
}

QImage TLogoMaker::DrawFigure(int width, int height, TColor background) const {
  QImage image = BlankPicture(width, height, background);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const FigureScale s(*this, width, height);
  const double cx = s.CX();
  // The top of the body is the anchor: neck and head are measured upwards from it, body and legs
  // downwards. A change to y0 therefore moves the whole figure.
  const double body_top = s.Y("y0");
  const double neck_top = body_top - s.Y("neck_h");
  const double head_top = neck_top - s.Y("head_h");
  const double body_left = cx - s.X("body_w") / 2;
  const double body_right = cx + s.X("body_w") / 2;
  const double body_bottom = body_top + s.Y("body_h");
  const double shoulder = s.Y("shou_h");

  DrawBallAndHead(p, s, head_top, neck_top);
  FillRect(p, cx - s.X("neck_w") / 2, neck_top, cx + s.X("neck_w") / 2, body_top);
  p.setPen(Qt::NoPen);
  p.setBrush(kFigureRed);
  // Only the upper corners are meant to stay round. At height 1000 this shape spans 540 to 792 and
  // its lower corners begin at 702; the plain rectangle that follows starts at 666 and squares
  // them off.
  p.drawRoundedRect(
      QRectF(QPointF(body_left, body_top), QPointF(body_right, body_top + 2.8 * shoulder)),
      shoulder, shoulder);
  FillRect(p, body_left, body_top + 1.4 * shoulder, body_right, body_bottom);
  DrawArmsAndBaton(p, s, body_top, body_left, body_right);
  const double leg_w = s.X("legs_w");
  const double leg_h = s.Y("legs_h");
  FillRect(p, body_left, body_bottom, body_left + leg_w, body_bottom + leg_h);
  FillRect(p, body_right - leg_w, body_bottom, body_right, body_bottom + leg_h);
  return image;
}

// The height comes last here, after the background, unlike in DrawFigure.
QImage DrawLogo(const TLogoMaker& maker, int kind, int width, TColor background, int height) {
  if (kind == 3) return maker.DrawFigure(width, height, background);
  return BlankPicture(width, height, background);
}

}  // namespace orv
