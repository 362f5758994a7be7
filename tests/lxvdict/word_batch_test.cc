// The batch that import stores words through: every word handed back once,
// upper-cased, in the order of its bytes, with its line.
#include "lxvdict/word_batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/support/random_word.h"

namespace lxv {
namespace {

TEST(WordBatchTest, HandsBackEveryWordInTheOrderOfItsBytes) {
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  WordBatch batch(&upcase);
  // Words sharing their first eight letters or more, words of one letter
  // and of thirty, a letter of code page 437's upper half, and a full
  // batch of random ones.
  std::vector<std::string> words = {"abcdefghz",
                                    "ABCDEFGHA",
                                    "abcdefgh",
                                    "abc",
                                    "a",
                                    "\x81"
                                    "ber",
                                    "Zz",
                                    std::string(30, 'q'),
                                    std::string(29, 'q') + "p"};
  std::mt19937 rng(27);
  while (words.size() < WordBatch::kCapacity) {
    words.push_back(testing::RandomWord(&rng, 1, 30, "abcdefghijklmnopQRST'-"));
  }
  std::vector<std::pair<std::string, int64_t>> expected;
  for (size_t i = 0; i < words.size(); ++i) {
    ASSERT_FALSE(batch.Full());
    batch.Add(words[i], static_cast<int64_t>(i) + 1);
    expected.push_back({UpcaseString(upcase, words[i]), i + 1});
  }
  EXPECT_TRUE(batch.Full());
  std::sort(expected.begin(), expected.end());
  batch.Sort();
  std::vector<std::pair<std::string, int64_t>> got;
  std::string word;
  for (size_t i = 0; i < batch.size(); ++i) {
    batch.Word(i, &word);
    got.push_back({word, batch.Line(i)});
  }
  // Equal words may come in either order; their lines with them.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, expected);
  for (size_t i = 1; i < batch.size(); ++i) {
    std::string before;
    batch.Word(i - 1, &before);
    batch.Word(i, &word);
    ASSERT_LE(before, word) << i;
  }
  batch.Clear();
  EXPECT_EQ(batch.size(), 0u);
}

}  // namespace
}  // namespace lxv
