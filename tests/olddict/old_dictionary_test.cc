// The old dictionary reader: node decoding, loading of sections (sound,
// truncated and damaged files), the order and content of the word walk, the
// walk's guards on damaged tries, and the start-up and exit steps.
#include "olddict/old_dictionary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>
#include <random>

#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::OldDictionaryBytes;
using testing::OldSection;
using testing::OldWordOrder;
using testing::OldWordSection;
using Words = std::vector<std::string>;

constexpr char kPath[] = "OLD.DCT";

class OldDictionaryTest : public ::testing::Test {
 protected:
  bool Load(const std::string& bytes) {
    env_.SetContents(kPath, bytes);
    return reader_.OpenOldDictionary(kPath);
  }
  Words Walk() {
    Words words;
    reader_.ForEachOldWord(
        [&](std::string_view word) { words.emplace_back(word); });
    return words;
  }
  const OldDictionaryDamage& Damage() const { return reader_.Damage(); }

  MemEnv env_;
  OldDictionaryReader reader_{&env_};
};

// ---- Nodes and letters -----------------------------------------------------

TEST_F(OldDictionaryTest, NodeDecoding) {
  struct Case {
    uint8_t Bytes[3];
    int32_t Child;
    uint8_t LetterCode;
    bool LastSibling;
    bool EndOfWord;
  };
  const Case kCases[] = {
      {{0x00, 0x00, 0xC0}, 0, 0, true, true},
      {{0x05, 0x00, 0x81}, 65536 + 5, 0, false, true},
      {{0xB8, 0xFF, 0x41}, 131000, 0, true, false},
      {{0x02, 0x00, 0x36}, 2, 27, false, false},
      {{0x00, 0x00, 0x3F}, 65536, 31, false, false},
      {{0x34, 0x12, 0x1E}, 0x1234, 15, false, false},
  };
  OldSection section;
  for (const Case& c : kCases) {
    section.AddRawNode(c.Bytes[0], c.Bytes[1], c.Bytes[2]);
  }
  ASSERT_TRUE(Load(OldDictionaryBytes({section})));
  ASSERT_EQ(reader_.Sections().size(), 1u);
  OldSectionNodes nodes;
  ASSERT_TRUE(reader_.LoadOldSection(reader_.Sections()[0], &nodes));
  ASSERT_EQ(nodes.Count(), 6);
  int32_t n = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(n);
    for (const OldNode& node : {DecodeOldNode(c.Bytes), nodes.ReadOldNode(n)}) {
      EXPECT_EQ(node.Child, c.Child);
      EXPECT_EQ(node.LetterCode, c.LetterCode);
      EXPECT_EQ(node.LastSibling, c.LastSibling);
      EXPECT_EQ(node.EndOfWord, c.EndOfWord);
    }
    ++n;
  }
}

TEST_F(OldDictionaryTest, AlphabetEightTimesOverIndexedByThirdByte) {
  const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ'-./_*";
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(kOldAlphabet[i], static_cast<uint8_t>(letters[i % 32])) << i;
  }
  EXPECT_EQ(kOldAlphabet[0x36 >> 1], '-');  // 02 00 36
  EXPECT_EQ(kOldAlphabet[0x3F >> 1], '*');  // 00 00 3F
  EXPECT_EQ(kOldAlphabet[0xC0 >> 1], 'A');  // 00 00 C0
}

TEST_F(OldDictionaryTest, NodeNumbersOutsideTheSectionReadAsEmptyLastNodes) {
  OldSection first;
  first.AddRawNode(0xFF, 0xFF, 0xFF).AddRawNode(0xFF, 0xFF, 0xFF);
  OldSection second;
  second.AddRawNode(0xFF, 0xFF, 0xFF);
  ASSERT_TRUE(Load(OldDictionaryBytes({first, second})));
  const OldDictionary& last = reader_.Sections()[0];
  ASSERT_EQ(last.NodesPresent, 1);
  OldSectionNodes nodes;
  ASSERT_TRUE(reader_.LoadOldSection(last, &nodes));
  for (int32_t n : {0, -1, 2, 3, 131000, std::numeric_limits<int32_t>::max(),
                    std::numeric_limits<int32_t>::min()}) {
    const OldNode node = nodes.ReadOldNode(n);
    EXPECT_EQ(node.Child, 0) << n;
    EXPECT_EQ(node.LetterCode, 0) << n;
    EXPECT_TRUE(node.LastSibling) << n;
    EXPECT_FALSE(node.EndOfWord) << n;
  }
  EXPECT_EQ(nodes.ReadOldNode(1).Child, 0x1FFFF);

  // A hand-made descriptor reaching past the file reads only what is there.
  OldDictionary made = last;
  made.NodesPresent = 1000;
  EXPECT_FALSE(reader_.LoadOldSection(made, &nodes));
  EXPECT_EQ(nodes.Count(), 1);
  EXPECT_TRUE(nodes.ReadOldNode(2).LastSibling);
  EXPECT_EQ(nodes.ReadOldNode(2).Child, 0);
}

// ---- Loading
// -----------------------------------------------------------------

TEST_F(OldDictionaryTest, OneSectionLoadsWithItsHeader) {
  OldSection section = OldWordSection({"AN", "AT"});
  section.HeaderText = "Not the usual text at all";
  section.Unused69 = 0xDEADBEEF;
  section.Skipped = 0;
  const std::string bytes = OldDictionaryBytes({section});
  ASSERT_EQ(bytes.size(), 86u + 3 * 3);
  ASSERT_TRUE(Load(bytes));
  ASSERT_EQ(reader_.Sections().size(), 1u);
  const OldDictionary& loaded = reader_.Sections()[0];
  EXPECT_EQ(loaded.Start, 0);
  EXPECT_EQ(loaded.NodeBase, 83);
  EXPECT_EQ(loaded.NodeCapacity, 3);
  EXPECT_EQ(loaded.NodesPresent, 3);
  EXPECT_EQ(loaded.HeaderPosition, 0);
  EXPECT_EQ(loaded.Skipped, 0);
  OldHeader header;
  ASSERT_TRUE(reader_.ReadOldHeader(loaded, &header));
  EXPECT_EQ(
      std::string(header.OldHeaderText.begin(), header.OldHeaderText.end()),
      bytes.substr(0, 69));
  EXPECT_EQ(header.NodeCapacity, 3);
  EXPECT_EQ(header.HeaderPosition, 0);
  EXPECT_FALSE(reader_.IsDamaged());
  EXPECT_EQ(Walk(), (Words{"AN", "AT"}));
}

TEST_F(OldDictionaryTest, SectionLayouts) {
  struct Case {
    const char* Name;
    std::vector<int32_t> Capacities;  // sections in file order
    size_t Trailing;                  // bytes after the last section
    std::vector<int32_t> NodeBases;   // expected, list order
    int32_t Dropped;
  };
  const Case kCases[] = {
      {"one", {5}, 0, {83}, 0},
      {"two", {5, 2}, 0, {86 + 15 + 83, 83}, 0},
      {"three", {1, 0, 4}, 0, {89 + 86 + 83, 89 + 83, 83}, 0},
      {"capacity 0 first", {0, 3}, 0, {86 + 83, 83}, 0},
      {"only capacity 0", {0}, 0, {83}, 0},
      {"1 trailing", {5}, 1, {83}, 0},
      {"6 trailing", {5, 2}, 6, {86 + 15 + 83, 83}, 0},
      {"7 trailing: a cut header", {5}, 7, {83}, 1},
      {"85 trailing", {5}, 85, {83}, 1},
      {"86 trailing: a header", {5}, 86, {86 + 15 + 83, 83}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    std::vector<OldSection> sections;
    for (int32_t capacity : c.Capacities) {
      OldSection section;
      for (int32_t n = 0; n < capacity; ++n)
        section.AddNode(0, 'Q', true, true);
      sections.push_back(section);
    }
    // Trailing bytes of zeros: a whole header of them is a section of
    // capacity 0.
    ASSERT_TRUE(
        Load(OldDictionaryBytes(sections) + std::string(c.Trailing, 0)));
    std::vector<int32_t> bases;
    for (const OldDictionary& s : reader_.Sections()) {
      bases.push_back(s.NodeBase);
      EXPECT_EQ(s.NodesPresent, s.NodeCapacity);
    }
    EXPECT_EQ(bases, c.NodeBases);
    EXPECT_EQ(Damage().DroppedSections, c.Dropped);
    EXPECT_EQ(Damage().CutSections, 0);
    EXPECT_EQ(reader_.IsDamaged(), c.Dropped != 0);
  }
}

TEST_F(OldDictionaryTest, TruncatedAndDamagedSections) {
  auto nodes = [](int count) {
    OldSection section;
    for (int n = 0; n < count; ++n) section.AddNode(0, 'Q', true, true);
    return section;
  };
  auto with_capacity = [](OldSection section, int32_t capacity) {
    section.NodeCapacity = capacity;
    return section;
  };
  const std::string first = OldDictionaryBytes({nodes(2)});  // 92 bytes
  struct Case {
    const char* Name;
    std::string Bytes;
    std::vector<int32_t> Present;  // NodesPresent per section, list order
    int32_t Dropped;
    int32_t Cut;
  };
  const Case kCases[] = {
      {"empty file", "", {}, 1, 0},
      {"shorter than a header", std::string(85, 'x'), {}, 1, 0},
      {"header only, capacity 4",
       OldDictionaryBytes({with_capacity({}, 4)}),
       {0},
       0,
       1},
      {"file ends inside a node",
       OldDictionaryBytes({with_capacity(nodes(3), 10)}) + "\x01\x02",
       {3},
       0,
       1},
      {"second section cut",
       first + OldDictionaryBytes({with_capacity(nodes(1), 2)}),
       {1, 2},
       0,
       1},
      {"second header cut", first + std::string(40, 'h'), {2}, 1, 0},
      {"negative capacity stops loading",
       OldDictionaryBytes({with_capacity(nodes(3), -1), nodes(1)}),
       {0},
       0,
       1},
      {"most negative capacity",
       first +
           OldDictionaryBytes(
               {with_capacity(nodes(3), std::numeric_limits<int32_t>::min()),
                nodes(1)}),
       {0, 2},
       0,
       1},
      {"capacity whose triple wraps to 2",
       OldDictionaryBytes({with_capacity(nodes(3), 0x55555556), nodes(1)}),
       {32},
       0,
       1},
      {"largest capacity",
       OldDictionaryBytes({with_capacity(nodes(3), 0x7FFFFFFF), nodes(1)}),
       {32},
       0,
       1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(c.Bytes));
    std::vector<int32_t> present;
    for (const OldDictionary& s : reader_.Sections()) {
      present.push_back(s.NodesPresent);
    }
    EXPECT_EQ(present, c.Present);
    EXPECT_EQ(Damage().DroppedSections, c.Dropped);
    EXPECT_EQ(Damage().CutSections, c.Cut);
    EXPECT_TRUE(reader_.IsDamaged());
    // The nodes present are there to read (every section starts with Q
    // nodes); the next one is not.
    for (const OldDictionary& s : reader_.Sections()) {
      OldSectionNodes nodes;
      EXPECT_TRUE(reader_.LoadOldSection(s, &nodes));
      EXPECT_EQ(nodes.Count(), s.NodesPresent);
      if (s.NodesPresent > 0) {
        EXPECT_EQ(nodes.ReadOldNode(1).LetterCode, 16);
      }
      EXPECT_EQ(nodes.ReadOldNode(s.NodesPresent + 1).LetterCode, 0);
    }
    Walk();  // ends, and reads nothing outside the file
  }
}

TEST_F(OldDictionaryTest, CutSectionYieldsTheWordsOfTheNodesPresent) {
  // CAT, DOG: root C(1) D(2); A(3) below C; T(4); O(5) below D; G(6).
  const std::string whole =
      OldDictionaryBytes({OldWordSection({"CAT", "DOG"})});
  // G and the last byte of O cut off: D's child lies in the missing part.
  ASSERT_TRUE(Load(whole.substr(0, whole.size() - 4)));
  ASSERT_EQ(reader_.Sections()[0].NodesPresent, 4);
  EXPECT_EQ(Walk(), Words{"CAT"});
  EXPECT_EQ(Damage().CutSections, 1);
  EXPECT_EQ(Damage().BadChildren, 1);
}

// ---- Opening -------------------------------------------------------------

TEST_F(OldDictionaryTest, MissingFileLeavesTheReaderAsItWas) {
  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"KEPT"})})));
  EXPECT_FALSE(reader_.OpenOldDictionary("NOSUCH.DCT"));
  ASSERT_EQ(reader_.Sections().size(), 1u);
  EXPECT_EQ(Walk(), Words{"KEPT"});
}

TEST_F(OldDictionaryTest, ReadOnlyFileLoadsAndIsNeverWritten) {
  const std::string bytes = OldDictionaryBytes({OldWordSection({"RO", "RW"})});
  env_.SetContents(kPath, bytes);
  env_.SetReadOnly(kPath, true);
  std::unique_ptr<File> writable;
  ASSERT_FALSE(env_.OpenReadWrite(kPath, &writable).ok());

  ASSERT_TRUE(reader_.OpenOldDictionary(kPath));
  EXPECT_EQ(Walk(), (Words{"RO", "RW"}));
  reader_.CloseOldDictionary();
  std::string after;
  ASSERT_TRUE(env_.GetContents(kPath, &after));
  EXPECT_EQ(after, bytes);
}

TEST(OldDictionaryPosixTest, RealFileInADirectory) {
  testing::TempDir dir;
  const std::string path = dir.File("USER.DCT");
  const std::string bytes = OldDictionaryBytes(
      {OldWordSection({"FIRST"}), OldWordSection({"SECOND", "SECONDS"})});
  testing::WriteFileBytes(path, bytes);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  OldDictionaryReader reader(env.get());
  EXPECT_FALSE(reader.OpenOldDictionary(dir.File("MISSING.DCT")));
  ASSERT_TRUE(reader.OpenOldDictionary(path));
  Words words;
  reader.ForEachOldWord([&](std::string_view w) { words.emplace_back(w); });
  EXPECT_EQ(words, (Words{"SECOND", "SECONDS", "FIRST"}));
  EXPECT_FALSE(reader.IsDamaged());
  reader.CloseOldDictionary();
  EXPECT_EQ(testing::ReadFileOrDie(path), bytes);
}

TEST_F(OldDictionaryTest, SectionsReadAsTheWalkNeedsThemShortReadsContinued) {
  OldSection skipped = OldWordSection({"HIDDEN"});
  skipped.Skipped = 1;
  env_.SetContents(
      kPath, OldDictionaryBytes({OldWordSection({"ABLE", "BAKER", "CHARLIE"}),
                                 skipped, OldWordSection({"DOG"})}));
  const Words expected = {"DOG", "ABLE", "BAKER", "CHARLIE"};

  FaultEnv counting(&env_);
  OldDictionaryReader reader(&counting);
  ASSERT_TRUE(reader.OpenOldDictionary(kPath));
  // Open, size, and one read of the headers in each of two passes.
  const int64_t after_open = counting.OperationCount();
  EXPECT_EQ(after_open, 4);
  Words words;
  reader.ForEachOldWord([&](std::string_view w) { words.emplace_back(w); });
  EXPECT_EQ(words, expected);
  // One read for the nodes of each section walked; none for the skipped.
  EXPECT_EQ(counting.OperationCount(), after_open + 2);

  // A read that falls short, at open or in the walk, is continued where it
  // stopped.
  for (int64_t at = 3; at <= 6; ++at) {
    SCOPED_TRACE(at);
    FaultEnv faulty(&env_);
    faulty.SetFault(FaultKind::kShort, at);
    OldDictionaryReader short_reader(&faulty);
    ASSERT_TRUE(short_reader.OpenOldDictionary(kPath));
    words.clear();
    short_reader.ForEachOldWord(
        [&](std::string_view w) { words.emplace_back(w); });
    EXPECT_TRUE(faulty.FaultHappened());
    EXPECT_EQ(words, expected);
    EXPECT_FALSE(short_reader.IsDamaged());
  }
}

TEST_F(OldDictionaryTest, FailedOpenAndFailedReads) {
  const std::string bytes = OldDictionaryBytes({OldWordSection({"ABLE"})});
  env_.SetContents(kPath, bytes);
  {
    FaultEnv faulty(&env_);
    faulty.SetFault(FaultKind::kFail, 1);  // the open
    OldDictionaryReader reader(&faulty);
    Status error;
    EXPECT_FALSE(reader.OpenOldDictionary(kPath, &error));
    EXPECT_FALSE(error.ok());
  }
  struct Case {
    const char* Name;
    int64_t At;
    bool Damaged;
    size_t Sections;
    Words Walked;
  };
  const Case kCases[] = {
      {"the size", 2, true, 0, {}},
      {"the count of the sections (read again)", 3, false, 1, {"ABLE"}},
      {"the headers", 4, true, 0, {}},
      {"the nodes", 5, true, 1, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    FaultEnv faulty(&env_);
    faulty.SetFault(FaultKind::kFail, c.At);
    OldDictionaryReader reader(&faulty);
    ASSERT_TRUE(reader.OpenOldDictionary(kPath));
    EXPECT_EQ(reader.Sections().size(), c.Sections);
    Words words;
    reader.ForEachOldWord([&](std::string_view w) { words.emplace_back(w); });
    EXPECT_EQ(words, c.Walked);
    EXPECT_EQ(reader.IsDamaged(), c.Damaged);
    EXPECT_EQ(reader.Damage().ReadIncomplete, c.Damaged);
  }
}

// ---- The walk
// ----------------------------------------------------------------

TEST_F(OldDictionaryTest, WalkOrderAndContent) {
  OldSection skipped = OldWordSection({"HIDDEN", "WORDS"});
  skipped.Skipped = 1;
  OldSection skipped_high = OldWordSection({"ALSO"});
  skipped_high.Skipped = 0x80;
  OldSection root_only;
  root_only.AddNode(0, 'A', true, true);
  OldSection a_then_n;  // A (word, not reported) with child N (word)
  a_then_n.AddNode(2, 'A', true, true).AddNode(0, 'N', true, true);
  struct Case {
    const char* Name;
    std::vector<OldSection> Sections;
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
       {OldSection(), OldWordSection({"OK"})},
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
  OldSection section;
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
OldSection Chain(const std::string& letters) {
  OldSection section;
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
    OldSection Section;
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
    OldSection Section;
    Words Expected;
    int64_t OldDictionaryDamage::*Counter;
  };
  std::vector<Case> cases;
  {
    OldSection s;  // A's child lies beyond the nodes present
    s.AddNode(9, 'A', false, false).AddNode(3, 'B', true, false);
    s.AddNode(0, 'E', true, true);
    cases.push_back(
        {"child out of range", s, {"BE"}, &OldDictionaryDamage::BadChildren});
  }
  {
    OldSection s;  // the largest child number
    s.AddNode(0x1FFFF, 'A', true, false);
    cases.push_back({"child 131071", s, {}, &OldDictionaryDamage::BadChildren});
  }
  {
    OldSection s;  // B leads back to the root list
    s.AddNode(2, 'A', true, false).AddNode(1, 'B', true, true);
    cases.push_back({"child back to the root",
                     s,
                     {"AB"},
                     &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSection s;  // B is its own child
    s.AddNode(2, 'A', true, false).AddNode(2, 'B', true, true);
    cases.push_back(
        {"self loop", s, {"AB"}, &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSection s;  // C leads to the start of its own list, before B
    s.AddNode(2, 'A', true, false)
        .AddNode(0, 'B', false, true)
        .AddNode(2, 'C', true, true);
    cases.push_back({"child to an earlier sibling",
                     s,
                     {"AB", "AC"},
                     &OldDictionaryDamage::LoopingChildren});
  }
  {
    OldSection s;  // A's list runs off the end of the section
    s.AddNode(2, 'A', true, false)
        .AddNode(0, 'B', false, true)
        .AddNode(0, 'C', false, true);
    cases.push_back({"no LastSibling",
                     s,
                     {"AB", "AC"},
                     &OldDictionaryDamage::UnendedLists});
  }
  {
    OldSection s;  // the root list itself has no end
    s.AddNode(0, 'A', false, true).AddNode(0, 'B', false, true);
    cases.push_back(
        {"unended root list", s, {}, &OldDictionaryDamage::UnendedLists});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    OldSection good = OldWordSection({"GOOD"});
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
    OldSection section;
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
  OldSection wordless = testing::OldSharedListSection(alphabet, 3);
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
    OldSection section;
    section.AddNode(3, 'X', false, false).AddNode(3, 'Y', true, false);
    for (int i = 0; i < k; ++i) {
      section.AddNode(0, static_cast<char>('A' + i), i == k - 1, true);
    }
    section.Skipped = skipped ? 1 : 0;
    return section;
  };
  struct Case {
    const char* Name;
    std::vector<OldSection> Sections;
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
  OldSection section;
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
    std::vector<OldSection> Sections;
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
       {OldSection(testing::OldSharedListSection(alphabet.substr(0, 5), 3))},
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
    OldSection s;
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

// ---- Sections walked ahead -------------------------------------------------

// Every report a sink gets, in order.
struct Report {
  std::string Word;
  size_t Shared;
  bool Long;
  bool operator==(const Report&) const = default;
};

class ReportingSink final : public OldWordSink {
 public:
  void Word(std::string_view w, size_t shared) override {
    Reports.push_back({std::string(w), shared, false});
  }
  void LongWord(std::string_view w) override {
    Reports.push_back({std::string(w), 0, true});
  }
  std::vector<Report> Reports;
};

// Walks every other section ahead, on this thread, as a caller with a
// thread of its own would: the next section is read when the walk comes to
// the one before, walked with the work left then, and handed back at its
// turn when that walk is one the walk's own would have made.
class EveryOtherSectionAhead final : public OldWalkAhead {
 public:
  EveryOtherSectionAhead(OldDictionaryReader* reader, OldWordSink* sink,
                         int fail_read = -1)
      : reader_(reader), sink_(sink), fail_read_(fail_read) {}

  Section Take(size_t index, int64_t work_left, int64_t words_left) override {
    Section taken;
    if (pending_ && index == pending_index_) {
      pending_ = false;
      if (!read_) {
        taken.Result = Section::kReadFailed;
      } else if (walk_.WorkBoundReached || walk_.NodeReads > work_left ||
                 walk_.Words > words_left) {
        taken.Result = Section::kRead;
        taken.Nodes = &nodes_;
        ++Read;
      } else {
        for (const Report& r : ahead_.Reports) {
          if (r.Long) {
            sink_->LongWord(r.Word);
          } else {
            sink_->Word(r.Word, r.Shared);
          }
        }
        taken.Result = Section::kWalked;
        taken.Walk = walk_;
        ++Walked;
      }
      return taken;
    }
    const std::vector<OldDictionary>& sections = reader_->Sections();
    for (size_t next = index + 1; next < sections.size(); ++next) {
      if (sections[next].Skipped != 0) continue;
      pending_ = true;
      pending_index_ = next;
      ahead_.Reports.clear();
      walk_ = OldSectionWalk();
      read_ = static_cast<int>(next) != fail_read_ &&
              reader_->LoadOldSection(sections[next], &nodes_);
      if (read_) {
        OldDictionaryReader::WalkOldSection(nodes_, &ahead_, work_left, &walk_);
      }
      break;
    }
    return taken;
  }

  int Walked = 0;  // sections handed back walked
  int Read = 0;    // sections handed back read, to be walked again

 private:
  OldDictionaryReader* reader_;
  OldWordSink* sink_;
  int fail_read_;
  bool pending_ = false;
  size_t pending_index_ = 0;
  bool read_ = false;
  OldSectionNodes nodes_;
  ReportingSink ahead_;
  OldSectionWalk walk_;
};

struct WalkResult {
  std::vector<Report> Reports;
  OldDictionaryDamage Damage;
  OldWalkLimits Limits;
};

void ExpectSameWalk(const WalkResult& a, const WalkResult& b) {
  EXPECT_EQ(a.Reports, b.Reports);
  EXPECT_EQ(a.Damage.ReadIncomplete, b.Damage.ReadIncomplete);
  EXPECT_EQ(a.Damage.BadChildren, b.Damage.BadChildren);
  EXPECT_EQ(a.Damage.LoopingChildren, b.Damage.LoopingChildren);
  EXPECT_EQ(a.Damage.UnendedLists, b.Damage.UnendedLists);
  EXPECT_EQ(a.Limits.LongWords, b.Limits.LongWords);
  EXPECT_EQ(a.Limits.WorkBoundReached, b.Limits.WorkBoundReached);
  EXPECT_EQ(a.Limits.NodeReads, b.Limits.NodeReads);
}

TEST_F(OldDictionaryTest, SectionsWalkedAheadGiveTheWalkOfTheFile) {
  std::mt19937 rng(21);
  auto random_words = [&](int count, int longest) {
    Words words;
    for (int i = 0; i < count; ++i) {
      std::string w;
      for (int n = 2 + static_cast<int>(rng() % (longest - 1)); n > 0; --n) {
        w.push_back("ABCDE"[rng() % 5]);
      }
      words.push_back(w);
    }
    return words;
  };
  OldSection looping;  // B leads back to the root list
  looping.AddNode(2, 'A', true, false).AddNode(1, 'B', true, true);
  OldSection unended;  // A's list runs off the end of the section
  unended.AddNode(2, 'A', true, false)
      .AddNode(0, 'B', false, true)
      .AddNode(0, 'C', false, true);
  OldSection bad_child;
  bad_child.AddNode(9, 'A', false, false).AddNode(3, 'B', true, false);
  bad_child.AddNode(0, 'E', true, true);
  OldSection skipped = OldWordSection({"SKIPPED", "WORDS"});
  skipped.Skipped = 1;
  const std::string thirty(30, 'Q');
  struct Case {
    const char* Name;
    std::vector<OldSection> Sections;
  };
  const std::vector<Case> cases = {
      {"five sound sections",
       {OldWordSection(random_words(300, 9)),
        OldWordSection(random_words(40, 5)),
        OldWordSection(random_words(500, 12)),
        OldWordSection(random_words(1, 3)),
        OldWordSection(random_words(200, 8))}},
      {"long words, a skipped section and shared lists",
       {OldWordSection({"QQ", thirty + "S", thirty + "SS", "QQR"}), skipped,
        OldWordSection(random_words(100, 6)),
        testing::OldSharedListSection("ABCD", 4),
        OldWordSection({thirty + thirty})}},
      {"damaged sections between sound ones",
       {bad_child, OldWordSection(random_words(50, 6)), looping,
        OldWordSection(random_words(60, 7)), unended, bad_child, looping,
        OldWordSection(random_words(70, 8))}},
  };
  int walked = 0;
  int read = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(Load(OldDictionaryBytes(c.Sections)));
    ReportingSink whole;
    reader_.ForEachOldWord(&whole);
    const int64_t reads = reader_.LastWalk().NodeReads;
    ASSERT_GT(reads, 0);
    // Bounds in every section, at its edges and none at all.
    std::vector<int64_t> bounds = {kOldWalkWorkBound, reads, reads - 1, 1, 2};
    for (int i = 0; i < 40; ++i) bounds.push_back(1 + rng() % reads);
    for (int64_t bound : bounds) {
      SCOPED_TRACE(bound);
      WalkResult plain;
      {
        ReportingSink sink;
        reader_.ForEachOldWord(&sink, bound);
        plain = {sink.Reports, reader_.Damage(), reader_.LastWalk()};
      }
      ReportingSink sink;
      EveryOtherSectionAhead ahead(&reader_, &sink);
      reader_.ForEachOldWord(&sink, bound, &ahead);
      ExpectSameWalk(plain,
                     {sink.Reports, reader_.Damage(), reader_.LastWalk()});
      walked += ahead.Walked;
      read += ahead.Read;
    }
  }
  // Both ways of handing a section back were taken.
  EXPECT_GT(walked, 0);
  EXPECT_GT(read, 0);
}

TEST_F(OldDictionaryTest, ASectionReadAheadInVainEndsTheWalkThere) {
  const std::string bytes = OldDictionaryBytes(
      {OldWordSection({"ONE", "TWO"}), OldWordSection({"THREE"}),
       OldWordSection({"FOUR", "FIVE"})});
  // The walk's own read of its second section fails.
  env_.SetContents(kPath, bytes);
  int64_t opened = 0;
  {
    FaultEnv counting(&env_);
    OldDictionaryReader reader(&counting);
    ASSERT_TRUE(reader.OpenOldDictionary(kPath));
    opened = counting.OperationCount();
  }
  FaultEnv faulty(&env_);
  faulty.SetFault(FaultKind::kFail, opened + 2);
  OldDictionaryReader reader(&faulty);
  ASSERT_TRUE(reader.OpenOldDictionary(kPath));
  ReportingSink plain;
  reader.ForEachOldWord(&plain);
  ASSERT_TRUE(reader.Damage().ReadIncomplete);
  ASSERT_EQ(plain.Reports.size(), 2u);  // the last section's two words

  // The same section read ahead, and its read failed.
  ASSERT_TRUE(Load(bytes));
  ReportingSink sink;
  EveryOtherSectionAhead ahead(&reader_, &sink, /*fail_read=*/1);
  reader_.ForEachOldWord(&sink, kOldWalkWorkBound, &ahead);
  EXPECT_EQ(sink.Reports, plain.Reports);
  EXPECT_TRUE(reader_.Damage().ReadIncomplete);
  EXPECT_EQ(reader_.LastWalk().NodeReads, reader.LastWalk().NodeReads);
}

// ---- Start-up, exit and closing ------------------------------------------

TEST_F(OldDictionaryTest, ExitHandlerRunsAfterLaterStepsAndBeforeEarlierOnes) {
  std::string order;
  {
    ExitChain exits;
    exits.Register([&] {
      order +=
          reader_.Sections().empty() ? "console(closed);" : "console(open);";
    });
    reader_.InitOldDictionaryReader(&exits);
    exits.Register([&] {
      order += reader_.Sections().empty() ? "dictionary(closed);"
                                          : "dictionary(open);";
    });
    ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"ANY"})})));
    exits.Register([&] { order += "late;"; });
    exits.RunAll();
    EXPECT_TRUE(reader_.Sections().empty());
    EXPECT_EQ(order, "late;dictionary(open);console(closed);");
    exits.RunAll();
  }
  EXPECT_EQ(order, "late;dictionary(open);console(closed);");
  EXPECT_TRUE(Walk().empty());
}

TEST_F(OldDictionaryTest, InitAndCloseEmptyTheReader) {
  reader_.CloseOldDictionary();  // nothing loaded
  EXPECT_TRUE(Walk().empty());
  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"ONCE"})})));
  reader_.CloseOldDictionary();
  reader_.CloseOldDictionary();
  EXPECT_TRUE(reader_.Sections().empty());
  EXPECT_TRUE(Walk().empty());
  EXPECT_FALSE(reader_.OpenOldDictionary("NOSUCH.DCT"));
  EXPECT_TRUE(Walk().empty());

  ASSERT_TRUE(Load(OldDictionaryBytes({OldWordSection({"AGAIN"})})));
  EXPECT_EQ(Walk(), Words{"AGAIN"});
  ExitChain exits;
  reader_.InitOldDictionaryReader(&exits);
  EXPECT_TRUE(reader_.Sections().empty());
  EXPECT_TRUE(Walk().empty());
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
