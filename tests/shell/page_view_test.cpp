/*
 * Checks the page view and the two walks that restyle a widget tree, one for theme colours and one
 * for font sizes. The page tests load HTML and read back the source, the scroll place and the
 * colours. The walk tests build small trees with specially marked widgets, run a pass and compare
 * palettes or point sizes with those from before. Scheme, developer mode, image providers and font
 * size rules belong to the process, so fixtures and tests put them back.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <string>

#include "drawing/Colors.h"
#include "foundation/ProcessState.h"
#include "platform/Dialogs.h"
#include "shell/ButtonCss.h"
#include "shell/FontSizes.h"
#include "shell/OrvHV.h"
#include "shell/PageHead.h"
#include "shell/PageImages.h"
#include "shell/Tabs.h"
#include "shell/Theme.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FakeShellAdmin.h"

namespace orv {
namespace {

using test::RunLoopTurns;

// The marker comes first and the many paragraphs make the page much taller than the 300 pixel
// view, without which there would be no scroll place to keep.
std::string LongPage(const std::string& marker, int lines = 150) {
  std::string page = marker;
  for (int i = 0; i < lines; ++i) page += "<p>line " + std::to_string(i) + "</p>";
  return page;
}

class PageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetColorScheme("bright");
    UpdateHtmlColorTexts();
    parent_.resize(400, 300);
    view_ = CreateHtmlView(&parent_, &parent_, nullptr, nullptr);
    view_->setGeometry(0, 0, 400, 300);
    parent_.show();
  }
  void TearDown() override {
    SetColorScheme("bright");
    UpdateHtmlColorTexts();
    // The provider holds a reference to a local of the theme test. Removing it here also covers
    // the case where an ASSERT ends that test early.
    RegisterImageProvider("count", nullptr);
  }

  QWidget parent_;
  TOrvHV* view_ = nullptr;
};

TEST_F(PageViewTest, PlainTextIsWrappedInThePageHeadAndCapitalHtmlAgain) {
  view_->LoadMe("<p>hello</p>");
  EXPECT_EQ(view_->DocumentSource(), HtmlPageHead("") + "<p>hello</p></body></html>");
  view_->LoadMe("<HTML><body>x</body></HTML>");
  // Only lower-case "<html>" counts as a page with its own head. The capital form gets the
  // standard head put in front, while the next text is stored untouched.
  EXPECT_EQ(view_->DocumentSource().rfind(HtmlPageHead(""), 0), 0u);
  view_->LoadMe("<html><body>y</body></html>");
  EXPECT_EQ(view_->DocumentSource(), "<html><body>y</body></html>");
  EXPECT_EQ(view_->DefBackground(), QColor(Qt::white));
}

TEST_F(PageViewTest, TheSameKeepYMarkerKeepsTheScrollPlace) {
  EXPECT_EQ(TOrvHV::ExtractKeepY("x<KeepY page=3>y"), "<KeepY page=3>");
  EXPECT_EQ(TOrvHV::ExtractKeepY("no marker"), "");
  EXPECT_EQ(TOrvHV::ExtractKeepY("<keepy a>"), "");
  // The marker is cut to 50 characters; this one would be 7 + 60 + 1 = 68 long.
  EXPECT_EQ(TOrvHV::ExtractKeepY("<KeepY " + std::string(60, 'a') + ">").size(), 50u);

  view_->LoadMe(LongPage(""));
  ASSERT_GT(view_->VScrollMax(), 300);
  view_->SetVScrollPos(250);
  view_->LoadMe(LongPage("<KeepY p=1>"));
  EXPECT_EQ(view_->VScrollPos(), 0) << "a first load of a marker does not move";
  view_->SetVScrollPos(250);
  // The marker equals that of the page shown before, so the place is kept. The next page has p=2
  // and starts at the top again.
  view_->LoadMe(LongPage("<KeepY p=1>"));
  EXPECT_EQ(view_->VScrollPos(), 250);
  view_->LoadMe(LongPage("<KeepY p=2>"));
  EXPECT_EQ(view_->VScrollPos(), 0);
}

TEST_F(PageViewTest, AFontSizeChangeAtTheMiddleStaysNearTheMiddle) {
  view_->LoadMe(LongPage(""));
  const int max = view_->VScrollMax();
  ASSERT_GT(max, 300);
  view_->SetVScrollPos(max / 2);
  view_->ChangeFontSize(24);
  EXPECT_EQ(view_->DefFontSize(), 24);
  EXPECT_GT(view_->VScrollMax(), max);
  // Compared as a share of the range, because the range grows with the font and the same pixel
  // position would no longer be the middle. The tolerance allows for lines that wrap differently.
  EXPECT_NEAR(double(view_->VScrollPos()) / view_->VScrollMax(), 0.5, 0.03);
}

TEST_F(PageViewTest, ApplyThemeReloadsOnlyWhenTheSchemeChanged) {
  int drawn = 0;
  RegisterImageProvider("count", [&drawn](const std::string&, QByteArray& bytes) {
    ++drawn;
    QImage dot(4, 4, QImage::Format_ARGB32);
    dot.fill(Qt::green);
    bytes = ImageToPng(dot);
  });
  // The nocache name makes each load of the page call the provider. With a cached picture the
  // counter would stay at 1 and hide a reload.
  view_->LoadMe(LongPage("<img src=\"paint:count.nocache\">"));
  ASSERT_EQ(drawn, 1);
  view_->SetVScrollPos(200);
  view_->ApplyTheme();
  view_->ThemeChanged(0);
  // Neither call reloads the page, since the scheme is still the one it was loaded with.
  EXPECT_EQ(drawn, 1);

  SetColorScheme("dark");
  UpdateHtmlColorTexts();
  view_->ApplyTheme();
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(view_->Color(), 0x404040u);
  EXPECT_EQ(view_->DocumentSource().rfind(HtmlPageHead(""), 0), 0u);
  EXPECT_NE(view_->DocumentSource().find("b {color:yellow;}"), std::string::npos);
  EXPECT_EQ(view_->VScrollPos(), 200) << "the scroll place survives the new scheme";
  view_->ApplyTheme();
  // The view has taken note of the dark scheme, so a second call finds nothing to do.
  EXPECT_EQ(drawn, 2);
}

TEST_F(PageViewTest, TheOldLoadSaysSoInDeveloperMode) {
  ScopedAnsweringDialogs dialogs;
  view_->Load("<p>a</p>");
  EXPECT_TRUE(dialogs->shown.empty());
  SetDeveloperMode(true);
  view_->Load("<p>b</p>");
  SetDeveloperMode(false);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text, "Calls to THtmlViewer.Load should be changed to LoadMe");
  // The message is a notice only; the page is loaded all the same.
  EXPECT_NE(view_->DocumentSource().find("<p>b</p>"), std::string::npos);
}

// A button page in a view, saved for a person to look at: the default
// button's face is the light grey of its style.
TEST_F(PageViewTest, ButtonLinksShowTheirGreyFace) {
  BuildButtonStyles();
  std::vector<std::string> css;
  AddButtonStylesCss(css);
  ASSERT_EQ(css.size(), 1u);
  view_->LoadMe("<html><head><style>" + css[0] +
                "</style></head><body><p><a class=\"button_default\" href=\"go\">Press "
                "here</a></p></body></html>");
  // Lets the view lay out and paint before it is grabbed.
  RunLoopTurns();
  const QImage shot = view_->grab().toImage();
  const std::filesystem::path out = ORV_TEST_OUTPUT_DIR;
  std::filesystem::create_directories(out);
  shot.save(QString::fromStdString((out / "page_button_default.png").string()));
  int grey = 0;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if ((shot.pixel(x, y) & 0xFFFFFF) == 0xCCCCCC) ++grey;
  EXPECT_GT(grey, 200) << "grey face pixels";
}

TEST(ThemeWalk, ModesDecideWhatIsColoured) {
  QWidget root;
  auto* frozen = new QWidget(&root);
  auto* frozen_child = new QWidget(frozen);
  auto* kept = new QWidget(&root);
  auto* kept_child = new QWidget(kept);
  auto* plain = new QLabel("x", &root);
  auto* view = new TOrvHV(&root);
  // Mode 2 keeps a widget and everything below it as it was. Mode 1 skips the widget itself but
  // still colours its children. Mode 0, also the answer for a widget that was never given one,
  // colours normally.
  SetThemeMode(frozen, 2);
  SetThemeMode(kept, 1);
  EXPECT_EQ(GetThemeMode(frozen), 2);
  EXPECT_EQ(GetThemeMode(plain), 0);
  const QColor before = frozen->palette().color(QPalette::Window);
  const QColor view_before = view->palette().color(QPalette::Window);

  ApplyThemeToControl(&root, 3);  // white on 303030
  const QColor back(0x30, 0x30, 0x30);
  EXPECT_EQ(root.palette().color(QPalette::Window), back);
  EXPECT_EQ(plain->palette().color(QPalette::WindowText), QColor(Qt::white));
  EXPECT_EQ(kept_child->palette().color(QPalette::Window), back);
  EXPECT_EQ(frozen->palette().color(QPalette::Window), before);
  EXPECT_EQ(frozen_child->palette().color(QPalette::Window), before);
  EXPECT_NE(kept->palette().color(QPalette::Window), back);
  EXPECT_EQ(view->palette().color(QPalette::Window), view_before) << "views theme themselves";

  SetThemeMode(frozen, 0);
  EXPECT_EQ(GetThemeMode(frozen), 0);
  ApplyThemeToControl(&root, 0);
  // Back in mode 0 the subtree is reached again, so the child takes the white of scheme 0.
  EXPECT_EQ(frozen_child->palette().color(QPalette::Window), QColor(Qt::white));
}

class SelfSizing : public QWidget, public ISizesItself {
 public:
  using QWidget::QWidget;
  // Returning true tells the walk that the control has dealt with the size itself. The walk then
  // leaves the children alone, which is why the label below it keeps its old size.
  bool SizeItself(int size) override {
    offered = size;
    return true;
  }
  int offered = 0;
};

int PointSize(const QWidget* w) {
  return w->font().pointSize();
}

class FontSizeTest : public ::testing::Test {
 protected:
  // The rules are one global list; a rule by name or class left over would also apply to widgets
  // of the next test.
  void TearDown() override { FontSizeRules.clear(); }
};

TEST_F(FontSizeTest, RulesScaleFreezeAndSkipSubtrees) {
  QWidget root;
  auto* panel = new QWidget(&root);
  panel->setObjectName("panel");
  auto* panel_child = new QLabel("a", panel);
  auto* frozen = new QWidget(&root);
  auto* frozen_child = new QLabel("b", frozen);
  auto* skipped = new QWidget(&root);
  // A name with this ending keeps the control and its children out of the walk without any rule.
  skipped->setObjectName("box_noresize");
  auto* skipped_child = new QLabel("c", skipped);
  auto* self = new SelfSizing(&root);
  auto* self_child = new QLabel("d", self);
  auto* plain = new QLabel("e", &root);
  const int start = PointSize(frozen_child);

  int posted = 0;
  // The rule gives 80 percent of the size, 15 * 80 / 100 = 12, and the children get the reduced
  // size too.
  AddFontSizeRuleProc(panel, kFontKeyName, 80, [&](QWidget* w) {
    EXPECT_EQ(w, panel);
    EXPECT_EQ(PointSize(panel_child), 12) << "post runs after the children";
    ++posted;
  });
  // 100 percent with no delta or function means no size of its own, and the walk then leaves this
  // control and its child as they are.
  SetFontSizeRule("", frozen, kFontKeyIdentity, nullptr, 100, 0, nullptr);
  FontSizeWalk(&root, 15);

  EXPECT_EQ(PointSize(&root), 15);
  EXPECT_EQ(PointSize(plain), 15);
  EXPECT_EQ(PointSize(panel), 12);
  EXPECT_EQ(PointSize(panel_child), 12);
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(PointSize(frozen), start);
  EXPECT_EQ(PointSize(frozen_child), start);
  EXPECT_EQ(PointSize(skipped), start);
  EXPECT_EQ(PointSize(skipped_child), start);
  EXPECT_EQ(self->offered, 15);
  EXPECT_EQ(PointSize(self_child), start);
}

TEST_F(FontSizeTest, ComputeRuleSizeTakesDeltaPercentComputeInThatOrder) {
  // Delta wins over Percent and Percent over Compute. A rule with none of them gives 0, and 100
  // percent counts as not set, so the function still decides and gives 28. Half of 15 is cut to 7,
  // and a delta of -2 turns 15 into 13.
  TFontSizeRule rule;
  EXPECT_EQ(ComputeRuleSize(rule, 14), 0);
  rule.Compute = [](int size) { return size * 2; };
  EXPECT_EQ(ComputeRuleSize(rule, 14), 28);
  rule.Percent = 100;
  EXPECT_EQ(ComputeRuleSize(rule, 14), 28);
  rule.Percent = 50;
  EXPECT_EQ(ComputeRuleSize(rule, 15), 7);
  rule.Delta = -2;
  EXPECT_EQ(ComputeRuleSize(rule, 15), 13);
  TFontSizeRule failing;
  failing.Compute = [](int) -> int { throw std::runtime_error("no"); };
  // A function that throws does not break the walk: the size passed in comes back unchanged.
  EXPECT_EQ(ComputeRuleSize(failing, 11), 11);
}

TEST_F(FontSizeTest, AddFontSizeRuleTwiceFreezesThenFrees) {
  QWidget root;
  auto* box = new QLabel("x", &root);
  box->setObjectName("box");
  const int start = PointSize(box);
  // On a control without a rule this adds one that freezes it; on a control that has one it takes
  // the rule away.
  AddFontSizeRule(box, kFontKeyName);
  ASSERT_NE(FindFontSizeRule(box), nullptr);
  FontSizeWalk(&root, start + 5);
  EXPECT_EQ(PointSize(box), start);
  AddFontSizeRule(box, kFontKeyName);
  EXPECT_EQ(FindFontSizeRule(box), nullptr);
  FontSizeWalk(&root, start + 5);
  EXPECT_EQ(PointSize(box), start + 5);
  // The freed slot is used again.
  AddFontSizeRule(box, kFontKeyClass);
  // Taking a rule away leaves an empty entry behind, and the next rule fills it, so switching back
  // and forth does not lengthen the list. A class rule is stored under the Qt class name.
  EXPECT_EQ(FontSizeRules.size(), 1u);
  EXPECT_EQ(FontSizeRules[0].Key, "QLabel");
}

TEST_F(FontSizeTest, AnIdentityRuleGoesWithItsControl) {
  auto* first = new QWidget;
  AddFontSizeRuleProc(first, kFontKeyIdentity, 50, nullptr);
  // A copy, because the entry in the list loses this key when the control is deleted.
  const std::string key = FontSizeRules.at(0).Key;
  // With an empty key the comparison below would say nothing about this control.
  ASSERT_FALSE(key.empty());
  delete first;
  for (const TFontSizeRule& rule : FontSizeRules) EXPECT_NE(rule.Key, key);
  // Whatever lands at the old address starts without a rule.
  QWidget second;
  EXPECT_EQ(FindFontSizeRule(&second), nullptr);
}

TEST_F(FontSizeTest, ApplyFontSizesSizesViewsStripAndTree) {
  test::FakeShellAdmin admin;
  admin.font_size = 17;
  QWidget window;
  TOrvTabs tabs(&window);
  QWidget root;
  root.resize(300, 200);
  auto* view = new TOrvHV(&root);
  view->LoadMe("<p>x</p>");
  auto* other = new HtmlView(&root);
  other->LoadFromString("<p>y</p>");
  auto* label = new QLabel("z", &root);
  const int visited = ApplyFontSizes(&root);
  EXPECT_EQ(tabs.TabControl()->font().pointSize(), 17);
  EXPECT_EQ(view->DefFontSize(), 17);
  EXPECT_EQ(other->DefFontSize(), 17);
  // The plain HtmlView takes the new size without its source being wrapped or changed.
  EXPECT_EQ(other->DocumentSource(), "<p>y</p>");
  EXPECT_EQ(PointSize(label), 17);
  // The count fits the root and its three children. The tab strip is in another window: it gets
  // the size but is not counted.
  EXPECT_EQ(visited, 4);
}

}  // namespace
}  // namespace orv
