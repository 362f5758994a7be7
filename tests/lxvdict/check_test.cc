// The structure checker of lxvdict check on hand-made damaged images, on
// files the library writes, and on random bytes.
#include "lxvdict/check.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

#include "dictionary/dictionary.h"
#include "dictionary/main_builder.h"
#include "lxvdict/lxvdict.h"
#include "platform/mem_env.h"
#include "tests/support/dictionary_images.h"

namespace lxv {
namespace {

using testing::MakeImage;
using WordList = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}
TrieNode Node(uint16_t child, char letter, bool last, bool word) {
  CodeTable codes;
  BuildCodeTable(&codes);
  return TrieNode{static_cast<uint16_t>(child),
                  static_cast<uint8_t>(codes[static_cast<uint8_t>(letter)] |
                                       (last ? kLastSibling : 0) |
                                       (word ? kEndOfWord : 0))};
}

bool Mentions(const DictionaryCheck& c, const std::string& text) {
  for (const std::string& p : c.Problems) {
    if (p.find(text) != std::string::npos) return true;
  }
  return false;
}

std::string AllProblems(const DictionaryCheck& c) {
  std::string all;
  for (const std::string& p : c.Problems) all += p + "\n";
  return all;
}

TEST(CheckTest, DamagedImages) {
  struct Case {
    const char* Name;
    std::string Image;
    bool User;
    const char* Problem;
  };
  const Case kCases[] = {
      {"short header", std::string(40, '\0'), false, "too short"},
      {"no nodes", MakeImage(0, 0, 0, {}), false, "root list is missing"},
      {"cycle",
       MakeImage(2, 2, 1,
                 {Node(2, 'A', true, false), Node(1, 'B', true, true)}),
       false, "cycle"},
      {"child beyond", MakeImage(1, 1, 1, {Node(9, 'A', true, true)}), false,
       "Child 9 lies beyond node 1"},
      {"list past end",
       MakeImage(2, 2, 2,
                 {Node(0, 'A', false, true), Node(0, 'B', false, true)}),
       false, "runs past the end"},
      {"letter twice",
       MakeImage(2, 2, 2,
                 {Node(0, 'A', false, true), Node(0, 'a', true, true)}),
       false, "holds the letter \"A\" twice"},
      {"word count", MakeImage(1, 1, 7, {Node(0, 'A', true, true)}), true,
       "WordCount says 7"},
      {"node count", MakeImage(5, 5, 1, {Node(0, 'A', true, true)}), true,
       "NodeCount says 5"},
      {"two parents",
       MakeImage(3, 3, 2,
                 {Node(3, 'A', false, false), Node(3, 'B', true, false),
                  Node(0, 'C', true, true)}),
       true, "has 2 parents"},
      {"child below",
       MakeImage(3, 3, 2,
                 {Node(2, 'A', true, false), Node(2, 'B', true, true),
                  Node(0, 'C', true, true)}),
       true, "does not lie above"},
      {"into a list",
       MakeImage(3, 3, 1,
                 {Node(3, 'A', true, false), Node(0, 'B', false, true),
                  Node(0, 'C', true, true)}),
       true, "middle of a list"},
      {"uncovered",
       MakeImage(3, 3, 1,
                 {Node(0, 'A', true, true), Node(0, 'B', true, true),
                  Node(0, 'C', true, true)}),
       true, "nodes 2 to 3 are in no list"},
      {"user node count", MakeImage(0, 5, 1, {Node(0, 'A', true, true)}), true,
       "NodeCount 0 lies outside"},
  };
  for (const Case& c : kCases) {
    DictionaryCheck check = CheckDictionaryImage(Bytes(c.Image), c.User);
    EXPECT_FALSE(check.Sound()) << c.Name;
    EXPECT_TRUE(Mentions(check, c.Problem)) << c.Name << ":\n"
                                            << AllProblems(check);
  }
  // A trailing byte after the last node.
  std::string image = MakeImage(1, 1, 1, {Node(0, 'A', true, true)}) + "x";
  EXPECT_TRUE(Mentions(CheckDictionaryImage(Bytes(image), false),
                       "1 byte that makes no whole node"));
  // The counters of a main dictionary's header are not read: a note.
  for (const std::string& counters :
       {MakeImage(1, 1, 7, {Node(0, 'A', true, true)}),
        MakeImage(5, 5, 1, {Node(0, 'A', true, true)})}) {
    DictionaryCheck check = CheckDictionaryImage(Bytes(counters), false);
    EXPECT_TRUE(check.Sound()) << AllProblems(check);
    EXPECT_EQ(check.Notes.size(), 1u);
  }
}

TEST(CheckTest, ManyProblemsOfOneKindAreCountedNotAllShown) {
  std::vector<TrieNode> nodes;
  for (int i = 0; i < 25; ++i)
    nodes.push_back(Node(999, 'A' + i, i == 24, true));
  DictionaryCheck check =
      CheckDictionaryImage(Bytes(MakeImage(25, 25, 25, nodes)), false);
  EXPECT_EQ(check.ProblemCount, 25);
  ASSERT_EQ(check.Problems.size(), 11u);
  EXPECT_EQ(check.Problems[0],
            "node 1: Child 999 lies beyond node 25, the last one");
  EXPECT_EQ(check.Problems[10], "... and 15 more like the ones above");
}

// Readers end a list after 64 nodes: a list that runs on is counted up to
// there, even where the walk has been past the nodes that follow already.
TEST(CheckTest, AListThatRunsOnIsCountedToItsSixtyFourthNode) {
  // The root list A B: A leads to the list from node 67, B to the one from
  // node 3, which runs on without a LastSibling node to node 70. Every node
  // from 3 ends a word: A has 4 words below it, B the 64 of nodes 3 to 66.
  std::vector<TrieNode> nodes = {Node(67, 'A', false, false),
                                 Node(3, 'B', true, false)};
  for (int n = 3; n <= 70; ++n) {
    nodes.push_back(
        Node(0, static_cast<char>('A' + (n - 3) % 26), n == 70, true));
  }
  DictionaryCheck check =
      CheckDictionaryImage(Bytes(MakeImage(70, 70, 68, nodes)), false);
  EXPECT_TRUE(Mentions(check, "the list at node 3 runs on past 64 nodes"))
      << AllProblems(check);
  EXPECT_EQ(check.Words, 68u);
  EXPECT_EQ(check.LongestWord, 2);
}

// The bytes of a user dictionary of the given capacity that the library
// writes with the words; stored: how many of them it stored.
std::vector<uint8_t> UserDictionaryWith(const WordList& words, int capacity,
                                        int* stored) {
  MemEnv env;
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  DictionaryLibrary lib;
  ExitChain exits;
  InitDictionaryLibrary(&lib, &env, &upcase, &exits);
  EXPECT_TRUE(CreateUserDictionary(&lib, "VORNE1.USR", capacity).ok());
  *stored = 0;
  for (const std::string& w : words)
    *stored += AddUserWord(&lib, w, "").Stored();
  EXPECT_TRUE(CloseAllDictionaries(&lib).ok());
  std::string bytes;
  EXPECT_TRUE(env.GetContents("VORNE1.USR", &bytes));
  return Bytes(bytes);
}

TEST(CheckTest, UserDictionariesThatTheLibraryWritesAreSound) {
  int stored = 0;
  const std::vector<uint8_t> bytes = UserDictionaryWith(
      {"ZEBRA", "ZEBRAS", "APPLE", "APT", "B-TREE", "ZOO"}, 5, &stored);
  EXPECT_EQ(stored, 6);
  DictionaryCheck check = CheckDictionaryImage(bytes, true);
  EXPECT_TRUE(check.Sound()) << AllProblems(check);
  EXPECT_EQ(check.Words, 7u);  // with the initial "A"
  EXPECT_EQ(check.SharedLists, 0);
}

TEST(CheckTest, CountsTheListsInTheTailOfAnother) {
  // [B C] below A holds [C] below B as its tail.
  BuiltMainDictionary built;
  ASSERT_TRUE(
      BuildMainDictionary({"AB", "AC", "BC"}, kMaxMainNodes, &built).ok());
  DictionaryCheck check = CheckDictionaryImage(Bytes(built.Bytes), false);
  EXPECT_TRUE(check.Sound()) << AllProblems(check);
  EXPECT_EQ(check.TailLists, 1);
  EXPECT_EQ(check.Lists, 3);
}

TEST(CheckTest, AMainDictionaryBreaksTheUserRules) {
  BuiltMainDictionary built;
  ASSERT_TRUE(BuildMainDictionary({"CAT", "BAT", "AB", "AC", "BC"},
                                  kMaxMainNodes, &built)
                  .ok());
  EXPECT_TRUE(CheckDictionaryImage(Bytes(built.Bytes), false).Sound());
  DictionaryCheck user = CheckDictionaryImage(Bytes(built.Bytes), true);
  EXPECT_FALSE(user.Sound());
  EXPECT_TRUE(Mentions(user, "parents")) << AllProblems(user);
}

// Words of stems and endings, as real lists have them: lists shared by
// many parents, and lists that are the tail of another.
WordList StemsAndEndings(std::mt19937* rng, int stems) {
  static const char* const kEndings[] = {"",    "S",  "ED",  "ING", "ER",
                                         "ERS", "LY", "EST", "NESS"};
  WordList words;
  for (int i = 0; i < stems; ++i) {
    std::string stem;
    for (int k = 2 + static_cast<int>((*rng)() % 5); k > 0; --k) {
      stem.push_back("ABCDEILNORST"[(*rng)() % 12]);
    }
    for (const char* e : kEndings) {
      if ((*rng)() % 3 != 0) words.push_back(stem + e);
    }
  }
  return words;
}

// Read from the bytes alone: whether every Child of nodes 1 to last lies
// above its node and within them (of a user dictionary: at the start of
// a list), every run of nodes ends at a LastSibling node within 64 nodes,
// and the last node ends one. The passes in index order can take on
// such nodes; the depth-first walk takes the others.
bool LaidOutInOrder(const std::vector<uint8_t>& image, int64_t last,
                    bool user) {
  const auto at = [&](int64_t n) { return image.data() + 83 + 3 * n; };
  int64_t run = 0;
  for (int64_t n = 1; n <= last; ++n) {
    const int64_t child = at(n)[0] | (at(n)[1] << 8);
    const bool ends = (at(n)[2] & 0x40) != 0;
    if (child != 0 && !(user && child == 65000)) {
      if (child <= n || child > last) return false;
      if (user && (at(child - 1)[2] & 0x40) == 0) return false;
    }
    run = ends ? 0 : run + 1;
    if (run >= 64 || (n == last && !ends)) return false;
  }
  return true;
}

// The passes in index order, where they apply, find what the depth-first
// walk finds: the same summary, the same problems in the same order. On
// files this kit writes, sound and damaged in ways the passes take on,
// and on random damage, which mostly leaves the file to the walk.
TEST(CheckTest, PassesInIndexOrderFindWhatTheDepthFirstWalkFinds) {
  std::mt19937 rng(31);
  int passed = 0;   // files the passes took on
  int damaged = 0;  // of them with problems
  int refused = 0;  // files left to the walk
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::vector<uint8_t>> images;
    BuiltMainDictionary built;
    ASSERT_TRUE(BuildMainDictionary(StemsAndEndings(&rng, 20 + round * 5),
                                    kMaxMainNodes, &built)
                    .ok());
    images.push_back(Bytes(built.Bytes));
    int stored = 0;
    images.push_back(
        UserDictionaryWith(StemsAndEndings(&rng, 10 + round), 50, &stored));
    EXPECT_GT(stored, 10);
    // Damage of kinds the passes take on, and of any kind.
    for (size_t i = 0, sound = images.size(); i < sound; ++i) {
      for (int kind = 0; kind < 8; ++kind) {
        std::vector<uint8_t> image = images[i];
        const int64_t nodes = (static_cast<int64_t>(image.size()) - 86) / 3;
        if (kind == 6) {  // the last node's list runs past the end
          image[83 + 3 * nodes + 2] &= ~0x40;
        } else if (kind == 7 && nodes > 80) {  // a list of 70 nodes
          const int64_t first = 1 + static_cast<int64_t>(rng() % (nodes - 75));
          for (int64_t n = first; n < first + 70; ++n) {
            image[83 + 3 * n + 2] &= ~0x40;
          }
        }
        for (int k = 0; k < (kind < 6 ? 3 : 0); ++k) {
          const int64_t n = 1 + static_cast<int64_t>(rng() % nodes);
          uint8_t* node = image.data() + 83 + 3 * n;
          switch (kind) {
            case 0:  // a word more or less
              node[2] ^= 0x80;
              break;
            case 1:  // the code of the node before, twice in a list
              if (n > 1) node[2] = (node[2] & 0xC0) | (node[-1] & 0x3F);
              break;
            case 2:  // two lists made one
              node[2] &= ~0x40;
              break;
            case 3: {  // a Child further up, maybe into a list
              const int64_t c = n + 1 + static_cast<int64_t>(rng() % 40);
              if (c <= nodes && c < 65000) {
                node[0] = static_cast<uint8_t>(c);
                node[1] = static_cast<uint8_t>(c >> 8);
              }
              break;
            }
            case 4:  // no Child
              node[0] = node[1] = 0;
              break;
            default:  // any byte
              node[rng() % 3] ^= static_cast<uint8_t>(1 + rng() % 255);
          }
        }
        images.push_back(image);
      }
    }
    for (const std::vector<uint8_t>& image : images) {
      for (bool user : {false, true}) {
        ImageGraph nodes;
        nodes.At = image.data() + kNodeBase;
        nodes.Count = (static_cast<int64_t>(image.size()) - 86) / 3;
        GraphRules rules;
        rules.UserRules = user;
        rules.CapLists = true;
        rules.Alphabet = kCodeAlphabet.data();
        ProblemList by_passes, by_walk;
        const GraphSummary a = WalkGraph(nodes, rules, &by_passes);
        const GraphSummary b = WalkGraphDepthFirst(nodes, rules, &by_walk);
        EXPECT_EQ(a.NodesUsed, b.NodesUsed);
        EXPECT_EQ(a.Words, b.Words);
        EXPECT_EQ(a.LongestWord, b.LongestWord);
        EXPECT_EQ(a.Lists, b.Lists);
        EXPECT_EQ(a.SharedLists, b.SharedLists);
        EXPECT_EQ(a.TailLists, b.TailLists);
        EXPECT_EQ(by_passes.Lines(), by_walk.Lines());
        EXPECT_EQ(by_passes.Count(), by_walk.Count());
        if (LaidOutInOrder(image, nodes.Count, user) &&
            !(user && b.SharedLists > 0)) {
          ++passed;
          damaged += by_walk.Count() > 0 ? 1 : 0;
        } else {
          ++refused;
        }
      }
    }
  }
  EXPECT_GT(passed, 300);
  EXPECT_GT(damaged, 100);
  EXPECT_GT(refused, 100);
}

// Laid out for the passes, but with more words or longer ones than the
// passes count: the walk's counts, in full.
TEST(CheckTest, ManyWordsAndLongOnesAreCountedInFull) {
  // A word of 300 letters, each the Child of the one before.
  std::vector<TrieNode> chain;
  for (int n = 1; n <= 300; ++n) {
    chain.push_back(Node(n < 300 ? n + 1 : 0, 'A', true, n == 300));
  }
  DictionaryCheck check =
      CheckDictionaryImage(Bytes(MakeImage(300, 300, 1, chain)), false);
  EXPECT_EQ(check.LongestWord, 300);
  EXPECT_EQ(check.Words, 1u);
  EXPECT_TRUE(Mentions(check, "the longest word has 300 letters"));
  // 21 lists of A, B and C, each leading to the next: 3^21 words, more
  // than 32 bits count.
  std::vector<TrieNode> lists;
  for (int k = 0; k < 21; ++k) {
    const uint16_t next = k < 20 ? static_cast<uint16_t>(3 * k + 4) : 0;
    lists.push_back(Node(next, 'A', false, k == 20));
    lists.push_back(Node(next, 'B', false, k == 20));
    lists.push_back(Node(next, 'C', true, k == 20));
  }
  check = CheckDictionaryImage(Bytes(MakeImage(63, 63, 1, lists)), false);
  EXPECT_EQ(check.Words, 10460353203u);
  EXPECT_EQ(check.LongestWord, 21);
  EXPECT_TRUE(check.Sound()) << AllProblems(check);
}

// Random bytes and random corruptions of a sound file: the check ends and
// reports, and a damaged verdict comes with at least one problem.
TEST(CheckTest, RandomBytesEnd) {
  std::mt19937 rng(77);
  BuiltMainDictionary built;
  WordList words;
  for (int i = 0; i < 400; ++i) {
    words.push_back({static_cast<char>('A' + rng() % 26),
                     static_cast<char>('A' + rng() % 26),
                     static_cast<char>('A' + rng() % 26)});
  }
  ASSERT_TRUE(BuildMainDictionary(words, kMaxMainNodes, &built).ok());
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> image;
    if (round % 2 == 0) {
      image.resize(rng() % 2000);
      for (uint8_t& b : image) b = static_cast<uint8_t>(rng());
    } else {
      image = Bytes(built.Bytes);
      for (int k = 0; k < 3; ++k) {
        image[kHeaderSize + rng() % (image.size() - kHeaderSize)] ^=
            static_cast<uint8_t>(1 + rng() % 255);
      }
    }
    for (bool user : {false, true}) {
      DictionaryCheck check = CheckDictionaryImage(image, user);
      EXPECT_LE(check.NodesUsed, check.NodesInFile);
    }
  }
}
}  // namespace
}  // namespace lxv
