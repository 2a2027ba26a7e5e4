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

struct NamedShapeCode {
  std::string_view label;
  std::string_view code;
};

// Every shape above with its label, in this order.
const std::vector<NamedShapeCode>& ShippedShapeCodes();

}  // namespace orv
