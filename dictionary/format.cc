// Letter codes and the byte encoding of headers and nodes.
#include "dictionary/format.h"

#include <cstring>

namespace lxv {
namespace {

constexpr std::array<uint8_t, 64> kAlphabet64 = [] {
  std::array<uint8_t, 64> a{};
  int i = 0;
  for (int c = 'A'; c <= 'Z'; ++c) a[i++] = static_cast<uint8_t>(c);
  a[i++] = '\'';
  a[i++] = '`';
  for (int c = 0x80; c <= 0x96; ++c) a[i++] = static_cast<uint8_t>(c);
  for (int c = 0x98; c <= 0x9A; ++c) a[i++] = static_cast<uint8_t>(c);
  for (int c = 0xA0; c <= 0xA5; ++c) a[i++] = static_cast<uint8_t>(c);
  a[i++] = '-';
  a[i++] = ' ';
  a[i++] = ' ';
  a[i++] = ' ';
  return a;
}();
static_assert(kAlphabet64[60] == '-' && kAlphabet64[63] == ' ');

}  // namespace

const std::array<uint8_t, 256> kCodeAlphabet = [] {
  std::array<uint8_t, 256> a{};
  for (int p = 0; p < 256; ++p) a[p] = kAlphabet64[p & 63];
  return a;
}();

void BuildCodeTable(CodeTable* table) {
  table->fill(0);
  for (int p = 0; p < 256; ++p) {
    uint8_t c = kCodeAlphabet[p];
    CharCode x = static_cast<CharCode>(p & 63);
    if (c >= 'A' && c <= 'Z') (*table)[c + 32] = x;
    (*table)[c] = x;
  }
  // Lower-case letters that take the code of their capitals.
  (*table)[0x81] = 53;  // ü
  (*table)[0x82] = 44;  // é
  (*table)[0x84] = 42;  // ä
  (*table)[0x86] = 43;  // å
  (*table)[0x87] = 28;  // ç
  (*table)[0x91] = 46;  // æ
  (*table)[0x94] = 52;  // ö
  (*table)[0xA4] = 59;  // ñ
}

bool InCodeAlphabet(uint8_t c) {
  static constexpr std::array<bool, 256> kMember = [] {
    std::array<bool, 256> member{};
    for (uint8_t a : kAlphabet64) member[a] = true;
    return member;
  }();
  return kMember[c];
}

void EncodeHeader(const DictionaryHeader& header, uint8_t* out) {
  std::memcpy(out, header.HeaderText.data(), kHeaderTextSize);
  EncodeFixed32(out + 69, header.NodeCount);
  EncodeFixed32(out + 73, header.NodeCapacity);
  EncodeFixed32(out + 77, header.WordCount);
  out[81] = header.Reserved;
  EncodeFixed32(out + 82, header.HeaderPosition);
}

DictionaryHeader DecodeHeader(const uint8_t* in) {
  DictionaryHeader header;
  std::memcpy(header.HeaderText.data(), in, kHeaderTextSize);
  header.NodeCount = DecodeFixed32(in + 69);
  header.NodeCapacity = DecodeFixed32(in + 73);
  header.WordCount = DecodeFixed32(in + 77);
  header.Reserved = in[81];
  header.HeaderPosition = DecodeFixed32(in + 82);
  return header;
}

void EncodeNode(const TrieNode& node, uint8_t* out) {
  EncodeFixed16(out, node.Child);
  out[2] = node.CodeByte;
}

std::array<uint8_t, kHeaderTextSize> UserHeaderText() {
  static constexpr char kTitle[] = "User Dictionary       ";  // 22 characters
  static constexpr char kNotice[] =
      "Words added by the user, Lexivore 3.0 kit.";  // 42 characters
  static_assert(sizeof kTitle - 1 == 22 && sizeof kNotice - 1 == 42);
  std::array<uint8_t, kHeaderTextSize> text{};
  std::memcpy(text.data(), kTitle, 22);
  text[22] = 0x0D;
  text[23] = 0x0A;
  std::memcpy(text.data() + 24, kNotice, 42);
  text[66] = 0x0D;
  text[67] = 0x0A;
  text[68] = 0x1A;
  return text;
}

std::string NewUserDictionaryImage(int32_t capacity) {
  DictionaryHeader header;
  header.HeaderText = UserHeaderText();
  header.NodeCount = 1;
  header.NodeCapacity = capacity;
  header.WordCount = 1;
  int32_t slots = capacity < 1 ? 1 : capacity;
  std::string image(kHeaderSize + kNodeSize * static_cast<size_t>(slots), '\0');
  uint8_t* bytes = reinterpret_cast<uint8_t*>(image.data());
  EncodeHeader(header, bytes);
  TrieNode node{0, 0xC0};  // the word "A": code 0, LastSibling, EndOfWord
  EncodeNode(node, bytes + kHeaderSize);
  node.Child = kFreeNodeMark;
  for (int32_t n = 2; n <= capacity; ++n) {
    EncodeNode(node, bytes + NodePosition(n));
  }
  return image;
}

}  // namespace lxv
