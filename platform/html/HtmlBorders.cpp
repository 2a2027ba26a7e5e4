#include "platform/html/HtmlBorders.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <array>

namespace orv::html {

QPainterPath RoundedRect(const QRectF& r, double tlx, double tly, double trx, double try_,
                         double brx, double bry, double blx, double bly) {
  QPainterPath path;
  if (tlx <= 0 && tly <= 0 && trx <= 0 && try_ <= 0 && brx <= 0 && bry <= 0 && blx <= 0 &&
      bly <= 0) {
    path.addRect(r);
    return path;
  }
  // Corners that would overlap shrink together, as browsers do.
  double f = 1.0;
  auto limit = [&](double a, double b, double side) {
    if (a + b > side && a + b > 0) f = std::min(f, side / (a + b));
  };
  limit(tlx, trx, r.width());
  limit(blx, brx, r.width());
  limit(tly, bly, r.height());
  limit(try_, bry, r.height());
  tlx *= f, tly *= f, trx *= f, try_ *= f, brx *= f, bry *= f, blx *= f, bly *= f;

  path.moveTo(r.left() + tlx, r.top());
  path.lineTo(r.right() - trx, r.top());
  if (trx > 0 && try_ > 0) {
    path.arcTo(r.right() - 2 * trx, r.top(), 2 * trx, 2 * try_, 90, -90);
  }
  path.lineTo(r.right(), r.bottom() - bry);
  if (brx > 0 && bry > 0) {
    path.arcTo(r.right() - 2 * brx, r.bottom() - 2 * bry, 2 * brx, 2 * bry, 0, -90);
  }
  path.lineTo(r.left() + blx, r.bottom());
  if (blx > 0 && bly > 0) {
    path.arcTo(r.left(), r.bottom() - 2 * bly, 2 * blx, 2 * bly, 270, -90);
  }
  path.lineTo(r.left(), r.top() + tly);
  if (tlx > 0 && tly > 0) path.arcTo(r.left(), r.top(), 2 * tlx, 2 * tly, 180, -90);
  path.closeSubpath();
  return path;
}

QPainterPath RoundedRect(const litehtml::position& p, const litehtml::border_radiuses& r) {
  return RoundedRect(QRectF(p.x, p.y, p.width, p.height), r.top_left_x, r.top_left_y, r.top_right_x,
                     r.top_right_y, r.bottom_right_x, r.bottom_right_y, r.bottom_left_x,
                     r.bottom_left_y);
}

bool Visible(const litehtml::border& b) {
  return b.width > 0 && b.style != litehtml::border_style_none &&
         b.style != litehtml::border_style_hidden && b.color.alpha > 0;
}

namespace {

// The colour of one border side; 3-D styles shade the top-left or bottom-right pair.
QColor SideColor(const litehtml::border& b, bool top_or_left) {
  QColor color(b.color.red, b.color.green, b.color.blue, b.color.alpha);
  switch (b.style) {
    case litehtml::border_style_inset:
    case litehtml::border_style_groove:
      return top_or_left ? color.darker(150) : color.lighter(130);
    case litehtml::border_style_outset:
    case litehtml::border_style_ridge:
      return top_or_left ? color.lighter(130) : color.darker(150);
    default:
      return color;
  }
}

enum Side { kTop, kRight, kBottom, kLeft };

// The four sides of one box: their widths (0 when not drawn) and colours.
struct Box {
  QRectF outer, inner;
  std::array<int, 4> width{};
  std::array<QColor, 4> color;
  std::array<bool, 4> visible{};

  Box(const litehtml::borders& b, const litehtml::position& pos)
      : outer(pos.x, pos.y, pos.width, pos.height) {
    const litehtml::border* sides[] = {&b.top, &b.right, &b.bottom, &b.left};
    for (int s = 0; s < 4; ++s) {
      visible[s] = Visible(*sides[s]);
      width[s] = visible[s] ? sides[s]->width : 0;
      color[s] = SideColor(*sides[s], s == kTop || s == kLeft);
    }
    inner = outer.adjusted(width[kLeft], width[kTop], -width[kRight], -width[kBottom]);
  }
  // Sides painted in one pass: those of the first side's colour, in side order.
  bool SameGroup(int a, int b) const { return visible[a] && visible[b] && color[a] == color[b]; }
  // Whether the inner box is whole and every corner shared by two colours is
  // square, so that its diagonal halves whole pixels along it.
  bool SquareHalves() const {
    if (inner.width() < 0 || inner.height() < 0) return false;
    for (int s = 0; s < 4; ++s) {
      const int next = (s + 1) % 4;
      if (visible[s] && visible[next] && !SameGroup(s, next) && width[s] != width[next]) {
        return false;
      }
    }
    return true;
  }
};

bool Rounded(const litehtml::border_radiuses& r) {
  return r.top_left_x > 0 || r.top_left_y > 0 || r.top_right_x > 0 || r.top_right_y > 0 ||
         r.bottom_right_x > 0 || r.bottom_right_y > 0 || r.bottom_left_x > 0 || r.bottom_left_y > 0;
}

// The area a side owns: the trapezoid between the outer and the inner corners.
QPolygonF SideArea(const Box& box, int side) {
  const QRectF& o = box.outer;
  const QRectF& i = box.inner;
  switch (side) {
    case kTop:
      return QPolygonF({o.topLeft(), o.topRight(), i.topRight(), i.topLeft()});
    case kRight:
      return QPolygonF({o.topRight(), o.bottomRight(), i.bottomRight(), i.topRight()});
    case kBottom:
      return QPolygonF({o.bottomRight(), o.bottomLeft(), i.bottomLeft(), i.bottomRight()});
    default:
      return QPolygonF({o.bottomLeft(), o.topLeft(), i.topLeft(), i.bottomLeft()});
  }
}

void PaintClipped(QPainter& painter, const Box& box, const litehtml::border_radiuses& r) {
  const int l = box.width[kLeft], t = box.width[kTop], rt = box.width[kRight],
            b = box.width[kBottom];
  const QPainterPath outer =
      RoundedRect(box.outer, r.top_left_x, r.top_left_y, r.top_right_x, r.top_right_y,
                  r.bottom_right_x, r.bottom_right_y, r.bottom_left_x, r.bottom_left_y);
  const QPainterPath inner =
      RoundedRect(box.inner, std::max(0, r.top_left_x - l), std::max(0, r.top_left_y - t),
                  std::max(0, r.top_right_x - rt), std::max(0, r.top_right_y - t),
                  std::max(0, r.bottom_right_x - rt), std::max(0, r.bottom_right_y - b),
                  std::max(0, r.bottom_left_x - l), std::max(0, r.bottom_left_y - b));
  bool all_one_colour = true;
  for (int s = 1; s < 4; ++s) {
    if (box.visible[s] && box.visible[0] && box.color[s] != box.color[0]) all_one_colour = false;
    if (box.visible[s] != box.visible[0]) all_one_colour = false;
  }
  if (all_one_colour && Rounded(r)) {
    // One colour all round: the ring is the outer outline less the inner one.
    QPainterPath ring = outer;
    ring.addPath(inner);
    ring.setFillRule(Qt::OddEvenFill);
    painter.fillPath(ring, box.color[kTop]);
    return;
  }
  const QPainterPath ring = outer.subtracted(inner);
  std::array<bool, 4> done{};
  for (int s = 0; s < 4; ++s) {
    if (!box.visible[s] || done[s]) continue;
    QPainterPath area;
    for (int other = s; other < 4; ++other) {
      if (other != s && !box.SameGroup(s, other)) continue;
      area.addPolygon(SideArea(box, other));
      area.closeSubpath();
      done[other] = true;
    }
    area.setFillRule(Qt::WindingFill);
    painter.fillPath(ring.intersected(area.simplified()), box.color[s]);
  }
}

// Square corners: each side is a rectangle between its corners; a corner
// belongs whole to its two sides when they are painted together, else each
// takes the half on its side of the diagonal from the outer to the inner corner.
void PaintSquare(QPainter& painter, const Box& box) {
  const QRectF& o = box.outer;
  const QRectF& i = box.inner;
  // The corner squares, clockwise from the top left, and the sides that meet there.
  struct Corner {
    QRectF area;
    int first, second;  // first is the side before in clockwise order
    QPointF out, in;    // the diagonal's ends
  };
  const Corner corners[] = {
      {QRectF(o.topLeft(), i.topLeft()), kLeft, kTop, o.topLeft(), i.topLeft()},
      {QRectF(QPointF(i.right(), o.top()), QPointF(o.right(), i.top())), kTop, kRight, o.topRight(),
       i.topRight()},
      {QRectF(i.bottomRight(), o.bottomRight()), kRight, kBottom, o.bottomRight(), i.bottomRight()},
      {QRectF(QPointF(o.left(), i.bottom()), QPointF(i.left(), o.bottom())), kBottom, kLeft,
       o.bottomLeft(), i.bottomLeft()},
  };
  const QRectF straight[] = {
      QRectF(QPointF(i.left(), o.top()), QPointF(i.right(), i.top())),
      QRectF(QPointF(i.right(), i.top()), QPointF(o.right(), i.bottom())),
      QRectF(QPointF(i.left(), i.bottom()), QPointF(i.right(), o.bottom())),
      QRectF(QPointF(o.left(), i.top()), QPointF(i.left(), i.bottom())),
  };
  std::array<bool, 4> done{};
  for (int s = 0; s < 4; ++s) {
    if (!box.visible[s] || done[s]) continue;
    std::array<bool, 4> in_group{};
    for (int other = s; other < 4; ++other) {
      if (other == s || box.SameGroup(s, other)) in_group[other] = done[other] = true;
    }
    const QColor& color = box.color[s];
    for (int side = 0; side < 4; ++side) {
      if (in_group[side] && !straight[side].isEmpty()) painter.fillRect(straight[side], color);
    }
    for (const Corner& c : corners) {
      if (c.area.isEmpty()) continue;
      const bool first = in_group[c.first], second = in_group[c.second];
      if (!first && !second) continue;
      if ((first || !box.visible[c.first]) && (second || !box.visible[c.second])) {
        painter.fillRect(c.area, color);
        continue;
      }
      // Half the corner: the triangle of the outer corner, the inner corner
      // and the corner square's point on this side.
      const int side = first ? c.first : c.second;
      const bool vertical = side == kLeft || side == kRight;
      const QPointF third = vertical ? QPointF(c.out.x(), c.in.y()) : QPointF(c.in.x(), c.out.y());
      QPainterPath half;
      half.addPolygon(QPolygonF({c.out, third, c.in}));
      half.closeSubpath();
      painter.fillPath(half, color);
    }
  }
}

}  // namespace

void PaintBorders(QPainter& painter, const litehtml::borders& borders,
                  const litehtml::position& pos, BorderPainting how) {
  const Box box(borders, pos);
  if (!box.visible[0] && !box.visible[1] && !box.visible[2] && !box.visible[3]) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (how == BorderPainting::Fast && !Rounded(borders.radius) && box.SquareHalves()) {
    PaintSquare(painter, box);
  } else {
    PaintClipped(painter, box, borders.radius);
  }
  painter.restore();
}

}  // namespace orv::html
