// The walk of a trie for suggestions: every word within two edits of the
// input (optimal string alignment: a letter inserted, deleted or replaced,
// two neighbours swapped), found depth-first with the rows of the edit
// distance carried along the path and a branch left as soon as no word
// below it can come close enough. For suggest.cc only.
#ifndef LXV_LXVDICT_SUGGEST_WALK_H_
#define LXV_LXVDICT_SUGGEST_WALK_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"

namespace lxv {
namespace suggest_walk {

constexpr int kMaxWord = kMaxUserWordLength;
constexpr int kLimit = 2;              // edits the walk looks within
constexpr int kBand = 2 * kLimit + 1;  // cells of a row the walk keeps
constexpr uint8_t kFar = kLimit + 1;
// Words one search keeps: far more than a sound dictionary holds within two
// edits of any word, and a bound on memory for a damaged one.
constexpr size_t kMaxCandidates = size_t{1} << 16;
struct Candidate {
  std::string Word;   // upper case, code page 437
  int Edits = kFar;   // within the walk's limit, or kFar: sounds alike only
  int Sounds = kFar;  // edits between its sounds-like key and the input's
  int Score = 0;
  size_t Order = 0;
  int64_t Entry = -1;  // its word in the suggestion file
};

// Nodes of a main dictionary read straight from its bytes.
struct ImageNodes {
  const uint8_t* Bytes;
  size_t Size;
  bool Read(int64_t index, TrieNode* node) const {
    const uint64_t at = kNodeBase + static_cast<uint64_t>(kNodeSize) * index;
    if (index < 1 || at + kNodeSize > Size) return false;
    *node = DecodeNode(Bytes + at);
    return true;
  }
  bool IsMain() const { return true; }
};

// Nodes of any open dictionary, through ReadNode.
struct LibraryNodes {
  DictionaryLibrary* Lib;
  Dictionary* Dict;
  bool Main;
  bool Read(int64_t index, TrieNode* node) const {
    return ReadNode(Lib, Dict, index, node);
  }
  bool IsMain() const { return Main; }
};

// Walks one trie depth-first. rows_[i] holds the edit distances (optimal
// string alignment) between the path's first i letters and the starts of
// the word of lengths i - 2 to i + 2, the only ones within two edits;
// kFar stands for anything more. A branch is left when every cell of its
// row is kFar.
template <class Nodes>
class TrieWalk {
 public:
  TrieWalk(const Nodes& nodes, const CharCode* word, int length, int limit,
           bool first_letter_rule, int64_t* budget,
           std::vector<Candidate>* found)
      : nodes_(nodes),
        word_(word),
        length_(length),
        budget_(budget),
        found_(found),
        limit_(limit),
        first_letter_rule_(first_letter_rule),
        full_limit_(limit) {
    // Each row has a kFar cell on either side of its band.
    std::memset(rows_, kFar, sizeof rows_);
    for (int k = 0; k < kBand; ++k) {
      const int j = k - kLimit;
      if (j >= 0 && j <= length_) rows_[0][k + 1] = static_cast<uint8_t>(j);
    }
    for (int j = 0; j < length_; ++j) at_[word_[j] & 63] |= uint32_t{1} << j;
  }

  void Walk(int64_t list, int depth) {
    const int i = depth + 1;
    // The cells of row i that stand for a start of the word (j from 0 to
    // length_): k from first to last.
    const int first = std::max(0, kLimit - i);
    const int last = std::min(kBand - 1, length_ - i + kLimit);
    const uint8_t* prev = rows_[depth];
    uint8_t* row = rows_[i];
    const uint32_t before = depth >= 1 ? at_[path_[depth - 1]] : 0;
    // As lookup, a sibling list ends where no sound file's would.
    for (int64_t n = list; n < list + kMaxListNodes; ++n) {
      if (--*budget_ < 0) return;
      TrieNode node;
      if (!nodes_.Read(n, &node)) return;
      const CharCode c = node.Code();
      path_[depth] = c;
      const uint32_t here = at_[c];
      uint8_t best = kFar;
      for (int k = first; k <= last; ++k) {
        const int j = i - kLimit + k;
        uint8_t v;
        if (j == 0) {
          v = static_cast<uint8_t>(std::min(i, int{kFar}));
        } else {
          // The path's letter against the word's letter j: replaced or
          // kept; the path's letter added; the word's letter left out.
          v = static_cast<uint8_t>(prev[k + 1] + (((here >> (j - 1)) & 1) ^ 1));
          v = std::min<uint8_t>(v, prev[k + 2] + 1);
          v = std::min<uint8_t>(v, row[k] + 1);
          // The last two letters swapped.
          if (j >= 2 && ((here >> (j - 2)) & (before >> (j - 1)) & 1) != 0) {
            v = std::min<uint8_t>(v, rows_[i - 2][k + 1] + 1);
          }
          v = std::min(v, kFar);
        }
        row[k + 1] = v;
        best = std::min(best, v);
      }
      // Two edits are looked for below a first letter that is the word's
      // first or second (a swap, or a letter added before it); below any
      // other, one: people seldom get the first letter wrong, and a walk
      // within two edits of every start costs ten times as much.
      if (depth == 0 && first_letter_rule_) {
        limit_ = c == word_[0] || (length_ > 1 && c == word_[1])
                     ? full_limit_
                     : full_limit_ - 1;
      }
      const int end = length_ - i + kLimit + 1;  // the cell of the whole word
      if (node.IsEndOfWord() && i >= 2 && end >= 1 && end <= kBand &&
          row[end] <= limit_ && found_->size() < kMaxCandidates) {
        Candidate candidate;
        candidate.Word.resize(i);
        for (int k = 0; k < i; ++k) {
          candidate.Word[k] = static_cast<char>(CodeAlphabet(path_[k]));
        }
        candidate.Edits = row[end];
        found_->push_back(std::move(candidate));
      }
      // In a user dictionary 65000 marks a free slot, never a child list.
      const bool has_child =
          node.Child != 0 && (nodes_.IsMain() || node.Child != kFreeNodeMark);
      // Nor are two edits looked for within the first three letters.
      const int go_on = i <= 3 ? std::min(limit_, 1) : limit_;
      if (has_child && best <= go_on && i < kMaxWord) Walk(node.Child, i);
      if (node.IsLastSibling() || *budget_ < 0) return;
    }
  }

 private:
  const Nodes& nodes_;
  const CharCode* word_;
  int length_;
  int64_t* budget_;
  std::vector<Candidate>* found_;
  int limit_;  // below the path's first letter
  bool first_letter_rule_;
  const int full_limit_;  // below a first letter the rule takes
  uint8_t rows_[kMaxWord + 1][kBand + 2];
  CharCode path_[kMaxWord];
  uint32_t at_[64] = {};  // the word's positions of each code, bit j for j
};

// The words of a trie within two edits of the word (one below a first
// letter that is not among its first two), or, without first_letter_rule,
// within limit edits.
template <class Nodes>
void WalkTrie(const Nodes& nodes, const CharCode* codes, int length,
              int64_t budget, std::vector<Candidate>* found,
              bool first_letter_rule = true, int limit = kLimit) {
  TrieWalk<Nodes> walk(nodes, codes, length, limit, first_letter_rule, &budget,
                       found);
  walk.Walk(1, 0);
}

}  // namespace suggest_walk
}  // namespace lxv

#endif  // LXV_LXVDICT_SUGGEST_WALK_H_
