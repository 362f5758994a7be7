// Dictionary images for the tests: hex views of node bytes, images made
// node by node, a few damaged and full ones, and images of words made by the
// library itself in a scratch file system.
#ifndef LXV_TESTS_SUPPORT_DICTIONARY_IMAGES_H_
#define LXV_TESTS_SUPPORT_DICTIONARY_IMAGES_H_

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/mem_env.h"

namespace lxv::testing {

// Node bytes "Child low, Child high, CodeByte" written as a hex string.
inline std::string Hex(const std::string& bytes) {
  static const char* kDigits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

inline std::string NodeHex(const std::string& image, int n) {
  return Hex(image.substr(NodePosition(n), 3));
}

// An image with the given header counters and node bytes.
inline std::string MakeImage(int32_t node_count, int32_t capacity,
                             int32_t words,
                             const std::vector<TrieNode>& nodes) {
  DictionaryHeader header;
  header.HeaderText = UserHeaderText();
  header.NodeCount = node_count;
  header.NodeCapacity = capacity;
  header.WordCount = words;
  std::string image(kHeaderSize + kNodeSize * nodes.size(), '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(image.data());
  EncodeHeader(header, bytes);
  for (size_t i = 0; i < nodes.size(); ++i) {
    EncodeNode(nodes[i], bytes + NodePosition(static_cast<int64_t>(i) + 1));
  }
  return image;
}

// A root list of 64 or 65 nodes whose last node is Z, with the child list
// Z: the word ZZ. The first 63 nodes hold every other code once; a 65-node
// list repeats code 0 before the Z.
inline std::string RootListOfLength(int length) {
  std::vector<TrieNode> nodes;
  for (uint8_t code = 0; code < 64; ++code) {
    if (code != 25) nodes.push_back(TrieNode{0, code});
  }
  if (length == 65) nodes.push_back(TrieNode{0, 0});
  const uint16_t child = static_cast<uint16_t>(nodes.size() + 2);
  nodes.push_back(TrieNode{child, kLastSibling | 25});
  nodes.push_back(TrieNode{0, kEndOfWord | kLastSibling | 25});
  const int32_t count = static_cast<int32_t>(nodes.size());
  return testing::MakeImage(count, count, 1, nodes);
}

// Main dictionaries no sound file is, named: every list the child of every
// node (a trie of endless paths, no word), and a root list that never ends
// (it runs out of the file).
inline std::vector<std::pair<const char*, std::string>> EndlessTries() {
  std::vector<TrieNode> loop;
  for (uint8_t code = 0; code < 60; ++code) loop.push_back(TrieNode{1, code});
  loop.back().CodeByte |= kLastSibling;
  std::vector<TrieNode> open_list(5000, TrieNode{0, 0x80});
  return {{"paths without end", MakeImage(60, 60, 0, loop)},
          {"a list without end", MakeImage(5000, 5000, 0, open_list)}};
}

// A user dictionary without room for another word: 64990 nodes in use, a
// chain of one-node lists of blanks.
inline std::string FullUserDictionary() {
  std::vector<TrieNode> blanks(64990);
  for (int i = 0; i < 64990; ++i) {
    blanks[i] = TrieNode{static_cast<uint16_t>(i + 2), kLastSibling | 63};
  }
  blanks.back() = TrieNode{0, kEndOfWord | kLastSibling | 63};
  return MakeImage(64990, 50, 1, blanks);
}

inline DictionaryHeader HeaderOf(const std::string& image) {
  return DecodeHeader(reinterpret_cast<const uint8_t*>(image.data()));
}

// The bytes of a user dictionary holding words, made by the library itself
// in a scratch file system. Such a file serves as a main dictionary too.
inline std::string ImageWithWords(const std::vector<std::string>& words,
                                  int32_t capacity = 50) {
  MemEnv env;
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, &env, &upcase, nullptr);
  EXPECT_TRUE(CreateUserDictionary(&lib, "U", capacity).ok());
  for (const std::string& w : words) AddUserWord(&lib, w, "");
  EXPECT_TRUE(CloseAllDictionaries(&lib).ok());
  std::string bytes;
  env.GetContents("U", &bytes);
  return bytes;
}

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_DICTIONARY_IMAGES_H_
