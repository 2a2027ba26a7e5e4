/*
 * Finds the translation of an English text or of a numbered context, fills in its arguments and
 * keeps the current language. One catalogue, held in GlobalStrings, is made by InitAppStrings;
 * translations registered earlier wait in PendingTranslations and are handed over then. Lookups
 * try the two translation sources first, then the built-in entries or, for a context, the loaded
 * tables, and fall back to the English text. The functions ending in Locked expect the caller to
 * hold lock_, and code that may call back into the catalogue runs after the lock is released.
 */
#include "foundation/AppStrings.h"

#include <QCoreApplication>
#include <QThread>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>

#include "foundation/CatalogueNodes.h"
#include "foundation/DebugLog.h"
#include "foundation/ProcessState.h"
#include "foundation/Resources.h"
#include "foundation/xml/CommaText.h"
#include "foundation/xml/TranslationFile.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

// The order of rows matters, because NormalizeLanguageCode returns the code of the first match:
// "es" gives "spa", not "esp", and "ko" gives "kor", not "han". The later rows still let "esp" and
// "han" be recognised as codes.
const std::array<TLanguageRow, LanguageTableSize> LanguageTable = {{
    {"afr", "af", "Afrikaans", "Afrikaans"},
    {"ara", "ar", "العربية", "Arabic"},
    {"ben", "bn", "বাংলা", "Bengali"},
    {"chi", "zh", "中文", "Chinese"},
    {"ch1", "z1", "中文", "Chinese (Simplified)"},
    {"ch2", "zf", "文言", "Chinese (Traditional)"},
    {"ch2", "z2", "文言", "Chinese (Traditional)"},
    {"deu", "de", "Deutsch", "German"},
    {"dut", "nl", "Nederlands", "Dutch"},
    {"gre", "el", "Ελληνικά", "Greek"},
    {"spa", "es", "Español", "Spanish"},
    {"esp", "es", "Español", "Spanish"},
    {"fra", "fr", "Français", "French"},
    {"eng", "en", "English", "English"},
    {"gle", "ga", "Gaeilge", "Irish"},
    {"heb", "he", "עברית", "Hebrew"},
    {"hin", "hi", "हिन्दी", "Hindi"},
    {"hrv", "hr", "Hrvatski", "Croatian"},
    {"ind", "id", "Bahasa Indonesia", "Indonesian"},
    {"ita", "it", "Italiano", "Italian"},
    {"jap", "ja", "日本語", "Japanese"},
    {"kor", "ko", "한국어", "Korean"},
    {"han", "ko", "한국어", "Korean"},
    {"nep", "ne", "नेपाली", "Nepali"},
    {"pol", "pl", "Polski", "Polish"},
    {"por", "pt", "Português", "Portuguese"},
    {"ron", "ro", "Română", "Romanian"},
    {"rus", "ru", "Русский", "Russian"},
    {"tha", "th", "ไทย", "Thai"},
    {"srp", "sr", "Српски", "Serbian"},
    {"swe", "sv", "Svenska", "Swedish"},
    {"tur", "tr", "Türkçe", "Turkish"},
}};

// Atomic because translating functions read it without taking GlobalMutex.
std::atomic<TAppStrings*> GlobalStrings = nullptr;
// A plain pointer that starts as null before dynamic initialisation, so RegisterTranslations can
// be used by static initialisers in other source files.
std::vector<std::pair<std::string, std::string>>* PendingTranslations = nullptr;

namespace {

// A packed translation is byte 1, the language code, byte 2, the text and byte 3. Several such
// records may follow one another in one string.
constexpr char kRecordStart = 1;
constexpr char kCodeEnd = 2;
constexpr char kRecordEnd = 3;

// Guards the creation of the catalogue and PendingTranslations.
std::mutex& GlobalMutex() {
  // Created on first use, so it is ready even for registrations made during static initialisation.
  static std::mutex mutex;
  return mutex;
}

TDotMapExpander& DotMapExpander() {
  static TDotMapExpander expander;
  return expander;
}

// Without an application object the calling thread counts as the GUI thread, and callbacks then
// run directly.
bool OnGuiThread() {
  auto* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

bool IsThreeLetters(std::string_view code) {
  return code.size() == 3;
}

// Cuts characters up to and including the space from both ends and drops empty items, so " eng,
// ,deu" gives "eng" and "deu".
std::vector<std::string> SplitTrimmed(std::string_view text) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text.substr(start, comma - start);
    while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
    while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
    if (!item.empty()) items.emplace_back(item);
    start = comma + 1;
  }
  return items;
}

// Compares whole items, so a code that is merely part of a longer item does not match.
bool ListHasItem(std::string_view list, std::string_view code) {
  for (const auto& item : SplitTrimmed(list))
    if (item == code) return true;
  return false;
}

// Replaced text is not searched again. The searched text must not be empty, or the loop would not
// advance.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  std::string out;
  size_t start = 0;
  for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, start)) {
    out.append(s, start, pos - start);
    out.append(to);
    start = pos + from.size();
  }
  out.append(s, start, std::string::npos);
  s = std::move(out);
}

// The English text of a catalogue entry: the part before its "|=|" note.
std::string EnglishText(std::string_view text) {
  return std::string(text.substr(0, text.find("|=|")));
}

std::string TranslateWithArgs(std::string_view text, std::vector<std::string> args, int context) {
  TAppStrings* strings = GlobalStrings.load();
  // Without a catalogue the text is English, still with its arguments.
  if (strings == nullptr) return TAppStrings::FormatText(EnglishText(text), &args);
  return strings->TranslateText(text, &args, context);
}

}  // namespace

// ---------------------------------------------------------------------------

TAppStrings::TAppStrings(QObject* owner) : QObject(owner) {
  FLookup = std::make_unique<TXMLNode>("lookup");
  // Entries go into this group until AddTranslations receives a "[[Group]]" marker.
  FGroup = FLookup->AddChild("General");
  LoadDefaultTables();
}

TAppStrings::~TAppStrings() {
  // The exchange needs a variable it may overwrite. It succeeds only if this object is the global
  // catalogue, so destroying another instance leaves the pointer and the language hook in place.
  TAppStrings* self = this;
  if (GlobalStrings.compare_exchange_strong(self, nullptr)) SetCurrentLanguageHook(nullptr);
}

std::string TAppStrings::LanguageField() const {
  std::shared_lock lock(lock_);
  return FLanguage;
}

// The first request on the GUI thread sets the default language, which also calls the change
// callback. Other threads get the default without storing it. The shared lock ends before
// SetLanguage, which needs the lock for itself.
std::string TAppStrings::GetLanguage() {
  {
    std::shared_lock lock(lock_);
    if (!FLanguage.empty()) return FLanguage;
  }
  if (!OnGuiThread()) return DefaultLanguage;
  SetLanguage(DefaultLanguage);
  return LanguageField();
}

std::string TAppStrings::EffectiveLanguage() {
  // Callers hold the lock; an unset language reads as the default.
  return FLanguage.empty() ? std::string(DefaultLanguage) : FLanguage;
}

// A two-letter code is turned into its three-letter form first, so "de" is looked up as "deu";
// other codes are compared as given.
bool TAppStrings::IsSupportedLocked(std::string_view code) const {
  std::string three(code);
  if (code.size() == 2) three = NormalizeLanguageCode(code);
  if (three.empty()) return false;
  return ListHasItem(FLanguages, three);
}

bool TAppStrings::IsSupported(std::string_view code) const {
  std::shared_lock lock(lock_);
  return IsSupportedLocked(code);
}

// "eng" is accepted even when the list of languages lacks it. An unsupported code is ignored
// without a callback, while setting the current language again does call it.
void TAppStrings::SetLanguage(std::string_view code) {
  {
    std::unique_lock lock(lock_);
    if (code != "eng" && !IsSupportedLocked(code)) return;
    std::string three = code.size() == 3 ? std::string(code) : NormalizeLanguageCode(code);
    FLanguage = three.empty() ? std::string(code) : three;
  }
  // Called after the lock is released, because a callback that asks for the language or a
  // translation takes the same lock.
  FireLanguageChange();
}

void TAppStrings::FireLanguageChange() {
  if (!FOnLanguageChange) return;
  if (OnGuiThread()) {
    FOnLanguageChange(this);
    return;
  }
  // From another thread the callback is queued to the thread this object belongs to. It is tested
  // again there, since it may have been cleared in the meantime.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (FOnLanguageChange) FOnLanguageChange(this);
      },
      Qt::QueuedConnection);
}

// Turns codes and language names into three-letter codes and drops unknown ones, so "de,en,xx"
// keeps "deu" and "eng". A single item of three characters is left as it is, without a check
// against the table.
void TAppStrings::NormalizeLanguages() {
  std::unique_lock lock(lock_);
  if (FLanguages.empty() ||
      (IsThreeLetters(FLanguages) && FLanguages.find(',') == std::string::npos))
    return;
  std::vector<std::string> codes;
  for (const auto& item : ReadCommaText(FLanguages)) {
    std::string code = NormalizeLanguageCode(item);
    if (IsThreeLetters(code)) codes.push_back(code);
  }
  FLanguages = WriteCommaText(codes);
}

// ---- translating -----------------------------------------------------------

std::string TAppStrings::TranslateText(std::string_view text, const std::vector<std::string>* args,
                                       int context) {
  return FormatText(Lookup(text, context), args);
}

// Text before "||" is the form for one and text after it the form for other counts, chosen by the
// first argument. "{1} file||{1} files" gives "1 file" for "1" and "0 files" for "0"; without
// arguments the first form is used. The choice comes before the arguments are filled in, so an
// argument containing "||" cannot split the text.
std::string TAppStrings::FormatText(std::string r, const std::vector<std::string>* args) {
  size_t bars = r.find("||");
  if (bars != std::string::npos) {
    bool second = args != nullptr && !args->empty() && args->front() != "1";
    r = second ? r.substr(bars + 2) : r.substr(0, bars);
  }
  if (args != nullptr) SubstituteArgs(r, *args);
  Finish(r);
  return r;
}

std::string TAppStrings::Lookup(std::string_view text, int context) {
  std::string language;
  {
    std::shared_lock lock(lock_);
    language = FLanguage;
    // For "eng" the translation sources are not asked and the text itself is the answer. When no
    // language is set, only a lookup with a context takes the default language.
    if (language != "eng") {
      if (language.empty() && context != 0) language = EffectiveLanguage();
      return LookupLocked(text, context, language);
    }
  }
  return EnglishText(text);
}

// Searches the groups in order and returns the first translation that is not empty, so an entry
// lacking this language does not hide one in a later group. An empty result means none was found.
std::string TAppStrings::BuiltInLocked(std::string_view text, const std::string& language) {
  for (TXMLNode* group : *FLookup) {
    for (TXMLNode* entry : *group) {
      // An entry keeps the length of its English text as tag value and the text as sort key.
      // Comparing lengths first avoids most of the string comparisons.
      if (entry->TagValue() != static_cast<int64_t>(text.size()) || entry->SortKey() != text)
        continue;
      TXMLNode* translation = ChildByTag(entry, language);
      if (translation != nullptr && !translation->GetText().empty()) return translation->GetTextW();
    }
  }
  return {};
}

// Asks the built-in entries alone, for a language given by the caller, and leaves the current
// language unchanged. Without arguments, placeholders such as "{1}" stay in the text and the first
// "||" form is used.
std::string TAppStrings::LookupBuiltIn(std::string_view text, const std::string& language) {
  std::shared_lock lock(lock_);
  const std::string found =
      language == DefaultLanguage ? std::string() : BuiltInLocked(text, language);
  return FormatText(found.empty() ? EnglishText(text) : found, nullptr);
}

// The two translation sources come before everything else, whatever the context. After them,
// context 0 searches the built-in entries by English text, while another context searches the
// tables by number. The English text is the result when nothing is found.
std::string TAppStrings::LookupLocked(std::string_view text, int context,
                                      const std::string& language) {
  std::string r = EnglishText(text);
  std::string found;
  for (TXMLNode* source : {FUserTranslations, FNewTranslations}) {
    // A source that is null or of another type gives null here and is skipped. Text from these
    // sources goes through SanitizeTranslation, unlike built-in and table text.
    auto* strings = dynamic_cast<TTranslationStrings*>(source);
    if (strings != nullptr && strings->LookupTranslation(text, found))
      return SanitizeTranslation(found);
  }
  if (context == 0) {
    found = BuiltInLocked(text, language);
    return found.empty() ? r : found;
  }
  // The entry for context 12 has the tag "s12" and may be in any section of the language.
  std::string section_key = "s" + std::to_string(context);
  for (const auto& table : FTables) {
    // Tables marked as pages are left out of this search.
    TXMLNode* strings = GetStringsNode(table.get(), true, false);
    if (strings == nullptr) continue;
    for (TXMLNode* lang : *strings) {
      if (lang->Tag() != language) continue;
      for (TXMLNode* section : *lang) {
        TXMLNode* entry = ChildByTag(section, section_key);
        if (entry != nullptr && !entry->GetText().empty()) return entry->GetTextW();
      }
    }
  }
  return r;
}

// Replaces "{1}" to "{5}". A placeholder without an argument disappears: "{1} of {2}" with the
// single argument "3" gives "3 of ".
void TAppStrings::SubstituteArgs(std::string& s, const std::vector<std::string>& args) {
  if (s.find('{') == std::string::npos) return;
  // One pass over the text: an argument that holds "{2}" stays as it is.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const bool placeholder =
        s[i] == '{' && i + 2 < s.size() && s[i + 1] >= '1' && s[i + 1] <= '5' && s[i + 2] == '}';
    if (!placeholder) {
      out += s[i];
      continue;
    }
    const auto n = static_cast<size_t>(s[i + 1] - '1');
    if (n < args.size()) out += args[n];
    // Together with the loop's own step this passes the three characters of the placeholder.
    i += 2;
  }
  s = std::move(out);
}

// Turns a written backslash with "r" or "n" into the control character, then removes one "{{...}}"
// part, so "Open{{menu}}" becomes "Open". Nothing is removed if the first "}}" stands before the
// "{{".
void TAppStrings::Finish(std::string& s) {
  if (s.find('\\') != std::string::npos) {
    ReplaceAll(s, "\\r", "\r");
    ReplaceAll(s, "\\n", "\n");
  }
  size_t open = s.find("{{");
  if (open == std::string::npos) return;
  size_t close = s.find("}}");
  if (close != std::string::npos && close > open) s.erase(open, close + 2 - open);
}

// ---- built-in translations -------------------------------------------------

void TAppStrings::AddTranslations(std::string_view text, std::string_view packed) {
  std::unique_lock lock(lock_);
  AddTranslationsLocked(text, packed);
}

void TAppStrings::AddTranslationsLocked(std::string_view text, std::string_view packed) {
  // This marker is not a text to translate: it selects the group for the calls that follow,
  // creating it if needed, so the order of calls matters. An empty name selects "General".
  if (text == "[[Group]]") {
    std::string name = packed.empty() ? std::string("General") : std::string(packed);
    FGroup = ChildByTag(FLookup.get(), name);
    if (FGroup == nullptr) FGroup = FLookup->AddChild(name);
    return;
  }
  // A text already in the current group is reused, so further calls add languages to it, and a
  // repeated language replaces the earlier text.
  TXMLNode* entry = nullptr;
  for (TXMLNode* child : *FGroup)
    if (child->TagValue() == static_cast<int64_t>(text.size()) && child->SortKey() == text) {
      entry = child;
      break;
    }
  if (entry == nullptr) {
    entry = FGroup->AddChild("L");
    entry->SetTagValue(static_cast<int64_t>(text.size()));
    entry->SetSortKey(std::string(text));
  }
  // npos means that this part of a record has not begun. A code end counts only after a record
  // start and a record end only after a code, so incomplete records are skipped. A new record
  // start drops an unfinished one.
  size_t code_start = std::string_view::npos, text_start = std::string_view::npos;
  std::string_view code;
  for (size_t i = 0; i < packed.size(); ++i) {
    char c = packed[i];
    if (c == kRecordStart) {
      code_start = i + 1;
      text_start = std::string_view::npos;
    } else if (c == kCodeEnd && code_start != std::string_view::npos) {
      code = packed.substr(code_start, i - code_start);
      text_start = i + 1;
    } else if (c == kRecordEnd && text_start != std::string_view::npos) {
      TXMLNode* node = ChildByTag(entry, code);
      if (node == nullptr) node = entry->AddChild(code);
      node->SetText(packed.substr(text_start, i - text_start));
      code_start = text_start = std::string_view::npos;
    }
  }
}

// ---- tables ------------------------------------------------------------------

void TAppStrings::LoadTable(std::string_view name, bool create_if_missing, uint16_t flags) {
  std::unique_ptr<TXMLNode> table;
  {
    std::unique_lock lock(lock_);
    table = LoadTableLocked(name, create_if_missing, flags);
  }
  // Done after the lock is released, because AddTable may render dot maps, which ask for the
  // current language.
  AddTable(std::move(table));
}

// Returns null when there is nothing to add: the name is too short or begins with "assets/", it
// was loaded before, or no file was found. Bit 1 of flags asks for a reload, which removes the old
// table first.
std::unique_ptr<TXMLNode> TAppStrings::LoadTableLocked(std::string_view name,
                                                       bool create_if_missing, uint16_t flags) {
  if (name.size() < 3 || name.starts_with("assets/")) return nullptr;
  // The brackets keep one name from being found inside a longer one in FLoadedFiles, such as
  // "a.xml" in "data.xml".
  std::string key = "[" + std::string(name) + "]";
  // Runs backwards because a reload erases tables on the way.
  for (int i = static_cast<int>(FTables.size()) - 1; i >= 0; --i) {
    TXMLNode* table = FTables[i].get();
    auto* file = dynamic_cast<TXmlFile*>(table);
    bool match = (file != nullptr && file->FileName == name) || table->GetAttr("filename") == name;
    if (!match) continue;
    if ((flags & 1) == 0) return nullptr;
    FTables.erase(FTables.begin() + i);
    size_t pos = FLoadedFiles.find(key);
    if (pos != std::string::npos) FLoadedFiles.erase(pos, key.size());
  }
  if (FLoadedFiles.find(key) != std::string::npos) return nullptr;
  // Noted before the file is read, so a name whose load fails is not tried again by a later plain
  // call.
  FLoadedFiles += key;

  // In developer mode a file in the "apps/" folder under the program's folder goes before the
  // packed resource: "resources:x.xml" is looked for as "apps/x.xml".
  if (IsDeveloperMode()) {
    std::string_view rest = name;
    if (rest.find("resources:") != std::string_view::npos) rest = rest.substr(rest.find(':') + 1);
    std::string path = GetExeFolder() + "apps/" + std::string(rest);
    if (std::filesystem::exists(path)) {
      auto file = TXmlFile::CreateFromFile(path, false);
      // The attribute keeps the name that was asked for, so the search above finds this table
      // although it came from another path.
      file->SetAttr("filename", name);
      return file;
    }
  }
  if (name.starts_with("resources:")) {
    std::unique_ptr<TXmlFile> file = Resources != nullptr ? Resources->GetXmlFile(name) : nullptr;
    if (file != nullptr) {
      file->SetAttr("filename", name);
    } else {
      LogError("Language resources missing: " + std::string(name), IsDeveloperMode());
    }
    return file;
  }
  std::string path(name);
  // A missing file gives no table unless the caller asked for one to be created.
  if (!std::filesystem::exists(path) && !create_if_missing) return nullptr;
  std::unique_ptr<TXmlFile> file;
  if (std::filesystem::exists(path)) {
    file = TXmlFile::CreateFromFile(path, false);
  } else {
    file = std::make_unique<TXmlFile>("strings");
    file->Open(path, true);
  }
  file->SetAttr("filename", path);
  return file;
}

void TAppStrings::AddTable(std::unique_ptr<TXMLNode> table) {
  if (table == nullptr) return;
  // Rendering a dot map asks for the current language, which takes the lock:
  // the table's texts are expanded before it is taken.
  TXMLNode* eng = ChildByTag(ChildByTag(table.get(), "strings"), "eng");
  // Only the texts directly below "eng" in the "strings" node are expanded; the other languages
  // keep their text as loaded.
  if (eng != nullptr) {
    for (TXMLNode* child : *eng)
      if (child->GetText().find("<dotmap") != std::string::npos)
        child->SetText(ExpandDotMapsHook(child->GetText()));
  }
  std::unique_lock lock(lock_);
  AddTableLocked(std::move(table));
}

// A file with the same tag and file name as a loaded one is dropped, and the table passed in is
// freed with it.
void TAppStrings::AddTableLocked(std::unique_ptr<TXMLNode> table) {
  if (table == nullptr) return;
  if (auto* file = dynamic_cast<TXmlFile*>(table.get());
      file != nullptr && !file->FileName.empty()) {
    for (const auto& other : FTables) {
      auto* loaded = dynamic_cast<TXmlFile*>(other.get());
      if (loaded != nullptr && loaded->Tag() == file->Tag() && loaded->FileName == file->FileName)
        return;
    }
  }
  std::string content = table->GetAttr("content");
  // The tag value records the kind of table for GetStringsNode: 1 and 2 for pages, 0 for a plain
  // table.
  if (content == "pages") table->SetTagValue(1);
  if (content == "compiled_pages") table->SetTagValue(2);
  FTables.push_back(std::move(table));
}

// Kind 0 is refused unless plain tables are allowed, and a kind above 0 unless pages are. The
// result is the node whose children are languages: the "strings" child, or the table itself when
// there is no such child or the first child is "eng".
TXMLNode* TAppStrings::GetStringsNode(TXMLNode* table, bool allow_plain, bool allow_pages) {
  if (table == nullptr) return nullptr;
  int64_t kind = table->TagValue();
  if (!((kind != 0 || allow_plain) && (kind <= 0 || allow_pages))) return nullptr;
  TXMLNode* strings = ChildByTag(table, "strings");
  TXMLNode* first = table->GetChild(0);
  if (strings != nullptr && (first == nullptr || first->Tag() != "eng")) return strings;
  return table;
}

void TAppStrings::CollectLanguages() {
  std::unique_lock lock(lock_);
  CollectLanguagesLocked();
}

// Works in two ways. With no languages set, it gathers them from the tables; with a list given, it
// deletes the language nodes that are not on it, so their texts are no longer held in memory.
void TAppStrings::CollectLanguagesLocked() {
  // Remembered before the loop, because the first table may fill FLanguages and the later ones
  // must still add to it rather than be cut down to it.
  bool was_empty = FLanguages.empty();
  for (const auto& table : FTables) {
    // The node holding the language nodes: a page book's "strings" child
    // (none: skipped), or a plain table's when it keeps them there.
    TXMLNode* node = table.get();
    TXMLNode* strings = ChildByTag(node, "strings");
    if (ChildByTag(node, "pages") != nullptr) {
      node = strings;
      if (node == nullptr) continue;
    } else if (strings != nullptr && node->GetChild(0)->Tag() != "eng") {
      node = strings;
    }
    // Backwards, so that deleting a child does not shift those still to be visited.
    for (int i = node->Count() - 1; i >= 0; --i) {
      TXMLNode* child = node->GetChild(i);
      if (was_empty) {
        if (FLanguages.find(child->Tag()) == std::string::npos)
          FLanguages += (FLanguages.empty() ? "" : ",") + child->Tag();
      } else if (!ListHasItem(FLanguages, child->Tag())) {
        node->DeleteChild(i);
      }
    }
  }
}

void TAppStrings::EnsureLanguageNodes() {
  std::unique_lock lock(lock_);
  EnsureLanguageNodesLocked();
}

// Gives the first table an empty node for each listed language it lacks. Without tables nothing
// happens.
void TAppStrings::EnsureLanguageNodesLocked() {
  if (FTables.empty()) return;
  TXMLNode* root = FTables.front().get();
  for (const auto& code : SplitTrimmed(FLanguages))
    if (IsThreeLetters(code) && ChildByTag(root, code) == nullptr) root->AddChild(code);
}

// Loads without creating missing files and without replacing tables already loaded.
void TAppStrings::LoadDefaultTables() {
  std::vector<std::string> names;
  GetDefaultFiles(names);
  for (const auto& name : names) LoadTable(name, false, 0);
}

// ---- free operations ---------------------------------------------------------

TAppStrings* InitAppStrings(QObject* owner, TLanguageChangeEvent on_language_change,
                            std::string_view files, std::string_view languages, uint16_t flags) {
  TAppStrings* strings;
  std::unique_ptr<std::vector<std::pair<std::string, std::string>>> pending;
  {
    // Creating the catalogue and taking the pending list happen under the mutex that
    // RegisterTranslations uses. A registration therefore lands either in the list before it is
    // taken or directly in the catalogue.
    std::lock_guard global(GlobalMutex());
    strings = GlobalStrings.load();
    if (strings == nullptr) {
      strings = new TAppStrings(owner);
      GlobalStrings = strings;
      SetCurrentLanguageHook([] {
        TAppStrings* current = GlobalStrings.load();
        return current != nullptr ? current->GetLanguage() : std::string();
      });
    }
    // Takes ownership of the list, which is freed when this function returns.
    pending.reset(PendingTranslations);
    PendingTranslations = nullptr;
  }
  // On a later call an empty callback leaves the present one in place; the same goes for an empty
  // list of languages below.
  if (on_language_change) {
    std::unique_lock lock(strings->Lock());
    strings->FOnLanguageChange = std::move(on_language_change);
  }
  if (!languages.empty()) {
    {
      std::unique_lock lock(strings->Lock());
      strings->FLanguages = std::string(languages);
    }
    // Must come before CollectLanguages, which compares the tags in the tables with these
    // three-letter codes.
    strings->NormalizeLanguages();
  }
  for (const auto& item : SplitTrimmed(files)) strings->LoadTable(item, false, flags);
  strings->CollectLanguages();
  if (pending != nullptr)
    for (const auto& [text, packed] : *pending) strings->AddTranslations(text, packed);
  // Comes after the tables are loaded, because it adds its nodes to the first of them.
  strings->EnsureLanguageNodes();
  return strings;
}

void FreeAppStrings() {
  TAppStrings* strings = GlobalStrings.load();
  // A catalogue with a parent is deleted by that parent, as is usual for Qt objects. The
  // destructor sets GlobalStrings back to null.
  if (strings != nullptr && strings->parent() == nullptr) delete strings;
}

// Before the catalogue exists the texts are copied into the pending list, so the caller's memory
// need not outlive the call. Afterwards they go straight to the catalogue, outside GlobalMutex.
void RegisterTranslations(std::string_view text, std::string_view packed) {
  {
    std::lock_guard global(GlobalMutex());
    if (GlobalStrings.load() == nullptr) {
      if (PendingTranslations == nullptr)
        PendingTranslations = new std::vector<std::pair<std::string, std::string>>();
      PendingTranslations->emplace_back(text, packed);
      return;
    }
  }
  GlobalStrings.load()->AddTranslations(text, packed);
}

// Code and text must not contain the bytes 1 to 3, which would be read as record marks. Results
// for several languages can be joined into one string for RegisterTranslations.
std::string PackTranslation(std::string_view code, std::string_view text) {
  std::string record(1, kRecordStart);
  record.append(code);
  record += kCodeEnd;
  record.append(text);
  record += kRecordEnd;
  return record;
}

std::string Translate(std::string_view text, int context) {
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return std::string(text);
  return strings->TranslateText(text, nullptr, context);
}

std::string TranslateCtx(int context, std::string_view text) {
  return Translate(text, context);
}

// Translates into a given language without changing the current one or calling the change
// callback.
std::string TranslateIn(std::string_view code, std::string_view text) {
  TAppStrings* strings = GlobalStrings.load();
  if (strings == nullptr) return TAppStrings::FormatText(EnglishText(text), nullptr);
  return strings->LookupBuiltIn(text, std::string(code));
}

std::string TranslateArgs(std::string_view text, std::string_view arg_text, int context) {
  std::vector<std::string> args;
  // A comma anywhere makes the whole text a comma list; otherwise each line is one argument.
  // "3\r\nfoo" gives "3" and "foo". An empty line in between counts as an empty argument, so the
  // later ones keep their numbers.
  if (arg_text.find(',') != std::string_view::npos) {
    args = ReadCommaText(arg_text);
  } else {
    size_t start = 0;
    while (start < arg_text.size()) {
      size_t end = arg_text.find('\n', start);
      if (end == std::string_view::npos) end = arg_text.size();
      std::string_view line = arg_text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      args.emplace_back(line);
      start = end + 1;
    }
  }
  return TranslateWithArgs(text, std::move(args), context);
}

TFmtArg::TFmtArg(int value) : Text(std::to_string(value)) {}
TFmtArg::TFmtArg(unsigned value) : Text(std::to_string(value)) {}
TFmtArg::TFmtArg(long value) : Text(std::to_string(value)) {}
TFmtArg::TFmtArg(long long value) : Text(std::to_string(value)) {}
TFmtArg::TFmtArg(unsigned long value) : Text(std::to_string(value)) {}
// As first argument, true selects the form before "||" and false the one after it.
TFmtArg::TFmtArg(bool value) : Text(value ? "1" : "0") {}
TFmtArg::TFmtArg(char value) : Text(1, value) {}
TFmtArg::TFmtArg(double value) {
  char buffer[64];
  // Writes the shortest text that reads back as the same number, with a point whatever the locale,
  // so 0.5 gives "0.5". Such a text fits well within 64 characters.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  Text.assign(buffer, result.ptr);
}
// A null pointer counts as an empty text, since building a string from null is not allowed.
TFmtArg::TFmtArg(const char* value) : Text(value != nullptr ? value : "") {}
TFmtArg::TFmtArg(std::string_view value) : Text(value) {}
TFmtArg::TFmtArg(const std::string& value) : Text(value) {}

// The first argument also chooses between the two forms of a text with "||", so a count belongs
// there.
std::string TranslateFmt(std::string_view text, std::initializer_list<TFmtArg> args, int context) {
  std::vector<std::string> list;
  for (const auto& arg : args) list.push_back(arg.Text);
  return TranslateWithArgs(text, std::move(list), context);
}

void SetLanguage(std::string_view code) {
  if (TAppStrings* strings = GlobalStrings.load()) strings->SetLanguage(code);
}

// Accepts either code, the native name or the English name, in exactly the table's spelling: "de",
// "Deutsch" and "German" all give "deu". Unknown input gives an empty text.
std::string NormalizeLanguageCode(std::string_view code) {
  for (const auto& row : LanguageTable)
    if (code == row.Code || code == row.Short || code == row.Native || code == row.English)
      return row.Code;
  return {};
}

std::string LanguageDisplayName(std::string_view code) {
  if (code.empty()) return "N/A";
  for (const auto& row : LanguageTable)
    if (code == row.Code || code == row.Short) return row.Native;
  // A code missing from the table is shown with a capital first letter, so "xyz" appears as "Xyz".
  std::string name(code);
  for (size_t i = 0; i < name.size(); ++i)
    name[i] = static_cast<char>(i == 0 ? std::toupper(static_cast<unsigned char>(name[i]))
                                       : std::tolower(static_cast<unsigned char>(name[i])));
  return name;
}

// Lets the seven listed tags through and escapes other angle brackets, so they show as text. A tag
// has to match exactly: a bold tag with an attribute or in capitals is escaped. The "&" character
// is left as it is.
std::string SanitizeTranslation(std::string_view text) {
  static constexpr std::string_view kKept[] = {"<b>", "</b>", "<i>", "</i>", "<u>", "</u>", "<br>"};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '<') {
      bool kept = false;
      for (std::string_view tag : kKept)
        if (text.substr(i).starts_with(tag)) {
          out += tag;
          // Skips the rest of the tag, including its closing bracket, which would otherwise be
          // escaped on a later pass.
          i += tag.size() - 1;
          kept = true;
          break;
        }
      if (!kept) out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

void SetDotMapExpander(TDotMapExpander expander) {
  DotMapExpander() = std::move(expander);
}

// Until an expander is set, the text comes back unchanged.
std::string ExpandDotMapsHook(const std::string& text) {
  const TDotMapExpander& expander = DotMapExpander();
  return expander ? expander(text) : text;
}

}  // namespace orv
