/*
 * Loads forms into an HtmlView, works their Qt widgets with simulated clicks and keys, and
 * compares the name and value pairs that come out. The fixture's hook stores each submit in
 * submitted_, and Wait() turns the event loop until one is there, hands it out and empties the
 * slot. Widgets are found by field name through FormControls() or by type among the viewport's
 * children. Both lookups need a loaded page, and the next load destroys the widgets found before
 * it.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <optional>

#include "tests/platform/HtmlTestSupport.h"

namespace orv {
namespace {

using Results = std::vector<std::pair<std::string, std::string>>;

// The new-tuning form as the instruments page writes it, closing typo included.
const char* const kTuningForm = R"(<html><body><h2>New tuning</h2>
<form action=new_tuning>
<input type=hidden name=instrument value="ref:12">
<p>Notes:
<br><input size=32 maxlength="30" type=text name=new_tuning_notes value="E A D G B E" style="background-color:#eeeeee;color:#000080">
<p>Name:
<br><input size=32 maxlength=32 type=text name=new_tuning_name>
<p><input type=submit value="Create new tuning">
<p><a href=abort>CANCEL</a></p>
<form/>
</body></html>)";

// The account login form.
const char* const kLoginForm = R"(<html><body>
<form action="login_form"><table cellspacing=0 cellpadding=4 width=55%>
<tr bgcolor=#F0F0F0><td><font color=black>&nbsp;
<br>Nickname or email:<p><input type="text" name="id" value="anna" size=60 maxlength=80 />
<br>Password:<p><input type="password" name="pw" value="" size=60 maxlength=80 />
<p><input type=submit name=submit value="Login">
</font></td></tr></table></form>
</body></html>)";

class HtmlForms : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = test::MakeView(700, 500);
    view_->OnFormSubmit = [this](const HtmlFormSubmit& submit) { submitted_ = submit; };
  }

  // Submits are handed over on the next loop turn.
  HtmlFormSubmit Wait() {
    // Stops at the first submit and gives up after 20 turns, so a submit that does not come fails
    // the test instead of hanging it.
    for (int i = 0; i < 20 && !submitted_; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(submitted_.has_value());
    // EXPECT does not stop the test, so a missing submit is replaced by an empty one instead of
    // reading an empty optional.
    HtmlFormSubmit result = submitted_.value_or(HtmlFormSubmit{});
    // Without the reset a second Wait() would return the old submit at once.
    submitted_.reset();
    return result;
  }

  // Gives the first control of that name, so of several radio buttons sharing a name only one can
  // be reached this way. An unknown name gives null.
  QWidget* Control(const std::string& name) {
    for (const auto& control : view_->FormControls()) {
      if (control.name == name) return control.widget;
    }
    return nullptr;
  }

  // For pages with a single widget of type T. More than one fails the test but still returns the
  // first; none returns null.
  template <class T>
  T* Only() {
    auto found = view_->viewport()->findChildren<T*>();
    EXPECT_EQ(found.size(), 1);
    return found.empty() ? nullptr : found.front();
  }

  std::unique_ptr<HtmlView> view_;
  std::optional<HtmlFormSubmit> submitted_;
};

TEST_F(HtmlForms, NewTuningFormSubmitsOnClickAndOnEnter) {
  view_->LoadFromString(kTuningForm);
  auto* notes = qobject_cast<QLineEdit*>(Control("new_tuning_notes"));
  auto* name = qobject_cast<QLineEdit*>(Control("new_tuning_name"));
  ASSERT_TRUE(notes && name);
  EXPECT_EQ(notes->maxLength(), 30);
  EXPECT_EQ(notes->palette().color(QPalette::Base), QColor("#eeeeee"));
  EXPECT_EQ(notes->palette().color(QPalette::Text), QColor("#000080"));
  EXPECT_TRUE(notes->isVisible());
  EXPECT_GT(name->y(), notes->y());
  EXPECT_EQ(Control("instrument"), nullptr);  // hidden: no widget

  QTest::keyClicks(name, "Drop D");
  test::SaveOutput(test::Grab(*view_), "html_form_new_tuning.png");
  QTest::mouseClick(Only<QPushButton>(), Qt::LeftButton);
  HtmlFormSubmit submit = Wait();
  EXPECT_EQ(submit.action, "new_tuning");
  EXPECT_EQ(submit.method, "get");
  EXPECT_EQ(submit.target, "");
  EXPECT_EQ(submit.enctype, "application/x-www-form-urlencoded");
  // The hidden field is reported in its place in the document although it has no widget. The
  // submit button has no name and so adds no pair.
  EXPECT_EQ(submit.results, (Results{{"instrument", "ref:12"},
                                     {"new_tuning_notes", "E A D G B E"},
                                     {"new_tuning_name", "Drop D"}}));

  // Return in a text field submits without the button, with the same three fields.
  QTest::keyClick(notes, Qt::Key_Return);
  EXPECT_EQ(Wait().results.size(), 3u);
}

TEST_F(HtmlForms, LoginFormWithPassword) {
  view_->LoadFromString(kLoginForm);
  auto* id = qobject_cast<QLineEdit*>(Control("id"));
  auto* pw = qobject_cast<QLineEdit*>(Control("pw"));
  ASSERT_TRUE(id && pw);
  EXPECT_EQ(pw->echoMode(), QLineEdit::Password);
  EXPECT_EQ(id->maxLength(), 80);
  QTest::keyClicks(pw, "s3cret");
  test::SaveOutput(test::Grab(*view_), "html_form_login.png");

  // Enter presses no button, so the named submit button is missing from these results. The click
  // further down adds it as a third pair.
  QTest::keyClick(pw, Qt::Key_Enter);
  HtmlFormSubmit submit = Wait();
  EXPECT_EQ(submit.action, "login_form");
  EXPECT_EQ(submit.results, (Results{{"id", "anna"}, {"pw", "s3cret"}}));

  QTest::mouseClick(qobject_cast<QPushButton*>(Control("submit")), Qt::LeftButton);
  EXPECT_EQ(Wait().results, (Results{{"id", "anna"}, {"pw", "s3cret"}, {"submit", "Login"}}));
}

TEST_F(HtmlForms, ChoicesReportTheirValues) {
  view_->LoadFromString(R"(<html><body>
<form action=prefs method=post enctype="multipart/form-data" target=_self>
<input type=checkbox name=c1 value=yes checked> <input type=checkbox name=c2>
<input type=radio name=r value=a> <input type=radio name=r value=b checked>
<select name=s><option value=1>One<option selected>Two</option></select>
<textarea name=t rows=3 cols=20>Hello
there</textarea>
<input type=button name=b value=Act onclick="cmd:act">
<input type=submit>
</form></body></html>)");
  std::vector<std::pair<QWidget*, std::string>> objects;
  view_->OnObjectClick = [&](QWidget* control, const std::string& onclick) {
    objects.emplace_back(control, onclick);
  };

  // The page has two push buttons, so the submit button is picked by its caption, "Submit", which
  // the view supplies because the input has no value.
  auto submit_now = [&] {
    for (auto* button : view_->viewport()->findChildren<QPushButton*>()) {
      if (button->text() == "Submit") QTest::mouseClick(button, Qt::LeftButton);
    }
    return Wait();
  };
  HtmlFormSubmit submit = submit_now();
  EXPECT_EQ(submit.method, "post");
  EXPECT_EQ(submit.enctype, "multipart/form-data");
  EXPECT_EQ(submit.target, "_self");
  // The unchecked box, the unselected radio button and the plain button leave no pair. An option
  // without a value reports its text, here "Two".
  EXPECT_EQ(submit.results,
            (Results{{"c1", "yes"}, {"r", "b"}, {"s", "Two"}, {"t", "Hello\nthere"}}));

  auto radios = view_->viewport()->findChildren<QRadioButton*>();
  ASSERT_EQ(radios.size(), 2);
  // Clicks near the left edge, where the round mark is, since the widget's middle may lie beyond
  // its label.
  QTest::mouseClick(radios[0], Qt::LeftButton, {}, QPoint(5, radios[0]->height() / 2));
  EXPECT_FALSE(radios[1]->isChecked());
  auto* c1 = qobject_cast<QCheckBox*>(Control("c1"));
  auto* c2 = qobject_cast<QCheckBox*>(Control("c2"));
  c1->setChecked(false);
  c2->setChecked(true);
  qobject_cast<QComboBox*>(Control("s"))->setCurrentIndex(0);
  // A checked box without a value reports "on", and the first option reports its value "1", not
  // its text "One".
  EXPECT_EQ(submit_now().results,
            (Results{{"c2", "on"}, {"r", "a"}, {"s", "1"}, {"t", "Hello\nthere"}}));

  QTest::mouseClick(qobject_cast<QPushButton*>(Control("b")), Qt::LeftButton);
  // Turns the loop a few times in case the click is handed over later, as submits are.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(objects[0].first, Control("b"));
  EXPECT_EQ(objects[0].second, "cmd:act");
}

// The parser takes a form that stands between table rows out of the table;
// its fields still belong to it.
TEST_F(HtmlForms, FormBetweenTableRowsKeepsItsFields) {
  view_->LoadFromString(
      "<table><form action=rows><tr><td><input name=a value=1></td></tr>"
      "<tr><td><input type=submit name=go value=Go></td></tr></form></table>");
  QTest::mouseClick(qobject_cast<QPushButton*>(Control("go")), Qt::LeftButton);
  HtmlFormSubmit submit = Wait();
  EXPECT_EQ(submit.action, "rows");
  EXPECT_EQ(submit.results, (Results{{"a", "1"}, {"go", "Go"}}));
}

TEST_F(HtmlForms, ControlsFollowDocumentOrderAndGoWithTheNextLoad) {
  view_->LoadFromString(kLoginForm);
  const auto controls = view_->FormControls();
  ASSERT_EQ(controls.size(), 3u);
  EXPECT_EQ(controls[0].name, "id");
  EXPECT_EQ(controls[1].name, "pw");
  EXPECT_EQ(controls[1].type, "password");
  EXPECT_EQ(controls[2].name, "submit");
  // A QPointer turns null when its widget is destroyed, so the check below does not touch a dead
  // pointer.
  QPointer<QWidget> old = controls[0].widget;
  view_->LoadFromString("<p>No form</p>");
  EXPECT_TRUE(old.isNull());
  EXPECT_TRUE(view_->FormControls().empty());
}

}  // namespace
}  // namespace orv
