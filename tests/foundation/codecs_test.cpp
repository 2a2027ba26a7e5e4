/*
 * Checks the text codings with fixed examples and round trips. The first table pairs a plain text
 * and a mode with its coded form and runs both directions, so the encoder and the decoder cannot
 * drift apart together. Base64 passes through TMemoryStream, while checksums, padded numbers,
 * number parsing and base 62 digits are plain calls. The tests share no state, so they can run in
 * any order.
 */
#include "foundation/Codecs.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace orv {
namespace {

using namespace std::string_literals;

TEST(TaggedText, EncodesEachMode) {
  struct Case {
    std::string text;
    int mode;
    std::string coded;
  };
  // The decoder is not told the mode; it goes by the tag in front. Modes 5 and 6 escape different
  // bytes: a percent sign becomes %25 in mode 5 but ^25 in mode 6. Mode 7 leaves "plain 100%"
  // untagged because it holds no line break, yet escapes the percent sign in "b%" once a line
  // break forces the tag.
  const Case cases[] = {
      {"", 3, ""},
      {"x", 1, "#==:x"},
      {"\x00\xFF"s, 2, "#SH:00FF"},
      {"a%b", 6, "#PE:a^25b"},
      {"a^b", 6, "#PE:a^5Eb"},
      {"a<b", 0, "#PE:a^3Cb"},
      {"a\x7F", 6, "#PE:a\x7F"},
      {"a&%\x01", 5, "#QS:a%26%25%01"},
      {"a^", 5, "#QS:a^"},
      {"a\r\nb%", 7, "#CR:a%0D%0Ab%25"},
      {"plain 100%", 7, "plain 100%"},
      {"a\0b\n"s, 7, "#CR:a\0b%0A"s},
      {"abc", 3, "#UU:YWJj"},
      {"abc", 4, "#UX:YWJj"},
      // A line-free text that would read as a tagged text gets its prefix.
      {"#PE:x^41", 7, "#CR:#PE:x^41"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeTaggedText(c.text, c.mode), c.coded) << c.text << " mode " << c.mode;
    EXPECT_EQ(DecodeTaggedText(c.coded), c.text) << c.coded;
  }
}

TEST(TaggedText, RoundTripsEveryByteInEveryMode) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // At 45 bytes a line, the 512 bytes fill eleven Base64 lines and leave 17 bytes for a twelfth.
  all += all;  // more than one Base64 line
  for (int mode = 0; mode <= 7; ++mode) {
    const std::string coded = EncodeTaggedText(all, mode);
    EXPECT_EQ(DecodeTaggedText(coded), all) << "mode " << mode;
    // The input holds CR and LF, so these modes must turn both into something else to keep the
    // coded text on one line.
    if (mode == 4 || mode == 5 || mode == 6 || mode == 2) {
      EXPECT_EQ(coded.find_first_of("\r\n"), std::string::npos) << "mode " << mode;
    }
  }
}

TEST(TaggedText, DecodesTolerantly) {
  struct Case {
    std::string coded;
    std::string text;
  };
  // An unknown or lower-case tag is no tag, so the text comes back whole. The "#$" between two
  // Base64 groups adds no byte: YWJj gives abc and ZA== gives d.
  const Case cases[] = {
      {"#SH:0g1", "\x00"s},
      {"#AZ:abc", "#AZ:abc"},
      {"#pe:^41", "#pe:^41"},
      {"hello", "hello"},
      // A malformed escape is kept as written instead of failing.
      {"#PE:a^zzb", "a^zzb"},
      {"#QS:100%", "100%"},
      {"#CR:%4", "%4"},
      {"#CR:%0a%0A", "\n\n"},
      {"#UX:YWJj#$ZA==", "abcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeTaggedText(c.coded), c.text) << c.coded;
}

TEST(TaggedText, ModeSevenValueBeginningWithAPrefixRoundTrips) {
  // Without the extra #CR: tag, the value "#PE:41^41%41" would decode as a mode 6 text and come
  // back as "41A%41".
  for (const std::string prefix : {"#==:", "#SH:", "#UU:", "#UX:", "#QS:", "#PE:", "#CR:"}) {
    const std::string value = prefix + "41^41%41";
    EXPECT_EQ(DecodeTaggedText(EncodeTaggedText(value, 7)), value);
  }
}

TEST(Base64, WritesSixtyCharacterLines) {
  TMemoryStream bytes45{std::string(45, 'a')};
  const std::string line = EncodeBase64Stream(&bytes45);
  // 45 bytes are 15 groups of three, giving 60 characters without padding, plus CR LF.
  ASSERT_EQ(line.size(), 62u);
  EXPECT_EQ(line.substr(60), "\r\n");
  EXPECT_EQ(line.find('='), std::string::npos);

  TMemoryStream bytes46{std::string(46, 'a')};
  const std::string two = EncodeBase64Stream(&bytes46);
  // The 46th byte starts a second line, and that short last line gets no line break.
  EXPECT_EQ(two, line + "YQ==");
  EXPECT_EQ(EncodeBase64Stream(nullptr), "");

  // Encoding starts at the stream's position.
  TMemoryStream partial{"xxabc"};
  partial.SetPosition(2);
  EXPECT_EQ(EncodeBase64Stream(&partial), "YWJj");
}

TEST(Base64, DecodesAroundLineBreaksAndDropsShortGroups) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  // Blanks and line breaks are skipped between groups only. In "Y WJj" the first group is Y,
  // blank, W, J, or 24, 63, 22, 9, whose bits make 63 F5 89; the leftover j is a short group and
  // is dropped.
  const Case cases[] = {
      {"YWJj", "abc"},           {"YWJj\r\nZGVm\r\n", "abcdef"},
      {"  YWJj\tZA==", "abcd"},  {"YWI=", "ab"},
      {"YWJjZA", "abc"},          // short final group ignored
      {"Y WJj", "\x63\xF5\x89"},  // a blank inside a group counts as 63
  };
  for (const Case& c : cases) {
    TMemoryStream out;
    EXPECT_EQ(DecodeBase64ToStream(c.text, out), static_cast<int64_t>(c.bytes.size())) << c.text;
    EXPECT_EQ(out.Bytes(), c.bytes) << c.text;
  }
}

TEST(Crc32, MatchesTheStandardCheckValue) {
  uint32_t crc = 1;
  EXPECT_TRUE(StrCrc32("123456789", crc));
  EXPECT_EQ(crc, 0xCBF43926u);
  // An empty text must overwrite the checksum left by the call before, not carry on from it.
  EXPECT_TRUE(StrCrc32("", crc));
  EXPECT_EQ(crc, 0u);
  EXPECT_EQ(StrCrc32Decimal("123456789"), "3421780262");
  EXPECT_EQ(StrCrc32Decimal(""), "");
  EXPECT_EQ(StrCrc32Decimal("a").size(), 10u);
}

TEST(NumberTexts, PadsAndGroups) {
  // Int64ToStrPad takes the width first and counts digits alone, so -7 at width 4 is "-0007".
  // IntToStrPad takes the value first and counts the sign too, giving "-007".
  EXPECT_EQ(Int64ToStrPad(4, -7), "-0007");
  EXPECT_EQ(Int64ToStrPad(0, 42), "42");
  EXPECT_EQ(Int64ToStrPad(8, 123), "00000123");
  // The magnitude of the smallest value does not fit in int64_t, so negating it before printing
  // would overflow.
  EXPECT_EQ(Int64ToStrPad(1, std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  EXPECT_EQ(IntToStrPad(-7, 4), "-007");
  EXPECT_EQ(IntToStrPad(7, 4), "0007");
  EXPECT_EQ(IntToStrPad(12345, 2), "12345");
  EXPECT_EQ(IntToHexPad(4, 255), "00FF");
  EXPECT_EQ(IntToHexPad(2, -255), "-FF");
  EXPECT_EQ(PadLeftZeros("ab", 4), "00ab");
  EXPECT_EQ(PadLeftZeros("abcde", 4), "abcde");
  EXPECT_EQ(Int64ToStrGrouped(-1234567), "-1,234,567");
  EXPECT_EQ(Int64ToStrGrouped(-123456), "-123,456");
  EXPECT_EQ(Int64ToStrGrouped(999), "999");
  EXPECT_EQ(Int64ToStrGrouped(1000), "1,000");
  EXPECT_EQ(Int64ToStrGrouped(1000000000000000000), "1000,000,000,000,000,000");
}

TEST(NumberTexts, ParsesIntegersSafely) {
  struct Case {
    std::string text;
    int64_t value;
  };
  // The default -1 marks a refused text. A lone "+" reads as 0 while a lone "-" is refused.
  // 18446744073709551617 is 2^64 + 1, which would wrap to 1.
  const Case cases[] = {
      {"", -1},
      {"+5", 5},
      {"-5", -5},
      {"5-", -1},
      {"-", -1},
      {"+", 0},
      {" 5", -1},
      {"1.0", -1},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      // Outside the 64-bit range: the default, never a wrapped value.
      {"9223372036854775808", -1},
      {"18446744073709551617", -1},
      {"-9223372036854775809", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseInt64(c.text, -1), c.value) << c.text;
}

TEST(NumberTexts, ParsesFloatsWithAPointOrAComma) {
  // The second argument, 9, is the default, and no valid text here stands for 9, so a refusal
  // cannot pass for a parsed value.
  EXPECT_DOUBLE_EQ(StrToFloatSafe("1,5", 9), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("1.5", 9), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("-2.25e2", 9), -225);
  EXPECT_DOUBLE_EQ(StrToFloatSafe(" 3 ", 9), 3);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("", 9), 9);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("1,5,0", 9), 9);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("abc", 9), 9);
  EXPECT_DOUBLE_EQ(StrToFloatSafe("nan", 9), 9);
}

TEST(Base62, MapsDigitsBothWays) {
  // Digits run 0-9, A-Z, a-z: E is 10 + 4 = 14 and x is 36 + 23 = 59.
  EXPECT_EQ(Base62Digit(0), '0');
  EXPECT_EQ(Base62Digit(14), 'E');
  EXPECT_EQ(Base62Digit(61), 'z');
  EXPECT_EQ(Base62Value('x'), 59);
  EXPECT_EQ(Base62Value('-'), -1);
}

}  // namespace
}  // namespace orv
