/*
 * Runs short text commands (read, write, delete, list, count) against stores kept in files, and
 * lets a collection live as one value in such a store. TAppDataManager::Execute splits a path into
 * store, table and key, opens the store on demand and passes the command on; the text store then
 * searches its Lines by prefix. In synced tables a value carries a tag with a revision and flags,
 * where bit 2 marks a local change that Update has to merge. Collections put their text into the
 * stores before the stores write their files, and both SaveAll and the manager's destructor rely
 * on that order.
 */
#include "foundation/AppClasses.h"

#include <QElapsedTimer>
#include <algorithm>
#include <map>

#include "foundation/Codecs.h"
#include "foundation/Files.h"
#include "foundation/TextHelpers.h"

namespace orv {
namespace {

// Accepts an optional leading minus followed by at least one digit, so "" and "-" are refused.
bool IsDecimalInteger(const std::string& s) {
  size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
  if (i >= s.size()) return false;
  return std::all_of(s.begin() + i, s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of "name=value" lines for Name, or nullptr.
const std::string* FindSetting(const std::vector<std::string>& lines, const std::string& name,
                               std::string& value) {
  // The whole part before "=" has to equal the name: "ab=1" does not answer a search for "a". The
  // first matching line wins, and the value may itself contain "=".
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.compare(0, eq, name) == 0) {
      value = line.substr(eq + 1);
      return &value;
    }
  }
  return nullptr;
}

// The map is built on the first call, so classes can be registered from static initialisers in
// other source files. Keys are upper case because both registering and creating convert the name
// first.
std::map<std::string, TCollectionFactory>& CollectionClasses() {
  static std::map<std::string, TCollectionFactory> classes = [] {
    std::map<std::string, TCollectionFactory> m;
    m["TAPPDATACOLL"] = [] { return std::make_unique<TAppDataColl>(); };
    m["TAPPDATACOLLXML"] = [] { return std::make_unique<TAppDataCollXML>(); };
    m["TAPPDATACOLLVAR"] = [] { return std::make_unique<TAppDataCollVar>(); };
    return m;
  }();
  return classes;
}

}  // namespace

// ---- tags and tables ------------------------------------------------------------

std::string FormatValueTag(int64_t rev, int64_t flags) {
  return "[r" + std::to_string(rev) + "s" + std::to_string(flags) + "]";
}

// Reads digits into the number chosen by the last letter: "[r12s2]x" gives rev 12, flags 2 and
// leaves "x". The "]" must stand at index 5 to 19, where 5 is the shortest tag "[r0s0]"; otherwise
// the text counts as untagged and stays whole. Digits after other letters are ignored.
void ReadValueTag(std::string& value, int64_t& rev, int64_t& flags) {
  rev = 0;
  flags = 0;
  if (value.empty() || value[0] != '[') return;
  size_t close = value.find(']');
  if (close == std::string::npos || close >= 20 || close < 5) return;
  char letter = 0;
  for (size_t i = 1; i < close; ++i) {
    char c = value[i];
    if (c < '0' || c > '9') {
      letter = c;
      if (letter == 'r') rev = 0;
      if (letter == 's') flags = 0;
      continue;
    }
    if (letter == 'r') rev = rev * 10 + (c - '0');
    if (letter == 's') flags = flags * 10 + (c - '0');
  }
  value.erase(0, close + 1);
}

// A leading "+" or "-" overrides the default and is dropped from the name. With defaultSynced
// true, "notes" becomes "s__y_notes".
std::string NormalizeTableName(const std::string& table, bool defaultSynced) {
  bool synced = defaultSynced;
  std::string name = table;
  if (!name.empty() && (name[0] == '+' || name[0] == '-')) {
    synced = name[0] == '+';
    name.erase(0, 1);
  }
  return std::string("s__") + (synced ? "y" : "z") + "_" + name;
}

// Looks at the two characters after the "s__" that NormalizeTableName writes; the minimum of six
// characters demands a name of at least one character.
bool IsSyncedTable(const std::string& table) {
  return table.size() >= 6 && table[3] == 'y' && table[4] == '_';
}

// ---- TAppDB -----------------------------------------------------------------------

TAppDB::TAppDB(TAppDataManager* manager, std::string name, std::string ext)
    : Ext(ext.empty() ? "db" : std::move(ext)),
      Name(std::move(name)),
      Manager(manager),
      Open(true) {}

bool TAppDB::IsSafeStoreName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// An empty result means "no file": Load, Save and DeleteStore test for it and then leave the disk
// alone.
std::string TAppDB::FileName() const {
  if (!Manager || !IsSafeStoreName(Name)) return {};
  return Manager->GetFolder() + Manager->Prefix + Name + "." + Ext;
}

std::string TAppDB::Describe() const {
  return ClassName() + ", " + Name + ", " + Ext;
}

void TAppDB::DeleteStore() {
  std::string file = FileName();
  if (!file.empty()) DeleteFileIfExists(file);
}

// The base store lists nothing and leaves rev as the caller set it.
void TAppDB::ListEntries(int, int64_t&, std::vector<TStoreEntry>*) {}

// ---- TAppDbTXT ----------------------------------------------------------------------

TAppDbTXT::TAppDbTXT(TAppDataManager* manager, std::string name)
    : TAppDB(manager, std::move(name), "dat") {
  Load();
}

TAppDbTXT::~TAppDbTXT() {
  // Closing a store writes pending changes. Clearing Open beforehand prevents that, which Execute
  // uses when it deletes a store.
  if (Open) Save();
}

std::string TAppDbTXT::Describe() const {
  return TAppDB::Describe() + ", Lines:" + std::to_string(Lines.size());
}

// A missing file gives an empty store that counts as saved, so opening a store and reading from it
// creates no file.
void TAppDbTXT::Load() {
  std::string file = FileName();
  Lines.clear();
  if (!file.empty() && FileExistsW(file)) Lines = SplitTextLines(LoadFileText(file));
  Saved = true;
}

void TAppDbTXT::Save() {
  std::string file = FileName();
  if (Saved || file.empty()) return;
  // A failed write leaves Saved false, so the next Save tries again.
  if (SaveFileText(JoinTextLines(Lines), file)) Saved = true;
}

// Scans the lines from last to first, which lets "d" erase at i without skipping a line and makes
// the last of several equal keys the one that is used. An "r" that finds nothing leaves value
// untouched, and ReadValue depends on that for its default.
void TAppDbTXT::Execute(const std::string& op, const std::string& table, const std::string& key,
                        std::string& value) {
  bool listing = op == "k*" || op == "#" || (op == "d" && key == "*");
  // Listing commands match the whole table, as in "s__y_data/", the others one key, as in
  // "s__y_data/size=".
  std::string prefix = listing ? table + "/" : table + "/" + key + "=";
  if (op == "k*") value.clear();
  if (op == "#") value = "0";
  bool synced = IsSyncedTable(table);
  for (int i = static_cast<int>(Lines.size()) - 1; i >= 0; --i) {
    const std::string& line = Lines[i];
    if (!line.starts_with(prefix)) continue;
    if (op == "r") {
      std::string stored = line.substr(prefix.size());
      int64_t rev, flags;
      ReadValueTag(stored, rev, flags);
      value = DecodeTaggedText(stored);
      return;
    }
    if (op == "w") {
      std::string stored = line.substr(prefix.size());
      int64_t rev, flags;
      ReadValueTag(stored, rev, flags);
      // Writing an equal value changes nothing, so it neither marks the entry as locally changed
      // nor causes a file write. A different value keeps its revision and gains flag 2: "[r4s0]"
      // becomes "[r4s2]".
      if (DecodeTaggedText(stored) != value) {
        Lines[i] =
            prefix + (synced ? FormatValueTag(rev, flags | 2) : "") + EncodeTaggedText(value, 0);
        Saved = false;
      }
      return;
    }
    if (op == "d") {
      Lines.erase(Lines.begin() + i);
      Saved = false;
      if (key != "*") return;
      continue;
    }
    if (op == "k*") {
      size_t eq = line.find('=', prefix.size());
      std::string k = line.substr(prefix.size(),
                                  eq == std::string::npos ? std::string::npos : eq - prefix.size());
      // The scan runs backwards, so each key is put in front to restore file order: "c", then
      // "b,c", then "a,b,c".
      value = value.empty() ? k : k + "," + value;
    } else if (op == "#") {
      value = std::to_string(std::stoll(value) + 1);
    }
  }
  if (op == "w") {
    // A new key starts at revision 0 with the changed flag set, which makes ListEntries report it.
    Lines.push_back(prefix + (synced ? FormatValueTag(0, 2) : "") + EncodeTaggedText(value, 0));
    Saved = false;
  }
}

// Here key already includes its table, as in "s__y_data/size", and value is in the encoded form
// kept in the lines. The first matching line is handled and ends the search.
void TAppDbTXT::Update(const std::string& mode, const std::string& key, const std::string& value,
                       int64_t rev) {
  std::string prefix = key + "=";
  for (std::string& line : Lines) {
    if (!line.starts_with(prefix)) continue;
    std::string stored = line.substr(prefix.size());
    int64_t oldRev, flags;
    ReadValueTag(stored, oldRev, flags);
    if (mode == "commit") {
      // The other side has accepted the value: the text stays, the given revision is stored and
      // the changed flag goes.
      line = prefix + FormatValueTag(rev, 0) + stored;
      Saved = false;
    } else if (mode == "update") {
      std::string incoming = value;
      // A local edit exists, so the incoming value must not simply replace it. If the merge keeps
      // local text, "[r3s2]" updated at revision 7 becomes "[r7s2]" and is still listed as
      // changed; if it ends up equal to the incoming text, MergeValues clears the bit and the tag
      // is "[r7s0]". Without a manager the local text stays.
      if (flags & 2) {
        std::string merged;
        if (Manager) {
          Manager->MergeValues(key, DecodeTaggedText(stored), DecodeTaggedText(value), merged,
                               flags);
        } else {
          merged = DecodeTaggedText(stored);
        }
        incoming = EncodeTaggedText(merged, 0);
      }
      line = prefix + FormatValueTag(rev, flags) + incoming;
      Saved = false;
    }
    return;
  }
  // An update for an unknown key adds it without the changed flag, while a commit for an unknown
  // key does nothing.
  if (mode == "update") {
    Lines.push_back(prefix + FormatValueTag(rev, 0) + value);
    Saved = false;
  }
}

// Lines without a tag are passed over. Mode 0 raises rev but does not reset it, so one variable
// can gather the maximum over several stores.
void TAppDbTXT::ListEntries(int mode, int64_t& rev, std::vector<TStoreEntry>* target) {
  for (const std::string& line : Lines) {
    if (line.empty() || line[0] != 's') continue;
    size_t eq = line.find("=[", 3);
    if (eq == std::string::npos) continue;
    std::string stored = line.substr(eq + 1);
    int64_t lineRev, flags;
    ReadValueTag(stored, lineRev, flags);
    if (mode == 0) rev = std::max(rev, lineRev);
    // The entry leaves the tag out: in store "main", the line "s__y_data/a=[r4s2]x" is listed as
    // "/main/s__y_data/a=x".
    if (mode == 1 && target && (flags & 2))
      target->push_back({"/" + Name + "/" + line.substr(0, eq + 1) + stored, this});
  }
}

// ---- TAppDbXML -----------------------------------------------------------------------

TAppDbXML::TAppDbXML(TAppDataManager* manager, std::string name)
    : TAppDB(manager, std::move(name), "xml") {
  Load();
}

TAppDbXML::~TAppDbXML() {
  if (Open) Save();
}

void TAppDbXML::Load() {
  std::string file = FileName();
  Doc.Clear();
  if (!file.empty() && FileExistsW(file)) Doc.SetSource(LoadFileText(file));
}

// Unlike the text store, this writes on each call without testing Saved first, so edits to Doc
// need no marking.
void TAppDbXML::Save() {
  std::string file = FileName();
  if (!file.empty()) Saved = SaveFileText(Doc.FormatXml("  "), file);
}

// ---- collections --------------------------------------------------------------------

TAppDataColl::~TAppDataColl() {
  // Derived destructors have already called Release and cleared Attached, so for them this call
  // does nothing. Here GetText would be the base version, which returns an empty text.
  Release();
}

// Saving comes first because it needs the manager. Once the manager has gone it has set Manager to
// null, and the function returns at once.
void TAppDataColl::Release() {
  if (!Attached || !Manager) return;
  if (Modified) Save(false);
  Manager->UnregisterCollection(this);
  Attached = false;
}

void TAppDataColl::Create(TAppDataManager* manager, const std::string& name) {
  Manager = manager;
  Attached = manager != nullptr && !name.empty();
  // The class name becomes part of the key, as in "prefs[DC:TAppDataCollVar]", so that MergeValues
  // can create the right class from the key alone.
  Name = name.empty() ? name : name + "[DC:" + ClassName() + "]";
  if (manager) {
    manager->RegisterCollection(this);
    LoadFromManager();
  }
}

void TAppDataColl::LoadFromManager() {
  std::string text;
  if (Manager) Manager->ReadValue(Name, "", text);
  SetText(text);
  // Cleared after SetText, so changes made by the Changed hook do not count as edits. AfterLoad
  // runs later and may mark the collection modified again.
  Modified = false;
  AfterLoad();
}

// Modified is cleared before BeforeSave, so a change that the hook marks is kept for a later save.
void TAppDataColl::Save(bool force) {
  if (!Manager || !(Modified || force)) return;
  Modified = false;
  BeforeSave();
  // With AutoSave on, WriteValue leads to SaveAll. The raised lock makes that call return at once
  // instead of saving other collections in the middle of this save.
  ++Manager->SaveLock;
  Manager->WriteValue(Name, GetText());
  --Manager->SaveLock;
}

void TAppDataColl::Reset() {
  if (GetText().empty()) return;
  SetText("");
  Modified = true;
}

// The local value wins unless it is empty.
void TAppDataColl::ResolveConflict(const std::string&, const std::string& mine,
                                   const std::string& theirs, std::string& result) {
  result = mine.empty() ? theirs : mine;
}

std::string TAppDataCollVar::GetText() const {
  return JoinTextLines(Values);
}

void TAppDataCollVar::SetText(const std::string& text) {
  Values = SplitTextLines(text);
  Changed();
}

std::string TAppDataCollVar::GetValue(const std::string& name) const {
  std::string value;
  return FindSetting(Values, name, value) ? DecodeTaggedText(value) : std::string();
}

// Replaces the first line of that name or appends one. Setting the same value again does not mark
// the collection modified.
void TAppDataCollVar::SetValue(const std::string& name, const std::string& value) {
  std::string line = name + "=" + EncodeTaggedText(value, 7);
  for (std::string& existing : Values) {
    if (existing.starts_with(name + "=")) {
      if (existing != line) Modified = true;
      existing = line;
      return;
    }
  }
  Values.push_back(line);
  Modified = true;
}

// Takes over names found only in the other collection and asks ResolveConflict where both sides
// differ. Names found only here stay, and lines without a name are skipped.
void TAppDataCollVar::Merge(TAppDataColl* other) {
  auto* theirs = dynamic_cast<TAppDataCollVar*>(other);
  if (!theirs) return;
  for (const std::string& line : theirs->Values) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    std::string name = line.substr(0, eq);
    std::string other_value = DecodeTaggedText(line.substr(eq + 1));
    auto own = std::find_if(Values.begin(), Values.end(),
                            [&](const std::string& l) { return l.starts_with(name + "="); });
    if (own == Values.end()) {
      Values.push_back(line);
      Modified = true;
      continue;
    }
    // The position eq comes from the other line but fits here too, since both lines begin with the
    // same name and "=".
    std::string mine = DecodeTaggedText(own->substr(eq + 1));
    if (mine == other_value) continue;
    std::string result;
    ResolveConflict(name, mine, other_value, result);
    if (result != mine) {
      *own = name + "=" + EncodeTaggedText(result, 7);
      Modified = true;
    }
  }
}

std::string TAppDataCollXML::GetText() const {
  return const_cast<TAppXmlNode&>(Doc).GetSource();
}

void TAppDataCollXML::SetText(const std::string& text) {
  Doc.SetSource(text);
  Changed();
}

// Local text wins even when it is empty, unlike in the base class.
void TAppDataCollXML::ResolveConflict(const std::string&, const std::string& mine,
                                      const std::string&, std::string& result) {
  result = mine;
}

void TAppDataCollXML::Merge(TAppDataColl* other) {
  auto* theirs = dynamic_cast<TAppDataCollXML*>(other);
  if (theirs) MergeNode(Doc, theirs->Doc);
}

// Two nodes without children are settled by their text. Otherwise each child of theirs is paired
// with the first child of mine that has the same tag and merged recursively, or copied whole when
// there is none. Children found only in mine stay.
void TAppDataCollXML::MergeNode(TXMLNode& mine, TXMLNode& theirs) {
  if (mine.Count() == 0 && theirs.Count() == 0) {
    std::string result;
    ResolveConflict(mine.GetTagPath('/'), mine.GetText(), theirs.GetText(), result);
    if (result != mine.GetText()) {
      mine.SetText(result);
      Modified = true;
    }
    return;
  }
  for (int i = 0; i < theirs.Count(); ++i) {
    TXMLNode* other = theirs.Items(i);
    TXMLNode* own = nullptr;
    for (int j = 0; j < mine.Count() && !own; ++j)
      if (mine.Items(j)->Tag() == other->Tag()) own = mine.Items(j);
    if (own) {
      MergeNode(*own, *other);
    } else {
      mine.AddChild(other->Tag())->SetSource(other->GetSource());
      Modified = true;
    }
  }
}

// Registering a name again replaces its factory, and this includes the built-in classes.
void RegisterCollectionClass(const std::string& className, TCollectionFactory factory) {
  CollectionClasses()[UpperCaseAscii(className)] = std::move(factory);
}

// Returns null for an unknown class. The new object has no manager yet, so it neither loads nor
// saves until Create is called.
std::unique_ptr<TAppDataColl> CreateRegisteredCollection(const std::string& className) {
  auto& classes = CollectionClasses();
  auto it = classes.find(UpperCaseAscii(className));
  return it == classes.end() ? nullptr : it->second();
}

// ---- TAppDataManager -------------------------------------------------------------------

TAppDataManager::~TAppDataManager() {
  // Collections save into the stores first, then freeing the stores writes the files. Manager is
  // set to null because the collections are not owned here and may be destroyed later, when
  // Release must not reach this object.
  for (TAppDataColl* c : std::vector<TAppDataColl*>(Collections)) {
    c->Save(false);
    c->Manager = nullptr;
  }
  Collections.clear();
  Stores.clear();
}

std::unique_ptr<TAppDataColl> TAppDataManager::CreateCollection(const std::string& className) {
  return CreateRegisteredCollection(className);
}

TAppDB* TAppDataManager::FindStore(const std::string& name) const {
  for (const auto& [storeName, store] : Stores)
    if (storeName == name) return store.get();
  return nullptr;
}

// An entry for the exact name goes before "*". The value "3" selects the XML store and everything
// else the text store.
int TAppDataManager::StoreType(const std::string& name) const {
  std::string value;
  if (!FindSetting(StoreTypes, name, value) && !FindSetting(StoreTypes, "*", value)) return 0;
  return IsDecimalInteger(value) && value == "3" ? 3 : 0;
}

// The constructor loads the file. The returned pointer stays valid while Stores grows, since the
// vector holds owning pointers; it ends with CloseStore or the manager.
TAppDB* TAppDataManager::OpenStore(const std::string& name) {
  if (!TAppDB::IsSafeStoreName(name)) return nullptr;
  if (TAppDB* store = FindStore(name)) return store;
  std::unique_ptr<TAppDB> store;
  if (StoreType(name) == 3) {
    store = std::make_unique<TAppDbXML>(this, name);
  } else {
    store = std::make_unique<TAppDbTXT>(this, name);
  }
  Stores.emplace_back(name, std::move(store));
  return Stores.back().second.get();
}

void TAppDataManager::CloseStore(const std::string& name) {
  auto it = std::find_if(Stores.begin(), Stores.end(),
                         [&](const auto& entry) { return entry.first == name; });
  if (it != Stores.end()) Stores.erase(it);
}

bool TAppDataManager::Execute(const std::string& op, const std::string& path, std::string& value) {
  QElapsedTimer timer;
  timer.start();
  std::string rest = path;
  if (rest.size() >= 4 &&
      (rest.starts_with("sql:") || rest.starts_with("sdb:") || rest.starts_with("xml:")))
    rest.erase(0, 4);
  // A path without a leading "/" is a key in the default store and table. "/main/+notes/a/b" gives
  // store "main", table "+notes" and key "a/b", as slashes after the third belong to the key.
  // "/main" leaves table and key empty, which is enough for "dd".
  std::string storeName = DefaultStore, table = DefaultTable, key = path;
  if (!rest.empty() && rest[0] == '/') {
    table.clear();
    key.clear();
    size_t second = rest.find('/', 1);
    storeName = rest.substr(1, second == std::string::npos ? std::string::npos : second - 1);
    if (second != std::string::npos) {
      size_t third = rest.find('/', second + 1);
      if (third != std::string::npos) {
        table = rest.substr(second + 1, third - second - 1);
        key = rest.substr(third + 1);
      }
    }
  }
  if (!TAppDB::IsSafeStoreName(storeName)) return false;
  if (!table.empty()) table = NormalizeTableName(table, DefaultSynced);
  if (op == "dd") {
    if (TAppDB* store = FindStore(storeName)) {
      // Must be cleared before CloseStore, or the destructor could write the deleted file back.
      store->Open = false;
      store->DeleteStore();
      CloseStore(storeName);
    } else {
      // A store that is not open is deleted without loading it: with a null manager the
      // constructor finds no file name. The manager is set afterwards so that DeleteStore can
      // build the path, and Ext follows the store's type.
      TAppDbTXT probe(nullptr, storeName);
      probe.Manager = this;
      probe.Open = false;
      probe.Ext = StoreType(storeName) == 3 ? "xml" : "dat";
      probe.DeleteStore();
    }
    value = "1";
  } else if (TAppDB* store = OpenStore(storeName)) {
    store->Execute(op, table, key, value);
  }
  // Taken before the automatic save, so the figure covers the command and the opening of the store
  // but not that save.
  LastDurationMs = timer.elapsed();
  if (op == "w" && AutoSave) SaveAll();
  return true;
}

void TAppDataManager::ReadValue(const std::string& key, const std::string& def,
                                std::string& value) {
  // The default goes in first, because a read of a missing key leaves value as it is.
  value = def;
  Execute("r", key, value);
}

void TAppDataManager::WriteValue(const std::string& key, const std::string& value) {
  std::string v = value;
  Execute("w", key, v);
}

// Collections go first so that their text is in the stores when the files are written. The loop
// runs over a copy of the list, so hooks run by Save may register or remove collections.
void TAppDataManager::SaveAll() {
  if (SaveLock > 0) return;
  for (TAppDataColl* c : std::vector<TAppDataColl*>(Collections))
    if (c->Modified) c->Save(false);
  for (auto& entry : Stores) entry.second->Save();
}

// Clears bit 2 of flags when the result equals the incoming text, since nothing local is then left
// to send. Otherwise the bit stays as it was.
void TAppDataManager::MergeValues(const std::string& key, const std::string& mine,
                                  const std::string& theirs, std::string& result, int64_t& flags) {
  if (mine == theirs) {
    result = mine;
    flags &= ~int64_t(2);
    return;
  }
  size_t dc = key.find("[DC:");
  size_t close = dc == std::string::npos ? std::string::npos : key.find(']', dc);
  // A key with "[DC:" names a collection class. Two temporary collections without a manager are
  // filled and merged, so nothing is saved by them. For an unknown class the local text is kept.
  if (close != std::string::npos) {
    std::string className = key.substr(dc + 4, close - dc - 4);
    auto a = CreateCollection(className);
    auto b = CreateCollection(className);
    if (a && b) {
      a->SetText(mine);
      b->SetText(theirs);
      a->Merge(b.get());
      result = a->GetText();
    } else {
      result = mine;
    }
  } else if (OnMerge) {
    OnMerge(key, mine, theirs, result);
  } else {
    result = mine;
  }
  if (result == theirs) flags &= ~int64_t(2);
}

// Stores a plain pointer without owning it; a second Create on the same object adds no duplicate.
void TAppDataManager::RegisterCollection(TAppDataColl* collection) {
  if (std::find(Collections.begin(), Collections.end(), collection) == Collections.end())
    Collections.push_back(collection);
}

void TAppDataManager::UnregisterCollection(TAppDataColl* collection) {
  Collections.erase(std::remove(Collections.begin(), Collections.end(), collection),
                    Collections.end());
}

}  // namespace orv
