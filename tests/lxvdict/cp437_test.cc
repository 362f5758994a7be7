// The conversion between UTF-8 and code page 437 at lxvdict's edge.
#include <gtest/gtest.h>

#include <set>

#include "lxvdict/lxvdict.h"
#include "tests/support/dictionary_images.h"

namespace lxv {
namespace {

using testing::Hex;

TEST(Cp437Test, EveryByteGoesThereAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_EQ(Utf8ToCp437(Cp437ToUtf8(all), &back), TextError::kOk);
  EXPECT_EQ(back, all);
  // The characters are all different, so no two bytes share one.
  std::set<char32_t> distinct(kCp437ToUnicode.begin(), kCp437ToUnicode.end());
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(Cp437Test, KnownCharacters) {
  struct Case {
    uint8_t Byte;
    const char* Utf8;
  };
  const Case kCases[] = {
      {'A', "A"},       {0x80, "\u00C7"},  // Ç
      {0x81, "\u00FC"},                    // ü
      {0x97, "\u00F9"},                    // ù
      {0x9A, "\u00DC"},                    // Ü
      {0x9E, "\u20A7"},                    // ₧
      {0xE1, "\u00DF"},                    // ß
      {0xE6, "\u00B5"},                    // µ
      {0xFF, "\u00A0"},                    // no-break space
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.Byte))), c.Utf8)
        << int{c.Byte};
    std::string cp;
    EXPECT_EQ(Utf8ToCp437(c.Utf8, &cp), TextError::kOk);
    EXPECT_EQ(cp, std::string(1, static_cast<char>(c.Byte)));
  }
}

TEST(Cp437Test, RefusesMalformedUtf8AndForeignCharacters) {
  const char* kInvalid[] = {
      "\x80",              // a lone continuation byte
      "ab\xC3",            // cut off
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\x80",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xC3\x28",          // a lead byte without its continuation
  };
  for (const char* s : kInvalid) {
    std::string cp;
    EXPECT_EQ(Utf8ToCp437(s, &cp), TextError::kInvalidUtf8) << Hex(s);
  }
  std::string cp;
  char32_t offending = 0;
  EXPECT_EQ(Utf8ToCp437("snow\u2603man", &cp, &offending),
            TextError::kNotInCp437);
  EXPECT_EQ(offending, U'\u2603');
  EXPECT_EQ(Utf8ToCp437("\u20AC", &cp, &offending), TextError::kNotInCp437);
  EXPECT_EQ(offending, U'\u20AC');
  // Malformed input wins over a foreign character before it.
  EXPECT_EQ(Utf8ToCp437("\u2603\xFF", &cp), TextError::kInvalidUtf8);
}
}  // namespace
}  // namespace lxv
