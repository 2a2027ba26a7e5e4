#pragma once

#include <array>
#include <cstdint>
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
  // Bars per score row as shown: where the page is narrower than LineSize
  // bars, fewer (0 shows LineSize). Never stored with the phrase.
  int16_t ShownLineSize = 0;
};

// Outcome of reading a phrase text (or generating a phrase). On a reading
// failure `line` is the 1-based number of the offending line in the (trimmed)
// text and `message` names it; a generating failure has line 0.
struct KvaLoadResult {
  bool ok = true;
  int line = 0;
  std::string message;
  explicit operator bool() const { return ok; }
};

// Limits of a phrase: its step count is a 16-bit field, and the neck has 24 frets.
inline constexpr int KvaMaxSteps = 32767;
inline constexpr int KvaMaxFret = 24;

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

  // Replaces the phrase by `count` x 8 notes picked at random, the least used
  // first, from the strings high_string down to low_string (1 = high E) and
  // the four frets from first_fret; sorted by pitch, optionally mixed a little
  // and followed by their reverse, then written `repetitions` times at every
  // position from first_fret up to top_fret and back down to low_fret. Fails,
  // leaving the phrase as it was, on fewer than eight candidates, a count
  // below 1, a string outside 1..6, a fret outside 0..24 or too many steps.
  KvaLoadResult GenerateRandomPhrase(int count, int first_fret, bool mix, bool with_return,
                                     int line_size, int repetitions, int high_string,
                                     int low_string, int low_fret, int top_fret);

  std::string GetBarImageTag(int bar, bool staff, bool tab);
  // The score: a table of all bar pictures, BarsPerRow() bars per row.
  std::string WriteScoreHtml(bool staff, bool tab);
  // LineSize, or ShownLineSize where that is smaller; at least 1.
  int BarsPerRow() const;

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

// The width of the widest row of a score whose bars have `widths`, with
// `per_row` bars and `edges` pixels beside its bars in each row.
int WidestScoreRow(const std::vector<int>& widths, int per_row, int edges);
// The most bars per row, up to `line_size`, for which every row is at most
// `room` pixels wide; at least 1. A room of 0 or less is unknown and keeps
// `line_size`.
int BarsPerRowWithin(const std::vector<int>& widths, int line_size, int edges, int room);

// Sets a step's fade from `FadeStart` on (see LoadFromLines).
void ApplyFadeOut(TKvaPhraseData& data);

// The note's hand bracket with every finger fret ("F1F=", "F2F=" ...) moved by `offset`.
std::string ShiftHandFrets(const TNoteRec& note, int offset);

}  // namespace orv
