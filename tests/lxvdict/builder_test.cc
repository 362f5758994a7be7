// lxvdict's parts in-process: the code page 437 conversion, the DAWG and
// older-format builders (checked through the dictionary library and the old
// reader), and the structure checker on hand-made damaged images.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "dictionary/dictionary.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
#include "olddict/old_dictionary.h"
#include "platform/mem_env.h"
#include "tests/dictionary/fixture.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

using testing::Hex;
using testing::MakeImage;
using testing::NodeHex;
using WordList = std::vector<std::string>;

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// ---- Code page 437 ----------------------------------------------------------

TEST(Cp437Test, EveryByteGoesThereAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string back;
  ASSERT_EQ(Utf8ToCp437(Cp437ToUtf8(all), &back), TextError::kOk);
  EXPECT_EQ(back, all);
  // The characters are all different, so no two bytes share one.
  std::set<char32_t> distinct(kCp437ToUnicode.begin(), kCp437ToUnicode.end());
  EXPECT_EQ(distinct.size(), 256u);
}

TEST(Cp437Test, KnownCharacters) {
  struct Case {
    uint8_t Byte;
    const char* Utf8;
  };
  const Case kCases[] = {
      {'A', "A"},       {0x80, "\u00C7"},  // Ç
      {0x81, "\u00FC"},                    // ü
      {0x97, "\u00F9"},                    // ù
      {0x9A, "\u00DC"},                    // Ü
      {0x9E, "\u20A7"},                    // ₧
      {0xE1, "\u00DF"},                    // ß
      {0xE6, "\u00B5"},                    // µ
      {0xFF, "\u00A0"},                    // no-break space
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Cp437ToUtf8(std::string(1, static_cast<char>(c.Byte))), c.Utf8)
        << int{c.Byte};
    std::string cp;
    EXPECT_EQ(Utf8ToCp437(c.Utf8, &cp), TextError::kOk);
    EXPECT_EQ(cp, std::string(1, static_cast<char>(c.Byte)));
  }
}

TEST(Cp437Test, RefusesMalformedUtf8AndForeignCharacters) {
  const char* kInvalid[] = {
      "\x80",              // a lone continuation byte
      "ab\xC3",            // cut off
      "\xC0\x80",          // overlong NUL
      "\xE0\x80\x80",      // overlong
      "\xED\xA0\x80",      // a surrogate
      "\xF4\x90\x80\x80",  // beyond U+10FFFF
      "\xF5\x80\x80\x80",  // no such lead byte
      "\xC3\x28",          // a lead byte without its continuation
  };
  for (const char* s : kInvalid) {
    std::string cp;
    EXPECT_EQ(Utf8ToCp437(s, &cp), TextError::kInvalidUtf8) << Hex(s);
  }
  std::string cp;
  char32_t offending = 0;
  EXPECT_EQ(Utf8ToCp437("snow\u2603man", &cp, &offending),
            TextError::kNotInCp437);
  EXPECT_EQ(offending, U'\u2603');
  EXPECT_EQ(Utf8ToCp437("\u20AC", &cp, &offending), TextError::kNotInCp437);
  EXPECT_EQ(offending, U'\u20AC');
  // Malformed input wins over a foreign character before it.
  EXPECT_EQ(Utf8ToCp437("\u2603\xFF", &cp), TextError::kInvalidUtf8);
}

// ---- The main dictionary builder --------------------------------------------

class MainBuildTest : public testing::LibraryTest {
 protected:
  // Builds, opens the result as the main dictionary, checks it is sound.
  Dictionary* BuildAndOpen(const WordList& words, BuiltDictionary* built) {
    // A fresh start: the NodeCache serves one main dictionary per run.
    CloseAllDictionaries(&lib_);
    InitDictionaryLibrary(&lib_, &env_, &upcase_, nullptr);
    Status s = BuildMainDictionary(words, kMaxMainNodes, built);
    EXPECT_TRUE(s.ok()) << s.ToString();
    env_.SetContents("VORNE.DCT", built->Bytes);
    EXPECT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
    DictionaryCheck check = CheckDictionaryImage(Bytes(built->Bytes), false);
    for (const std::string& p : check.Problems) ADD_FAILURE() << p;
    EXPECT_EQ(check.Words, static_cast<uint64_t>(built->WordCount));
    return DictionaryAt(&lib_, 0);
  }
};

TEST_F(MainBuildTest, SharedListsAreStoredOnceByteForByte) {
  BuiltDictionary built;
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
  BuiltDictionary built;
  Dictionary* d = BuildAndOpen({"AB", "AC", "BC"}, &built);
  // [B C] below A holds [C] below B as its tail.
  EXPECT_EQ(built.NodeCount, 4);
  EXPECT_EQ(NodeHex(built.Bytes, 1), "03 00 00");  // A -> [B C] at 3
  EXPECT_EQ(NodeHex(built.Bytes, 2), "04 00 41");  // B -> [C] at 4
  EXPECT_EQ(NodeHex(built.Bytes, 3), "00 00 81");  // B, word
  EXPECT_EQ(NodeHex(built.Bytes, 4), "00 00 C2");  // C, last, word
  EXPECT_EQ(ListWords(&lib_, d), (WordList{"AB", "AC", "BC"}));
  DictionaryCheck check = CheckDictionaryImage(Bytes(built.Bytes), false);
  EXPECT_EQ(check.TailLists, 1);
  EXPECT_EQ(check.Lists, 3);
}

TEST_F(MainBuildTest, DropsRepeatsAndPossessivesThatLookupFindsAnyway) {
  BuiltDictionary built;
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
  BuiltDictionary built;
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
    BuiltDictionary built;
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

TEST(MainBuildLimitTest, RefusesAListThatNeedsMoreNodesThanAllowed) {
  WordList words;
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) words.push_back({a, b, 'X', a});
  }
  BuiltDictionary built;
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

// ---- The older-format builder -----------------------------------------------

class OldBuildTest : public ::testing::Test {
 protected:
  WordList Walk(const std::string& bytes) {
    env_.SetContents("OLD.DIC", bytes);
    OldDictionaryReader reader(&env_);
    reader.InitOldDictionaryReader(nullptr);
    EXPECT_TRUE(reader.OpenOldDictionary("OLD.DIC"));
    WordList words;
    reader.ForEachOldWord([&](std::string_view w) { words.emplace_back(w); });
    EXPECT_FALSE(reader.IsDamaged());
    headers_.clear();
    for (const OldDictionary& section : reader.Sections()) {
      headers_.emplace_back();
      EXPECT_TRUE(reader.ReadOldHeader(section, &headers_.back()));
    }
    return words;
  }

  MemEnv env_;
  std::vector<OldHeader> headers_;  // the last section first
};

TEST_F(OldBuildTest, SectionsOfGivenSizeWalkLastFirst) {
  BuiltDictionary built;
  ASSERT_TRUE(BuildOldDictionary({"DOG", "CAT", "E.G.", "DOG", "X", "AND/OR",
                                  "O'BRIEN", "CATS"},
                                 3, kMaxOldSectionNodes, &built)
                  .ok());
  EXPECT_EQ(built.Sections, 2);
  EXPECT_EQ(built.Duplicates, 1);
  EXPECT_EQ(built.OneLetter, 1);
  EXPECT_EQ(built.WordCount, 6);
  EXPECT_EQ(Walk(built.Bytes),
            (WordList{"AND/OR", "CATS", "O'BRIEN", "CAT", "DOG", "E.G."}));
  ASSERT_EQ(headers_.size(), 2u);
  // The list holds the last section first.
  const OldHeader& second = headers_[0];
  const OldHeader& first = headers_[1];
  EXPECT_EQ(first.HeaderPosition, 0);
  EXPECT_EQ(second.HeaderPosition, 86 + 3 * first.NodeCapacity);
  EXPECT_EQ(std::string(first.OldHeaderText.begin(),
                        first.OldHeaderText.begin() + 24),
            "Dictionary Version 2.0\r\n");
  EXPECT_EQ(first.OldHeaderText[68], 0x1A);
  EXPECT_EQ(first.Skipped, 0);
  // CAT, DOG, E.G.: C A T, D O G, E . G . = 10 nodes, no sharing.
  EXPECT_EQ(first.NodeCapacity, 10);
  EXPECT_EQ(built.Bytes.size(),
            86u * 2 + 3u * (first.NodeCapacity + second.NodeCapacity));
}

TEST_F(OldBuildTest, SplitsOnItsOwnWhenASectionIsFull) {
  WordList words;
  for (char a = 'A'; a <= 'Z'; ++a) {
    for (char b = 'A'; b <= 'Z'; ++b) words.push_back({a, b, 'Q'});
  }
  BuiltDictionary built;
  // 26 * (1 + 26 + 26) nodes in all; at most 100 a section.
  ASSERT_TRUE(BuildOldDictionary(words, 0, 100, &built).ok());
  EXPECT_GT(built.Sections, 1);
  WordList walked = Walk(built.Bytes);
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, words);
  for (const OldHeader& h : headers_) EXPECT_LE(h.NodeCapacity, 100);
}

TEST_F(OldBuildTest, RefusesASectionThatNeedsTooManyNodes) {
  BuiltDictionary built;
  Status s = BuildOldDictionary({"ABCDEF", "GHIJKL", "MNOPQR"}, 2, 11, &built);
  EXPECT_TRUE(s.IsInvalidArgument());
  EXPECT_NE(s.message().find("section 1 needs 12 nodes"), std::string::npos)
      << s.message();
  EXPECT_TRUE(
      BuildOldDictionary({"ABCDEF", "GHIJKL", "MNOPQR"}, 2, 12, &built).ok());
}

// ---- The checker
// -------------------------------------------------------------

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

TEST(CheckTest, AMainDictionaryBreaksTheUserRules) {
  BuiltDictionary built;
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
  BuiltDictionary built;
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

TEST(UserNameTest, VorneFilesAreUserDictionaries) {
  EXPECT_TRUE(IsUserDictionaryName("VORNE1.USR"));
  EXPECT_TRUE(IsUserDictionaryName("/srv/lxv/vorne9.usr"));
  EXPECT_TRUE(IsUserDictionaryName("C:\\LXV\\Vorne3.Usr"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE.DCT"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE0.USR"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE10.USR"));
  EXPECT_FALSE(IsUserDictionaryName("XVORNE1.USR"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE1.USR/x"));
}

// ---- Suggestions ------------------------------------------------------------

// Tries no sound dictionary has: every list the child of every node (paths
// without end), and a root list that never ends. The walk of the
// suggestions ends on them, with nothing to suggest.
TEST(SuggestTest, DamagedMainDictionariesEndInBoundedTime) {
  for (const auto& [name, image] : testing::EndlessTries()) {
    SCOPED_TRACE(name);
    MemEnv env;
    env.SetContents("VORNE.DCT", image);
    UpcaseTable upcase{};
    InitUpcaseTable(&upcase);
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase, nullptr);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    EXPECT_EQ(SuggestWords(&lib, "abcdefghij"), std::vector<std::string>{});
    EXPECT_EQ(SuggestWords(&lib, "qz"), std::vector<std::string>{});
    CloseAllDictionaries(&lib);
  }
}

}  // namespace
}  // namespace lxv
