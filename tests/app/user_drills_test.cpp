/*
 * Exercises the life of user drills against real files: loading them from the drills folder,
 * creating and saving new ones, and keeping their options across a logout. The fixture logs an
 * administrator into a fresh data folder, and the tests then either write .orv3 files and call
 * LoadUserDrills, or let CreateUserDrill write them. Drills are looked up again by id or tab name
 * after a reload or login, since pointers taken earlier may no longer be current. The fixture also
 * sets process-wide state, the starting and closing flags and DataFolder, so setup and teardown
 * have a fixed order.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/OrvSettings.h"
#include "app/admin/OrvAdmin.h"
#include "app/admin/UserDrills.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/Random.h"
#include "instruments/InstrumentDocs.h"
#include "shell/DataFolders.h"
#include "shell/Frame.h"
#include "shell/ModuleTypes.h"
#include "tests/shell/ShellTestSupport.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

// Has neither a sound nor an mm element, so a drill read from it must fall back to defaults for
// octave, beat and balance, and to the instrument's DefaultPatch for both patches.
constexpr const char* kTejDrill =
    "<TEJ>\n<info>\n<guid>TEJ20261210073012457</guid>\n<title>Пробежка</title>\n"
    "<type>TEJ</type>\n</info>\n<Instrument>\n<Name>Guitar</Name>\n<Setup>\n"
    "<DefaultPatch>25</DefaultPatch>\n</Setup>\n</Instrument>\n</TEJ>\n";

// The administrator of a fresh data folder with the unregistered user.
class UserDrillsTest : public ::testing::Test {
 protected:
  // The data folder comes first because the config path is built from DataFolder, and the
  // administrator borrows the config through a raw pointer. The starting flag stays true until
  // login is done.
  void SetUp() override {
    AppStartingFlag = true;
    AppClosingFlag = false;
    test::UseFreshDataFolder();
    config_ = std::make_unique<TOrvDataLocal>(DataFolder + "config.xml");
    admin_ = std::make_unique<TOrvAdmin>(nullptr, config_.get());
    // No main window exists to carry out commands, so each one is answered with 1.
    admin_->OnCommand = [](int, void*, int64_t) { return 1; };
    // A failure here skips the test body, but TearDown still runs.
    ASSERT_TRUE(admin_->Login(nullptr));
    AppStartingFlag = false;
  }
  void TearDown() override {
    // Modules made without a main window are top-level widgets: freed here
    // (a frame frees the frames it owns), before the administrator whose
    // drills they show, as the main window does.
    while (FrameList.Count() > 0) FrameList.GetFrame(0)->ReleaseFrame();
    // Goes before the config, to which it holds a raw pointer.
    admin_.reset();
    config_.reset();
    AppStartingFlag = true;
  }

  std::string Drills() const { return admin_->GetUserDrillsFolder(); }
  // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed but does
  // not stop it.
  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = fs::path(Drills()) / relative;
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(SaveFileText(text, path.string()));
  }
  // Walks the folder on disk, independently of what the administrator has loaded. The iterator
  // throws if the folder is missing, so it must exist before the call.
  std::vector<std::string> DrillFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(Drills()))
      if (entry.is_regular_file()) files.push_back(entry.path().string());
    return files;
  }
  TOrvInstrument* Guitar() const { return StandardInstrumentList->GetInstrument(0); }

  // Declared before admin_, so that it is also destroyed after it.
  std::unique_ptr<TOrvDataLocal> config_;
  std::unique_ptr<TOrvAdmin> admin_;
};

TEST_F(UserDrillsTest, LoadingFindsDrillsWithAnInstrumentAndReadsDefaults) {
  Write("TEJ/TEJ20261210073012457.orv3", kTejDrill);
  // A well-formed drill with a guid but no Instrument element, which is what keeps it out.
  Write("SAR/SAR20261210073012100.orv3",
        "<SAR><info><guid>SAR20261210073012100</guid></info></SAR>");
  // An empty Instrument element is enough, and the folders need not be named after the drill's
  // type.
  Write("a/b/c/TEST20261210073012200.orv3",
        "<TEST><info><guid>TEST20261210073012200</guid><type>TEST</type></info>"
        "<Instrument/></TEST>");
  // Valid drill text under another extension: the content alone does not make a file a drill.
  Write("TEJ/notes.txt", kTejDrill);
  // Deeper than ten folder levels.
  Write("1/2/3/4/5/6/7/8/9/10/11/TEJ20261210073012999.orv3", kTejDrill);
  // A link to a folder outside is not followed.
  const fs::path outside = test::TestHome() / "outside_drills";
  fs::create_directories(outside);
  ASSERT_TRUE(SaveFileText(kTejDrill, (outside / "TEJ20261210073012458.orv3").string()));
  fs::create_directory_symlink(outside, fs::path(Drills()) / "linked");

  // Login in SetUp came before these files were written, so they need a load of their own.
  admin_->LoadUserDrills();
  TUserDrills* drills = admin_->UserDrills();
  ASSERT_EQ(drills->Count(), 2);
  EXPECT_EQ(drills->Loaded().Count(), 2);

  // The same drill answers to its bare id and to the id with the DRILL: prefix and the file
  // extension; the prefix alone finds nothing.
  TOrvDrill* drill = drills->FindDrill("DRILL:TEJ20261210073012457.orv3");
  ASSERT_NE(drill, nullptr);
  EXPECT_EQ(drills->FindDrill("TEJ20261210073012457"), drill);
  EXPECT_NE(dynamic_cast<TOrvTejDrill*>(drill), nullptr);
  EXPECT_EQ(drill->GetTitle(), "Пробежка");
  EXPECT_EQ(drill->GetTabName(), "DRILL:TEJ20261210073012457");
  EXPECT_EQ(drill->GetBalance(), 100);
  EXPECT_EQ(drill->GetDownBeatNote(), 76);
  EXPECT_EQ(drill->GetUpBeatNote(), 77);
  EXPECT_EQ(drill->GetBeatMode(), "D");
  EXPECT_EQ(drill->GetOctave(), 0);
  EXPECT_EQ(drill->GetChordPatch(), 25);
  EXPECT_EQ(drill->GetLeadPatch(), 25);
  EXPECT_EQ(drill->GetDrillModule(), nullptr) << "the program has no such trainer";
  EXPECT_NE(dynamic_cast<TOrvTestDrill*>(drills->FindDrill("TEST20261210073012200")), nullptr);
  EXPECT_EQ(drills->FindDrill("SAR20261210073012100"), nullptr) << "no instrument";
  EXPECT_EQ(drills->FindDrill("DRILL:"), nullptr);
  EXPECT_EQ(drills->FindDrill("TEJ20261210073012458"), nullptr) << "behind a link";

  // The tab entry of a drill follows a reload; one of a drill gone is unlinked.
  TTabInfo* tab =
      dynamic_cast<TTabInfo*>(admin_->GetTabsNode()->FindNode(drill->GetTabName(), true));
  ASSERT_NE(tab, nullptr);
  tab->UserDrill = drill;
  admin_->LoadUserDrills();
  // Compared with a fresh lookup, not with the pointer taken before the reload.
  EXPECT_EQ(tab->UserDrill, drills->FindDrill("TEJ20261210073012457"));
  fs::remove(fs::path(Drills()) / "TEJ/TEJ20261210073012457.orv3");
  admin_->LoadUserDrills();
  EXPECT_EQ(tab->UserDrill, nullptr);
}

// The drill toolbar's frames read a drill through TDrillData.
TEST_F(UserDrillsTest, ADrillAnswersItsSoundMetronomeAndAnnotationsThroughTheToolbarData) {
  // Each sound and metronome value differs from the default the loading test expects, such as
  // balance 70 against 100 and octave -1 against 0, so a fallback cannot pass for a value read.
  Write("TEJ/TEJ20261210073012459.orv3",
        "<TEJ>\n<info>\n<guid>TEJ20261210073012459</guid>\n<type>TEJ</type>\n</info>\n"
        "<Instrument>\n<Name>Guitar</Name>\n</Instrument>\n"
        "<sound>\n<lead>30</lead>\n<chord>48</chord>\n<octave>-1</octave>\n</sound>\n"
        "<mm>\n<beat_mode>DU</beat_mode>\n<beat_dn>37</beat_dn>\n<beat_up>42</beat_up>\n"
        "<balance>70</balance>\n</mm>\n<annotations>CAGED</annotations>\n"
        "<ann_below>1</ann_below>\n</TEJ>\n");
  admin_->LoadUserDrills();
  TDrillData* drill = admin_->UserDrills()->FindDrill("TEJ20261210073012459");
  ASSERT_NE(drill, nullptr);
  EXPECT_EQ(drill->GetLeadPatch(), 30);
  EXPECT_EQ(drill->GetChordPatch(), 48);
  EXPECT_EQ(drill->GetOctave(), -1);
  EXPECT_EQ(drill->GetBeatMode(), "DU");
  EXPECT_EQ(drill->GetDownBeatNote(), 37);
  EXPECT_EQ(drill->GetUpBeatNote(), 42);
  EXPECT_EQ(drill->GetBalance(), 70);
  EXPECT_EQ(drill->GetDrillText("annotations"), "CAGED");
  EXPECT_EQ(drill->GetDrillText("ann_below"), "1");
  // An element the file lacks reads as empty text.
  EXPECT_EQ(drill->GetDrillText("ann_visible"), "");
}

TEST_F(UserDrillsTest, OnlyTheThreeTrainersMakeDrills) {
  for (const TOrvModuleType kind : {orvKVA, orvBOLU, mtHome, mtNone}) {
    EXPECT_EQ(admin_->CreateUserDrill("x", "", false, Guitar(), nullptr, kind), nullptr);
  }
  EXPECT_TRUE(DrillFiles().empty());
  EXPECT_EQ(admin_->UserDrills()->Count(), 0);
  // A drill whose type names no trainer is never saved, whatever its type says.
  TOrvTestDrill stray("TEST");
  // Used as a folder name, this text would lead two levels up, out of the drills folder.
  stray.GetTypeNode()->SetText("../../escape");
  EXPECT_FALSE(stray.SaveNew(Drills()));
  EXPECT_TRUE(DrillFiles().empty());
}

TEST_F(UserDrillsTest, NewDrillsAreFiledByTrainerAndIdAndKeepTheirTitles) {
  // The whole part counts days and the fraction is the time of day: .5 is noon, which gives the
  // 120000 in the ids below.
  ManualClock clock(46001.5);  // 2025-12-10 12:00:00
  ScopedClock use_clock(clock);
  // An id ends in the draw plus 100: 357 gives 457 and 12 gives 112.
  ScriptedRandom draws{357, 358, 358, 12};
  ScopedRandomSource use_draws(draws);

  const std::vector<std::string> titles = {"Гамма до мажор", "音階の練習", "تمرين السرعة"};
  TOrvDrill* first = admin_->CreateUserDrill(titles[0], "desc", false, Guitar(), nullptr, orvTEJ);
  TOrvDrill* second = admin_->CreateUserDrill(titles[1], "", false, Guitar(), nullptr, orvTEJ);
  // The same second and number as the second: another number is drawn.
  TOrvDrill* third = admin_->CreateUserDrill(titles[2], "", false, Guitar(), nullptr, orvSAR);
  TOrvDrill* fourth = admin_->CreateUserDrill("fourth", "", false, Guitar(), nullptr, orvTEJ);
  ASSERT_TRUE(first && second && third && fourth);
  EXPECT_EQ(first->GetId(), "TEJ20251210120000457");
  EXPECT_EQ(second->GetId(), "TEJ20251210120000458");
  // Shares its time and number with the second drill; the trainer code in front keeps the two ids
  // apart.
  EXPECT_EQ(third->GetId(), "SAR20251210120000458");
  EXPECT_EQ(fourth->GetId(), "TEJ20251210120000112") << "458 was taken";
  EXPECT_EQ(first->FileName, Drills() + "TEJ/TEJ20251210120000457.orv3");
  EXPECT_TRUE(FileExistsW(first->FileName));
  EXPECT_EQ(first->GetModuleCode(), "TEJ");
  EXPECT_EQ(first->Tag(), "TEJ");
  EXPECT_EQ(third->Tag(), "SAR");
  EXPECT_NE(dynamic_cast<TOrvTestDrill*>(third), nullptr);
  // Searches the raw file for the title's own bytes, so a title written as character references
  // would fail.
  EXPECT_NE(LoadFileText(first->FileName).find(titles[0]), std::string::npos) << "stored as UTF-8";

  // Read back from the files, the titles are unchanged.
  admin_->LoadUserDrills();
  ASSERT_EQ(admin_->UserDrills()->Count(), 4);
  EXPECT_EQ(admin_->UserDrills()->FindDrill("TEJ20251210120000457")->GetTitle(), titles[0]);
  EXPECT_EQ(admin_->UserDrills()->FindDrill("TEJ20251210120000457")->GetDescription(), "desc");
  EXPECT_EQ(admin_->UserDrills()->FindDrill("TEJ20251210120000458")->GetTitle(), titles[1]);
  EXPECT_EQ(admin_->UserDrills()->FindDrill("SAR20251210120000458")->GetTitle(), titles[2]);
}

TEST_F(UserDrillsTest, TheInstrumentKeepsOnlyTheChosenTuningAndTheOptionsLiveInUserCfg) {
  TOrvInstrument* guitar = Guitar();
  // The test picks tuning 1, and with a single tuning there would be nothing to drop.
  ASSERT_GE(guitar->GetTuningCount(), 2);
  TOrvInstrumentTuning* tuning = guitar->GetTuning(1);
  TOrvDrill* drill = admin_->CreateUserDrill("t", "", false, guitar, tuning, orvSAR);
  ASSERT_NE(drill, nullptr);
  auto* copy = dynamic_cast<TOrvInstrument*>(drill->GetInstrumentNode());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetName(), guitar->GetName());
  // The chosen tuning, at index 1 in the standard instrument, is the copy's only one and so sits
  // at index 0.
  ASSERT_EQ(copy->GetTuningCount(), 1);
  EXPECT_EQ(copy->GetTuning(0)->GetTitle(false), tuning->GetTitle(false));

  TXMLNode* options = drill->GetLocalOptions();
  ASSERT_NE(options, nullptr);
  EXPECT_NE(dynamic_cast<TDrillOptions*>(options), nullptr);
  // Nothing here saves the options explicitly: the 3 has to survive the logout and login below to
  // be read back by ToolbarItemOf.
  options->FindNode("toolbar_item", true)->SetText("3");
  // Logout frees the drill: its name is taken before.
  const std::string tab_name = drill->GetTabName();
  admin_->Logout(true);
  ASSERT_TRUE(admin_->Login(nullptr));
  TOrvDrill* again = admin_->UserDrills()->FindDrill(tab_name);
  ASSERT_NE(again, nullptr) << "loaded at login";
  EXPECT_NE(dynamic_cast<TDrillOptions*>(again->GetLocalOptions()), nullptr);
  EXPECT_EQ(ToolbarItemOf(again), 3);

  // This program has no SAR trainer: the drill has no module. A trainer
  // registered under the code makes the drill's module once and keeps it.
  EXPECT_EQ(again->GetDrillModule(), nullptr);
  {
    // The registration is scoped to this block, so the module must be asked for inside it. The
    // earlier null answer must not have been remembered as final.
    test::ModuleClassScope trainer(
        "SAR", [](TTabInfo* tab_info) { return TOrvModule::CreateForTab<TOrvModule>(tab_info); });
    TOrvModule* module = again->GetDrillModule();
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(again->GetDrillModule(), module);
  }
  admin_->Logout(false);
  EXPECT_EQ(admin_->UserDrills()->Count(), 0) << "cleared at logout";
}

}  // namespace
}  // namespace orv
