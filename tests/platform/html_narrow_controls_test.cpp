// Form controls that a page keeps within the width they are given
// (max-width: 100%): in a narrow view a field is as wide as its room at its
// own height, and a button breaks its caption into lines, whole.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>

#include "tests/platform/HtmlTestSupport.h"

namespace orv {
namespace {

// A form as the account page writes it, with a long button caption.
const char* const kForm = R"(<html><body><form action="recover_form">
<table cellspacing=0 cellpadding=8 border=1 width=100%><tr><td>
<br>Email address:
<br><input type="text" name="email" value="" size=60 maxlength=80 style="max-width:100%; background-color:#FBFBFB;" />
<br><input type=submit name=submit value="%1" style="max-width:100%; background-color:#A0A0A0;">
</td></tr></table></form></body></html>)";

class HtmlNarrowControls : public ::testing::Test {
 protected:
  // Makes a new view each time, so controls from an earlier Load are gone and must be looked up
  // again. arg() fills only the %1; the percent signs in the widths have no digit after them and
  // stay as they are.
  void Load(int width, const QString& caption) {
    view_ = test::MakeView(width, 400);
    view_->SetDefFontSize(24);
    view_->LoadFromString(QString::fromUtf8(kForm).arg(caption).toStdString());
    QCoreApplication::processEvents();
  }
  // Null when the name is unknown or the control is not a T, so callers assert before using it.
  template <class T>
  T* Control(const std::string& name) {
    for (const auto& control : view_->FormControls())
      if (control.name == name) return qobject_cast<T*>(control.widget);
    return nullptr;
  }
  // Control inside the view's width.
  void ExpectWithinView(const QWidget* control, const std::string& what) {
    // The control's corner is mapped to the viewport, since its direct parent may be another
    // widget. QRect::right() is the last column inside: 299 at most for a viewport 300 wide.
    const QRect at(control->mapTo(view_->viewport(), QPoint(0, 0)), control->size());
    EXPECT_GE(at.left(), 0) << what;
    EXPECT_LE(at.right(), view_->viewport()->width() - 1)
        << what << " ends at " << at.right() << " of " << view_->viewport()->width();
  }

  std::unique_ptr<HtmlView> view_;
};

TEST_F(HtmlNarrowControls, AFieldTakesItsRoomAndKeepsItsHeight) {
  Load(1600, "Send");
  auto* field = Control<QLineEdit>("email");
  ASSERT_NE(field, nullptr);
  // Measured where there is plenty of room, to compare with the narrow view after the second Load.
  const int own_height = field->height();
  EXPECT_GT(field->width(), 800) << "sixty characters where there is room";
  Load(300, "Send");
  field = Control<QLineEdit>("email");
  ASSERT_NE(field, nullptr);
  ExpectWithinView(field, "field");
  EXPECT_EQ(view_->horizontalScrollBar()->maximum(), 0);
  EXPECT_EQ(field->height(), own_height) << "squeezed like a picture";
}

TEST_F(HtmlNarrowControls, AButtonBreaksItsCaptionIntoLinesAndJoinsThemWhenThereIsRoom) {
  struct Case {
    const char* what;
    QString caption;
  };
  const Case cases[] = {{"words", QStringLiteral("Send me a new password right now please")},
                        {"Japanese", QStringLiteral("新しいパスワードを今すぐ送信してください")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Load(260, c.caption);
    auto* button = Control<QPushButton>("submit");
    ASSERT_NE(button, nullptr);
    ExpectWithinView(button, "button");
    EXPECT_EQ(view_->horizontalScrollBar()->maximum(), 0);
    // The view breaks a caption by putting newlines into the button's text, so each part is one
    // visible line.
    const QStringList lines = button->text().split(QLatin1Char('\n'));
    EXPECT_GT(lines.size(), 1);
    QString joined;
    for (const QString& line : lines) {
      EXPECT_LE(button->fontMetrics().horizontalAdvance(line), button->width())
          << line.toStdString();
      joined += line;
    }
    // remove() changes the string it is called on, hence the copy. Spaces are left out on both
    // sides because a break may take the place of one; the Japanese caption has none.
    QString caption = c.caption;
    EXPECT_EQ(joined.remove(QLatin1Char(' ')), caption.remove(QLatin1Char(' '))) << "nothing lost";
    EXPECT_GE(button->height(), lines.size() * button->fontMetrics().height())
        << "every line shows";
    // Wide again, one line.
    view_->resize(1600, 400);
    // Only the layout is done again here, without a load, so the same button must still exist and
    // get its full caption back.
    QCoreApplication::processEvents();
    EXPECT_EQ(button->text(), c.caption);
    // Less than two line heights leaves room for one line only.
    EXPECT_LT(button->height(), 2 * button->fontMetrics().height());
  }
}

}  // namespace
}  // namespace orv
