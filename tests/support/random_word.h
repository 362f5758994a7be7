// Random words for tests that need many distinct ones.
#ifndef LXV_TESTS_SUPPORT_RANDOM_WORD_H_
#define LXV_TESTS_SUPPORT_RANDOM_WORD_H_

#include <random>
#include <string>
#include <string_view>

namespace lxv::testing {

// A word of min_length to max_length characters drawn from letters.
inline std::string RandomWord(
    std::mt19937* rng, int min_length, int max_length,
    std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ") {
  std::uniform_int_distribution<int> length(min_length, max_length);
  std::uniform_int_distribution<size_t> pick(0, letters.size() - 1);
  std::string w;
  for (int n = length(*rng); n > 0; --n) w.push_back(letters[pick(*rng)]);
  return w;
}

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_RANDOM_WORD_H_
