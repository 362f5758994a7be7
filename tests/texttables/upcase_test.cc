// The code page 437 upper-case table.
#include "texttables/upcase.h"

#include <gtest/gtest.h>

namespace lxv {
namespace {

TEST(UpcaseTest, EveryByte) {
  UpcaseTable table;
  InitUpcaseTable(&table);
  const std::pair<int, int> folded[] = {{0x81, 0x9A}, {0x82, 0x90},
                                        {0x84, 0x8E}, {0x86, 0x8F},
                                        {0x87, 0x80}, {0x91, 0x92},
                                        {0x94, 0x99}, {0xA4, 0xA5}};
  for (int b = 0; b < 256; ++b) {
    int expected = b;
    if (b >= 'a' && b <= 'z') expected = b - 0x20;
    for (auto [lower, upper] : folded) {
      if (b == lower) expected = upper;
    }
    EXPECT_EQ(table[b], expected) << "byte " << b;
    EXPECT_EQ(UpcaseChar(static_cast<uint8_t>(b)), expected);
  }
}

TEST(UpcaseTest, Strings) {
  UpcaseTable table;
  InitUpcaseTable(&table);
  EXPECT_EQ(UpcaseString(table, "M\x81ller"), "M\x9ALLER");
  EXPECT_EQ(UpcaseString(table, "na\x8Bve"), "NA\x8BVE");  // ï has no capital
  EXPECT_EQ(UpcaseString(table, "it's 42-x \x97\x83"), "IT'S 42-X \x97\x83");
  EXPECT_EQ(UpcaseString(table, ""), "");
  std::string with_nul("a\0b", 3);
  EXPECT_EQ(UpcaseString(table, with_nul), std::string("A\0B", 3));
}

}  // namespace
}  // namespace lxv
