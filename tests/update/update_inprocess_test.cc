// The updater run in-process over an in-memory file system: a read-only old
// dictionary and a stop request. Runs that die or lose power at each file
// operation are the fault sweep's (tests/reliability).
#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "platform/string_console.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/literal_dictionary.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/random_word.h"
#include "update/updater.h"

namespace lxv {
namespace {

using testing::ImageWithWords;

std::vector<std::string> RandomWords(int count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < count) {
    std::string w = testing::RandomWord(&rng, 3, 8);
    if (seen.insert(w).second) words.push_back(w);
  }
  return words;
}

class UpdateInProcessTest : public ::testing::Test {
 protected:
  void SetUpFiles(MemEnv* env, const std::vector<std::string>& words) {
    env->SetContents("VORNE.DCT", ImageWithWords({"THE", "AND"}));
    std::vector<std::string> first(words.begin(),
                                   words.begin() + words.size() / 2);
    std::vector<std::string> second(words.begin() + words.size() / 2,
                                    words.end());
    env->SetContents("OLD.DIC", testing::OldDictionaryBytes(
                                    {testing::OldWordSection(first),
                                     testing::OldWordSection(second)}));
  }

  int Run(Env* env, std::string* output, int checkpoint_words = 0,
          const volatile std::sig_atomic_t* stop = nullptr) {
    StringConsole console;
    UpdateOptions options;
    options.CheckpointWords = checkpoint_words;
    options.StopRequested = stop;
    int code = RunUpdate({"OLD.DIC", "VORNE.DCT"}, env, &console, options);
    if (output) *output = console.Text();
    return code;
  }
};

TEST_F(UpdateInProcessTest, ReadOnlyOldDictionaryLoads) {
  MemEnv env;
  SetUpFiles(&env, {"WORD", "LIST"});
  env.SetReadOnly("OLD.DIC", true);
  std::string out;
  EXPECT_EQ(Run(&env, &out), 0);
  EXPECT_NE(out.find("Moving words: 1\b2\b\n"), std::string::npos);
}

TEST_F(UpdateInProcessTest, StopRequestSavesWhatWasStored) {
  MemEnv env;
  SetUpFiles(&env, RandomWords(50, 3));
  volatile std::sig_atomic_t stop = 1;
  std::string out;
  EXPECT_EQ(Run(&env, &out, 0, &stop), kStoppedExitCode);
  EXPECT_NE(out.find("Stopped before the end: 0 words were moved."),
            std::string::npos)
      << out;
  EXPECT_TRUE(env.Exists("VORNE1.USR"));
}

// Old dictionaries of several sections drawn from one pool of words (so
// that later sections repeat words stored from earlier ones), with words
// the main dictionary holds, possessives, words that cannot be stored and
// words longer than 30 letters; saved every few hundred words, overflowing
// into VORNE2.USR, or stopped by the work bound. The files are those that
// inserting the walk's words one by one in place leaves (the literal
// reference, the walk read by the independent reader), and the closing
// lines count each refused word once.
TEST_F(UpdateInProcessTest, RunsOfManySectionsMatchTheLiteralReference) {
  struct Case {
    const char* Name;
    int Sections;
    int Words;  // a section
    int Pool;   // of the words drawn
    int CheckpointWords;
    int64_t WorkBound;
    bool NearlyFull;  // VORNE1.USR has room for a few hundred nodes
  };
  const Case kCases[] = {
      {"mixed words", 5, 3000, 9000, 400, 0, false},
      {"overflow into VORNE2.USR", 3, 2000, 6000, 0, 0, true},
      {"work bound", 5, 2000, 6000, 0, 15000, false},
  };
  const std::string nearly_full = testing::DenseUserFileBytes(64600);
  UpcaseTable upcase;
  InitUpcaseTable(&upcase);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    std::mt19937 rng(static_cast<uint32_t>(c.Sections * 7 + c.Words));
    std::vector<std::string> pool = RandomWords(c.Pool, 11);
    for (std::string& w : pool) {
      switch (rng() % 40) {
        case 0:
          w += "'S";
          break;
        case 1:
          w += ".X";
          break;
        case 2:
          w = std::string(28, 'Q') + w;
          break;
        default:
          break;
      }
    }
    std::vector<std::string> main_words;
    for (int i = 0; i < c.Pool / 5; ++i)
      main_words.push_back(pool[rng() % pool.size()]);
    std::vector<testing::OldSectionLayout> sections;
    std::set<std::string> long_words;
    for (int s = 0; s < c.Sections; ++s) {
      std::vector<std::string> words;
      for (int i = 0; i < c.Words; ++i) {
        words.push_back(pool[rng() % pool.size()]);
        if (words.back().size() > 30) long_words.insert(words.back());
      }
      sections.push_back(testing::OldWordSection(words));
    }
    const std::string old = testing::OldDictionaryBytes(sections);
    const std::string main = ImageWithWords(main_words, 0);
    MemEnv env;
    env.SetContents("VORNE.DCT", main);
    env.SetContents("OLD.DIC", old);
    if (c.NearlyFull) env.SetContents("VORNE1.USR", nearly_full);
    StringConsole console;
    UpdateOptions options;
    options.CheckpointWords = c.CheckpointWords;
    options.OldWalkWorkBound = c.WorkBound;
    const int code =
        RunUpdate({"OLD.DIC", "VORNE.DCT"}, &env, &console, options);
    const std::string text = console.Text();
    std::map<int, std::string> files;
    for (int n = 1; n <= 9; ++n) {
      std::string bytes;
      if (env.GetContents(NumberedUserDictionary("", n), &bytes)) {
        files[n] = bytes;
      }
    }
    if (c.WorkBound != 0) {
      EXPECT_EQ(code, kFailureExitCode);
      EXPECT_NE(text.find("\nThe old dictionary leads to more words than any "
                          "real dictionary holds: the walk stopped after "
                          "15000 node reads, and only the words read until "
                          "then were moved.\n"),
                std::string::npos)
          << text;
      // What was stored is sound and holds words of the walk.
      std::vector<std::string> stored;
      ASSERT_EQ(testing::ReadUserWords(files.at(1), &stored), "");
      EXPECT_GT(stored.size(), 100u);
      continue;
    }
    std::vector<std::string> walk;
    ASSERT_TRUE(testing::ReadOldWords(old, int64_t{1} << 30, &walk));
    testing::LiteralRun literal(main, &upcase);
    if (c.NearlyFull) {
      literal.OpenUser(1, nearly_full);
    } else {
      literal.CreateUser(1, 50);
    }
    std::set<std::string> unstorable;
    int stored = 0;
    for (const std::string& w : walk) {
      if (literal.IsKnownWord(w)) continue;
      if (literal.AddUserWord(w)) {
        ++stored;
      } else {
        unstorable.insert(w);
      }
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(files, literal.Files());
    const std::string count = std::to_string(stored);
    const std::string closing =
        count + std::string(count.size(), '\b') + "\n" +
        std::to_string(unstorable.size()) +
        " words were skipped: the new dictionaries cannot hold the full "
        "stop, slash, underscore or asterisk.\n" +
        std::to_string(long_words.size()) +
        " words were skipped: longer than 30 letters, which the new "
        "dictionaries cannot hold.\n\n";
    EXPECT_TRUE(text.ends_with(closing)) << testing::Escape(
        text.substr(text.size() - std::min<size_t>(text.size(), 300)));
    EXPECT_EQ(files.count(2), c.NearlyFull ? 1u : 0u);
  }
}

}  // namespace
}  // namespace lxv
