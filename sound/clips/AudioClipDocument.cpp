// The document side of a clip: title, presets, marks, ranges, beat grid and
// length facts.

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>

#include "foundation/AppStrings.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "platform/Dialogs.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/FingerSyncer.h"

namespace orv {

namespace {

// Keeps a clip's settings as nodes and attributes of its XML tree. Marks and most view settings
// belong to the active preset, while zoom, titles and length facts sit on the clip itself.
// GetMarkValue and SetMarkValue send a code through MapMarkCode and limit the value, and the range
// getters add fades or rolls to what GetMarkValue returns. Limits follow the loaded media, so one
// stored mark can read differently before and after loading. Getters may add a default preset or
// node to the tree without saving it; setters save.
struct MarkName {
  int code;
  const char* name;
};

// These names are the node tags of the marks inside a preset, so renaming one would cut off the
// values already stored in documents.
constexpr std::array<MarkName, 13> kMarkNames = {{{kMarkClipStart, "t1"},
                                                  {kMarkClipEnd, "t2"},
                                                  {kMarkFadeIn, "f1"},
                                                  {kMarkFadeOut, "f2"},
                                                  {kMarkLoopStart, "l1"},
                                                  {kMarkLoopEnd, "l2"},
                                                  {kMarkPreRoll, "d1"},
                                                  {kMarkPostRoll, "d2"},
                                                  {kMarkBeatAnchor, "b1"},
                                                  {kMarkBeat2, "b2"},
                                                  {kMarkBeatNumber, "bn"},
                                                  {kMarkBarBeats, "bb"},
                                                  {kMarkLoopBeats, "bl"}}};

// Positions: limited to 0 .. the length of the media.
bool IsPositionMark(int code) {
  // Fades and rolls are left out because they are signed distances from a position, and "bn", "bb"
  // and "bl" because they are counts.
  return code == kMarkClipStart || code == kMarkClipEnd || code == kMarkLoopStart ||
         code == kMarkLoopEnd || code == kMarkBeatAnchor || code == kMarkBeat2;
}

// a modulo m in 0 .. m - 1 for any a and m > 0.
std::int64_t FloorMod(__int128 a, std::int64_t m) {
  // The remainder takes the sign of a: -500 % 4000 is -500, which the next line lifts to 3500. The
  // 128-bit type holds the difference of any two 64-bit positions.
  const __int128 r = a % m;
  return static_cast<std::int64_t>(r < 0 ? r + m : r);
}

// Pads to at least two digits and cuts nothing off; the buffer has room for any 64-bit number.
std::string TwoDigits(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02lld", static_cast<long long>(value));
  return text;
}

}  // namespace

TAudioClip::TAudioClip(std::string_view tag) : TXMLNode(tag.empty() ? "clip" : tag) {}

TAudioClip::~TAudioClip() {
  Unload(true);
}

std::unique_ptr<TXMLNode> TAudioClip::CreateChildNode(std::string_view tag, TXMLNode* parent) {
  // Tested before the parent, so that this tag gives a TFingerSyncer even directly under
  // "presets". GetFingerSyncer depends on that type.
  if (tag == "finger_syncer") return std::make_unique<TFingerSyncer>(tag);
  if (parent != nullptr && parent->Tag() == "presets") return std::make_unique<clips::TPreset>(tag);
  return TXMLNode::CreateChildNode(tag, parent);
}

void TAudioClip::SaveAndNotify() {
  SaveDocument(this);
  if (OnChange) OnChange(this);
}

// ---- title and presets ---------------------------------------------------------

std::string TAudioClip::GetFileName() const {
  return GetPathText("filename");
}

bool TAudioClip::IsFileMissing() const {
  const std::string name = GetFileName();
  // A clip that names no file does not count as missing one.
  return !name.empty() && !FileExistsW(name);
}

std::string TAudioClip::GetTitle() const {
  std::string title = GetPathText("info > title");
  return title.empty() ? GetPathText("title") : title;
}

void TAudioClip::SetInfoTitle(std::string_view title) {
  FindPath("info > title")->SetText(title);
  SaveDocument(this);
}

// GetTitle prefers "info > title", so the text written here shows there only while that one is
// empty.
void TAudioClip::SetTitle(std::string_view title) {
  SetNodeTitle(this, title);
}

void TAudioClip::SetNodeTitle(TXMLNode* node, std::string_view title) {
  if (node == nullptr) return;
  node->FindPath("title")->SetText(title);
  SaveDocument(node);
}

TXMLNode* TAudioClip::GetPresets() {
  return FindNode("presets", true);
}

TXMLNode* TAudioClip::GetActivePreset() {
  TXMLNode* presets = GetPresets();
  if (presets->Count() > 0) {
    const std::string active = presets->GetAttr("active");
    for (TXMLNode* preset : *presets) {
      if (preset->Tag() == active) return preset;
    }
    // Reached when "active" is absent or names no existing preset. The repaired attribute stays in
    // memory until something saves the document.
    TXMLNode* first = presets->GetChild(0);
    presets->SetAttr("active", first->Tag());
    return first;
  }
  TXMLNode* preset = presets->AddChild("p0");
  preset->FindPath("title")->SetText("Default");
  presets->SetAttr("active", "p0");
  return preset;
}

void TAudioClip::SetActivePreset(std::string_view tag) {
  TXMLNode* presets = GetPresets();
  const bool known = std::any_of(presets->begin(), presets->end(),
                                 [tag](const TXMLNode* preset) { return preset->Tag() == tag; });
  // An unknown tag changes nothing, so "active" is not pointed at a preset that does not exist.
  if (!known) return;
  presets->SetAttr("active", tag);
  SaveAndNotify();
}

// ---- marks ---------------------------------------------------------------------

int TAudioClip::MapMarkCode(int code) {
  // Codes up to 100 pass unchanged, whatever the view. The larger ones mean "start", "end" or
  // their fades in the view now shown.
  if (code <= 100) return code;
  // Loop marks are numbered 20 above their clip counterparts: in "Loop" view 101 gives 31 + 20 =
  // 51, the loop start, and 201 gives 41 + 20 = 61, the pre-roll. Renumbering the mark constants
  // would break this.
  const int loop = GetDisplayMode() == kDisplayLoop ? 20 : 0;
  switch (code) {
    case 101:
    case 1001:
      return kMarkClipStart + loop;
    case 102:
    case 1002:
      return kMarkClipEnd + loop;
    case 201:
    case 2001:
      return kMarkFadeIn + loop;
    case 202:
    case 2002:
      return kMarkFadeOut + loop;
    default:
      // 0 tells GetMarkValue and SetMarkValue to ignore the code.
      return 0;
  }
}

std::string TAudioClip::GetMarkName(int code) {
  for (const MarkName& mark : kMarkNames) {
    if (mark.code == code) return mark.name;
  }
  // A code outside the table is named by its last digit modulo 10; adding 10 keeps negative codes
  // in 0..9, so -3 gives "7".
  return std::to_string(((code % 10) + 10) % 10);
}

std::int64_t TAudioClip::PositionLimit() const {
  return IsVideo() ? lengthMs_ : GetSampleCount();
}

std::int64_t TAudioClip::MinimumLength() const {
  return IsVideo() ? kMinClipMs : MsToSamples(kMinClipMs);
}

std::int64_t TAudioClip::GetMarkValue(int code) {
  code = MapMarkCode(code);
  if (code == 0) return 0;
  // Looks the mark up without creating it; an absent mark starts as 0 and then goes through the
  // limits below.
  const TXMLNode* mark = GetActivePreset()->FindNode(GetMarkName(code), false);
  std::int64_t value = mark != nullptr ? mark->GetAsInt64() : 0;
  if (code == kMarkPreRoll) return std::min<std::int64_t>(value, 0);
  if (code == kMarkPostRoll) return std::max<std::int64_t>(value, 0);
  // Counts read as at least 1, which keeps the divisions and remainders of GetBeatGrid away from
  // zero.
  if (code >= kMarkBeatNumber && code <= kMarkLoopBeats) return std::max<std::int64_t>(value, 1);
  if (IsPositionMark(code)) {
    value = std::max<std::int64_t>(value, 0);
    // Without samples the limit would be 0 and every position would read as 0, so stored positions
    // stay visible until audio is loaded.
    if (IsVideo() || GetSampleCount() > 0) value = std::min(value, PositionLimit());
  }
  return value;
}

void TAudioClip::WriteMark(int code, std::int64_t value) {
  GetActivePreset()->FindPath(GetMarkName(code))->SetAsInt64(value);
}

void TAudioClip::ClearBeatGrid() {
  // The grid is derived from the marks; once emptied, it is built again by a GetBeatGrid call that
  // asks for it.
  if (TXMLNode* beats = GetActivePreset()->FindNode("~beats", false)) beats->Clear();
}

void TAudioClip::SetMarkValue(int code, std::int64_t value) {
  code = MapMarkCode(code);
  if (code == 0) return;
  const std::int64_t limit = PositionLimit();
  const std::int64_t minimum = MinimumLength();
  if (IsPositionMark(code)) {
    value = std::max<std::int64_t>(value, 0);
    // With no media, or media no longer than the shortest clip, only the lower bound of 0 applies.
    // Otherwise a 10000 ms video with a 1000 ms minimum allows a start up to 9000 and an end from
    // 1000.
    if (limit > minimum) {
      value = std::min(value, limit);
      if (code == kMarkClipStart) value = std::min(value, limit - minimum);
      if (code == kMarkClipEnd) value = std::max(value, minimum);
    }
  }
  if (code == kMarkPreRoll) value = std::min<std::int64_t>(value, 0);
  if (code == kMarkPostRoll) value = std::max<std::int64_t>(value, 0);
  // The loop ends and the beat marks determine the grid, so a change to one of them makes the old
  // grid stale.
  if (code == kMarkLoopStart || code == kMarkLoopEnd || (code >= 70 && code <= kMarkLoopBeats))
    ClearBeatGrid();
  // Rounds odd values up to a whole stereo frame: 1001 becomes 1002 and -5 becomes -4. Beat marks
  // lie outside this code range and are stored as given.
  if (code >= 31 && code <= 69 && IsStereo() && value % 2 != 0)
    value = clips::SaturatingAdd(value, 1);
  WriteMark(code, value);
  if (limit > 0 && (code == kMarkClipStart || code == kMarkClipEnd)) {
    // The end just set wins and the other one gives way. In a 10000 ms video with the range
    // 2000..5000, a start of 4500 gives 4500 + 1000 >= 5000, so the end goes to 10000. A distance
    // of exactly the minimum also counts as too short.
    if (clips::SaturatingAdd(GetMarkValue(kMarkClipStart), minimum) >= GetMarkValue(kMarkClipEnd)) {
      if (code == kMarkClipStart)
        WriteMark(kMarkClipEnd, limit);
      else
        WriteMark(kMarkClipStart, 4);
    }
  }
  if (code == kMarkClipStart || code == kMarkClipEnd || code == kMarkFadeIn || code == kMarkFadeOut)
    RefreshOverview(false);
  SaveAndNotify();
}

void TAudioClip::SetBeatMark(int code, std::int64_t position) {
  if (position <= 0) {
    if (!IsPlaying()) return;
    position = GetPlayPosSamples();
    // Nothing is stored when the clip is stopped or still at its very beginning.
    if (position <= 0) return;
  }
  // Short codes 1..5 become 71..75.
  if (code < 10) code += 70;
  SetMarkValue(code, position);
}

void TAudioClip::MoveClipRangeEnd(bool end, std::int64_t delta) {
  const std::int64_t limit = PositionLimit();
  // A range must be longer than the shortest clip by a position (a frame of
  // two samples in stereo).
  const std::int64_t minimum = MinimumLength() + (!IsVideo() && IsStereo() ? 2 : 1);
  // Media this short leaves no room to move either end, and the clamps below need their lower
  // bound not to exceed the upper one.
  if (limit <= minimum) return;
  const bool ranged = HasClipRange();
  const std::int64_t start = ranged ? GetMarkValue(kMarkClipStart) : 0;
  const std::int64_t stop = ranged ? GetMarkValue(kMarkClipEnd) : limit;
  const std::int64_t moved = clips::SaturatingAdd(end ? stop : start, delta);
  const std::int64_t target = end ? std::clamp(moved, start + minimum, limit)
                                  : std::clamp<std::int64_t>(moved, 0, stop - minimum);
  // A move that is blocked at its limit returns here, without a save or a change event.
  if (ranged && target == (end ? stop : start)) return;
  // Without a range the stored marks do not describe the whole media, so the end that stays is
  // written too. Moving the end of an unmarked 10000 ms video by -2000 writes the start 0, then
  // the end 8000. OnChange is raised for both writes.
  if (!ranged) SetMarkValue(end ? kMarkClipStart : kMarkClipEnd, end ? start : stop);
  SetMarkValue(end ? kMarkClipEnd : kMarkClipStart, target);
}

bool TAudioClip::HasClipRange() {
  // Two absent marks both read as 0, so a clip without marks has no range.
  return GetMarkValue(kMarkClipStart) < GetMarkValue(kMarkClipEnd);
}

bool TAudioClip::HasSelection() {
  return GetMarkValue(kMarkLoopStart) < GetMarkValue(kMarkLoopEnd);
}

// ---- view settings ---------------------------------------------------------------

int TAudioClip::GetDisplayMode() {
  // Any stored value other than kDisplayLoop reads as the clip view.
  return GetActivePreset()->GetPathInt("display_mode", kDisplayClip) == kDisplayLoop ? kDisplayLoop
                                                                                     : kDisplayClip;
}

void TAudioClip::SetDisplayMode(int mode) {
  if (mode == GetDisplayMode()) return;
  TXMLNode* preset = GetActivePreset();
  preset->FindPath("display_mode")->SetAsInteger(mode);
  preset->SortChildren(false, false, false);
  // Saves without raising OnChange, unlike a mark change.
  SaveDocument(this);
  RefreshOverview(false);
}

int TAudioClip::GetZoom() const {
  // A missing level reads as 3 and anything below 1 as 1; the upper limit of 16 is applied only in
  // SetZoom.
  return std::max(GetPathInt("zoom", 3), 1);
}

void TAudioClip::SetZoom(int level) {
  FindPath("zoom")->SetAsInteger(std::clamp(level, 1, 16));
  SaveDocument(this);
}

bool TAudioClip::GetAutoZoom() {
  // The stored flag takes effect only while there is a marked span to zoom to, and it survives
  // while there is none.
  return GetActivePreset()->GetPathBool("auto_zoom", false) && CanAutoZoom();
}

bool TAudioClip::CanAutoZoom() {
  return GetMarkedSpanEnd() - GetMarkedSpanStart() > 0 && lengthMs_ > 1000;
}

void TAudioClip::SetAutoZoom(bool on) {
  if (on == GetAutoZoom()) return;
  GetActivePreset()->FindPath("auto_zoom")->SetAsBool(on);
  SaveDocument(this);
  RefreshOverview(false);
}

TXMLNode* TAudioClip::GetSpeedCurveNode() {
  return GetActivePreset()->FindNode("speed_curve", true);
}

TFingerSyncer* TAudioClip::GetFingerSyncer() {
  // The cast gives null if the node is of another type, so callers must be ready for null.
  auto* syncer = dynamic_cast<TFingerSyncer*>(GetActivePreset()->FindNode("finger_syncer", true));
  if (syncer == nullptr && IsDeveloperMode()) ShowMessage("TF");
  return syncer;
}

// ---- beat grid ---------------------------------------------------------------------

// In "Loop" view: "bl" beats of (l2 - l1) / "bl" samples, the first at "b1"
// brought into l1 <= p < l2 by whole loop lengths, numbered from "bn" through
// 1 .. "bb", each a child "b" whose tag value is its position.
TXMLNode* TAudioClip::GetBeatGrid(bool rebuild, bool createIfEmpty) {
  TXMLNode* beats = GetActivePreset()->FindNode("~beats", true);
  if (rebuild) beats->Clear();
  // An existing grid is returned as it is. Outside "Loop" view nothing is built, so a rebuild
  // there leaves the node empty.
  if (beats->Count() > 0 || !(rebuild || createIfEmpty) || GetDisplayMode() != kDisplayLoop)
    return beats;
  const std::int64_t l1 = GetMarkValue(kMarkLoopStart), l2 = GetMarkValue(kMarkLoopEnd);
  const std::int64_t loop = l2 - l1;
  const std::int64_t count = GetMarkValue(kMarkLoopBeats);
  if (loop < 100) return beats;
  const std::int64_t beat = loop / std::max<std::int64_t>(1, count);
  // Beats must be longer than 100 positions: a loop of 800 with 8 beats gives 100 and no grid, one
  // of 808 gives 101 and a grid.
  if (beat <= 100) return beats;
  const std::int64_t perBar = GetMarkValue(kMarkBarBeats);
  std::int64_t number = GetMarkValue(kMarkBeatNumber);
  // With a loop of 1000..5000 and the anchor at 500, -500 modulo 4000 is 3500, so the first beat
  // lies at 4500. Four beats of 1000 then fall on 4500, 1500, 2500 and 3500.
  std::int64_t position =
      l1 + FloorMod(static_cast<__int128>(GetMarkValue(kMarkBeatAnchor)) - l1, loop);
  for (std::int64_t i = 0; i < count; ++i) {
    TXMLNode* mark = beats->AddChildWithText("b", std::to_string(number));
    mark->SetTagValue(position);
    // The first beat carries "bn" as stored; later ones wrap after "bb", so with 4 beats to the
    // bar 4 is followed by 1.
    number = number % perBar + 1;
    position += beat;
    // One subtraction is enough, since a beat is never longer than the loop.
    if (position >= l2) position -= loop;
  }
  // Wrapping leaves the beats out of order; sorting puts them in order of position while each
  // keeps its number.
  beats->SortByTagValue();
  return beats;
}

// ---- ranges ------------------------------------------------------------------------

std::int64_t TAudioClip::ClampPosition(std::int64_t position) const {
  // A video's marks count milliseconds; it has no samples of its own.
  if (IsVideo()) return std::clamp<std::int64_t>(position, 0, std::max<std::int64_t>(lengthMs_, 0));
  return clips::ClampClipPosition(position, GetSampleCount(), IsStereo());
}

// The sign of a fade tells its side of the mark. With the start at 44100, a fade-in of -1000 gives
// a range start of 43100 and an inner start of 44100; +1000 gives 44100 and 45100.
std::int64_t TAudioClip::GetClipRangeStart() {
  const std::int64_t fade = GetMarkValue(kMarkFadeIn);
  const std::int64_t start = GetMarkValue(kMarkClipStart);
  return ClampPosition(fade < 0 ? clips::SaturatingAdd(start, fade) : start);
}

std::int64_t TAudioClip::GetClipInnerStart() {
  const std::int64_t fade = GetMarkValue(kMarkFadeIn);
  const std::int64_t start = GetMarkValue(kMarkClipStart);
  return ClampPosition(fade > 0 ? clips::SaturatingAdd(start, fade) : start);
}

// Signs are mirrored at the end: a negative fade-out lies inside the clip and pulls the inner end
// back, a positive one runs past the mark and extends the range end.
std::int64_t TAudioClip::GetClipInnerEnd() {
  const std::int64_t fade = GetMarkValue(kMarkFadeOut);
  const std::int64_t end = GetMarkValue(kMarkClipEnd);
  return ClampPosition(fade < 0 ? clips::SaturatingAdd(end, fade) : end);
}

std::int64_t TAudioClip::GetClipRangeEnd() {
  const std::int64_t fade = GetMarkValue(kMarkFadeOut);
  const std::int64_t end = GetMarkValue(kMarkClipEnd);
  return ClampPosition(fade > 0 ? clips::SaturatingAdd(end, fade) : end);
}

// The pre-roll reads as 0 or less, so it can only extend the range ahead of the loop; the loop's
// inner start is the mark itself.
std::int64_t TAudioClip::GetLoopRangeStart() {
  const std::int64_t roll = GetMarkValue(kMarkPreRoll);
  const std::int64_t start = GetMarkValue(kMarkLoopStart);
  return ClampPosition(roll < 0 ? clips::SaturatingAdd(start, roll) : start);
}

std::int64_t TAudioClip::GetLoopInnerStart() {
  return ClampPosition(GetMarkValue(kMarkLoopStart));
}

std::int64_t TAudioClip::GetLoopInnerEnd() {
  return ClampPosition(GetMarkValue(kMarkLoopEnd));
}

std::int64_t TAudioClip::GetLoopRangeEnd() {
  const std::int64_t roll = GetMarkValue(kMarkPostRoll);
  const std::int64_t end = GetMarkValue(kMarkLoopEnd);
  return ClampPosition(roll > 0 ? clips::SaturatingAdd(end, roll) : end);
}

std::int64_t TAudioClip::GetRangeStart() {
  return GetDisplayMode() == kDisplayLoop ? GetLoopRangeStart() : GetClipRangeStart();
}

std::int64_t TAudioClip::GetInnerStart() {
  return GetDisplayMode() == kDisplayLoop ? GetLoopInnerStart() : GetClipInnerStart();
}

std::int64_t TAudioClip::GetInnerEnd() {
  return GetDisplayMode() == kDisplayLoop ? GetLoopInnerEnd() : GetClipInnerEnd();
}

std::int64_t TAudioClip::GetRangeEnd() {
  return GetDisplayMode() == kDisplayLoop ? GetLoopRangeEnd() : GetClipRangeEnd();
}

// Ranges that are not marked are left out, since their marks at 0 would otherwise drag the span to
// the start of the media.
std::int64_t TAudioClip::GetMarkedSpanStart() {
  const bool clip = HasClipRange(), loop = HasSelection();
  if (clip && loop) return std::min(GetClipRangeStart(), GetLoopRangeStart());
  if (clip) return GetClipRangeStart();
  if (loop) return GetLoopRangeStart();
  return 0;
}

std::int64_t TAudioClip::GetMarkedSpanEnd() {
  const bool clip = HasClipRange(), loop = HasSelection();
  if (clip && loop) return std::max(GetClipRangeEnd(), GetLoopRangeEnd());
  if (clip) return GetClipRangeEnd();
  if (loop) return GetLoopRangeEnd();
  return 0;
}

// A video counts only the distance between its marks, already in milliseconds; audio also includes
// fades that reach outside them.
std::int64_t TAudioClip::GetSelectionMs() {
  if (IsVideo())
    return HasClipRange() ? GetMarkValue(kMarkClipEnd) - GetMarkValue(kMarkClipStart) : 0;
  return SamplesToMs(std::max<std::int64_t>(0, GetClipRangeEnd() - GetClipRangeStart()));
}

// ---- length facts and title ----------------------------------------------------------

void TAudioClip::StoreLengthInfo(std::string_view kind) {
  if (GetAttrInt64Def("lms", 0) == lengthMs_ && GetAttr("av") == kind) return;
  // An unknown length does not overwrite the one stored earlier, so GetLengthText can go on
  // showing it.
  if (lengthMs_ > 0) SetAttrInt64("lms", lengthMs_);
  SetAttr("av", kind);
  SaveDocument(this);
}

std::string TAudioClip::GetLengthText() const {
  const std::int64_t ms = GetAttrInt64Def("lms", 0);
  if (ms <= 0) return "-";
  if (ms < 1000) return std::to_string(ms) + "ms";
  // Fractions of a second are dropped. 3725000 ms gives 3725 s: hours 1, minutes 125 / 60 = 2,
  // seconds 5.
  const std::int64_t seconds = ms / 1000;
  std::string text = seconds > 3599 ? std::to_string(seconds / 3600) + ":" : "";
  return text + TwoDigits(seconds % 3600 / 60) + ":" + TwoDigits(seconds % 60);
}

bool TAudioClip::Rename() {
  const std::string old = GetTitle();
  const auto answer = AskText(Translate("Rename"), Translate("New title"), old);
  if (!answer) return false;
  const std::string title = TrimText(*answer);
  // A blank or unchanged answer counts as no rename, just like a cancelled dialog: nothing is
  // saved and no event is raised.
  if (title.empty() || title == old) return false;
  // Written where GetTitle looks first, so the new title is already in effect when the event
  // handler runs.
  FindPath("info > title")->SetText(title);
  SaveDocument(this);
  if (OnEvent) OnEvent(this, 0, kClipEventRenamed);
  return true;
}

}  // namespace orv
