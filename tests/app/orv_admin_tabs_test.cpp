/*
 * Drives TOrvAdmin's handling of tabs, language, translations and colours against real files in a
 * fresh data folder. A typical test writes a user.cfg, logs that user in so that the administrator
 * opens the listed tabs, acts on them, and then compares the tab entries, the modules and the
 * commands sent towards the main window. What should be stored is read back through a second
 * document opened on the same file, so a change held in memory alone does not pass. The seeding
 * has to come before the login, because the login reads the file. The process-wide flags, scheme
 * and string catalogue outlive a test, and the fixture puts the two flags back.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "drawing/Colors.h"
#include "drawing/DrawGrid.h"
#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/xml/TranslationFile.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/HtmlViewList.h"
#include "shell/Modules.h"
#include "shell/OrvHV.h"
#include "shell/Tabs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// The tags of the "tabs" children in order.
std::vector<std::string> TabNames(const TOrvAdmin& admin) {
  // One index serves both as the tab number and as the child number under the "tabs" node; the
  // tests below rely on that match when they address tabs by position.
  std::vector<std::string> names;
  for (int i = 0; i < admin.GetTabCount(); ++i)
    names.push_back(admin.GetTabsNode()->GetChild(i)->Tag());
  return names;
}

// Holds the settings document and the administrator that works on it through a raw pointer. That
// pointer fixes the order: settings are made first and freed last.
class OrvAdminTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The flags are process-wide, and the main window's start-up clears AppStartingFlag, so each
    // test sets its own starting state.
    AppStartingFlag = true;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    // Comes after the fresh folder is in use, since the path is built from DataFolder at this
    // moment.
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
  }
  void TearDown() override {
    // The administrator goes before config_, whose address it was given at construction.
    admin_.reset();
    // Modules made without a main window are top-level widgets: freed here.
    const std::vector<TOrvFrame*> frames = FrameList.Frames();
    // The loop runs over a copy of the list, so a frame that leaves FrameList while being released
    // cannot upset the iteration.
    for (TOrvFrame* frame : frames) frame->ReleaseFrame();
    config_.reset();
    AppStartingFlag = true;
    AppClosingFlag = false;
  }

  // Writes the user's "user.cfg" before the login reads it.
  void SeedUserConfig(const std::string& user, const std::string& xml) {
    ForceDirectoriesW(UsersFolder + user + "/");
    // A failing ASSERT leaves this helper but not the test that called it; the test then goes on
    // without its seeded file.
    ASSERT_TRUE(SaveFileText(xml, UsersFolder + user + "/user.cfg"));
  }
  TOrvAdmin& LoginAdmin(const std::string& user) {
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    // With no main window (nullptr above), this handler stands in its place and records code and
    // value. It is set before Login, because the commands for the reopened tabs are sent during
    // the login.
    admin_->OnCommand = [this](int code, void*, int64_t value) {
      commands_.push_back({code, value});
      return 1;
    };
    // EXPECT and not ASSERT, as gtest's fatal checks need a function returning void.
    EXPECT_TRUE(admin_->Login(user));
    return *admin_;
  }

  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
  // In the order sent. The tests see 304 with 1 for a selected tab and 0 for another, and 307 with
  // the index of a closed tab.
  std::vector<std::pair<int, int64_t>> commands_;
};

// Five children are seeded, with Home third and again fourth. Home moves to the front, its
// duplicate and the drill entry go, and PIO and DUL keep their order, which leaves three tabs.
TEST_F(OrvAdminTabsTest, LoadingPutsOneHomeFirstAndShowsHomeForAnUnknownActiveName) {
  SeedUserConfig("unreg",
                 "<config><tabs active=\"Nothing\"><PIO/><DUL/>"
                 "<Home><TabCaption>Old</TabCaption></Home><Home/><DRILL:gone/></tabs></config>");
  TOrvAdmin& admin = LoginAdmin("unreg");

  // The drill entry finds no drill: marked removed while opening, freed after.
  EXPECT_EQ(TabNames(admin), (std::vector<std::string>{"Home", "PIO", "DUL"}));
  // The stored caption "Old" does not survive the reopening. Passing false to FindNode looks a
  // node up without making it, so the check itself adds nothing.
  EXPECT_EQ(admin.GetTabInfo(0)->FindNode("TabCaption", false), nullptr);
  ASSERT_NE(admin.GetActiveTabInfo(), nullptr);
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "Home");
  EXPECT_TRUE(admin.GetModuleOfTab(1)->isHidden());
  EXPECT_TRUE(admin.GetModuleOfTab(2)->isHidden());
  // Reopening leaves the remembered name alone.
  EXPECT_EQ(admin.GetTabsNode()->GetAttr("active"), "Nothing");
  // Tabs that opened have a time noted; the dropped drill entry must leave neither a time nor a
  // node under "event_time".
  for (const char* name : {"Home", "PIO", "DUL"}) EXPECT_GT(admin.GetTabTime(name), 0) << name;
  EXPECT_EQ(admin.GetTabTime("gone"), 0);
  EXPECT_EQ(admin.UserConfig()->FindNode("event_time", false)->FindNode("tab_gone", false),
            nullptr);
  EXPECT_FALSE(admin.IsAdminBusy());
  // Every entry reached the main window's tab strip, only the first selected.
  const std::vector<std::pair<int, int64_t>> shown = {{304, 1}, {304, 0}, {304, 0}};
  // Three commands for five seeded children: the second Home and the drill entry send none.
  EXPECT_EQ(commands_, shown);
}

// Starts with the third tab active, then switches to the first and checks both the hidden module
// and the remembered name.
TEST_F(OrvAdminTabsTest, TheRememberedTabIsShownAndShowingAnotherRemembersIt) {
  SeedUserConfig("unreg", "<config><tabs active=\"DUL\"><Home/><PIO/><DUL/></tabs></config>");
  TOrvAdmin& admin = LoginAdmin("unreg");
  ASSERT_NE(admin.GetActiveTabInfo(), nullptr);
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "DUL");
  EXPECT_TRUE(admin.GetModuleOfTab(0)->isHidden());

  admin.ShowTabModule(0);
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "Home");
  EXPECT_TRUE(admin.GetModuleOfTab(2)->isHidden());
  // Opened anew, so the name comes from the disk: showing a tab saves the choice at once, without
  // waiting for a logout.
  TOrvUserDataLocal saved(UsersFolder + "unreg/user.cfg");
  EXPECT_EQ(saved.FindNode("tabs", false)->GetAttr("active"), "Home");

  // A new tab by name is appended, shown and remembered; a name that cannot
  // be an element name opens nothing.
  ASSERT_NE(admin.OpenTabByName("WEX", true), nullptr);
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "WEX");
  EXPECT_EQ(admin.GetTabsNode()->GetAttr("active"), "WEX");
  for (const char* name : {"", "a b", "a>b", "x/y"}) {
    EXPECT_EQ(admin.OpenTabByName(name, true), nullptr) << name;
  }
  // An entry that gets no module leaves no entry behind to shift the others
  // against the strip's tabs.
  EXPECT_EQ(admin.OpenTabByName("DRILL:none", true), nullptr);
  EXPECT_EQ(TabNames(admin), (std::vector<std::string>{"Home", "PIO", "DUL", "WEX"}));
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "WEX");
}

// Closes three tabs in turn. Home keeps its entry even when told to forget, PIO loses its entry,
// and DUL, closed without forgetting, keeps it.
TEST_F(OrvAdminTabsTest, ClosingFreesTheModuleAndForgetsEveryEntryButHome) {
  SeedUserConfig("unreg", "<config><tabs><Home/><PIO/><DUL/></tabs></config>");
  TOrvAdmin& admin = LoginAdmin("unreg");
  struct Case {
    const char* name;
    bool forget;
    bool entry_kept;
    // True where the administrator itself has to tell the strip to drop the tab; in these cases
    // that is the close without forgetting.
    bool strip_told;
  };
  for (const Case& c : {Case{"Home", true, true, false}, Case{"PIO", true, false, false},
                        Case{"DUL", false, true, true}}) {
    // Drops the commands of the login and of the previous case, so that the comparison below sees
    // this close alone.
    commands_.clear();
    TTabInfo* tab_info = dynamic_cast<TTabInfo*>(admin.GetTabsNode()->FindNode(c.name, false));
    ASSERT_NE(tab_info, nullptr) << c.name;
    // Index and module are read before the close, since forgetting the entry can free tab_info.
    // For DUL the index is 1 and no longer 2, because PIO has been removed ahead of it.
    const int index = tab_info->GetIndex();
    // A QPointer becomes null when its object is destroyed, which lets the test ask about the
    // module after the close; a raw pointer would dangle.
    QPointer<TOrvModule> module = tab_info->Module;
    ASSERT_FALSE(module.isNull()) << c.name;
    admin.CloseTabAt(index, c.forget);
    EXPECT_TRUE(module.isNull()) << c.name;
    // Searched again by name rather than through tab_info, which may no longer exist.
    EXPECT_EQ(admin.GetTabsNode()->FindNode(c.name, false) != nullptr, c.entry_kept) << c.name;
    const std::vector<std::pair<int, int64_t>> told = {{307, index}};
    EXPECT_EQ(commands_, c.strip_told ? told : decltype(told){}) << c.name;
  }
  TOrvUserDataLocal saved(UsersFolder + "unreg/user.cfg");
  EXPECT_NE(saved.FindNode("tabs > Home", false), nullptr);
  EXPECT_EQ(saved.FindNode("tabs > PIO", false), nullptr);
  admin.CloseTabAt(7, true);  // out of range: nothing
  // Home and DUL remain as entries although their modules are gone: the count is of entries, not
  // of open modules.
  EXPECT_EQ(admin.GetTabCount(), 2);
}

// Both users share Home but differ in their second tab, so PIO has to close and DUL to open in one
// login.
TEST_F(OrvAdminTabsTest, SwitchingUsersClosesTheFormerUsersOtherTabsAndOpensTheNewOnes) {
  SeedUserConfig("anna", "<config><tabs active=\"PIO\"><Home/><PIO/></tabs></config>");
  SeedUserConfig("bert", "<config><tabs active=\"DUL\"><Home/><DUL/></tabs></config>");
  TOrvAdmin& admin = LoginAdmin("anna");
  QPointer<TOrvModule> pio = admin.GetModuleOfTab(1);
  commands_.clear();
  ASSERT_TRUE(admin.Login("bert"));
  EXPECT_TRUE(pio.isNull());
  ASSERT_FALSE(commands_.empty());
  // The first command after the clearing is the close of Anna's tab 1; the former user's tabs
  // leave before the new user's arrive.
  EXPECT_EQ(commands_.front(), (std::pair<int, int64_t>{307, 1}));
  EXPECT_EQ(admin.GetActiveTabInfo()->Tag(), "DUL");
  // Anna's entries stay for her next login.
  TOrvUserDataLocal anna(UsersFolder + "anna/user.cfg");
  EXPECT_NE(anna.FindNode("tabs > PIO", false), nullptr);
  // Closing tabs for a switch of users must not count as choosing another tab, or Anna would
  // return to the wrong one.
  EXPECT_EQ(anna.FindNode("tabs", false)->GetAttr("active"), "PIO");
}

TEST_F(OrvAdminTabsTest, LanguageFallsBackFromTheUserToTheMachineToEnglish) {
  TOrvAdmin& admin = LoginAdmin("unreg");
  EXPECT_EQ(admin.GetLanguage(), "eng");
  // config_ is the very document the administrator uses, so the change counts without a save. The
  // user's own value set next takes precedence over it.
  config_->FindNode("options", true)->FindNode("language", true)->SetText("deu");
  EXPECT_EQ(admin.GetLanguage(), "deu");
  admin.UserSync()->FindNode("options", true)->FindNode("language", true)->SetText("fra");
  EXPECT_EQ(admin.GetLanguage(), "fra");

  admin.SetLanguage("ita");
  EXPECT_EQ(admin.GetLanguage(), "ita");
  // One call stores the language in three places: the machine's options, the machine's entry for
  // this user, and the user's sync document.
  TOrvDataLocal machine(DataFolder + "config.xml");
  EXPECT_EQ(machine.GetPathText("options > language"), "ita");
  EXPECT_EQ(machine.GetPathText("users > unreg > language"), "ita");
  TOrvUserDataSync user(UsersFolder + "unreg/user.sync");
  EXPECT_EQ(user.GetPathText("options > language"), "ita");

  // SetLanguage stores the choice; this second step hands it to the string catalogue.
  admin.LanguageChanged();
  EXPECT_EQ(GlobalStrings.load()->GetLanguage(), "ita");
}

TEST_F(OrvAdminTabsTest, UserTranslationsOpenOnlyCatalogueLanguagesOfARegisteredUser) {
  const std::string folder = "/data/users/u1/translations/";
  struct Case {
    const char* language;
    std::string file;
  };
  // The login matters although its result is not used: a file name is given for a registered user,
  // and "u1" is one.
  LoginAdmin("u1");
  // The code must match the catalogue exactly. "xx" is no known language, "ENG" differs in case,
  // and "../x" would lead out of the folder, so each gives an empty name.
  for (const Case& c : {Case{"eng", folder + "translations_eng.sync"},
                        Case{"ita", folder + "translations_ita.sync"}, Case{"../x", ""},
                        Case{"xx", ""}, Case{"", ""}, Case{"ENG", ""}, Case{"e/g", ""}}) {
    EXPECT_EQ(UserTranslationsFileName(folder, c.language), c.file) << c.language;
  }
  EXPECT_EQ(UserTranslationsFileName("", "eng"), "");
}

TEST_F(OrvAdminTabsTest, ForcedTranslationsOfAMissingFileGiveAnEmptyDocumentThatSavesThere) {
  TOrvAdmin& admin = LoginAdmin("u1");
  const std::string folder = admin.GetUserTranslationsFolder();
  const std::string file = folder + "translations_eng.sync";

  // Without force a missing file stays missing and the document is empty.
  admin.LoadUserTranslations(false);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 0);
  EXPECT_FALSE(fs::exists(file));

  admin.LoadUserTranslations(true);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 0);
  // Force ties the document to the path so that it can be saved, yet the empty document is not
  // handed to the catalogue.
  EXPECT_EQ(GlobalStrings.load()->FUserTranslations, nullptr);
  TTranslationString* entry = admin.UserTranslations()->FindEntry("Yes", true);
  entry->SetText("Ja");
  entry->SetOk(3);
  ASSERT_TRUE(admin.UserTranslations()->Save("\t"));
  ASSERT_TRUE(fs::exists(file));

  // Read back, the file's entries reach the catalogue.
  admin.LoadUserTranslations(false);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 1);
  // The same node, not a copy: the catalogue points into the administrator's document, so it must
  // be given a new pointer, or null, whenever that document is reloaded.
  EXPECT_EQ(GlobalStrings.load()->FUserTranslations,
            admin.UserTranslations()->GetTranslationsNode());

  // A language without a file empties the document but never the file.
  GlobalStrings.load()->SetLanguage("ita");
  admin.LoadUserTranslations(false);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 0);
  EXPECT_EQ(GlobalStrings.load()->FUserTranslations, nullptr);
  // The document is empty by now. Were it still tied to the English file, this save would wipe the
  // one entry that the reread below counts.
  admin.UserTranslations()->Save("\t");
  TTranslationFile reread;
  ASSERT_TRUE(reread.Open(file, false));
  EXPECT_EQ(reread.GetCount(), 1);

  // A code outside the catalogue's letters builds no path, even forced.
  {
    // The catalogue is shared, so its language list is changed under the exclusive lock. The block
    // releases the lock before the catalogue is used again.
    std::unique_lock lock(GlobalStrings.load()->Lock());
    GlobalStrings.load()->FLanguages += ",../x";
  }
  GlobalStrings.load()->SetLanguage("../x");
  // Proves that the catalogue took the code, so the refusal that follows is due to its characters
  // and not to an unknown language.
  ASSERT_EQ(GlobalStrings.load()->GetLanguage(), "../x");
  admin.LoadUserTranslations(true);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 0);
  EXPECT_TRUE(admin.UserTranslations()->FileName.empty());
  // Pasted in unchecked, the code would give "translations_../x.sync", a file in a folder of this
  // name.
  EXPECT_FALSE(fs::exists(folder + "translations_.."));
  std::vector<std::string> files;
  for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path().filename());
  EXPECT_EQ(files, (std::vector<std::string>{"translations_eng.sync"}));
}

// A translation file cut short (here inside its root's start tag, as a crash
// during a write leaves it) is mended as it is opened: the original is kept
// aside, the file keeps its root and is marked repaired, so that the sync
// merges the service's version in instead of sending an empty document.
TEST_F(OrvAdminTabsTest, ADamagedTranslationFileIsMendedAndMarkedRepaired) {
  TOrvAdmin& admin = LoginAdmin("u1");
  const std::string folder = admin.GetUserTranslationsFolder();
  const std::string file = folder + "translations_eng.sync";
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so both bytes are on disk before the
  // load.
  std::ofstream(file, std::ios::binary) << "<u";

  admin.LoadUserTranslations(false);
  EXPECT_EQ(admin.UserTranslations()->GetCount(), 0);
  EXPECT_TRUE(admin.UserTranslations()->IsRepaired());
  EXPECT_EQ(admin.UserTranslations()->Tag(), "u");
  ASSERT_TRUE(fs::exists(file + ".~bad"));
  TTranslationFile reread("u");
  ASSERT_TRUE(reread.Open(file, false));
  EXPECT_EQ(reread.Tag(), "u");
  EXPECT_TRUE(reread.IsRepaired()) << "the mark is on disk for the next sync";
}

TEST_F(OrvAdminTabsTest, TheUnregisteredUserHasNoTranslationFile) {
  TOrvAdmin& admin = LoginAdmin("unreg");
  // Even force, which gives a registered user's document its path, leaves this one without a file
  // name and makes no folder.
  admin.LoadUserTranslations(true);
  EXPECT_TRUE(admin.UserTranslations()->FileName.empty());
  EXPECT_FALSE(fs::exists(UsersFolder + "unreg/translations"));
}

// A module that counts how often the application's deactivation reached it.
class CountingModule : public TOrvModule {
 public:
  using TOrvModule::TOrvModule;
  void AppDeactivate() override { ++deactivations; }
  // Static, because the module is made by the registered factory and the test holds no instance.
  // It outlives the test, which therefore sets it to zero itself.
  static inline int deactivations = 0;
};

TEST_F(OrvAdminTabsTest, OpenModulesHearTheApplicationLosingTheFocusUntilTheCloseQuery) {
  // Must come before the start, which looks the "Counting" entry up by its tag to make the module.
  RegisterModuleClass("Counting", [](TTabInfo* tab_info) {
    return TOrvModule::CreateForTab<CountingModule>(tab_info);
  });
  SeedUserConfig("unreg", "<config><tabs><Home/><Counting/></tabs></config>");
  admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
  admin_->DeferredStart();
  ASSERT_NE(dynamic_cast<CountingModule*>(admin_->GetModuleOfTab(1)), nullptr);
  CountingModule::deactivations = 0;

  // The signals are emitted by hand, so no real window has to lose the focus. Inactive counts once
  // and Active not at all, hence 1.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_EQ(CountingModule::deactivations, 1);
  admin_->DetachAppDeactivated();
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  // The module is still open here; the count stays at 1 because the administrator no longer
  // listens.
  EXPECT_EQ(CountingModule::deactivations, 1);
}

// A grid that notes when the colour walk reaches it; one may fail.
class NotingGrid : public TAppDrawGrid {
 public:
  NotingGrid(std::string name, std::vector<std::string>* log, bool fail)
      : name_(std::move(name)), log_(log), fail_(fail) {}
  void ApplyTheme(int mode) override {
    // Noted before the throw, so a failing grid still shows in the log.
    log_->push_back(name_);
    if (fail_) throw std::runtime_error("broken grid");
    TAppDrawGrid::ApplyTheme(mode);
  }

 private:
  std::string name_;
  // Borrowed: the log must outlive the grid, which is why the test declares it first.
  std::vector<std::string>* log_;
  bool fail_;
};

TEST_F(OrvAdminTabsTest, FullColourChangeWalksTheViewsLastToFirstPastAFailingOne) {
  CreateHtmlViewList();
  TOrvAdmin& admin = LoginAdmin("unreg");
  std::vector<std::string> log;
  QWidget page;
  NotingGrid first("first", &log, false);
  TOrvHV* view = CreateHtmlView(&page, &page, nullptr, nullptr);
  NotingGrid broken("broken", &log, true);
  NotingGrid last("last", &log, false);
  for (QWidget* grid : {static_cast<QWidget*>(&first), static_cast<QWidget*>(&broken),
                        static_cast<QWidget*>(&last)}) {
    RegisterHtmlView(grid, true);
  }
  // Stores the theme in the settings; SchemeName follows when ColorSchemeChanged reads it.
  SetTheme(*config_, "dark");

  admin.ColorSchemeChanged(false);
  EXPECT_EQ(SchemeName, "dark");
  EXPECT_TRUE(log.empty());
  admin.ColorSchemeChanged(true);
  // The reverse of the registration order. That "first" follows "broken" shows that the exception
  // ends one view's update and not the walk.
  EXPECT_EQ(log, (std::vector<std::string>{"last", "broken", "first"}));
  EXPECT_EQ(view->Color(), SchemeBackground);

  // Nothing while the program closes.
  SetTheme(*config_, "");
  AppClosingFlag = true;
  admin.ColorSchemeChanged(true);
  // The settings have changed but the call returned early, so the old scheme still stands.
  EXPECT_EQ(SchemeName, "dark");
  AppClosingFlag = false;
  admin.ColorSchemeChanged(false);
  EXPECT_FALSE(IsDarkScheme());
  FreeHtmlViewList();
}

TEST_F(OrvAdminTabsTest, MainWindowReopensTheRememberedTabsWithTheRememberedOneActive) {
  SeedUserConfig("unreg", "<config><tabs active=\"PIO\"><Home/><PIO/></tabs></config>");
  // The form makes its own administrator in the global OrvAdmin; the fixture's admin_ stays null
  // in this test.
  auto form = std::make_unique<Tfm_orv>();
  form->show();
  // Stopped so that the ticks come from the loop below alone and their number is exact.
  form->Timer1->SetEnabled(false);
  for (int i = 0; i < 10; ++i) form->Timer1->Fire();
  ASSERT_NE(OrvAdmin, nullptr);
  EXPECT_FALSE(AppStartingFlag);
  ASSERT_NE(OrvTabs, nullptr);
  EXPECT_EQ(OrvTabs->TabCount(), 2);
  EXPECT_EQ(OrvTabs->GetTabIndex(), 1);
  ASSERT_NE(OrvAdmin->GetActiveTabInfo(), nullptr);
  EXPECT_EQ(OrvAdmin->GetActiveTabInfo()->Tag(), "PIO");
  EXPECT_FALSE(OrvAdmin->GetModuleOfTab(0)->isVisible());

  // The strip's selection shows the tab's module, its close button forgets it.
  OrvTabs->SelectTabAt(0);
  EXPECT_EQ(OrvAdmin->GetActiveTabInfo()->Tag(), "Home");
  EXPECT_EQ(OrvAdmin->GetTabsNode()->GetAttr("active"), "Home");
  // Closing through the strip also removes the administrator's entry, which keeps both counts at
  // 1.
  EXPECT_TRUE(OrvTabs->CloseTabAt(1, true, true));
  EXPECT_EQ(OrvTabs->TabCount(), 1);
  EXPECT_EQ(OrvAdmin->GetTabCount(), 1);

  // Message 303 brings the user's language to the catalogue.
  OrvAdmin->SetLanguage("deu");
  EXPECT_NE(GlobalStrings.load()->GetLanguage(), "deu");
  // Posted, not called: the language changes when the event loop delivers the message in the next
  // line.
  PostCommand(form.get(), 303, 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(GlobalStrings.load()->GetLanguage(), "deu");
  // The window goes while the fixture is still whole, before TearDown releases frames that remain.
  form.reset();
}

}  // namespace
}  // namespace orv
