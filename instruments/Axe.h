#pragma once

// The drawn neck of a stringed instrument: what it holds, how it loads an
// instrument, how its size becomes geometry (fret lines, cells, strings,
// bands), and how a point maps to a string, a fret and a MIDI note. Keyboard,
// wind and voice instruments are handed to an embedded keyboard view.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QRect>

#include "drawing/ScanTypes.h"
#include "instruments/AxeFingers.h"
#include "instruments/AxeTypes.h"
#include "instruments/MarkInfo.h"
#include "instruments/StringsMetrics.h"

namespace orv {

class TAxeScanLines;
class TOrvInstrument;
class TVirtualKeyboard;

inline constexpr int kMaxNeckFrets = 24;

// 0 fretboard, 1 keyboard (and every unknown type), 2 wind, 3 voice.
enum TInstrumentKind : int { ikFretboard = 0, ikKeyboard = 1, ikWind = 2, ikVoice = 3 };

// 0 right-handed from above, 1 right-handed from the front, 2 left-handed
// from above, 3 left-handed from the front; 4 answers for keyboard-likes.
using TAxeView = int;

// Relative fret distances by fret count; T[12] is 1000.
inline constexpr std::array<int, 32> FretPositionTable = {
    0,    102,  201,  296,  387,  474,  559,  640,  717,  792,  864,  933,  1000, 1064, 1126, 1185,
    1242, 1296, 1349, 1399, 1448, 1495, 1540, 1583, 1625, 1665, 1703, 1740, 1775, 1810, 1843, 1874};

struct TFretboardParams {
  std::array<int, kMaxNeckStrings + 1> PrimaryGauge{};  // index 1..12
  std::array<int, kMaxNeckStrings + 1> SecondaryGauge{};
  TAxeView View = 0;
  int DotStyle = fdRoundAuto;
  std::string Bends;
  int FirstFret = 0;
  int FirstString = 1;
  int LastFret = 0;
  int LastString = 0;
  bool operator==(const TFretboardParams&) const = default;
};

// A horizontal band around the board.
struct TAxeBand {
  int Height = 0;
  int GradientRows = 9;
  QColor Color1 = QColor(255, 255, 255);
  QColor Color2 = QColor(96, 96, 96);
  int Split = 0;  // 0: none
  QColor SplitColor1 = QColor(255, 255, 255);
  QColor SplitColor2 = QColor(96, 96, 96);
  int Top = 0;
  int Bottom = -1;
};

struct TAxeHit {
  int String = -1;
  int Fret = -1;
};

class TAxe : public TKroAxe {
 public:
  explicit TAxe(QWidget* parent = nullptr);
  ~TAxe() override;

  // ---- state -------------------------------------------------------------
  TOrvInstrument* Instrument = nullptr;  // not owned
  std::array<int, kMaxNeckStrings + 1> OpenFret{};
  bool Banjo5 = false;
  int MissingFrets = 0;
  TFretboardParams Params;
  TFretboardParams LastParams;
  int MarkStyle = 3;
  std::string SkinName = "rosewood01";
  int CursorStyle = 0;
  int ScaleMode = 0;
  TAxeBand OuterBand;
  TAxeBand BandAbove;
  TAxeBand BandBelow;
  QColor BindingColor = QColor(228, 217, 111);
  int HoverString = -1;
  int HoverFret = -1;
  // Tick of the hover's start or last move; 0 when not hovering.
  int64_t HoverStart = 0;
  // The 20 x 20 box around the hovered note's point; all -1 when none.
  QRect HoverBox = QRect(QPoint(-1, -1), QPoint(-1, -1));
  // New note - previous note of the last hover move (for the keyboard view
  // previous key - new key): flats when negative.
  int LastPitchStep = 0;
  int LastHoverNote = 0;
  // +1 or -1 by the keyboard view's last hover direction; 0 until it reports.
  int KeyboardDirection = 0;
  int LastKeyboardKey = 0;
  // Set by a render that drew the hover cursor.
  bool HoverDrawn = false;
  // The union of the mark cells drawn by the last paint; empty when none.
  QRect MarkBounds;
  TAxeNoteInfoRec NoteInfo;
  std::string FingerText;
  TAxeNoteEvent OnNote;
  TAxeNoteEvent OnRawEvent;

  // ---- geometry (recomputed at every render) ------------------------------
  int FretX(int fret) const { return fret_x_[static_cast<size_t>(fret + 1)]; }
  int CellX(int fret) const { return cell_x_[static_cast<size_t>(fret)]; }
  int NoteX(int fret) const { return note_x_[static_cast<size_t>(fret)]; }
  QRect Board;
  int BoardHeight = 0;
  int BindingWidth = 0;
  QRect TopEdge;
  QRect BottomEdge;
  QRect BodyArea;

  // ---- collaborators -----------------------------------------------------
  TMarkInfo& Marks() { return *marks_; }
  TAxeFingers& Fingers() { return *fingers_; }
  TStringsMetrics& Strings() { return *strings_; }
  // The embedded keyboard view; nil for fretted instruments.
  TVirtualKeyboard* Keyboard() const;

  // ---- loading -----------------------------------------------------------
  void LoadInstrument(TOrvInstrument* instrument);
  void Reload() { LoadInstrument(Instrument); }
  void BeginUpdate() { ++update_count_; }
  void EndUpdate();
  void Refresh();
  // Recomputes every coordinate from the size and the settings.
  void UpdateGeometry();

  // ---- queries -------------------------------------------------------------
  TInstrumentKind GetViewKind() const;
  bool IsFretted() const { return GetViewKind() == ikFretboard; }
  bool IsKeyboardLike() const { return GetViewKind() != ikFretboard; }
  bool IsWindView() const { return GetViewKind() == ikWind; }
  bool IsVoiceView() const { return GetViewKind() == ikVoice; }
  // The loaded counts, clamped to what the neck can hold.
  int GetStringCount() const;
  int GetFretCount() const;
  TAxeView GetView() const;
  bool NutAtLeft() const;
  bool IsAboveView() const;
  int GetOpenStringNote(int string_no, int course) const;
  bool IsMissingFret(int string_no, int fret) const;
  int GetNoteAt(int string_no, int fret) const;
  int GetLowestShownNote() const;
  int GetHighestShownNote() const;
  int GetStringY(int string_no, int fret) const;
  TAxeHit HitTest(int x, int y) const;
  bool IsGuitar() const;
  bool IsDarkWood() const;

  // ---- settings ----------------------------------------------------------
  void SetView(TAxeView view);
  void SetLeftHanded(bool flag);
  void SetFrontView(bool flag);
  void SetDotStyle(int style);
  void SetCursorStyle(int style);
  void SetScaleMode(int mode);
  void SetFirstFret(int fret);
  void SetLastFret(int fret);
  void SetFirstString(int string_no);
  void SetLastString(int string_no);

  // ---- marks -------------------------------------------------------------
  bool ClearMarks(const std::string& set_name, bool no_repaint);
  void PutMarks(const std::string& set_name, const std::string& spec);
  void SetMarks(const std::string& spec) { PutMarks({}, spec); }
  void ApplyBendToken(std::string_view token);
  void ApplyFingerSpec(std::string_view spec);

  // The number of times the neck asked for a repaint (tests watch it).
  int RepaintRequests() const { return repaint_requests_; }

  // Renders the whole picture into BackBuffer (what a paint copies out);
  // without an instrument, or for keyboard-likes, nothing.
  void Render();

  // ---- mouse -------------------------------------------------------------
  // What the mouse does to the neck; the Qt handlers pass their events here.
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void MouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  // Makes (String, Fret) the hovered cell; a cell off the neck ends the hover.
  void SetHoveredCell(int string_no, int fret);
  // Ends the hover, sending a hover record for string 0 when WithEvent.
  void EndHover(bool with_event);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  // An inlay laid out at the geometry update: a disc or a block.
  struct TInlay {
    bool Block = false;
    int X = 0;
    int Y = 0;
    int Radius = 0;
    TRect Rect;
  };
  // The part of the board cut away beside a banjo's short fifth string.
  struct TBanjoCut {
    bool Active = false;
    int Top = 0;  // rows, inclusive
    int Bottom = -1;
    int X1 = 0;  // the taper, in picture columns
    int X2 = 0;
  };

  void LayoutInlays();
  void LayoutBanjoCut();
  TRect BoardRect() const;
  void RenderBands(TAxeScanLines& s) const;
  void RenderWood(TAxeScanLines& s) const;
  void RenderBinding(TAxeScanLines& s) const;
  void RenderInlays(TAxeScanLines& s) const;
  void RenderFrets(TAxeScanLines& s) const;
  void RenderNut(TAxeScanLines& s) const;
  void RenderSaddle(TAxeScanLines& s) const;
  void RenderStrings(TAxeScanLines& s, int direction) const;
  void RenderBanjoCut(TAxeScanLines& s) const;
  void LayoutHand();
  void RenderHand(TAxeScanLines& s);
  void RenderMarks(TAxeScanLines& s);
  void RenderHover(TAxeScanLines& s);

  void Invalidate();
  void InvalidateKeyboardOrNeck();
  void FitKeyboard();
  void SendHover(int note, int offset, bool below, int string_no, int fret);
  void KeyboardHover(bool up, int key);
  void KeyboardClick(int button, int key);
  void KeyboardRelease(bool up, int key);
  bool ClearMarkState(const std::string& set_name, bool no_repaint, bool keep_set);
  void LoadKeyboardLike(TInstrumentKind kind);
  void LoadFretboard();
  void EnsureKeyboard();
  void FreeKeyboard();
  void UpdateFretLines();
  void UpdateBands();

  std::array<int, 31> fret_x_{};  // FretX[-1..29]
  std::array<int, 26> cell_x_{};  // CellX[0..25]
  std::array<int, 25> note_x_{};  // NoteX[0..24]
  std::vector<TInlay> inlays_;
  TBanjoCut banjo_cut_;
  QRect render_mark_bounds_;
  bool painting_ = false;
  int string_count_ = 0;
  int fret_count_ = 0;
  int update_count_ = 0;
  int repaint_requests_ = 0;
  std::unique_ptr<TMarkInfo> marks_;
  std::unique_ptr<TAxeFingers> fingers_;
  std::unique_ptr<TStringsMetrics> strings_;
  // A child widget of the neck's parent, which may free it first.
  QPointer<TVirtualKeyboard> keyboard_;
};

// A neck on Parent with cursor style 2: filling Parent when Fill, else at
// its top, 200 pixels high.
TAxe* CreateAxe(QWidget* parent, bool fill);

}  // namespace orv
