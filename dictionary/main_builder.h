// Building a main dictionary of the current format from a word list, as
// `lxvdict build` does and the tests of lookup need: a minimal DAWG.
#ifndef LXV_DICTIONARY_MAIN_BUILDER_H_
#define LXV_DICTIONARY_MAIN_BUILDER_H_

#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/format.h"
#include "platform/status.h"

namespace lxv {

// Node indexes of a main dictionary stay below the FreeNodeMark.
constexpr int32_t kMaxMainNodes = kFreeNodeMark - 1;  // 64999

struct BuiltMainDictionary {
  std::string Bytes;        // the whole file
  int32_t NodeCount = 0;    // nodes needed (also when refused)
  int32_t WordCount = 0;    // words stored
  int32_t Duplicates = 0;   // repeated words dropped
  int32_t Possessives = 0;  // "'S" forms dropped: lookup finds their stem
};

// Builds a main dictionary: a minimal DAWG of the words, siblings in byte
// order, identical lists stored once and a list that equals the tail of
// another pointing into it; the root list at node 1. The words must be
// upper-cased, 1 to 30 characters of the CodeAlphabet without digits; they
// may come in any order and repeat. Repeated words and "'S" forms whose stem
// is known without them are dropped. Refuses (InvalidArgument, with
// out->NodeCount set to the nodes needed) when more than max_nodes nodes are
// needed.
Status BuildMainDictionary(std::vector<std::string> words, int32_t max_nodes,
                           BuiltMainDictionary* out);

}  // namespace lxv

#endif  // LXV_DICTIONARY_MAIN_BUILDER_H_
