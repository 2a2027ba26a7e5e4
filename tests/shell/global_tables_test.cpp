/*
 * Checks the module-type lookups and the packed-text format. A packed text is a body of hex
 * digits, led by a letter and closed by an eight-character checksum over that body; unpacking
 * verifies it and gives an empty text for damaged input. GetIconData builds on this by finding a
 * value through its packed name. The tests measure positions inside the packed text, so a change
 * of layout has to be made here as well.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/xml/XmlNode.h"
#include "shell/ModuleTypes.h"
#include "shell/TextPacking.h"

namespace orv {
namespace {

TEST(ModuleTypes, EveryCodeRoundTripsAndLookupsAreExact) {
  // Walks the whole enum range by number, so a type added between the two ends is covered without
  // touching the test.
  for (int value = mtUnknown; value <= mtNone; ++value) {
    const auto type = static_cast<TOrvModuleType>(value);
    EXPECT_EQ(CodeToModuleType(ModuleTypeToCode(type)), type) << value;
  }
  // Lookups are case-sensitive, and a code that is not found gives mtUnknown instead of failing.
  EXPECT_EQ(CodeToModuleType("kva"), mtUnknown);
  EXPECT_EQ(CodeToModuleType("KVA"), orvKVA);
  EXPECT_EQ(CodeToModuleType("NONE"), mtNone);
  EXPECT_EQ(CodeToModuleType("Unknown"), mtUnknown);
  EXPECT_EQ(CodeToModuleType(""), mtUnknown);
}

TEST(ModuleTypes, TitlesAndGenerations) {
  // A type without a title of its own gets "ModuleType#" and its enum number, so inserting a value
  // before it changes this text.
  EXPECT_EQ(ModuleTypeToTitle(orvCourseBeg), "ModuleType#4");
  EXPECT_EQ(ModuleTypeToTitle(mtNone), "ModuleType#25");
  EXPECT_EQ(ModuleTypeToTitle(orvBOLU), "Bolunde");
  EXPECT_EQ(ModuleTypeToTitle(mttTuner), "Tuner");
  for (int value = mtUnknown; value <= mtNone; ++value) {
    const auto type = static_cast<TOrvModuleType>(value);
    EXPECT_EQ(ModuleInVersion2(type), value >= orvKVA && value <= orvLUD ? 2 : 0) << value;
  }
  // Adds one for each type whose version 3 result is above 1.
  int in_version3 = 0;
  for (int value = mtUnknown; value <= mtNone; ++value)
    in_version3 += ModuleInVersion3(static_cast<TOrvModuleType>(value)) > 1;
  EXPECT_EQ(in_version3, 5);
  EXPECT_EQ(ModuleInVersion3(orvRUL), 2);
  const TOrvModuleList expected{orvBOLU, orvKVA, orvBRO, orvDUL, orvPIO,
                                orvWEX,  orvRUX, orvYEB, orvLUD};
  EXPECT_EQ(ModuleList(), expected);
  EXPECT_STREQ(StringTypeCaptions[swWound7], "Wound7");
}

TEST(ModuleTypes, UniqueNamesCountUp) {
  const std::string first = NextUniqueName();
  ASSERT_EQ(first.rfind("__", 0), 0u);
  // The counter is shared by the whole process, so the test reads the current number behind "__"
  // and expects the next one instead of assuming a start.
  const int n = std::stoi(first.substr(2));
  EXPECT_EQ(NextUniqueName(), "__" + std::to_string(n + 1));
}

std::string Unpacked(const std::string& packed) {
  // The preset text shows that a failed unpack clears the output rather than leaving it as it was.
  std::string text = "not cleared";
  UnpackText(packed, text);
  return text;
}

TEST(TextPacking, OneCharacterFillsMinLenAndRoundTrips) {
  for (int round = 0; round < 50; ++round) {
    std::string packed;
    PackText("x", 64, packed);
    ASSERT_EQ(packed.size(), 64u);
    // The last 8 of the 64 characters are the checksum over the first 56.
    EXPECT_EQ(packed.substr(56), PackChecksum(packed, 56));
    EXPECT_GE(packed[0], 'A');
    EXPECT_LE(packed[0], 'F');
    EXPECT_EQ(packed.find_first_not_of("0123456789ABCDEF", 1), std::string::npos) << packed;
    EXPECT_EQ(Unpacked(packed), "x");
  }
}

TEST(TextPacking, AnyChangedCharacterGivesNothing) {
  std::string packed;
  PackText("secret", 80, packed);
  ASSERT_EQ(Unpacked(packed), "secret");
  // Stops before the eight checksum characters, so the damage is in the body. The replacement is
  // '1' for a '0' and '0' otherwise, which guarantees a real change.
  for (size_t i = 0; i + 8 < packed.size(); ++i) {
    std::string damaged = packed;
    damaged[i] = damaged[i] == '0' ? '1' : '0';
    EXPECT_EQ(Unpacked(damaged), "") << "position " << i;
  }
  EXPECT_EQ(Unpacked(""), "");
  EXPECT_EQ(Unpacked("short"), "");
  EXPECT_EQ(Unpacked("plain text that was never packed"), "");
}

TEST(TextPacking, LengthsBeyondMinLenDoubleIt) {
  const struct {
    std::string text;
    int min_len;
  } cases[] = {
      {std::string(40, 'a'), 64},  // needs more than 64: 128, 256...
      {"user@example.org", 16},    // far below the natural length
      {"abc", 0},                  // 0 counts as 1 and doubles up
      {"abc", -5},
      {std::string(3, '\0') + "\xff\x80", 32},  // any byte
  };
  for (const auto& c : cases) {
    std::string packed;
    PackText(c.text, c.min_len, packed);
    const size_t len = packed.size();
    ASSERT_GT(len, 0u);
    // A power of two shares no bit with the number below it, as in 128 & 127 = 0. The test works
    // because the minimum lengths are powers of two themselves, with 0 and -5 counting as 1, and
    // doubling keeps them so.
    EXPECT_EQ(len & (len - 1), 0u) << "a power of two times MinLen: " << len;
    EXPECT_EQ(Unpacked(packed), c.text);
  }
  std::string packed;
  PackText("", 64, packed);
  EXPECT_EQ(packed, "");
}

TEST(TextPacking, LongTextsUseTheLengthEscape) {
  const std::string text(70000, 'q');
  std::string packed;
  PackText(text, 64, packed);
  // The second character is a hex digit giving the number of filler characters behind it, so the
  // length field starts at 2 + lead.
  const int lead = std::stoi(packed.substr(1, 1), nullptr, 16);
  EXPECT_EQ(packed.substr(2 + lead, 4), "FFFF");
  EXPECT_EQ(packed.substr(6 + lead, 4), "1170");  // 70000 mod 65536
  // The low word comes first: 70000 = 1 * 65536 + 4464, and 4464 is 0x1170.
  EXPECT_EQ(packed.substr(10 + lead, 4), "0001");
  EXPECT_EQ(Unpacked(packed), text);
}

TEST(TextPacking, AStatedLengthBeyondTheTextIsDamage) {
  // A well-formed checksum over a body that claims more bytes than it holds.
  std::string body =
      "A3000"
      "0005"
      "100"
      "41";
  // The digit 3 skips three characters, so the length field at position 5 reads 0005, more than
  // the body can hold. The checksum matches, so the refusal has to come from the length check.
  const std::string forged = body + PackChecksum(body, body.size());
  EXPECT_EQ(Unpacked(forged), "");
}

TEST(TextPacking, IconDataFindsThePackedName) {
  TXMLNode user("user");
  std::string name, value;
  PackText("token", 32, name);
  PackText("s3cr3t", 64, value);
  std::string other_name;
  PackText("email", 32, other_name);
  TXMLNode* icons = user.AddChild("icons");
  icons->AddChildWithText(other_name, "garbage");
  // A packed name starts with a letter from A to F, which lets it serve as an element tag. The
  // entry added before it must be passed over in the search.
  icons->AddChildWithText(name, value);
  std::string text = "x";
  GetIconData(&user, "token", text);
  EXPECT_EQ(text, "s3cr3t");
  GetIconData(&user, "email", text);
  EXPECT_EQ(text, "");
  GetIconData(&user, "missing", text);
  EXPECT_EQ(text, "");
  TXMLNode empty("user");
  GetIconData(&empty, "token", text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(empty.Count(), 0) << "no icons element is created";
}

}  // namespace
}  // namespace orv
