#pragma once

// The learner's list of clips: the file "kva_my_clips.xml" in the user's
// "local" folder, root "kva_my_clips" with the list "clips" (attribute
// "selected": the index of the selected clip) and "last_dir" (the folder of
// the file added last). Each child of the list is a clip "src".

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/xml/XmlFile.h"
#include "sound/clips/AudioClip.h"

namespace orv {

class TClipVideoPlayer;

// The element "clips": its children are clips.
class TClipList : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;
  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;
  // The clip at index, nullptr outside the list.
  TAudioClip* GetClip(int index) const;
};

class TClipsFile : public TXmlFile {
 public:
  using TXmlFile::TXmlFile;

  std::unique_ptr<TXMLNode> CreateChildNode(std::string_view tag, TXMLNode* parent) override;

  TClipList* GetClipList();
  int GetClipCount();
  TAudioClip* GetSelectedClip();
  // Stores the clip's index in "selected" (removes it for nullptr) and saves.
  void SelectClip(TAudioClip* clip);
  // The clip listed for the file, or a new clip with the file's media; nullptr
  // when the file is missing or holds no media. An empty title becomes the
  // file's name without folder and extension (or the date code).
  TAudioClip* AddClip(const std::string& fileName, std::string_view title,
                      TClipVideoPlayer* videoPlayer);
  // The same with an audio file already decoded (DecodeMediaFile); a clip
  // listed for the file without media takes it.
  TAudioClip* AddDecodedClip(const std::string& fileName, std::string_view title,
                             TClipVideoPlayer* videoPlayer, TDecodedMedia media);
  // The clip listed for the file, nullptr when none.
  TAudioClip* FindClipOfFile(const std::string& fileName);
  // Marks every clip whose file is missing with "~error".
  void CheckFiles();

 private:
  TAudioClip* AddLoadedClip(const std::string& fileName, std::string_view title,
                            TClipVideoPlayer* videoPlayer,
                            const std::function<void(TAudioClip& clip)>& load);
};

}  // namespace orv
