// A sounds-like key for English words: words that are spelt differently
// but sound alike share one ("fisiks" and "physics" are both FSKS), so
// that suggestions can reach words that lie more than two edits from the
// input. The rules are our own, after the Metaphone family: letters are
// grouped by their sound in context (PH is F, C before E, I or Y is S, TH
// is one sound, silent letters such as the K of KN go), vowels after the
// first letter are dropped, and a sound repeated is kept once.
#ifndef LXV_LXVDICT_SOUNDS_LIKE_H_
#define LXV_LXVDICT_SOUNDS_LIKE_H_

#include <string>
#include <string_view>

namespace lxv {

// The key of a word in code page 437, upper case: a string of the letters
// A (a vowel that starts the word), B, D (th), F, H, J, K, L, M, N, P, R,
// S, T, W, X (sh) and Y. Accented letters count as their base letter; other
// characters (apostrophes, hyphens) are passed over. Empty for a word with
// no letters.
std::string SoundsLikeKey(std::string_view upper);

}  // namespace lxv

#endif  // LXV_LXVDICT_SOUNDS_LIKE_H_
