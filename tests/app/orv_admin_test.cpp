/*
 * Checks the administrator's life from the main window's start-up to its end: who is logged in,
 * which folders and documents belong to that user, and what is put back afterwards. The first test
 * goes through the form's timer; the others build TOrvAdmin directly on a settings document. Login
 * is the centre of it, as it refuses unusable keys, saves and closes the former user's documents
 * and opens the new ones. Several tests end the administrator on purpose, because its destructor
 * saves documents and restores the connection options.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MainForm.h"
#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/xml/AppHistory.h"
#include "foundation/xml/UserLoggedIn.h"
#include "instruments/InstrumentDocs.h"
#include "platform/CommandEvent.h"
#include "shell/DataFolders.h"
#include "shell/ShellAdmin.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Keeps no administrator of its own. Tests that build one declare the settings document first, so
// that it outlives the administrator holding its address.
class OrvAdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
  }
  void TearDown() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
  }
};

TEST_F(OrvAdminTest, MainWindowStartUpMakesTheAdministratorAndLogsTheUnregisteredUserIn) {
  auto form = std::make_unique<Tfm_orv>();
  form->show();
  form->Timer1->SetEnabled(false);
  // Start-up runs in steps, one per tick. After nine there is no administrator yet; the tenth
  // makes it, logs in and clears AppStartingFlag.
  for (int i = 0; i < 9; ++i) form->Timer1->Fire();
  EXPECT_EQ(OrvAdmin, nullptr);
  form->Timer1->Fire();
  ASSERT_NE(OrvAdmin, nullptr);
  EXPECT_NE(Resources, nullptr);
  EXPECT_NE(StandardInstrumentList, nullptr);
  EXPECT_FALSE(AppStartingFlag);
  EXPECT_FALSE(OrvAdmin->IsAdminBusy());
  // Null means that no override cursor is left, so the wait cursor's settings and restores during
  // the start balance out.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  const std::string user = UsersFolder + "unreg/";
  EXPECT_EQ(OrvAdmin->GetUserFolder(), user);
  EXPECT_EQ(ShellAdmin().GetUserFolder(), user);
  EXPECT_EQ(OrvAdmin->GetClientIdText(), "0");
  EXPECT_FALSE(QueryUserLoggedIn());
  EXPECT_TRUE(IsUnregisteredUser());
  for (const char* entry : {"courses", "drills", "user.cfg", "user.sync"}) {
    EXPECT_TRUE(fs::exists(user + entry)) << entry;
  }
  // The histories of the courses live in the user's "history" folder.
  EXPECT_EQ(GetUserHistoryFolder(), user + "history/");
  EXPECT_TRUE(fs::is_directory(user + "history"));
  for (const std::string& folder :
       {OrvAdmin->GetUserDrillsFolder(), OrvAdmin->GetUserTranslationsFolder(),
        OrvAdmin->GetUserLocalFolder()}) {
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the folder lies below the user's.
    EXPECT_EQ(folder.rfind(user, 0), 0u) << folder;
    EXPECT_TRUE(fs::is_directory(folder)) << folder;
  }
  // The start showed "Loading units" and looked for the video library.
  ASSERT_NE(LocalConfig, nullptr);
  EXPECT_EQ(LocalConfig->GetPathText("~ui"), "splash");
  EXPECT_EQ(LocalConfig->GetPathText("~message"), "Loading units");
  EXPECT_EQ(VlcLibraryFolder, GetVlcFolder());

  // Destroying the window must take the administrator, the resources and the instrument list with
  // it and clear the folder names, or the next test would meet the old user's paths.
  form.reset();
  EXPECT_EQ(OrvAdmin, nullptr);
  EXPECT_EQ(Resources, nullptr);
  EXPECT_EQ(StandardInstrumentList, nullptr);
  EXPECT_EQ(ShellAdmin().GetUserFolder(), "");
  EXPECT_EQ(GetUserHistoryFolder(), "");
}

TEST_F(OrvAdminTest, UserKeysThatCannotBeAFolderOrElementNameAreRefused) {
  // A key becomes both a folder name and an element name, hence path separators, blanks and markup
  // characters are refused alike.
  for (const char* key :
       {"", ".", "..", "a/b", "a\\b", "a b", "a<b", "a>b", "a&b", "a\"b", "a'b", "a\tb", "a\nb"}) {
    EXPECT_FALSE(IsValidUserKey(key)) << key;
  }
  for (const char* key : {"u123", "unreg", "anna.k", "a-b_c"}) {
    EXPECT_TRUE(IsValidUserKey(key)) << key;
  }

  TOrvDataLocal config(DataFolder + "config.xml");
  TOrvAdmin admin(nullptr, &config);
  ASSERT_TRUE(admin.Login("u123"));
  EXPECT_TRUE(admin.IsLoggedIn());
  EXPECT_TRUE(QueryUserLoggedIn());
  EXPECT_FALSE(IsUnregisteredUser());
  // With u123 logged in, a refused key must fail before anything is closed: the active user stays,
  // in the administrator as in the settings.
  for (const char* key : {"..", "a/b", "a b", "../u123"}) {
    EXPECT_FALSE(admin.Login(key)) << key;
    EXPECT_EQ(admin.GetActiveUserName(), "u123");
  }
  EXPECT_EQ(config.GetActiveUser(), "u123");
  // "a/b" would have left a folder "a" behind if folders were made before the key was checked.
  EXPECT_FALSE(fs::exists(DataFolder + "a"));
  EXPECT_FALSE(fs::exists(UsersFolder + "a b"));
}

// The administrator points the process's connections at the configured
// service while it lives, and leaves them as it found them.
TEST_F(OrvAdminTest, TheConfiguredServiceHoldsWhileTheAdministratorLives) {
  // A copy taken before the administrator exists, for comparison after its end.
  const THttpOptions before = GetHttpOptions();
  TOrvDataLocal config(DataFolder + "config.xml");
  SetServiceUrl(config, "https://service.example.invalid");
  {
    // The constructor alone applies the configured address, with no login needed; the closing
    // brace runs the destructor that undoes it.
    TOrvAdmin admin(nullptr, &config);
    EXPECT_EQ(GetHttpOptions().service_url, "https://service.example.invalid");
  }
  EXPECT_EQ(GetHttpOptions().service_url, before.service_url);
  EXPECT_EQ(GetHttpOptions().ca_file, before.ca_file);
}

// The folder getters only name folders: a user whose folder went missing
// gets it back from MakeUserFolders, never from a question about a path.
TEST_F(OrvAdminTest, FolderGettersOnlyNameTheFoldersThatMakeUserFoldersMakes) {
  TOrvDataLocal config(DataFolder + "config.xml");
  TOrvAdmin admin(nullptr, &config);
  EXPECT_FALSE(admin.MakeUserFolders()) << "nobody is logged in";
  ASSERT_TRUE(admin.Login("anna"));
  const std::string user = UsersFolder + "anna/";
  ASSERT_TRUE(fs::is_directory(user + "courses"));
  // Removes the folders under a user who stays logged in, so the getters are asked about paths
  // that do not exist.
  fs::remove_all(user);

  const std::vector<std::string> folders = {
      admin.GetUserFolder(),        admin.GetUserDrillsFolder(), admin.GetUserTranslationsFolder(),
      admin.GetUserHistoryFolder(), admin.GetUserLocalFolder(),  GetUserHistoryFolder()};
  EXPECT_EQ(folders[0], user);
  for (const std::string& folder : folders) {
    EXPECT_EQ(folder.rfind(user, 0), 0u) << folder;
    EXPECT_EQ(folder.back(), '/') << folder;
  }
  // Has to stand before the Make calls below, which create the folder again.
  EXPECT_FALSE(fs::exists(user)) << "a getter made a folder";

  // Returns the same text as the getter, closing slash included, but makes this one folder as
  // well.
  EXPECT_EQ(admin.MakeUserSubfolder("translations"), folders[2]);
  EXPECT_TRUE(fs::is_directory(folders[2]));
  ASSERT_TRUE(admin.MakeUserFolders());
  for (const std::string& folder : folders) EXPECT_TRUE(fs::is_directory(folder)) << folder;
  EXPECT_TRUE(fs::is_directory(user + "courses"));
}

// The program is still starting in this test: nothing is saved through
// SaveAll, yet a login saves the former user's documents as it closes them,
// and so does the end of the administrator.
TEST_F(OrvAdminTest, SwitchingUsersSavesTheFormerAndOpensTheNewDocuments) {
  TOrvDataLocal config(DataFolder + "config.xml");
  const std::string anna_cfg = UsersFolder + "anna/user.cfg";
  {
    TOrvAdmin admin(nullptr, &config);
    ASSERT_TRUE(admin.Login("anna"));
    // Put into Anna's own document, so the id has to change with the user: "0" for Bert below.
    SetClientId(*admin.UserConfig(), "77");
    EXPECT_EQ(admin.GetClientIdText(), "77");
    admin.UserConfig()->FindNode("marker", true)->SetAttr("v", "a");
    admin.SaveAll();
    EXPECT_EQ(LoadFileText(anna_cfg).find("marker"), std::string::npos);
    ASSERT_TRUE(admin.Login("bert"));
    EXPECT_NE(LoadFileText(anna_cfg).find("marker"), std::string::npos);
    EXPECT_EQ(admin.GetUserFolder(), UsersFolder + "bert/");
    EXPECT_EQ(admin.UserConfig()->FindNode("marker", false), nullptr);
    EXPECT_EQ(admin.GetClientIdText(), "0") << "bert has no id";
    ASSERT_TRUE(admin.Login("anna"));
    ASSERT_NE(admin.UserConfig()->FindNode("marker", false), nullptr);
    EXPECT_EQ(admin.UserConfig()->FindNode("marker", false)->GetAttr("v"), "a");
    admin.UserConfig()->FindNode("marker", true)->SetAttr("v", "b");
  }
  // The value "b" was set after the last login, so nothing but the end of the administrator at the
  // brace can have written it.
  EXPECT_NE(LoadFileText(anna_cfg).find("\"b\""), std::string::npos);
  // The next start logs the remembered user in.
  TOrvAdmin admin(nullptr, &config);
  // The settings object still names Anna from the last login, and the start picks her without
  // being given a name.
  admin.DeferredStart();
  EXPECT_EQ(admin.GetActiveUserName(), "anna");
}

TEST_F(OrvAdminTest, BusyCountSetsAndRestoresTheCursorOnce) {
  TOrvDataLocal config(DataFolder + "config.xml");
  TOrvAdmin admin(nullptr, &config);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(admin.ChangeAdminBusy(+1), 1);
  // The second call raises the count to 2 but sets no second cursor; were there two, one restore
  // at zero would leave the wait cursor standing.
  EXPECT_EQ(admin.ChangeAdminBusy(+1), 2);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  admin.ChangeAdminBusy(-1);
  EXPECT_TRUE(admin.IsAdminBusy());
  EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
  admin.ChangeAdminBusy(-1);
  EXPECT_FALSE(admin.IsAdminBusy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  // The count stops at 0. At -1, the next +1 would give 0 and the administrator would look idle
  // while at work.
  EXPECT_EQ(admin.ChangeAdminBusy(-1), 0);
  EXPECT_FALSE(admin.IsAdminBusy());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  // The count is a transient value of the machine settings, never saved.
  admin.ChangeAdminBusy(+1);
  // Kept under a name with a leading "~", which the save below leaves out of the file; a stored 1
  // would make the next start look busy.
  EXPECT_EQ(config.GetPathInt64("~busy", 0), 1);
  config.Save("\t");
  EXPECT_EQ(LoadFileText(DataFolder + "config.xml").find("busy"), std::string::npos);
  // The override cursor belongs to the whole application, so the count is taken back for the tests
  // that follow.
  admin.ChangeAdminBusy(-1);
}

}  // namespace
}  // namespace orv
