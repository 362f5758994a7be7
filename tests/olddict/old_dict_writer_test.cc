// The fixture writer's bytes, checked against the format byte by byte, since
// every fixture of the reader and of `update` is made with it.
#include "tests/support/old_dict_writer.h"

#include <gtest/gtest.h>

namespace lxv::testing {
namespace {

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

TEST(OldDictWriterTest, NodeBytes) {
  struct Case {
    int32_t Child;
    char Letter;
    bool Last;
    bool End;
    const char* Bytes;
  };
  const Case kCases[] = {
      {0, 'A', true, true, "00 00 C0"},
      {65536 + 5, 'A', false, true, "05 00 81"},
      {131000, 'A', true, false, "B8 FF 41"},
      {2, '-', false, false, "02 00 36"},
      {65536, '*', false, false, "00 00 3F"},
      {0x1FFFF, '_', true, true, "FF FF FD"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(
        Hex(OldNodeBytes(c.Child, OldLetterCode(c.Letter), c.Last, c.End)),
        c.Bytes)
        << c.Child << " " << c.Letter;
  }
}

TEST(OldDictWriterTest, LetterCodes) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-./_*";
  for (size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(OldLetterCode(letters[i]), i) << letters[i];
  }
}

TEST(OldDictWriterTest, HeaderFieldsAtTheirOffsets) {
  OldSectionLayout section;
  section.Unused69 = 0x44434241;
  section.NodeCapacity = -2;
  section.Unused77 = 0x48474645;
  section.Skipped = 0x99;
  const std::string header = OldHeaderBytes(section, 0x01020304);
  ASSERT_EQ(header.size(), 86u);
  EXPECT_EQ(header.substr(0, 24), "Dictionary Version 2.0\r\n");
  EXPECT_EQ(header.substr(66, 3), "\r\n\x1a");
  EXPECT_EQ(Hex(header.substr(69)),
            "41 42 43 44 FE FF FF FF 45 46 47 48 99 04 03 02 01");

  section.HeaderText = "short";
  section.HeaderPosition = 7;
  const std::string other = OldHeaderBytes(section, 1000);
  EXPECT_EQ(other.substr(0, 69), "short" + std::string(64, '\0'));
  EXPECT_EQ(Hex(other.substr(82)), "07 00 00 00");
}

TEST(OldDictWriterTest, SectionsBackToBackWithPositionsAndCapacity) {
  OldSectionLayout first;
  first.AddNode(0, 'A', true, true);
  OldSectionLayout second;
  second.AddRawNode(1, 2, 3).AddRawNode(4, 5, 6);
  const std::string bytes = OldDictionaryBytes({first, second});
  ASSERT_EQ(bytes.size(), 86u + 3 + 86 + 6);
  EXPECT_EQ(Hex(bytes.substr(73, 4)), "01 00 00 00");  // NodeCapacity
  EXPECT_EQ(Hex(bytes.substr(82, 7)), "00 00 00 00 00 00 C0");
  EXPECT_EQ(Hex(bytes.substr(89 + 73, 4)), "02 00 00 00");
  EXPECT_EQ(Hex(bytes.substr(89 + 82)), "59 00 00 00 01 02 03 04 05 06");
}

TEST(OldDictWriterTest, TrieListsAreRunsLaidOutDepthFirst) {
  // Root A(1) B(2); below A: N(3) T(4); below B: E(5).
  EXPECT_EQ(Hex(OldTrieNodes({"BE", "AT", "AN"})),
            "03 00 00 "
            "05 00 42 "
            "00 00 9A "
            "00 00 E6 "
            "00 00 C8");
  // As given: B before A, and E below B before T below A.
  EXPECT_EQ(Hex(OldTrieNodes({"BE", "AT"}, OldWordOrder::kAsGiven)),
            "03 00 02 "
            "04 00 40 "
            "00 00 C8 "
            "00 00 E6");
  // A word that is a prefix of another marks an inner node; one-letter
  // words mark root nodes; repeats are stored once.
  EXPECT_EQ(Hex(OldTrieNodes({"A", "AB", "AB"})),
            "02 00 C0 "
            "00 00 C2");
  EXPECT_EQ(OldTrieNodes({}), "");
}

}  // namespace
}  // namespace lxv::testing
