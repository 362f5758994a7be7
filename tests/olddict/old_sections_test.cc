// The old dictionary reader's opening of a file: node decoding, loading of
// sections (sound, truncated and damaged files), opening and reading as the
// walk needs the nodes, and the start-up and exit steps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <limits>

#include "olddict/old_dictionary.h"
#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "tests/olddict/reader_fixture.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::kPath;
using testing::OldDictionaryBytes;
using testing::OldDictionaryTest;
using testing::OldSectionLayout;
using testing::OldWordOrder;
using testing::OldWordSection;
using testing::Words;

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
  OldSectionLayout section;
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
  OldSectionLayout first;
  first.AddRawNode(0xFF, 0xFF, 0xFF).AddRawNode(0xFF, 0xFF, 0xFF);
  OldSectionLayout second;
  second.AddRawNode(0xFF, 0xFF, 0xFF);
  ASSERT_TRUE(Load(OldDictionaryBytes({first, second})));
  const OldSection& last = reader_.Sections()[0];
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
  OldSection made = last;
  made.NodesPresent = 1000;
  EXPECT_FALSE(reader_.LoadOldSection(made, &nodes));
  EXPECT_EQ(nodes.Count(), 1);
  EXPECT_TRUE(nodes.ReadOldNode(2).LastSibling);
  EXPECT_EQ(nodes.ReadOldNode(2).Child, 0);
}

// ---- Loading
// -----------------------------------------------------------------

TEST_F(OldDictionaryTest, OneSectionLoadsWithItsHeader) {
  OldSectionLayout section = OldWordSection({"AN", "AT"});
  section.HeaderText = "Not the usual text at all";
  section.Unused69 = 0xDEADBEEF;
  section.Skipped = 0;
  const std::string bytes = OldDictionaryBytes({section});
  ASSERT_EQ(bytes.size(), 86u + 3 * 3);
  ASSERT_TRUE(Load(bytes));
  ASSERT_EQ(reader_.Sections().size(), 1u);
  const OldSection& loaded = reader_.Sections()[0];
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
    std::vector<OldSectionLayout> sections;
    for (int32_t capacity : c.Capacities) {
      OldSectionLayout section;
      for (int32_t n = 0; n < capacity; ++n)
        section.AddNode(0, 'Q', true, true);
      sections.push_back(section);
    }
    // Trailing bytes of zeros: a whole header of them is a section of
    // capacity 0.
    ASSERT_TRUE(
        Load(OldDictionaryBytes(sections) + std::string(c.Trailing, 0)));
    std::vector<int32_t> bases;
    for (const OldSection& s : reader_.Sections()) {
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
    OldSectionLayout section;
    for (int n = 0; n < count; ++n) section.AddNode(0, 'Q', true, true);
    return section;
  };
  auto with_capacity = [](OldSectionLayout section, int32_t capacity) {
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
    for (const OldSection& s : reader_.Sections()) {
      present.push_back(s.NodesPresent);
    }
    EXPECT_EQ(present, c.Present);
    EXPECT_EQ(Damage().DroppedSections, c.Dropped);
    EXPECT_EQ(Damage().CutSections, c.Cut);
    EXPECT_TRUE(reader_.IsDamaged());
    // The nodes present are there to read (every section starts with Q
    // nodes); the next one is not.
    for (const OldSection& s : reader_.Sections()) {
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
  OldSectionLayout skipped = OldWordSection({"HIDDEN"});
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

}  // namespace
}  // namespace lxv
