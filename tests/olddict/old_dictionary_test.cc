// The old dictionary reader's walk: the order and content of the words,
// the walk's guards on damaged tries, its work bound, what a sink is told,
// and a visitor that closes the reader in the middle of the walk.
#include "olddict/old_dictionary.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/mem_env.h"
#include "tests/olddict/reader_fixture.h"
#include "tests/support/old_dict_writer.h"

namespace lxv {
namespace {

using testing::OldDictionaryBytes;
using testing::OldDictionaryTest;
using testing::OldSectionLayout;
using testing::OldWordOrder;
using testing::OldWordSection;
using testing::Words;

// ---- The walk
// ----------------------------------------------------------------

TEST_F(OldDictionaryTest, WalkOrderAndContent) {
  OldSectionLayout skipped = OldWordSection({"HIDDEN", "WORDS"});
  skipped.Skipped = 1;
  OldSectionLayout skipped_high = OldWordSection({"ALSO"});
  skipped_high.Skipped = 0x80;
  OldSectionLayout root_only;
  root_only.AddNode(0, 'A', true, true);
  OldSectionLayout a_then_n;  // A (word, not reported) with child N (word)
  a_then_n.AddNode(2, 'A', true, true).AddNode(0, 'N', true, true);
  struct Case {
    const char* Name;
    std::vector<OldSectionLayout> Sections;
    Words Expected;
  };
  const Case kCases[] = {
      {"a lone one-letter word", {root_only}, {}},
      {"a one-letter word's list is walked", {a_then_n}, {"AN"}},
      {"a word before the longer ones below it",
       {OldWordSection({"CATS", "CAT", "CATTLE", "COT"})},
       {"CAT", "CATS", "CATTLE", "COT"}},
      {"file order, not alphabetical",
       {OldWordSection({"BE", "AT"}, OldWordOrder::kAsGiven)},
       {"BE", "AT"}},
      {"the last section first",
       {OldWordSection({"ONE", "TWO"}), OldWordSection({"THREE"}),
        OldWordSection({"FOUR", "FIVE"})},
       {"FIVE", "FOUR", "THREE", "ONE", "TWO"}},
      {"skipped sections passed over",
       {OldWordSection({"FIRST"}), skipped, skipped_high,
        OldWordSection({"LAST"})},
       {"LAST", "FIRST"}},
      {"a word in two sections twice",
       {OldWordSection({"SAME"}), OldWordSection({"SAME"})},
       {"SAME", "SAME"}},
      {"every symbol",
       {OldWordSection({"O'NEIL", "X-RAY", "U.S.", "A/B", "SNAKE_CASE", "STAR*",
                        "*'-./_"})},
       {"*'-./_", "A/B", "O'NEIL", "SNAKE_CASE", "STAR*", "U.S.", "X-RAY"}},
      {"capacity 0 and an empty section",
       {OldSectionLayout(), OldWordSection({"OK"})},
       {"OK"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(OldDictionaryBytes(c.Sections)));
    EXPECT_EQ(Walk(), c.Expected);
    EXPECT_FALSE(reader_.IsDamaged());
  }
}

TEST_F(OldDictionaryTest, NoChildMarkEndsThePathButNotTheWord) {
  OldSectionLayout section;
  section.AddNode(2, 'A', true, false)
      .AddNode(131000, 'B', false, true)  // AB, nothing below
      .AddNode(0, 'C', true, true)        // AC
      .AddNode(0, 'Z', true, true);       // lies unreached
  ASSERT_TRUE(Load(OldDictionaryBytes({section})));
  EXPECT_EQ(Walk(), (Words{"AB", "AC"}));
  EXPECT_FALSE(reader_.IsDamaged());
}

// A chain of nodes spelling letters, each the only node of its list, the
// last one ending a word; then a sibling of the chain's first node below
// the root so that the walk has more to do after it.
OldSectionLayout Chain(const std::string& letters) {
  OldSectionLayout section;
  const int32_t count = static_cast<int32_t>(letters.size());
  // Root: chain start (1) and Q (2, word "QQ" below it).
  section.AddNode(3, letters[0], false, false)
      .AddNode(3 + count - 1, 'Q', true, false);
  for (int32_t i = 1; i < count; ++i) {
    const bool last = i == count - 1;
    section.AddNode(last ? 0 : 3 + i, letters[i], true, last);
  }
  section.AddNode(0, 'Q', true, true);
  return section;
}

TEST_F(OldDictionaryTest, WordsLongerThanThirtyLettersAreNoDamage) {
  const std::string thirty = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";
  ASSERT_EQ(thirty.size(), 30u);
  struct Case {
    const char* Name;
    OldSectionLayout Section;
    Words Reported;
    Words Long;
  };
  const Case kCases[] = {
      {"30 letters", Chain(thirty), {thirty, "QQ"}, {}},
      {"31 letters", Chain(thirty + "E"), {"QQ"}, {thirty + "E"}},
      {"40 letters",
       Chain(thirty + "EFGHIJKLMN"),
       {"QQ"},
       {thirty + "EFGHIJKLMN"}},
      {"30 letters on a longer path",
       OldWordSection({thirty, thirty + "S", thirty + "SS", "HELLO"}),
       {thirty, "HELLO"},
       {thirty + "S", thirty + "SS"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(OldDictionaryBytes({c.Section})));
    Words long_words;
    Words words;
    reader_.ForEachOldWord(
        [&](std::string_view w) { words.emplace_back(w); },
        [&](std::string_view w) { long_words.emplace_back(w); });
    EXPECT_EQ(words, c.Reported);
    EXPECT_EQ(long_words, c.Long);
    EXPECT_EQ(reader_.LastWalk().LongWords,
              static_cast<int64_t>(c.Long.size()));
    EXPECT_FALSE(reader_.IsDamaged());
    EXPECT_FALSE(reader_.LastWalk().WorkBoundReached);
  }
}

TEST_F(OldDictionaryTest, DamagedTriesEndTheirWalk) {
  struct Case {
    const char* Name;
    OldSectionLayout Section;
    Words Expected;
    int64_t OldDictionaryDamage::*Counter;
  };
  std::vector<Case> cases;
  {
    OldSectionLayout s;  // A's child lies beyond the nodes present
    s.AddNode(9, 'A', false, false).AddNode(3, 'B', true, false);
    s.AddNode(0, 'E', true, true);
    cases.push_back(
        {"child out of range", s, {"BE"}, &OldDictionaryDamage::BadChildren});
  }
  {
    OldSectionLayout s;  // the largest child number
    s.AddNode(0x1FFFF, 'A', true, false);
    cases.push_back({"child 131071", s, {}, &OldDictionaryDamage::BadChildren});
  }
  {
    OldSectionLayout s;  // B leads back to the root list
    s.AddNode(2, 'A', true, false).AddNode(1, 'B', true, true);
    cases.push_back({"child back to the root",
                     s,
                     {"AB"},
                     &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSectionLayout s;  // B is its own child
    s.AddNode(2, 'A', true, false).AddNode(2, 'B', true, true);
    cases.push_back(
        {"self loop", s, {"AB"}, &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSectionLayout s;  // C leads to the start of its own list, before B
    s.AddNode(2, 'A', true, false)
        .AddNode(0, 'B', false, true)
        .AddNode(2, 'C', true, true);
    cases.push_back({"child to an earlier sibling",
                     s,
                     {"AB", "AC"},
                     &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSectionLayout s;  // A's list runs off the end of the section
    s.AddNode(2, 'A', true, false)
        .AddNode(0, 'B', false, true)
        .AddNode(0, 'C', false, true);
    cases.push_back({"no LastSibling",
                     s,
                     {"AB", "AC"},
                     &OldDictionaryDamage::UnendedLists});
  }
  {
    OldSectionLayout s;  // the root list itself has no end
    s.AddNode(0, 'A', false, true).AddNode(0, 'B', false, true);
    cases.push_back(
        {"unended root list", s, {}, &OldDictionaryDamage::UnendedLists});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OldSectionLayout good = OldWordSection({"GOOD"});
    ASSERT_TRUE(Load(OldDictionaryBytes({good, c.Section})));
    EXPECT_EQ(Walk(), [&] {
      Words all = c.Expected;
      all.push_back("GOOD");
      return all;
    }());
    EXPECT_EQ(Damage().*c.Counter, 1);
    EXPECT_TRUE(reader_.IsDamaged());
    // A second walk counts afresh.
    Walk();
    EXPECT_EQ(Damage().*c.Counter, 1);
  }
}

// Tries whose lists do not all lie after the node that leads to them:
// sound when no Child or list leads back onto the path, damaged where one
// does. Nodes are numbered from 1 in the order given; a node walked again
// would report its word again.
TEST_F(OldDictionaryTest, ChildrenLaidOutBeforeTheirNode) {
  struct Node {
    int32_t Child;
    char Letter;
    bool Last;
    bool End;
  };
  struct Case {
    const char* Name;
    std::vector<Node> Nodes;
    Words Expected;
    int64_t Looping;
  };
  const Case kCases[] = {
      {"a child list before its parent",
       {{3, 'A', true, false}, {0, 'C', true, true}, {2, 'B', true, true}},
       {"AB", "ABC"},
       0},
      {"that list runs onto its parent",
       {{3, 'A', true, false}, {0, 'C', false, true}, {2, 'B', true, true}},
       {"AB", "ABC"},
       1},
      {"below it, a Child back to the root",
       {{3, 'A', true, true}, {1, 'C', true, true}, {2, 'B', true, true}},
       {"AB", "ABC"},
       1},
      {"below, then above again, then back onto a list of the path",
       {{4, 'A', true, false},
        {5, 'C', true, false},
        {0, 'Z', true, true},
        {2, 'B', true, true},
        {4, 'D', true, true}},
       {"AB", "ABCD"},
       1},
      {"a list below leaves the path when it ends",
       {{5, 'A', false, false},
        {5, 'B', true, false},
        {0, 'D', true, true},
        {0, 'Z', true, true},
        {3, 'C', true, true}},
       {"AC", "ACD", "BC", "BCD"},
       0},
      {"below a rising run, between its lists",
       {{3, 'A', true, false},
        {0, 'X', true, true},
        {5, 'B', true, false},
        {0, 'Y', true, true},
        {2, 'C', true, true}},
       {"ABC", "ABCX"},
       0},
      {"below a rising run, onto a list in its middle",
       {{3, 'A', true, false},
        {0, 'X', true, true},
        {5, 'B', true, true},
        {0, 'Y', true, true},
        {3, 'C', true, true}},
       {"AB", "ABC"},
       1},
      {"a list goes on after a child below, and is led back to",
       {{6, 'A', true, false},
        {0, 'Z', true, true},
        {0, 'D', true, true},
        {7, 'E', true, true},
        {0, 'Z', true, true},
        {3, 'B', false, false},
        {4, 'C', true, false}},
       {"ABD", "ACE"},
       1},
      {"a list goes on after a child below, to one above, and is led back",
       {{6, 'A', true, false},
        {0, 'Z', true, true},
        {0, 'D', true, true},
        {0, 'Z', true, true},
        {0, 'Z', true, true},
        {3, 'B', false, false},
        {8, 'C', true, true},
        {7, 'E', true, true}},
       {"ABD", "AC", "ACE"},
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    OldSectionLayout section;
    for (const Node& node : c.Nodes) {
      section.AddNode(node.Child, node.Letter, node.Last, node.End);
    }
    ASSERT_TRUE(Load(OldDictionaryBytes({section})));
    EXPECT_EQ(Walk(), c.Expected);
    EXPECT_EQ(Damage().LoopingChildren, c.Looping);
    EXPECT_EQ(Damage().BadChildren, 0);
    EXPECT_EQ(Damage().UnendedLists, 0);
    EXPECT_EQ(reader_.IsDamaged(), c.Looping != 0);
  }
}

// The bound stops the walk between two nodes of one list; the count of
// node reads is up to date whenever the visitor runs.
TEST_F(OldDictionaryTest, WorkBoundInTheMiddleOfAList) {
  // A(1) with the list B(2) C(3) D(4); then the second section's Q(1) R(2).
  ASSERT_TRUE(Load(OldDictionaryBytes(
      {OldWordSection({"QR"}), OldWordSection({"AB", "AC", "AD"})})));
  struct Case {
    int64_t Bound;
    Words Expected;
    std::vector<int64_t> ReadsSeen;
    bool Reached;
  };
  const Case kCases[] = {
      {2, {"AB"}, {2}, true},
      {3, {"AB", "AC"}, {2, 3}, true},
      {4, {"AB", "AC", "AD"}, {2, 3, 4}, true},
      {5, {"AB", "AC", "AD"}, {2, 3, 4}, true},
      {6, {"AB", "AC", "AD", "QR"}, {2, 3, 4, 6}, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Bound);
    Words words;
    std::vector<int64_t> reads;
    reader_.ForEachOldWord(
        [&](std::string_view w) {
          words.emplace_back(w);
          reads.push_back(reader_.LastWalk().NodeReads);
        },
        nullptr, c.Bound);
    EXPECT_EQ(words, c.Expected);
    EXPECT_EQ(reads, c.ReadsSeen);
    EXPECT_EQ(reader_.LastWalk().NodeReads, c.Bound);
    EXPECT_EQ(reader_.LastWalk().WorkBoundReached, c.Reached);
    EXPECT_FALSE(reader_.IsDamaged());
  }
}

TEST_F(OldDictionaryTest, SharedListsAreWalkedUpToTheirBounds) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // AAA to ZZZ in three lists of 26 nodes: 17,576 words, of which the 78
  // nodes hold the first 78.
  ASSERT_TRUE(
      Load(OldDictionaryBytes({testing::OldSharedListSection(alphabet, 3)})));
  Words words = Walk();
  ASSERT_EQ(words.size(), 78u);
  EXPECT_EQ(words.front(), "AAA");
  EXPECT_EQ(words[1], "AAB");
  EXPECT_EQ(words.back(), "ACZ");
  EXPECT_FALSE(reader_.IsDamaged());
  EXPECT_TRUE(reader_.LastWalk().WordBoundReached);
  EXPECT_EQ(reader_.LastWalk().WordBound, 78);
  EXPECT_FALSE(reader_.LastWalk().WorkBoundReached);

  // The same lists with no word ending in them: 18,278 reads and no word.
  // The work bound at its edge, the reads they need and the word FIRST of
  // another section, and one fewer: the walk stops for the whole file,
  // damage-free.
  OldSectionLayout wordless = testing::OldSharedListSection(alphabet, 3);
  for (size_t at = 2; at < wordless.Nodes.size(); at += 3) {
    wordless.Nodes[at] = static_cast<char>(wordless.Nodes[at] & 0x7F);
  }
  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"FIRST"}), wordless})));
  for (int64_t bound : {18278 + 5, 18278 + 4}) {
    SCOPED_TRACE(bound);
    int64_t count = 0;
    bool first_seen = false;
    reader_.ForEachOldWord(
        [&](std::string_view w) {
          ++count;
          first_seen = first_seen || w == "FIRST";
        },
        nullptr, bound);
    const bool enough = bound == 18278 + 5;
    EXPECT_EQ(reader_.LastWalk().WorkBoundReached, !enough);
    EXPECT_FALSE(reader_.LastWalk().WordBoundReached);
    EXPECT_EQ(reader_.LastWalk().NodeReads, bound);
    EXPECT_EQ(count, enough ? 1 : 0);
    EXPECT_EQ(first_seen, enough);
    EXPECT_FALSE(reader_.IsDamaged());
  }
}

// Every word of a trie ends on a node of its own, so a real dictionary
// holds at most as many words as the sections its walk reads have nodes.
// Lists that several nodes share can make a few nodes lead to any number
// of words; the walk stops once it has reported that many (the long ones
// included), before it hands on the word that would be one too many.
TEST_F(OldDictionaryTest, TheWalkReportsAtMostOneWordPerNodeOfTheFile) {
  // X and Y (nodes 1, 2) both lead to the list of k nodes from 3, each
  // ending a word: 2k words in k + 2 nodes.
  auto forked = [](int k, bool skipped = false) {
    OldSectionLayout section;
    section.AddNode(3, 'X', false, false).AddNode(3, 'Y', true, false);
    for (int i = 0; i < k; ++i) {
      section.AddNode(0, static_cast<char>('A' + i), i == k - 1, true);
    }
    section.Skipped = skipped ? 1 : 0;
    return section;
  };
  struct Case {
    const char* Name;
    std::vector<OldSectionLayout> Sections;
    Words Expected;  // the words of 2 to 30 letters reported, in order
    bool Reached;
  };
  const std::vector<Case> cases = {
      {"four words in four nodes",
       {forked(2)},
       {"XA", "XB", "YA", "YB"},
       false},
      {"six words in five nodes",
       {forked(3)},
       {"XA", "XB", "XC", "YA", "YB"},
       true},
      // The walk reads the last section first: the words of the first
      // section find room left by the second.
      {"the room of every section walked",
       {OldWordSection({"CAT", "COT"}), forked(3)},
       {"XA", "XB", "XC", "YA", "YB", "YC", "CAT", "COT"},
       false},
      {"a skipped section gives no room",
       {forked(3, true), forked(3)},
       {"XA", "XB", "XC", "YA", "YB"},
       true},
      // 2^31 words of 31 letters in 62 nodes, walked first: the bound of
      // 64 is used up by them.
      {"words longer than 30 letters count",
       {OldWordSection({"AB"}), testing::OldSharedListSection("AB", 31)},
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(OldDictionaryBytes(c.Sections)));
    EXPECT_EQ(Walk(), c.Expected);
    EXPECT_EQ(reader_.LastWalk().WordBoundReached, c.Reached);
    EXPECT_FALSE(reader_.LastWalk().WorkBoundReached);
    EXPECT_FALSE(reader_.IsDamaged());
  }

  // 266 bytes: thirty lists of A and B, each node leading to the next list,
  // 2^30 words of 30 letters in 60 nodes.
  const std::string crafted =
      OldDictionaryBytes({testing::OldSharedListSection("AB", 30)});
  ASSERT_EQ(crafted.size(), 266u);
  ASSERT_TRUE(Load(crafted));
  Words words = Walk();
  EXPECT_EQ(words.size(), 60u);
  EXPECT_EQ(words.front(), std::string(30, 'A'));
  EXPECT_TRUE(reader_.LastWalk().WordBoundReached);
  EXPECT_LT(reader_.LastWalk().NodeReads, 200);
  EXPECT_FALSE(reader_.IsDamaged());
}

// A break asked for by the sink is heard within a bounded number of node
// reads, also where the walk meets no word for a long time: thirty lists
// of A and B shared by every node above them and no node ending a word
// lead to 2^31 node reads and no word at all.
TEST_F(OldDictionaryTest, TheWalkStopsSoonWhenItsSinkAsks) {
  OldSectionLayout section;
  for (int level = 0; level < 30; ++level) {
    const int32_t child = level == 29 ? 0 : 2 * (level + 1) + 1;
    section.AddNode(child, 'A', false, false).AddNode(child, 'B', true, false);
  }
  // The last section of the file is walked first.
  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"LATER"}), section})));
  class StoppingSink final : public OldWordSink {
   public:
    explicit StoppingSink(int asks_before_stop) : left_(asks_before_stop) {}
    void Word(std::string_view w, size_t) override { words.emplace_back(w); }
    void LongWord(std::string_view) override {}
    bool ShouldStop() override {
      ++asks;
      return left_-- <= 0;
    }
    Words words;
    int asks = 0;

   private:
    int left_;
  };
  for (int asks_before_stop : {0, 1, 5}) {
    SCOPED_TRACE(asks_before_stop);
    StoppingSink sink(asks_before_stop);
    reader_.ForEachOldWord(&sink);
    EXPECT_EQ(sink.asks, asks_before_stop + 1);
    EXPECT_TRUE(reader_.LastWalk().Stopped);
    EXPECT_FALSE(reader_.LastWalk().WorkBoundReached);
    EXPECT_LE(reader_.LastWalk().NodeReads,
              int64_t{asks_before_stop + 1} * kOldWalkStopInterval);
    EXPECT_TRUE(sink.words.empty());  // the section after it is not walked
  }
  // A sink that never asks to stop walks on to the work bound.
  StoppingSink never(1 << 30);
  reader_.ForEachOldWord(&never, int64_t{1} << 20);
  EXPECT_FALSE(reader_.LastWalk().Stopped);
  EXPECT_TRUE(reader_.LastWalk().WorkBoundReached);
  // Asked at each interval but the last, where the bound ends the walk.
  EXPECT_EQ(never.asks, (1 << 20) / kOldWalkStopInterval - 1);
}

TEST_F(OldDictionaryTest, LargeSoundTrieWalkedWholeInOrder) {
  Words words;
  uint32_t seed = 12345;
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-";
  while (words.size() < 10000) {
    std::string word;
    seed = seed * 1103515245 + 12345;
    const size_t length = 2 + (seed >> 16) % 8;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      word += letters[(seed >> 16) % letters.size()];
    }
    words.emplace_back(word);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection(words)})));
  EXPECT_EQ(Walk(), words);
  EXPECT_FALSE(reader_.IsDamaged());
}

// A sink that keeps every word with the letters it is said to share with
// the word before.
struct SharingSink final : OldWordSink {
  void Word(std::string_view word, size_t shared) override {
    Words.emplace_back(word);
    Shared.push_back(shared);
  }
  void LongWord(std::string_view word) override { Long.emplace_back(word); }
  lxv::Words Words;
  std::vector<size_t> Shared;
  lxv::Words Long;
};

// The letters b truly shares with a, as many as b may be told: fewer than
// it has.
size_t SharedLetters(const std::string& a, const std::string& b) {
  size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return std::min(n, b.size() - 1);
}

TEST_F(OldDictionaryTest, ASinkIsToldTheLettersSharedWithTheWordBefore) {
  const std::string thirty(30, 'Q');
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  struct Case {
    const char* Name;
    std::vector<OldSectionLayout> Sections;
    bool Tree;  // each word reached once: every shared letter is told
  };
  const Case kCases[] = {
      {"prefixes and siblings",
       {OldWordSection({"CAT", "CATS", "CATTLE", "COT", "COTS", "DOG", "DO"})},
       true},
      {"long words between",
       {OldWordSection(
           {"QQ", thirty + "S", thirty + "SS", thirty.substr(0, 28), "QQR"})},
       true},
      // A section starts afresh, whatever the last one ended with.
      {"sections",
       {OldWordSection({"SAME", "SAMEY"}), OldWordSection({"SAME"})},
       false},
      {"shared lists",
       {OldSectionLayout(
           testing::OldSharedListSection(alphabet.substr(0, 5), 3))},
       false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(OldDictionaryBytes(c.Sections)));
    SharingSink sink;
    reader_.ForEachOldWord(&sink);
    Words longs;
    reader_.ForEachOldWord([](std::string_view) {},
                           [&](std::string_view w) { longs.emplace_back(w); });
    EXPECT_EQ(sink.Words, Walk());
    EXPECT_EQ(sink.Long, longs);
    ASSERT_FALSE(sink.Words.empty());
    EXPECT_EQ(sink.Shared[0], 0u);
    for (size_t i = 1; i < sink.Words.size(); ++i) {
      const size_t truly = SharedLetters(sink.Words[i - 1], sink.Words[i]);
      if (c.Tree) {
        EXPECT_EQ(sink.Shared[i], truly) << sink.Words[i];
      } else {
        EXPECT_LE(sink.Shared[i], truly) << sink.Words[i];
      }
    }
  }
  // Told nothing it does not share, on damaged tries too.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    OldSectionLayout s;
    const int nodes = 2 + static_cast<int>(rng() % 40);
    for (int n = 1; n <= nodes; ++n) {
      s.AddNode(static_cast<int32_t>(rng() % (nodes + 2)), "ABC"[rng() % 3],
                rng() % 3 == 0, rng() % 2 == 0);
    }
    ASSERT_TRUE(Load(OldDictionaryBytes({s})));
    SharingSink sink;
    reader_.ForEachOldWord(&sink, 5000);
    for (size_t i = 1; i < sink.Words.size(); ++i) {
      ASSERT_LE(sink.Shared[i], SharedLetters(sink.Words[i - 1], sink.Words[i]))
          << round;
    }
  }
}

TEST_F(OldDictionaryTest, VisitorThatClosesMidWalkDoesNotPullTheFloor) {
  ASSERT_TRUE(Load(OldDictionaryBytes(
      {OldWordSection({"MORE", "WORDS"}), OldWordSection({"ONE", "TWO"})})));
  Words words;
  reader_.ForEachOldWord([&](std::string_view word) {
    words.emplace_back(word);
    reader_.CloseOldDictionary();
  });
  EXPECT_EQ(words, (Words{"ONE", "TWO", "MORE", "WORDS"}));
  EXPECT_TRUE(reader_.Sections().empty());
}

}  // namespace
}  // namespace lxv
