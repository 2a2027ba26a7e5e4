#pragma once

// A button the clip editor draws itself: its action number, its rectangle in
// the editor, and, from the editor's state, whether it is visible, enabled and
// highlighted, its caption and hint, and its painting. What a click does
// belongs to the editor.

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <string>

class QPainter;

namespace orv {

class TBassClipEditor;

namespace clip_actions {
inline constexpr int kCount = 66;
inline constexpr int kList = 3;
inline constexpr int kBack = 4;
inline constexpr int kPlayWhole = 5;
inline constexpr int kPlayRange = 6;
inline constexpr int kPlayLoop = 7;
inline constexpr int kSpeedCurve = 8;
inline constexpr int kStop = 9;
inline constexpr int kStop2 = 10;
inline constexpr int kViewToggle = 11;
inline constexpr int kPlayView = 12;
inline constexpr int kMarkBegin = 13;
inline constexpr int kMarkEnd = 14;
inline constexpr int kStartPreview = 15;
inline constexpr int kEndPreview = 16;
inline constexpr int kJoinPreview = 17;
inline constexpr int kAutoZoom = 18;
inline constexpr int kZoomIn = 19;
inline constexpr int kZoomOut = 20;
inline constexpr int kNewPreset = 21;
inline constexpr int kOpenPreset = 22;
inline constexpr int kManagePresets = 23;
inline constexpr int kVideoLink = 24;
inline constexpr int kBeat1Back = 25;
inline constexpr int kBeat1Set = 26;
inline constexpr int kBeat1Forward = 27;
inline constexpr int kBeat2Back = 28;
inline constexpr int kBeat2Set = 29;
inline constexpr int kBeat2Forward = 30;
inline constexpr int kBeatWizard = 31;
inline constexpr int kExportClip = 32;
inline constexpr int kExportLoop = 33;
inline constexpr int kExportFull = 34;
inline constexpr int kClipsFolder = 35;
inline constexpr int kFirstNudge = 36;
inline constexpr int kLastNudge = 61;
inline constexpr int kOverview = 62;
inline constexpr int kZoomTrack = 63;
inline constexpr int kSeamView = 64;
inline constexpr int kExit = 65;
}  // namespace clip_actions

// Edges of a rectangle in editor pixels: left and top inside, right and
// bottom just outside.
struct TEdges {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  bool Contains(QPoint p) const {
    return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
  }
};

class TActionObject : public QObject {
 public:
  // Hit-test answers.
  static constexpr int kMiss = 0;
  static constexpr int kHit = 1;
  static constexpr int kHintOnly = 2;

  TActionObject(TBassClipEditor* editor, int id);

  // The action number (0 while the editor shows no clip).
  int Id() const;
  TEdges Rect;

  virtual bool IsShown() const;
  virtual bool IsNudge() const;
  virtual bool IsEnabled() const;
  virtual bool IsVisible() const;
  virtual std::string GetCaption() const;
  // Untranslated; the editor translates it when shown.
  virtual std::string GetHint() const;
  virtual std::string GetShortcutText() const { return {}; }

  // kHit when visible, enabled and p lies in the rectangle; kHintOnly when
  // visible and hit but disabled with a hint; kMiss otherwise.
  int HitTest(QPoint p) const;

  void Place(int left, int top, int width, int height);
  // Relative to another rectangle: shifted by across * (its width + 3) and
  // down * (its height + 3), plus the offsets.
  void PlaceBeside(const TEdges& other, int across, int down, int dx = 0, int dy = 0);

  // Nudges: -1 back, 1 forward (0 for other actions); size class 1..3.
  int NudgeDirection() const;
  int NudgeSize() const;
  // The signed step of a nudge in samples: 1, 100 or 10000, ten times that
  // with Ctrl.
  std::int64_t NudgeStep(bool ctrl) const;

  void Paint(QPainter& painter) const;

 private:
  bool VisibleByRule() const;
  bool EnabledByRule() const;
  void PaintIcon(QPainter& painter) const;
  void PaintHint(QPainter& painter) const;

  TBassClipEditor* editor_;
  int id_;
};

}  // namespace orv
