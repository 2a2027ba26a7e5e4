// What the clip editor's buttons and track clicks do: playing, marks,
// previews, zoom, presets, beat marks and the beat-grid wizard, export
// requests, the clip's folder and the link to the clip on the video site.

#include <algorithm>
#include <limits>
#include <optional>

#include "foundation/Codecs.h"
#include "foundation/Files.h"
#include "foundation/ProcessState.h"
#include "foundation/TextHelpers.h"
#include "foundation/ui/Shell.h"
#include "foundation/xml/LocalConfig.h"
#include "foundation/xml/XmlNode.h"
#include "platform/Dialogs.h"
#include "sound/ClipVideoPlayer.h"
#include "sound/clips/AudioClip.h"
#include "sound/clips/ClipSegments.h"
#include "sound/pages/BassClipEditor.h"

namespace orv {

namespace ca = clip_actions;

namespace {

constexpr int kLastPage = 4;
constexpr int kClickPauseMs = 20;
constexpr int kLinkWaitMs = 500;
constexpr size_t kShortestLink = 10;
constexpr const char* kDefaultVideoLinkBase = "https://www.youtube.com/watch?v=";

// Digits with an optional leading "-", within 64 bits.
std::optional<std::int64_t> WholeNumber(const std::string& text) {
  const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
  if (text.size() == first) return std::nullopt;
  if (!std::all_of(text.begin() + std::ptrdiff_t(first), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  constexpr std::int64_t kSentinel = std::numeric_limits<std::int64_t>::min();
  const std::int64_t value = ParseInt64(text, kSentinel);
  if (value == kSentinel && text != std::to_string(kSentinel)) return std::nullopt;
  return value;
}

// The address the clip's identifier is appended to: the machine option
// "options > video_link_base", else the video site's watch address.
std::string VideoLinkBase() {
  if (TXMLNode* config = QueryLocalConfig()) {
    if (const TXMLNode* base = config->FindNode("options > video_link_base", false))
      return TrimText(base->GetText());
  }
  return kDefaultVideoLinkBase;
}

}  // namespace

void TBassClipEditor::PerformAction(int id, Qt::KeyboardModifiers modifiers, QPoint point) {
  if (clip_ == nullptr) return;
  // A click does what it asks where the pointer is, in place of a preview.
  previewDue_ = 0;
  const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
  switch (id) {
    case ca::kList:
      if (clip_->IsVideo())
        Notify(1, kNotifyBackToList);
      else
        NextPage(modifiers);
      break;
    case ca::kPlayWhole:
      PlayMode(kPlayWhole);
      break;
    case ca::kPlayRange:
      if (clip_->HasClipRange()) PlayMode(kPlayRange);
      break;
    case ca::kPlayLoop:
      if (clip_->HasClipRange()) PlayMode(kPlayRangeLoop);
      break;
    case ca::kSpeedCurve:
      PlaySpeedCurve(nullptr);
      break;
    case ca::kStop:
    case ca::kStop2:
      Stop();
      break;
    case ca::kViewToggle:
      clip_->SetDisplayMode(clip_->GetDisplayMode() == kDisplayLoop ? kDisplayClip : kDisplayLoop);
      clip_->RefreshOverview(true);
      break;
    case ca::kPlayView:
      PlayMode(clip_->GetDisplayMode() == kDisplayLoop ? kPlayLoop : kPlayRange);
      break;
    case ca::kMarkBegin:
    case ca::kMarkEnd: {
      const std::int64_t position =
          clip_->IsVideo() ? clip_->GetVideoPlayer()->GetPositionMs() : clip_->GetPlayPosSamples();
      clip_->SetMarkValue(id == ca::kMarkBegin ? 1001 : 1002, position);
      break;
    }
    case ca::kStartPreview:
      PlayMode(kPlayStartPreview);
      break;
    case ca::kEndPreview:
      PlayMode(kPlayEndPreview);
      break;
    case ca::kJoinPreview:
      PlayMode(ctrl ? kPlayJoinPreview : kPlayJoinQuarter);
      break;
    case ca::kAutoZoom:
      clip_->SetAutoZoom(!clip_->GetAutoZoom());
      break;
    case ca::kZoomIn:
      ChangeZoom(-1);
      break;
    case ca::kZoomOut:
      ChangeZoom(1);
      break;
    case ca::kNewPreset:
      NewPreset();
      break;
    case ca::kOpenPreset:
      ShowMessage("open another preset");
      break;
    case ca::kManagePresets:
      ShowMessage("manage preset");
      break;
    case ca::kVideoLink:
      OpenVideoLink();
      break;
    case ca::kBeat1Back:
    case ca::kBeat1Forward:
    case ca::kBeat2Back:
    case ca::kBeat2Forward:
      MoveBeatMark(id, ctrl);
      break;
    case ca::kBeat1Set:
      clip_->SetBeatMark(1, 0);
      break;
    case ca::kBeat2Set:
      clip_->SetBeatMark(2, 0);
      break;
    case ca::kBeatWizard:
      BeatGridWizard();
      break;
    case ca::kExportClip:
    case ca::kExportLoop:
    case ca::kExportFull:
      if (OnExport) OnExport(clip_, id != ca::kExportLoop, id != ca::kExportClip);
      break;
    case ca::kClipsFolder:
      ShowClipFolder();
      break;
    case ca::kOverview:
      TrackClick(0, point, modifiers);
      break;
    case ca::kZoomTrack:
      TrackClick(1, point, modifiers);
      break;
    case ca::kExit:
      if (exitAllowed_) CloseClip();
      break;
    default:
      if (id >= ca::kFirstNudge && id <= 53) MoveMarks(id, ctrl);
      if (id >= 54 && id <= ca::kLastNudge) ChangeAmounts(id, ctrl);
      break;
  }
  update();
}

void TBassClipEditor::PlayMode(int mode) {
  if (clip_ == nullptr || !clip_->HasMedia()) return;
  clip_->SetVolume(volume_);
  if (clip_->Play(mode, true, 0)) timer_.start();
  Notify(0, 0);
}

void TBassClipEditor::NextPage(Qt::KeyboardModifiers modifiers) {
  if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier)) {
    if (page_ > 0) --page_;
  } else {
    page_ = page_ >= kLastPage ? 0 : page_ + 1;
  }
}

bool TBassClipEditor::PlaySpeedCurve(TSpeedCurveData* curve) {
  if (curve != nullptr) curve_ = curve;
  if (clip_ == nullptr || !clip_->HasMedia() || !clip_->HasClipRange()) return false;
  if (clip_->GetSelectionMs() < TAudioClip::kMinClipMs) return false;
  // The owner answers at once; 2 means it does not want the run.
  const std::int64_t reply = OnAskOwner ? OnAskOwner(kAskSpeedCurve, 0) : 0;
  if (reply == 2) return false;
  clip_->SetVolume(volume_);
  previewDue_ = 0;
  const bool started = clip_->PlaySpeedCurve(curve_);
  if (started) timer_.start();
  Notify(0, 0);
  return started;
}

void TBassClipEditor::TrackClick(int track, QPoint point, Qt::KeyboardModifiers modifiers) {
  const TEdges& r = tracks_[size_t(track)];
  if (clip_ == nullptr || r.IsEmpty() || point.x() < r.left || point.x() >= r.right) return;
  const std::int64_t position = XToPosition(track, point.x() - r.left);
  const bool upper = point.y() <= (r.top + r.bottom) / 2;
  if (modifiers.testFlag(Qt::ControlModifier)) {
    clip_->SetMarkValue(upper ? kMarkClipStart : kMarkClipEnd, position);
  } else if (modifiers.testFlag(Qt::ShiftModifier)) {
    if (!simpleMode_) clip_->SetMarkValue(upper ? kMarkLoopStart : kMarkLoopEnd, position);
  } else {
    PlayFrom(position);
    return;
  }
  Notify(0, 0);
}

void TBassClipEditor::PlayFrom(std::int64_t position) {
  if (clip_->Stop()) WaitProcessing(kClickPauseMs);
  if (clip_ == nullptr) return;
  clip_->SetVolume(volume_);
  if (clip_->PlayFromPosition(position)) timer_.start();
  Notify(0, 0);
}

void TBassClipEditor::MoveMarks(int id, bool ctrl) {
  const TActionObject& action = *actions_[size_t(id)];
  const std::int64_t step = action.NudgeStep(ctrl) * (clip_->IsStereo() ? 2 : 1);
  const bool movesStart = (id >= 36 && id <= 41) || (id >= 45 && id <= 50);
  const bool movesEnd = (id >= 39 && id <= 44) || (id >= 48 && id <= 53);
  if (movesStart) clip_->SetMarkValue(1001, clips::SaturatingAdd(clip_->GetMarkValue(1001), step));
  if (movesEnd) clip_->SetMarkValue(1002, clips::SaturatingAdd(clip_->GetMarkValue(1002), step));
}

void TBassClipEditor::ChangeAmounts(int id, bool ctrl) {
  const std::int64_t step = actions_[size_t(id)]->NudgeStep(ctrl);
  const int code = id <= 57 ? 2001 : 2002;
  clip_->SetMarkValue(code, clips::SaturatingAdd(clip_->GetMarkValue(code), step));
}

void TBassClipEditor::MoveBeatMark(int id, bool ctrl) {
  const bool back = id == ca::kBeat1Back || id == ca::kBeat2Back;
  const char* name = id <= ca::kBeat1Forward ? "b1" : "b2";
  TXMLNode* mark = clip_->GetActivePreset()->FindNode(name, false);
  if (mark == nullptr) return;
  const std::int64_t step = (ctrl ? 10 : 1) * clip_->MsToSamples(10) * (back ? -1 : 1);
  const std::int64_t value = ParseInt64(mark->GetText(), 0);
  mark->SetAsInt64(clips::SaturatingAdd(value, step));
  TXMLNode::SaveDocument(clip_);
  clip_->GetBeatGrid(true, false);
}

void TBassClipEditor::BeatGridWizard() {
  struct Step {
    const char* caption;
    const char* prompt;
    int code;
  };
  static constexpr Step kSteps[] = {
      {"Step 1 of 3 - Beat number", "Number of starting beat", kMarkBeatNumber},
      {"Step 2 of 3 - Beats in bar", "Number of beats in bar", kMarkBarBeats},
      {"Step 3 of 3 - Beats in loop", "Number of beats in loop", kMarkLoopBeats}};
  for (int i = 0; i < 3; ++i) {
    const Step& step = kSteps[i];
    const std::string current = std::to_string(clip_->GetMarkValue(step.code));
    const std::optional<std::string> answer = AskText(step.caption, step.prompt, current);
    const bool last = i == 2;
    // A cancelled dialog counts as an unchanged answer.
    if (!answer || *answer == current) {
      if (last) clip_->GetBeatGrid(true, false);
      continue;
    }
    const std::optional<std::int64_t> number = WholeNumber(*answer);
    if (!number) return;
    clip_->SetMarkValue(step.code, std::max<std::int64_t>(*number, 1));
    if (last) clip_->GetBeatGrid(true, false);
  }
}

void TBassClipEditor::OpenVideoLink() {
  TXMLNode* element = clip_->FindNode("youtube", true);
  std::string link = TrimText(element->GetText());
  if (link.find("&t=") == std::string::npos) {
    std::int64_t seconds = 0;
    if (element->HasAttr("t"))
      seconds = element->GetAttrInt64Def("t", 0);
    else {
      const std::int64_t t1 = clip_->GetMarkValue(kMarkClipStart);
      seconds = (clip_->IsVideo() ? t1 : clip_->SamplesToMs(t1)) / 1000;
    }
    link += "&t=" + std::to_string(seconds);
  }
  if (link.size() > kShortestLink) {
    const std::string base = VideoLinkBase();
    if (!base.empty()) {
      OpenUrlThrottled(base + link);
      WaitProcessing(kLinkWaitMs);
    }
  }
  if (clip_ == nullptr) return;
  const std::optional<std::string> answer = AskText("YouTube", "URL & time", link);
  if (!answer) return;
  const std::string edited = TrimText(*answer);
  if (edited == link) return;
  clip_->FindNode("youtube", true)->SetText(edited);
  TXMLNode::SaveDocument(clip_);
}

void TBassClipEditor::NewPreset() {
  const std::optional<std::string> answer = AskText("New preset", "Enter a new preset title", "");
  if (!answer) return;
  const std::string title = TrimText(*answer);
  if (title.empty()) return;
  ShowMessage("new preset " + title +
              " will be created after implementation of other preset management functions");
}

void TBassClipEditor::ShowClipFolder() {
  const std::string file = clip_->GetFileName();
  if (file.empty()) return;
  ShowInExplorer(ExtractFilePathW(file), file);
}

void TBassClipEditor::ChangeZoom(int delta) {
  clip_->SetZoom(clip_->GetZoom() + delta);
  clip_->BuildLevelCache(8, false);
  update();
}

}  // namespace orv
