// ListIndex: the sibling lists of a main dictionary, laid out once when it
// is opened so that matching a letter against a list is one probe instead
// of a scan, and a word costs about one memory access per letter.
//
// Lookup names a list by a ListRef. Every list that lookup can reach starts
// at node 1 or at some node's Child. Such a list is indexed when a scan
// reads it in full and finds each code in it once: it ends with a
// LastSibling node inside the file, within 64 nodes. Its ListRef is then
// the position in Data of its record:
//
//   word 0, 1   the 64-bit mask of the codes the list holds, low word first
//   word 2...   one word per code in the mask, in code order:
//               bit 31 EndOfWord, bits 0-30 the ListRef of its Child
//
// so that the node of code c is word 2 + popcount(mask & ((1 << c) - 1)).
// Any other list (a code twice, no LastSibling before the end of the file
// or within 64 nodes) has the ListRef kScanList | its first node and is
// scanned node by node, so that a damaged file gets exactly the scan's
// answers and is marked damaged as the scan marks it. ListRef 0 is no list
// (Child 0).
#ifndef LXV_DICTIONARY_LIST_INDEX_H_
#define LXV_DICTIONARY_LIST_INDEX_H_

#include <cstdint>
#include <cstring>
#include <vector>

#include "dictionary/format.h"

namespace lxv {

using ListRef = uint32_t;

struct ListIndex {
  static constexpr ListRef kNoList = 0;
  static constexpr ListRef kScanList = 1u << 30;
  static constexpr uint32_t kEndsWord = 1u << 31;

  std::vector<uint32_t> Data;  // Data[0] unused: no record at 0
  // The ListRef of the list starting at each node that starts one.
  std::vector<ListRef> RefOf;

  void Clear() {
    Data.clear();
    RefOf.clear();
  }
  // The ListRef of the list that starts at node first.
  ListRef Ref(int64_t first) const {
    if (first >= 0 && static_cast<uint64_t>(first) < RefOf.size()) {
      return RefOf[static_cast<size_t>(first)];
    }
    return kScanList | static_cast<ListRef>(first);
  }
  // The word of code in the indexed list at ref; 0 when it has none, which
  // lookup reads as a node of that code with neither EndOfWord nor Child.
  uint32_t Entry(ListRef ref, CharCode code) const {
    const uint32_t* record = Data.data() + ref;
    uint64_t mask;
    std::memcpy(&mask, record, sizeof mask);
    const uint64_t bit = uint64_t{1} << code;
    if ((mask & bit) == 0) return 0;
    return record[2 + CountBits(mask & (bit - 1))];
  }

  // Inline: without a popcount instruction in the baseline instruction
  // set, the compiler's builtin is a library call.
  static uint32_t CountBits(uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
  }
};

// Indexes the lists of a main dictionary's file image (header included),
// node n lying at node_base + 3n.
void BuildListIndex(const std::vector<uint8_t>& image, int32_t node_base,
                    ListIndex* index);

}  // namespace lxv

#endif  // LXV_DICTIONARY_LIST_INDEX_H_
