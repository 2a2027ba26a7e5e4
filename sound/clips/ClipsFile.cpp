/*
 * Keeps a list of clips as an XML tree and remembers which one is selected. CreateChildNode gives
 * each node its class by tag or parent, and the other methods get that class back with
 * dynamic_cast. Clips are matched by file name, so adding a listed file returns the existing clip.
 * The selection is held both as an object link on the list and as an index attribute; the link is
 * tried first. Adding a new clip or selecting one saves the file, while CheckFiles changes only
 * the tree.
 */
#include "sound/clips/ClipsFile.h"

#include "foundation/AppStrings.h"
#include "foundation/Dates.h"
#include "foundation/Files.h"
#include "sound/clips/FingerSyncer.h"

namespace orv {

namespace {

constexpr std::string_view kIndent = "\t";

std::string BaseNameWithoutExtension(const std::string& fileName) {
  const std::string name = ExtractFileNameW(fileName);
  const std::string extension = ExtractFileExtW(name);
  return name.substr(0, name.size() - extension.size());
}

}  // namespace

std::unique_ptr<TXMLNode> TClipList::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // Direct children become clips whatever their tag; deeper nodes are left to the base class.
  if (parent == this) return std::make_unique<TAudioClip>(tag);
  return TXMLNode::CreateChildNode(tag, parent);
}

TAudioClip* TClipList::GetClip(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return dynamic_cast<TAudioClip*>(GetChild(index));
}

std::unique_ptr<TXMLNode> TClipsFile::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // The order matters: these two tags are recognised under any parent, before the parent is looked
  // at. Otherwise a child of the list becomes a clip, and a child of "presets" becomes a preset.
  if (tag == "finger_syncer") return std::make_unique<TFingerSyncer>(tag);
  if (tag == "clips") return std::make_unique<TClipList>(tag);
  if (dynamic_cast<TClipList*>(parent) != nullptr) return std::make_unique<TAudioClip>(tag);
  if (parent != nullptr && parent->Tag() == "presets") return std::make_unique<clips::TPreset>(tag);
  return TXmlFile::CreateChildNode(tag, parent);
}

TClipList* TClipsFile::GetClipList() {
  return dynamic_cast<TClipList*>(FindNode("clips", true));
}

int TClipsFile::GetClipCount() {
  TClipList* list = GetClipList();
  return list != nullptr ? list->Count() : 0;
}

TAudioClip* TClipsFile::GetSelectedClip() {
  TClipList* list = GetClipList();
  if (list == nullptr) return nullptr;
  // The link is checked against the list, so a clip removed since is never
  // handed out.
  if (TXMLNode* linked = list->GetObjectNode(); linked != nullptr && list->IndexOf(linked) >= 0)
    return dynamic_cast<TAudioClip*>(linked);
  // Without a valid link the stored index decides. Text that is not an integer counts as -1, which
  // GetClip turns into nullptr.
  const std::string selected = list->GetAttr("selected");
  const std::int64_t index = IsIntegerText(selected) ? list->GetAttrInt64("selected") : -1;
  // The comparison is made in 64 bits before narrowing: 4294967296 would otherwise become 0 and
  // pick the first clip. An index equal to the count passes here but is refused by GetClip.
  TAudioClip* clip = index <= list->Count() ? list->GetClip(static_cast<int>(index)) : nullptr;
  // Linking the clip lets later calls skip the attribute.
  if (clip != nullptr) list->SetObject(static_cast<TXMLNode*>(clip));
  return clip;
}

void TClipsFile::SelectClip(TAudioClip* clip) {
  TClipList* list = GetClipList();
  if (list == nullptr) return;
  // A clip that is not in this list is treated like nullptr and clears the selection.
  const int index = clip != nullptr ? list->IndexOf(clip) : -1;
  if (index < 0) {
    // Link and attribute must go together; if the attribute stayed, GetSelectedClip would find the
    // clip again and restore the link.
    list->SetObject(std::monostate{});
    list->DeleteAttr("selected");
  } else {
    list->SetObject(static_cast<TXMLNode*>(clip));
    list->SetAttrInt64("selected", index);
  }
  Save(kIndent);
}

TAudioClip* TClipsFile::FindClipOfFile(const std::string& fileName) {
  TClipList* list = GetClipList();
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list->Count(); ++i) {
    TAudioClip* clip = list->GetClip(i);
    // The comparison is exact, so two spellings of one path count as different files.
    if (clip != nullptr && clip->GetFileName() == fileName) return clip;
  }
  return nullptr;
}

TAudioClip* TClipsFile::AddClip(const std::string& fileName, std::string_view title,
                                TClipVideoPlayer* videoPlayer) {
  // Loading is passed as a callback so that a file already listed is not decoded again.
  return AddLoadedClip(fileName, title, videoPlayer,
                       [](TAudioClip& clip) { clip.LoadMediaFile(); });
}

TAudioClip* TClipsFile::AddDecodedClip(const std::string& fileName, std::string_view title,
                                       TClipVideoPlayer* videoPlayer, TDecodedMedia media) {
  // Listed clips are handled first because AddLoadedClip returns them without running the
  // callback, and the decoded media would go unused.
  if (TAudioClip* listed = FindClipOfFile(fileName)) {
    if (!listed->HasMedia() && FileExistsW(fileName)) listed->TakeDecodedMedia(std::move(media));
    return listed;
  }
  return AddLoadedClip(fileName, title, videoPlayer,
                       [&media](TAudioClip& clip) { clip.TakeDecodedMedia(std::move(media)); });
}

TAudioClip* TClipsFile::AddLoadedClip(const std::string& fileName, std::string_view title,
                                      TClipVideoPlayer* videoPlayer,
                                      const std::function<void(TAudioClip& clip)>& load) {
  if (!FileExistsW(fileName)) return nullptr;
  TClipList* list = GetClipList();
  if (list == nullptr) return nullptr;
  if (TAudioClip* listed = FindClipOfFile(fileName)) return listed;
  // The clip is built outside the tree and inserted only once it has media, so a failed load adds
  // nothing and does not touch "last_dir". The callback receives only the clip, so the player and
  // file name are set before it runs.
  auto clip = std::make_unique<TAudioClip>("src");
  clip->SetVideoPlayer(videoPlayer);
  clip->FindPath("filename")->SetText(fileName);
  load(*clip);
  if (!clip->HasMedia()) return nullptr;
  std::string name(title);
  if (name.empty()) name = BaseNameWithoutExtension(fileName);
  if (name.empty()) name = FormatDateCode("-");
  clip->FindPath("info > title")->SetText(name);
  clip->SetAttr("time_add", FormatDateCode("-"));
  FindPath("last_dir")->SetText(ExtractFilePathW(fileName));
  auto* added = static_cast<TAudioClip*>(list->InsertNode(std::move(clip), -1));
  Save(kIndent);
  return added;
}

void TClipsFile::CheckFiles() {
  TClipList* list = GetClipList();
  if (list == nullptr) return;
  for (int i = 0; i < list->Count(); ++i) {
    TAudioClip* clip = list->GetClip(i);
    if (clip == nullptr) continue;
    // The mark is worked out afresh on each call, so a file that has come back loses its error.
    if (FileExistsW(clip->GetFileName()))
      clip->DeleteChildByTag("~error");
    else
      clip->FindPath("~error")->SetText(Translate("File not found"));
  }
}

}  // namespace orv
