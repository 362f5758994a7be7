// The weighted distance: optimal string alignment (insert, delete,
// replace, swap of neighbours) with a price for each edit.
#include "lxvdict/typing_distance.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lxv {
namespace {

constexpr int kMax = 30;

// Keys that touch on a QWERTY keyboard: the same row one apart, and the
// rows above and below, which are set off by half a key.
constexpr std::array<std::array<bool, 26>, 26> kNeighbours = [] {
  std::array<std::array<bool, 26>, 26> t{};
  const char* rows[3] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  auto mark = [&](char a, char b) {
    t[a - 'A'][b - 'A'] = true;
    t[b - 'A'][a - 'A'] = true;
  };
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; rows[r][c] != '\0'; ++c) {
      if (rows[r][c + 1] != '\0') mark(rows[r][c], rows[r][c + 1]);
      if (r + 1 < 3) {
        // Below a key lie the key of the same column and the one before.
        const char* below = rows[r + 1];
        const int n = r + 1 == 1 ? 9 : 7;
        if (c < n) mark(rows[r][c], below[c]);
        if (c >= 1 && c - 1 < n) mark(rows[r][c], below[c - 1]);
      }
    }
  }
  return t;
}();

constexpr bool IsVowel(int c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

// For two bytes: 1 when they are keyboard neighbours, 2 when both are
// vowels, 3 when both hold.
constexpr std::array<std::array<uint8_t, 256>, 256> kKinds = [] {
  std::array<std::array<uint8_t, 256>, 256> t{};
  for (int a = 'A'; a <= 'Z'; ++a) {
    for (int b = 'A'; b <= 'Z'; ++b) {
      t[a][b] = static_cast<uint8_t>((kNeighbours[a - 'A'][b - 'A'] ? 1 : 0) |
                                     (IsVowel(a) && IsVowel(b) ? 2 : 0));
    }
  }
  return t;
}();

}  // namespace

int TypingDistance(std::string_view input, std::string_view candidate,
                   const TypingCosts& costs, int give_up) {
  const int n = static_cast<int>(std::min<size_t>(input.size(), kMax));
  const int m = static_cast<int>(std::min<size_t>(candidate.size(), kMax));
  const uint8_t* in = reinterpret_cast<const uint8_t*>(input.data());
  const uint8_t* cand = reinterpret_cast<const uint8_t*>(candidate.data());
  // A letter that repeats its neighbour was doubled (in the input) or
  // undoubled (a doubled letter of the candidate left out).
  auto repeats = [](const uint8_t* s, int i, int len) {
    return (i > 0 && s[i - 1] == s[i]) || (i + 1 < len && s[i + 1] == s[i]);
  };
  int extra[kMax], missing[kMax];  // an input letter added, one left out
  for (int i = 0; i < n; ++i) {
    extra[i] = (repeats(in, i, n) ? costs.Double : costs.Plain) +
               (i == 0 ? costs.FirstLetter : 0);
  }
  for (int j = 0; j < m; ++j) {
    missing[j] = (repeats(cand, j, m) ? costs.Double : costs.Missing) +
                 (j == 0 ? costs.FirstLetter : 0);
  }
  const int replaced[4] = {
      costs.Plain, std::min(costs.Plain, costs.Neighbour),
      std::min(costs.Plain, costs.Vowel),
      std::min({costs.Plain, costs.Neighbour, costs.Vowel})};
  int prev2[kMax + 1], prev[kMax + 1], row[kMax + 1];
  int least_before = kNoLimit;  // the lowest cell of the row before
  prev[0] = 0;
  for (int j = 1; j <= m; ++j) prev[j] = prev[j - 1] + missing[j - 1];
  for (int i = 1; i <= n; ++i) {
    const uint8_t a = in[i - 1];
    row[0] = prev[0] + extra[i - 1];
    int least = row[0];
    for (int j = 1; j <= m; ++j) {
      const uint8_t b = cand[j - 1];
      int v;
      if (a == b) {
        v = prev[j - 1];
      } else {
        v = prev[j - 1] + replaced[kKinds[a][b]] +
            (i == 1 || j == 1 ? costs.FirstLetter : 0);
      }
      v = std::min(v, prev[j] + extra[i - 1]);
      v = std::min(v, row[j - 1] + missing[j - 1]);
      if (i >= 2 && j >= 2 && a == cand[j - 2] && in[i - 2] == b && a != b) {
        v = std::min(v, prev2[j - 2] + costs.Swap);
      }
      row[j] = v;
      least = std::min(least, v);
    }
    // Every cost is positive, and a row is made from the two before it:
    // none to come goes lower than these two.
    if (std::min(least, least_before) > give_up) return give_up + 1;
    least_before = least;
    std::copy(prev, prev + m + 1, prev2);
    std::copy(row, row + m + 1, prev);
  }
  return prev[m];
}

}  // namespace lxv
