// Suggestions for an unknown word: the known words of every open
// dictionary that lie within one edit of it (a letter inserted, deleted or
// replaced, two neighbours swapped) and, when those are few, within two.
// They are found by a walk of each trie that carries the edit distance of
// the path so far and leaves a branch as soon as no word below it can come
// close enough; nodes are read through ReadNode.
#ifndef LXV_LXVDICT_SUGGEST_H_
#define LXV_LXVDICT_SUGGEST_H_

#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"

namespace lxv {

constexpr int kMaxSuggestions = 15;

enum class SuggestRanking {
  // By WeightedDistance, then by edits, then by how many letters of the
  // word's start and end they keep, then in trie order.
  kWeighted,
  // By the number of edits alone, then in trie order (for comparison).
  kEdits,
};

struct SuggestOptions {
  int MaxCount = kMaxSuggestions;
  // Words within two edits are looked for when fewer than this many lie
  // within one.
  int SecondEditBelow = kMaxSuggestions;
  SuggestRanking Ranking = SuggestRanking::kWeighted;
  // Nodes one walk may visit; a sound dictionary needs far fewer, a damaged
  // one cannot make the walk run on.
  int64_t NodeBudget = int64_t{1} << 21;
};

// The suggestions for word (code page 437, any case), best first, each in
// the case pattern of word (all capitals, a capital first, or lower case),
// without repeats. Empty for a word of fewer than two letters or more than
// 30, and for one with a digit.
std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options = {});

// The weighted edit distance used for ranking, from the input to a
// candidate, in hundredths of an edit: a letter the input lacks, a doubled
// or undoubled letter and a swap of two neighbours cost less than a plain
// edit; an edit of the first letter costs more. Both words are upper-case
// code page 437.
int WeightedDistance(std::string_view from, std::string_view to);

}  // namespace lxv

#endif  // LXV_LXVDICT_SUGGEST_H_
