/*
 * Lays out a fretted neck from an instrument document, or hosts a keyboard widget in its place for
 * other kinds of instrument. LoadInstrument picks the mode and fills Params, open frets, gauges
 * and the marks grid shared by both. UpdateGeometry then turns Params and the widget size into
 * fret lines, bands, string lines and mark points. HitTest and GetStringY read those stored
 * results, so they are only as fresh as the last layout. Setters drop unchanged values and
 * otherwise request a repaint.
 */
#include "instruments/Axe.h"

#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/DebugLog.h"
#include "foundation/TextHelpers.h"
#include "instruments/InstrumentDocs.h"
#include "instruments/VirtualKeyboard.h"
#include "instruments/Woods.h"
#include "platform/WidgetAlign.h"

namespace orv {

namespace {

// The whole text as a decimal integer.
bool ParseWhole(std::string_view text, int& value) {
  // Partial numbers fail: "12x" stops before the end and returns false, though value is already
  // 12. A minus sign is accepted; a plus sign or leading space is not.
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Forces a count from the document into 1 to high, so later code has at least one string and one
// fret. A changed value is logged, not refused.
int ClampCount(int value, int high, const TOrvInstrument& instrument, const char* what) {
  const int clamped = std::clamp(value, 1, high);
  if (clamped != value)
    LogWarning("Instrument \"" + instrument.GetID() + "\": " + std::to_string(value) + " " + what +
               ", the neck uses " + std::to_string(clamped));
  return clamped;
}

}  // namespace

TAxe::TAxe(QWidget* parent)
    : TKroAxe(parent),
      marks_(std::make_unique<TMarkInfo>()),
      fingers_(std::make_unique<TAxeFingers>(6, kMaxNeckFrets)),
      strings_(std::make_unique<TStringsMetrics>()) {
  RegisterWoods();
  resize(width(), 100);
  marks_->MarkStyle = MarkStyle;
  marks_->Owner = this;
  OuterBand.Height = 24;
  BandAbove.Height = 10;
  BandBelow.Height = 10;
  // A one-pixel image stands in until UpdateGeometry knows the real size.
  BackBuffer = QImage(1, 1, QImage::Format_ARGB32);
  // Without tracking, Qt reports mouse moves only while a button is held.
  setMouseTracking(true);
}

// Null when the view needs no keyboard, and also once the keyboard's parent has destroyed it.
TVirtualKeyboard* TAxe::Keyboard() const {
  return keyboard_.data();
}

TAxe::~TAxe() {
  FreeKeyboard();
}

// ---- loading -----------------------------------------------------------------

void TAxe::LoadInstrument(TOrvInstrument* instrument) {
  // A null instrument is ignored and the current one stays loaded.
  if (instrument == nullptr) return;
  Instrument = instrument;
  BeginUpdate();
  // Clears the previous instrument's values, since the keyboard path doesn't set any.
  OpenFret.fill(0);
  try {
    Banjo5 = instrument->GetID() == "Banjo_5";
    // The fifth string of this banjo begins at fret 5, so frets 0 to 4 don't exist on it.
    MissingFrets = Banjo5 ? 5 : 0;
    const TInstrumentKind kind = GetViewKind();
    marks_->OneRow = kind == ikKeyboard;
    if (kind == ikFretboard)
      LoadFretboard();
    else
      LoadKeyboardLike(kind);
  } catch (...) {
    // The update count has to drop on failure too, or no later EndUpdate would reach zero and
    // repaint.
    EndUpdate();
    throw;
  }
  EndUpdate();
  Refresh();
}

void TAxe::LoadKeyboardLike(TInstrumentKind kind) {
  BackBuffer = QImage(1, 1, QImage::Format_ARGB32);
  EnsureKeyboard();
  // In keyboard mode the fret index is the note number itself, so the grid is one string with
  // columns 0 to 120.
  marks_->SetGrid(1, 0, 120);
  if (kind == ikKeyboard) {
    keyboard_->ResetLayout();
    keyboard_->ClearKeyMarks();
  } else if (TOrvInstrumentTuning* tuning = Instrument->GetActiveTuning()) {
    keyboard_->SetLowNote(tuning->GetPathInt("MidiMin", 0));
    keyboard_->SetHighNote(tuning->GetPathInt("MidiMax", 0));
    keyboard_->Offset = tuning->GetPathInt("Offset", 0);
    keyboard_->KeyText = tuning->GetPathText("Key");
  }
  // Read after the low and high notes are set, so that Params takes the range of this tuning and
  // not the former one.
  Params.FirstFret = keyboard_->LowBound();
  Params.LastFret = keyboard_->HighBound();
  Params.FirstString = 1;
  Params.LastString = 1;
  keyboard_->show();
}

void TAxe::LoadFretboard() {
  // Drops any keyboard left from a previous instrument, which would otherwise go on covering the
  // neck.
  FreeKeyboard();
  // Clamped before anything else, because the per-string arrays below are indexed with these
  // counts, starting at 1.
  string_count_ = ClampCount(Instrument->GetStringCount(), kMaxNeckStrings, *Instrument, "strings");
  fret_count_ = ClampCount(Instrument->GetFretCount(), kMaxNeckFrets, *Instrument, "frets");
  // A missing tuning reads as an empty one: open notes 0, every fret there.
  TOrvInstrumentTuning* tuning = Instrument->GetActiveTuning();
  TXMLNode* tuning_strings = tuning != nullptr ? tuning->FindNode("Strings", true) : nullptr;
  TXMLNode* skin_strings = Instrument->FindNode("Skins > Skin > Strings", true);
  Params.FirstString = 1;
  Params.LastString = string_count_;
  Params.FirstFret = 0;
  Params.LastFret = fret_count_;
  fingers_->SetCounts(string_count_, fret_count_);
  strings_->SetCount(string_count_);
  marks_->SetGrid(string_count_, 0, fret_count_);
  const bool courses = Instrument->GetCourseSize() >= 2;
  for (int s = 1; s <= string_count_; ++s) {
    // String 3 reads its open fret from "S3 > Fret0" in the tuning and its gauge from "S3 > S1" in
    // the skin.
    const std::string key = "S" + std::to_string(s);
    OpenFret[static_cast<size_t>(s)] =
        tuning_strings != nullptr ? tuning_strings->GetPathInt(key + " > Fret0", 0) : 0;
    const int primary = ParseStringGauge(UpperCaseAscii(skin_strings->GetPathText(key + " > S1")));
    // The second gauge belongs to paired strings; single courses store 0.
    const int secondary =
        courses ? ParseStringGauge(UpperCaseAscii(skin_strings->GetPathText(key + " > S2"))) : 0;
    Params.PrimaryGauge[static_cast<size_t>(s)] = primary;
    Params.SecondaryGauge[static_cast<size_t>(s)] = secondary;
    strings_->At(s)->Primary = primary;
    strings_->At(s)->Secondary = secondary;
  }
  UpdateBands();
}

void TAxe::EnsureKeyboard() {
  if (keyboard_ != nullptr) return;
  // The keyboard is made a sibling of the neck when there is a parent, and a child of it
  // otherwise. FitKeyboard depends on this choice for its coordinates.
  QWidget* host = parentWidget() != nullptr ? parentWidget() : this;
  keyboard_ = new TVirtualKeyboard(host);
  keyboard_->OwnerNeck = this;
  keyboard_->Marks = marks_.get();
  keyboard_->Color1 = QColor(112, 112, 112);
  keyboard_->Color2 = QColor(240, 240, 240);
  keyboard_->UpdateRange();
  // The handlers capture this, so the keyboard must not outlive the neck; the destructor frees it
  // for that reason.
  keyboard_->OnKeyDown = [this](QObject*, int button, int key, bool) {
    KeyboardClick(button, key);
  };
  keyboard_->OnKeyOver = [this](QObject*, int, int key, bool up) { KeyboardHover(up, key); };
  keyboard_->OnKeyUp = [this](QObject*, int, int key, bool up) { KeyboardRelease(up, key); };
  LinkedView = keyboard_;
  FitKeyboard();
}

void TAxe::FitKeyboard() {
  if (keyboard_ == nullptr) return;
  // The keyboard covers the neck, from the neck's parent when it has one.
  keyboard_->setGeometry(keyboard_->parentWidget() == this ? rect() : geometry());
  // Siblings share one stacking order, so the keyboard has to be raised to cover the neck.
  keyboard_->raise();
}

void TAxe::FreeKeyboard() {
  // The keyboard lives on the neck's parent, which may have freed it first.
  delete keyboard_.data();
  keyboard_ = nullptr;
  // Would otherwise still point at the deleted keyboard.
  LinkedView = nullptr;
}

// Only the outermost call of a nested pair repaints. A call without a matching BeginUpdate does
// nothing, as the count never goes below zero.
void TAxe::EndUpdate() {
  if (update_count_ > 0 && --update_count_ == 0) Invalidate();
}

// Skips the request while the neck has no parent or either of them is hidden; Qt paints a widget
// anyway when it is shown.
void TAxe::Refresh() {
  if (parentWidget() == nullptr || !parentWidget()->isVisible() || !isVisible()) return;
  InvalidateKeyboardOrNeck();
}

void TAxe::Invalidate() {
  // Counts requests, not paints: Qt merges several update calls into one paint event.
  ++repaint_requests_;
  update();
}

void TAxe::InvalidateKeyboardOrNeck() {
  if (IsKeyboardLike() && keyboard_ != nullptr) {
    ++repaint_requests_;
    keyboard_->update();
  } else {
    Invalidate();
  }
}

// ---- geometry ------------------------------------------------------------------

void TAxe::UpdateGeometry() {
  // A keyboard does its own layout, so there are no fret lines or bands to work out.
  if (IsKeyboardLike()) return;
  const int w = width();
  const int h = height();
  if (BackBuffer.width() != w || BackBuffer.height() != h)
    BackBuffer = QImage(std::max(w, 1), std::max(h, 1), QImage::Format_ARGB32);
  // The order matters: UpdateBands takes the board's end from the fret lines and hands fret and
  // note positions to the string layout. The mark points come after both, since they need NoteX
  // and GetStringY.
  UpdateFretLines();
  UpdateBands();
  const int n = GetStringCount();
  const int frets = GetFretCount();
  for (int s = 1; s <= n; ++s)
    for (int f = 0; f <= frets; ++f) marks_->SetCellPoint(s, f, QPoint(NoteX(f), GetStringY(s, f)));
  LayoutInlays();
  LayoutBanjoCut();
  // Remembers which settings the stored geometry belongs to.
  LastParams = Params;
}

// Everything is computed with the nut on the left and mirrored at the end. Slot 0 of the array is
// fret -1, which stays at 0 and serves as the left border of the open-string cell; the nut is at
// 24.
void TAxe::UpdateFretLines() {
  const int w = width();
  const int n = std::max(GetFretCount(), 1);
  fret_x_.fill(0);
  auto set_fret = [&](int f, int v) { fret_x_[static_cast<size_t>(f + 1)] = v; };
  set_fret(0, 24);
  // Slot 29 marks the far end of the scale. It is set before the frets here because mode 2 derives
  // its scale from it.
  if (ScaleMode > 0) set_fret(29, w - 8);
  const double table_n = FretPositionTable[static_cast<size_t>(n)];
  double scale = 0;
  // Mode 0 puts the last fret at w - 10 and mode 1 at w - 126, so a width of 800 gives 790 and
  // 674. Mode 2 ignores the fret count: a table value of 1000 lands halfway between the nut and
  // slot 29.
  if (ScaleMode == 1)
    scale = (w - 150) / table_n;
  else if (ScaleMode == 2)
    scale = ((FretX(29) - 24) / 2) / 1000.0;
  else
    scale = (w - 24 - 10) / table_n;
  for (int f = 1; f <= kMaxNeckFrets; ++f)
    set_fret(f, 24 + static_cast<int>(
                         std::nearbyint(FretPositionTable[static_cast<size_t>(f)] * scale)));
  // A cell's point is the middle between its fret line and the one before: cell 0 lies between 0
  // and 24, at 12.
  for (int f = 0; f <= kMaxNeckFrets; ++f)
    cell_x_[static_cast<size_t>(f)] = FretX(f - 1) + (FretX(f) - FretX(f - 1)) / 2;
  cell_x_[25] = FretX(kMaxNeckFrets);
  // The far end lies as far beyond fret 12 as the nut lies before it: fret 12 at 300 gives 576.
  if (ScaleMode == 0) set_fret(29, 2 * FretX(12) - 24);
  if (!NutAtLeft()) {
    // Cells are mirrored from their finished values, not recomputed, because the slot for fret -1
    // isn't mirrored. At width 600 the nut moves from 24 to 576 and cell 0 from 12 to 588.
    for (int f = 0; f <= 29; ++f) set_fret(f, w - FretX(f));
    for (int& x : cell_x_) x = w - x;
  }
  // On a fretless neck a note sounds at the line itself; with frets the finger goes between two
  // lines.
  const bool fretless = Instrument != nullptr && Instrument->IsFretless();
  for (int f = 0; f <= kMaxNeckFrets; ++f)
    note_x_[static_cast<size_t>(f)] = fretless ? FretX(f) : CellX(f);
}

void TAxe::UpdateBands() {
  const int w = width();
  const int h = height();
  const int n = std::max(GetFretCount(), 1);
  int left = 0;
  int right = w;
  BodyArea = QRect();
  // In modes 1 and 2 the board ends 18 pixels past the last fret and BodyArea takes the rest. In
  // mode 0 the board fills the width and BodyArea stays empty.
  if (ScaleMode > 0) {
    if (NutAtLeft()) {
      right = std::min(w, FretX(n) + 18);
      BodyArea.setCoords(right, 0, w, h - 1);
    } else {
      left = std::max(0, FretX(n) - 18);
      BodyArea.setCoords(0, 0, left, h - 1);
    }
  }
  // The board gets the height the bands leave over. At height 100 with bands of 24, 10 and 10 that
  // is 56: seen from above, the outer band is rows 0 to 23, the board 34 to 89 and the lower band
  // 90 to 99.
  BoardHeight = h - OuterBand.Height - BandAbove.Height - BandBelow.Height;
  // Bottom is the band's last row, while the returned value is the first row after it.
  auto place = [](TAxeBand& band, int top) {
    band.Top = top;
    band.Bottom = top + band.Height - 1;
    return top + band.Height;
  };
  int y = 0;
  if (IsAboveView()) y = place(OuterBand, y);
  y = place(BandAbove, y);
  const int board_top = y;
  y += BoardHeight;
  y = place(BandBelow, y);
  if (!IsAboveView()) place(OuterBand, y);
  Board.setCoords(left, board_top, right, board_top + BoardHeight - 1);
  // A width of 0 makes both edge rectangles empty, as their bottom then lies one row above their
  // top.
  BindingWidth = IsDarkWood() ? 1 : 0;
  TopEdge.setCoords(left, board_top, right, board_top + BindingWidth - 1);
  BottomEdge.setCoords(left, Board.bottom() - BindingWidth + 1, right, Board.bottom());
  TNeckLines lines;
  lines.Width = w;
  lines.NutAtLeft = NutAtLeft();
  lines.AboveView = IsAboveView();
  lines.BoardTop = Board.top();
  lines.BoardBottom = Board.bottom();
  // Fret slots reach 4 pixels into a neighbouring band, but only if it is taller than 5. In the
  // example above they run from 30 to 93.
  lines.SlotsTop = board_top - (BandAbove.Height > 5 ? 4 : 0);
  lines.SlotsBottom = Board.bottom() + (BandBelow.Height > 5 ? 4 : 0);
  lines.FretX = fret_x_;
  lines.NoteX = note_x_;
  lines.Banjo5 = Banjo5;
  strings_->Layout(GetStringCount(), lines);
}

// ---- queries -------------------------------------------------------------------

TInstrumentKind TAxe::GetViewKind() const {
  // No instrument counts as a fretboard, and an unknown type as a keyboard.
  if (Instrument == nullptr) return ikFretboard;
  const std::string type = Instrument->GetType();
  if (type == "Fretboard") return ikFretboard;
  if (type == "Wind") return ikWind;
  if (type == "Voice") return ikVoice;
  return ikKeyboard;
}

int TAxe::GetStringCount() const {
  if (IsKeyboardLike()) return 1;
  return Instrument == nullptr ? 0 : string_count_;
}

// For a keyboard this is its highest key, because keys take the place of frets; 1 while no
// keyboard exists.
int TAxe::GetFretCount() const {
  if (IsKeyboardLike()) return keyboard_ != nullptr ? keyboard_->KeyHigh : 1;
  return Instrument == nullptr ? 0 : fret_count_;
}

// View 4 is reported for keyboards only; Params.View keeps the neck's own value from 0 to 3.
TAxeView TAxe::GetView() const {
  return IsKeyboardLike() ? 4 : Params.View;
}

// Views 0 and 3 have the nut on the left, 1 and 2 on the right. Views 0 and 2 look from above, so
// each number fixes both properties.
bool TAxe::NutAtLeft() const {
  return Params.View == 0 || Params.View == 3;
}

bool TAxe::IsAboveView() const {
  return Params.View == 0 || Params.View == 2;
}

int TAxe::GetOpenStringNote(int string_no, int course) const {
  if (Instrument == nullptr) return 0;
  TOrvInstrumentTuning* tuning = Instrument->GetActiveTuning();
  return tuning != nullptr ? tuning->GetStringNote(string_no, course) : 0;
}

bool TAxe::IsMissingFret(int string_no, int fret) const {
  return Banjo5 && string_no == 5 && fret < 5;
}

// Returns 0 where no note can be played. Otherwise it adds frets to the open note: 64 at fret 3
// gives 67.
int TAxe::GetNoteAt(int string_no, int fret) const {
  if (IsMissingFret(string_no, fret)) return 0;
  if (IsKeyboardLike()) {
    if (keyboard_ == nullptr) return 0;
    return fret >= keyboard_->KeyLow && fret <= keyboard_->KeyHigh ? fret : 0;
  }
  if (string_no < 1 || string_no > GetStringCount() || fret < 0 || fret > GetFretCount()) return 0;
  return GetOpenStringNote(string_no, 0) + fret;
}

int TAxe::GetLowestShownNote() const {
  if (IsKeyboardLike()) return Params.FirstFret;
  bool any = false;
  int low = 0;
  for (int s = std::max(Params.FirstString, 1); s <= std::min(Params.LastString, GetStringCount());
       ++s) {
    int first = Params.FirstFret;
    // The short string can't sound below fret 5, so a range from 0 to 12 counts it from 5, and a
    // range ending at 3 leaves it out.
    if (Banjo5 && s == 5) first = std::max(first, MissingFrets);
    if (first > Params.LastFret) continue;
    const int note = GetOpenStringNote(s, 0) + first;
    // The any flag tells the first string apart, since low starts at 0 and would win every
    // comparison.
    low = any ? std::min(low, note) : note;
    any = true;
  }
  return low;
}

int TAxe::GetHighestShownNote() const {
  if (IsKeyboardLike()) return Params.LastFret;
  int high = 0;
  for (int s = std::max(Params.FirstString, 1); s <= std::min(Params.LastString, GetStringCount());
       ++s) {
    // A range that ends before the short string begins contributes no note from it.
    if (Banjo5 && s == 5 && Params.LastFret < MissingFrets) continue;
    high = std::max(high, GetOpenStringNote(s, 0) + Params.LastFret);
  }
  return high;
}

int TAxe::GetStringY(int string_no, int fret) const {
  const int n = strings_->Count();
  if (n == 0) return 0;
  const int away = IsAboveView() ? 20 : -20;
  if (string_no < 1) return strings_->At(1)->Center - away;
  if (string_no > n) return strings_->At(n)->Center + away;
  const TStringMetrics& m = *strings_->At(string_no);
  if (fret >= 1 && fret <= kMaxNeckFrets) return m.YAt(NoteX(fret));
  return m.Center;  // -2..0, 100, 101 and anything else: the centre line
}

TAxeHit TAxe::HitTest(int x, int y) const {
  TAxeHit hit;
  const int n = GetFretCount();
  if (IsKeyboardLike() || Instrument == nullptr) return hit;
  const bool nut_left = NutAtLeft();
  const bool fretless = Instrument->IsFretless();
  // Takes the first fret whose line is at or past x. With the nut on the left and lines at 24, 80
  // and 130, an x of 100 gives fret 2. A fretless neck switches halfway between two lines.
  for (int f = 0; f <= n; ++f) {
    const bool inside = fretless ? (nut_left ? x < CellX(f + 1) : x > CellX(f + 1))
                                 : (nut_left ? FretX(f) >= x : FretX(f) <= x);
    if (inside) {
      hit.Fret = f;
      break;
    }
  }
  if (hit.Fret < 0) return hit;
  struct TRow {
    int string_no, y;
  };
  std::vector<TRow> rows;
  for (int s = 1; s <= strings_->Count(); ++s)
    rows.push_back({s, strings_->At(s)->YAt(NoteX(hit.Fret))});
  // Sorted by row because string numbers run downwards in some views and upwards in others.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const TRow& a, const TRow& b) { return a.y < b.y; });
  for (size_t i = 0; i < rows.size(); ++i) {
    int lo = 0;
    int hi = 0;
    if (rows.size() == 1) {
      lo = strings_->At(rows[0].string_no)->SlotTop;
      hi = strings_->At(rows[0].string_no)->SlotBottom + 1;
    } else {
      // Neighbouring strings share the space at the midpoint, and the outer ones reach half a gap
      // further out. Rows 10, 20 and 30 own 5 to 14, 15 to 24 and 25 to 35.
      lo = i == 0 ? rows[0].y - (rows[1].y - rows[0].y) / 2 : (rows[i - 1].y + rows[i].y) / 2;
      hi = i + 1 == rows.size() ? rows[i].y + (rows[i].y - rows[i - 1].y) / 2 + 1
                                : (rows[i].y + rows[i + 1].y) / 2;
    }
    if (y >= lo && y < hi) {
      // A fret below the string's first playable one reports the fret but no string.
      if (OpenFret[static_cast<size_t>(rows[i].string_no)] <= hit.Fret)
        hit.String = rows[i].string_no;
      break;
    }
  }
  return hit;
}

bool TAxe::IsGuitar() const {
  return IsFretted() && GetStringCount() == 6 && Instrument != nullptr &&
         LowerCaseAscii(Instrument->GetID()).find("guitar") != std::string::npos;
}

// Matches parts of the skin name in lower case; everything but these two light woods counts as
// dark.
bool TAxe::IsDarkWood() const {
  const std::string name = LowerCaseAscii(SkinName);
  return name.find("mapl") == std::string::npos && name.find("beec") == std::string::npos;
}

// ---- settings --------------------------------------------------------------------

void TAxe::SetView(TAxeView view) {
  if (view < 0 || view > 3 || view == Params.View) return;
  Params.View = view;
  Refresh();
}

void TAxe::SetLeftHanded(bool flag) {
  const int v = Params.View;
  if (v < 0 || v > 3)
    SetView(flag ? 3 : 1);
  else
    SetView((flag ? 2 : 0) + (v % 2));
}

void TAxe::SetFrontView(bool flag) {
  const int v = Params.View;
  if (v < 0 || v > 3)
    SetView(flag ? 1 : 0);
  else
    SetView((v >= 2 ? 2 : 0) + (flag ? 1 : 0));
}

void TAxe::SetDotStyle(int style) {
  // Only the listed styles are accepted; any other number leaves the setting alone.
  if (style != fdNone && style != fdRoundAuto && style != fdRectAuto && style != fdSmallEdge)
    return;
  if (style == Params.DotStyle) return;
  Params.DotStyle = style;
  Invalidate();
}

void TAxe::SetCursorStyle(int style) {
  if (style == CursorStyle) return;
  CursorStyle = style;
  Refresh();
}

void TAxe::SetScaleMode(int mode) {
  if (mode < 0 || mode > 2 || mode == ScaleMode) return;
  ScaleMode = mode;
  Invalidate();
}

void TAxe::SetFirstFret(int fret) {
  const int lo = IsKeyboardLike() && keyboard_ != nullptr ? keyboard_->KeyLow : 0;
  const int hi = IsKeyboardLike() && keyboard_ != nullptr ? keyboard_->KeyHigh : GetFretCount();
  // std::clamp needs a low bound no greater than the high one, which the max guarantees.
  fret = std::clamp(fret, lo, std::max(lo, hi));
  if (fret == Params.FirstFret) return;
  Params.FirstFret = fret;
  Refresh();
}

void TAxe::SetLastFret(int fret) {
  const int lo = IsKeyboardLike() && keyboard_ != nullptr ? keyboard_->KeyLow : 0;
  const int hi = IsKeyboardLike() && keyboard_ != nullptr ? keyboard_->KeyHigh : GetFretCount();
  fret = std::clamp(fret, lo, std::max(lo, hi));
  if (fret == Params.LastFret) return;
  Params.LastFret = fret;
  Refresh();
}

void TAxe::SetFirstString(int string_no) {
  if (string_no < 0) return;
  // A negative number is ignored, while 0 becomes 1 and 9 on a six-string neck becomes 6. First
  // isn't checked against last; if it is greater, the note queries visit no string and return 0.
  string_no = std::clamp(string_no, 1, std::max(1, GetStringCount()));
  if (string_no == Params.FirstString) return;
  Params.FirstString = string_no;
  Refresh();
}

void TAxe::SetLastString(int string_no) {
  if (string_no < 0) return;
  string_no = std::clamp(string_no, 1, std::max(1, GetStringCount()));
  if (string_no == Params.LastString) return;
  Params.LastString = string_no;
  Refresh();
}

// ---- marks -----------------------------------------------------------------------

bool TAxe::ClearMarks(const std::string& set_name, bool no_repaint) {
  return ClearMarkState(set_name, no_repaint, false);
}

// Clears the named set along with finger text, fingerings and bends, and returns whether the
// marks, text or fingerings changed. The no_repaint flag concerns the neck only.
bool TAxe::ClearMarkState(const std::string& set_name, bool no_repaint, bool keep_set) {
  bool changed = marks_->ClearMarkSet(set_name, keep_set);
  if (!FingerText.empty()) changed = true;
  FingerText.clear();
  if (fingers_->Clear()) changed = true;
  if (IsFretted()) {
    strings_->ClearBends();
    // Params.Bends is the text form of the bends and must be renewed whenever they change.
    Params.Bends = strings_->BendsText();
  }
  if (IsKeyboardLike()) {
    if (keyboard_ != nullptr) {
      ++repaint_requests_;
      keyboard_->update();
    }
  } else if (changed && !no_repaint) {
    Invalidate();
  }
  return changed;
}

void TAxe::PutMarks(const std::string& set_name, const std::string& spec) {
  // A replaced set keeps its place among the others; an empty spec drops it.
  ClearMarkState(set_name, true, !spec.empty());
  marks_->MarkStyle = MarkStyle;
  // Style and set have to be in place before ApplyMarkSets combines the sets, and the single
  // repaint comes last so that no half-built state is shown.
  marks_->InitMarkStyle(MarkStyle);
  marks_->PutMarkSet(set_name, spec);
  marks_->ApplyMarkSets();
  InvalidateKeyboardOrNeck();
}

void TAxe::ApplyBendToken(std::string_view token) {
  if (token.size() < 2) return;
  const size_t at = token.find('@');
  // The search starts at the at sign, so a dot in the amount isn't taken for the separator.
  const size_t dot = token.find('.', at == std::string_view::npos ? 0 : at);
  if (at == std::string_view::npos || dot == std::string_view::npos) return;
  int amount = 0;
  if (token[0] == 'Z') {
    // Z tokens use a fixed amount whose sign follows the view, and ignore any digits after the
    // letter.
    amount = IsAboveView() ? 12 : -12;
  } else if (!ParseWhole(token.substr(1, at - 1), amount)) {
    return;
  }
  int string_no = 0;
  int fret = 0;
  if (!ParseWhole(token.substr(at + 1, dot - at - 1), string_no)) return;
  if (!ParseWhole(token.substr(dot + 1, 2), fret)) return;
  if (amount < -300 || amount > 300) return;
  if (string_no < 1 || string_no > GetStringCount() || fret < 0 || fret > GetFretCount()) return;
  strings_->AddBend(string_no, fret, amount);
  Params.Bends = strings_->BendsText();
}

void TAxe::ApplyFingerSpec(std::string_view spec) {
  fingers_->Parse(spec);
}

// A parent, when given, owns the neck in the usual Qt way; without one the caller does.
TAxe* CreateAxe(QWidget* parent, bool fill) {
  auto* neck = new TAxe(parent);
  if (fill) {
    SetAlign(neck, TAlign::alClient);
  } else {
    // Top alignment leaves the height to the widget, so it is set here.
    neck->resize(neck->width(), 200);
    SetAlign(neck, TAlign::alTop);
  }
  neck->SetCursorStyle(2);
  return neck;
}

}  // namespace orv
