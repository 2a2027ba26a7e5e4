/*
 * Looks up page titles by number and language, and finds, merges and purges user translations by
 * the SHA-1 of their source text. Entries are found by a linear scan, and the first match decides.
 * The CreateChildNode overrides give the nodes their translation classes, which the dynamic casts
 * in GetItem, GetTranslationsNode and FindEntry depend on. A new entry from FindEntry carries only
 * its key, so the caller has to give it a text or a state before PurgeEmpty runs.
 */
#include "foundation/xml/TranslationFile.h"

#include <unordered_map>

#include "foundation/CurrentLanguage.h"
#include "foundation/Sha1.h"
#include "foundation/TextHelpers.h"

namespace orv {

namespace {

constexpr std::string_view kTranslations = "translations";

}  // namespace

// ---- TAppPXML ---------------------------------------------------------------

TXMLNode* TAppPXML::GetPagesNode() {
  return FindNode("pages", true);
}

TXMLNode* TAppPXML::GetStringsNode() {
  return FindNode("strings", true);
}

// With "de" active, "5" becomes "s5" and is looked up as "de > s5", then as "eng > s5". An empty
// text in the active language counts as missing and also falls back.
std::string TAppPXML::GetString(std::string_view id) {
  if (id.empty()) return {};
  std::string key(id);
  if (key.front() != 's') key.insert(0, "s");
  const std::string language = CurrentLanguage("eng");
  const TXMLNode* strings = GetStringsNode();
  std::string text = strings->GetPathText(language + " > " + key);
  if (text.empty() && language != "eng") text = strings->GetPathText("eng > " + key);
  return text;
}

std::string TAppPXML::GetItemText(const TXMLNode* item) {
  return item ? GetString(item->GetAttr("t")) : std::string();
}

void TAppPXML::AddItemText(const TXMLNode* item, std::vector<std::string>& strings) {
  // A null item gives the bare key "s" and still adds one string, so the list keeps one place per
  // call.
  strings.push_back(GetString("s" + (item ? item->GetAttr("t") : std::string())));
}

// ---- TTranslationStrings ------------------------------------------------------

std::unique_ptr<TXMLNode> TTranslationStrings::CreateChildNode(std::string_view tag,
                                                               TXMLNode* /*parent*/) {
  return std::make_unique<TTranslationString>(tag);
}

TTranslationString* TTranslationStrings::GetItem(int index) const {
  return dynamic_cast<TTranslationString*>(GetChild(index));
}

bool TTranslationStrings::LookupTranslation(std::string_view text, std::string& translation) const {
  const std::string hash = Sha1Hex(text);
  for (const TXMLNode* entry : *this) {
    if (entry->GetAttr("sha1") != hash) continue;
    // The first entry with this hash settles the answer: if it is not active or too short, a later
    // duplicate is not tried.
    if (entry->GetAttrInt64("ok") != 3 || entry->GetText().size() < 2) return false;
    translation = entry->GetTextA();
    return true;
  }
  return false;
}

bool TTranslationStrings::MergeWith(TXMLNode* other) {
  if (other == nullptr) return true;
  std::unordered_map<std::string, TXMLNode*> local;
  for (TXMLNode* entry : *this) {
    // The tag value marks the result of the merge on our entries: 0 for no counterpart in the
    // other version, 1 for matched.
    entry->SetTagValue(0);
    // Where a hash occurs twice here, try_emplace keeps the first entry, the one the lookups also
    // find.
    local.try_emplace(entry->GetAttr("sha1"), entry);
  }
  std::vector<const TXMLNode*> unmatched;
  for (const TXMLNode* remote : *other) {
    auto found = local.find(remote->GetAttr("sha1"));
    if (found == local.end()) {
      unmatched.push_back(remote);
      continue;
    }
    TXMLNode* mine = found->second;
    mine->SetTagValue(1);
    // Equal stamps keep our entry. A newer remote deletion marker arrives with the attributes, so
    // a matched entry is marked deleted rather than removed.
    if (mine->CompareTimeStamps(remote) < 0) {
      mine->SetText(remote->GetText());
      mine->AssignAttrs(remote, true);
    }
  }
  // Appending waits until the matching is over, so an added entry never takes part in it.
  for (const TXMLNode* remote : unmatched) {
    if (remote->IsTrash() || remote->GetText().empty()) continue;
    if (TXMLNode* entry = AddChildWithText("s", remote->GetText())) {
      entry->AssignAttrs(remote, true);
    }
  }
  return true;
}

// ---- TTranslationFile ---------------------------------------------------------

std::unique_ptr<TXMLNode> TTranslationFile::CreateChildNode(std::string_view tag,
                                                            TXMLNode* parent) {
  // Only a direct child of the root gets the list class; a "translations" node deeper down is
  // created by the base class.
  if (parent == this && tag == kTranslations) return std::make_unique<TTranslationStrings>(tag);
  if (parent != nullptr && parent->Tag() == kTranslations) {
    return std::make_unique<TTranslationString>(tag);
  }
  return TSyncFile::CreateChildNode(tag, parent);
}

TTranslationStrings* TTranslationFile::GetTranslationsNode() {
  return dynamic_cast<TTranslationStrings*>(FindNode(std::string(kTranslations), true));
}

int TTranslationFile::GetCount() {
  const TTranslationStrings* translations = GetTranslationsNode();
  return translations ? translations->Count() : 0;
}

TTranslationString* TTranslationFile::FindEntry(std::string_view source, bool create) {
  TTranslationStrings* translations = GetTranslationsNode();
  if (translations == nullptr) return nullptr;
  const std::string hash = Sha1Hex(source);
  for (TXMLNode* entry : *translations) {
    if (entry->GetAttr("sha1") == hash) return dynamic_cast<TTranslationString*>(entry);
  }
  if (!create) return nullptr;
  TXMLNode* entry = translations->AddChild("s");
  if (entry == nullptr) return nullptr;
  entry->SetAttr("sha1", hash);
  return dynamic_cast<TTranslationString*>(entry);
}

void TTranslationFile::PurgeEmpty() {
  TTranslationStrings* translations = GetTranslationsNode();
  if (translations == nullptr) return;
  // Runs backwards because a deletion moves the later children down; the indexes still to be
  // visited stay valid.
  for (int i = translations->Count() - 1; i >= 0; --i) {
    const TXMLNode* entry = translations->GetChild(i);
    const bool no_key = entry->GetAttr("sha1").empty();
    // A blank entry with an "ok" attribute stays, whatever the value, since it records a review
    // state.
    const bool empty = TrimText(entry->GetText()).empty() && !entry->HasAttr("ok");
    if (no_key || empty) translations->DeleteChild(i);
  }
}

}  // namespace orv
