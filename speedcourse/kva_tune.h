#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orv {

class TXMLNode;

// Open-string notes of standard guitar tuning, string 1 (high E) to 6 (low E);
// index 0 and anything outside 1..6 have no open-string note.
inline constexpr std::array<int, 7> OpenStringNotes = {0, 64, 59, 55, 50, 45, 40};
int OpenStringNote(int string);

// One step of a phrase.
struct TNoteRec {
  uint8_t Note = 0;  // MIDI note (10 or more), 1 = hold, 0 = empty step
  uint8_t String = 0;
  uint8_t Fret = 0;
  uint8_t Finger = 0;
  uint16_t BarInf = 0;  // bar number from 1 on a bar's first step
  uint8_t Note7 = 0;    // staff position
  uint8_t Acc = 0;      // 8 none, 7 flat, 9 sharp, 16 natural
  uint8_t Shaft = 0;    // stem mark
  uint8_t UD = 0;       // articulation mark
  uint8_t Fade = 0;     // fade-out percentage
  std::string Hand;     // hand bracket with its brackets, or empty
};

// The header and steps of a phrase; a load replaces all of it at once.
struct TKvaPhraseData {
  int32_t FadeStart = 0;
  int32_t TuneID = 0;
  int16_t NoteCount = 0;
  int16_t BarCount = 0;
  int16_t BarFrom = 0;
  int16_t BarTo = 0;
  int16_t LineSize = 0;
  int16_t Loop = 0;
  int16_t BeatDiv = 0;
  int16_t CueBeats = 0;
  int16_t RestartPos = 0;
  int16_t BarSize = 0;
  int16_t TranspOffset = 0;
  int16_t TranspStep = 0;
  std::string Description;
  std::vector<TNoteRec> Notes;
  std::vector<int32_t> BarWidths;
  int32_t BarHeight = 0;
};

// Outcome of reading a phrase text. On failure `line` is the 1-based number of
// the offending line in the (trimmed) text and `message` names it.
struct KvaLoadResult {
  bool ok = true;
  int line = 0;
  std::string message;
  explicit operator bool() const { return ok; }
};

// hook for [page-look]: answers the current colour scheme's name (bar
// pictures of a scheme whose name contains "dark" carry "Dark;").
void SetKvaSchemeNameHook(std::function<std::string()> hook);
std::string CurrentKvaSchemeName();

// Identifier of the next random phrase.
extern int32_t RandomTuneCounter;

// A speed-course phrase: steps on a six-string neck grouped into beats and bars.
class TKvaTune : public TKvaPhraseData {
 public:
  TKvaTune();
  ~TKvaTune();
  TKvaTune(const TKvaTune&) = delete;
  TKvaTune& operator=(const TKvaTune&) = delete;

  // Replaces the phrase by the text in `lines` (which is left with its
  // description block cut out and every line trimmed). On an error the
  // previous phrase stays as it was.
  KvaLoadResult LoadFromLines(std::vector<std::string>& lines, int32_t tune_id);

  std::string GetBarImageTag(int bar, bool staff, bool tab);

  void SetBarWidth(int bar, int32_t width);
  int32_t GetBarWidth(int bar);
  void SetBarHeight(int32_t height);
  int32_t GetBarHeight();

  int GetMaxFret() const;
  std::string GetDumpText(bool with_notes) const;

  // Cache of painted sizes per tune identifier; survives reloads, never saved.
  TXMLNode* SizeCache() const { return size_cache_.get(); }

 private:
  void ReplaceData(TKvaPhraseData&& data);
  std::unique_ptr<TXMLNode> size_cache_;
};

// Sets a step's fade from `FadeStart` on (see LoadFromLines).
void ApplyFadeOut(TKvaPhraseData& data);

// The note's hand bracket with every finger fret ("F1F=", "F2F=" ...) moved by `offset`.
std::string ShiftHandFrets(const TNoteRec& note, int offset);

}  // namespace orv
