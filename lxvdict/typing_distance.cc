// The weighted distance: optimal string alignment (insert, delete,
// replace, swap of neighbours) with a price for each edit.
#include "lxvdict/typing_distance.h"

#include <algorithm>
#include <cstdint>

namespace lxv {
namespace {

constexpr int kMax = 30;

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
        v = prev[j - 1] + costs.Plain +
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
