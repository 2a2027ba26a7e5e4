#pragma once

#include <string_view>
#include <vector>

namespace orv {

// The shape texts the program draws with TScanLines::DrawShapeCode, in the
// run-length shape format ("Label=WxH:" or "Label=WxH@X0xY0:" and the codes).

// Music symbols.
extern const std::string_view kShapeFlat18x47;
extern const std::string_view kShapeDoubleFlat33x47;
extern const std::string_view kShapeSharp26x43;
extern const std::string_view kShapeDoubleSharp23x22;
extern const std::string_view kShapeStar12x12;
extern const std::string_view kShapeSharp9x21;
extern const std::string_view kShapeFlat8x19;
extern const std::string_view kShapeBlackBb;
extern const std::string_view kShapeBlackEb;
extern const std::string_view kShapeQuarterRest;
// The neck's hover mask: twelve soft dots on a ring of radius 13 around (15, 15).
extern const std::string_view kShapeNeckMask;
// Round dots of 7 to 31 pixels across.
extern const std::string_view kShapeDot7, kShapeDot9, kShapeDot11, kShapeDot13, kShapeDot15,
    kShapeDot17, kShapeDot19, kShapeDot21, kShapeDot23, kShapeDot25, kShapeDot27, kShapeDot29,
    kShapeDot31;
// Fingering digits, 9 x 13.
extern const std::string_view kShapeDigit0, kShapeDigit1, kShapeDigit2, kShapeDigit3, kShapeDigit4,
    kShapeDigit5, kShapeDigit6, kShapeDigit7, kShapeDigit8, kShapeDigit9;

// Notation symbols, guitar marks, letters and arrows, each in a small size (beside
// the fingering digits) and a large size (beside the large accidentals).
// Clefs.
extern const std::string_view kShapeTrebleClefSmall, kShapeTrebleClefLarge, kShapeBassClefSmall,
    kShapeBassClefLarge, kShapeTabClefSmall, kShapeTabClefLarge;
// Note heads, and notes with their stems up and down.
extern const std::string_view kShapeWholeHeadSmall, kShapeWholeHeadLarge, kShapeHalfHeadSmall,
    kShapeHalfHeadLarge, kShapeQuarterHeadSmall, kShapeQuarterHeadLarge, kShapeHalfNoteUpSmall,
    kShapeHalfNoteUpLarge, kShapeHalfNoteDownSmall, kShapeHalfNoteDownLarge,
    kShapeQuarterNoteUpSmall, kShapeQuarterNoteUpLarge, kShapeQuarterNoteDownSmall,
    kShapeQuarterNoteDownLarge, kShapeEighthNoteUpSmall, kShapeEighthNoteUpLarge,
    kShapeEighthNoteDownSmall, kShapeEighthNoteDownLarge, kShapeSixteenthNoteUpSmall,
    kShapeSixteenthNoteUpLarge, kShapeSixteenthNoteDownSmall, kShapeSixteenthNoteDownLarge;
// Rests and flags.
extern const std::string_view kShapeWholeRestSmall, kShapeWholeRestLarge, kShapeHalfRestSmall,
    kShapeHalfRestLarge, kShapeQuarterRestMusicSmall, kShapeQuarterRestMusicLarge,
    kShapeEighthRestSmall, kShapeEighthRestLarge, kShapeSixteenthRestSmall,
    kShapeSixteenthRestLarge, kShapeEighthFlagUpSmall, kShapeEighthFlagUpLarge,
    kShapeEighthFlagDownSmall, kShapeEighthFlagDownLarge, kShapeSixteenthFlagUpSmall,
    kShapeSixteenthFlagUpLarge, kShapeSixteenthFlagDownSmall, kShapeSixteenthFlagDownLarge;
// Articulation and tempo.
extern const std::string_view kShapeStaccatoSmall, kShapeStaccatoLarge, kShapeAccentSmall,
    kShapeAccentLarge, kShapeTenutoSmall, kShapeTenutoLarge, kShapeFermataSmall, kShapeFermataLarge,
    kShapeTempoNoteSmall, kShapeTempoNoteLarge;
// Repeat signs: the bars at the beginning and end of a repeat, the ends of an ending's bracket.
extern const std::string_view kShapeRepeatBeginSmall, kShapeRepeatBeginLarge, kShapeRepeatEndSmall,
    kShapeRepeatEndLarge, kShapeVoltaBeginSmall, kShapeVoltaBeginLarge, kShapeVoltaEndSmall,
    kShapeVoltaEndLarge;
// Guitar marks: strums, hammer-on, pull-off, slides and bend.
extern const std::string_view kShapeStrumUpSmall, kShapeStrumUpLarge, kShapeStrumDownSmall,
    kShapeStrumDownLarge, kShapeHammerOnSmall, kShapeHammerOnLarge, kShapePullOffSmall,
    kShapePullOffLarge, kShapeSlideUpSmall, kShapeSlideUpLarge, kShapeSlideDownSmall,
    kShapeSlideDownLarge, kShapeBendSmall, kShapeBendLarge;
// Note letters and the thumb (T) and the fingers' letters (i, m, a, p).
extern const std::string_view kShapeLetterASmall, kShapeLetterALarge, kShapeLetterBSmall,
    kShapeLetterBLarge, kShapeLetterCSmall, kShapeLetterCLarge, kShapeLetterDSmall,
    kShapeLetterDLarge, kShapeLetterESmall, kShapeLetterELarge, kShapeLetterFSmall,
    kShapeLetterFLarge, kShapeLetterGSmall, kShapeLetterGLarge, kShapeLetterTSmall,
    kShapeLetterTLarge, kShapeFingeriSmall, kShapeFingeriLarge, kShapeFingermSmall,
    kShapeFingermLarge, kShapeFingeraSmall, kShapeFingeraLarge, kShapeFingerpSmall,
    kShapeFingerpLarge;
// Broad arrows.
extern const std::string_view kShapeArrowUpSmall, kShapeArrowUpLarge, kShapeArrowRightSmall,
    kShapeArrowRightLarge, kShapeArrowDownSmall, kShapeArrowDownLarge, kShapeArrowLeftSmall,
    kShapeArrowLeftLarge;

struct NamedShapeCode {
  std::string_view label;
  std::string_view code;
};

// Every shape above with its label, in this order.
const std::vector<NamedShapeCode>& ShippedShapeCodes();

}  // namespace orv
