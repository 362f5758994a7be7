// UserTrie: a checked user dictionary held in memory as sibling lists.
//
// Inserting in place moves every node above the insertion point and rewrites
// the Child indexes that the move made stale. The order that this leaves is
// fixed: lists keep their relative order, new lists go to the end in the
// order they are made, and a list's new letters stand newest first. So the
// trie is kept as lists in file order, each a chain of nodes newest first,
// and a node names its child list, not a position; positions and Child
// indexes are computed when the file image is laid out. Nothing moves when a
// word is inserted.
#ifndef LXV_DICTIONARY_USER_TRIE_H_
#define LXV_DICTIONARY_USER_TRIE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/format.h"
#include "platform/status.h"

namespace lxv {

// The hash of a word's CharCodes, taken one code at a time from
// kWordHashStart, so that a lookup extends it as it reads a word in.
constexpr uint64_t kWordHashStart = 0xCBF29CE484222325u;
inline uint64_t ExtendWordHash(uint64_t hash, CharCode code) {
  return (hash ^ code) * 0x100000001B3u;
}

// What a UserTrie's word filter asks of a word: the filter word that its
// hash picks, and the bits there that it sets. The same for every trie.
struct WordFilterKey {
  uint64_t Word = 0;  // masked by each trie to its size
  uint64_t Bits = 0;
};

class UserTrie {
 public:
  // The trie keeps a filter of the words it holds (a Bloom filter of
  // 2^filter_log2 words of 64 bits, 0 to 24), so that a lookup of a word it
  // does not hold is mostly answered without a walk.
  explicit UserTrie(int filter_log2);

  // Checks a user dictionary file image and builds the trie from it: a
  // complete header with HeaderPosition 0; NodeCount from 1 to 64999 and that
  // many nodes in the file; every list ending inside the used nodes and
  // within kMaxListNodes nodes; every Child 0, 65000 or the first node of a
  // list above its parent, and no list the child list of two nodes.
  static Status Parse(const std::vector<uint8_t>& image, UserTrie* trie);

  int32_t NodeCount() const { return node_count_; }

  // word_hash: ExtendWordHash over the word's codes from kWordHashStart.
  static WordFilterKey KeyOf(uint64_t word_hash);
  // False when no word of the trie has the key: the trie does not hold
  // the word. True decides nothing.
  bool PassesFilter(const WordFilterKey& key) const {
    return (filter_[key.Word & filter_mask_] & key.Bits) == key.Bits;
  }

  // Lookup as SearchList does it, on CharCodes: in each list the first node
  // of the letter's code that has a child list leads on, and the word is
  // held when a node of the last letter's code in the last list ends a
  // word; a Child of 65000 is no child list.
  bool Contains(const CharCode* codes, int length) const;

  static constexpr int32_t kNone = -1;

  // Stores an upper-cased word of CodeAlphabet characters (1 to 30 of them)
  // as inserting it in place would: letters matched by CharCode, as lookup
  // matches them, a missing letter put in front of its list, the rest of
  // the word appended as new one-node lists. False, with nothing changed,
  // when NodeCount and the word's length would reach 65000, the file's
  // FreeNodeMark: the word is not stored.
  [[nodiscard]] bool InsertWord(std::string_view word, const CodeTable& codes);

  // Writes nodes 1..NodeCount into image (which holds the file as it was and
  // grows when needed); the bytes beyond are left as they are.
  void LayOut(std::vector<uint8_t>* image) const;

 private:
  // Nodes and lists are numbered below 65000, as the file's nodes are:
  // they are held in 16 bits, kNoLink for none, so that a full trie takes
  // 6 bytes a node.
  static constexpr uint16_t kNoLink = 0xFFFF;
  // In a node's CodeByte, where the file has LastSibling (derived here
  // from Next): the Child written when ChildList is kNoLink is 65000, not
  // 0.
  static constexpr uint8_t kFreeMarkChild = kLastSibling;
  struct Node {
    uint8_t CodeByte = 0;  // code, EndOfWord and kFreeMarkChild
    uint16_t ChildList = kNoLink;
    uint16_t Next = kNoLink;  // the next node of the list, in file order
  };
  struct List {
    uint16_t First = kNoLink;
    uint16_t Size = 0;
  };

  // The rules of Contains one letter at a time, on lists named by number
  // (0 is the root list, kNone none). ListChild: the child list of the first
  // node of code in list that has one. ListEndsWord: whether a node of code
  // in list ends a word.
  int32_t ListChild(int32_t list, CharCode code) const;
  bool ListEndsWord(int32_t list, CharCode code) const;

  void AddToFilter(uint64_t word_hash);
  // Fills the filter from the trie: every path to a node that ends a word,
  // which holds each word that a lookup finds.
  void BuildFilter();

  // The first node of list whose CharCode is code, or kNone.
  int32_t MatchLetter(int32_t list, CharCode code) const;
  // Makes a node of letter code the first of list (or of a new list, whose
  // number is stored in *list, when it is kNone) and returns it. No node
  // moves: the order of a list is kept by its links.
  int32_t PutInFront(int32_t* list, CharCode code);
  // Places the suffix: its first letter in front of list (a new list when
  // kNone), the rest as new one-node lists. Returns the list of the first.
  int32_t PlaceSuffix(int32_t list, std::string_view suffix,
                      const CodeTable& codes);

  // The word filter: filter_mask_ + 1 words.
  std::vector<uint64_t> filter_;
  uint64_t filter_mask_ = 0;

  std::vector<Node> nodes_;
  std::vector<List> lists_;  // in file order; lists_[0] is the root list
  int32_t node_count_ = 0;
};

}  // namespace lxv

#endif  // LXV_DICTIONARY_USER_TRIE_H_
