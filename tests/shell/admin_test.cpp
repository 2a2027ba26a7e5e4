/*
 * Drives the course administrator and the product administrator built on it: documents and delayed
 * saves, timers, page assembly, links, navigation, layout and instruments. Small subclasses record
 * or replace virtual calls, and the results are read from public fields, saved files and the page
 * source. A manual clock moves the deadlines, while the Qt timers and the event loop run in real
 * time, so a test can let ticks happen without any deadline passing. Views, books and catalogues
 * are set up before the step that looks for them, and owners are declared before their
 * administrators so that they outlive them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <memory>

#include "drawing/Painter.h"
#include "foundation/AppStrings.h"
#include "foundation/Clock.h"
#include "foundation/DebugLog.h"
#include "foundation/Files.h"
#include "foundation/Resources.h"
#include "foundation/StringPages.h"
#include "foundation/TextEscapes.h"
#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "platform/WidgetAlign.h"
#include "platform/html/HtmlView.h"
#include "shell/ButtonCss.h"
#include "shell/Frame.h"
#include "shell/Modules.h"
#include "shell/PageImages.h"
#include "shell/admin/AppAdmin.h"
#include "shell/admin/AppNavigation.h"
#include "shell/admin/BookPages.h"
#include "shell/admin/OrvAppAdmin.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/FakeShellAdmin.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Recorders.h"

namespace orv::test {

// A manual clock installed for the life of a scope.
class ClockScope {
 public:
  // The clock is installed by address, so the scope has to outlive whatever reads it. Declared
  // before the administrator, it is destroyed after it, and a save made in the administrator's
  // destructor still sees this clock.
  ClockScope() { SetClock(&clock); }
  // Puts back no clock rather than the one before, so these scopes must not be nested: the end of
  // an inner one would also take the outer one's clock away.
  ~ClockScope() { SetClock(nullptr); }
  ClockScope(const ClockScope&) = delete;
  ClockScope& operator=(const ClockScope&) = delete;
  ManualClock clock;
};

// Names that make course codes.
class TAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
};
class TxAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
};
class TAB : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
};
class TkvaAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
};

// An administrator that records what reaches its slots.
class TRecAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
  // The arguments of each UpdatePage call, noted before the base handles it. Tests clear the list
  // first where setting up may already have added entries.
  std::vector<std::pair<int64_t, int64_t>> updates;
  // Codes are noted even when the base then refuses them, so a code in this list does not mean
  // that the link was handled.
  std::vector<int64_t> notified;
  std::vector<std::string> viewer_texts;
  std::vector<std::string> page;  // lines of BuildPage
  int attached = 0;

  void UpdatePage(int64_t a, int64_t b) override {
    updates.emplace_back(a, b);
    TAppAdmin::UpdatePage(a, b);
  }
  bool Notify(int64_t code, int64_t a, int64_t b) override {
    notified.push_back(code);
    return TAppAdmin::Notify(code, a, b);
  }
  // Does not call the base: the text is only kept, so a test can check which anchor a link passes
  // on without having a view.
  void LoadViewerText(const std::string& text) override { viewer_texts.push_back(text); }
  // Ignores the page path and gives the same lines for each one, so a test makes a page new by
  // changing the list. Declaring this overload hides the inherited one, which the using line at
  // the end of the class makes visible again.
  void BuildPage(const std::string&, std::vector<std::string>& lines) override {
    lines.insert(lines.end(), page.begin(), page.end());
  }
  // Counts the loads into the view. An unchanged count after ShowPage shows that the page was
  // recognised as the one already there.
  void AttachViewer(HtmlView* viewer, const std::string& html) override {
    ++attached;
    TAppAdmin::AttachViewer(viewer, html);
  }
  // The base has to run first, since it makes the Navigation whose root the items are added to.
  // Only lesson1 lies a level deeper, under lessons, which gives the tests a parent to go back to.
  void CreateNavigation() override {
    TAppAdmin::CreateNavigation();
    TNavigationNode* lessons = Navigation->Root->AddItem("lessons", "", "Lessons", "*");
    lessons->AddItem("lesson1", "", "Lesson 1", "One|Two");
    Navigation->Root->AddItem("languages", "", "Languages", "");
    Navigation->Root->AddItem("welcome", "", "Welcome", "");
  }
  using TAppAdmin::TFrameAdmin::BuildPage;
};

// A product administrator with a chosen screen width and its own data file.
class TTestOrvAdmin : public TOrvAppAdmin {
  Q_OBJECT
 public:
  using TOrvAppAdmin::TOrvAppAdmin;
  // Width reported in place of the desktop's. The page widths expected below, 880 and 480,
  // therefore do not depend on the machine running the tests.
  int screen = 1600;

 protected:
  int ScreenWidth() override { return screen; }
};

// MakeAdmin returns a raw pointer, which the unique_ptr takes over and deletes. Tests with a
// module frame as owner call MakeAdmin directly instead and delete nothing but release the frame.
template <class T>
std::unique_ptr<T> Make(QObject* owner = nullptr) {
  return std::unique_ptr<T>(TAppAdmin::MakeAdmin<T>(owner));
}

std::string ReadFile(const std::string& name) {
  QFile file(QString::fromStdString(name));
  // A missing file reads as empty text, so a check that a value is not yet saved also holds when
  // no file has been written at all.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll().toStdString();
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// ---- data, options and run state ----

TEST(AppAdminData, BareAdministratorKeepsTwoDocumentsInMemory) {
  auto admin = Make<TAppAdmin>();
  EXPECT_EQ(admin->State, kAdminCreated);
  ASSERT_NE(admin->LocalData, nullptr);
  ASSERT_NE(admin->SyncData, nullptr);
  EXPECT_EQ(admin->LocalData->Tag(), "app_data_local");
  EXPECT_EQ(admin->SyncData->Tag(), "app_data_sync");
  // Nothing has been set yet, so 60 is the value given for a missing option.
  EXPECT_EQ(admin->GetMetronome(), 60);
  EXPECT_FALSE(admin->GetScreenOn());
  admin->SetMetronome(80);
  EXPECT_EQ(admin->GetMetronome(), 80);
  EXPECT_TRUE(admin->LocalData->FileName.empty());
  admin->AutoSave(true);  // nothing to write to
  EXPECT_TRUE(admin->LocalData->FileName.empty());
}

TEST(AppAdminData, CourseCodeComesFromTheClassName) {
  // The code is the class name without its leading T and its ending Admin, in lower case, with
  // _course added: TkvaAdmin gives kva_course. TAdmin would have nothing left and keeps admin, and
  // TAB, which has no such ending, gives ab_course.
  EXPECT_EQ(Make<TAdmin>()->GetCourseCode(), "admin_course");
  EXPECT_EQ(Make<TxAdmin>()->GetCourseCode(), "x_course");
  EXPECT_EQ(Make<TAB>()->GetCourseCode(), "ab_course");
  auto kva = Make<TkvaAdmin>();
  EXPECT_EQ(kva->GetCourseCode(), "kva_course");
  EXPECT_EQ(kva->GetCourseCodeUpper(), "KVA");
}

TEST(AppAdminData, TimerStatesAndToggles) {
  QWidget owner;
  auto admin = Make<TAppAdmin>(&owner);
  admin->StartTimer(100);
  QTimer* timer = admin->Timer;
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(timer->parent(), &owner);
  // Starting again changes the interval of the timer already there. A second timer would double
  // the ticks.
  admin->StartTimer(250);
  EXPECT_EQ(admin->Timer, timer);
  EXPECT_EQ(timer->interval(), 250);

  // Stop answers false here, where the administrator was never started, and again below, where it
  // is paused.
  EXPECT_FALSE(admin->Stop());
  // Resume does not start an administrator that was not paused; that takes Start.
  admin->Resume();
  EXPECT_EQ(admin->State, kAdminStopped);
  EXPECT_TRUE(admin->Start());
  EXPECT_TRUE(admin->IsRunning());
  admin->Pause();
  EXPECT_FALSE(admin->Stop());
  admin->Pause();
  admin->Resume();
  EXPECT_TRUE(admin->IsRunning());

  // Any value that counts as on toggles to 0, so 2 becomes 0 and not 1. An empty value counts as
  // off and becomes 1.
  admin->SetOption("t", "2");
  admin->ToggleOption("t");
  EXPECT_EQ(admin->GetOption("t"), "0");
  admin->SetOption("t", "");
  admin->ToggleOption("t");
  EXPECT_EQ(admin->GetOption("t"), "1");
  admin->ToggleMidiSync();
  admin->ToggleMidiSync();
  EXPECT_EQ(admin->GetMidiSync(), 0);
}

// An administrator that counts its panel refreshes and the timed actions run.
class TTickAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
  int refreshes = 0;
  std::vector<std::string> ran;
  // Replaces the refresh by a count, so the test needs no panels.
  void CallRefreshPanels() override { ++refreshes; }
  // Keeps the name of the action instead of carrying it out; the order of the names is the order
  // in which the ticks ran them.
  void ExecuteTimedAction(TTimerAction* action) override { ran.push_back(action->Tag()); }
  // Puts the action straight at the end of the queue. The due time is an absolute tick of the
  // installed clock, not a delay.
  void Queue(const std::string& name, int64_t due) {
    TimedActions.push_back(std::make_unique<TTimerAction>(name));
    TimedActions.back()->DueTick = due;
  }
};

TEST(AppAdminData, TicksRunOneDueActionAndRefreshThePanelsEveryFiveSeconds) {
  ClockScope scope;
  auto admin = Make<TTickAdmin>();
  const int64_t now = GetTickCount64();
  admin->Queue("first", now);
  admin->Queue("second", now);
  admin->Queue("later", now + 100);
  admin->TimerTick(nullptr);
  EXPECT_EQ(admin->ran, (std::vector<std::string>{"first"}));
  // Two ticks but one more action: the second tick finds only "later", due at now + 100, and
  // leaves it waiting.
  admin->TimerTick(nullptr);
  admin->TimerTick(nullptr);
  EXPECT_EQ(admin->ran, (std::vector<std::string>{"first", "second"}));
  // The clock now stands exactly at the due tick, which is enough for the action to run.
  scope.clock.Advance(100);
  admin->TimerTick(nullptr);
  EXPECT_EQ(admin->ran.back(), "later");
  EXPECT_TRUE(admin->TimedActions.empty());

  admin->Queue("keep", now);
  admin->Queue("drop", now);
  // The predicate picks what to remove. Both actions are already due, but no tick comes between,
  // so neither runs.
  admin->RemoveTimedActions([](TTimerAction* action) { return action->Tag() == "drop"; });
  ASSERT_EQ(admin->TimedActions.size(), 1u);
  EXPECT_EQ(admin->TimedActions[0]->Tag(), "keep");
  // Without a predicate the whole queue is emptied.
  admin->RemoveTimedActions(nullptr);
  EXPECT_TRUE(admin->TimedActions.empty());

  // First pass the deadline set on the earlier ticks and reach a refresh.
  scope.clock.SetTick(int64_t{1} << 50);
  admin->TimerTick(nullptr);
  admin->TimerTick(nullptr);
  ASSERT_GE(admin->refreshes, 1);
  admin->refreshes = 0;
  admin->TimerTick(nullptr);  // sets the next deadline
  // The clock stood still during the ticks above, so the deadline lies 5000 ms from here whichever
  // of them set it: 4999 is too early and one more reaches it.
  scope.clock.Advance(4999);
  admin->TimerTick(nullptr);
  EXPECT_EQ(admin->refreshes, 0);
  scope.clock.Advance(1);
  admin->TimerTick(nullptr);
  EXPECT_EQ(admin->refreshes, 1);
}

TEST(AppAdminData, ChangesAreSavedOnce1300msAfterTheLast) {
  ClockScope scope;
  auto admin = Make<TTestOrvAdmin>();
  const std::string file = admin->LocalData->FileName;
  ASSERT_TRUE(Contains(file, "/courses/ttest.cfg")) << file;
  // The administrator has already read the file, so removing it does not empty the document. It
  // only makes sure that what is read below was written by this test.
  QFile::remove(QString::fromStdString(file));
  // Values no earlier run wrote: the document read what a run before left.
  static int run = 0;
  const std::string one = "one" + std::to_string(++run);
  const std::string two = "two" + std::to_string(run);
  admin->SetOption("first", one);
  scope.clock.Advance(1000);
  // Each change starts the wait anew. The first, at 0, would be saved at 1300; this one, at 1000,
  // moves that to 2300. The tick at 2299 therefore writes nothing and the one at 2300 writes both
  // values.
  admin->SetOption("second", two);
  scope.clock.Advance(1299);
  admin->TimerTick(nullptr);
  EXPECT_FALSE(Contains(ReadFile(file), two));
  scope.clock.Advance(1);
  admin->TimerTick(nullptr);
  const std::string saved = ReadFile(file);
  EXPECT_TRUE(Contains(saved, one) && Contains(saved, two)) << saved;
  // Zero means that no save is waiting.
  EXPECT_EQ(admin->SaveDueTick, 0);
}

// The timer keeps its pace only while a tick has work. A delayed save keeps
// it going until it is written; then it stops when there is no panel to
// refresh, or sleeps until the next refresh. A change or input from the
// learner brings it back to its pace.
TEST(AppAdminData, TheTimerKeepsItsPaceOnlyWhileATickHasWork) {
  ClockScope scope;
  QWidget owner;
  auto admin = Make<TTestOrvAdmin>(&owner);
  // Whether the timer stops or sleeps depends on there being a panel to refresh, so the first half
  // needs this to be null.
  ASSERT_EQ(admin->PaintBox, nullptr);
  admin->StartTimer(10);
  EXPECT_TRUE(admin->IsTimerAtPace());
  // The timer runs in real time while the clock stands still. Its ticks find no work, and it stops
  // itself.
  QTRY_VERIFY_WITH_TIMEOUT(!admin->Timer->isActive(), 5000);

  admin->SetOption("paced", "1");
  EXPECT_TRUE(admin->IsTimerAtPace());
  // Long enough for several ticks of 10 ms, yet the clock has not moved, so the save does not
  // become due however many ticks arrive.
  QTest::qWait(60);
  EXPECT_TRUE(admin->IsTimerAtPace()) << "the change is not saved yet";
  // One more than the 1300 ms delay, so the next tick writes the change and the timer has no work
  // left.
  scope.clock.Advance(1301);
  QTRY_VERIFY_WITH_TIMEOUT(!admin->Timer->isActive(), 5000);
  EXPECT_TRUE(Contains(ReadFile(admin->LocalData->FileName), "paced"));

  // The key goes to the owner widget, not to the administrator, which notices the input of its
  // owner and wakes the timer.
  QTest::keyClick(&owner, Qt::Key_A);
  EXPECT_TRUE(admin->IsTimerAtPace());
  QTRY_VERIFY_WITH_TIMEOUT(!admin->Timer->isActive(), 5000);

  TPaintBox box(&owner);
  admin->PaintBox = &box;
  // Assigning the field does not start the stopped timer, so it is woken by hand. It then finds a
  // panel and changes to a long interval instead of stopping.
  admin->WakeTimer();
  QTRY_VERIFY_WITH_TIMEOUT(!admin->IsTimerAtPace(), 5000);
  EXPECT_TRUE(admin->Timer->isActive()) << "it waits for the panel refresh";
  // Longer than the pace of 10 and at most the five seconds between refreshes: the timer sleeps
  // for what is left until the next one.
  EXPECT_GT(admin->Timer->interval(), 10);
  EXPECT_LE(admin->Timer->interval(), 5000);
  // The box is declared after the administrator and so is destroyed before it; the pointer has to
  // be cleared while the box still exists.
  admin->PaintBox = nullptr;
}

// A save that fails waits for the program's retry: the course's timer does
// not tick for it, and the retry writes the change once there is room.
TEST(AppAdminData, AFailingSaveLetsTheTimerRest) {
  ClockScope scope;
  QWidget owner;
  auto admin = Make<TTestOrvAdmin>(&owner);
  const std::string file = admin->LocalData->FileName;
  QFile::remove(QString::fromStdString(file));
  admin->StartTimer(10);
  // Waits until the timer is at rest, so that the change below is what brings it back to its pace.
  QTRY_VERIFY_WITH_TIMEOUT(!admin->Timer->isActive(), 5000);
  {
    // While this scope lasts the document does not fit into its file and the due save fails. It
    // must end before the retry below can succeed.
    test::FileSizeLimit full(16);
    admin->SetOption("kept", "1");
    EXPECT_TRUE(admin->IsTimerAtPace());
    scope.clock.Advance(1301);
    QTRY_VERIFY_WITH_TIMEOUT(admin->LocalData->SaveFailing(), 5000);
    // The change is still marked as unsaved, yet it is no work for this timer. Otherwise the timer
    // would keep ticking for as long as the disk is full.
    EXPECT_NE(admin->LocalData->PendingSave, 0);
    EXPECT_FALSE(admin->HasTimedWork());
    QTRY_VERIFY_WITH_TIMEOUT(!admin->Timer->isActive(), 5000);
  }
  EXPECT_FALSE(Contains(ReadFile(file), "kept"));
  // The retry has a waiting time of its own, so the clock is moved on before the due saves are
  // tried.
  scope.clock.Advance(1001);
  RetryDueSaves();
  EXPECT_TRUE(Contains(ReadFile(file), "kept"));
  EXPECT_FALSE(admin->LocalData->SaveFailing());
}

TEST(AppAdminData, ChangeJustBeforeClosingIsKeptAcrossARestart) {
  ClockScope scope;
  std::string file;
  {
    auto admin = Make<TTestOrvAdmin>();
    file = admin->LocalData->FileName;
    admin->SetOption("late", "kept");
    admin->SetRating("rating", 4);
    // 100 ms is short of the 1300 ms delay and no tick follows, so it is the destructor at the end
    // of the block that has to write the change.
    scope.clock.Advance(100);
  }
  EXPECT_TRUE(Contains(ReadFile(file), "kept"));
  // The same class name gives the same course code and so the same file, which makes this a
  // restart of the course.
  auto again = Make<TTestOrvAdmin>();
  EXPECT_EQ(again->GetOption("late"), "kept");
  EXPECT_EQ(again->GetRating("rating"), 4);
  // Storing a rating also writes the time of it into a utc attribute of its node.
  EXPECT_EQ(again->GetRatingsNode()->FindPath("rating")->GetAttr("utc").size(), 19u);
}

// Asking where a course keeps its documents or its temporary files makes no
// folder; the first write makes it.
TEST(AppAdminData, FolderNamesMakeNoFolderTheFirstWriteDoes) {
  ClockScope scope;
  static int run = 0;
  std::string file;
  std::string late;
  {
    auto admin = Make<TTestOrvAdmin>();
    file = admin->LocalData->FileName;
    const QString courses = QString::fromStdString(ExtractFilePathW(file));
    const QString temp = QString::fromStdString(admin->GetTempFolder());
    // Making the administrator may already have made these folders, so they are removed before the
    // questions are asked.
    QDir(courses).removeRecursively();
    QDir(temp).removeRecursively();
    // Despite its name the method answers a file path: the argument sync becomes the extension,
    // giving ttest.sync inside the courses folder.
    EXPECT_EQ(admin->GetCourseDataFolder("sync"), courses.toStdString() + "ttest.sync");
    EXPECT_EQ(admin->GetTempFolder(), admin->GetDataFolder() + "temp/");
    EXPECT_FALSE(QDir(courses).exists());
    EXPECT_FALSE(QDir(temp).exists());

    // This writes a file into the temporary folder, so it has to make that folder first.
    admin->ClearDebugLog();
    EXPECT_TRUE(QFile::exists(temp + "debug_log.txt"));
    // A value no earlier run wrote: the document read what a run before left.
    late = "kept" + std::to_string(++run);
    // The courses folder is still missing here. The save in the destructor has to make it again.
    admin->SetOption("late", late);
  }
  EXPECT_TRUE(Contains(ReadFile(file), late));
}

TEST(AppAdminData, AdministratorsAreFoundFromNodesAndControls) {
  QWidget owner;
  QWidget child(&owner);
  auto admin = Make<TAppAdmin>(&owner);
  // A control need not be the owner itself: the search goes up from the child to the widget that
  // has an administrator.
  EXPECT_EQ(TAppAdmin::AdminOfControl(&child), admin.get());
  // A node belongs to the administrator whose document holds it, however deep it lies. The loose
  // node below is in no document and so has none.
  EXPECT_EQ(TAppAdmin::AdminOfNode(admin->GetOptions()->FindPath("a>b")), admin.get());
  TXMLNode loose;
  EXPECT_EQ(TAppAdmin::AdminOfNode(&loose), nullptr);
}

// ---- template pass and page assembly ----

TEST(AppAdminPages, TemplatePassOverLines) {
  auto admin = Make<TAppAdmin>();
  std::string condition = "0";
  admin->OnResolveTag = [&condition](const std::string& tag, std::string& text) {
    // An if line is passed with its opening bracket and its condition, a calc tag as its bare
    // name. The condition is held by reference, so changing it between two passes changes the
    // answer.
    if (tag.rfind("<if ", 0) == 0)
      text = condition;
    else if (tag == "same")
      text = "<calc same>";
    else if (tag == "a" || tag == "b")
      text = "[" + tag + "]";
  };
  const std::vector<std::string> block = {"<if xy>", "1", "2", "3", "</if>"};
  std::vector<std::string> lines = block;
  admin->PreprocessPage(lines);
  // Lines of a refused block are emptied but not taken out: five lines stay five, the if line and
  // its end included.
  EXPECT_EQ(lines, std::vector<std::string>(5, ""));
  condition = "1";
  lines = block;
  admin->PreprocessPage(lines);
  // An accepted block stays as it was, with its if and end lines still in place.
  EXPECT_EQ(lines, block);

  // The text given for "same" is its own tag again. The pass has to go on behind what it put in;
  // looking at the result again would never come to an end.
  lines = {"x <calc a> y <calc b> z", "<calc same>!"};
  admin->PreprocessPage(lines);
  EXPECT_EQ(lines[0], "x [a] y [b] z");
  EXPECT_EQ(lines[1], "<calc same>!");
}

TEST(AppAdminPages, FirstBeforeALanguageIsChosenCutsTheRest) {
  CatalogueScope catalogue;
  RegisterTranslations("[[Group]]", "Words");
  RegisterTranslations("Language", PackTranslation("deu", "Sprache") +
                                       PackTranslation("spa", "Idioma") +
                                       PackTranslation("por", "Idioma"));
  FakeShellAdmin shell_admin;
  shell_admin.language_chosen = false;
  // Five languages give three words: Spanish and Portuguese share Idioma, and Korean has no text
  // registered here, so it falls back to Language, which is already there.
  shell_admin.languages = {"eng", "deu", "spa", "por", "kor"};
  shell_admin.language_list = "<ul>langs</ul>";
  auto admin = Make<TAppAdmin>();
  std::vector<std::string> lines = {"<p>head</p>", "before <calc first> after", "<p>more</p>"};
  admin->PreprocessPage(lines);
  // The choice takes the place of its line; the rest of the page waits. Its
  // heading names it in every language offered, each word once; a language
  // without the word reads the English one.
  const std::string word = "<span style=\"display: inline-block\">";
  // The text before and after the tag on its own line goes too, and the line behind it is emptied,
  // not removed.
  EXPECT_EQ(lines, (std::vector<std::string>{"<p>head</p>",
                                             "<p style=\"margin-top: 0; font-size: 100%\"><b>" +
                                                 word + "Language</span> &middot; " + word +
                                                 "Sprache</span> &middot; " + word +
                                                 "Idioma</span></b><ul>langs</ul>",
                                             ""}));
  // At a large text size the heading shrinks towards the default size, so
  // that the languages stand near; never below three fifths of the text.
  const struct {
    int text_size;
    const char* percent;
  } sizes[] = {{8, "100%"}, {12, "100%"}, {16, "75%"}, {20, "60%"}, {32, "60%"}};
  // The percentage is 12 divided by the text size, kept between 60 and 100: 12/16 gives 75 and
  // 12/20 gives 60. For 32 it would be 37.5 and is raised to 60; for 8 it would be 150 and is cut
  // to 100.
  for (const auto& size : sizes) {
    shell_admin.font_size = size.text_size;
    lines = {"<calc first>"};
    admin->PreprocessPage(lines);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with(std::string("<p style=\"margin-top: 0; font-size: ") +
                                     size.percent + "\"><b>"))
        << size.text_size << ": " << lines[0];
  }
  // Once a language is chosen the tag turns into a short mark and the lines after it are kept.
  shell_admin.language_chosen = true;
  lines = {"<calc first>", "<p>more</p>"};
  admin->PreprocessPage(lines);
  EXPECT_EQ(lines, (std::vector<std::string>{"<ok>", "<p>more</p>"}));
}

TEST(AppAdminPages, TheCourseBookIsLoadedByCodeAndCheckedFromTheLastPage) {
  CatalogueScope catalogue;
  // The course's book as the catalogue holds it once loaded from its file.
  catalogue.strings->AddTable(TXMLNode::CreateFromXml(
      "<kva_course content=\"pages\" filename=\"resources:kva/kva_course.pxml\"><pages>"
      "<a o=\"D\"/><b o=\"invalid\"/><c/><d o=\"TD\"/><e o=\"D invalid\"/></pages>"
      "</kva_course>"));
  // The book has to be in the catalogue before this line, since making the administrator looks it
  // up by the code kva_course and checks its pages.
  auto admin = Make<TkvaAdmin>();
  TXMLNode* book = FindPageBook("kva_course");
  ASSERT_NE(book, nullptr);
  TXMLNode* pages = book->FindNode("pages", false);
  std::string left;
  for (int i = 0; i < pages->Count(); ++i) left += pages->GetChild(i)->Tag();
  // The two pages with the word invalid are gone, whether or not they also carry D.
  EXPECT_EQ(left, "acd");
  // Pages without "D" are counted, an invalid one before it goes.
  EXPECT_EQ(pages->GetAttr("count"), "2");
  // Loading again drops the loaded copy and reads the file anew (this test
  // has no resource files).
  admin->NotifyOwnerChanged();
  EXPECT_EQ(FindPageBook("kva_course"), nullptr);
  // The name is entered in the list of loaded files even though the book is not there.
  EXPECT_NE(catalogue.strings->FLoadedFiles.find("[resources:kva/kva_course.pxml]"),
            std::string::npos);
}

TEST(AppAdminPages, OnlyAChangedPageIsLoadedAgain) {
  QWidget owner;
  owner.resize(400, 300);
  auto* view = new HtmlView(&owner);
  auto admin = Make<TRecAdmin>(&owner);
  // The administrator finds the view among the children of its owner, so the view has to be made
  // first.
  EXPECT_EQ(admin->HtmlViewer, view);
  admin->page = {"<p>one</p>"};
  admin->ShowPage(nullptr, "home");
  const int loads = admin->attached;
  EXPECT_TRUE(Contains(view->DocumentSource(), "<p>one</p>"));
  // What follows the # is only an anchor. The lines are the same as before, so the page is not
  // loaded again.
  admin->ShowPage(nullptr, "home#below");
  EXPECT_EQ(admin->attached, loads);
  admin->page = {"<p>two</p>"};
  admin->ShowPage(nullptr, "home");
  EXPECT_EQ(admin->attached, loads + 1);
  EXPECT_TRUE(Contains(view->DocumentSource(), "<p>two</p>"));

  // A long page: the anchor is shown only when the page is loaded anew.
  owner.show();
  (void)QTest::qWaitForWindowExposed(&owner);
  admin->page.clear();
  for (int i = 0; i < 100; ++i) admin->page.push_back("<p>line " + std::to_string(i) + "</p>");
  admin->page.push_back("<p><a name=\"end\">end</a></p>");
  admin->ShowPage(nullptr, "home");
  // The view lays out its page in the event loop, so the scroll range can only be relied on after
  // these turns.
  RunLoopTurns();
  ASSERT_GT(view->VScrollMax(), 0);
  admin->ShowPage(nullptr, "home#end");
  EXPECT_EQ(view->VScrollPos(), 0);
  admin->page.push_back("<p>after</p>");
  admin->ShowPage(nullptr, "home#end");
  RunLoopTurns();
  EXPECT_GT(view->VScrollPos(), 0);

  // Two characters 30 code units apart swapped.
  const std::string filler(29, '-');
  // The letters stand 1 + 29 = 30 places apart. A hash whose weights repeat after 30 places would
  // give both texts the same value.
  EXPECT_NE(TAppAdmin::HashPage({"a" + filler + "b"}), TAppAdmin::HashPage({"b" + filler + "a"}));
  // The characters are the same and only the line break differs, so line ends have to be part of
  // the hash.
  EXPECT_NE(TAppAdmin::HashPage({"ab", "c"}), TAppAdmin::HashPage({"a", "bc"}));
}

TEST(AppAdminPages, TheSidePageFollowsEachPageAndKeepsItsPlace) {
  QWidget owner;
  owner.resize(400, 300);
  new HtmlView(&owner);
  auto* side = new HtmlView(&owner);
  side->setGeometry(0, 0, 200, 150);
  owner.show();
  (void)QTest::qWaitForWindowExposed(&owner);
  auto admin = Make<TAppAdmin>(&owner);
  admin->SideView = side;
  // The side page goes through the same tag pass as the main page, so its last line comes out
  // filled.
  admin->OnResolveTag = [](const std::string& tag, std::string& text) {
    if (tag == "n") text = "filled";
  };
  for (int i = 0; i < 100; ++i)
    admin->SidePageBody.push_back("<p>side " + std::to_string(i) + "</p>");
  admin->SidePageBody.push_back("<p><calc n></p>");
  admin->ShowPage(nullptr, "home");
  EXPECT_TRUE(Contains(side->DocumentSource(), "<p>filled</p>"));
  ASSERT_GT(side->VScrollMax(), 50);
  side->SetVScrollPos(50);
  // The side page has not changed, so showing the page again must leave the reader at 50.
  admin->ShowPage(nullptr, "home");
  EXPECT_EQ(side->VScrollPos(), 50);
  admin->SidePageBody = {"<p>short</p>"};
  admin->ShowPage(nullptr, "home");
  EXPECT_TRUE(Contains(side->DocumentSource(), "<p>short</p>"));
  // The old place, 50, is past the end of the short page, so the view stops at the furthest
  // position it has.
  EXPECT_EQ(side->VScrollPos(), side->VScrollMax());
}

TEST(AppAdminPages, APageVisitCountsOnceWhileShownAgain) {
  auto admin = Make<TAppAdmin>();
  admin->RecordPageVisit(7);
  // The same page as the visit before, so it is not counted.
  admin->RecordPageVisit(7);
  // The page number is padded to three digits behind a P.
  EXPECT_EQ(admin->GetOption("book_pid"), "P007");
  admin->RecordPageVisit(12);
  admin->RecordPageVisit(7);
  // Page 7 was recorded three times, but the second followed directly on the first: that makes 2,
  // and page 12 has 1.
  EXPECT_EQ(admin->GetOption("book_log"), "P007=2,P012=1");
  // A count that is no number starts again.
  admin->SetOption("book_log", "P003=2x,P007=2");
  // The last page recorded was 7, so this is a new visit to 3. The text 2x is not read as 2, which
  // would have given 3 here.
  admin->RecordPageVisit(3);
  EXPECT_EQ(admin->GetOption("book_log"), "P003=1,P007=2");
}

TEST(AppAdminPages, PickerLinksAndEscapes) {
  auto admin = Make<TAppAdmin>();
  std::string selected;
  // The picker asks for each piece by kind: 1 is the number of entries, 2 the selected id, 3 to 5
  // the headings, 6 the start of each link, and 7 and 8 the name and id of one entry. The answer
  // to 0 shows in neither result below. The selected id is held by reference, so the second call
  // sees the new one.
  const auto query = [&selected](int kind, int index) -> std::string {
    static const char* const kNames[] = {"Piano", "My <b>A&B</b>"};
    static const char* const kIds[] = {"piano", "x\"1"};
    switch (kind) {
      case 0:
        return "[BS]";
      case 1:
        return "2";
      case 2:
        return selected;
      case 3:
        return "Selected";
      case 4:
        return "Change";
      case 5:
        return "Select";
      case 6:
        return "pick:";
      case 7:
        return kNames[index];
      case 8:
        return kIds[index];
      default:
        return {};
    }
  };
  std::vector<std::string> lines;
  admin->WritePicker(lines, query);
  // With nothing selected there is one heading and each entry is a link. The quote in an id is
  // escaped so that it cannot end the attribute, and brackets in a name so that they show as text.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<p>Select", "<p><a href=\"pick:piano\">Piano</a>",
                       "<p><a href=\"pick:x&quot;1\">My &lt;b&gt;A&amp;B&lt;/b&gt;</a>"}));
  selected = "piano";
  lines.clear();
  admin->WritePicker(lines, query);
  // The selected entry stands in bold under its own heading and is left out of the links.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "<p>Selected", "<p><b>Piano</b>", "<p>Change",
                       "<p><a href=\"pick:x&quot;1\">My &lt;b&gt;A&amp;B&lt;/b&gt;</a>"}));
}

// ---- links ----

TEST(AppAdminLinks, CommandTable) {
  auto admin = Make<TRecAdmin>();
  admin->updates.clear();
  struct Case {
    const char* link;
    bool handled;
  };
  // A known command may still be refused: start is taken without a value, but not with one. A
  // number goes to Notify; 42 is refused there, while 8101 also passes its two values on to
  // UpdatePage. For data links the dots separate the levels of the path in the local document.
  const Case cases[] = {{"cmd:start=1", false},     {"cmd:42", false},      {"cmd:8101=5,6", true},
                        {"cmd:rating.3=2", true},   {"cmd:nothing", false}, {"data:a.b.c=x", true},
                        {"history:seen=yes", true}, {"other:x=1", false},   {"", false},
                        {"cmd:start", true}};
  for (const Case& c : cases) EXPECT_EQ(admin->HandleLink(c.link), c.handled) << c.link;
  EXPECT_EQ(admin->notified, (std::vector<int64_t>{42, 8101}));
  ASSERT_EQ(admin->updates.size(), 1u);
  EXPECT_EQ(admin->updates[0], (std::pair<int64_t, int64_t>(5, 6)));
  // The link rating.3=2 was handled but stored nothing, while rating.rating=3 below names a rating
  // and is stored.
  EXPECT_EQ(admin->GetRatingsNode()->Count(), 0);
  EXPECT_EQ(admin->LocalData->GetPathText("a>b>c"), "x");
  EXPECT_EQ(admin->GetHistoryNode()->GetPathText("seen"), "yes");
  // The last link of the table, cmd:start, left the administrator running.
  EXPECT_TRUE(admin->IsRunning());
  EXPECT_TRUE(admin->HandleLink("cmd:rating.rating=3"));
  EXPECT_EQ(admin->GetRating("rating"), 3);
  EXPECT_TRUE(admin->HandleLink("options:metronome=80"));
  EXPECT_EQ(admin->GetMetronome(), 80);
}

TEST(AppAdminLinks, LanguageLinksChooseWhatComesNext) {
  auto admin = Make<TRecAdmin>();
  admin->updates.clear();
  struct Case {
    const char* link;
    std::vector<std::pair<int64_t, int64_t>> updates;
  };
  // A 1 before the language code marks the first choice. It is not part of the code and comes back
  // as the second number of the update, which is 0 for a later change.
  const Case cases[] = {
      {"languages:select=1deu", {{3001, 1}}},  // without a navigation tree
      {"languages:select=fra", {{3001, 0}}},
      {"languages:reset", {}},
  };
  for (const Case& c : cases) {
    admin->updates.clear();
    EXPECT_TRUE(admin->HandleLink(c.link)) << c.link;
    EXPECT_EQ(admin->updates, c.updates) << c.link;
  }
  // With a navigation tree the first choice returns to the stored position.
  admin->CreateNavigation();
  admin->SetMenuPath("lessons");
  admin->updates.clear();
  EXPECT_TRUE(admin->HandleLink("languages:select=1deu"));
  // The stored position is still in the tree, so the first choice goes back there and asks for no
  // update.
  EXPECT_TRUE(admin->updates.empty());
  EXPECT_EQ(admin->GetMenuPath(), "lessons");

  CatalogueScope catalogue;
  EXPECT_TRUE(admin->HandleLink("options:ui_language=de"));
  EXPECT_EQ(catalogue.strings->GetLanguage(), "deu");
  // The language goes to the catalogue, as deu for de, and is not stored among the course's own
  // options.
  EXPECT_EQ(admin->GetOption("ui_language"), "");
}

// An administrator that keeps what account replies hand to it.
class TReplyAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
  std::vector<int> children;  // child count of each node handed on
  // Keeps the child count alone, which is enough to tell a reply with content from an empty node.
  void OnApiResult(TXMLNode* node) override { children.push_back(node->Count()); }
};

TEST(AppAdminLinks, AccountRepliesAreParsedAndFailuresLogNoValues) {
  QObject log_owner;
  const std::string log_file = (TestHome() / "admin_reply_logs.txt").string();
  DeleteFileIfExists(log_file);
  // The monitor is tied to an object declared first in the test, so the log stays open while the
  // replies are handled.
  StartDebugMonitor(&log_owner, log_file, (TestHome() / "admin_reply_watches.txt").string());
  auto admin = Make<TReplyAdmin>();
  admin->OnHttpResultData("<api><user>a</user><key>b</key></api>");
  admin->OnHttpResultData("not a reply");
  const std::string broken = "<api><token>secret-value</token";
  admin->OnHttpResultData(broken);
  // Three replies but two nodes handed on: the first reply with its user and key, and one node
  // without children.
  EXPECT_EQ(admin->children, (std::vector<int>{2, 0}));
  const std::string log = ReadFile(log_file);
  // The log gives the length of the reply that failed, so the failure can be traced without the
  // token in it being written to a file.
  EXPECT_TRUE(Contains(log, std::to_string(broken.size()))) << log;
  EXPECT_FALSE(Contains(log, "secret-value")) << log;
}

TEST(AppAdminLinks, ALinkHandedBackByTheOwnerPageEnds) {
  auto* frame = MakeFrame<TOrvModule>(nullptr);
  auto* admin = TAppAdmin::MakeAdmin<TRecAdmin>(frame);
  // The administrator passes a link it does not know to its owner page, which may offer it back.
  // The guard stops that circle, and it has to be back at 0 afterwards or later links would be
  // taken for returned ones.
  EXPECT_FALSE(admin->HandleLink("plain text"));
  EXPECT_EQ(admin->LinkGuard, 0);
  frame->ReleaseFrame();
}

TEST(AppAdminLinks, HoverOnlyReportsTheLink) {
  auto admin = Make<TRecAdmin>();
  bool handled = false;
  // The same link that starts the course when clicked must have no effect when the pointer merely
  // passes over it.
  admin->HvHotSpotCovered(nullptr, "cmd:start", handled);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(admin->IsRunning());
}

// ---- navigation ----

TEST(AppAdminNavigation, CommandsMoveThePosition) {
  ClockScope scope;
  auto admin = Make<TRecAdmin>();
  admin->CreateNavigation();
  TAppNavigation* nav = admin->Navigation;
  TNavigationNode* lessons = nav->Root->FindCode("lessons", nullptr);
  ASSERT_NE(lessons, nullptr);
  EXPECT_EQ(lessons->GetPathText("bar_text"), "Lessons");
  EXPECT_EQ(lessons->SubItem(0)->ParentItem(), lessons);

  nav->GoToStart("");
  // No position is stored yet, so the start page is taken.
  EXPECT_EQ(admin->GetMenuPath(), "welcome");
  admin->SetMenuPath("home");
  // Home is the root, so there is nothing to leave or go back to: both commands count as handled
  // and the position stays.
  EXPECT_TRUE(admin->HandleLink("navigation:exit"));
  EXPECT_TRUE(admin->HandleLink("navigation:back"));
  EXPECT_EQ(admin->GetMenuPath(), "home");
  EXPECT_FALSE(admin->HandleLink("navigation:nowhere"));

  // The part behind the # is not part of the position. It goes into the pos attribute and to the
  // viewer, also when the page itself stays the same, as in the next line.
  EXPECT_TRUE(admin->HandleLink("navigation:lesson1#part2"));
  EXPECT_TRUE(admin->HandleLink("navigation:lesson1#part3"));
  EXPECT_EQ(admin->GetMenuPath(), "lesson1");
  EXPECT_EQ(admin->GetOptions()->FindPath("menu_path")->GetAttr("pos"), "part3");
  EXPECT_EQ(admin->viewer_texts, (std::vector<std::string>{"part2", "part3"}));
  // Back leads to the parent in the tree and not to the page seen before, which here was lesson1
  // itself.
  EXPECT_TRUE(admin->HandleLink("navigation:back"));
  EXPECT_EQ(admin->GetMenuPath(), "lessons");

  // Writes the changes so far, so that the check below sees only what the next call does.
  admin->AutoSave(true);
  // A path that starts with ~ is a passing one: it plans no save, and no node of the tree belongs
  // to it.
  admin->SetMenuPath("~passing");
  EXPECT_EQ(admin->SaveDueTick, 0);
  EXPECT_EQ(nav->GetCurrentNode(), nullptr);
}

TEST(AppAdminNavigation, StartChoosesLanguagesThenStoredThenStartThenHome) {
  FakeShellAdmin shell_admin;
  shell_admin.languages = {"eng", "deu"};
  // A reference into the fake shell, so that the choice can be changed between two starts.
  bool& chosen = shell_admin.language_chosen;
  chosen = false;
  auto admin = Make<TRecAdmin>();
  admin->CreateNavigation();
  TAppNavigation* nav = admin->Navigation;
  // A valid stored position does not help while no language is chosen: the language page comes
  // first.
  admin->SetMenuPath("lessons");
  nav->GoToStart("");
  EXPECT_EQ(admin->GetMenuPath(), "languages");
  chosen = true;
  // The start before moved the position to the language page, so it is stored again.
  admin->SetMenuPath("lessons");
  nav->GoToStart("");
  EXPECT_EQ(admin->GetMenuPath(), "lessons");
  admin->SetMenuPath("gone");
  nav->GoToStart("");
  EXPECT_EQ(admin->GetMenuPath(), "welcome");
  admin->SetMenuPath("gone");
  // Neither the stored position nor the start code given is in the tree, which leaves home as the
  // last resort.
  nav->GoToStart("missing");
  EXPECT_EQ(admin->GetMenuPath(), "home");
}

// ---- layout ----

struct LayoutPage {
  // Declared before the administrator and so destroyed after it. The views are children of this
  // widget and go with it.
  QWidget owner;
  TPaintBox* logo;
  TPaintBox* menu;
  HtmlView* view;
  bool logo_painted = false;
  std::unique_ptr<TAppAdmin> admin;

  LayoutPage(int width, int height) {
    owner.resize(width, height);
    logo = new TPaintBox(&owner);
    logo->setObjectName("pbLogo");
    // Set before the administrator exists, so that a test can see whether this handler still runs
    // after the box is adopted.
    logo->OnPaint = [this](QPainter&) { logo_painted = true; };
    menu = new TPaintBox(&owner);
    menu->setObjectName("pbMenuBar");
    view = new HtmlView(&owner);
    owner.show();
    (void)QTest::qWaitForWindowExposed(&owner);
    // Made last, because the views are looked up among the owner's children while the
    // administrator is made: the two boxes by their object names, the page view by its type.
    admin = Make<TAppAdmin>(&owner);
  }
};

TEST(AppAdminLayout, ViewsAreAdoptedAndArranged) {
  LayoutPage page(1000, 600);
  TAppAdmin& admin = *page.admin;
  EXPECT_EQ(admin.PaintBox, page.logo);
  EXPECT_EQ(admin.MenuPaintBox, page.menu);
  EXPECT_EQ(admin.HtmlViewer, page.view);
  QImage image(4, 4, QImage::Format_ARGB32);
  QPainter canvas(&image);
  page.logo->OnPaint(canvas);
  EXPECT_TRUE(page.logo_painted);
  // The menu box had no handler of its own, so this one was put in by the administrator.
  EXPECT_TRUE(static_cast<bool>(page.menu->OnPaint));

  admin.ArrangeLayout(13, 35, 0);
  EXPECT_EQ(GetAlign(page.logo), TAlign::alLeft);
  EXPECT_EQ(page.logo->width(), 600);
  EXPECT_FALSE(page.menu->isVisible());
  page.logo->resize(10, page.logo->height());
  // The same layout with the same values is no change, so a width set in between is kept.
  admin.ArrangeLayout(13, 35, 0);
  EXPECT_EQ(page.logo->width(), 10);

  admin.ArrangeLayout(13, 20, 0);
  EXPECT_EQ(page.logo->width(), 400);
  admin.ArrangeLayout(13, 25, 0);
  // 25 percent of the width of 1000.
  EXPECT_EQ(page.logo->width(), 250);

  page.owner.resize(600, 1000);
  // No layout is asked for here. The resize alone turns the arrangement to portrait, where the box
  // lies on top and takes 25 percent of the height of 1000.
  RunLoopTurns();
  EXPECT_EQ(GetAlign(page.logo), TAlign::alTop);
  EXPECT_EQ(page.logo->height(), 250);
}

TEST(AppAdminLayout, MenuBarViewOnlyAndSideViewLayouts) {
  LayoutPage page(1000, 600);
  TAppAdmin& admin = *page.admin;
  struct Case {
    uint8_t layout;
    int value, value2;
    bool menu, box;
    TAlign view_align;
    int menu_height, view_width;  // -1: not checked
  };
  // In landscape the menu bar takes its height from the second value: 20 percent of 600 is 120. In
  // the last layout the view gets a third of the width, 1000 / 3 = 333, rounded down.
  const Case cases[] = {
      {3, 10, 20, true, false, TAlign::alClient, 120, -1},  // landscape reads Value2
      {4, 0, 0, false, false, TAlign::alClient, -1, -1},
      {11, 0, 0, false, true, TAlign::alRight, -1, 333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    admin.ArrangeLayout(c.layout, c.value, c.value2);
    EXPECT_EQ(page.menu->isVisible(), c.menu);
    EXPECT_EQ(page.logo->isVisible(), c.box);
    EXPECT_TRUE(page.view->isVisible());
    EXPECT_EQ(GetAlign(page.view), c.view_align);
    if (c.menu_height >= 0) {
      EXPECT_EQ(page.menu->height(), c.menu_height);
    }
    if (c.view_width >= 0) {
      EXPECT_EQ(page.view->width(), c.view_width);
    }
  }
  page.owner.resize(600, 1000);
  RunLoopTurns();
  admin.ArrangeLayout(3, 10, 20);
  // 10 percent of the height of 1000.
  EXPECT_EQ(page.menu->height(), 100);  // portrait reads Value
}

TEST(AppAdminLayout, TopBoxByPixelsOrPercent) {
  LayoutPage page(800, 500);
  // A negative value is a percentage and a positive one a number of pixels: -30 gives 30 percent
  // of 500 = 150, and 120 stays 120.
  page.admin->ArrangeLayout(8, -30, 0);
  EXPECT_EQ(GetAlign(page.logo), TAlign::alTop);
  EXPECT_EQ(page.logo->height(), 150);
  page.admin->ArrangeLayout(8, 120, 0);
  EXPECT_EQ(page.logo->height(), 120);
  page.admin->ArrangeLayout(6, 0, 0);
  EXPECT_FALSE(page.view->isVisible());
  EXPECT_TRUE(page.logo->isVisible());
}

TEST(AppAdminLayout, PainterLinksReachTheAdministrator) {
  LayoutPage page(400, 300);
  TAppAdmin& admin = *page.admin;
  std::string link;
  // Without an overlay there is nothing under the pointer that carries a link.
  admin.PainterMouseAction(page.logo, 5, 5, 1, "", link);
  EXPECT_TRUE(link.empty());

  auto* overlay = new TAppPanel(&page.owner);
  overlay->Link = "cmd:start";
  // Docked to fill, the panel covers the point 5, 5 that is pressed below.
  overlay->Dock = kDockFill;
  admin.OverlayPainter = overlay;
  admin.PainterMouseAction(page.logo, 5, 5, 1, "", link);
  // The link is both reported to the caller and carried out, as the running state shows.
  EXPECT_EQ(link, "cmd:start");
  EXPECT_TRUE(admin.IsRunning());
}

TEST(AppAdminLayout, TheBackButtonShowsWhetherTheRootIsCurrent) {
  auto admin = Make<TRecAdmin>();
  struct Case {
    const char* path;  // nullptr: no navigation tree
    uint8_t kind;
    int shape;
  };
  // Without a tree, kind and shape keep what the caller passed in, here 7, and only the flag is
  // cleared. This case has to come first, since the tree made for the second one stays.
  const Case cases[] = {{nullptr, 7, 7}, {"home", 2, 0}, {"lesson1", 1, 9}};
  for (const Case& c : cases) {
    if (c.path != nullptr) {
      if (admin->Navigation == nullptr) admin->CreateNavigation();
      admin->SetMenuPath(c.path);
    }
    uint8_t kind = 7;
    bool flag = true;
    int shape = 7;
    admin->GetBackButtonStyle(nullptr, kind, flag, 0, shape);
    EXPECT_FALSE(flag);
    EXPECT_EQ(kind, c.kind) << (c.path ? c.path : "none");
    EXPECT_EQ(shape, c.shape) << (c.path ? c.path : "none");
  }
}

TEST(AppAdminLayout, RatingButtonsStoreAndMarkTheRating) {
  QWidget owner;
  auto admin = Make<TAppAdmin>(&owner);
  auto* overlay = new TAppVeil(&owner);
  auto* panel = new TAppPanel(overlay);
  panel->setObjectName("rating_panel");
  // The order in which the children are made is what counts: title at 0, label at 1, then the
  // buttons for 0 to 5 at 2 to 7.
  new TAppPanel(panel);  // title
  new TAppPanel(panel);  // label
  for (int n = 0; n <= 5; ++n) new TAppButton(panel);
  admin->OverlayPainter = overlay;
  EXPECT_TRUE(admin->HandleLink("cmd:rating.rating=2"));
  EXPECT_EQ(admin->GetRating("rating"), 2);
  EXPECT_TRUE(panel->Visible);
  EXPECT_EQ(panel->GetChild(1)->Text, "Rating");
  std::vector<int> states;
  for (int n = 0; n <= 5; ++n) states.push_back(panel->GetChild(2 + n)->OwnerValue);
  // For a rating of 2 the buttons 1 and 2 are marked with 2 and those above with 1, while the
  // button for 0 keeps a state of its own.
  EXPECT_EQ(states, (std::vector<int>{0, 2, 2, 1, 1, 1}));
  // Child 5 is the button for 5 - 2 = 3.
  EXPECT_EQ(panel->GetChild(5)->Link, "cmd:rating.rating=3");
  EXPECT_EQ(overlay->HideTarget, panel);
}

TEST(AppAdminLayout, ClosingTheWindowStoresItsPlacement) {
  QWidget owner;
  owner.resize(320, 240);
  owner.show();
  auto admin = Make<TAppAdmin>(&owner);
  // No method of the administrator is called: it learns of the closing from its owner.
  owner.close();
  EXPECT_FALSE(admin->GetOption("mainform").empty());
}

TEST(AppAdminLayout, TextsAndTheWindowGoThroughTheDesktop) {
  std::vector<std::string> shown;
  // Recorded texts replace the message box, which would wait for a click. The recorder writes into
  // the vector above, so it must be taken out again before the vector goes.
  auto previous = InstallDialogs(std::make_unique<RecordingDialogs>(shown));
  QWidget window;
  window.resize(320, 240);
  auto* page = new QWidget(&window);
  window.show();
  (void)QTest::qWaitForWindowExposed(&window);
  // The owner is a page inside the window, yet minimizing and closing below act on the top-level
  // window around it.
  auto admin = Make<TAppAdmin>(page);
  admin->ShowText("Saved");
  EXPECT_EQ(shown, (std::vector<std::string>{"Saved"}));
  admin->MinimizeApp();
  EXPECT_TRUE(window.isMinimized());
  window.showNormal();
  admin->TerminateApp();
  EXPECT_FALSE(window.isVisible());
  InstallDialogs(std::move(previous));
}

// ---- product administrator ----

TEST(OrvAppAdmin, PageLinksAndWidth) {
  CatalogueScope catalogue;
  auto admin = Make<TTestOrvAdmin>();
  // Installed after the administrator is made, since the book has to bear its course code.
  Book{{{"Intro", ""}, {"Basics", ""}, {"Index", "I"}, {"More", "I"}}}.Install(
      catalogue, admin->GetCourseCode());
  admin->SetOption("page_fill", "full");

  std::vector<std::string> lines;
  admin->BeginPageWidth(lines, 0);
  // Page 0 has no page before it, and the full width needs no enclosing block.
  EXPECT_TRUE(lines.empty());
  admin->EndPageWidth(lines, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "<p><b><font size=-1>&#9660;&nbsp;<a href=\"orv:course_page=1\">Basics</a></font></b>"
            "</p>");
  EXPECT_TRUE(Contains(lines[1], "<b>Full width</b>"));

  lines.clear();
  admin->EndPageWidth(lines, 1);
  // Page 2 has the option letter I, so page 1 gets no link onward, and the choice of widths shown
  // on page 0 is not repeated here.
  EXPECT_TRUE(lines.empty());
  admin->BeginPageWidth(lines, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(Contains(lines[0], "&#9650;&nbsp;<a href=\"orv:course_page=0\">Intro</a>"));

  EXPECT_TRUE(admin->HandleLink("orv:page_fill=wide"));
  EXPECT_EQ(admin->GetPageWidth(), 880);
  EXPECT_TRUE(admin->HandleLink("orv:page_fill=narrow"));
  EXPECT_EQ(admin->GetPageWidth(), 480);
  lines.clear();
  admin->BeginPageWidth(lines, 0);
  // With a limited width the page opens a block that may shrink but not grow past 480.
  EXPECT_EQ(lines, (std::vector<std::string>{"<div style=\"width:100%; max-width:480px;\">"}));
  // The file has the choice although no tick ran in this test: the link saves it at once.
  EXPECT_TRUE(Contains(ReadFile(admin->LocalData->FileName), "narrow"));

  EXPECT_FALSE(admin->HandleLink("orv:course_page=3"));
  EXPECT_TRUE(Contains(admin->GetCourseDataFolder("sync"), "/courses/ttest.sync"));
  EXPECT_TRUE(Contains(admin->GetCourseDataFolder("local"), "/courses/ttest.cfg"));
}

TEST(OrvAppAdmin, FramesShowAndSelectBookPages) {
  CatalogueScope catalogue;
  auto* frame = MakeFrame<TOrvModule>(nullptr);
  frame->resize(500, 400);
  frame->EnsureHtmlView();
  auto* admin = TAppAdmin::MakeAdmin<TTestOrvAdmin>(frame);
  Book{{{"Intro", ""}, {"Basics", ""}, {"Part", "C"}}}.Install(catalogue, admin->GetCourseCode());
  admin->SetCoursePage(0);
  frame->ShowPage();
  (void)QTest::qWaitForWindowExposed(frame);
  // The page reaches the view through the event loop, so its source is read after the turns that
  // follow.
  frame->LoadHV();
  RunLoopTurns();
  EXPECT_TRUE(Contains(frame->htmlView()->DocumentSource(), "text of Intro"));
  EXPECT_TRUE(admin->IsHeadingPage(2));
  // The option letter C makes page 2 a heading, which is listed but cannot be opened.
  EXPECT_FALSE(frame->SelectItem(2));
  EXPECT_TRUE(frame->ExecuteCommand("orv:course_page=1"));
  RunLoopTurns();
  EXPECT_EQ(admin->GetCoursePage(), 1);
  EXPECT_TRUE(Contains(frame->htmlView()->DocumentSource(), "text of Basics"));
  frame->ReleaseFrame();
}

TEST(OrvAppAdmin, CoursePagesRenderFromTheCataloguesBook) {
  CatalogueScope catalogue;

  auto* frame = MakeFrame<TOrvModule>(nullptr);
  frame->resize(500, 400);
  frame->EnsureHtmlView();
  auto* admin = TAppAdmin::MakeAdmin<TTestOrvAdmin>(frame);
  const std::string code = admin->GetCourseCode();
  catalogue.strings->AddTable(TXMLNode::CreateFromXml("<" + code + R"( content="pages"><pages>
<start t="1"><ps><p t="10"/><p t="11" f="b"/></ps></start>
<draft t="2" o="D"><ps><p t="12"/></ps></draft>
<scales t="3"><ps><p t="13" f="h3"/></ps></scales>
</pages><strings>
<eng><s1>Welcome</s1><s2>Draft</s2><s3>Scales</s3><s10>First words</s10><s11>Bold words</s11>
<s12>unused</s12><s13>Major</s13></eng>
<deu><s1>Willkommen</s1><s10>Erste Worte</s10></deu>
</strings>)" + "</" + code + ">"));
  SetLanguage("de");
  // The draft carries D and is left out, both here and in the numbering, so index 1 is the third
  // page of the file.
  EXPECT_EQ(CountBookPages(code), 2);
  // The title has no German text, so the English one is given although the language is German.
  EXPECT_EQ(GetPageTitle(code, 1), "Scales");
  admin->SetCoursePage(0);
  frame->ShowPage();
  (void)QTest::qWaitForWindowExposed(frame);
  frame->LoadHV();
  RunLoopTurns();
  const std::string first = frame->htmlView()->DocumentSource();
  EXPECT_TRUE(Contains(first, "<h2><font color=green>Willkommen</font></h2><br>")) << first;
  // The two lines come from different languages: the first has a German text, the second falls
  // back to English and is set in bold by its f attribute.
  EXPECT_TRUE(Contains(first, "<p>Erste Worte\n<p><b>Bold words</b>")) << first;
  EXPECT_TRUE(frame->ExecuteCommand("orv:course_page=1"));
  RunLoopTurns();
  EXPECT_TRUE(Contains(frame->htmlView()->DocumentSource(), "<h3>Major</h3>"));
  frame->ReleaseFrame();
}

// ---- instrument list, sound-font profile, images and styles ----

TEST(AppInstruments, InstrumentDescriptionsBecomeNodes) {
  struct Case {
    const char* spec;
    const char* strings;  // "tuning/style/gauge" per string, "|" between them
    const char* key_btm;  // "" when absent
    const char* key_top;
  };
  // Fields may be separated by a carriage return, a line feed or both; strings by commas and their
  // parts by slashes.
  const Case cases[] = {
      {"name=Guitar\rid=guitar\rpatch=25\rstrings=40/W/40,45/W/35,50/W/32,55/W/28,59/S/16,64/S/10",
       "40/W/40|45/W/35|50/W/32|55/W/28|59/S/16|64/S/10", "", ""},
      // blank items are skipped, missing fields leave their child out
      {"id=x\nstrings=40/W, ,,52\nkey_btm=30\nkey_top=high", "40/W|52", "30", ""},
      // the piano's own names for its range
      {"name=Piano\rid=piano\rpatch=0\rkey_low=36\rkey_high=84", "", "36", "84"},
      {"id=y\r\nkey_btm=-5\r\nkey_top=99999999999", "", "-5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    TInstrument node;
    // Loading replaces what the node held, so this child must be gone afterwards.
    node.AddChildWithText("old", "gone");
    node.LoadFromSpec(c.spec);
    EXPECT_EQ(node.FindNode("old", false), nullptr);
    std::string strings;
    if (TXMLNode* list = node.FindNode("strings", false)) {
      for (int i = 0; i < list->Count(); ++i) {
        TXMLNode* s = list->GetChild(i);
        // Strings are numbered after blank items are dropped: "40/W, ,,52" gives s1 and s2, not s1
        // and s4.
        EXPECT_EQ(s->Tag(), "s" + std::to_string(i + 1));
        std::string item;
        for (int f = 0; f < s->Count(); ++f) item += (f ? "/" : "") + s->GetChild(f)->GetText();
        strings += (i ? "|" : "") + item;
      }
    }
    EXPECT_EQ(strings, c.strings);
    // A range limit is kept only if it is a number that fits: -5 is, while "high" and 99999999999
    // leave the child out. The piano's key_low and key_high are stored under the same two names as
    // the others.
    EXPECT_EQ(node.GetPathText("key_btm"), c.key_btm);
    EXPECT_EQ(node.GetPathText("key_top"), c.key_top);
  }
  TInstrument guitar;
  guitar.LoadFromSpec(cases[0].spec);
  EXPECT_EQ(guitar.GetPathText("strings>s5>style"), "S");
  EXPECT_EQ(guitar.GetPathText("strings>s6>gauge"), "10");
  EXPECT_EQ(guitar.GetName(), "Guitar");
  EXPECT_EQ(guitar.GetPathText("patch"), "25");
}

TEST(AppInstruments, StandardCustomDefaultAndSelected) {
  auto admin = Make<TAppAdmin>();
  // Two tabs separate one instrument from the next, and carriage returns the fields within one.
  admin->SetOption("custom_instruments", "name=Lute\rid=lute\t\tname=Oud\rid=oud");
  admin->SetupInstruments(true, true, true, "cello");
  TInstruments* list = admin->Instruments.get();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> ids;
  for (int i = 0; i < list->Count(); ++i) ids.push_back(list->GetInstrument(i)->GetId());
  EXPECT_EQ(ids, (std::vector<std::string>{"piano", "guitar", "bass", "violin", "lute", "oud"}));
  EXPECT_EQ(list->GetInstrument(0)->GetPathText("standard"), "1");
  EXPECT_EQ(list->GetInstrument(4)->GetPathText("custom"), "1");
  EXPECT_EQ(list->GetInstrument(4)->FindNode("standard", false), nullptr);
  EXPECT_EQ(list->GetInstrument(6), nullptr);
  EXPECT_EQ(TAppAdmin::AdminOfNode(list->GetInstrument(1)), admin.get());
  // An unknown default gives the first entry; a listed one holds.
  EXPECT_EQ(list->GetDefaultId(), "piano");
  list->SetDefaultId("bass");
  // An empty id is ignored and does not clear the default.
  list->SetDefaultId("");
  EXPECT_EQ(list->GetDefaultId(), "bass");
  admin->SetOption("selected_instrument", "cello");
  // An option naming an instrument that is not listed is passed over, and the default stands in
  // for it.
  EXPECT_EQ(list->GetSelectedId(), "bass");
  admin->SetOption("selected_instrument", "oud");
  EXPECT_EQ(list->GetSelectedId(), "oud");

  // Setting up again fills the same list object anew, so a pointer to it stays valid. With none of
  // the groups chosen there is no entry to be the default and its id is empty.
  admin->SetupInstruments(false, true, false, "violin");
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(list->GetDefaultId(), "violin");
  admin->SetupInstruments(false, false, false, "piano");
  EXPECT_EQ(list->GetDefaultId(), "");
  EXPECT_EQ(admin->Instruments.get(), list);
}

TEST(AppInstruments, LinksSelectSaveAndReport) {
  ClockScope scope;
  auto admin = Make<TTestOrvAdmin>();
  const std::string file = admin->LocalData->FileName;
  // Without a list the instrument links are not the list's.
  EXPECT_FALSE(admin->HandleLink("instruments:select=bass"));
  std::vector<std::string> lines;
  // Writing the picker makes the list if there is none, which is why the handler can be attached
  // to it afterwards.
  admin->WriteInstrumentPicker(lines);
  int changes = 0;
  admin->Instruments->OnChange = [&changes](TInstruments*) { ++changes; };

  EXPECT_TRUE(admin->HandleLink("instruments:select=bass"));
  EXPECT_EQ(admin->GetSelectedInstrument(), "bass");
  EXPECT_TRUE(Contains(ReadFile(file), "bass"));  // saved without waiting
  EXPECT_EQ(changes, 1);
  // Reports a change without making one: the handler runs again and the selection stays.
  EXPECT_TRUE(admin->HandleLink("instruments:!"));
  EXPECT_EQ(changes, 2);
  // An unknown command with the list's own prefix is taken but has no effect. A prefix that
  // differs by one letter, as below, is refused.
  EXPECT_TRUE(admin->HandleLink("instruments:other=piano"));
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(admin->GetSelectedInstrument(), "bass");
  EXPECT_FALSE(admin->Instruments->HandleLink("instrument:select=piano"));

  lines.clear();
  admin->WriteInstrumentPicker(lines);
  // A heading, the selected one, a second heading and links for the other three: 1 + 1 + 1 + 3 =
  // 6.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1], "<p>Bass");
  EXPECT_EQ(lines[3], "<p><a href=\"instruments:select=piano\">Piano</a>");
  // An unlisted selection shows the default as selected.
  EXPECT_TRUE(admin->HandleLink("instruments:select=cello"));
  lines.clear();
  admin->WriteInstrumentPicker(lines);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "<p>Piano");
}

TEST(AppAdminServices, SoundFontProfileOpensCreatesOrStaysEmpty) {
  const QString folder = QDir::tempPath() + "/sfp_test";
  // Clears what an interrupted run may have left, which would otherwise be opened instead of
  // created.
  QDir(folder).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(folder));
  const std::string dir = folder.toStdString() + "/";
  auto admin = Make<TAppAdmin>();

  admin->LoadSoundFontProfile(dir + "missing/gm.sfp");
  // The folder does not exist, so nothing can be written. The profile is still there as an empty
  // document, and callers need not check for null.
  ASSERT_NE(admin->SoundFontProfile, nullptr);
  EXPECT_EQ(admin->SoundFontProfile->Tag(), "sfp");
  EXPECT_EQ(admin->SoundFontProfile->Count(), 0);
  EXPECT_FALSE(QFile::exists(folder + "/missing/gm.sfp"));

  admin->LoadSoundFontProfile(dir + "gm.sfp");
  // Here the folder exists, so the missing file is created with an empty profile.
  EXPECT_TRUE(Contains(ReadFile(dir + "gm.sfp"), "<sfp"));

  QFile::remove(folder + "/gm.sfp");
  QFile file(folder + "/gm.sfp");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<sfp><presets><p1/><p2/></presets></sfp>");
  file.close();
  // A second administrator, so that the profile read is the one written by hand and nothing held
  // from the loads above.
  auto other = Make<TAppAdmin>();
  other->LoadSoundFontProfile(dir + "gm.sfp");
  EXPECT_EQ(other->SoundFontProfile->FindNode("presets", false)->Count(), 2);
  QDir(folder).removeRecursively();
}

// An administrator with one picture of its own.
class TImageAdmin : public TAppAdmin {
  Q_OBJECT
 public:
  using TAppAdmin::TAppAdmin;
  bool RequestImage(const std::string& name, QByteArray& image) override {
    // Other names go on to the base, so this class adds one picture and takes none away.
    if (name != "own.png") return TAppAdmin::RequestImage(name, image);
    image = "PNG";
    return true;
  }
};

TEST(AppAdminServices, ThePageViewsImageRequestReachesTheAdministrator) {
  QWidget form;
  QWidget page(&form);
  // The request carries no administrator, so the search starts from the main window. The page with
  // the administrator is a child of this form.
  ScopedMainForm main_form(&form);
  auto admin = Make<TImageAdmin>(&page);
  QByteArray bytes;
  EXPECT_TRUE(AskAdminsForImage("own.png", bytes));
  EXPECT_EQ(bytes, "PNG");
  // Emptied so that the check below shows that a refused request leaves no bytes behind.
  bytes.clear();
  EXPECT_FALSE(AskAdminsForImage("other.png", bytes));
  EXPECT_TRUE(bytes.isEmpty());
}

TEST(AppAdminServices, PageCssCarriesTheButtonStyles) {
  auto admin = Make<TAppAdmin>();
  admin->CreateNavigation();  // builds the styles once for the process
  ASSERT_NE(ButtonStyleText(), nullptr);
  std::vector<std::string> lines;
  admin->WritePageCss(lines);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], " body { font-size: 120%; } ");
  // The button styles are the last of the six lines, after the font size of the page and the rest.
  EXPECT_TRUE(Contains(lines[5], ".button_sq {")) << lines[5].substr(0, 200);
}

TEST(AppAdminData, TheSyncedDocumentMergesWithTheServersCopy) {
  auto admin = Make<TAppAdmin>();
  TSyncFile* sync = admin->SyncData.get();
  ASSERT_NE(sync, nullptr);
  // Where both copies have a node the later tm wins: the server's a is one day newer and replaces
  // "mine". A node found in only one copy is kept, b from here and c from the server.
  ASSERT_TRUE(sync->SetSource(
      "<app_data_sync><a tm=\"20240101000000\">mine</a><b>kept</b></app_data_sync>"));
  auto remote = TXMLNode::CreateFromXml(
      "<app_data_sync><a tm=\"20240102000000\">theirs</a><c>new</c></app_data_sync>");
  ASSERT_TRUE(sync->Merge(remote.get()));
  auto merged = TXMLNode::CreateFromXml(sync->GetMergedText());
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->GetPathText("a"), "theirs");
  EXPECT_EQ(merged->GetPathText("b"), "kept");
  EXPECT_EQ(merged->GetPathText("c"), "new");
}

}  // namespace orv::test

#include "admin_test.moc"
