// The main dictionary builder: the bytes of its DAWG, checked through the
// dictionary library and the independent reader of the format.
#include "dictionary/main_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "dictionary/dictionary.h"
#include "tests/support/format_reader.h"
#include "tests/support/library_test.h"

namespace lxv {
namespace {

using testing::NodeHex;
using WordList = std::vector<std::string>;

class MainBuildTest : public testing::LibraryTest {
 protected:
  // Builds, opens the result as the main dictionary, checks it is sound.
  Dictionary* BuildAndOpen(const WordList& words, BuiltMainDictionary* built) {
    // A fresh start: the NodeCache serves one main dictionary per run.
    CloseAllDictionaries(&lib_);
    InitDictionaryLibrary(&lib_, &env_, &upcase_, nullptr);
    Status s = BuildMainDictionary(words, kMaxMainNodes, built);
    EXPECT_TRUE(s.ok()) << s.ToString();
    env_.SetContents("VORNE.DCT", built->Bytes);
    EXPECT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
    WordList read;
    EXPECT_EQ(testing::ReadMainWords(built->Bytes, &read), "");
    EXPECT_EQ(read.size(), static_cast<size_t>(built->WordCount));
    return DictionaryAt(&lib_, 0);
  }
};

TEST_F(MainBuildTest, SharedListsAreStoredOnceByteForByte) {
  BuiltMainDictionary built;
  BuildAndOpen({"CAT", "BATS", "CATS", "BAT"}, &built);
  // B and C share [A], which leads to [T] (a word) and [S] (a word).
  EXPECT_EQ(built.NodeCount, 5);
  EXPECT_EQ(built.WordCount, 4);
  ASSERT_EQ(built.Bytes.size(), 86u + 5 * 3);
  DictionaryHeader h = testing::HeaderOf(built.Bytes);
  EXPECT_EQ(h.NodeCount, 5);
  EXPECT_EQ(h.NodeCapacity, 5);
  EXPECT_EQ(h.WordCount, 4);
  EXPECT_EQ(h.Reserved, 0);
  EXPECT_EQ(h.HeaderPosition, 0);
  EXPECT_EQ(std::string(h.HeaderText.begin(), h.HeaderText.begin() + 24),
            "Main Dictionary       \r\n");
  EXPECT_EQ(h.HeaderText[66], 0x0D);
  EXPECT_EQ(h.HeaderText[67], 0x0A);
  EXPECT_EQ(h.HeaderText[68], 0x1A);
  EXPECT_EQ(NodeHex(built.Bytes, 1), "03 00 01");  // B -> 3
  EXPECT_EQ(NodeHex(built.Bytes, 2), "03 00 42");  // C -> 3, last
  EXPECT_EQ(NodeHex(built.Bytes, 3), "04 00 40");  // A -> 4, last
  EXPECT_EQ(NodeHex(built.Bytes, 4), "05 00 D3");  // T -> 5, last, word
  EXPECT_EQ(NodeHex(built.Bytes, 5), "00 00 D2");  // S, last, word
}

TEST_F(MainBuildTest, AListEqualToAnotherListsTailPointsIntoIt) {
  BuiltMainDictionary built;
  Dictionary* d = BuildAndOpen({"AB", "AC", "BC"}, &built);
  // [B C] below A holds [C] below B as its tail.
  EXPECT_EQ(built.NodeCount, 4);
  EXPECT_EQ(NodeHex(built.Bytes, 1), "03 00 00");  // A -> [B C] at 3
  EXPECT_EQ(NodeHex(built.Bytes, 2), "04 00 41");  // B -> [C] at 4
  EXPECT_EQ(NodeHex(built.Bytes, 3), "00 00 81");  // B, word
  EXPECT_EQ(NodeHex(built.Bytes, 4), "00 00 C2");  // C, last, word
  EXPECT_EQ(ListWords(&lib_, d), (WordList{"AB", "AC", "BC"}));
}

TEST_F(MainBuildTest, DropsRepeatsAndPossessivesThatLookupFindsAnyway) {
  BuiltMainDictionary built;
  Dictionary* d = BuildAndOpen({"CAT", "CAT'S", "CAT", "DOG'S", "X'S",
                                "CAT'S'S", "'S", "A", "HOUND'S'S", "HOUND"},
                               &built);
  EXPECT_EQ(built.Duplicates, 1);
  EXPECT_EQ(built.Possessives, 5);  // CAT'S, CAT'S'S, X'S, 'S, HOUND'S'S
  EXPECT_EQ(ListWords(&lib_, d), (WordList{"A", "CAT", "DOG'S", "HOUND"}));
  for (const char* w : {"CAT'S", "CAT'S'S", "X'S", "'S", "HOUND'S'S", "DOG'S",
                        "cat", "hound's"}) {
    EXPECT_TRUE(IsKnownWord(&lib_, w)) << w;
  }
  EXPECT_FALSE(IsKnownWord(&lib_, "DOG"));
}

TEST_F(MainBuildTest, NoWordsGiveARootListOfOneEmptyNode) {
  BuiltMainDictionary built;
  Dictionary* d = BuildAndOpen({}, &built);
  EXPECT_EQ(built.NodeCount, 1);
  EXPECT_EQ(NodeHex(built.Bytes, 1), "00 00 40");
  EXPECT_TRUE(ListWords(&lib_, d).empty());
  EXPECT_FALSE(IsKnownWord(&lib_, "AA"));
}

// Random word lists: lookup knows exactly the words put in (and their "'S"
// forms), the listing gives them back, the file is sound.
TEST_F(MainBuildTest, LookupAgreesWithTheWordSet) {
  std::mt19937 rng(20240601);
  const std::string letters = "ABCDES'-\x9A";  // Ü, a letter beyond ASCII
  for (int round = 0; round < 30; ++round) {
    std::set<std::string> set;
    WordList words;
    const int n = 1 + static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) {
      std::string w;
      const int len = 1 + static_cast<int>(rng() % 7);
      for (int k = 0; k < len; ++k) {
        w.push_back(letters[rng() % letters.size()]);
      }
      words.emplace_back(w);
      set.insert(w);
    }
    BuiltMainDictionary built;
    Dictionary* d = BuildAndOpen(words, &built);
    WordList listed = ListWords(&lib_, d);
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    for (const std::string& w : set) {
      EXPECT_TRUE(IsKnownWord(&lib_, w)) << w;
      const bool dropped =
          w.size() >= 2 && w.substr(w.size() - 2) == "'S" &&
          std::find(listed.begin(), listed.end(), w) == listed.end();
      if (!dropped) {
        EXPECT_TRUE(std::binary_search(listed.begin(), listed.end(), w)) << w;
      }
    }
    EXPECT_LE(listed.size(), set.size());
    // WordList not put in are unknown, unless lookup's own rules know them.
    for (int i = 0; i < 200; ++i) {
      std::string w;
      const int len = 2 + static_cast<int>(rng() % 6);
      for (int k = 0; k < len; ++k) {
        w.push_back(letters[rng() % letters.size()]);
      }
      std::string stem = w;
      bool known = false;
      while (!known) {
        if (stem.size() < 2 || set.count(stem) != 0) known = true;
        if (stem.size() >= 2 && stem.substr(stem.size() - 2) == "'S") {
          stem.resize(stem.size() - 2);
        } else {
          break;
        }
      }
      EXPECT_EQ(IsKnownWord(&lib_, w), known) << w;
    }
  }
}

// Every child list lies above the node that points to it, tails of other
// lists too; the words read back, independently, are the words put in.
// Stems and endings make lists shared by many parents and lists that are
// the tail of another, placed where a node above or below would point.
TEST_F(MainBuildTest, EveryChildListLiesAboveItsNode) {
  static const char* const kEndings[] = {"",    "S",  "ED",  "ING", "ER",
                                         "ERS", "LY", "EST", "NESS"};
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    WordList words;
    for (int i = 0; i < 30 + round * 20; ++i) {
      std::string stem;
      for (int k = 2 + static_cast<int>(rng() % 5); k > 0; --k) {
        stem.push_back("ABCDEILNORST"[rng() % 12]);
      }
      for (const char* e : kEndings) {
        if (rng() % 3 != 0) words.push_back(stem + e);
      }
    }
    BuiltMainDictionary built;
    ASSERT_TRUE(BuildMainDictionary(words, kMaxMainNodes, &built).ok());
    for (int64_t n = 1; n <= built.NodeCount; ++n) {
      testing::RawNode node;
      ASSERT_TRUE(testing::ReadRawNode(built.Bytes, n, &node));
      if (node.Child != 0) {
        ASSERT_GT(node.Child, n) << "round " << round;
      }
    }
    std::set<std::string> expected(words.begin(), words.end());
    WordList read;
    ASSERT_EQ(testing::ReadMainWords(built.Bytes, &read), "");
    EXPECT_EQ(read, WordList(expected.begin(), expected.end()));
  }
}

TEST(MainBuildLimitTest, RefusesAListThatNeedsMoreNodesThanAllowed) {
  WordList words;
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) words.push_back({a, b, 'X', a});
  }
  BuiltMainDictionary built;
  ASSERT_TRUE(BuildMainDictionary(words, kMaxMainNodes, &built).ok());
  const int32_t needed = built.NodeCount;
  ASSERT_GT(needed, 30);

  Status s = BuildMainDictionary(words, needed - 1, &built);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_NE(s.message().find("need " + std::to_string(needed) + " nodes"),
            std::string::npos)
      << s.message();
  EXPECT_EQ(built.NodeCount, needed);
  EXPECT_TRUE(built.Bytes.empty());
  EXPECT_TRUE(BuildMainDictionary(words, needed, &built).ok());
}
}  // namespace
}  // namespace lxv
