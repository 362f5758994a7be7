// The weighted edit distance by which suggestions are ranked: what it
// costs to get from a candidate word to what was typed, an edit at a time,
// each edit priced by how often people make it (a letter left out, a
// letter doubled, two letters swapped cost less than one replaced; an edit
// of the first letter more). The prices were chosen on real misspellings;
// a discount for a key's neighbour struck, or for one vowel for another,
// made the ranking worse (bench/README.md).
#ifndef LXV_LXVDICT_TYPING_DISTANCE_H_
#define LXV_LXVDICT_TYPING_DISTANCE_H_

#include <string_view>

namespace lxv {

// Prices in hundredths of an edit.
struct TypingCosts {
  int Plain = 100;       // a letter replaced, added or left out
  int Missing = 60;      // a letter the input lacks
  int Double = 50;       // a letter doubled or undoubled
  int Swap = 55;         // two neighbours swapped
  int FirstLetter = 40;  // added to an edit of the first letter
};

constexpr int kNoLimit = 1 << 30;

// The distance from the input to a candidate, both upper-case code page
// 437 (at most 30 characters of each are looked at). A distance above
// give_up may be given as any value above give_up.
int TypingDistance(std::string_view input, std::string_view candidate,
                   const TypingCosts& costs, int give_up = kNoLimit);

}  // namespace lxv

#endif  // LXV_LXVDICT_TYPING_DISTANCE_H_
