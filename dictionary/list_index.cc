// The index of a main dictionary's sibling lists.
#include "dictionary/list_index.h"

#include <algorithm>
#include <array>

namespace lxv {

void BuildListIndex(const std::vector<uint8_t>& image, int32_t node_base,
                    ListIndex* index) {
  index->Clear();
  const int64_t size = static_cast<int64_t>(image.size());
  if (node_base < 0 || size < node_base + 2 * kNodeSize) return;
  // Nodes 1..nodes-1 lie whole in the image; a Child reaches 16 bits.
  const int64_t nodes = (size - node_base) / kNodeSize;
  const int64_t reach = std::min<int64_t>(nodes, int64_t{1} << 16);
  auto node_at = [&image, node_base](int64_t n) {
    return DecodeNode(image.data() + node_base + kNodeSize * n);
  };
  // The lists lookup can reach, and where each record goes.
  std::vector<ListRef>& ref_of = index->RefOf;
  ref_of.assign(static_cast<size_t>(reach), ListIndex::kNoList);
  ref_of[1] = ListIndex::kScanList | 1;
  // A list that starts below the reach of a Child may run on past it, so
  // the children of its last nodes count too.
  const int64_t members = std::min<int64_t>(nodes, reach + kMaxListNodes);
  for (int64_t n = 1; n < members; ++n) {
    const uint16_t child = node_at(n).Child;
    if (child != 0 && child < reach) {
      ref_of[child] = ListIndex::kScanList | child;
    }
  }
  size_t records = 1;
  for (int64_t start = 1; start < reach; ++start) {
    if (ref_of[start] == ListIndex::kNoList) continue;
    uint64_t codes = 0;
    for (int64_t n = start; n < nodes && n < start + kMaxListNodes; ++n) {
      const TrieNode node = node_at(n);
      const uint64_t bit = uint64_t{1} << node.Code();
      if (codes & bit) break;  // a code twice: the scan decides
      codes |= bit;
      if (node.IsLastSibling()) {
        ref_of[start] = static_cast<ListRef>(records);
        records += 2 + ListIndex::CountBits(codes);
        break;
      }
    }
  }
  std::vector<uint32_t>& data = index->Data;
  data.assign(records, 0);
  for (int64_t start = 1; start < reach; ++start) {
    const ListRef ref = ref_of[start];
    if (ref == ListIndex::kNoList || (ref & ListIndex::kScanList)) continue;
    std::array<uint32_t, 64> by_code;
    uint64_t codes = 0;
    for (int64_t n = start;; ++n) {
      const TrieNode node = node_at(n);
      codes |= uint64_t{1} << node.Code();
      by_code[node.Code()] =
          (node.IsEndOfWord() ? ListIndex::kEndsWord : 0) |
          (node.Child != 0 ? index->Ref(node.Child) : ListIndex::kNoList);
      if (node.IsLastSibling()) break;
    }
    std::memcpy(&data[ref], &codes, sizeof codes);
    uint32_t* entry = &data[ref + 2];
    for (uint64_t rest = codes; rest != 0; rest &= rest - 1) {
      *entry++ = by_code[__builtin_ctzll(rest)];
    }
  }
}

}  // namespace lxv
