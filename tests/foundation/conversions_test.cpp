/*
 * Checks conversions between texts, bytes and 32-bit numbers by tables of input and expected
 * output. Each group treats bad input in its own way: URL decoding drops a broken escape, hex
 * decoding returns the whole input unchanged, and integer parsing gives 0. Callers therefore
 * cannot tell a refused number from a real zero.
 */
#include "foundation/Conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace orv {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(UrlEncode, EscapesEverythingButUnreservedBytes) {
  // Escaping works byte by byte, so a two-byte UTF-8 letter becomes two escapes, %C3%A9.
  const TextCase cases[] = {
      {"a b", "a%20b"},
      {"#", "%23"},
      {"&", "%26"},
      {"=", "%3D"},
      {"+", "%2B"},
      {"?", "%3F"},
      {"%/;", "%25%2F%3B"},
      {std::string(1, '\x7F'), "%7F"},
      {std::string(1, '\x80'), "%80"},
      {"\xC3\xA9", "%C3%A9"},
      {"Az09-._~", "Az09-._~"},
      {"pw&p2=x", "pw%26p2%3Dx"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlEncode(c.input), c.expected) << c.input;
}

TEST(UrlDecode, DecodesAndDropsBrokenEscapes) {
  // A broken escape takes up to two characters after the percent sign with it: "%zzx" leaves "x".
  // A plus sign reads as a blank.
  const TextCase cases[] = {
      {"a%2Bb+c", "a+b c"}, {"100%zz", "100"},      {"50%", "50"},
      {"5%4", "5"},         {"%c3%A9", "\xC3\xA9"}, {"%zzx", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(UrlDecode(c.input), c.expected) << c.input;
  EXPECT_EQ(UrlDecode(UrlEncode("a b&c=d/\xC3\xA9")), "a b&c=d/\xC3\xA9");
}

TEST(HexCoding, RoundTripsAndKeepsInvalidInput) {
  EXPECT_EQ(StrToHex("AB\x01\xFF"), "414201FF");
  const TextCase cases[] = {
      {"4142", "AB"}, {"414", "414"}, {"41G2", "41G2"}, {"", ""}, {"6a6B", "jk"},
  };
  for (const auto& c : cases) EXPECT_EQ(HexToStr(c.input), c.expected) << c.input;
}

TEST(StrToIntSafe, ReadsDecimalAndHexFormsOnly) {
  // Hex forms may use all 32 bits and are read as two's complement, so $FFFFFFFF is -1, while
  // decimal 2147483648 is out of range and gives 0.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"42", 42},
      {"-17", -17},
      {"+5", 5},
      {"$1F", 31},
      {"0x1f", 31},
      {"0X10", 16},
      {"-$10", -16},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"", 0},
      {"0", 0},
      {"12a", 0},
      {" 12", 0},
      {"1.5", 0},
      {"$", 0},
      {"0x", 0},
      {"-", 0},
      {"$123456789", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToIntSafe(c.text), c.expected) << c.text;
    EXPECT_EQ(StrToIntOrZero(c.text), c.expected) << c.text;
  }
}

TEST(NumberTexts, UnsignedValuesInDecimal) {
  EXPECT_EQ(DWordToStr(4294967295u), "4294967295");
  EXPECT_EQ(CardinalToStr(0), "0");
  EXPECT_EQ(AsInt64(-5), -5);
}

}  // namespace
}  // namespace orv
