/*
 * Reads, edits and describes instruments and tunings kept as XML trees. The CreateChildNode
 * overrides decide which class a parsed element gets, and the getters find instruments and tunings
 * again by dynamic_cast, so a node built as the wrong class is invisible to them. Positions handed
 * to the getters count live children only, while string loops walk the raw children of "Strings".
 * The standard instruments form one shared tree, built by CreateStandardInstruments and dropped by
 * FreeStandardInstruments; pointers taken from it are valid only in between.
 */
#include "instruments/InstrumentDocs.h"

#include <cxxabi.h>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "drawing/NoteNames.h"
#include "foundation/AppStrings.h"
#include "foundation/DebugLog.h"
#include "foundation/TextEscapes.h"
#include "foundation/TextHelpers.h"
#include "foundation/xml/SectionRoles.h"

namespace orv {
namespace {

// Owns the standard tree; StandardInstrumentList is a bare pointer to the same object and has to
// be set and cleared together with it.
std::unique_ptr<TOrvInstruments> g_standard_list;

std::string ClassNameOf(const TXMLNode& node) {
  const char* mangled = typeid(node).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the raw type name when demangling fails. The demangled buffer comes from malloc,
  // hence the free below, which also accepts null.
  std::string name = (status == 0 && plain != nullptr) ? plain : mangled;
  std::free(plain);
  if (name.rfind("orv::", 0) == 0) name.erase(0, 5);
  return name;
}

// The Index-th child of Node that is not trash.
TXMLNode* LiveChild(const TXMLNode& node, int index) {
  if (index < 0) return nullptr;
  for (int i = 0; i < node.Count(); ++i) {
    TXMLNode* child = node.GetChild(i);
    if (child->IsTrash()) continue;
    // The index drops only on live children: for index 1 over trash, A, B, passing A lowers it to
    // 0 and B is returned.
    if (index-- == 0) return child;
  }
  return nullptr;
}

// Skips the same nodes as LiveChild, so 0 to LiveCount - 1 are exactly the indexes LiveChild can
// answer.
int LiveCount(const TXMLNode& node) {
  int n = 0;
  for (int i = 0; i < node.Count(); ++i)
    if (!node.GetChild(i)->IsTrash()) ++n;
  return n;
}

// A note name in the user's naming system, with octave.
std::string TitleNoteName(int note, bool sharps = true) {
  std::string name;
  GetNoteName(note, sharps, true, name);
  return name;
}

// Reads only the first note of a course, so the second string of a pair does not affect titles or
// spelling. A string without a note counts as 0.
int StringNote(const TXMLNode& strings, int i) {
  return strings.GetChild(i)->GetPathInt("N1 > MIDI", 0);
}

// Guitarists read a tuning in the key of its lowest string: one tuned down to
// a black key ("Eb2 Ab2 ...") is spelt with flats, any other with sharps
// (F#3 in Open D).
bool SpelledWithSharps(const TXMLNode& strings) {
  // Needs at least one string, which both callers ensure by testing for more than one. The minimum
  // is searched for, so the order of the strings does not matter here.
  int lowest = StringNote(strings, 0);
  for (int i = 1; i < strings.Count(); ++i) lowest = std::min(lowest, StringNote(strings, i));
  // The double remainder keeps the result within 0 to 11 even for a negative note. A lowest note
  // of 39 gives 3 and flats; 40 gives 4 and sharps.
  switch (((lowest % 12) + 12) % 12) {
    case 1:
    case 3:
    case 6:
    case 8:
    case 10:
      return false;
    default:
      return true;
  }
}

// Compares the tag exactly, case included, and never adds a node, so const readers can use it.
const TXMLNode* FindChild(const TXMLNode& node, std::string_view tag) {
  for (int i = 0; i < node.Count(); ++i)
    if (node.GetChild(i)->Tag() == tag) return node.GetChild(i);
  return nullptr;
}

// Semitone of a note letter or syllable (upper case), -1 when unknown.
int NoteSemitone(const std::string& name) {
  struct TEntry {
    const char* name;
    int semitone;
  };
  static constexpr TEntry kNames[] = {{"C", 0},  {"DO", 0}, {"D", 2},  {"RE", 2}, {"E", 4},
                                      {"MI", 4}, {"F", 5},  {"FA", 5}, {"G", 7},  {"SOL", 7},
                                      {"SO", 7}, {"A", 9},  {"LA", 9}, {"B", 11}, {"SI", 11}};
  for (const auto& entry : kNames)
    if (name == entry.name) return entry.semitone;
  return -1;
}

// The MIDI note of a typed piece ("Eb2", "Sol3"), -1 when it does not parse.
int ParseNotePiece(std::string piece) {
  if (piece.size() < 2) return -1;
  // The octave is exactly one digit, the last character; whatever stands before it is the letter
  // or syllable and an optional accidental.
  const char digit = piece.back();
  if (digit < '0' || digit > '9') return -1;
  const int octave = digit - '0';
  piece.pop_back();
  int alteration = 0;
  // The flat sign is taken off before upper-casing, while "b" and "B" still differ: "Bb2" becomes
  // "B" with alteration -1.
  if (!piece.empty() && piece.back() == 'b') {
    alteration = -1;
    piece.pop_back();
  } else if (!piece.empty() && piece.back() == '#') {
    alteration = 1;
    piece.pop_back();
  }
  const int semitone = NoteSemitone(UpperCaseAscii(piece));
  if (semitone < 0) return -1;
  // The added 12 puts C4 at 60. "Eb2" gives 24 + 4 - 1 + 12 = 39; "G9" gives 127, the highest note
  // accepted, and "A9" would be 129 and is refused.
  const int note = octave * 12 + semitone + alteration + 12;
  return note >= 0 && note <= 127 ? note : -1;
}

}  // namespace

TOrvInstruments* StandardInstrumentList = nullptr;

// ---- tunings ---------------------------------------------------------------

int TOrvInstrumentTuning::GetStringNote(int string_no, int course) const {
  const TOrvInstrument* owner = GetInstrument();
  if (owner == nullptr || !owner->IsFretboard()) return GetPathInt("MidiMin", 0);
  // Course 0 or a negative one means the first, so callers without courses can pass 0. With the
  // built-in guitar, string 6 then reads "Strings > S6 > N1 > MIDI", which is 40.
  const int m = course > 1 ? course : 1;
  return GetPathInt(
      "Strings > S" + std::to_string(string_no) + " > N" + std::to_string(m) + " > MIDI", 0);
}

bool TOrvInstrumentTuning::IsCustom() const {
  return Tag().find('.') != std::string::npos;
}

TOrvInstrument* TOrvInstrumentTuning::GetInstrument() const {
  // An explicit link wins over the position in the tree, so a tuning kept outside its instrument
  // can still name its owner. Without a link, the parent is the "Tunings" node and its parent the
  // instrument.
  if (auto* owner = dynamic_cast<TOrvInstrument*>(GetObjectNode())) return owner;
  if (Parent() != nullptr) return dynamic_cast<TOrvInstrument*>(Parent()->Parent());
  return nullptr;
}

int TOrvInstrumentTuning::GetStringsCount() const {
  const TXMLNode* strings = FindChild(*this, "Strings");
  return strings == nullptr ? 0 : strings->Count();
}

std::string TOrvInstrumentTuning::GetTitle(bool html) const {
  std::string text;
  const TXMLNode* strings = FindChild(*this, "Strings");
  if (strings != nullptr && strings->Count() > 1) {
    const bool sharps = SpelledWithSharps(*strings);
    // S1 is the highest string, so putting each note in front of the text leaves the lowest first:
    // the built-in tuning is listed from 40 up to 64.
    for (int i = 0; i < strings->Count(); ++i)
      text = TitleNoteName(StringNote(*strings, i), sharps) + " " + text;
    const std::string name = GetPathText("Name > A");
    // Only the name is escaped, since it can be free text; callers must not escape an Html title
    // again.
    text += html ? " &ndash; " + HtmlEscape(name) : " - " + name;
  } else {
    text =
        TitleNoteName(GetPathInt("MidiMin", 0)) + " - " + TitleNoteName(GetPathInt("MidiMax", 0));
  }
  if (IsCustom()) text += " *";
  return text;
}

std::string TOrvInstrumentTuning::GetNoteList(bool with_blanks) const {
  const TXMLNode* strings = FindChild(*this, "Strings");
  if (strings != nullptr && strings->Count() > 1) {
    std::string text;
    const bool sharps = SpelledWithSharps(*strings);
    // Walks from the last string to S1 to get the same low-to-high order as GetTitle by appending.
    // Without blanks the names run together.
    for (int i = strings->Count() - 1; i >= 0; --i) {
      if (!text.empty() && with_blanks) text += ' ';
      text += TitleNoteName(StringNote(*strings, i), sharps);
    }
    return text;
  }
  return TitleNoteName(GetPathInt("MidiMin", 0)) + (with_blanks ? " - " : "-") +
         TitleNoteName(GetPathInt("MidiMax", 0));
}

std::string GetTuningTitle(const TOrvInstrumentTuning* tuning, bool html) {
  return tuning == nullptr ? "tuning..." : tuning->GetTitle(html);
}

std::unique_ptr<TXMLNode> TOrvTunings::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // Direct children become tunings whatever their tag, which is what lets GetTuning's cast
  // succeed; deeper nodes take the base class's choice.
  if (parent == this) return std::make_unique<TOrvInstrumentTuning>(tag);
  return TXmlFile::CreateChildNode(tag, parent);
}

TOrvInstrumentTuning* TOrvTunings::GetTuning(int index) const {
  return dynamic_cast<TOrvInstrumentTuning*>(LiveChild(*this, index));
}

int TOrvTunings::GetTuningCount() const {
  return LiveCount(*this);
}

// ---- lists -------------------------------------------------------------------

TOrvInstrument* TInstrumentList::GetInstrument(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[static_cast<size_t>(index)];
}

std::unique_ptr<TXMLNode> TOrvInstruments::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  if (parent == this) return std::make_unique<TOrvInstrument>(tag);
  // Parent can lie deeper in the tree, so a tuning inside an instrument is recognised here by its
  // own tag and its parent's, ignoring case.
  if (parent != nullptr && LowerCaseAscii(tag) == "tuning" &&
      LowerCaseAscii(parent->Tag()) == "tunings")
    return std::make_unique<TOrvInstrumentTuning>(tag);
  return TXmlFile::CreateChildNode(tag, parent);
}

TOrvInstrument* TOrvInstruments::GetInstrument(int index) const {
  return dynamic_cast<TOrvInstrument*>(LiveChild(*this, index));
}

int TOrvInstruments::GetInstrumentCount() const {
  return LiveCount(*this);
}

// Unless kFilterAll is set, an instrument must match both an origin flag and a kind flag, so
// passing only one sort selects nothing. kFilterStandard + kFilterFretboard (36) adds the
// fretboards that are not custom; adding kFilterClear (37) empties the list first, otherwise rows
// are appended. Trash stays out even with kFilterAll. The list stores plain pointers and must be
// refilled once instruments are freed.
void TOrvInstruments::FillFilteredList(TInstrumentList& list, int flags) const {
  if ((flags & kFilterClear) != 0) list.Clear();
  for (int i = 0; i < Count(); ++i) {
    auto* instrument = dynamic_cast<TOrvInstrument*>(GetChild(i));
    if (instrument == nullptr || instrument->IsTrash()) continue;
    if ((flags & kFilterAll) == 0) {
      const bool custom = instrument->IsCustom();
      if (custom && (flags & kFilterCustom) == 0) continue;
      if (!custom && (flags & kFilterStandard) == 0) continue;
      const bool passes = (instrument->IsKeyboard() && (flags & kFilterKeyboard) != 0) ||
                          (instrument->IsFretboard() && (flags & kFilterFretboard) != 0) ||
                          (instrument->IsWind() && (flags & kFilterWind) != 0) ||
                          (instrument->IsVoice() && (flags & kFilterVoice) != 0) ||
                          (instrument->IsOtherKind() && (flags & kFilterOther) != 0);
      if (!passes) continue;
    }
    list.Add(instrument);
  }
}

// ---- instruments -------------------------------------------------------------

std::unique_ptr<TXMLNode> TOrvInstrument::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  if (parent == this && tag == "Tunings") return std::make_unique<TOrvTunings>(tag);
  // Accepts "Tuning", user tags such as "tuning.x" in either case, and any child of a TOrvTunings
  // node. GetTuning rejects nodes of another class.
  if (tag == "Tuning" || LowerCaseAscii(tag).rfind("tuning.", 0) == 0 ||
      dynamic_cast<TOrvTunings*>(parent) != nullptr)
    return std::make_unique<TOrvInstrumentTuning>(tag);
  return TXMLNode::CreateChildNode(tag, parent);
}

TOrvTunings* TOrvInstrument::GetTuningsNode() {
  return dynamic_cast<TOrvTunings*>(FindNode("Tunings", true));
}

TOrvInstrumentTuning* TOrvInstrument::GetActiveTuning() {
  // The stored number is looked up afresh on each call; when it no longer leads to a tuning, the
  // first live one is used, and null is returned if there is none.
  if (active_tuning_ref_ != 0)
    if (auto* tuning = RefToObjectOf<TOrvInstrumentTuning>(std::to_string(active_tuning_ref_)))
      return tuning;
  return GetTuning(0);
}

void TOrvInstrument::SetActiveTuning(TOrvInstrumentTuning* tuning) {
  TXMLNode* tunings = FindNode("Tunings", true);
  // GetActiveTuning reads this number, not the link on "Tunings" set below, so both have to change
  // together.
  active_tuning_ref_ = tuning != nullptr ? tuning->RefNumber() : 0;
  if (tunings == nullptr) return;
  if (tuning == nullptr)
    tunings->SetObject(std::monostate{});
  else
    tunings->SetObject(static_cast<TXMLNode*>(tuning));
}

TOrvInstrumentTuning* TOrvInstrument::GetTuning(int index) {
  // Works on the plain node type, so tunings are found even if "Tunings" itself was not built as a
  // TOrvTunings, a case in which GetTuningsNode returns null.
  TXMLNode* tunings = FindNode("Tunings", true);
  if (tunings == nullptr) return nullptr;
  TXMLNode* child = LiveChild(*tunings, index);
  if (child == nullptr) return nullptr;
  auto* tuning = dynamic_cast<TOrvInstrumentTuning*>(child);
  // Painting and loading reach this getter: a log line, never a dialog.
  if (tuning == nullptr) LogError("Error tuning not found: " + ClassNameOf(*child));
  return tuning;
}

int TOrvInstrument::GetTuningCount() {
  TXMLNode* tunings = FindNode("Tunings", true);
  return tunings == nullptr ? 0 : LiveCount(*tunings);
}

bool TOrvInstrument::IsStandard() const {
  // The list is created with the tag "instruments", so this holds only once the parsed text has
  // given the root its own tag.
  return StandardInstrumentList != nullptr && Parent() == StandardInstrumentList &&
         StandardInstrumentList->Tag() == "StandardInstruments";
}

bool TOrvInstrument::IsCustom() const {
  return Tag().find('.') != std::string::npos;
}

int TOrvInstrument::GetCourseSize() const {
  // A "*" in StringDouble means pairs and overrides StringCourses; with neither present each
  // course has one string.
  if (GetPathText("Setup > StringDouble") == "*") return 2;
  return GetPathInt("Setup > StringCourses", 1);
}

std::string TOrvInstrument::GetName() const {
  std::string name = GetPathText("Name");
  if (IsCustom()) name += " *";
  return name;
}

QString TOrvInstrument::GetWideName() const {
  return QString::fromStdString(GetName());
}

void TOrvInstrument::LoadDefault(int fret_count) {
  // The tag carries the custom mark (the dot that IsCustom looks for), while the text's root is a
  // plain "instrument", so the tag is put back after parsing.
  const std::string tag = Tag();
  SetSource(kDefaultInstrumentXml);
  SetTag(tag);
  FindPath("Setup > FretCount")->SetAsInteger(fret_count);
}

void TOrvInstrument::AssignWithTuning(const TXMLNode* source, const TXMLNode* tuning) {
  if (source == nullptr) return;
  Assign(source);
  if (tuning == nullptr) return;
  TXMLNode* tunings = FindNode("Tunings", true);
  // Has to follow Assign, which brings in the source's own tunings. These nodes are cleared before
  // Tuning is read, so Tuning must not be one of this instrument's own.
  tunings->Clear(true);
  if (TXMLNode* copy = tunings->AddChild("Tuning")) {
    copy->Assign(tuning);
    copy->AssignAttrs(tuning, true);
  }
}

TOrvInstrument::TFretLineWidths TOrvInstrument::GetFretLineWidths(int /*neck_width*/) const {
  return {};
}

// Target is emptied first and filled piece by piece. After a bad note the strings read so far
// remain in it, so callers must check "error" before using the result.
void TOrvInstrument::ParseTuning(std::string_view text, TXMLNode& target) const {
  target.Clear(true);
  target.DeleteAttr("error");
  TXMLNode* strings = target.AddChild("Strings");
  int parsed = 0;
  size_t start = 0;
  // Running one step past the end closes the last piece without a separator after it. Empty text
  // thus yields one empty piece and "Invalid note #1".
  for (size_t i = 0; i <= text.size(); ++i) {
    // The unsigned cast keeps bytes above 127 from turning negative and being taken for blanks.
    if (i < text.size() && static_cast<unsigned char>(text[i]) > 32) continue;
    const std::string piece(text.substr(start, i - start));
    start = i + 1;
    // Set before parsing and removed on success, so the early return leaves the message in place:
    // "E2 X2" stops with "Invalid note #2".
    target.SetAttr("error", "Invalid note #" + std::to_string(parsed + 1));
    const int note = ParseNotePiece(piece);
    if (note < 0) return;
    // Typing goes from low to high but S1 is the highest, so each note is inserted in front and
    // all strings are renumbered: "E2 A2" ends as S1 = 45, S2 = 40.
    TXMLNode* s = strings->InsertChild("S", {}, 0);
    s->FindPath("N1 > MIDI")->SetAsInteger(note);
    for (int k = 0; k < strings->Count(); ++k)
      strings->GetChild(k)->SetTag("S" + std::to_string(k + 1));
    target.DeleteAttr("error");
    ++parsed;
  }
  // Reached only when every piece parsed; the notes are kept even if their number does not fit the
  // instrument.
  const int needed = GetStringCount();
  if (parsed != needed)
    target.SetAttr("error", "You specified " + std::to_string(parsed) + " strings, but " +
                                std::to_string(needed) + " strings are needed.");
}

void TOrvInstrument::WriteSummaryHtml(std::vector<std::string>& lines) {
  lines.push_back("<h3>Instrument: " + HtmlEscape(GetPathText("Name")) + "</h3>");
  TOrvInstrumentTuning* active = GetActiveTuning();
  // Already escaped by GetTitle, so it is added as it stands, unlike the instrument name above.
  const std::string title = GetTuningTitle(active, true);
  const bool fretboard = IsFretboard();
  if (fretboard) {
    lines.push_back("<p>TUNING: " + title);
    lines.push_back("<p>STRINGS: " + std::to_string(GetStringCount()));
    lines.push_back("<p>FRETS: " + std::to_string(GetFretCount()));
  } else {
    lines.push_back("<p>RANGE: " + title);
  }
  const auto link = [&lines](std::string_view command, std::string_view caption) {
    // The caption is translated before escaping, so the lookup sees the plain text rather than
    // entities.
    lines.push_back("<p><a href=" + std::string(command) + ">" + HtmlEscape(Translate(caption)) +
                    "</a>");
  };
  // New tunings are offered only for instruments that are not custom, while deletion depends on
  // the tuning being custom, not the instrument.
  if (fretboard && !IsCustom()) link("CMD_NEW_TUNING:", "Create a new tuning for this instrument");
  if (fretboard && active != nullptr && active->IsCustom())
    link("CMD_DEL_TUNING:", "Delete this custom tuning");
  if (IsCustom()) {
    link("CMD_DEL_INSTRU:", "Delete this custom instrument");
    link("CMD_MOD_INSTRU:", "Modify this custom instrument");
  }
  link("CMD_NEW_INSTRU:", "Create a new custom instrument.");
}

// ---- the standard list -------------------------------------------------------

void CreateStandardInstruments(std::string_view instruments_text,
                               std::string_view guitar_tunings_text) {
  // A second call changes nothing, even with other texts, until FreeStandardInstruments has run.
  if (g_standard_list) return;
  std::vector<std::string> lines;
  size_t start = 0;
  // With <= the piece after a final line break is kept as an empty line; start then becomes size +
  // 1 and ends the loop.
  while (start <= instruments_text.size()) {
    size_t end = instruments_text.find('\n', start);
    if (end == std::string_view::npos) end = instruments_text.size();
    lines.emplace_back(instruments_text.substr(start, end - start));
    start = end + 1;
  }
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    // Only the copy used for the comparison loses its carriage return, so the placeholder is also
    // found in text with Windows line ends; other lines are joined unchanged.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (i > 0) joined += '\n';
    joined += line == "<GuitarTunings/>" ? std::string(guitar_tunings_text) : lines[i];
  }
  g_standard_list = std::make_unique<TOrvInstruments>("instruments");
  // A parse error is only logged. The list is published anyway, so a non-null
  // StandardInstrumentList does not prove that it holds instruments.
  if (!g_standard_list->SetSource(joined)) LogError("Standard instruments: " + GetParseError());
  StandardInstrumentList = g_standard_list.get();
}

void FreeStandardInstruments() {
  // Cleared before the tree is destroyed, so code reached during the teardown sees null instead of
  // a dying list.
  StandardInstrumentList = nullptr;
  g_standard_list.reset();
}

void DeclareInstrumentSections(std::string_view root_tag, std::string_view instruments,
                               std::string_view tunings) {
  // The star stands for each child: with the section "Tunings" this gives "Tunings > *", one path
  // for all the tunings in it.
  const std::string each_instrument = std::string(instruments) + " > *";
  const std::string each_tuning = std::string(tunings) + " > *";
  const auto named = [root_tag](const std::string& path) {
    DeclareSectionRole(root_tag, path, TSectionRole::kNamed);
  };
  named(std::string(instruments));
  named(std::string(tunings));
  named(each_instrument);
  named(each_tuning);
  for (const char* list : {" > Skins", " > Tunings"})
    DeclareSectionRole(root_tag, each_instrument + list, TSectionRole::kList);
  // Skins, an instrument's own tunings and the user's separate tunings share the Name and Strings
  // layout, so one loop declares all three. "S*" covers S1, S2 and so on, for whatever number of
  // strings.
  for (const std::string& one :
       {each_instrument + " > Skins > *", each_instrument + " > Tunings > *", each_tuning}) {
    named(one + " > Name");
    named(one + " > Strings");
    named(one + " > Strings > S*");
    named(one + " > Strings > S* > N1");
  }
}

}  // namespace orv
