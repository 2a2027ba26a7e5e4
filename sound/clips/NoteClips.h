#pragma once

// Notes sounded from recorded samples instead of the synthesiser: one
// process-wide sample player, loaded from the user's own folder first and
// from the program's note folder after that, and the notes now sounding.
// GUI thread only.

#include <string>

#include "sound/clips/ClipPlayer.h"

namespace orv {

// The player; nullptr before InitNoteClips and after FreeNoteClips.
extern TClipPlayer* NoteClipPlayer;

// The note samples the program carries: "data/notes/" beside the executable.
std::string ProgramNotesFolder();

// Makes the player once: loads the user's folder, then the program's, and
// sets the volume to 50. Later calls do nothing.
void InitNoteClips(const std::string& customNotesFolder,
                   const std::string& programNotesFolder = ProgramNotesFolder());
// Loads the folder's "*.mp3" files while the player holds fewer than 50.
void LoadNoteClipFolder(const std::string& folder);
// Frees the player (at shutdown, while the audio output still exists).
void FreeNoteClips();

void PlayNoteClip(int note);
void StopNoteClip(int note);
void StopAllNoteClips();
// note > 0 and volume > 0 plays the note, volume <= 0 silences it, note <= 0
// silences every sounding note.
void NoteClipEvent(int note, int volume);
// One character per sounding note (its code the MIDI note), in the order
// started.
const std::string& SoundingNoteClips();

}  // namespace orv
