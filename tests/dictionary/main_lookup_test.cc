// The main dictionary's lookup carried along a walk (MainDictionaryLookup),
// asked first as update asks it, and the plain lookup with the user tries'
// word filters, must answer every word exactly as the literal lookup of the
// reference does: words in walk order with possessives, digits, one letter
// and more than 30, while words are stored, files overflow and nodes are
// written; and on damaged main dictionaries. The cases share the word
// generator of the walk and the references, so they stay in one file of
// somewhat over 500 lines.
#include <algorithm>
#include <random>

#include "dictionary/main_builder.h"
#include "tests/support/library_test.h"
#include "tests/support/literal_dictionary.h"

namespace lxv {
namespace {

using testing::LiteralRun;

// Words over few letters, so that neighbours share long prefixes, with
// now and then a possessive, a digit, a character folded to "A", lower case
// or an accented letter, one letter, or more than 30 letters.
std::string WalkWord(std::mt19937* rng) {
  static const std::string kLetters = "ABCDEABCSTE'-";
  std::uniform_int_distribution<int> length(1, 9);
  std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
  std::uniform_int_distribution<int> odd(0, 99);
  std::string w;
  int n = length(*rng);
  if (odd(*rng) < 3) n = 29 + odd(*rng) % 6;
  for (int i = 0; i < n; ++i) w.push_back(kLetters[pick(*rng)]);
  switch (odd(*rng)) {
    case 0:
      w.push_back('7');
      break;
    case 1:
      w.insert(w.size() / 2, "1");
      break;
    case 2:
      w.push_back('.');
      break;
    case 3:
      w[0] = static_cast<char>(w[0] | 0x20);
      break;
    case 4:
      w.push_back('\x84');
      break;  // folds with its capital
    case 5:
      w.push_back('`');
      w.push_back('S');
      break;
    default:
      break;
  }
  if (odd(*rng) < 15) w += "'S";
  if (odd(*rng) < 3) w += "'s'S";
  return w;
}

// Sorted as the old dictionary's walk hands words over: a word before the
// longer words below it. Several runs, as several sections give.
std::vector<std::string> WalkOrder(std::mt19937* rng, int count, int runs) {
  std::vector<std::string> all;
  for (int r = 0; r < runs; ++r) {
    std::vector<std::string> run;
    for (int i = 0; i < count / runs; ++i) run.push_back(WalkWord(rng));
    std::sort(run.begin(), run.end());
    all.insert(all.end(), run.begin(), run.end());
  }
  return all;
}

// A main dictionary as lxvdict builds it: shared lists, and lists that are
// the tail of another.
std::string MainImage(std::mt19937* rng, int count) {
  std::vector<std::string> words;
  for (int i = 0; i < count; ++i) {
    std::string w = WalkWord(rng);
    std::string upper;
    for (char c : w) {
      if (c >= '0' && c <= '9') continue;
      if (c == '.') c = 'A';
      if (c == '\x84') c = '\x8E';
      upper.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    }
    if (!upper.empty()) words.push_back(upper.substr(0, 30));
  }
  BuiltMainDictionary built;
  EXPECT_TRUE(BuildMainDictionary(words, kMaxMainNodes, &built).ok());
  return built.Bytes;
}

// The characters word shares with the word before, as the old dictionary's
// walk tells them: fewer than the word has.
size_t Shared(const std::string& before, const std::string& word) {
  size_t n = 0;
  while (n < before.size() && n < word.size() && before[n] == word[n]) ++n;
  return std::min(n, word.empty() ? 0 : word.size() - 1);
}

// What MainDictionaryLookup answers on a sound main dictionary, from the
// literal reference: the word as it stands, or once without its "'S".
bool MainHolds(const std::string& main, const DictionaryLibrary& lib,
               const std::string& word) {
  std::string w = word.substr(0, kMaxUserWordLength);
  for (char& c : w) {
    c = static_cast<char>((*lib.upcase)[static_cast<uint8_t>(c)]);
    if (c >= '0' && c <= '9') return false;
  }
  if (w.size() < 2) return false;
  auto holds = [&](const std::string& upper) {
    return testing::LiteralContains(main, lib.Codes, *lib.upcase, false, upper);
  };
  if (holds(w)) return true;
  if (w[w.size() - 2] != '\'' || w.back() != 'S') return false;
  return w.size() < 4 || holds(w.substr(0, w.size() - 2));
}

// Asks every word as update does, storing the unknown ones, and checks the
// plain lookup and the reference against each other; and the main
// dictionary's lookup asked first, with the plain lookup asked only where
// it says nothing, as update asks them.
void AskAndStore(DictionaryLibrary* lib, LiteralRun* literal,
                 const std::string& main_image,
                 const std::vector<std::string>& words,
                 const std::string& dir) {
  MainDictionaryLookup main(lib);
  std::string before;
  int held = 0;
  for (const std::string& w : words) {
    const bool expected = literal->IsKnownWord(w);
    const bool in_main = main.KnownByMain(w, Shared(before, w));
    before = w;
    ASSERT_EQ(in_main, MainHolds(main_image, *lib, w)) << w;
    ASSERT_TRUE(!in_main || expected) << w;
    ASSERT_EQ(IsKnownWord(lib, w), expected) << w;
    held += in_main;
    if (expected) continue;
    ASSERT_EQ(AddUserWord(lib, w, dir, true).Stored(), literal->AddUserWord(w))
        << w;
  }
  EXPECT_GT(held, static_cast<int>(words.size()) / 10);
}

int32_t NodeCount(Dictionary* d) {
  return InspectDictionary(d).Header.NodeCount;
}

class MainLookupTest : public testing::LibraryTest {};

TEST_F(MainLookupTest, WalkOrderWhileWordsAreStored) {
  // Each walk with a filter of another size: one 64-bit word, set all over
  // after a few dozen words, makes every lookup walk the trie; four words
  // rule out some words and not others; the default rules out nearly all.
  struct Walk {
    int seed;
    int filter_log2;
  };
  for (const Walk& walk : {Walk{1, 0}, Walk{2, 2},
                           Walk{3, kDefaultUserWordFilterLog2}, Walk{4, 5}}) {
    SCOPED_TRACE(walk.seed);
    std::mt19937 rng(walk.seed);
    MemEnv env;
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    lib.UserWordFilterLog2 = walk.filter_log2;
    const std::string main = MainImage(&rng, 3000);
    env.SetContents("VORNE.DCT", main);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    ASSERT_TRUE(CreateUserDictionary(&lib, "VORNE1.USR", 50).ok());
    LiteralRun literal(main, &upcase_);
    literal.CreateUser(1, 50);
    AskAndStore(&lib, &literal, main, WalkOrder(&rng, 6000, 1 + walk.seed % 3),
                "");
    ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
    std::string ours;
    ASSERT_TRUE(env.GetContents("VORNE1.USR", &ours));
    EXPECT_EQ(ours, literal.Files().at(1));
  }
}

TEST_F(MainLookupTest, OverflowIntoFurtherNumberedFiles) {
  // VORNE1.USR within a few hundred nodes of its limit: the walk's words
  // overflow into VORNE2.USR and on, which joins the set mid-walk. Once
  // with filters that rule nothing out, once with the default ones.
  std::mt19937 rng(5);
  ASSERT_TRUE(CreateUserDictionary(&lib_, "D\\VORNE1.USR", 50).ok());
  while (NodeCount(DictionaryAt(&lib_, 0)) < 64700) {
    std::string w;
    for (int i = 0; i < 9; ++i)
      w.push_back(static_cast<char>('A' + rng() % 26));
    AddUserWord(&lib_, w, "D\\");
  }
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
  const std::string start = Contents("D\\VORNE1.USR");
  const std::string main = MainImage(&rng, 2000);
  env_.SetContents("D\\VORNE.DCT", main);
  const std::vector<std::string> walk = WalkOrder(&rng, 1500, 2);
  for (int filter_log2 : {0, kDefaultUserWordFilterLog2}) {
    SCOPED_TRACE(filter_log2);
    MemEnv env;
    env.SetContents("D\\VORNE.DCT", main);
    env.SetContents("D\\VORNE1.USR", start);
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    lib.UserWordFilterLog2 = filter_log2;
    lib.CheckpointWords = 50;
    ASSERT_TRUE(OpenDictionary(&lib, "D\\VORNE.DCT", true));
    ASSERT_TRUE(OpenDictionary(&lib, "D\\VORNE1.USR", false));
    LiteralRun literal(main, &upcase_);
    literal.OpenUser(1, start);
    AskAndStore(&lib, &literal, main, walk, "D\\");
    EXPECT_GE(literal.Files().size(), 2u);
    ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
  }
}

// A sound user dictionary of a shape that insertion never makes, over the
// letters A to F: codes twice in a list (the first node of a code leads
// on, a later one may still end the word), Child 65000 for no child, and
// a path of 34 letters; with the words its paths spell, cut to 30 letters.
struct ShapedTrie {
  std::string Image;
  std::vector<std::string> Paths;
};

ShapedTrie RandomShapedTrie(std::mt19937* rng, int max_nodes) {
  struct Pending {
    std::string Prefix;
    int Parent;  // the node index whose Child is this list, 0 for the root
    bool Long;   // on the long path
  };
  std::vector<TrieNode> nodes;
  ShapedTrie out;
  std::uniform_int_distribution<int> odd(0, 99);
  std::vector<Pending> queue{{"", 0, true}};
  // Lists are laid out in the order they are made: every Child points
  // above its node, and each list has one parent.
  for (size_t q = 0; q < queue.size(); ++q) {
    const Pending list = queue[q];
    const uint16_t first = static_cast<uint16_t>(nodes.size() + 1);
    if (list.Parent != 0) nodes[list.Parent - 1].Child = first;
    const int size = 1 + odd(*rng) % 5;
    for (int i = 0; i < size; ++i) {
      const char letter = static_cast<char>('A' + odd(*rng) % 6);
      TrieNode node{odd(*rng) < 50 ? uint16_t{0} : kFreeNodeMark,
                    static_cast<uint8_t>(letter - 'A')};
      const std::string path = list.Prefix + letter;
      if (odd(*rng) < 40) {
        node.CodeByte |= kEndOfWord;
        out.Paths.push_back(path.substr(0, kMaxUserWordLength));
      }
      nodes.push_back(node);
      const bool on_long = list.Long && i == 0 && path.size() < 34;
      const int chance = path.size() < 3 ? 70 : 30;
      if (on_long || (static_cast<int>(nodes.size()) < max_nodes &&
                      odd(*rng) < chance && path.size() < 12)) {
        queue.push_back({path, static_cast<int>(nodes.size()), on_long});
      }
    }
    nodes.back().CodeByte |= kLastSibling;
  }
  const int32_t count = static_cast<int32_t>(nodes.size());
  out.Image = testing::MakeImage(count, count, 0, nodes);
  return out;
}

TEST_F(MainLookupTest, UserDictionariesOfAnyShapeOpenedFromFiles) {
  // The filter of a file opened is made from its nodes: every word that a
  // lookup finds there must pass it, and the words stored after it.
  int held = 0;
  for (int seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const int filter_log2 = seed % 3 == 0 ? 2 : kDefaultUserWordFilterLog2;
    MemEnv env;
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase_, nullptr);
    lib.UserWordFilterLog2 = filter_log2;
    LiteralRun literal("", &upcase_);
    std::vector<std::string> words;
    for (int digit = 1; digit <= 2; ++digit) {
      const ShapedTrie trie = RandomShapedTrie(&rng, 600);
      ASSERT_TRUE(
          CheckUserDictionaryImage(
              std::vector<uint8_t>(trie.Image.begin(), trie.Image.end()))
              .ok());
      const std::string name = NumberedUserDictionary("", digit);
      env.SetContents(name, trie.Image);
      ASSERT_TRUE(OpenDictionary(&lib, name, false));
      literal.OpenUser(digit, trie.Image);
      for (const std::string& p : trie.Paths) {
        words.push_back(p);
        words.push_back(p + "'S");
        words.push_back(p.substr(0, p.size() - 1));
        words.push_back(p + "A");
      }
    }
    for (int i = 0; i < 3000; ++i) {
      std::string w;
      for (int k = 1 + static_cast<int>(rng() % 8); k > 0; --k) {
        w.push_back("ABCDEF"[rng() % 6]);
      }
      if (rng() % 8 == 0) w += "'S";
      words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    // Twice: the second time the words stored by the first are held too.
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::string& w : words) {
        const bool expected = literal.IsKnownWord(w);
        ASSERT_EQ(IsKnownWord(&lib, w), expected) << w;
        held += expected && w.size() > 1;
        if (!expected && pass == 0 && rng() % 4 == 0) {
          ASSERT_EQ(AddUserWord(&lib, w, "", true).Stored(),
                    literal.AddUserWord(w))
              << w;
        }
      }
    }
  }
  EXPECT_GT(held, 20000);
}

TEST_F(MainLookupTest, NodesWrittenChangeWhatLookupFinds) {
  // A node written into a user dictionary changes what its lists hold:
  // neither its trie nor its word filter may answer from what they held
  // before.
  const std::string main = testing::ImageWithWords({"CAT", "CATS", "DOG"}, 0);
  env_.SetContents("VORNE.DCT", main);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  env_.SetContents("VORNE1.USR", testing::ImageWithWords({"EMU", "EMUS"}));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  ASSERT_TRUE(IsKnownWord(&lib_, "CATS"));
  ASSERT_TRUE(IsKnownWord(&lib_, "EMUS"));
  Dictionary* user = DictionaryAt(&lib_, 0);
  // Clear EndOfWord of every node: no word of the file is held then.
  std::vector<TrieNode> saved;
  for (int64_t n = 1; n <= NodeCount(user); ++n) {
    TrieNode node;
    ASSERT_TRUE(ReadNode(&lib_, user, n, &node));
    saved.push_back(node);
    node.CodeByte &= static_cast<uint8_t>(~kEndOfWord);
    ASSERT_TRUE(WriteNode(&lib_, user, n, node).ok());
  }
  for (const char* w : {"EMUS", "EMU", "EMUS'S"}) {
    EXPECT_FALSE(IsKnownWord(&lib_, w)) << w;
  }
  EXPECT_TRUE(IsKnownWord(&lib_, "CATS'S"));
  // Written back, the words are held again.
  for (size_t i = 0; i < saved.size(); ++i) {
    ASSERT_TRUE(
        WriteNode(&lib_, user, static_cast<int64_t>(i) + 1, saved[i]).ok());
  }
  EXPECT_TRUE(IsKnownWord(&lib_, "EMUS"));
  EXPECT_TRUE(IsKnownWord(&lib_, "EMU'S"));
}

TEST_F(MainLookupTest, MainDictionaryLookupAnswersOnlyWhereItComesFirst) {
  // Held as they stand or once without "'S": CAT, CAT'S, DOG, X'S (a
  // letter and "'S"); not held: CATS'S'S (twice the rule), CAT7 and 7'S
  // (a digit), EMU (a user dictionary's).
  const std::string main = testing::ImageWithWords({"CAT", "DOG", "CATS"}, 0);
  env_.SetContents("VORNE.DCT", main);
  env_.SetContents("VORNE1.USR", testing::ImageWithWords({"EMU"}));
  env_.SetContents("VORNE2.DCT", testing::ImageWithWords({"GNU"}, 0));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  MainDictionaryLookup lookup(&lib_);
  // Not held, and unknown by every rule too when the main dictionary is
  // the only one open (settled): CAT7, 7'S, EMU, DOG'S'S; not CATS'S'S,
  // which the rule, asked again, finds, nor A, known by its length.
  struct Case {
    const char* word;
    bool held;
    bool settled;
  };
  const Case kAnswers[] = {
      {"CAT", true, false},      {"CAT'S", true, false},
      {"CAT7", false, true},     {"CATS", true, false},
      {"CATS'S", true, false},   {"CATS'S'S", false, false},
      {"DOG", true, false},      {"dog's", true, false},
      {"EMU", false, true},      {"A", false, false},
      {"7'S", false, true},      {"X'S", true, false},
      {"DOG'S'S", false, false}, {"DOGS'S", false, true}};
  auto ask_all = [&](bool usable, bool alone) {
    std::string before;
    for (const Case& c : kAnswers) {
      const bool held = lookup.KnownByMain(c.word, Shared(before, c.word));
      EXPECT_EQ(held, usable && c.held) << c.word;
      if (!held) {
        EXPECT_EQ(lookup.SettledUnknown(), alone && c.settled) << c.word;
      }
      EXPECT_TRUE(!c.held || IsKnownWord(&lib_, c.word)) << c.word;
      EXPECT_TRUE(!(alone && c.settled) || !IsKnownWord(&lib_, c.word))
          << c.word;
      before = c.word;
    }
  };
  ask_all(true, false);
  // A user dictionary read from its file (written node by node) is asked
  // before the main dictionary and may mark itself: no answer then.
  Dictionary* user = DictionaryAt(&lib_, 0);
  TrieNode node;
  ASSERT_TRUE(ReadNode(&lib_, user, 1, &node));
  ASSERT_TRUE(WriteNode(&lib_, user, 1, node).ok());
  ask_all(false, false);
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
  // Two main dictionaries: none.
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  ask_all(true, true);
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE2.DCT", true));
  ask_all(false, false);
  ASSERT_TRUE(CloseAllDictionaries(&lib_).ok());
  // A user dictionary read from its file, older than the main dictionary:
  // the main dictionary still answers first for the words it holds, but
  // not by the "'S" rule, before which IsKnownWord asks that file too.
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE1.USR", false));
  user = DictionaryAt(&lib_, 0);
  ASSERT_TRUE(ReadNode(&lib_, user, 1, &node));
  ASSERT_TRUE(WriteNode(&lib_, user, 1, node).ok());
  ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
  EXPECT_TRUE(lookup.KnownByMain("CAT", 0));
  EXPECT_FALSE(lookup.KnownByMain("CAT'S", 3));
  EXPECT_TRUE(IsKnownWord(&lib_, "CAT'S"));
}

// The bytes of a main dictionary with random nodes: lists without a
// LastSibling, codes twice in a list, lists of more than 64 nodes, Child
// indexes past the end or back into a list.
std::string DamagedImage(std::mt19937* rng, int nodes) {
  std::string image(kHeaderSize, '\0');
  std::uniform_int_distribution<int> code(0, 7);
  std::uniform_int_distribution<int> odd(0, 99);
  for (int n = 1; n <= nodes; ++n) {
    TrieNode node;
    node.CodeByte = static_cast<uint8_t>(code(*rng));
    if (odd(*rng) < 30) node.CodeByte |= kEndOfWord;
    if (odd(*rng) < (n < nodes / 2 ? 15 : 1)) node.CodeByte |= kLastSibling;
    if (odd(*rng) < 80)
      node.Child = static_cast<uint16_t>(1 + (*rng)() % (nodes + 8));
    uint8_t bytes[kNodeSize];
    EncodeNode(node, bytes);
    image.append(reinterpret_cast<char*>(bytes), kNodeSize);
  }
  if (odd(*rng) < 50) image.pop_back();  // a node cut by the end of file
  return image;
}

// Lookup of codes in a main dictionary's bytes: a list read to its
// LastSibling node, but no further than 64 nodes nor past the end of the
// file, either of which marks the file damaged.
struct CappedReference {
  const std::string& image;
  bool damaged = false;

  bool Scan(int64_t first, const std::string& codes, size_t pos) {
    for (int64_t i = first; i < first + 64; ++i) {
      const size_t at = static_cast<size_t>(83 + 3 * i);
      if (at + 3 > image.size()) break;
      const auto* b = reinterpret_cast<const uint8_t*>(image.data() + at);
      if ((b[2] & 0x3F) == static_cast<uint8_t>(codes[pos])) {
        if (pos + 1 == codes.size() && (b[2] & 0x80)) return true;
        const int child = b[0] | (b[1] << 8);
        if (pos + 1 < codes.size() && child != 0) {
          return Scan(child, codes, pos + 1);
        }
      }
      if (b[2] & 0x40) return false;
    }
    damaged = true;
    return false;
  }
  // Words of the letters A to H, whose codes are 0 to 7.
  bool Known(const std::string& word) {
    if (word.size() < 2) return true;
    std::string codes;
    for (char c : word) codes.push_back(static_cast<char>(c - 'A'));
    return Scan(1, codes, 0);
  }
};

TEST_F(MainLookupTest, DamagedMainDictionaries) {
  int known = 0;
  int damaged = 0;
  int held_possessives = 0;
  int damaged_possessives = 0;  // the word held, its possessive cut off
  int settled = 0;  // not held, and known to be unknown by every rule
  for (int seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    const std::string main = DamagedImage(&rng, 20 + seed * 10);
    // One library asked plainly, one through the main dictionary's lookup.
    MemEnv env;
    env.SetContents("VORNE.DCT", main);
    DictionaryLibrary plain, quiet;
    for (DictionaryLibrary* lib : {&plain, &quiet}) {
      InitDictionaryLibrary(lib, &env, &upcase_, nullptr);
      ASSERT_TRUE(OpenDictionary(lib, "VORNE.DCT", true));
    }
    CappedReference reference{main};
    std::vector<std::string> words;
    std::uniform_int_distribution<int> length(1, 12);
    for (int i = 0; i < 2000; ++i) {
      std::string w;
      for (int k = length(rng); k > 0; --k) w.push_back("ABCDEFGH"[rng() % 8]);
      words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    MainDictionaryLookup main_lookup(&quiet);
    std::string before;
    for (const std::string& w : words) {
      const bool expected = reference.Known(w);
      ASSERT_EQ(IsKnownWord(&plain, w), expected) << w;
      // Held only where found: a damaged list on the way answers nothing.
      const bool held = main_lookup.KnownByMain(w, Shared(before, w));
      ASSERT_EQ(held, expected && w.size() > 1) << w;
      // Settled as unknown only where no damaged list lies on the way.
      CappedReference alone{main};
      if (!held && main_lookup.SettledUnknown()) {
        ASSERT_FALSE(alone.Known(w)) << w;
        ASSERT_FALSE(alone.damaged) << w;
        ++settled;
      }
      before = w;
      known += expected && w.size() > 1;
    }
    // With "'S": held when the word is, unless the scan for the whole word
    // met a damaged list, which the full lookup is left to mark.
    MainDictionaryLookup possessives(&quiet);
    before.clear();
    for (const std::string& w : words) {
      const std::string p = w + "'S";
      std::string codes;
      for (char c : p)
        codes.push_back(
            static_cast<char>(quiet.Codes[static_cast<uint8_t>(c)]));
      CappedReference whole{main};
      ASSERT_FALSE(whole.Scan(1, codes, 0));  // no node has the code of '
      const bool expected =
          !whole.damaged && (w.size() < 2 || reference.Known(w));
      const bool held = possessives.KnownByMain(p, Shared(before, p));
      ASSERT_EQ(held, expected) << p;
      CappedReference stem{main};
      if (!held && possessives.SettledUnknown()) {
        ASSERT_FALSE(whole.damaged) << p;
        ASSERT_FALSE(w.size() < 2 || stem.Known(w)) << p;
        ASSERT_FALSE(stem.damaged) << p;
        ++settled;
      }
      before = p;
      held_possessives += expected;
      damaged_possessives += whole.damaged && reference.Known(w);
    }
    // The main dictionary's lookup leaves the marking to the full lookup.
    EXPECT_FALSE(InspectDictionary(DictionaryAt(&quiet, 0)).ListDamage);
    EXPECT_EQ(InspectDictionary(DictionaryAt(&plain, 0)).ListDamage,
              reference.damaged);
    damaged += reference.damaged;
  }
  EXPECT_GT(known, 500);
  EXPECT_GT(held_possessives, 500);
  EXPECT_GT(damaged_possessives, 5);
  EXPECT_GT(damaged, 5);
  EXPECT_LT(damaged, 40);
  EXPECT_GT(settled, 10000);
}

}  // namespace
}  // namespace lxv
