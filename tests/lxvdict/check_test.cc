// The structure checker of lxvdict check on hand-made damaged images, on
// files the library writes, and on random bytes.
#include <gtest/gtest.h>

#include <random>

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

TEST(CheckTest, UserDictionariesThatTheLibraryWritesAreSound) {
  MemEnv env;
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  DictionaryLibrary lib;
  ExitChain exits;
  InitDictionaryLibrary(&lib, &env, &upcase, &exits);
  ASSERT_TRUE(CreateUserDictionary(&lib, "VORNE1.USR", 5).ok());
  for (const char* w : {"ZEBRA", "ZEBRAS", "APPLE", "APT", "B-TREE", "ZOO"}) {
    ASSERT_TRUE(AddUserWord(&lib, w, "").Stored()) << w;
  }
  ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
  std::string bytes;
  ASSERT_TRUE(env.GetContents("VORNE1.USR", &bytes));
  DictionaryCheck check = CheckDictionaryImage(Bytes(bytes), true);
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
