// The library must write exactly the bytes of the literal node-by-node
// insertion, over many random word sequences, checkpoints, existing files
// and overflow into further numbered files.
#include <random>

#include "tests/support/library_test.h"
#include "tests/support/literal_dictionary.h"
#include "tests/support/random_word.h"

namespace lxv {
namespace {

using testing::ImageWithWords;
using testing::LiteralRun;

// Random words over a small alphabet so that prefixes are shared often,
// with a few lower-case, accented, apostrophe and hyphen characters, and now
// and then a word the dictionaries cannot store.
std::string OddWord(std::mt19937* rng, int max_length) {
  static const std::string kLetters = "ABCDEABCDEFGHSTabcde'-\x81\x84\x9A\x83 ";
  std::uniform_int_distribution<int> odd(0, 199);
  std::string w = testing::RandomWord(rng, 1, max_length, kLetters);
  if (odd(*rng) == 0) w.push_back('.');
  if (odd(*rng) == 1) w.push_back('7');
  return w;
}

class DifferentialTest : public testing::LibraryTest {
 protected:
  void ExpectSameFiles(const LiteralRun& literal, const std::string& dir) {
    ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
    for (int digit = 1; digit <= 9; ++digit) {
      std::string name = dir + "VORNE" + std::to_string(digit) + ".USR";
      auto it = literal.Files().find(digit);
      if (it == literal.Files().end()) {
        EXPECT_FALSE(env_.Exists(name)) << name;
        continue;
      }
      std::string ours;
      ASSERT_TRUE(env_.GetContents(name, &ours)) << name;
      ASSERT_EQ(ours.size(), it->second.size()) << name;
      if (ours != it->second) {
        for (size_t i = 0; i < ours.size(); ++i) {
          ASSERT_EQ(ours[i], it->second[i]) << name << " byte " << i;
        }
      }
    }
  }
};

TEST_F(DifferentialTest, RandomSequencesFromAnEmptyDictionary) {
  std::string main = ImageWithWords({"ABC", "BAD", "CAFE", "DEED"});
  for (int seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    MemEnv env;
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    lib.CheckpointWords = 1 + seed % 7;
    env.SetContents("VORNE.DCT", main);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    ASSERT_TRUE(CreateUserDictionary(&lib, "VORNE1.USR", 50).ok());
    LiteralRun literal(main, &upcase_);
    literal.CreateUser(1, 50);
    int words = 50 + seed * 5;
    for (int i = 0; i < words; ++i) {
      std::string w = OddWord(&rng, 1 + seed % 12);
      bool stored = AddUserWord(&lib, w, "").Stored();
      ASSERT_EQ(stored, literal.AddUserWord(w)) << w;
    }
    ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
    std::string ours;
    env.GetContents("VORNE1.USR", &ours);
    ASSERT_EQ(ours, literal.Files().at(1));
  }
}

// A user dictionary made elsewhere: of its three used nodes the second has
// Child 65000, and three free slots follow them.
std::string FileWithFreeNodeMarkChild() {
  return testing::MakeImage(
      3, 6, 3,
      {TrieNode{0, 0x80}, TrieNode{kFreeNodeMark, 0x81}, TrieNode{0, 0xC2},
       TrieNode{kFreeNodeMark, 0xC0}, TrieNode{kFreeNodeMark, 0xC0},
       TrieNode{kFreeNodeMark, 0xC0}});
}

TEST_F(DifferentialTest, ExistingFileWithFreeNodeMarkChild) {
  // A file made elsewhere: a used node with Child 65000, and free slots.
  const std::string start = FileWithFreeNodeMarkChild();
  env_.SetContents("VORNE1.USR", start);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  LiteralRun literal("", &upcase_);
  literal.OpenUser(1, start);
  std::mt19937 rng(7);
  for (int i = 0; i < 300; ++i) {
    std::string w = OddWord(&rng, 6);
    ASSERT_EQ(AddUserWord(&lib_, w, "").Stored(), literal.AddUserWord(w)) << w;
  }
  ExpectSameFiles(literal, "");
}

TEST_F(DifferentialTest, FreeNodeMarkChildKeptWhereNoWordGoesBelow) {
  // The Child 65000 of a used node is written back as it was when no word
  // is stored below that node, while words go in around it.
  const std::string start = FileWithFreeNodeMarkChild();
  env_.SetContents("VORNE1.USR", start);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  LiteralRun literal("", &upcase_);
  literal.OpenUser(1, start);
  for (const char* w : {"CAT", "AXE", "DOG", "CB", "AB"}) {
    ASSERT_TRUE(AddUserWord(&lib_, w, "").Stored()) << w;
    ASSERT_TRUE(literal.AddUserWord(w)) << w;
  }
  ExpectSameFiles(literal, "");
  EXPECT_NE(Contents("VORNE1.USR").find(std::string("\xE8\xFD\x81", 3)),
            std::string::npos);
}

TEST_F(DifferentialTest, OverflowIntoFurtherNumberedFiles) {
  // Fill VORNE1.USR to within a few hundred nodes of its limit with the
  // library, then run both implementations on from that file.
  std::mt19937 rng(99);
  ASSERT_TRUE(CreateUserDictionary(&lib_, "D\\VORNE1.USR", 50).ok());
  while (Info(0).Header.NodeCount < 64700) {
    std::string w;
    for (int i = 0; i < 9; ++i)
      w.push_back(static_cast<char>('A' + rng() % 26));
    AddUserWord(&lib_, w, "D\\");
  }
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
  std::string start = Contents("D\\VORNE1.USR");
  ASSERT_TRUE(OpenDictionary(&lib_, "D\\VORNE1.USR", false));
  LiteralRun literal("", &upcase_);
  literal.OpenUser(1, start);
  lib_.CheckpointWords = 50;
  // Long words overflow quickly; a few short ones still fit in VORNE1.USR
  // on the way.
  int stored = 0;
  for (int i = 0; i < 400; ++i) {
    std::string w = OddWord(&rng, i < 300 ? 30 : 4);
    bool ours = AddUserWord(&lib_, w, "D\\").Stored();
    ASSERT_EQ(ours, literal.AddUserWord(w)) << w;
    stored += ours;
  }
  EXPECT_GT(stored, 300);
  ASSERT_GE(literal.Files().size(), 2u);
  ExpectSameFiles(literal, "D\\");
}

}  // namespace
}  // namespace lxv
