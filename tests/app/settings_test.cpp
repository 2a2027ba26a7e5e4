/*
 * Checks the settings documents against real files in a temporary directory. A typical test
 * changes a value through a setter or directly on a node, then looks at the result in three ways:
 * through the getter, through a second document opened on the same path, and through the raw file
 * text. The setters take no explicit save call, so the second document also proves that they
 * stored their change. Later tests merge two copies of a synced document and let two writers meet
 * on one file. The main form and the clock are shared state, so tests that replace them set them
 * back to null at the end.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/OrvSettings.h"
#include "foundation/Clock.h"
#include "foundation/Files.h"
#include "foundation/xml/XmlFile.h"
#include "foundation/xml/XmlNode.h"
#include "online/OrvSyncFile.h"
#include "platform/CommandEvent.h"
#include "shell/MainFormRef.h"
#include "tests/foundation/xml/merge_rule_cases.h"

namespace orv {
namespace {

// Stands in for the main window and keeps the commands posted to it.
class CommandSink : public QWidget {
 public:
  // Code and Param of the commands, in order of arrival.
  std::vector<std::pair<int64_t, int64_t>> received;

 protected:
  bool event(QEvent* event) override {
    // Anything but a command goes on to QWidget, and this check is also what makes the cast below
    // valid.
    if (event->type() != CommandEvent::EventType()) return QWidget::event(event);
    const auto* command = static_cast<CommandEvent*>(event);
    received.emplace_back(command->Code(), command->Param());
    return true;
  }
};

// GoogleTest builds a new fixture for every test, so each starts with its own empty directory and
// the same file names can be used again without clashing.
class SettingsTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without a directory.
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  std::string File(const char* name) const { return dir_.path().toStdString() + "/" + name; }
  QTemporaryDir dir_;
};

TEST_F(SettingsTest, FreshMachineSettingsReadTheirDefaults) {
  TOrvDataLocal config(File("config.xml"));
  EXPECT_TRUE(FileExistsW(File("config.xml"))) << "a missing file is created";
  EXPECT_EQ(config.GetActiveUser(), "unreg");
  EXPECT_EQ(GetMachineLanguage(config), "eng");
  EXPECT_EQ(GetBassDevice(config), 0);
  EXPECT_EQ(GetAudioOutDevice(config), -1);
  EXPECT_EQ(GetMouseOverPlay(config), 0);
  EXPECT_EQ(GetTheme(config), "");
  EXPECT_FALSE(GetDistroCaption(config));

  // The default size is not a fixed number, so only its range is checked. The first read also
  // stores the size it returns, which the file text then shows.
  const int size = GetFontSize(config);
  EXPECT_GE(size, 7);
  EXPECT_LE(size, 32);
  const std::string saved = LoadFileText(File("config.xml"));
  EXPECT_NE(saved.find("<font_size>" + std::to_string(size) + "</font_size>"), std::string::npos)
      << saved;
  EXPECT_EQ(GetFontSize(config), size);
  EXPECT_EQ(LoadFileText(File("config.xml")), saved) << "written once";

  // The fallback 0 lies outside 7 to 32, so a size missing from the file could not pass for the
  // stored one.
  TOrvDataLocal reread(File("config.xml"));
  EXPECT_EQ(reread.GetPathInt("options > font_size", 0), size);
}

TEST_F(SettingsTest, ActiveUserIsSavedOnlyWhenItChanges) {
  TOrvDataLocal config(File("config.xml"));
  config.SetActiveUser("k42");
  EXPECT_EQ(TOrvDataLocal(File("config.xml")).GetActiveUser(), "k42");
  // A marker that exists only in memory. Setting the same user again must not save, or the marker
  // would turn up in the file.
  config.GetActiveUserNode()->SetText("unsaved");
  config.SetActiveUser("k42");
  EXPECT_EQ(LoadFileText(File("config.xml")).find("unsaved"), std::string::npos);
  EXPECT_EQ(config.GetActiveUserNode()->Tag(), "k42");
  config.SetActiveUser("");
  EXPECT_EQ(config.GetActiveUser(), "unreg");
}

TEST_F(SettingsTest, FontSizeIsClampedAndAlwaysAsksForARelayout) {
  CommandSink window;
  // The font setter posts its commands to the form registered here, so this has to come before the
  // first SetFontSize.
  SetApplicationMainForm(&window);
  TOrvDataLocal config(File("config.xml"));
  SetFontSize(config, 40);
  EXPECT_EQ(config.GetPathInt("options > font_size", 0), 32);
  SetFontSize(config, 3);
  EXPECT_EQ(config.GetPathInt("options > font_size", 0), 7);
  const std::string before = LoadFileText(File("config.xml"));
  SetFontSize(config, 0);
  EXPECT_EQ(LoadFileText(File("config.xml")), before) << "0 stores nothing";
  // No event loop runs in the test, so posted commands wait in the queue until they are delivered
  // here.
  QCoreApplication::sendPostedEvents(&window, CommandEvent::EventType());
  // Three equal pairs, one for each SetFontSize call: 40, 3 and also 0, which stores nothing but
  // still posts.
  const std::vector<std::pair<int64_t, int64_t>> expected(3, {313, 2});
  EXPECT_EQ(window.received, expected);

  // Writing to the node bypasses the clamp in the setter. Reading then has to repair the stored
  // value as well as the returned one.
  config.FindNode("options > font_size", true)->SetText("99");
  EXPECT_GE(GetFontSize(config), 7);
  EXPECT_LE(config.GetPathInt("options > font_size", 0), 32) << "out of range on disk is replaced";
  // The window is a local object, so the registered pointer must be cleared before it goes out of
  // scope.
  SetApplicationMainForm(nullptr);
}

TEST_F(SettingsTest, ColourSchemeCodes) {
  TOrvUserDataSync sync(File("user.sync"));
  EXPECT_EQ(GetColorScheme(sync), 0);
  const struct {
    const char* code;
    int index;
  } cases[] = {{"bw", 0}, {"bg", 1}, {"be", 2}, {"wb", 3},
               {"eb", 4}, {"cu", 5}, {"xx", 0}, {"CU", 0}};
  // An unknown code and one in the wrong case both fall back to 0, the same index as "bw", so
  // matching is case sensitive.
  for (const auto& c : cases) {
    sync.FindNode("options > color_scheme", true)->SetText(c.code);
    EXPECT_EQ(GetColorScheme(sync), c.index) << c.code;
  }
  sync.FindNode("options > language", true)->SetText("deu");
  SetColorScheme(sync, 4);
  const TOrvUserDataSync reread(File("user.sync"));
  EXPECT_EQ(GetColorScheme(reread), 4);
  const std::string saved = LoadFileText(File("user.sync"));
  EXPECT_LT(saved.find("color_scheme"), saved.find("language")) << "options sorted by tag";
}

// Two computers change the same synced setting; after merging each other's
// copy, both hold the choice made last, whichever side merges.
TEST_F(SettingsTest, TheSettingChosenLastWinsOnBothComputers) {
  // The choose function gets 0 for the first computer and 1 for the second, and must set a
  // different value for each, or the merge would have nothing to decide.
  struct Case {
    const char* what;
    std::function<void(TOrvUserDataSync&, int)> choose;
    const char* path;
  };
  const std::vector<Case> cases = {
      {"the colour scheme",
       [](TOrvUserDataSync& doc, int i) { SetColorScheme(doc, i == 0 ? 2 : 5); },
       "options > color_scheme"},
  };
  // Time moves only through Advance, so the order of the two choices does not depend on how fast
  // the test runs.
  ManualClock clock(46000.0);
  SetClock(&clock);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TOrvUserDataSync first(File("first.sync"));
    TOrvUserDataSync second(File("second.sync"));
    c.choose(first, 0);
    clock.Advance(60000);
    c.choose(second, 1);
    const std::string chosen = second.GetPathText(c.path);
    const std::string stamp = second.FindPath(c.path)->GetTimeStampText();
    // Choosing the same value again later does not make it newer.
    clock.Advance(60000);
    c.choose(second, 1);
    EXPECT_EQ(second.FindPath(c.path)->GetTimeStampText(), stamp);
    // Runs the merge in both directions: first must take over the newer value from second, and
    // second must keep its own when it meets the older one. The result is read from the merged
    // text.
    for (auto [local, remote] : {std::pair{&first, &second}, std::pair{&second, &first}}) {
      ASSERT_TRUE(local->Merge(TXMLNode::CreateFromXml(remote->GetSource()).get()));
      EXPECT_EQ(TXMLNode::CreateFromXml(local->GetMergedText())->GetPathText(c.path), chosen);
    }
    EXPECT_EQ(stamp.size(), 14u) << stamp;
    // Stamps have a fixed width of 14 characters, so comparing them as text orders them by time.
    EXPECT_LT(first.FindPath(c.path)->GetTimeStampText(), stamp);
  }
  SetClock(nullptr);
}

TEST_F(SettingsTest, SyncedInstrumentsAndTuningsLoadAsTheirClasses) {
  // The file must exist before the document is opened, since the constructor loads it.
  ASSERT_TRUE(SaveFileText(
      "<sync><instruments><instrument.u1><ID>u1</ID><Name>Mine</Name><Setup><Type>Fretboard"
      "</Type></Setup><Tunings><Tuning><ID>t</ID></Tuning></Tunings></instrument.u1>"
      "</instruments><tunings><tuning.u2><InstrID>Guitar_Classical</InstrID></tuning.u2>"
      "</tunings></sync>",
      File("user.sync")));
  TOrvUserDataSync sync(File("user.sync"));
  TOrvInstruments* instruments = sync.GetInstruments();
  ASSERT_NE(instruments, nullptr);
  TOrvInstrument* mine = instruments->GetInstrument(0);
  ASSERT_NE(mine, nullptr);
  // The stored name is "Mine"; the getter adds the " *" to it.
  EXPECT_EQ(mine->GetName(), "Mine *");
  EXPECT_NE(mine->GetTuning(0), nullptr);
  TOrvTunings* tunings = sync.GetTunings();
  ASSERT_NE(tunings, nullptr);
  ASSERT_NE(tunings->GetTuning(0), nullptr);
  EXPECT_TRUE(tunings->GetTuning(0)->IsCustom());
}

// The learner changes an instrument or a tuning while the sync writes what
// another computer changed at the same place: at the release the file holds
// one string note, one skin, one name there, the newer (the learner's),
// whatever the shape of the sections that hold them.
TEST_F(SettingsTest, AnInstrumentChangedOnBothSidesOfAHeldSaveHoldsEachValueOnce) {
  const std::string strings =
      "<Strings><S1><N1><MIDI>64</MIDI></N1></S1>"
      "<S2><N1><MIDI>59</MIDI></N1></S2></Strings>";
  const std::string base =
      "<user><instruments><instrument.c1n1><ID>c1n1</ID><Name>Mine</Name><Skins><Skin>"
      "<ID>Default</ID><Strings><S1><S1>Steel1</S1></S1><S2><S1>Steel2</S1></S2></Strings></Skin></"
      "Skins>"
      "<Tunings><Tuning><ID>Standard</ID>" +
      strings + "</Tuning></Tunings></instrument.c1n1></instruments><tunings><tuning.c1n2>" +
      strings + "</tuning.c1n2></tunings></user>";
  // Changes only the first match. The note 64 occurs twice in the base, and the first is the one
  // inside the instrument, so the separate tuning stays as it was. The text to replace must occur,
  // because std::string::replace throws on a failed find.
  const auto replaced = [&base](const std::string& from, const std::string& to) {
    std::string text = base;
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const std::string instrument = "instruments > instrument.c1n1 > ";
  const std::string note = instrument + "Tunings > Tuning > Strings > S1";
  const std::string skin = instrument + "Skins > Skin > Strings > S2";
  const std::string name = "tunings > tuning.c1n2 > Name";
  const struct {
    const char* what;
    std::string section;  // where the learner sets 62 (Value below it)
    std::string value;
    std::string theirs;  // the file the sync writes
    // What the section must hold afterwards. A second N1 or MIDI beside the first would change the
    // outline, so duplicates are caught as well as wrong values.
    std::string outline;
  } cases[] = {
      {"a string's note", note, "N1 > MIDI", replaced("<MIDI>64</MIDI>", "<MIDI>63</MIDI>"),
       "N1(MIDI=62)"},
      {"a string's skin", skin, "S1", replaced("Steel2", "Wound2"), "S1=62"},
      {"a tuning's first name", name, "A",
       replaced("<tuning.c1n2>", "<tuning.c1n2><Name><A>63</A></Name>"), "A=62"},
  };
  const std::string file = File("user.sync");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts again from the base, as the one before left its merged result in the file.
    ASSERT_TRUE(SaveFileText(base, file));
    {
      TOrvUserDataSync learner(file);
      // The hold begins after the base is on disk and loaded, so both sides start from the same
      // content.
      HoldSaves(dir_.path().toStdString(), MergeHeldSave);
      TXMLNode* value = learner.FindNode(c.section + " > " + c.value, true);
      value->SetAsInteger(62);
      // The other side's text carries no time stamps, so this one makes the learner's 62 the newer
      // value against 63 or Wound2.
      value->SetTimeStamp("20261218120000");
      EXPECT_TRUE(learner.Save("\t"));
      // The other writer runs on its own thread, but the immediate join fixes the order: learner's
      // save, other save, release.
      std::thread([&] { EXPECT_TRUE(SaveFileText(c.theirs, file)); }).join();
      EXPECT_TRUE(ReleaseSaves().empty());
    }
    const std::string written = LoadFileText(file);
    auto saved = TXMLNode::CreateFromXml(written);
    // Looks the section up without creating it, so a lost section shows as null.
    const TXMLNode* section = saved->FindNode(c.section, false);
    ASSERT_NE(section, nullptr) << written;
    EXPECT_EQ(test::OutlineOf(*section), c.outline) << written;
  }
}

// An id is "c", the client id, "n" and a counter, so client 17 gets c17n1 and then c17n2. The
// counter is stored with the document: after reopening it goes on with c17n3 and does not hand out
// an id twice.
TEST_F(SettingsTest, UniqueIdsCountOnFromTheClientId) {
  TOrvUserDataLocal user(File("user.cfg"));
  SetClientId(user, "17");
  EXPECT_EQ(NewUniqueId(user), "c17n1");
  EXPECT_EQ(NewUniqueId(user), "c17n2");
  TOrvUserDataLocal reread(File("user.cfg"));
  EXPECT_EQ(ReadClientId(reread), "17");
  EXPECT_EQ(NewUniqueId(reread), "c17n3");
}

TEST_F(SettingsTest, TuningDefaultsAndChanges) {
  TOrvUserDataLocal user(File("user.cfg"));
  EXPECT_TRUE(GetConcertPitch(user));
  EXPECT_EQ(GetTuningSemitones(user), 0);
  EXPECT_EQ(GetTuningCents(user), 0);
  SetConcertPitch(user, false);
  // A negative value shows that the sign survives the trip through the file.
  SetTuningSemitones(user, -2);
  SetTuningCents(user, 15);
  TOrvUserDataLocal reread(File("user.cfg"));
  EXPECT_FALSE(GetConcertPitch(reread));
  EXPECT_EQ(GetTuningSemitones(reread), -2);
  EXPECT_EQ(GetTuningCents(reread), 15);
}

TEST_F(SettingsTest, TransientKeysNeverReachTheFile) {
  TOrvDataLocal config(File("config.xml"));
  config.FindNode("~busy", true)->SetAsInteger(3);
  config.FindNode("~ui", true)->SetText("splash");
  config.FindNode("~message", true)->SetText("Loading units");
  // Setting the theme saves the whole document while the "~" keys are in memory, which is the
  // moment they could leak into the file.
  SetTheme(config, "dark");
  const std::string saved = LoadFileText(File("config.xml"));
  EXPECT_NE(saved.find("<theme>dark</theme>"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("~"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("Loading units"), std::string::npos);
  EXPECT_NE(saved.find('\t'), std::string::npos) << "indented by tabs";
}

}  // namespace
}  // namespace orv
