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

bool IsVowel(uint8_t c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U' || c == 'Y';
}

bool AreNeighbours(uint8_t a, uint8_t b) {
  return a >= 'A' && a <= 'Z' && b >= 'A' && b <= 'Z' &&
         kNeighbours[a - 'A'][b - 'A'];
}

}  // namespace

int TypingDistance(std::string_view input, std::string_view candidate,
                   const TypingCosts& costs) {
  const int n = static_cast<int>(std::min<size_t>(input.size(), kMax));
  const int m = static_cast<int>(std::min<size_t>(candidate.size(), kMax));
  auto in = [&](int i) { return static_cast<uint8_t>(input[i]); };
  auto cand = [&](int j) { return static_cast<uint8_t>(candidate[j]); };
  // A letter of s that repeats its neighbour was doubled (in the input) or
  // undoubled (a doubled letter of the candidate left out).
  auto repeats = [](auto at, int i, int len) {
    const uint8_t c = at(i);
    return (i > 0 && at(i - 1) == c) || (i + 1 < len && at(i + 1) == c);
  };
  auto extra = [&](int i) {  // input letter i not in the candidate
    return (repeats(in, i, n) ? costs.Double : costs.Plain) +
           (i == 0 ? costs.FirstLetter : 0);
  };
  auto missing = [&](int j) {  // candidate letter j not typed
    return (repeats(cand, j, m) ? costs.Double : costs.Missing) +
           (j == 0 ? costs.FirstLetter : 0);
  };
  auto replace = [&](int i, int j) {
    const uint8_t a = in(i), b = cand(j);
    if (a == b) return 0;
    int v = costs.Plain;
    if (AreNeighbours(a, b)) v = std::min(v, costs.Neighbour);
    if (IsVowel(a) && IsVowel(b)) v = std::min(v, costs.Vowel);
    return v + (i == 0 || j == 0 ? costs.FirstLetter : 0);
  };
  int dist[kMax + 1][kMax + 1];
  dist[0][0] = 0;
  for (int i = 1; i <= n; ++i) dist[i][0] = dist[i - 1][0] + extra(i - 1);
  for (int j = 1; j <= m; ++j) dist[0][j] = dist[0][j - 1] + missing(j - 1);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      int v = dist[i - 1][j - 1] + replace(i - 1, j - 1);
      v = std::min(v, dist[i - 1][j] + extra(i - 1));
      v = std::min(v, dist[i][j - 1] + missing(j - 1));
      if (i >= 2 && j >= 2 && in(i - 1) == cand(j - 2) &&
          in(i - 2) == cand(j - 1) && in(i - 1) != in(i - 2)) {
        v = std::min(v, dist[i - 2][j - 2] + costs.Swap);
      }
      dist[i][j] = v;
    }
  }
  return dist[n][m];
}

}  // namespace lxv
