// The set of open dictionaries and the NodeCache.
#include <algorithm>

#include "tests/support/format_reader.h"
#include "tests/support/library_test.h"

namespace lxv {
namespace {

using testing::Hex;
using testing::ImageWithWords;

using WordList = std::vector<std::string>;

WordList Sorted(WordList words) {
  std::sort(words.begin(), words.end());
  return words;
}

class SetTest : public testing::LibraryTest {
 protected:
  // The words of a user dictionary as the independent reader sees them.
  WordList StoredWords(const std::string& path) {
    WordList words;
    EXPECT_EQ(testing::ReadUserWords(Contents(path), &words), "") << path;
    return words;
  }
};

TEST_F(SetTest, OpenOrderAndMissingFiles) {
  env_.SetContents("VORNE.DCT", ImageWithWords({"MAIN"}));
  env_.SetContents("VORNE1.USR", ImageWithWords({"USER"}));
  Status error;
  EXPECT_FALSE(OpenDictionary(&lib_, "MISSING.DCT", true, &error));
  EXPECT_TRUE(error.IsNotFound());
  EXPECT_EQ(DictionaryAt(&lib_, 0), nullptr);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_EQ(Info(0).Path, "VORNE1.USR");
  EXPECT_FALSE(Info(0).IsMain);
  EXPECT_EQ(Info(1).Path, "VORNE.DCT");
  EXPECT_TRUE(Info(1).IsMain);
  EXPECT_EQ(Info(0).NodeBase, 83);
}

TEST_F(SetTest, ReadOnlyFileOpensOnlyAsMain) {
  env_.SetContents("VORNE.DCT", ImageWithWords({"MAIN"}));
  env_.SetReadOnly("VORNE.DCT", true);
  EXPECT_FALSE(OpenDictionary(&lib_, "VORNE.DCT", false));
  EXPECT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  EXPECT_TRUE(IsKnownWord(&lib_, "main"));
}

TEST_F(SetTest, CreateWritesTheNewImageAndNeverReplaces) {
  ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 50).ok());
  EXPECT_EQ(Contents("VORNE1.USR"), testing::NewUserFileBytes(50));
  EXPECT_FALSE(Info(0).IsMain);
  EXPECT_TRUE(Info(0).IsOpen);
  EXPECT_FALSE(env_.Exists("VORNE1.USR.tmp"));
  // An existing file, even a damaged one, is left as it is.
  env_.SetContents("VORNE2.USR", "precious");
  Status s = CreateUserDictionary(&lib_, "VORNE2.USR", 500);
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(Contents("VORNE2.USR"), "precious");
}

TEST_F(SetTest, CloseAllTwiceAndExitStep) {
  env_.SetContents("VORNE1.USR", ImageWithWords({}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  ASSERT_EQ(Add("WORD"), AddOutcome::kStored);
  EXPECT_TRUE(CloseAllDictionaries(&lib_).ok());
  EXPECT_TRUE(CloseAllDictionaries(&lib_).ok());
  EXPECT_EQ(StoredWords("VORNE1.USR"), (WordList{"A", "WORD"}));

  // Words still pending when the program ends reach the file through the
  // exit step.
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  ASSERT_EQ(Add("MORE"), AddOutcome::kStored);
  exits_.RunAll();
  EXPECT_EQ(DictionaryAt(&lib_, 0), nullptr);
  EXPECT_EQ(StoredWords("VORNE1.USR"), (WordList{"A", "MORE", "WORD"}));
}

TEST_F(SetTest, DamagedUserDictionariesAreSearchedButNeverWritten) {
  std::string good = ImageWithWords({"CAT"});
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"short header", good.substr(0, 50)},
      {"node count zero",
       [&] {
         std::string b = good;
         b[69] = 0;
         return b;
       }()},
      {"node count past the file",
       [&] {
         std::string b = good;
         b[69] = 60;
         return b;
       }()},
      {"node count 65000",
       [&] {
         std::string b = good;
         b[69] = static_cast<char>(0xE8);
         b[70] = static_cast<char>(0xFD);
         return b;
       }()},
      {"child past the used nodes",
       [&] {
         std::string b = good;
         b[69] = 3;  // node 4, the list of T, is no longer in use
         return b;
       }()},
      {"list runs past the used nodes",
       [&] {
         std::string b = good;
         b[69] = 1;  // node 1 (C) has no LastSibling
         return b;
       }()},
      {"child below its parent",
       testing::MakeImage(2, 2, 2, {TrieNode{2, 0x02}, TrieNode{1, 0xC0}})},
      {"child is its own list",
       testing::MakeImage(2, 2, 2, {TrieNode{1, 0x40}, TrieNode{0, 0xC0}})},
      {"child into the middle of a list",
       testing::MakeImage(4, 4, 2,
                          {TrieNode{3, 0x42}, TrieNode{0, 0x00},
                           TrieNode{0, 0x00}, TrieNode{0, 0xC0}})},
      {"header position not 0",
       [&] {
         std::string b = good;
         b[82] = 1;
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemEnv env;
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    env.SetContents("VORNE1.USR", c.bytes);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE1.USR", false));
    EXPECT_TRUE(
        InspectDictionary(DictionaryAt(&lib, 0)).WriteBlock.IsCorruption());
    EXPECT_NE(InspectDictionary(DictionaryAt(&lib, 0))
                  .WriteBlock.message()
                  .find("VORNE1.USR"),
              std::string::npos);
    IsKnownWord(&lib, "CATS");  // ends, whatever the damage
    AddOutcome outcome = AddUserWord(&lib, "DOG", "");
    EXPECT_EQ(outcome.Result, AddOutcome::kFailed);
    EXPECT_TRUE(outcome.Error.IsCorruption());
    EXPECT_TRUE(CloseAllDictionaries(&lib).ok());
    std::string after;
    env.GetContents("VORNE1.USR", &after);
    EXPECT_EQ(after, c.bytes);
    EXPECT_EQ(env.FileNames(), std::vector<std::string>{"VORNE1.USR"});
  }
}

// A list that is the child list of two nodes: a word added below one of
// them would appear below the other too. Such a file is searched, never
// written.
TEST_F(SetTest, SharedListIsNotWritten) {
  const std::string image =
      testing::MakeImage(3, 3, 2,
                         {TrieNode{3, 0x00},    // A -> 3
                          TrieNode{3, 0x41},    // B -> 3, last
                          TrieNode{0, 0xD7}});  // X, end, last
  env_.SetContents("VORNE1.USR", image);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_FALSE(Info(0).WriteBlock.ok());
  EXPECT_TRUE(IsKnownWord(&lib_, "AX"));
  EXPECT_TRUE(IsKnownWord(&lib_, "BX"));
  EXPECT_EQ(Add("AY"), AddOutcome::kFailed);
  EXPECT_FALSE(IsKnownWord(&lib_, "BY"));
  CloseAllDictionaries(&lib_);
  EXPECT_EQ(Contents("VORNE1.USR"), image);
}

TEST_F(SetTest, NodeCacheSlots) {
  // A main dictionary of 4200 nodes: every node a one-letter list.
  std::vector<TrieNode> nodes(4200, TrieNode{0, 0xC1});
  env_.SetContents("VORNE.DCT", testing::MakeImage(4200, 4200, 1, nodes));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  Dictionary* main = DictionaryAt(&lib_, 0);
  TrieNode node;
  ASSERT_TRUE(ReadNode(&lib_, main, 1, &node));
  EXPECT_EQ(CacheSlotKey(&lib_, 10), 83);
  ASSERT_TRUE(ReadNode(&lib_, main, 7, &node));
  ASSERT_TRUE(ReadNode(&lib_, main, 8, &node));
  EXPECT_EQ(CacheSlotKey(&lib_, 13), 107);
  ASSERT_TRUE(ReadNode(&lib_, main, 16, &node));
  EXPECT_EQ(CacheSlotKey(&lib_, 16), 131);
  // A slot above 255: node 688 lies in the block at byte 2147, slot 268.
  ASSERT_TRUE(ReadNode(&lib_, main, 688, &node));
  EXPECT_EQ(CacheSlotKey(&lib_, 268), 2147);
  EXPECT_EQ(CacheSlotKey(&lib_, 12), -1);
  ASSERT_TRUE(ReadNode(&lib_, main, 4096, &node));
  EXPECT_EQ(CacheSlotKey(&lib_, 10), 4096 * 3 + 83);  // evicts node 1's block
  // The last, partial block: node 4200 is there, node 4201 is not.
  ASSERT_TRUE(ReadNode(&lib_, main, 4200, &node));
  EXPECT_EQ(node, (TrieNode{0, 0xC1}));
  EXPECT_FALSE(ReadNode(&lib_, main, 4201, &node));
  // A write empties the slot of the node's block, whatever it holds: slot
  // 10 holds the block of node 4096 when node 1 is written.
  EXPECT_FALSE(WriteNode(&lib_, main, 1, node).ok());  // opened read-only
  EXPECT_EQ(CacheSlotKey(&lib_, 10), -1);
  EXPECT_EQ(CacheSlotKey(&lib_, 13), 107);
  EXPECT_FALSE(WriteNode(&lib_, main, 690, node).ok());
  EXPECT_EQ(CacheSlotKey(&lib_, 268), -1);
}

TEST_F(SetTest, UserDictionariesNeverTouchTheCache) {
  env_.SetContents("VORNE1.USR", ImageWithWords({"CAT", "DOG"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_TRUE(IsKnownWord(&lib_, "dog"));
  TrieNode node;
  ASSERT_TRUE(ReadNode(&lib_, DictionaryAt(&lib_, 0), 1, &node));
  for (int slot = 0; slot < kCacheSlotCount; ++slot) {
    ASSERT_EQ(CacheSlotKey(&lib_, slot), -1) << slot;
  }
}

}  // namespace
}  // namespace lxv

namespace lxv {
namespace {

TEST_F(SetTest, AnotherMainDictionaryLaterIsNotAnsweredFromTheCache) {
  // Two main dictionaries of the same shape: their nodes lie at the same
  // positions, which is all the cache tells blocks apart by. A is read
  // node by node (filling the cache), everything closed, B opened: B must
  // read as B, node by node and by lookup.
  env_.SetContents("ONE.DCT", ImageWithWords({"CAT", "COT", "CUT"}));
  env_.SetContents("TWO.DCT", ImageWithWords({"DIG", "DOG", "DUG"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "ONE.DCT", true));
  EXPECT_TRUE(IsKnownWord(&lib_, "CAT"));
  // A user dictionary's image, as ImageWithWords makes it, holds "A" too.
  EXPECT_EQ(Sorted(Words(DictionaryAt(&lib_, 0))),
            (WordList{"A", "CAT", "COT", "CUT"}));
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
  ASSERT_TRUE(OpenDictionary(&lib_, "TWO.DCT", true));
  EXPECT_EQ(Sorted(Words(DictionaryAt(&lib_, 0))),
            (WordList{"A", "DIG", "DOG", "DUG"}));
  const std::string two = Contents("TWO.DCT");
  for (int n = 1; n <= Info(0).Header.NodeCount; ++n) {
    TrieNode node;
    ASSERT_TRUE(ReadNode(&lib_, DictionaryAt(&lib_, 0), n, &node)) << n;
    uint8_t bytes[kNodeSize];
    EncodeNode(node, bytes);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(bytes), kNodeSize)),
              testing::NodeHex(two, n))
        << "node " << n;
  }
  EXPECT_FALSE(IsKnownWord(&lib_, "CAT"));
  EXPECT_TRUE(IsKnownWord(&lib_, "DOG"));
}

}  // namespace
}  // namespace lxv
