// A writer of older-format dictionary files for tests: sections with any
// header fields and any node bytes, and tries built from word lists. It
// encodes on its own (it shares no code with the reader), so that tests of
// the reader check the format, not the reader against itself.
//
// A typical fixture:
//
//   OldSectionLayout section = OldWordSection({"CAT", "CATS"});
//   section.Skipped = 1;
//   std::string bytes = OldDictionaryBytes({first, section}) + "junk";
#ifndef LXV_TESTS_SUPPORT_OLD_DICT_WRITER_H_
#define LXV_TESTS_SUPPORT_OLD_DICT_WRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lxv::testing {

// The code of a letter of the older format ("A" to "Z", apostrophe, hyphen,
// full stop, slash, underscore, asterisk). Any other character fails the
// test and gives 0.
uint8_t OldLetterCode(char letter);

// The 3 bytes of a node: Child in bits 0-16, the letter code in bits 17-21,
// LastSibling 0x40 and EndOfWord 0x80 of the third byte. A child outside
// 0..131071 or a code above 31 fails the test.
std::string OldNodeBytes(int32_t child, uint8_t letter_code, bool last_sibling,
                         bool end_of_word);

// "Dictionary Version 2.0", CR LF, a 42-character notice, CR LF, 0x1A: the
// 69-byte header text of the files the older program wrote.
std::string DefaultOldHeaderText();

struct OldSectionLayout {
  // Written padded with zero bytes or cut to 69 bytes.
  std::string HeaderText = DefaultOldHeaderText();
  // Bytes 69-72 and 77-80, not read by the reader.
  uint32_t Unused69 = 0;
  uint32_t Unused77 = 0;
  // Unset: the number of whole 3-byte slots in Nodes.
  std::optional<int32_t> NodeCapacity;
  uint8_t Skipped = 0;
  // Unset: the byte position where the header is written.
  std::optional<int32_t> HeaderPosition;
  // The node slots, written as they stand (any length, for damaged files).
  std::string Nodes;

  // Appends one node slot.
  OldSectionLayout& AddNode(int32_t child, char letter, bool last_sibling,
                            bool end_of_word);
  OldSectionLayout& AddRawNode(uint8_t b0, uint8_t b1, uint8_t b2);
};

enum class OldWordOrder {
  kSorted,   // words sorted by bytes first, so every list is alphabetical
  kAsGiven,  // siblings in the order their letters first appear
};

// The node slots of a trie holding words: the root list at node 1, each
// list a run of consecutive nodes ending with LastSibling, the lists laid
// out depth-first (a list, then its first node's descendants, ...). Words
// of one letter mark a root node EndOfWord; repeated words are stored once.
std::string OldTrieNodes(const std::vector<std::string>& words,
                         OldWordOrder order = OldWordOrder::kSorted);

// A section holding words, NodeCapacity the number of nodes.
OldSectionLayout OldWordSection(const std::vector<std::string>& words,
                                OldWordOrder order = OldWordOrder::kSorted);

// Every word of levels letters taken from letters, as lists that every node
// of the list above leads to: levels * letters.size() nodes, the root list
// first, the nodes of the last list ending words (a sound file whose walk
// meets letters.size() ^ levels words).
OldSectionLayout OldSharedListSection(const std::string& letters, int levels);

// The 86 header bytes of section when it starts at position.
std::string OldHeaderBytes(const OldSectionLayout& section, int32_t position);

// The sections back to back from byte 0.
std::string OldDictionaryBytes(const std::vector<OldSectionLayout>& sections);

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_OLD_DICT_WRITER_H_
