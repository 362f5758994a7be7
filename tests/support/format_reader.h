// An independent reader of dictionary files, written from the format tables
// alone and sharing no code with the dictionary library, so that tests can
// judge the files the library writes: header fields, node bytes, the words
// a file stores and whether a user dictionary is well formed.
#ifndef LXV_TESTS_SUPPORT_FORMAT_READER_H_
#define LXV_TESTS_SUPPORT_FORMAT_READER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace lxv::testing {

// The 69 bytes of text that open every user dictionary the kit writes.
inline const std::string kUserHeaderText = std::string(
    "User Dictionary       \r\n"
    "Words added by the user, Lexivore 3.0 kit.\r\n\x1A",
    69);

struct RawHeader {
  std::string Text;  // bytes 0-68
  int32_t NodeCount = 0;
  int32_t NodeCapacity = 0;
  int32_t WordCount = 0;
  uint8_t Reserved = 0;
  int32_t HeaderPosition = 0;
};

struct RawNode {
  uint16_t Child = 0;
  uint8_t CodeByte = 0;
};

// False when the file is shorter than the header / does not hold node n.
bool ReadRawHeader(const std::string& file, RawHeader* header);
bool ReadRawNode(const std::string& file, int64_t n, RawNode* node);

// The character (a code page 437 byte) of a code or a whole CodeByte.
uint8_t LetterOfCode(uint8_t code_byte);

// The words of a user dictionary in byte order, "A" of a new file included.
// Empty when the file is well formed: header position 0, NodeCount 1 to
// 64999 and held by the file, whole nodes only, nodes 1 to NodeCount split
// into sibling lists, every Child 0, 65000 or the start of a list above its
// node that no other node names, no letter twice in a list, every list
// reached from the root, no word longer than 30 letters, and WordCount the
// number of words. Otherwise the first problem found.
std::string ReadUserWords(const std::string& file,
                          std::vector<std::string>* words);

// The words of a main dictionary in byte order (lists may be shared); stops
// at max_visits nodes. Empty, or the problem.
std::string ReadMainWords(const std::string& file,
                          std::vector<std::string>* words,
                          int64_t max_visits = int64_t{1} << 24);

// The bytes of a user dictionary just created with the given capacity.
std::string NewUserFileBytes(int32_t capacity);

// A well formed user dictionary of close to node_count nodes (at most that
// many, whole sibling lists of A to Z, every node a word), laid out
// breadth first; the capacity is its node count.
std::string DenseUserFileBytes(int32_t node_count);

// The old format: sections of an 86-byte header and 3-byte nodes (a 17-bit
// Child, a 5-bit letter, the two flags of the current format). The words of
// 2 to 30 letters of every section not skipped, last section first, each
// walked depth-first in file order, as a plain walk of the format finds
// them. True only when the file is sound by strict rules: every section
// whole in the file (up to 6 bytes after the last one ignored), every node
// the walk reads inside its section, every list ended within it, no child
// list overlapping a list of the walk's own path, and at most max_visits
// node reads; otherwise false and *words is incomplete.
bool ReadOldWords(const std::string& file, int64_t max_visits,
                  std::vector<std::string>* words);

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_FORMAT_READER_H_
