#include "sound/clips/ClipPlayer.h"

#include <algorithm>

#include "foundation/files.h"
#include "foundation/folder_listing.h"

namespace orv {

namespace {

constexpr int kLowestNote = 10;

int PitchClass(char letter) {
  switch (letter) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return -1;
  }
}

}  // namespace

TClipPlayer::~TClipPlayer() {
  Clear();
}

std::string TClipPlayer::GetClipKey(int note, int variant) {
  return "M" + std::to_string(note) + "_" + std::to_string(variant);
}

TAudioClip* TClipPlayer::GetClip(int note, int variant) const {
  if (!list_) return nullptr;
  const std::string key = GetClipKey(note, variant);
  for (int i = 0; i < list_->Count(); ++i) {
    if (list_->GetChild(i)->Tag() == key) return list_->GetClip(i);
  }
  return nullptr;
}

int TClipPlayer::GetCount() const {
  return list_ ? list_->Count() : 0;
}

void TClipPlayer::AddSample(int note, int variant, const std::string& fileName) {
  if (note < kLowestNote || !FileExistsW(fileName)) return;
  if (!list_) list_ = std::make_unique<TClipList>("clips");
  if (GetClip(note, variant) != nullptr) return;
  auto clip = std::make_unique<TAudioClip>(GetClipKey(note, variant));
  clip->LoadMediaFile(fileName);
  clip->SetVolume(volume_);
  list_->InsertNode(std::move(clip), -1);
}

void TClipPlayer::LoadFolder(const std::string& folder, std::string_view fileMask, int variant) {
  if (!DirectoryExistsW(folder)) {
    Log("Samples dir not found: " + folder);
    return;
  }
  const int before = GetCount();
  for (const std::string& path : ListFolder(folder, "", fileMask, 0, kListSorted))
    AddSample(NoteFromFileName(path), variant, path);
  Log(std::to_string(GetCount() - before) + " samples loaded from dir: " + folder);
}

void TClipPlayer::PlaySample(int note, int variant, int volume) {
  TAudioClip* clip = GetClip(note, variant);
  if (clip == nullptr) return;
  const std::string key = GetClipKey(note, variant);
  if (volume <= 0) {
    clip->Stop();
    Log("Silence clip " + key);
    return;
  }
  clip->SetVolume(volume);
  clip->Play(kPlayWhole, true, 0);
  Log("Play (Vol=" + std::to_string(volume) + ") clip " + key);
}

void TClipPlayer::SetVolume(int percent) {
  volume_ = std::clamp(percent, 0, 100);
  if (!list_) return;
  for (int i = 0; i < list_->Count(); ++i) {
    if (TAudioClip* clip = list_->GetClip(i)) clip->SetVolume(volume_);
  }
}

void TClipPlayer::Clear() {
  list_.reset();
}

void TClipPlayer::Log(const std::string& text) const {
  if (OnLog) OnLog(text);
}

int TClipPlayer::NoteFromFileName(std::string_view fileName) {
  std::string name = ExtractFileNameW(fileName);
  name.resize(name.size() - ExtractFileExtW(name).size());
  const size_t first = name.find_first_of("0123456789");
  if (first == std::string::npos) return 0;
  const size_t last = name.find_first_not_of("0123456789", first);
  const std::string digits = name.substr(first, last == std::string::npos ? last : last - first);
  // Longer runs than any note are no note.
  if (digits.size() > 9) return 0;
  const int number = std::stoi(digits);
  if (number > 10) return number;
  std::string_view prefix(name.data(), first);
  int accidental = 0;
  if (prefix.size() >= 2 && (prefix.back() == '#' || prefix.back() == 'b')) {
    accidental = prefix.back() == '#' ? 1 : -1;
    prefix.remove_suffix(1);
  }
  if (prefix.empty()) return 0;
  const int pitchClass = PitchClass(prefix.back());
  if (pitchClass < 0) return 0;
  return number * 12 + pitchClass + accidental + 12;
}

}  // namespace orv
