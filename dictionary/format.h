// The current dictionary format: letter codes, the 86-byte header and the
// 3-byte trie node, with explicit little-endian encoding.
//
// File layout (all fields little-endian, a longint is 32-bit signed):
//
//   OFFSET  SIZE  DESCRIPTION
//        0    86  DictionaryHeader
//   83+3n      3  TrieNode n, for n = 1, 2, 3, ... to the end of the file
//
// DictionaryHeader:
//
//   OFFSET  SIZE  DESCRIPTION
//        0    69  HeaderText (not interpreted)
//       69     4  NodeCount: nodes 1..NodeCount are in use
//       73     4  NodeCapacity: node slots written at creation
//       77     4  WordCount: words stored, the initial "A" included
//       81     1  Reserved, written as 0
//       82     4  HeaderPosition: where the header is written back
//
// TrieNode:
//
//   OFFSET  SIZE  DESCRIPTION
//        0     2  Child: first node of the child list; 0 none;
//                 65000 (FreeNodeMark) a free slot
//        2     1  CodeByte: CharCode in bits 0-5, LastSibling 0x40,
//                 EndOfWord 0x80
#ifndef LXV_DICTIONARY_FORMAT_H_
#define LXV_DICTIONARY_FORMAT_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lxv {

// ---- Character codes -------------------------------------------------------

using CharCode = uint8_t;  // 0 to 63

// The character of each code, stored four times over so that a whole
// CodeByte, flags included, indexes it.
extern const std::array<uint8_t, 256> kCodeAlphabet;
inline uint8_t CodeAlphabet(uint8_t code_byte) {
  return kCodeAlphabet[code_byte];
}

// The code of every byte.
using CodeTable = std::array<CharCode, 256>;
void BuildCodeTable(CodeTable* table);

// True when the byte is one of the 64 characters of the CodeAlphabet.
bool InCodeAlphabet(uint8_t c);

// ---- Header and node ------------------------------------------------------

constexpr int kHeaderSize = 86;
constexpr int kHeaderTextSize = 69;
constexpr int kNodeSize = 3;
constexpr int32_t kNodeBase = kHeaderSize - kNodeSize;  // 83
constexpr uint16_t kFreeNodeMark = 65000;
constexpr uint8_t kCodeMask = 0x3F;
constexpr uint8_t kLastSibling = 0x40;
constexpr uint8_t kEndOfWord = 0x80;
static_assert(kHeaderTextSize + 4 + 4 + 4 + 1 + 4 == kHeaderSize);
// A list holds each of the 64 CharCodes at most once, so a sound sibling
// list has at most 64 nodes. Every scan of a list stops there: a list that
// runs on without LastSibling is damaged, and the file is taken to hold
// nothing more of it.
constexpr int kMaxListNodes = 64;

struct DictionaryHeader {
  std::array<uint8_t, kHeaderTextSize> HeaderText{};
  int32_t NodeCount = 0;
  int32_t NodeCapacity = 0;
  int32_t WordCount = 0;
  uint8_t Reserved = 0;
  int32_t HeaderPosition = 0;
};

struct TrieNode {
  uint16_t Child = 0;
  uint8_t CodeByte = 0;

  CharCode Code() const { return CodeByte & kCodeMask; }
  bool IsLastSibling() const { return (CodeByte & kLastSibling) != 0; }
  bool IsEndOfWord() const { return (CodeByte & kEndOfWord) != 0; }
  bool operator==(const TrieNode&) const = default;
};

void EncodeHeader(const DictionaryHeader& header, uint8_t* out);
DictionaryHeader DecodeHeader(const uint8_t* in);
void EncodeNode(const TrieNode& node, uint8_t* out);
// DecodeNode: inline, at the end of this header.

// Byte position of node n.
inline int64_t NodePosition(int64_t n) { return kNodeBase + kNodeSize * n; }

// The HeaderText of every user dictionary this kit makes: "User Dictionary"
// and 7 blanks, CR LF, a 42-character notice, CR LF, 0x1A.
std::array<uint8_t, kHeaderTextSize> UserHeaderText();

// The bytes of a new user dictionary of the given capacity: the word "A" in
// node 1, then free slots (E8 FD C0) up to node capacity.
std::string NewUserDictionaryImage(int32_t capacity);

// Little-endian helpers.
inline void EncodeFixed16(uint8_t* out, uint16_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
inline void EncodeFixed32(uint8_t* out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline uint16_t DecodeFixed16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}
inline int32_t DecodeFixed32(const uint8_t* in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(in[i]) << (8 * i);
  return static_cast<int32_t>(v);
}

// Inline: ReadNode and the checks of a user dictionary decode a node at
// every step.
inline TrieNode DecodeNode(const uint8_t* in) {
  TrieNode node;
  node.Child = DecodeFixed16(in);
  node.CodeByte = in[2];
  return node;
}

}  // namespace lxv

#endif  // LXV_DICTIONARY_FORMAT_H_
