#pragma once

// The common base of the drawn instrument views (the neck and the keyboard
// view) and the event types they share with their users.

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

namespace orv {

// What happened at a note event.
enum TAxeClickSource : int32_t {
  acsNone,
  acsMouseLeft,
  acsMouseRight,
  acsMouseMiddle,
  acsMouseOver,
  acsMouseOff,
  acsPR,
  acsMidiIn,
  acsMidiInNoteOn,
  acsMidiInNoteOff,
  acsPopupLeft,
  acsPopupRight,
  acsChangeInstrument
};

// The neck's inlay-dot style. The neck draws fdNone, fdRoundAuto, fdRectAuto
// and fdSmallEdge; every other value draws no dots.
enum TFretboardDotShape : int32_t {
  fdNone,
  fdRoundAuto,
  fdRoundWhite,
  fdRoundBlack,
  fdRoundPearl,
  fdRectAuto,
  fdLPC,
  fdLPS,
  fdIbanezArtist,
  fdReserved,
  fdSmallEdge,
  fdCustom
};

// A staff symbol kind; the instrument views leave it 0.
using TStaffObjectKind = int32_t;

// One note event of a drawn instrument.
struct TAxeNoteInfoRec {
  TAxeClickSource EventCode = acsNone;
  Qt::KeyboardModifiers Shift;
  int32_t MouseButton = 0;  // 0 left, 1 right, 2 middle
  bool PreferSharps = false;
  int32_t String = 0;  // 1..n (1 for keyboard views)
  int32_t Fret = 0;    // for keyboard views the key's MIDI note
  int32_t Note = 0;
  int32_t Note2 = 0;
  int32_t SoundingNote = 0;  // Note + TranspositionOffset
  int32_t DiatonicStep = 0;
  int32_t Alteration = 0;
  int32_t Spare1 = 0;
  int32_t Spare2 = 0;
  int32_t TranspositionOffset = 0;
  int32_t Spare3 = 0;
  int32_t Spare4 = 0;
  bool BelowString = false;
  TStaffObjectKind StaffObject = 0;
  int64_t TimeStamp = 0;  // ms tick of a press or release; 0 for hover
};

class TKroAxe;
using TAxeNoteEvent = std::function<void(TKroAxe* sender, TAxeNoteInfoRec note_info)>;

class TKroAxe : public QWidget {
 public:
  // Named "Axe" + NextUniqueName(), with an empty 32-bit back buffer.
  explicit TKroAxe(QWidget* parent = nullptr);
  ~TKroAxe() override;

  // The view this one hands its work to (the neck's embedded keyboard view);
  // not owned through this field.
  TKroAxe* LinkedView = nullptr;
  // The off-screen picture a view renders into before copying it out.
  QImage BackBuffer;
};

}  // namespace orv
