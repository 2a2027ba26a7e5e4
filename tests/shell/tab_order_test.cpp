// The order in which Tab walks a group of controls: the stops one after the
// other as given, at the place of the first of them in the window's chain,
// whatever stands before that place.

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/TabOrder.h"

namespace orv {
namespace {

struct TabOrderCase {
  const char* name;
  // The window's controls in the order they are made; a name in brackets
  // takes no keyboard (a panel, a label).
  std::vector<std::string> made;
  std::vector<std::string> walked;
  // The stops Tab reaches from the window's first on, once round.
  std::vector<std::string> expected;
};

class TabOrderTest : public ::testing::TestWithParam<TabOrderCase> {};

// The controls' names in the order Tab reaches them from the window's start.
std::vector<std::string> TabChain(QWidget& window) {
  std::vector<std::string> names;
  for (QWidget* widget = window.nextInFocusChain(); widget != &window;
       widget = widget->nextInFocusChain()) {
    if (widget->focusPolicy() != Qt::NoFocus) names.push_back(widget->objectName().toStdString());
  }
  return names;
}

TEST_P(TabOrderTest, TabWalksTheStopsAsGivenWhereTheFirstStood) {
  const TabOrderCase& c = GetParam();
  QWidget window;
  std::map<std::string, QWidget*> controls;
  for (const std::string& name : c.made) {
    const bool panel = name.front() == '[';
    QWidget* control = panel ? new QWidget(&window) : new QPushButton(&window);
    control->setObjectName(QString::fromStdString(name));
    if (!panel) control->setFocusPolicy(Qt::TabFocus);
    controls[name] = control;
  }
  std::vector<QWidget*> stops;
  for (const std::string& name : c.walked) stops.push_back(controls.at(name));
  TabWalksInOrder(stops);
  EXPECT_EQ(TabChain(window), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TabOrderTest,
    ::testing::Values(TabOrderCase{"RowMadeRightToLeft",
                                   {"bar", "c", "b", "a", "below"},
                                   {"a", "b", "c"},
                                   {"bar", "a", "b", "c", "below"}},
                      TabOrderCase{"AfterAPanel",
                                   {"bar", "[dot]", "gear", "side", "page", "knob2", "knob1"},
                                   {"knob1", "knob2", "gear"},
                                   {"bar", "knob1", "knob2", "gear", "side", "page"}},
                      TabOrderCase{
                          "AtTheEndOfABarMadeEarlier",
                          {"course", "lines", "[panel]", "side", "page", "answer", "question"},
                          {"lines", "question", "answer"},
                          {"course", "lines", "question", "answer", "side", "page"}},
                      TabOrderCase{"ASeparatorAmongThem",
                                   {"bar", "play", "[separator]", "[dot]", "gear", "side", "knob"},
                                   {"play", "[separator]", "knob", "gear"},
                                   {"bar", "play", "knob", "gear", "side"}},
                      TabOrderCase{"NothingBeforeThem",
                                   {"[panel]", "first", "later", "second"},
                                   {"first", "second"},
                                   {"first", "second", "later"}}),
    [](const ::testing::TestParamInfo<TabOrderCase>& info) { return info.param.name; });

}  // namespace
}  // namespace orv
