/*
 * Tests the course side of TOrvAdmin, from the course book to the running main window. A book's
 * XML goes in through CourseBook()->SetSource, BuildCourseList or Login turns it into course
 * nodes, and tabs, "about_" tags and page rendering then read titles from those nodes or from the
 * book. Other tests check the online busy counts, the notification of administrators below a
 * window and the dump of nested frames. The last one starts the real main form and drives its
 * messages, volume listeners and tab strip. The tests share process-wide state such as the
 * starting and closing flags, the data folder and the string tables, so set-up comes before any
 * administrator is made.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/MasterVolume.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/StringPages.h"
#include "platform/Dialogs.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/ModuleTypes.h"
#include "shell/Modules.h"
#include "shell/ShellAdmin.h"
#include "shell/Tabs.h"
#include "shell/admin/AppAdmin.h"
#include "shell/admin/OrvAppAdmin.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// A course administrator that counts its owner notifications.
class TCountingAdmin : public TOrvAppAdmin {
  Q_OBJECT
 public:
  using TOrvAppAdmin::TOrvAppAdmin;
  int notified = 0;
  // Runs inside the notification, after the count has gone up, so a test can change the widget
  // tree while the administrators are still being notified.
  std::function<void()> on_notify;
  void NotifyOwnerChanged() override {
    ++notified;
    if (on_notify) on_notify();
  }
};

// Gives each test a fresh data folder and a settings document inside it. The administrators are
// locals of the test bodies and borrow config_ as a raw pointer, which stays valid because the
// fixture outlives the body.
class OrvAdminCoursesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both flags are process-wide, so a value left by one test would carry over into the next.
    AppStartingFlag = true;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    // Must follow UseFreshDataFolder, because the path is built from DataFolder at this moment.
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
  }
  void TearDown() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
  }
  // The course book the program carries.
  static std::string ShippedBook() {
    TResources store({}, ORV_BIN_DIR);
    return store.GetText("all_courses.pxml");
  }

  std::unique_ptr<TOrvDataLocal> config_;
};

// Lists the tags in course order, so that one comparison checks content, order and count together.
std::vector<std::string> CourseCodes(const TOrvUserCourses& courses) {
  std::vector<std::string> codes;
  for (int i = 0; i < courses.Count(); ++i) codes.push_back(courses.GetCourse(i)->Tag());
  return codes;
}

TEST_F(OrvAdminCoursesTest, TheShippedBookOffersEveryCourseOfTheList) {
  TOrvAdmin admin(nullptr, config_.get());
  const std::string book = ShippedBook();
  ASSERT_FALSE(book.empty());
  ASSERT_TRUE(admin.CourseBook()->SetSource(book));
  admin.BuildCourseList();
  const TOrvUserCourses& courses = *admin.Courses();
  ASSERT_EQ(courses.Count(), static_cast<int>(ModuleList().size()));
  for (size_t i = 0; i < ModuleList().size(); ++i) {
    const TOrvModuleType type = ModuleList()[i];
    TOrvUserCourse* course = courses.GetCourse(static_cast<int>(i));
    EXPECT_EQ(course->Tag(), ModuleTypeToCode(type));
    EXPECT_EQ(course->GetTitle(), ModuleTypeToTitle(type));
    // The module tables hold numbers, not flags: a course counts as being in a version only above
    // 1, so a value of 1 must give false here.
    EXPECT_EQ(course->IsInVersion3(), ModuleInVersion3(type) > 1) << course->Tag();
    EXPECT_EQ(course->GetPathBool("orv2", false), ModuleInVersion2(type) > 1) << course->Tag();
  }
  // An index past the end gives null instead of failing; this also means that the module list has
  // at most nine entries.
  EXPECT_EQ(courses.GetCourse(9), nullptr);
  // Built again, the list is the same, not doubled.
  admin.BuildCourseList();
  EXPECT_EQ(courses.Count(), static_cast<int>(ModuleList().size()));
}

TEST_F(OrvAdminCoursesTest, LoginBuildsTheListThatTabsAndPagesUse) {
  std::string book;
  {
    TOrvAdmin admin(nullptr, config_.get());
    book = ShippedBook();
    ASSERT_TRUE(admin.CourseBook()->SetSource(book));
    // Login fills the course list and the trainers by itself, with no call to BuildCourseList or
    // FillTrainers, so the book's source has to be set before it.
    ASSERT_TRUE(admin.Login("anna"));
    EXPECT_EQ(admin.Courses()->Count(), static_cast<int>(ModuleList().size()));
    EXPECT_EQ(admin.Trainers()->Count(), 3);
    ASSERT_NE(admin.Courses(), nullptr);
    // Compares pointers: the search returns the node of the list itself, here the second one, not
    // a copy.
    EXPECT_EQ(admin.FindUserCourse("KVA"), admin.Courses()->GetCourse(1));
    EXPECT_EQ(admin.FindUserCourse("ZOMI"), nullptr);
    // Frames fill their "about_" placeholders from it.
    EXPECT_NE(ShellAdmin().ResolveAboutTag("about_bolu").find("open_tab=BOLU"), std::string::npos);
  }
  // The administrator is gone at the end of the block above, and the shell then answers with an
  // empty text.
  EXPECT_EQ(ShellAdmin().ResolveAboutTag("about_bolu"), "");

  // The book renders through the catalogue's page books: title and text.
  InitAppStrings(nullptr, nullptr, "", "en", 0);
  GlobalStrings.load()->AddTable(TXMLNode::CreateFromXml(book));
  EXPECT_EQ(GetPageTitleByName("all_courses", "KVA"), ModuleTypeToTitle(orvKVA));
  TPageLines lines;
  RenderPage("all_courses", "KVA", lines, {});
  std::string text;
  for (const TPageLine& line : lines) text += line.Text;
  EXPECT_NE(text.find("Speed drills for guitar players"), std::string::npos) << text;
  FreeAppStrings();
}

TEST_F(OrvAdminCoursesTest, ACourseWithoutAPageIsAbsent) {
  TOrvAdmin admin(nullptr, config_.get());
  // Four pages, two courses: KVA takes string 1 as its title, LUD has no title number, XYZ is
  // dropped although it has a title, and so is the page without an id.
  ASSERT_TRUE(admin.CourseBook()->SetSource(
      "<all_courses content=\"pages\"><pages>"
      "<page id=\"KVA\" t=\"1\"/><page id=\"LUD\"/><page id=\"XYZ\" t=\"2\"/><page t=\"1\"/>"
      "</pages><strings><eng><s1>Speed</s1><s2>Other</s2></eng></strings></all_courses>"));
  admin.BuildCourseList();
  EXPECT_EQ(CourseCodes(*admin.Courses()), (std::vector<std::string>{"KVA", "LUD"}));
  EXPECT_EQ(admin.Courses()->GetCourse(0)->GetTitle(), "Speed");
  EXPECT_EQ(admin.Courses()->GetCourse(1)->GetTitle(), "LUD") << "no title: the code";
  // A course tab is captioned with its course's title.
  TTabInfo tab("KVA");
  ASSERT_TRUE(admin.LinkTabInfo(&tab));
  EXPECT_EQ(tab.CourseNode, admin.Courses()->GetCourse(0));
  EXPECT_EQ(tab.GetCaption(), "Speed");

  admin.FillTrainers();
  // The second call must replace the entries, not append to them: the count stays 3 instead of
  // becoming 6.
  admin.FillTrainers();
  const TXMLNode* trainers = admin.Trainers();
  ASSERT_EQ(trainers->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    const TOrvModuleType type = std::array{orvSAR, orvTEJ, orvTEST}[i];
    EXPECT_EQ(trainers->GetChild(i)->Tag(), ModuleTypeToCode(type));
    EXPECT_EQ(trainers->GetChild(i)->GetPathText("title"), ModuleTypeToTitle(type));
  }
}

TEST_F(OrvAdminCoursesTest, AboutTagsGiveTheCourseInfoBlock) {
  InitAppStrings(nullptr, nullptr, "", "en", 0);  // fills the "{1}" places
  TOrvAdmin admin(nullptr, config_.get());
  const std::string about = admin.ResolveAboutTag("about_kva");
  // rfind with position 0 can match only at the start, so this checks that the block begins with
  // the version line.
  EXPECT_EQ(about.rfind("<p>Version: 3.0\n", 0), 0u) << about;
  EXPECT_NE(about.find("<p>Last opened: &ndash;\n"), std::string::npos) << about;
  EXPECT_NE(about.find("<p>Last sync: &ndash;\n"), std::string::npos) << about;
  // The link names the course as the course list does, never by its code.
  EXPECT_NE(about.find("<a href=\"orv:open_tab=KVA\">click here to open " +
                       ModuleTypeToTitle(orvKVA) + "</a>"),
            std::string::npos)
      << about;
  EXPECT_EQ(about.find("open KVA"), std::string::npos) << about;
  // At most ten characters of code, upper-cased; markup in a name stays text.
  EXPECT_NE(admin.ResolveAboutTag("about_abcdefghijklm").find("open_tab=ABCDEFGHIJ\""),
            std::string::npos);
  // The code is upper-cased and then shown escaped, so "<b>&" comes out as "&lt;B&gt;&amp;".
  const std::string odd = admin.ResolveAboutTag("about_<b>&");
  EXPECT_EQ(odd.find("<B>"), std::string::npos) << odd;
  EXPECT_NE(odd.find("&lt;B&gt;&amp;"), std::string::npos) << odd;
  // A tag without the "about_" prefix gives a single space, not an empty text.
  EXPECT_EQ(admin.ResolveAboutTag("course_kva"), " ");
  // With a user, a stored opening time shows as a relative day.
  ASSERT_TRUE(admin.Login("unreg"));
  // Converts milliseconds since 1970 to days since 30 December 1899, which is 25569 days earlier.
  // For example, 43200000 ms is 0.5 days and gives 25569.5, noon on 1 January 1970 in UTC.
  admin.SetTimestamp("KVA", QDateTime::currentDateTime().toMSecsSinceEpoch() / 86400000.0 + 25569);
  const std::string opened = admin.ResolveAboutTag("about_kva");
  EXPECT_NE(opened.find("<p>Last opened: today\n"), std::string::npos) << opened;
  EXPECT_EQ(opened.find("Last opened: &ndash;"), std::string::npos) << opened;
  EXPECT_NE(opened.find("<p>Last sync: &ndash;\n"), std::string::npos) << opened;
  EXPECT_EQ(admin.GetFolderHash(), GetMachineId());
  FreeAppStrings();
}

TEST_F(OrvAdminCoursesTest, OnlineCallsRaiseAndLowerBothCounts) {
  TOrvAdmin admin(nullptr, config_.get());
  // Lowering at zero returns false and must not take the count to -1, or the next call would only
  // bring it back to 0.
  EXPECT_FALSE(admin.SetOnlineBusy(-1));
  EXPECT_EQ(admin.OnlineBusyCount(), 0);

  admin.BeginOnlineCall();
  EXPECT_TRUE(admin.IsAdminBusy());
  EXPECT_TRUE(admin.IsSyncRunning());
  EXPECT_EQ(admin.OnlineBusyCount(), 1);
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  // A nested raise and lower moves the count from 1 to 2 and back; both return true because the
  // outer call is still open.
  EXPECT_TRUE(admin.SetOnlineBusy(+1));
  EXPECT_TRUE(admin.SetOnlineBusy(-1));
  admin.EndOnlineCall();
  EXPECT_FALSE(admin.IsAdminBusy());
  EXPECT_FALSE(admin.IsSyncRunning());
  EXPECT_EQ(admin.OnlineBusyCount(), 0);
  // Qt keeps override cursors on a stack for the whole application, so one left behind would stay
  // after the call.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(OrvAdminCoursesTest, NotificationsReachEveryCourseAdministratorBelowTheWindow) {
  QWidget form;
  auto* page = new QWidget(&form);
  auto* inner = new QWidget(page);
  auto* first = TAppAdmin::MakeAdmin<TCountingAdmin>(page);
  auto* second = TAppAdmin::MakeAdmin<TCountingAdmin>(inner);
  // An administrator of the base class sits below the same window, so the walk also meets one that
  // is not a course administrator.
  auto* plain = TAppAdmin::MakeAdmin<TAppAdmin>(inner);
  (void)plain;
  // The first one's page closes the other page while being notified.
  first->on_notify = [inner] { delete inner; };
  TOrvAdmin admin(&form, config_.get());
  // The first administrator's hook deletes inner during this call, so the walk has to cope with
  // widgets that vanish midway. From here on, second must not be read.
  admin.NotifyCourseAdmins();
  EXPECT_EQ(first->notified, 1);
  // The hook has to go before the next round: inner is already deleted, and running it again would
  // delete it twice.
  first->on_notify = nullptr;
  auto* third = TAppAdmin::MakeAdmin<TCountingAdmin>(new QWidget(page));
  // Reaches third, which was made after the first round, so the receivers are looked up anew for
  // each call.
  admin.RelayAdminNotify();
  EXPECT_EQ(first->notified, 2);
  EXPECT_EQ(third->notified, 1);
  (void)second;
}

TEST_F(OrvAdminCoursesTest, ComponentTreeListsTheFramesWithTheirNesting) {
  ScopedAnsweringDialogs dialogs;
  QWidget form;
  auto* panel = new QWidget(&form);
  auto* outer = MakeFrame<TOrvFrame>(panel);
  outer->setObjectName("outer");
  auto* inner = MakeFrame<TOrvFrame>(outer);
  inner->setObjectName("inner");
  // A Qt child counts as visible only when its ancestors are shown too, so the form is shown as
  // well as outer.
  form.show();
  outer->show();
  inner->hide();
  TOrvAdmin admin(&form, config_.get());
  const std::string text = admin.DumpComponentTree();
  // Each frame level indents by three spaces. The plain panel between form and outer gets no line
  // and adds no indent, and "Yes" follows only the frame that is showing.
  EXPECT_EQ(text, "   outer [" + FrameClassName(outer) + "] Yes\n      inner [" +
                      FrameClassName(inner) + "]\n");
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].text, text);
}

TEST_F(OrvAdminCoursesTest, TheMainWindowRelaysItsMessagesAndVolumeListeners) {
  auto form = std::make_unique<Tfm_orv>();
  form->show();
  // The timer is stopped and fired by hand, so the start-up steps run in order without waiting for
  // the event loop. OrvAdmin is expected to exist after these ten ticks.
  form->Timer1->SetEnabled(false);
  for (int i = 0; i < 10; ++i) form->Timer1->Fire();
  ASSERT_NE(OrvAdmin, nullptr);
  auto* admin = TAppAdmin::MakeAdmin<TCountingAdmin>(new QWidget(form.get()));
  form->WMUser(1103, 1559);
  form->WMUser(1103, 1560);
  form->WMUser(1105, 1560);
  // Three messages went in but only two notifications came out, so not every message and parameter
  // pair is relayed.
  EXPECT_EQ(admin->notified, 2);

  ASSERT_TRUE(MasterVolumeButton);
  int calls = 0;
  OrvAdmin->AddVolumeListener("course", [&calls](QObject*) { ++calls; });
  MasterVolumeButton->NotifyListeners();
  EXPECT_EQ(calls, 1);
  // A null listener under the same name removes the earlier one. That one holds a reference to the
  // local calls, which is destroyed before the form.
  OrvAdmin->AddVolumeListener("course", nullptr);
  MasterVolumeButton->NotifyListeners();
  EXPECT_EQ(calls, 1);

  // While online, the tab strip takes no clicks.
  ASSERT_NE(OrvTabs, nullptr);
  OrvAdmin->BeginOnlineCall();
  EXPECT_FALSE(OrvTabs->TabControl()->isEnabled());
  OrvAdmin->EndOnlineCall();
  EXPECT_TRUE(OrvTabs->TabControl()->isEnabled());

  // Lowering at 0 stays at 0 and shows the first tab's module again.
  TOrvModule* home = OrvAdmin->GetModuleOfTab(0);
  ASSERT_NE(home, nullptr);
  // Hidden first, so that the visibility check below can pass only if the refused lowering shows
  // the module again.
  home->hide();
  EXPECT_FALSE(OrvAdmin->SetOnlineBusy(-1));
  EXPECT_EQ(OrvAdmin->OnlineBusyCount(), 0);
  EXPECT_TRUE(home->isVisible());
}

}  // namespace
}  // namespace orv

#include "orv_admin_courses_test.moc"
