// Word insertion: the worked examples byte for byte, room and overflow into
// numbered files, refused words, and reported failures.
#include "platform/fault_env.h"
#include "tests/support/library_test.h"

namespace lxv {
namespace {

using testing::HeaderOf;
using testing::ImageWithWords;
using testing::NodeHex;

class InsertionTest : public testing::LibraryTest {
 protected:
  // The file of the newest user dictionary, brought up to date.
  std::string Flushed(const std::string& path) {
    EXPECT_TRUE(Checkpoint(&lib_, DictionaryAt(&lib_, 0)).ok());
    return Contents(path);
  }
};

TEST_F(InsertionTest, WorkedExampleCatCabDogThenCaThenDogs) {
  ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 50).ok());
  for (const char* w : {"CAT", "CAB", "DOG"})
    ASSERT_EQ(Add(w), AddOutcome::kStored);
  std::string image = Flushed("VORNE1.USR");
  const char* expected[] = {"07 00 03", "04 00 02", "00 00 C0", "05 00 40",
                            "00 00 81", "00 00 D3", "08 00 4E", "00 00 C6"};
  for (int n = 1; n <= 8; ++n) EXPECT_EQ(NodeHex(image, n), expected[n - 1]);
  EXPECT_EQ(NodeHex(image, 9), "E8 FD C0");
  EXPECT_EQ(HeaderOf(image).NodeCount, 8);
  EXPECT_EQ(HeaderOf(image).WordCount, 4);
  EXPECT_EQ(image.size(), 236u);

  ASSERT_EQ(Add("CA"), AddOutcome::kStored);
  image = Flushed("VORNE1.USR");
  EXPECT_EQ(NodeHex(image, 4), "05 00 C0");
  EXPECT_EQ(HeaderOf(image).NodeCount, 8);
  EXPECT_EQ(HeaderOf(image).WordCount, 5);

  ASSERT_EQ(Add("DOGS"), AddOutcome::kStored);
  image = Flushed("VORNE1.USR");
  EXPECT_EQ(NodeHex(image, 9), "00 00 D2");
  EXPECT_EQ(NodeHex(image, 8), "09 00 C6");
  EXPECT_EQ(HeaderOf(image).NodeCount, 9);
  EXPECT_EQ(HeaderOf(image).WordCount, 6);
}

TEST_F(InsertionTest, WordsAreCutUpperCasedAndStoredOnce) {
  ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 50).ok());
  std::string long_word(35, 'k');
  EXPECT_EQ(Add("cat"), AddOutcome::kStored);
  EXPECT_EQ(Add("Cat"), AddOutcome::kKnown);
  EXPECT_EQ(Add("\x81"
                "ber"),
            AddOutcome::kStored);
  EXPECT_EQ(Add(long_word), AddOutcome::kStored);
  EXPECT_EQ(Add("CAT'S"), AddOutcome::kKnown);
  EXPECT_EQ(Add("DOG'S"), AddOutcome::kStored);
  EXPECT_EQ(Add(""), AddOutcome::kKnown);
  EXPECT_EQ(Add("Q"), AddOutcome::kKnown);
  EXPECT_TRUE(IsKnownWord(&lib_, "DOG'S"));
  EXPECT_FALSE(IsKnownWord(&lib_, "DOG"));
  std::vector<std::string> words = Words(DictionaryAt(&lib_, 0));
  std::vector<std::string> expected = {"DOG'S", std::string(30, 'K'),
                                       "\x9A"
                                       "BER",
                                       "CAT", "A"};
  EXPECT_EQ(words, expected);
  EXPECT_EQ(HeaderOf(Flushed("VORNE1.USR")).WordCount, 5);
}

TEST_F(InsertionTest, CharactersOutsideTheAlphabetAreRefused) {
  ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 50).ok());
  ASSERT_EQ(Add("AB"), AddOutcome::kStored);
  std::string before = Flushed("VORNE1.USR");
  for (const std::string& w :
       std::vector<std::string>{"U.S", "A/B", "SNAKE_CASE", "STAR*", "C3PO",
                                "X\x97Y", std::string("N\x01L", 3)}) {
    EXPECT_EQ(Add(w), AddOutcome::kUnstorable) << w;
  }
  // Looked up, the full stop counts as the letter A.
  ASSERT_EQ(Add("AAB"), AddOutcome::kStored);
  before = Flushed("VORNE1.USR");
  EXPECT_EQ(Add("A.B"), AddOutcome::kKnown);
  EXPECT_EQ(Flushed("VORNE1.USR"), before);
}

// The blank has the codes 61, 62 and 63, and lookup finds it by code 63
// only. A word must not be stored below a node of code 61, where it could
// never be found again (and would be stored anew on every later run).
TEST_F(InsertionTest, BlankOfAnotherCodeIsNotMatched) {
  env_.SetContents("VORNE1.USR",
                   testing::MakeImage(3, 3, 1,
                                      {TrieNode{2, 0x40},  // A -> 2, last
                                       TrieNode{3, 0x7D},  // blank (61), last
                                       TrieNode{0, 0xC1}}));  // B, end, last
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_EQ(Add("A C"), AddOutcome::kStored);
  EXPECT_TRUE(IsKnownWord(&lib_, "A C"));
  EXPECT_EQ(Add("A C"), AddOutcome::kKnown);
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());

  DictionaryLibrary fresh;
  InitDictionaryLibrary(&fresh, &env_, &upcase_, nullptr);
  ASSERT_TRUE(OpenDictionary(&fresh, "VORNE1.USR", false));
  EXPECT_TRUE(IsKnownWord(&fresh, "A C"));
  EXPECT_EQ(HeaderOf(Contents("VORNE1.USR")).WordCount, 2);
  CloseAllDictionaries(&fresh);
}

TEST_F(InsertionTest, ACallerThatAskedLookupStillCannotStoreShortWords) {
  // With known_checked the caller vouches that lookup found nothing; lookup
  // never says that of a word shorter than two characters, so the library
  // asks lookup about those itself; a digit makes a word unstorable.
  ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 50).ok());
  const std::string before = Flushed("VORNE1.USR");
  struct Case {
    std::string word;
    AddOutcome::Kind result;
  } cases[] = {
      {"", AddOutcome::kKnown},        {"Q", AddOutcome::kKnown},
      {"q", AddOutcome::kKnown},       {"7", AddOutcome::kUnstorable},
      {"Q7", AddOutcome::kUnstorable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddUserWord(&lib_, c.word, "", true).Result, c.result) << c.word;
  }
  EXPECT_EQ(Flushed("VORNE1.USR"), before);
  // A two-letter word is stored on the caller's word.
  EXPECT_EQ(AddUserWord(&lib_, "QQ", "", true).Result, AddOutcome::kStored);
}

TEST_F(InsertionTest, RoomLimitAndOverflowIntoVorne2) {
  // A VORNE1.USR whose NodeCount is ten below 65000: a chain of one-node
  // lists of blanks, each the child of the one before.
  std::vector<TrieNode> nodes(64990);
  for (int i = 0; i < 64990; ++i) {
    nodes[i] = TrieNode{static_cast<uint16_t>(i + 2), kLastSibling | 63};
  }
  nodes.back() = TrieNode{0, kEndOfWord | kLastSibling | 63};
  const std::string full = testing::MakeImage(64990, 50, 1, nodes);
  {
    // Exactly at the limit: 64990 + 10 nodes would reach 65000.
    MemEnv env;
    env.SetContents("VORNE1.USR", full);
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE1.USR", false));
    EXPECT_EQ(AddUserWord(&lib, "BCDEFGHIJK", "").Result, AddOutcome::kStored);
    EXPECT_EQ(InspectDictionary(DictionaryAt(&lib, 0)).Path, "VORNE2.USR");
    EXPECT_EQ(InspectDictionary(DictionaryAt(&lib, 0)).Header.NodeCount, 11);
    EXPECT_TRUE(CloseAllDictionaries(&lib).ok());
    std::string v1;
    ASSERT_TRUE(env.GetContents("VORNE1.USR", &v1));
    EXPECT_TRUE(v1 == full) << "VORNE1.USR changed";
  }
  env_.SetContents("VORNE1.USR", full);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  ASSERT_TRUE(Info(0).WriteBlock.ok()) << Info(0).WriteBlock.ToString();
  EXPECT_EQ(Add("BCDEFGHIJ"), AddOutcome::kStored);  // 9 letters fit
  EXPECT_EQ(Info(0).Header.NodeCount, 64999);
  EXPECT_FALSE(env_.Exists("VORNE2.USR"));
  // One letter more than there is room for: VORNE1.USR is saved first.
  EXPECT_EQ(Add("QW"), AddOutcome::kStored);
  EXPECT_EQ(HeaderOf(Contents("VORNE1.USR")).NodeCount, 64999);
  std::string v2 = Flushed("VORNE2.USR");
  EXPECT_EQ(v2.size(), 1586u);
  EXPECT_EQ(HeaderOf(v2).WordCount, 2);
  EXPECT_EQ(HeaderOf(v2).NodeCount, 3);
  EXPECT_EQ(HeaderOf(v2).NodeCapacity, 500);
  // A word that begins with A matches node 1 of the new file.
  EXPECT_EQ(Add("ANT"), AddOutcome::kStored);
  EXPECT_EQ(HeaderOf(Flushed("VORNE2.USR")).NodeCount, 5);
  EXPECT_TRUE(IsKnownWord(&lib_, "BCDEFGHIJ"));
}

TEST_F(InsertionTest, SmallestMissingDigitAndAllNineFull) {
  // Only main dictionaries open: the first word makes a numbered file.
  env_.SetContents("D\\VORNE1.USR", ImageWithWords({"ONE"}));
  env_.SetContents("D\\VORNE2.USR", ImageWithWords({"TWO"}));
  env_.SetContents("D\\VORNE4.USR", ImageWithWords({"FOUR"}));
  EXPECT_EQ(Add("NEW", "D\\"), AddOutcome::kStored);
  EXPECT_EQ(Info(0).Path, "D\\VORNE3.USR");
  EXPECT_EQ(Contents("D\\VORNE3.USR").size(), 1586u);

  for (int n = 1; n <= 9; ++n) {
    std::string name = "E\\VORNE" + std::to_string(n) + ".USR";
    env_.SetContents(name, ImageWithWords({}));
  }
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, &env_, &upcase_, nullptr);
  EXPECT_EQ(AddUserWord(&lib, "WORD", "E\\").Result, AddOutcome::kAllFull);
  EXPECT_EQ(DictionaryAt(&lib, 0), nullptr);
}

TEST(UserNameTest, VorneFilesAreUserDictionaries) {
  EXPECT_EQ(NumberedUserDictionary("D\\", 7), "D\\VORNE7.USR");
  EXPECT_TRUE(IsUserDictionaryName("VORNE1.USR"));
  EXPECT_TRUE(IsUserDictionaryName("/srv/lxv/vorne9.usr"));
  EXPECT_TRUE(IsUserDictionaryName("C:\\LXV\\Vorne3.Usr"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE.DCT"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE0.USR"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE10.USR"));
  EXPECT_FALSE(IsUserDictionaryName("XVORNE1.USR"));
  EXPECT_FALSE(IsUserDictionaryName("VORNE1.USR/x"));
}

TEST_F(InsertionTest, ExistingFileThatCannotBeWrittenIsNeverReplaced) {
  env_.SetContents("VORNE1.USR", "read-only bytes");
  env_.SetReadOnly("VORNE1.USR", true);
  AddOutcome outcome = AddUserWord(&lib_, "WORD", "");
  EXPECT_EQ(outcome.Result, AddOutcome::kFailed);
  EXPECT_NE(outcome.Error.message().find("VORNE1.USR"), std::string::npos);
  EXPECT_EQ(Contents("VORNE1.USR"), "read-only bytes");
}

TEST_F(InsertionTest, FreeNodeMarkIsNoChildList) {
  // Node 2 (B) is in use with Child 65000: it has no child list, so BE
  // starts a new list there, and the mark is never shifted to 65001.
  env_.SetContents(
      "VORNE1.USR",
      testing::MakeImage(2, 2, 2,
                         {TrieNode{0, 0x80}, TrieNode{kFreeNodeMark, 0xC1}}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  EXPECT_FALSE(IsKnownWord(&lib_, "BA"));
  ASSERT_EQ(Add("BE"), AddOutcome::kStored);
  ASSERT_EQ(Add("CX"), AddOutcome::kStored);  // shifts every node up by one
  std::string image = Flushed("VORNE1.USR");
  EXPECT_EQ(NodeHex(image, 1), "05 00 02");  // C, child X
  EXPECT_EQ(NodeHex(image, 3), "04 00 C1");  // B, child E
  EXPECT_EQ(NodeHex(image, 4), "00 00 C4");
  EXPECT_TRUE(IsKnownWord(&lib_, "BE"));
}

TEST_F(InsertionTest, WriteFailuresAreReportedWithTheFileUnchanged) {
  FaultEnv faults(&env_);
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, &faults, &upcase_, nullptr);
  lib.CheckpointWords = 2;
  env_.SetContents("VORNE1.USR", ImageWithWords({"OLD"}));
  ASSERT_TRUE(OpenDictionary(&lib, "VORNE1.USR", false));
  // The save creates the temporary file beside the file held and writes
  // it: the second operation.
  faults.SetFault(FaultKind::kShort, 2);
  EXPECT_EQ(AddUserWord(&lib, "ONE", "").Result, AddOutcome::kStored);
  AddOutcome outcome = AddUserWord(&lib, "TWO", "");
  EXPECT_EQ(outcome.Result, AddOutcome::kFailed);
  EXPECT_TRUE(outcome.Error.IsNoSpace());
  EXPECT_EQ(outcome.LostWords, 1);
  EXPECT_EQ(AddUserWord(&lib, "THREE", "").Result, AddOutcome::kFailed);
  EXPECT_EQ(CloseAllDictionaries(&lib).ToString(), outcome.Error.ToString());
  EXPECT_EQ(Contents("VORNE1.USR"), ImageWithWords({"OLD"}));
  EXPECT_EQ(env_.FileNames(), std::vector<std::string>{"VORNE1.USR"});

  // A numbered file that cannot be created.
  DictionaryLibrary lib2;
  InitDictionaryLibrary(&lib2, &faults, &upcase_, nullptr);
  // 9 probes, a look at the name, then the place to create it.
  faults.SetFault(FaultKind::kFail, 11);
  outcome = AddUserWord(&lib2, "WORD", "X\\");
  EXPECT_EQ(outcome.Result, AddOutcome::kFailed);
  EXPECT_FALSE(env_.Exists("X\\VORNE1.USR"));
}

}  // namespace
}  // namespace lxv
