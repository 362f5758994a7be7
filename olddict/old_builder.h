// Building an older-format dictionary from a word list, as `lxvdict build
// --old` does and the tests of the reader and of update need.
#ifndef LXV_OLDDICT_OLD_BUILDER_H_
#define LXV_OLDDICT_OLD_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "olddict/old_dictionary.h"
#include "platform/status.h"

namespace lxv {

// Child indexes of the older format stay below the OldNoChildMark.
constexpr int32_t kMaxOldSectionNodes = 131000 - 1;

struct BuiltOldDictionary {
  std::string Bytes;       // the whole file
  int32_t NodeCount = 0;   // nodes needed (also when refused)
  int32_t WordCount = 0;   // words stored
  int32_t Duplicates = 0;  // repeated words dropped
  int32_t OneLetter = 0;   // one-letter words dropped: no walk reports them
  int32_t Sections = 0;    // sections written
};

// Builds an older-format dictionary: one trie per section, lists laid out
// depth-first in byte order. The words must be upper-cased OldAlphabet
// characters, 2 to 30 of them (one-letter words are dropped, since no walk
// reports them); repeats are dropped, the first one kept. Sections take
// section_words words each in the order given; with section_words 0 a
// section takes words until the next would need more than max_section_nodes
// nodes. Refuses (InvalidArgument) a section of section_words words that
// needs more than max_section_nodes nodes.
Status BuildOldDictionary(const std::vector<std::string>& words,
                          int32_t section_words, int32_t max_section_nodes,
                          BuiltOldDictionary* out);

}  // namespace lxv

#endif  // LXV_OLDDICT_OLD_BUILDER_H_
