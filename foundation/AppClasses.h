#pragma once

// Named key-value stores kept in files (a text file of lines, or an XML
// document) under one data manager, and data collections whose whole content
// is one value of a store and which merge two versions of themselves. Values
// of synchronised tables carry a revision and a "changed here" flag, so that a
// synchronisation can list local changes, commit them with the revision the
// other side gave, and merge incoming values with local edits.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/xml/XmlNode.h"

namespace orv {

class TAppDataManager;
class TAppDataColl;

// An entry listed by ListEntries: "/store/line key=value" and its store.
using TStoreEntry = std::pair<std::string, class TAppDB*>;

// A store of values in a file: Folder + Prefix + Name + "." + Ext.
class TAppDB {
 public:
  TAppDB(TAppDataManager* manager, std::string name, std::string ext);
  virtual ~TAppDB() = default;
  TAppDB(const TAppDB&) = delete;
  TAppDB& operator=(const TAppDB&) = delete;

  std::string Ext;
  std::string Name;
  TAppDataManager* Manager = nullptr;
  bool Saved = false;
  bool Open = false;

  // The receiving side of a synchronisation: "commit" or "update" of Key
  // (table "/" key) at revision Rev.
  virtual void Update(const std::string& mode, const std::string& key, const std::string& value,
                      int64_t rev) = 0;
  virtual std::string Describe() const;
  virtual void DeleteStore();
  virtual void Load() {}
  virtual void Save() {}
  // Mode 0 raises Rev to the highest revision; mode 1 lists the values
  // changed here into Target.
  virtual void ListEntries(int mode, int64_t& rev, std::vector<TStoreEntry>* target);
  // "r", "w", "d", "k*" and "#" on Table/Key.
  virtual void Execute(const std::string& op, const std::string& table, const std::string& key,
                       std::string& value) = 0;
  virtual std::string ClassName() const = 0;

  std::string FileName() const;
  // A store name is one plain file-name part: no "/", "\", ".." and no
  // leading ".".
  static bool IsSafeStoreName(const std::string& name);
};

// A store of lines: table "/" key "=" [tag] value in its one-line form.
class TAppDbTXT : public TAppDB {
 public:
  TAppDbTXT(TAppDataManager* manager, std::string name);
  ~TAppDbTXT() override;

  std::vector<std::string> Lines;

  void Update(const std::string& mode, const std::string& key, const std::string& value,
              int64_t rev) override;
  std::string Describe() const override;
  void Load() override;
  void Save() override;
  void ListEntries(int mode, int64_t& rev, std::vector<TStoreEntry>* target) override;
  void Execute(const std::string& op, const std::string& table, const std::string& key,
               std::string& value) override;
  std::string ClassName() const override { return "TAppDbTXT"; }
};

class TAppXmlNode : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
};

// A store holding one XML document; it answers no Execute or Update.
class TAppDbXML : public TAppDB {
 public:
  TAppDbXML(TAppDataManager* manager, std::string name);
  ~TAppDbXML() override;

  TAppXmlNode Doc{""};

  void Update(const std::string&, const std::string&, const std::string&, int64_t) override {}
  void Load() override;
  void Save() override;
  void Execute(const std::string&, const std::string&, const std::string&, std::string&) override {}
  std::string ClassName() const override { return "TAppDbXML"; }
};

// The tag of a value in a synchronised table: "[r" rev "s" flags "]".
std::string FormatValueTag(int64_t rev, int64_t flags);
// Removes a leading tag from Value and reads it (0 and 0 without one).
void ReadValueTag(std::string& value, int64_t& rev, int64_t& flags);
// "+T" -> "s__y_T", "-T" -> "s__z_T", else by DefaultSynced.
std::string NormalizeTableName(const std::string& table, bool defaultSynced);
bool IsSyncedTable(const std::string& table);

// A collection stored as one value under its Name (given name + "[DC:" +
// class name + "]"). Attached collections register with their manager, load
// at Create and save when modified before they go.
class TAppDataColl {
 public:
  TAppDataColl() = default;
  virtual ~TAppDataColl();
  TAppDataColl(const TAppDataColl&) = delete;
  TAppDataColl& operator=(const TAppDataColl&) = delete;

  bool Modified = false;
  TAppDataManager* Manager = nullptr;
  std::string Name;
  bool Attached = false;

  virtual std::string GetText() const { return {}; }
  virtual void SetText(const std::string&) {}
  virtual void Changed() {}
  virtual void AfterLoad() {}
  virtual void BeforeSave() {}
  virtual void Create(TAppDataManager* manager, const std::string& name);
  virtual void Reset();
  virtual void Merge(TAppDataColl*) {}
  virtual void ResolveConflict(const std::string& name, const std::string& mine,
                               const std::string& theirs, std::string& result);
  virtual std::string ClassName() const { return "TAppDataColl"; }

  void LoadFromManager();
  void Save(bool force);

 protected:
  // Saves when modified and leaves the manager; derived destructors call it
  // while their content still exists.
  void Release();
};

// Lines name "=" value.
class TAppDataCollVar : public TAppDataColl {
 public:
  ~TAppDataCollVar() override { Release(); }
  std::vector<std::string> Values;

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Merge(TAppDataColl* other) override;
  std::string ClassName() const override { return "TAppDataCollVar"; }
  // The decoded value of Name, "" when missing.
  std::string GetValue(const std::string& name) const;
  void SetValue(const std::string& name, const std::string& value);
};

// An XML document.
class TAppDataCollXML : public TAppDataColl {
 public:
  ~TAppDataCollXML() override { Release(); }
  TAppXmlNode Doc{"data"};

  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Merge(TAppDataColl* other) override;
  void ResolveConflict(const std::string& name, const std::string& mine, const std::string& theirs,
                       std::string& result) override;
  std::string ClassName() const override { return "TAppDataCollXML"; }

 private:
  void MergeNode(TXMLNode& mine, TXMLNode& theirs);
};

// The registry of collection classes by upper-cased class name; the three
// classes above are registered on first use.
using TCollectionFactory = std::function<std::unique_ptr<TAppDataColl>()>;
void RegisterCollectionClass(const std::string& className, TCollectionFactory factory);
std::unique_ptr<TAppDataColl> CreateRegisteredCollection(const std::string& className);

// The owner of the stores and collections.
class TAppDataManager {
 public:
  TAppDataManager() = default;
  virtual ~TAppDataManager();
  TAppDataManager(const TAppDataManager&) = delete;
  TAppDataManager& operator=(const TAppDataManager&) = delete;

  std::function<void(const std::string& key, const std::string& mine, const std::string& theirs,
                     std::string& result)>
      OnMerge;
  std::string Folder;  // with a trailing "/"
  std::string Prefix;
  // Lines store name "=" type number; "*" for every other store. 3: XML.
  std::vector<std::string> StoreTypes;
  std::vector<TAppDataColl*> Collections;
  std::vector<std::pair<std::string, std::unique_ptr<TAppDB>>> Stores;
  bool DefaultSynced = true;
  std::string DefaultStore = "main";
  std::string DefaultTable = "data";
  int64_t LastDurationMs = 0;
  int SaveLock = 0;
  bool AutoSave = false;

  virtual std::string GetFolder() const { return Folder; }
  virtual std::unique_ptr<TAppDataColl> CreateCollection(const std::string& className);

  // Runs Op on the value Path names ("/store/table/key", or a key of the
  // default store and table). False when the path names no usable store.
  bool Execute(const std::string& op, const std::string& path, std::string& value);
  void ReadValue(const std::string& key, const std::string& def, std::string& value);
  void WriteValue(const std::string& key, const std::string& value);
  void SaveAll();
  void MergeValues(const std::string& key, const std::string& mine, const std::string& theirs,
                   std::string& result, int64_t& flags);
  void RegisterCollection(TAppDataColl* collection);
  void UnregisterCollection(TAppDataColl* collection);

  TAppDB* FindStore(const std::string& name) const;
  // The store of that name, opened (and loaded) when missing.
  TAppDB* OpenStore(const std::string& name);
  // Frees the store (which saves itself).
  void CloseStore(const std::string& name);
  int StoreType(const std::string& name) const;
};

}  // namespace orv
