/*
 * Exercises the instrument documents, in which a file node holds instruments and these hold
 * tunings, each with its own node class. The first tests build a default guitar and check its
 * counts, active tuning, titles and note parsing, partly by reading parsed notes back as text. The
 * fixture tests work on the global standard list, which must be freed between tests because
 * creating it again keeps the existing one. They cover the shipped resources, the insertion of
 * shared guitar tunings and the filtered lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Resources.h"
#include "instruments/InstrumentDocs.h"

namespace orv {
namespace {

// The caller owns the returned file and must keep it alive while using nodes taken from it. A
// failed parse is recorded but does not stop the test.
std::unique_ptr<TOrvInstruments> ParseInstruments(const std::string& xml) {
  auto file = std::make_unique<TOrvInstruments>();
  EXPECT_TRUE(file->SetSource(xml));
  return file;
}

// The file owns the guitar, so the returned pointer is valid no longer than the file. The 19 is
// the fret count.
TOrvInstrument* DefaultGuitar(TOrvInstruments& file) {
  auto* guitar = dynamic_cast<TOrvInstrument*>(file.AddChild("Guitar"));
  guitar->LoadDefault(19);
  return guitar;
}

TEST(InstrumentDocs, NodeClassesFollowTheTags) {
  auto file = ParseInstruments(
      "<StandardInstruments><G><ID>x</ID><Tunings><Tuning><ID>t</ID></Tuning></Tunings>"
      "<other><tuning.abc/></other></G><tunings><TUNING/></tunings></StandardInstruments>");
  // A direct child of the file becomes an instrument whatever its tag, here just G.
  auto* g = dynamic_cast<TOrvInstrument*>(file->GetChild(0));
  ASSERT_NE(g, nullptr);
  EXPECT_NE(dynamic_cast<TOrvTunings*>(g->FindNode("Tunings", false)), nullptr);
  EXPECT_NE(g->GetTuning(0), nullptr);
  // A suffix after "tuning." does not change the class, nor does the position under an unrelated
  // node.
  EXPECT_NE(dynamic_cast<TOrvInstrumentTuning*>(g->FindNode("other > tuning.abc", false)), nullptr);
  EXPECT_EQ(dynamic_cast<TOrvInstrumentTuning*>(g->FindNode("ID", false)), nullptr);
  // A lower-case "tunings" directly in the file is taken as an instrument;
  // its "TUNING" child is a tuning.
  EXPECT_NE(dynamic_cast<TOrvInstrumentTuning*>(file->GetChild(1)->GetChild(0)), nullptr);
}

TEST(InstrumentDocs, DefaultInstrumentAndCounts) {
  TOrvInstruments file;
  TOrvInstrument* g = DefaultGuitar(file);
  EXPECT_EQ(g->Tag(), "Guitar");
  EXPECT_EQ(g->GetID(), "Guitar_Classical");
  EXPECT_TRUE(g->IsFretboard());
  EXPECT_EQ(g->GetStringCount(), 6);
  EXPECT_EQ(g->GetFretCount(), 19);
  EXPECT_EQ(g->GetDefaultPatch(), 24);
  EXPECT_EQ(g->GetCourseSize(), 1);
  EXPECT_EQ(g->GetTuningCount(), 1);
  ASSERT_NE(g->GetActiveTuning(), nullptr);
  // String 1 is the highest, E4 = 64, and string 6 the lowest, E2 = 40. With one note per course,
  // the second argument gives that same note whether it is 0, as here, or 1, as in the next check.
  EXPECT_EQ(g->GetActiveTuning()->GetStringNote(1, 0), 64);
  EXPECT_EQ(g->GetActiveTuning()->GetStringNote(6, 1), 40);
  EXPECT_EQ(g->GetActiveTuning()->GetInstrument(), g);
  // Loading the default again replaces the fret count instead of keeping the first one.
  g->LoadDefault(24);
  EXPECT_EQ(g->GetFretCount(), 24);

  // The active tuning is a link that a deleted tuning cannot leave dangling.
  TXMLNode* drop = g->GetTuningsNode()->AddChild("Tuning");
  g->SetActiveTuning(dynamic_cast<TOrvInstrumentTuning*>(drop));
  EXPECT_EQ(g->GetActiveTuning(), drop);
  // This destroys the node, so drop must not be used from here on. The instrument falls back to
  // its first tuning, as it also does after the active tuning is set to null.
  drop->DeleteSelf();
  EXPECT_EQ(g->GetActiveTuning(), g->GetTuning(0));
  g->SetActiveTuning(nullptr);
  EXPECT_EQ(g->GetActiveTuning(), g->GetTuning(0));

  g->FindPath("Setup > StringCourses")->SetAsInteger(3);
  EXPECT_EQ(g->GetCourseSize(), 3);
  // The double mark wins over StringCourses, which still holds 3, so the course size becomes 2.
  g->FindPath("Setup > StringDouble")->SetText("*");
  EXPECT_EQ(g->GetCourseSize(), 2);
  EXPECT_EQ(g->GetWideName(), QString("Guitar (classical)"));
}

TEST(InstrumentDocs, TitlesAndNoteLists) {
  TOrvInstruments file;
  TOrvInstrument* g = DefaultGuitar(file);
  TOrvInstrumentTuning* standard = g->GetActiveTuning();
  // The notes run from the lowest string to the highest, the reverse of the string numbers. The
  // flag asks for HTML, which changes the dash to an entity and escapes the name.
  EXPECT_EQ(standard->GetTitle(false), "E2 A2 D3 G3 B3 E4  - Standard");
  EXPECT_EQ(standard->GetTitle(true), "E2 A2 D3 G3 B3 E4  &ndash; Standard");
  // Here the flag decides only whether blanks separate the notes.
  EXPECT_EQ(standard->GetNoteList(true), "E2 A2 D3 G3 B3 E4");
  EXPECT_EQ(standard->GetNoteList(false), "E2A2D3G3B3E4");
  // Without a tuning the title is a placeholder, so a caller may pass null.
  EXPECT_EQ(GetTuningTitle(nullptr, false), "tuning...");

  auto* custom = dynamic_cast<TOrvInstrumentTuning*>(g->GetTuningsNode()->AddChild("tuning.u1"));
  ASSERT_NE(custom, nullptr);
  custom->Assign(standard);
  // Assign has brought over the notes shown in the title below; the name is then replaced. The
  // title of this tuning.u1 node ends in a star, unlike that of the plain Tuning it was copied
  // from.
  custom->FindPath("Name > A")->SetText("<b>Mine</b>");
  EXPECT_EQ(custom->GetTitle(false), "E2 A2 D3 G3 B3 E4  - <b>Mine</b> *");
  EXPECT_EQ(custom->GetTitle(true), "E2 A2 D3 G3 B3 E4  &ndash; &lt;b&gt;Mine&lt;/b&gt; *");

  TOrvInstrument* keys = dynamic_cast<TOrvInstrument*>(file.AddChild("Keys"));
  TXMLNode* t = keys->FindPath("Tunings > Tuning");
  // A tuning with a MIDI range in place of strings is titled by its two ends: 21 is A0 and 108 is
  // C8. It has no name, so no dash and name follow, and its note for string 1 is the lower end.
  t->FindPath("MidiMin")->SetAsInteger(21);
  t->FindPath("MidiMax")->SetAsInteger(108);
  EXPECT_EQ(keys->GetTuning(0)->GetTitle(false), "A0 - C8");
  EXPECT_EQ(keys->GetTuning(0)->GetNoteList(false), "A0-C8");
  EXPECT_EQ(keys->GetTuning(0)->GetStringNote(1, 0), 21);
}

TEST(InstrumentDocs, ParseTuningTable) {
  TOrvInstruments file;
  TOrvInstrument* g = DefaultGuitar(file);
  struct TCase {
    const char* text;
    const char* error;
    std::vector<int> notes;  // S1 first
  };
  // The text runs from the lowest string up, whereas the expected notes start with S1, the
  // highest. Blanks are not merged: a double one makes an empty note #2, and one at the end an
  // empty note #7, reported before the count is. A note needs its octave. The upper limit is 127,
  // which G9 just meets (12 * 10 + 7), while B9 would be 131.
  const TCase cases[] = {
      {"E2 A2 D3 G3 B3 E4", "", {64, 59, 55, 50, 45, 40}},
      {"Mi2 La2 Re3 Sol3 Si3 Mi4", "", {64, 59, 55, 50, 45, 40}},
      {"Eb2 Ab2 Db3 Gb3 Bb3 Eb4", "", {63, 58, 54, 49, 44, 39}},
      {"E2  A2 D3 G3 B3 E4", "Invalid note #2", {}},
      {"E2 A2 D3 G3 B3 E4 ", "Invalid note #7", {}},
      {"H2 A2 D3 G3 B3 E4", "Invalid note #1", {}},
      {"E A2 D3 G3 B3 E4", "Invalid note #1", {}},
      {"E2 A2 D3 G3 B3", "You specified 5 strings, but 6 strings are needed.", {}},
      {"E2 A2 D3 G3 B3 B9", "Invalid note #6", {}},
      {"E2 A2 D3 G3 B3 G9", "", {127, 59, 55, 50, 45, 40}},
  };
  for (const auto& c : cases) {
    // A fresh node for each case, so no error or string carries over from the one before.
    TXMLNode target("Tuning");
    g->ParseTuning(c.text, target);
    EXPECT_EQ(target.GetAttr("error"), c.error) << c.text;
    // Cases that fail list no notes, so for them just the error text is compared. The default -1
    // is no MIDI note and makes an absent string fail the check.
    for (size_t i = 0; i < c.notes.size(); ++i)
      EXPECT_EQ(target.GetPathInt("Strings > S" + std::to_string(i + 1) + " > N1 > MIDI", -1),
                c.notes[i])
          << c.text;
  }
  // The flat list reads back through a tuning's note list.
  auto* tuning = dynamic_cast<TOrvInstrumentTuning*>(g->GetTuningsNode()->AddChild("Tuning"));
  g->ParseTuning("Eb2 Ab2 Db3 Gb3 Bb3 Eb4", *tuning);
  EXPECT_EQ(tuning->GetNoteList(true), "Eb2 Ab2 Db3 Gb3 Bb3 Eb4");
}

TEST(InstrumentDocs, ForeignTuningSlotIsLoggedNotShown) {
  auto file = ParseInstruments("<x><G><Tunings/></G></x>");
  auto* g = dynamic_cast<TOrvInstrument*>(file->GetChild(0));
  // A node of another class among the tunings is still counted, but GetTuning returns null for its
  // index. Code that loops up to GetTuningCount therefore has to test each result.
  g->GetTuningsNode()->InsertNode(std::make_unique<TOrvInstruments>("odd"), -1);
  EXPECT_EQ(g->GetTuningCount(), 1);
  EXPECT_EQ(g->GetTuning(0), nullptr);
  EXPECT_EQ(g->GetActiveTuning(), nullptr);
}

TEST(InstrumentDocs, SummaryEscapesNamesAndOffersLinks) {
  TOrvInstruments file;
  // The tag with a suffix marks a custom instrument, which is why the summary offers to delete it.
  auto* custom = dynamic_cast<TOrvInstrument*>(file.AddChild("instrument.u7"));
  custom->LoadDefault(19);
  custom->FindPath("Name")->SetText("<b>Mine</b>");
  std::vector<std::string> lines;
  custom->WriteSummaryHtml(lines);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "<h3>Instrument: &lt;b&gt;Mine&lt;/b&gt;</h3>");
  EXPECT_EQ(lines[1], "<p>TUNING: E2 A2 D3 G3 B3 E4  &ndash; Standard");
  EXPECT_EQ(lines[2], "<p>STRINGS: 6");
  EXPECT_EQ(lines[4], "<p><a href=CMD_DEL_INSTRU:>Delete this custom instrument</a>");
  EXPECT_EQ(lines[6], "<p><a href=CMD_NEW_INSTRU:>Create a new custom instrument.</a>");
  // GetName returns the raw name with the star of a custom instrument. The summary heading escapes
  // the name and leaves the star out, so GetName's result needs escaping before it goes into HTML.
  EXPECT_EQ(custom->GetName(), "<b>Mine</b> *");
}

TEST(InstrumentDocs, AssignWithTuningKeepsOneTuning) {
  TOrvInstruments file;
  TOrvInstrument* g = DefaultGuitar(file);
  TXMLNode* second = g->GetTuningsNode()->AddChild("Tuning");
  g->ParseTuning("D2 A2 D3 G3 B3 E4", *second);
  second->FindPath("Name > A")->SetText("Drop D");
  TOrvInstrument copy("instrument");
  // The copy takes the instrument's data but just the given tuning, which also becomes its active
  // one. String 6 at 38, D2, proves that it is not the standard tuning with 40. The source keeps
  // both of its tunings.
  copy.AssignWithTuning(g, second);
  EXPECT_EQ(copy.GetTuningCount(), 1);
  EXPECT_EQ(copy.GetTuning(0)->GetPathText("Name > A"), "Drop D");
  EXPECT_EQ(copy.GetActiveTuning()->GetStringNote(6, 0), 38);
  EXPECT_EQ(g->GetTuningCount(), 2);
}

TEST(InstrumentDocs, TuningsAreSpeltAsGuitaristsReadThem) {
  // Sharps, unless the lowest string is tuned down to a black key.
  const std::pair<const char*, const char*> cases[] = {
      {"D2 A2 D3 F#3 A3 D4", "D2 A2 D3 F#3 A3 D4"},       // Open D
      {"E2 B2 E3 Gb3 B3 E4", "E2 B2 E3 F#3 B3 E4"},       // a flat read back with a sharp
      {"D2 G2 D3 G3 B3 D4", "D2 G2 D3 G3 B3 D4"},         // Open G
      {"Eb2 Ab2 Db3 Gb3 Bb3 Eb4", "Eb2 Ab2 Db3 Gb3 Bb3 Eb4"},  // half a step down
      {"C#2 G#2 C#3 F#3 A#3 D#4", "Db2 Ab2 Db3 Gb3 Bb3 Eb4"},  // tuned down to a black key
  };
  TOrvInstruments file;
  TOrvInstrument* g = DefaultGuitar(file);
  for (const auto& [notes, shown] : cases) {
    auto* tuning = dynamic_cast<TOrvInstrumentTuning*>(g->GetTuningsNode()->AddChild("Tuning"));
    // The spelling typed in is not kept, so the note list chooses one from the pitches. Note 54
    // was entered as Gb3 over a lowest E2, a white key, and is shown as F#3; over a lowest C#2, a
    // black key, the same note is shown as Gb3.
    g->ParseTuning(notes, *tuning);
    EXPECT_EQ(tuning->GetNoteList(true), shown) << notes;
    EXPECT_TRUE(tuning->GetTitle(false).starts_with(shown)) << tuning->GetTitle(false);
  }
}

class StandardListTest : public ::testing::Test {
 protected:
  // CreateStandardInstruments leaves an existing list in place, so without this the next test
  // would run on the list of the one before.
  void TearDown() override { FreeStandardInstruments(); }
};

TEST_F(StandardListTest, ShippedResourcesLoadWithTheGuitarTunings) {
  TResources store({}, ORV_BIN_DIR);
  ASSERT_TRUE(store.IsOpen());
  CreateStandardInstruments(store.GetText(kInstrumentsResource),
                            store.GetText(kGuitarTuningsResource));
  ASSERT_NE(StandardInstrumentList, nullptr);
  EXPECT_EQ(StandardInstrumentList->Tag(), "StandardInstruments");
  std::vector<std::string> ids;
  for (int i = 0; i < StandardInstrumentList->GetInstrumentCount(); ++i) {
    TOrvInstrument* instrument = StandardInstrumentList->GetInstrument(i);
    ASSERT_NE(instrument, nullptr);
    EXPECT_TRUE(instrument->IsStandard());
    ids.push_back(instrument->GetID());
    std::string id = instrument->GetID();
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The string count is needed besides the name: Guitar_7_Strings also contains "guitar" but
    // does not take the nine tunings for six strings.
    if (id.find("guitar") != std::string::npos && instrument->GetStringCount() == 6) {
      EXPECT_EQ(instrument->GetTuningCount(), 9) << id;
    }
    for (int t = 0; t < instrument->GetTuningCount(); ++t) {
      TOrvInstrumentTuning* tuning = instrument->GetTuning(t);
      ASSERT_NE(tuning, nullptr);
      // The keyboard has a note range instead of strings, so there is no list to parse back.
      if (!instrument->IsFretboard()) continue;
      TXMLNode parsed("Tuning");
      // Writing a shipped tuning as text and parsing it again must give the same Strings node,
      // which checks the resource data and both conversions at once.
      instrument->ParseTuning(tuning->GetNoteList(true), parsed);
      EXPECT_EQ(parsed.GetAttr("error"), "") << id << " " << tuning->GetNoteList(true);
      EXPECT_EQ(parsed.FindNode("Strings", false)->GetXmlText(),
                tuning->FindNode("Strings", false)->GetXmlText())
          << id;
    }
  }
  // The order counts as well as the content, and the keyboard is fetched by its index 7 below.
  const std::vector<std::string> expected = {"Guitar_Classical", "Guitar_Steel", "Guitar_Electric",
                                             "Guitar_7_Strings", "Bass_4",       "Bass_5",
                                             "Ukulele",          "Keyboard"};
  EXPECT_EQ(ids, expected);
  TOrvInstrument* keyboard = StandardInstrumentList->GetInstrument(7);
  EXPECT_EQ(keyboard->GetActiveTuning()->GetTitle(false), "A0 - C8");
  // A second call keeps the list.
  TOrvInstruments* first = StandardInstrumentList;
  CreateStandardInstruments("<StandardInstruments/>", "");
  EXPECT_EQ(StandardInstrumentList, first);
}

TEST_F(StandardListTest, OnlyAnUnindentedMarkerIsReplaced) {
  // The marker in A starts its line and is replaced by the two tunings. The one in B has two
  // blanks before it, so it stays and is parsed as an ordinary node.
  CreateStandardInstruments(
      "<StandardInstruments>\r\n<A><Tunings>\r\n<GuitarTunings/>\r\n</Tunings></A>\r\n"
      "<B><Tunings>\r\n  <GuitarTunings/>\r\n</Tunings></B>\r\n</StandardInstruments>",
      "<Tuning><ID>One</ID></Tuning>\n<Tuning><ID>Two</ID></Tuning>");
  ASSERT_NE(StandardInstrumentList, nullptr);
  EXPECT_EQ(StandardInstrumentList->GetInstrument(0)->GetTuningCount(), 2);
  TXMLNode* b_tunings = StandardInstrumentList->GetInstrument(1)->GetTuningsNode();
  ASSERT_EQ(b_tunings->Count(), 1);
  EXPECT_EQ(b_tunings->GetChild(0)->Tag(), "GuitarTunings");
}

TEST_F(StandardListTest, FilteredLists) {
  // E and the user's instrument.c carry trash="1", which keeps them out of the lists below even
  // where their kind would fit.
  CreateStandardInstruments(
      "<StandardInstruments><A><Setup><Type>Fretboard</Type></Setup></A>"
      "<B><Setup><Type>Wind</Type></Setup></B><C><Setup><Type>Keyboard</Type></Setup></C>"
      "<D><Setup><Type>Odd</Type></Setup></D><E trash=\"1\"/></StandardInstruments>",
      "");
  TOrvInstruments user("instruments");
  user.SetSource(
      "<instruments><instrument.a><Setup><Type>Fretboard</Type></Setup></instrument.a>"
      "<instrument.b><Setup><Type>Voice</Type></Setup></instrument.b>"
      "<instrument.c trash=\"1\"><Setup><Type>Fretboard</Type></Setup></instrument.c>"
      "</instruments>");
  TInstrumentList list;
  // The lambda captures the list by reference, so each call shows its content at that moment.
  auto tags = [&] {
    std::string out;
    for (int i = 0; i < list.Count(); ++i) out += list.GetInstrument(i)->Tag() + ",";
    return out;
  };
  // Without kFilterClear a call appends, which lets one list collect from several files. Only
  // instrument.a is custom, a fretboard and not in the trash; the standard A is a fretboard too,
  // but not custom.
  user.FillFilteredList(list, kFilterCustom | kFilterFretboard);
  StandardInstrumentList->FillFilteredList(list, kFilterCustom | kFilterFretboard);
  EXPECT_EQ(tags(), "instrument.a,");
  // kFilterClear first removes instrument.a from the earlier calls. The wind instrument B and the
  // unknown type of D count as other, while the fretboard A and the keyboard C do not. The user's
  // file then adds nothing, as its instruments are not standard.
  StandardInstrumentList->FillFilteredList(list, kFilterClear | kFilterStandard | kFilterOther);
  user.FillFilteredList(list, kFilterStandard | kFilterOther);
  EXPECT_EQ(tags(), "B,D,");
  StandardInstrumentList->FillFilteredList(list, kFilterClear | kFilterAll);
  EXPECT_EQ(tags(), "A,B,C,D,");
  // The list holds four instruments, so index 4 is one past the end and gives null.
  EXPECT_EQ(list.GetInstrument(4), nullptr);
}

}  // namespace
}  // namespace orv
