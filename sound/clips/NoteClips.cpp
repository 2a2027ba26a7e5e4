/*
 * Sends note events to one shared sample player and records which notes sound. Playing and
 * stopping go through NoteClipEvent, which does nothing while the application closes or no player
 * exists.
 */
#include "sound/clips/NoteClips.h"

#include <algorithm>
#include <memory>

#include "foundation/Files.h"
#include "foundation/ProcessState.h"

namespace orv {

TClipPlayer* NoteClipPlayer = nullptr;

namespace {

constexpr int kSampleCap = 50;
constexpr int kStartVolume = 50;

std::unique_ptr<TClipPlayer> ownedPlayer;
std::string soundingNotes;

bool IsMuted() {
  return IsAppClosing() || NoteClipPlayer == nullptr;
}

}  // namespace

std::string ProgramNotesFolder() {
  return GetExeFolder() + "data/notes/";
}

void InitNoteClips(const std::string& customNotesFolder, const std::string& programNotesFolder) {
  if (NoteClipPlayer != nullptr) return;
  ownedPlayer = std::make_unique<TClipPlayer>();
  NoteClipPlayer = ownedPlayer.get();
  // The first clip loaded for a key stays, so custom samples win and the program's folder fills
  // the gaps.
  LoadNoteClipFolder(customNotesFolder);
  LoadNoteClipFolder(programNotesFolder);
  NoteClipPlayer->SetVolume(kStartVolume);
}

void LoadNoteClipFolder(const std::string& folder) {
  // The cap is tested once per folder, so a single folder can take the count past 50.
  if (NoteClipPlayer == nullptr || NoteClipPlayer->GetCount() >= kSampleCap) return;
  if (folder.empty() || !DirectoryExistsW(folder)) return;
  NoteClipPlayer->LoadFolder(folder, "*.mp3", 0);
}

void FreeNoteClips() {
  // The shared pointer is cleared first, so it never points to a destroyed player.
  NoteClipPlayer = nullptr;
  ownedPlayer.reset();
  soundingNotes.clear();
}

void PlayNoteClip(int note) {
  if (IsMuted()) return;
  // A player volume of 0 takes the silencing path.
  NoteClipEvent(note, NoteClipPlayer->GetVolume());
}

void StopNoteClip(int note) {
  NoteClipEvent(note, 0);
}

void StopAllNoteClips() {
  NoteClipEvent(0, 0);
}

void NoteClipEvent(int note, int volume) {
  if (IsMuted()) return;
  if (note <= 0) {
    // Notes above 127 may be negative as char, so the cast restores the number.
    for (const char sounding : soundingNotes)
      NoteClipPlayer->PlaySample(static_cast<unsigned char>(sounding), 0, 0);
    soundingNotes.clear();
    return;
  }
  const char code = static_cast<char>(note);
  if (volume > 0) {
    NoteClipPlayer->PlaySample(note, 0, volume);
    // A repeated note keeps its first place.
    if (soundingNotes.find(code) == std::string::npos) soundingNotes += code;
  } else {
    NoteClipPlayer->PlaySample(note, 0, 0);
    std::erase(soundingNotes, code);
  }
}

const std::string& SoundingNoteClips() {
  return soundingNotes;
}

}  // namespace orv
