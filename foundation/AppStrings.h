#pragma once

// The translation catalogue: every visible text passes through Translate.
//
// English texts are the keys. Built-in translations are registered by units
// as packed records (byte 1, language code, byte 2, text, byte 3); string
// tables and course-page books are XML documents holding language nodes with
// sections of "s" + number entries. The catalogue is shared with the sync
// thread: lookups share a reader-writer lock, loading, registering and
// language changes take it exclusively, and the language-change handler runs
// only on the GUI thread.

#include <QObject>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/CurrentLanguage.h"

namespace orv {

class TXMLNode;

struct TLanguageRow {
  const char* Code;
  const char* Short;
  const char* Native;
  const char* English;
};

inline constexpr int LanguageTableSize = 32;
extern const std::array<TLanguageRow, LanguageTableSize> LanguageTable;
inline constexpr const char* DefaultLanguage = "eng";

class TAppStrings;
using TLanguageChangeEvent = std::function<void(TAppStrings*)>;

class TAppStrings : public QObject {
 public:
  // Freed with Owner when one is given; destroying clears GlobalStrings.
  explicit TAppStrings(QObject* owner = nullptr);
  ~TAppStrings() override;

  // Names of tables loaded at construction; none here.
  virtual void GetDefaultFiles(std::vector<std::string>& /*list*/) {}

  // Every name handed to LoadTable past its checks, each as "[name]".
  std::string FLoadedFiles;
  // Supported languages as a comma list of three-letter codes.
  std::string FLanguages;
  // The loaded string tables and page books, in load order.
  std::vector<std::unique_ptr<TXMLNode>> FTables;
  TLanguageChangeEvent FOnLanguageChange;
  // Root of the built-in translations; its children are the groups.
  std::unique_ptr<TXMLNode> FLookup;
  TXMLNode* FGroup = nullptr;
  // Translation nodes set by the administrator (not owned); their texts are
  // sanitised on lookup.
  TXMLNode* FNewTranslations = nullptr;
  TXMLNode* FUserTranslations = nullptr;

  // The current language; an unset language becomes "eng" on the GUI thread
  // (firing the handler) and reads as "eng" elsewhere without being stored.
  std::string GetLanguage();
  // The stored language field as it is ("" until set).
  std::string LanguageField() const;
  // Accepts a supported code (stored as its three-letter form) or "eng",
  // then fires the handler (also when unchanged); anything else does nothing.
  void SetLanguage(std::string_view code);
  bool IsSupported(std::string_view code) const;
  void NormalizeLanguages();

  // Lookup, then FormatText.
  std::string TranslateText(std::string_view text, const std::vector<std::string>* args,
                            int context);
  std::string Lookup(std::string_view text, int context);
  // Text in Language from the built-in translations, whatever language is
  // current; the English text where there is none.
  std::string LookupBuiltIn(std::string_view text, const std::string& language);
  // Variant choice ("a||b" by the first argument), argument substitution
  // ({1}..{5}; a missing one becomes empty) and escape processing.
  static std::string FormatText(std::string text, const std::vector<std::string>* args);
  static void SubstituteArgs(std::string& s, const std::vector<std::string>& args);
  static void Finish(std::string& s);

  void AddTranslations(std::string_view text, std::string_view packed);
  // Flags bit 0: reload a table that is already loaded.
  void LoadTable(std::string_view name, bool create_if_missing, uint16_t flags);
  void AddTable(std::unique_ptr<TXMLNode> table);
  static TXMLNode* GetStringsNode(TXMLNode* table, bool allow_plain, bool allow_pages);
  void CollectLanguages();
  void EnsureLanguageNodes();
  void LoadDefaultTables();

  // Language list and links (LanguageLinks.cpp). The languages offered are
  // the three-letter nodes of the first table's strings node.
  std::string GetLanguageAt(int n, int mode);
  std::string GetLanguagePairs();
  std::string BuildLanguageList();

  // The lock behind every operation; callers that walk FTables or FLookup
  // themselves hold it (shared for reading).
  std::shared_mutex& Lock() const { return lock_; }

 private:
  std::string LookupLocked(std::string_view text, int context, const std::string& language);
  // The built-in translation of Text into Language; "" where there is none.
  std::string BuiltInLocked(std::string_view text, const std::string& language);
  std::string EffectiveLanguage();
  bool IsSupportedLocked(std::string_view code) const;
  void AddTranslationsLocked(std::string_view text, std::string_view packed);
  // The table to add for Name, nil when there is none or it is loaded.
  std::unique_ptr<TXMLNode> LoadTableLocked(std::string_view name, bool create_if_missing,
                                            uint16_t flags);
  void AddTableLocked(std::unique_ptr<TXMLNode> table);
  void CollectLanguagesLocked();
  void EnsureLanguageNodesLocked();
  void FireLanguageChange();

  std::string FLanguage;
  mutable std::shared_mutex lock_;
};

// The one catalogue, nil until InitAppStrings; set and cleared on the GUI
// thread at start and shutdown.
extern std::atomic<TAppStrings*> GlobalStrings;
// Registrations made before the catalogue exists, as (text, packed) pairs in
// call order; nil once InitAppStrings has applied them.
extern std::vector<std::pair<std::string, std::string>>* PendingTranslations;

// Creates the catalogue when there is none (Owner frees it), then sets the
// handler, the languages, loads Files and applies pending registrations.
TAppStrings* InitAppStrings(QObject* owner, TLanguageChangeEvent on_language_change,
                            std::string_view files, std::string_view languages, uint16_t flags);
// Frees a catalogue made without an owner.
void FreeAppStrings();

void RegisterTranslations(std::string_view text, std::string_view packed);
// Builds one packed record.
std::string PackTranslation(std::string_view code, std::string_view text);

std::string Translate(std::string_view text, int context = 0);
std::string TranslateCtx(int context, std::string_view text);
// Text in the language of Code (not the learner's), from the program's own
// translations; the English text where there is none or without a catalogue.
std::string TranslateIn(std::string_view code, std::string_view text);
std::string TranslateArgs(std::string_view text, std::string_view arg_text, int context = 0);

// One value of TranslateFmt's list, kept as its text.
struct TFmtArg {
  std::string Text;
  TFmtArg(int value);
  TFmtArg(unsigned value);
  TFmtArg(long value);
  TFmtArg(long long value);
  TFmtArg(unsigned long value);
  TFmtArg(bool value);
  TFmtArg(char value);
  TFmtArg(double value);
  TFmtArg(const char* value);
  TFmtArg(std::string_view value);
  TFmtArg(const std::string& value);
};
std::string TranslateFmt(std::string_view text, std::initializer_list<TFmtArg> args,
                         int context = 0);

void SetLanguage(std::string_view code);
std::string NormalizeLanguageCode(std::string_view code);
std::string LanguageDisplayName(std::string_view code);

std::string GetLanguageCode(int n);
std::string GetLanguageName(int n);
// 1 + the commas of the language pairs: at least 1.
int GetLanguageCount();
// The HTML lines of language links; empty without a catalogue.
std::string GetLanguageList();
// The administrator remembers the user's language: always false here.
bool IsLanguageChosen();
// There are no language settings in the catalogue: does nothing.
void DeleteLanguageSettings();
// "languages:" links: 0 not one, 2/3 language selected with/without the
// first-choice marker, 4 "reset", 5 "restart".
int HandleLanguageLink(std::string_view link);

// Keeps <b>, </b>, <i>, </i>, <u>, </u> and <br>; every other "<" and ">"
// becomes "&lt;"/"&gt;". Applied to translations from the service and the
// user's files.
std::string SanitizeTranslation(std::string_view text);

// The dot-map expander that drawing installs; tables with "<dotmap" texts
// and page books pass their texts through it. Without it the tags stay.
using TDotMapExpander = std::function<std::string(const std::string&)>;
void SetDotMapExpander(TDotMapExpander expander);
std::string ExpandDotMapsHook(const std::string& text);

}  // namespace orv
