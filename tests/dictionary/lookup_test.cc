// Word lookup across the set: case, digits, short words, the possessive
// rule, the 30-character cut, and damaged main dictionaries.
#include <memory>

#include "tests/support/library_test.h"

namespace lxv {
namespace {

using testing::ImageWithWords;

class LookupTest : public testing::LibraryTest {
 protected:
  // A library of its own whose one dictionary, opened as main, holds image.
  struct LoneMain {
    MemEnv env;
    DictionaryLibrary lib;
  };
  std::unique_ptr<LoneMain> OpenLoneMain(const std::string& image) {
    auto m = std::make_unique<LoneMain>();
    InitDictionaryLibrary(&m->lib, &m->env, &upcase_, nullptr);
    m->env.SetContents("VORNE.DCT", image);
    EXPECT_TRUE(OpenDictionary(&m->lib, "VORNE.DCT", true));
    return m;
  }
};

TEST_F(LookupTest, RulesWithoutAnyDictionary) {
  struct Case {
    const char* word;
    bool known;
  } cases[] = {
      {"", true},    {"A", true},  {"x", true},   {"7", false},
      {"AB", false}, {"'S", true}, {"X'S", true}, {"A7", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsKnownWord(&lib_, c.word), c.known) << c.word;
  }
}

TEST_F(LookupTest, Cases) {
  env_.SetContents("VORNE.DCT", ImageWithWords({"CAT", "UAS",
                                                "\x9A"
                                                "BER",
                                                "NA\x8BVE"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  std::string thirty(30, 'Q');
  env_.SetContents("VORNE1.USR", ImageWithWords({thirty}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  struct Case {
    std::string word;
    bool known;
  } cases[] = {
      {"cat", true},
      {"Cat", true},
      {"CA", false},
      {"CATS", false},
      {"CAT'S", true},
      {"cat's", true},
      {"CAT'S'S", true},
      {"CAT`S", false},
      {"U.S", true},
      {"U/S", true},
      {"\x81"
       "ber",
       true},
      {"na\x8Bve", true},
      {"CA7", false},
      {thirty, true},
      {thirty + "ZZZ", true},
      {thirty.substr(0, 28) + "'S", false},
      {thirty + "9", true},
      {"CAT9", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsKnownWord(&lib_, c.word), c.known) << c.word;
  }
}

TEST_F(LookupTest, NewestFirstThenMain) {
  env_.SetContents("VORNE.DCT", ImageWithWords({"MAINWORD"}));
  env_.SetContents("VORNE1.USR", ImageWithWords({"OLDER"}));
  env_.SetContents("VORNE2.USR", ImageWithWords({"NEWER"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE2.USR", false));
  EXPECT_TRUE(IsKnownWord(&lib_, "mainword"));
  EXPECT_TRUE(IsKnownWord(&lib_, "older"));
  EXPECT_TRUE(IsKnownWord(&lib_, "newer"));
  EXPECT_FALSE(IsKnownWord(&lib_, "other"));
}

TEST_F(LookupTest, PrefixesNeedTheirOwnEndMark) {
  env_.SetContents("VORNE1.USR", ImageWithWords({"CATS"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_FALSE(IsKnownWord(&lib_, "CAT"));
  ASSERT_EQ(Add("CAT"), AddOutcome::kStored);
  EXPECT_TRUE(IsKnownWord(&lib_, "CAT"));
  EXPECT_TRUE(IsKnownWord(&lib_, "CATS"));
}

TEST_F(LookupTest, DamagedMainDictionariesEndTheScan) {
  // A root list without LastSibling that runs to the end of the file, a
  // file that ends inside a node, and children that point past the end.
  std::vector<TrieNode> endless(100, TrieNode{0, 0x01});
  std::string cut = ImageWithWords({"CAT", "DOG"});
  cut.resize(cut.size() - 1);
  std::vector<TrieNode> wild = {TrieNode{60000, 0x02}, TrieNode{2, 0x40}};
  for (const std::string& image :
       {testing::MakeImage(100, 100, 1, endless), cut,
        testing::MakeImage(2, 2, 1, wild), std::string("short")}) {
    std::unique_ptr<LoneMain> m = OpenLoneMain(image);
    DictionaryLibrary& lib = m->lib;
    EXPECT_FALSE(IsKnownWord(&lib, "CATS"));
    EXPECT_FALSE(IsKnownWord(&lib, "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    EXPECT_FALSE(IsKnownWord(&lib, "ACCCC"));
  }
}

TEST_F(LookupTest, AListEndsAfter64Nodes) {
  struct Case {
    const char* what;
    std::string image;
    const char* word;
    bool known;
    bool damage;  // the dictionary is marked as damaged
  } cases[] = {
      {"64 nodes, the last one Z", testing::RootListOfLength(64), "ZZ", true,
       false},
      {"64 nodes, no match", testing::RootListOfLength(64), "QQ", false, false},
      {"65 nodes: the Z is not read", testing::RootListOfLength(65), "ZZ",
       false, true},
      {"zeros", std::string(86 + 3 * 4096, '\0'), "BB", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<LoneMain> m = OpenLoneMain(c.image);
    DictionaryLibrary& lib = m->lib;
    EXPECT_EQ(IsKnownWord(&lib, c.word), c.known);
    EXPECT_EQ(InspectDictionary(DictionaryAt(&lib, 0)).ListDamage, c.damage);
    // Lookup reads a main dictionary's lists from its image, so the
    // NodeCache stays as ReadNode left it: the block of nodes 1 to 7
    // (slot 10) and that of nodes 72 to 79 (slot 37) are never filled.
    EXPECT_EQ(CacheSlotKey(&lib, 10), -1);
    EXPECT_EQ(CacheSlotKey(&lib, 37), -1);
  }
}

TEST_F(LookupTest, AListRunningPastNode65535KeepsItsChildren) {
  // Child numbers reach node 65535, but a list that starts there runs on
  // past it. The root list A leads to the list at 65535 (B, then C at node
  // 65536), and C leads to the list D at node 2: the word ACD. Nodes 3 to
  // 65534 are one-node lists that nothing reaches.
  std::vector<TrieNode> nodes(65536, TrieNode{0, kLastSibling | 4});
  nodes[0] = TrieNode{65535, kLastSibling | 0};           // node 1: A
  nodes[1] = TrieNode{0, kEndOfWord | kLastSibling | 3};  // node 2: D
  nodes[65534] = TrieNode{0, 1};                          // node 65535: B
  nodes[65535] = TrieNode{2, kLastSibling | 2};           // node 65536: C
  std::unique_ptr<LoneMain> m =
      OpenLoneMain(testing::MakeImage(65536, 65536, 1, nodes));
  DictionaryLibrary& lib = m->lib;
  EXPECT_TRUE(IsKnownWord(&lib, "ACD"));
  EXPECT_FALSE(IsKnownWord(&lib, "ABD"));
  EXPECT_FALSE(InspectDictionary(DictionaryAt(&lib, 0)).ListDamage);
}

TEST_F(LookupTest, UserDictionaryListsOfMoreThan64NodesAreDamaged) {
  std::vector<uint8_t> sound;
  std::vector<uint8_t> damaged;
  for (auto [length, image] :
       {std::pair{64, &sound}, std::pair{65, &damaged}}) {
    const std::string bytes = testing::RootListOfLength(length);
    image->assign(bytes.begin(), bytes.end());
  }
  EXPECT_TRUE(CheckUserDictionaryImage(sound).ok());
  Status s = CheckUserDictionaryImage(damaged);
  EXPECT_TRUE(s.IsCorruption()) << s.ToString();
  EXPECT_NE(s.message().find("the list at node 1"), std::string::npos)
      << s.message();
}

}  // namespace
}  // namespace lxv
