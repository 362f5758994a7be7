// The in-memory trie of a checked user dictionary.
#include "dictionary/user_trie.h"

#include <algorithm>

namespace lxv {

UserTrie::UserTrie(int filter_log2) {
  filter_log2 = std::clamp(filter_log2, 0, 24);
  filter_mask_ = (uint64_t{1} << filter_log2) - 1;
  filter_.assign(filter_mask_ + 1, 0);
}

WordFilterKey UserTrie::KeyOf(uint64_t word_hash) {
  // The hash's bits mixed by multiply and xor-shift steps, so that each
  // depends on all: the low ones pick the filter word, four groups of six
  // from the top the bits set in it.
  uint64_t h = word_hash;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDu;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53u;
  h ^= h >> 33;
  WordFilterKey key;
  key.Word = h;
  for (int i = 0; i < 4; ++i) {
    key.Bits |= uint64_t{1} << ((h >> (40 + 6 * i)) & 63);
  }
  return key;
}

void UserTrie::AddToFilter(uint64_t word_hash) {
  const WordFilterKey key = KeyOf(word_hash);
  filter_[key.Word & filter_mask_] |= key.Bits;
}

void UserTrie::BuildFilter() {
  std::fill(filter_.begin(), filter_.end(), 0);
  // Depth first over the lists, each with the hash of the codes that lead
  // to it. A lookup reads at most 30 codes: deeper words are never found.
  struct Pending {
    int32_t List;
    int Depth;
    uint64_t Hash;
  };
  std::vector<Pending> stack{{0, 0, kWordHashStart}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    for (uint16_t n = lists_[p.List].First; n != kNoLink; n = nodes_[n].Next) {
      const Node& node = nodes_[n];
      const uint64_t hash = ExtendWordHash(p.Hash, node.CodeByte & kCodeMask);
      if (node.CodeByte & kEndOfWord) AddToFilter(hash);
      if (node.ChildList != kNoLink && p.Depth + 1 < 30) {
        stack.push_back({node.ChildList, p.Depth + 1, hash});
      }
    }
  }
}

Status UserTrie::Parse(const std::vector<uint8_t>& image, UserTrie* trie) {
  if (image.size() < static_cast<size_t>(kHeaderSize)) {
    return Status::Corruption("the header is incomplete");
  }
  DictionaryHeader header = DecodeHeader(image.data());
  if (header.HeaderPosition != 0) {
    return Status::Corruption("the header position is not 0");
  }
  const int32_t count = header.NodeCount;
  if (count < 1 || count >= kFreeNodeMark) {
    return Status::Corruption("the node count " + std::to_string(count) +
                              " is outside 1 to 64999");
  }
  size_t nodes_in_file = (image.size() - kHeaderSize) / kNodeSize;
  if (nodes_in_file < static_cast<size_t>(count)) {
    return Status::Corruption("the header counts " + std::to_string(count) +
                              " nodes but the file holds " +
                              std::to_string(nodes_in_file));
  }

  // Split nodes 1..count into their sibling lists.
  std::vector<int32_t> list_at(count + 1, kNone);  // list starting at node
  std::vector<List> lists;
  std::vector<Node> nodes(count);
  for (int32_t start = 1; start <= count;) {
    int32_t end = start;
    while (!(DecodeNode(image.data() + NodePosition(end)).IsLastSibling())) {
      if (++end > count) {
        return Status::Corruption("the list at node " + std::to_string(start) +
                                  " runs past the used nodes");
      }
      if (end - start >= kMaxListNodes) {
        return Status::Corruption("the list at node " + std::to_string(start) +
                                  " runs on past " +
                                  std::to_string(kMaxListNodes) + " nodes");
      }
    }
    list_at[start] = static_cast<int32_t>(lists.size());
    lists.push_back(List{static_cast<uint16_t>(start - 1),
                         static_cast<uint16_t>(end - start + 1)});
    for (int32_t i = start; i < end; ++i) {
      nodes[i - 1].Next = static_cast<uint16_t>(i);
    }
    start = end + 1;
  }
  std::vector<bool> has_parent(lists.size(), false);
  for (int32_t i = 1; i <= count; ++i) {
    TrieNode raw = DecodeNode(image.data() + NodePosition(i));
    Node& node = nodes[i - 1];
    node.CodeByte = raw.CodeByte & static_cast<uint8_t>(~kLastSibling);
    if (raw.Child == 0 || raw.Child == kFreeNodeMark) {
      if (raw.Child == kFreeNodeMark) node.CodeByte |= kFreeMarkChild;
      continue;
    }
    if (raw.Child <= i || raw.Child > count || list_at[raw.Child] == kNone) {
      return Status::Corruption("node " + std::to_string(i) + " has Child " +
                                std::to_string(raw.Child) +
                                ", which starts no list above it");
    }
    // A list below two nodes would make a word inserted under one of them
    // appear under the other as well.
    if (has_parent[list_at[raw.Child]]) {
      return Status::Corruption(
          "node " + std::to_string(i) + " shares the list at node " +
          std::to_string(raw.Child) + " with another node");
    }
    has_parent[list_at[raw.Child]] = true;
    node.ChildList = static_cast<uint16_t>(list_at[raw.Child]);
  }
  trie->nodes_ = std::move(nodes);
  trie->lists_ = std::move(lists);
  trie->node_count_ = count;
  trie->BuildFilter();
  return Status::OK();
}

bool UserTrie::Contains(const CharCode* codes, int length) const {
  if (length < 1) return false;
  int32_t list = 0;
  for (int pos = 0; pos < length - 1; ++pos) {
    list = ListChild(list, codes[pos]);
    if (list == kNone) return false;
  }
  return ListEndsWord(list, codes[length - 1]);
}

int32_t UserTrie::ListChild(int32_t list, CharCode code) const {
  for (uint16_t n = lists_[list].First; n != kNoLink; n = nodes_[n].Next) {
    const Node& node = nodes_[n];
    if ((node.CodeByte & kCodeMask) == code && node.ChildList != kNoLink) {
      return node.ChildList;
    }
  }
  return kNone;
}

bool UserTrie::ListEndsWord(int32_t list, CharCode code) const {
  for (uint16_t n = lists_[list].First; n != kNoLink; n = nodes_[n].Next) {
    const uint8_t b = nodes_[n].CodeByte;
    if ((b & kCodeMask) == code && (b & kEndOfWord)) return true;
  }
  return false;
}

int32_t UserTrie::MatchLetter(int32_t list, CharCode code) const {
  // By CharCode, as lookup matches: the blank has three codes, and a word
  // stored under a node of another one would never be found again.
  for (uint16_t n = lists_[list].First; n != kNoLink; n = nodes_[n].Next) {
    if ((nodes_[n].CodeByte & kCodeMask) == code) return n;
  }
  return kNone;
}

int32_t UserTrie::PutInFront(int32_t* list, CharCode code) {
  // Room for as many nodes and lists as a file holds, taken once: growing
  // step by step would copy them each time into new memory.
  if (nodes_.capacity() < static_cast<size_t>(kFreeNodeMark)) {
    nodes_.reserve(kFreeNodeMark);
    lists_.reserve(kFreeNodeMark);
  }
  const uint16_t n = static_cast<uint16_t>(nodes_.size());
  nodes_.push_back(Node{code, kNoLink, kNoLink});
  if (*list == kNone) {
    *list = static_cast<int32_t>(lists_.size());
    lists_.push_back(List{n, 1});
  } else {
    nodes_[n].Next = lists_[*list].First;
    lists_[*list].First = n;
    ++lists_[*list].Size;
  }
  ++node_count_;
  return n;
}

int32_t UserTrie::PlaceSuffix(int32_t list, std::string_view suffix,
                              const CodeTable& codes) {
  int32_t prev = PutInFront(&list, codes[static_cast<uint8_t>(suffix[0])]);
  const int32_t first_list = list;
  for (size_t k = 1; k < suffix.size(); ++k) {
    int32_t chain = kNone;
    int32_t n = PutInFront(&chain, codes[static_cast<uint8_t>(suffix[k])]);
    nodes_[prev].ChildList = static_cast<uint16_t>(chain);
    prev = n;
  }
  nodes_[prev].CodeByte |= kEndOfWord;
  return first_list;
}

bool UserTrie::InsertWord(std::string_view word, const CodeTable& codes) {
  if (word.empty() ||
      node_count_ + static_cast<int64_t>(word.size()) >= kFreeNodeMark) {
    return false;
  }
  // A lookup reads at most 30 codes: the filter holds the word as cut there.
  const size_t length = std::min<size_t>(word.size(), 30);
  uint64_t hash = kWordHashStart;
  for (size_t i = 0; i < length; ++i) {
    hash = ExtendWordHash(hash, codes[static_cast<uint8_t>(word[i])]);
  }
  AddToFilter(hash);
  int32_t list = 0;
  while (true) {
    int32_t matched = MatchLetter(list, codes[static_cast<uint8_t>(word[0])]);
    if (matched == kNone) {
      PlaceSuffix(list, word, codes);
      return true;
    }
    word.remove_prefix(1);
    if (word.empty()) {
      nodes_[matched].CodeByte |= kEndOfWord;
      return true;
    }
    if (nodes_[matched].ChildList != kNoLink) {
      list = nodes_[matched].ChildList;
      continue;
    }
    // The matched node has no child list: the rest starts a new one.
    int32_t rest = PlaceSuffix(kNone, word, codes);
    nodes_[matched].ChildList = static_cast<uint16_t>(rest);
    return true;
  }
}

void UserTrie::LayOut(std::vector<uint8_t>* image) const {
  const size_t needed =
      kHeaderSize + kNodeSize * static_cast<size_t>(node_count_);
  if (image->size() < needed) {
    // Room for a full file at once, rather than copies as the image grows.
    image->reserve(std::max<size_t>(
        needed, kHeaderSize + kNodeSize * static_cast<size_t>(kFreeNodeMark)));
    image->resize(needed);
  }
  // Where each list starts in the file: lists lie one after the other.
  std::vector<uint16_t> start(lists_.size());
  int32_t position = 1;
  for (size_t l = 0; l < lists_.size(); ++l) {
    start[l] = static_cast<uint16_t>(position);
    position += lists_[l].Size;
  }
  uint8_t* out = image->data() + NodePosition(1);
  for (const List& list : lists_) {
    for (uint16_t n = list.First; n != kNoLink; n = nodes_[n].Next) {
      const Node& node = nodes_[n];
      TrieNode t;
      t.CodeByte = (node.CodeByte & (kCodeMask | kEndOfWord)) |
                   (node.Next == kNoLink ? kLastSibling : 0);
      if (node.ChildList != kNoLink) {
        t.Child = start[node.ChildList];
      } else {
        t.Child = (node.CodeByte & kFreeMarkChild) ? kFreeNodeMark : 0;
      }
      EncodeNode(t, out);
      out += kNodeSize;
    }
  }
}

}  // namespace lxv
