#pragma once

// A set of short recorded sounds, one per MIDI note and variant, decoded into
// memory and played on request at a given volume. Each sound is a clip keyed
// "M" + note + "_" + variant ("M60_0"); the first file loaded for a key stays.
//
// Adding a sample makes its clip at once; the file is decoded on a worker
// thread of the player. A sample asked for before the worker reached it
// (GetClip, PlaySample) is decoded there and then.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "sound/clips/ClipsFile.h"

namespace orv {

class TClipPlayer {
 public:
  using TLogEvent = std::function<void(const std::string& line)>;

  TClipPlayer();
  ~TClipPlayer();
  TClipPlayer(const TClipPlayer&) = delete;
  TClipPlayer& operator=(const TClipPlayer&) = delete;

  // Receives one line per action.
  TLogEvent OnLog;

  // Adds the file as the sample of (note, variant) unless the key has one;
  // nothing for a note below 10 or a missing file. A file that cannot be
  // decoded still becomes a (silent) clip.
  void AddSample(int note, int variant, const std::string& fileName);
  // Adds every file of the folder that fits the mask, in path order, taking
  // each note from the file's name.
  void LoadFolder(const std::string& folder, std::string_view fileMask, int variant);
  // Plays the sample from its start at volume percent; 0 or less silences it.
  void PlaySample(int note, int variant, int volume);
  // Stores percent clamped to 0..100 and applies it to every sample.
  void SetVolume(int percent);
  int GetVolume() const { return volume_; }
  int GetCount() const;
  // The sample's clip, decoded; nullptr when the key has none.
  TAudioClip* GetClip(int note, int variant) const;
  // Samples whose files are not decoded yet.
  int PendingCount() const;
  static std::string GetClipKey(int note, int variant);
  void Clear();
  void Log(const std::string& text) const;

  // The note a file's name gives: its first number when above 10 ("64.mp3",
  // "piano_60_soft.mp3"), else an octave after a note letter with an optional
  // "#" or "b" ("C4" 60, "A#3" 58, "Db5" 73); 0 when there is none.
  static int NoteFromFileName(std::string_view fileName);

 private:
  class Decoder;
  TAudioClip* FindClip(const std::string& key) const;

  std::unique_ptr<TClipList> list_;
  int volume_ = 0;
  // Declared last: its worker stops before the clips go.
  std::unique_ptr<Decoder> decoder_;
};

}  // namespace orv
