#pragma once

// Where the keyboard stands in the real main window and where Tab takes it:
// the stops of a walk, each a control and, in a page view, the link marked
// there; whether a stop is in sight and marked as the keyboard reaches it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "drawing/GraphicButton.h"
#include "platform/html/HtmlView.h"
#include "sound/pages/BassClipEditor.h"
#include "tests/app/LargeTextWindow.h"
#include "tests/app/ScreenChecks.h"
#include "tests/shell/ShellTestSupport.h"

namespace orv::test {

// A place the keyboard stands at: a control, and in a page view the link
// marked there (its index and its address).
struct Stop {
  QWidget* widget = nullptr;
  int link = -1;
  std::string href;
  bool operator==(const Stop&) const = default;
};

inline std::string Describe(const Stop& stop) {
  if (stop.widget == nullptr) return "nowhere";
  std::string text = stop.widget->metaObject()->className();
  text += " \"" + stop.widget->objectName().toStdString() + "\"";
  if (auto* button = qobject_cast<QAbstractButton*>(stop.widget))
    text += " \"" + button->text().toStdString() + "\"";
  if (auto* button = dynamic_cast<TGraphicButton*>(stop.widget))
    text += " \"" + button->Caption() + "\"";
  if (stop.link >= 0) text += " link " + std::to_string(stop.link) + " " + stop.href;
  return text;
}

inline Stop FocusStop() {
  QWidget* focus = QApplication::focusWidget();
  auto* view = dynamic_cast<HtmlView*>(focus);
  if (view == nullptr) return {focus};
  return {focus, view->FocusedLink(), view->FocusedHref()};
}

// A key as the learner presses it: at the control with the keyboard, at the
// active window where none has it. Its modifiers are let go afterwards: the
// test's own release of them still carries them, and the process would go
// on taking them as held.
inline void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* focus = QApplication::focusWidget();
  QWidget* target = focus != nullptr ? focus : QApplication::activeWindow();
  ASSERT_NE(target, nullptr) << "no control and no window takes the key";
  QTest::keyClick(target, key, modifiers);
  if (modifiers != Qt::NoModifier) {
    const Qt::Key held = modifiers.testFlag(Qt::ControlModifier) ? Qt::Key_Control
                         : modifiers.testFlag(Qt::ShiftModifier) ? Qt::Key_Shift
                                                                 : Qt::Key_Alt;
    QWidget* now = QApplication::focusWidget();
    if (QWidget* at = now != nullptr ? now : QApplication::activeWindow())
      QTest::keyRelease(at, held, Qt::NoModifier);
  }
  RunLoopTurns(3);
}

inline void PressTab() {
  PressKey(Qt::Key_Tab);
}

// The places the keyboard stands at from where it is on, Presses times Tab.
inline std::vector<Stop> TabWalk(int presses) {
  std::vector<Stop> stops{FocusStop()};
  for (int i = 0; i < presses; ++i) {
    PressTab();
    stops.push_back(FocusStop());
  }
  return stops;
}

// Where the keyboard stands on Stop: the marked link's lines, the clip
// editor's marked button or waveform, else the whole control.
inline QRect StopArea(const Stop& stop) {
  if (auto* editor = dynamic_cast<TBassClipEditor*>(stop.widget);
      editor != nullptr && editor->GetKeyMark() > 0)
    return editor->KeyMarkRect();
  auto* view = dynamic_cast<HtmlView*>(stop.widget);
  if (view == nullptr || stop.link < 0) return stop.widget->rect();
  QRect area;
  for (const QRect& line : view->FocusedLinkBoxes()) area |= line;
  return area.translated(view->viewport()->mapTo(view, QPoint(0, 0)));
}

// The places Tab stops at from the present focus on, once round (at most
// Most presses). Each stop inside Page (when given) is in sight as the
// keyboard reaches it.
inline std::vector<Stop> TabRound(int most = 60, const QWidget* page = nullptr) {
  std::vector<Stop> stops;
  for (int i = 0; i < most; ++i) {
    const Stop here = FocusStop();
    if (here.widget == nullptr) break;
    if (std::find(stops.begin(), stops.end(), here) != stops.end()) break;
    if (page != nullptr && page->isAncestorOf(here.widget))
      ExpectInSight(here.widget, StopArea(here), Describe(here) + " as Tab reaches it");
    stops.push_back(here);
    PressTab();
  }
  return stops;
}

// Puts the keyboard on Stop as Tab brings it there.
inline void FocusOn(const Stop& stop) {
  stop.widget->setFocus(Qt::TabFocusReason);
  RunLoopTurns(3);
  for (int i = 0; i < stop.link; ++i) PressTab();
}

// Where the mark of Stop belongs, in its control: the marked link's lines,
// else the whole control.
inline QRect MarkArea(const Stop& stop) {
  auto* view = dynamic_cast<HtmlView*>(stop.widget);
  if (view == nullptr || stop.link < 0) return stop.widget->rect();
  QRect area;
  for (const QRect& line : view->FocusedLinkBoxes()) area |= line;
  return area.translated(view->viewport()->mapTo(view, QPoint(0, 0))).adjusted(-3, -3, 3, 3);
}

// The control of Stop with and without the keyboard on it differs clearly
// round at least half the edge of its mark's area.
inline void ExpectMarked(const Stop& stop) {
  FocusOn(stop);
  ASSERT_EQ(FocusStop(), stop) << Describe(stop);
  const QRect area = MarkArea(stop);
  stop.widget->grab();  // lists paint their rows from their second paint at a new width on
  const QImage with = stop.widget->grab().toImage();
  stop.widget->clearFocus();
  RunLoopTurns(3);
  const QImage without = stop.widget->grab().toImage();
  EXPECT_GE(PixelsChanged(with, without, area), (area.width() + area.height()) / 2)
      << Describe(stop) << " shows no mark of the keyboard";
}

inline bool Reaches(const std::vector<Stop>& stops, const QWidget* widget, bool link = false) {
  return std::any_of(stops.begin(), stops.end(), [&](const Stop& stop) {
    return stop.widget == widget && (!link || stop.link >= 0);
  });
}

}  // namespace orv::test
