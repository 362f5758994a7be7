// Letter codes and the byte layout of headers, nodes and new user
// dictionaries.
#include "dictionary/format.h"

#include <gtest/gtest.h>

#include "tests/support/dictionary_images.h"
#include "tests/support/format_reader.h"

namespace lxv {
namespace {

using testing::Hex;

TEST(CodeTableTest, Cases) {
  CodeTable table;
  BuildCodeTable(&table);
  struct Case {
    int byte;
    int code;
  } cases[] = {
      {'A', 0},   {'a', 0},   {'Z', 25},  {'z', 25},  {'\'', 26}, {'`', 27},
      {'-', 60},  {' ', 63},  {0x80, 28}, {0x87, 28}, {0x8E, 42}, {0x84, 42},
      {0x8F, 43}, {0x86, 43}, {0x90, 44}, {0x82, 44}, {0x92, 46}, {0x91, 46},
      {0x99, 52}, {0x94, 52}, {0x9A, 53}, {0x81, 53}, {0xA5, 59}, {0xA4, 59},
      {0x83, 31}, {0x85, 33}, {0x8A, 38}, {0x93, 47}, {0x96, 50}, {0x98, 51},
      {0xA0, 54}, {0xA3, 57}, {'0', 0},   {'.', 0},   {'/', 0},   {'_', 0},
      {'*', 0},   {0x97, 0},  {0x00, 0},  {0xFF, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table[c.byte], c.code) << "byte " << c.byte;
  }
  int nonzero = 0;
  for (int b = 0; b < 256; ++b) nonzero += table[b] != 0;
  EXPECT_EQ(nonzero, 86);  // besides "A" and "a"
}

TEST(CodeAlphabetTest, WholeCodeBytesIndexIt) {
  EXPECT_EQ(CodeAlphabet(0xC0), 'A');
  EXPECT_EQ(CodeAlphabet(0x7C), '-');
  for (int code : {61, 62, 63}) EXPECT_EQ(CodeAlphabet(code), ' ');
  for (int b = 0; b < 256; ++b) {
    EXPECT_EQ(CodeAlphabet(b), CodeAlphabet(b & 63));
  }
  EXPECT_FALSE(InCodeAlphabet(0x97));
  EXPECT_FALSE(InCodeAlphabet('.'));
  EXPECT_TRUE(InCodeAlphabet(0x81));
  EXPECT_TRUE(InCodeAlphabet(' '));
}

TEST(FormatTest, HeaderAndNodeBytes) {
  DictionaryHeader header;
  header.HeaderText = UserHeaderText();
  header.NodeCount = 0x01020304;
  header.NodeCapacity = -2;
  header.WordCount = 5;
  header.Reserved = 7;
  header.HeaderPosition = 0x0A0B0C0D;
  uint8_t bytes[kHeaderSize];
  EncodeHeader(header, bytes);
  std::string s(reinterpret_cast<char*>(bytes), kHeaderSize);
  EXPECT_EQ(s.substr(0, 69), testing::kUserHeaderText);
  EXPECT_EQ(Hex(s.substr(69)),
            "04 03 02 01 FE FF FF FF 05 00 00 00 07 0D 0C 0B 0A");
  DictionaryHeader back = DecodeHeader(bytes);
  EXPECT_EQ(back.NodeCount, header.NodeCount);
  EXPECT_EQ(back.NodeCapacity, -2);
  EXPECT_EQ(back.HeaderPosition, header.HeaderPosition);

  uint8_t node[3];
  EncodeNode(TrieNode{kFreeNodeMark, 0xC0}, node);
  EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(node), 3)), "E8 FD C0");
  TrieNode decoded = DecodeNode(node);
  EXPECT_TRUE(decoded.IsEndOfWord());
  EXPECT_TRUE(decoded.IsLastSibling());
  EXPECT_EQ(decoded.Code(), 0);
  EXPECT_EQ(NodePosition(8), 107);
  EXPECT_EQ(NodePosition(9), 110);
}

TEST(FormatTest, NewUserDictionaryImages) {
  struct Case {
    int32_t capacity;
    size_t size;
  } cases[] = {{50, 236}, {500, 1586}, {1, 89}, {0, 89}, {-3, 89}};
  for (const Case& c : cases) {
    std::string image = NewUserDictionaryImage(c.capacity);
    EXPECT_EQ(image.size(), c.size) << c.capacity;
    EXPECT_EQ(image, testing::NewUserFileBytes(c.capacity)) << c.capacity;
  }
}

}  // namespace
}  // namespace lxv
