// Suggestions for an unknown word, for any caller that checks spelling
// (the pipe, an editor's plug-in, a language server): ranked words, no
// printing.
//
// Candidates are the known words of every open dictionary within two
// edits of the word (a letter inserted, deleted or replaced, two
// neighbours swapped; one edit under a first letter that is neither of the
// word's first two, and within its first three letters), found by a walk
// of each trie (suggest_walk.h), and the main dictionary's words whose
// sounds-like key (sounds_like.h) is the word's or one edit from it, found
// in its suggestion file (suggestion_file.h). They are ranked by the
// typing distance (typing_distance.h), less a bonus for sounding alike and
// for being common, and shown in the case the word list spells them.
#ifndef LXV_LXVDICT_SUGGEST_H_
#define LXV_LXVDICT_SUGGEST_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/suggestion_file.h"
#include "lxvdict/typing_distance.h"

namespace lxv {

constexpr int kMaxSuggestions = 15;

enum class SuggestRanking {
  // By the score (typing distance, sounds-like and frequency bonuses), then
  // by edits, then in trie order.
  kWeighted,
  // By the number of edits alone, then in trie order (for comparison).
  kEdits,
};

struct RankWeights {
  TypingCosts Typing;
  // Taken off the score of a word whose sounds-like key is the input's.
  int SoundsAlike = 30;
  // Taken off per step of the suggestion file's Frequency (16 steps a
  // power of ten of the word's count).
  int PerFrequencyStep = 1;
};

struct SuggestOptions {
  int MaxCount = kMaxSuggestions;
  SuggestRanking Ranking = SuggestRanking::kWeighted;
  RankWeights Weights;
  // Nodes one walk may visit; a sound dictionary needs far fewer, a damaged
  // one cannot make the walk run on.
  int64_t NodeBudget = int64_t{1} << 21;
};

// What suggestions are made from: the open dictionaries of a library and,
// when it opened, the main dictionary's suggestion file.
class Suggester {
 public:
  explicit Suggester(DictionaryLibrary* lib);
  ~Suggester();
  Suggester(const Suggester&) = delete;
  Suggester& operator=(const Suggester&) = delete;

  // Reads the main dictionary at main_path (the one open in the library)
  // and its suggestion file. OK when the file was taken or there is none
  // (suggestions then come from the dictionaries alone, in the case of the
  // input); otherwise the reason it is not used (damaged, made for another
  // main dictionary, unreadable), which a caller may show as a warning.
  // When the library closes that dictionary and opens it again (as storing
  // a word does; it may have been rebuilt meanwhile), both are read again
  // before the next suggestion, and taken as far as they still fit.
  Status UseMainDictionary(const std::string& main_path);

  // The suggestions for word (code page 437, any case), best first,
  // without repeats: in the case the word list spells them where it has a
  // capital (Paris, McDonald), else in the case pattern of word (all
  // capitals, a capital first, or lower case). Empty for a word of fewer
  // than two letters or more than 30, and for one with a digit.
  std::vector<std::string> Suggest(std::string_view word,
                                   const SuggestOptions& options = {});

  // True when word, known to lookup, is typed in lower case but the word
  // list holds it only with a capital ("paris"), and no user dictionary
  // holds it. Suggest then puts the word list's forms first.
  bool IsNameInLowerCase(std::string_view word);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether the open dictionary holds the word (upper case, code page 437)
// as it stands, without lookup's rules.
bool DictionaryHolds(DictionaryLibrary* lib, Dictionary* dictionary,
                     std::string_view upper);
// The same for any user dictionary open in the library.
bool UserDictionariesHold(DictionaryLibrary* lib, std::string_view upper);

// Suggestions from the open dictionaries alone (no suggestion file).
std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options = {});

}  // namespace lxv

#endif  // LXV_LXVDICT_SUGGEST_H_
