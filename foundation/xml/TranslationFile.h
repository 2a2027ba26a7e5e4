#pragma once

// Course-page books and user translation files.
//
// A page book lists a course's pages under "pages" (an item's attribute "t"
// numbers its title) and holds the titles per language under
// "strings" > language code > "s" + number, with "eng" as the fallback.
//
// A user translation file holds the user's translations of interface texts
// under "translations": entries "s" keyed by the SHA-1 of the English source
// ("sha1"), the translation as text, a review state "ok" (3 makes it active)
// and a stamp "tm". It is a sync file; its entries merge by "sha1", also in
// the working copy of a sync merge, since "translations" is registered as
// TTranslationStrings (RegisterSyncNodeClasses).

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml/SyncFile.h"
#include "foundation/xml/XmlFile.h"

namespace orv {

class TAppPXML : public TXmlFile {
 public:
  explicit TAppPXML(std::string_view tag = "file") : TXmlFile(tag) {}

  TXMLNode* GetPagesNode();
  TXMLNode* GetStringsNode();
  // The text of the string Id ("5" and "s5" are the same) in the active
  // language, else in "eng"; empty when neither has it.
  std::string GetString(std::string_view id);
  // The title of Item (its attribute "t"); empty for nil.
  std::string GetItemText(const TXMLNode* item);
  virtual void AddItemText(const TXMLNode* item, std::vector<std::string>& strings);
};

class TTranslationString : public TXMLNode {
 public:
  explicit TTranslationString(std::string_view tag = "s") : TXMLNode(tag) {}

  int64_t GetOk() const { return GetAttrInt64("ok"); }
  void SetOk(int32_t value) { SetAttrInt64("ok", value); }
};

class TTranslationStrings : public TXMLNode {
 public:
  explicit TTranslationStrings(std::string_view tag = "translations") : TXMLNode(tag) {}

  // Every child of a translations node is an entry.
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  // The entry at Index; a negative Index gives the last one.
  TTranslationString* GetItem(int index) const;
  // The active translation of Text (state 3, at least 2 bytes) into
  // Translation; false, Translation untouched, otherwise.
  bool LookupTranslation(std::string_view text, std::string& translation) const;
  // Merges Other's entries by "sha1": the newer entry wins, an entry known
  // only there is appended unless it is a deletion marker or empty. Always
  // true (nothing else merges this node).
  bool MergeWith(TXMLNode* other) override;
};

class TTranslationFile : public TSyncFile {
 public:
  explicit TTranslationFile(std::string_view tag = "file") : TSyncFile(tag) {}

  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  TTranslationStrings* GetTranslationsNode();
  int GetCount();
  // The first entry for the SHA-1 of Source; appended when missing and
  // Create, else nil.
  TTranslationString* FindEntry(std::string_view source, bool create);
  // Deletes entries without "sha1", and empty entries without "ok".
  void PurgeEmpty();
};

}  // namespace orv
