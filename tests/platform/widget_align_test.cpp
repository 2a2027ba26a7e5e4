/*
 * Checks how docked children share a parent's area: top, bottom and left children each take a
 * strip, and the client child gets what is left. Both tests show the parent before they dock
 * anything, then compare exact rectangles right after each step. Later resizes, height changes and
 * shows must lay the children out again without another SetAlign call.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "platform/WidgetAlign.h"

namespace orv {
namespace {

TEST(WidgetAlign, SidesTakeTheirRoomAndTheClientFillsTheRest) {
  // Qt delivers resizes of a window that was never shown only when it shows.
  QWidget parent;
  parent.resize(400, 300);
  auto* top = new QWidget(&parent);
  auto* bottom = new QWidget(&parent);
  auto* left = new QWidget(&parent);
  auto* client = new QWidget(&parent);
  auto* hidden = new QWidget(&parent);
  top->resize(10, 40);
  bottom->resize(10, 30);
  left->resize(50, 10);
  hidden->resize(10, 25);
  hidden->hide();
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  SetAlign(hidden, TAlign::alTop);
  SetAlign(client, TAlign::alClient);
  SetAlign(left, TAlign::alLeft);
  SetAlign(bottom, TAlign::alBottom);
  SetAlign(top, TAlign::alTop);

  EXPECT_EQ(top->geometry(), QRect(0, 0, 400, 40));
  EXPECT_EQ(bottom->geometry(), QRect(0, 270, 400, 30));
  // The left child stands between the top and bottom strips: 300 - 40 - 30 = 230 high.
  EXPECT_EQ(left->geometry(), QRect(0, 40, 50, 230));
  EXPECT_EQ(client->geometry(), QRect(50, 40, 350, 230));

  parent.resize(600, 400);
  EXPECT_EQ(client->geometry(), QRect(50, 40, 550, 330));
  // A docked child that changes its height moves the others.
  top->resize(top->width(), 60);
  EXPECT_EQ(client->geometry(), QRect(50, 60, 550, 310));
  // A shown child takes its place.
  hidden->show();
  EXPECT_EQ(hidden->geometry().height(), 25);
  // Both top children count now: 25 + 60 = 85.
  EXPECT_EQ(client->geometry().top(), 85);
  EXPECT_EQ(GetAlign(client), TAlign::alClient);
  EXPECT_EQ(GetAlign(&parent), TAlign::alNone);
}

TEST(WidgetAlign, SpacingKeepsRoomAroundAChild) {
  QWidget parent;
  parent.resize(400, 300);
  auto* bottom = new QWidget(&parent);
  auto* client = new QWidget(&parent);
  bottom->resize(10, 40);
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
  SetAlign(bottom, TAlign::alBottom, 8);
  SetAlign(client, TAlign::alClient);
  // The spacing is kept on every side: y is 300 - 40 - 8 = 252 and the width 400 - 2 * 8 = 384.
  // The client ends 8 above that, at 244.
  EXPECT_EQ(bottom->geometry(), QRect(8, 252, 384, 40));
  EXPECT_EQ(client->geometry(), QRect(0, 0, 400, 244));
  parent.resize(500, 300);
  EXPECT_EQ(bottom->geometry(), QRect(8, 252, 484, 40));
}

}  // namespace
}  // namespace orv
