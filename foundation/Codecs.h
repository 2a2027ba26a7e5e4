#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Streams.h"

namespace orv {

// Tagged text: a single-line transport form for any bytes whose first four
// characters name the coding.
//   0 = 6, 1 "#==:" bytes as they are, 2 "#SH:" hex, 3 "#UU:" Base64,
//   4 "#UX:" Base64 on one line, 5 "#QS:" %-escapes, 6 "#PE:" ^-escapes,
//   7 "#CR:" line breaks and "%" %-escaped (no prefix when nothing needs it).
std::string EncodeTaggedText(std::string_view text, int mode = 0);
// The bytes that EncodeTaggedText was given; a text without a known prefix
// comes back unchanged. A malformed escape stays as it was written.
std::string DecodeTaggedText(std::string_view text);

// Base64 of the stream from its position to its end, in lines of 60
// characters ended by CR LF. A null stream gives an empty text.
std::string EncodeBase64Stream(TStream* stream);
// Decodes text[from, to) (to = -1: the end) into the stream, skipping white
// space between groups of four; answers the number of bytes written.
int64_t DecodeBase64ToStream(std::string_view text, TStream& stream, int64_t from = 0,
                             int64_t to = -1);

// CRC-32 (IEEE 802.3, as zlib computes it). Always true.
bool StrCrc32(std::string_view text, uint32_t& crc);
// The checksum in decimal, at least 8 digits; empty for an empty text.
std::string StrCrc32Decimal(std::string_view text);

// Digits of |value| padded with "0" to width, then "-" for a negative value.
std::string Int64ToStrPad(int width, int64_t value);
// As Int64ToStrPad in hexadecimal with upper-case digits.
std::string IntToHexPad(int width, int64_t value);
// The whole text, sign included, is width characters long.
std::string IntToStrPad(int value, int width);
std::string PadLeftZeros(std::string_view text, int width);
// "-1,234,567"; at most five separators.
std::string Int64ToStrGrouped(int64_t value);
// A decimal integer with an optional leading sign; anything else, or a number
// outside the signed 64-bit range, gives def.
int64_t ParseInt64(std::string_view text, int64_t def);
// A number with "." (or one ",") as the decimal separator; def when it does not convert.
double StrToFloatSafe(std::string_view text, double def);

// Base-62 digits "0"-"9", "A"-"Z", "a"-"z".
inline constexpr std::string_view kBase62Digits =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// The digit for 0..61; '?' outside that range.
char Base62Digit(int value);
// The value of a digit, or -1.
int Base62Value(char digit);

// True for "0"-"9", "A"-"F", "a"-"f".
bool IsHexDigit(char c);
// The value of a hexadecimal digit, or -1.
int HexDigitValue(char c);
// Two upper-case hexadecimal digits of a byte.
void AppendHexByte(std::string& out, unsigned char byte);

}  // namespace orv
