// The updater run in-process over an in-memory file system: a read-only old
// dictionary and a stop request. Runs that die or lose power at each file
// operation are the fault sweep's (tests/reliability).
#include <map>
#include <random>

#include "platform/string_console.h"
#include "tests/dictionary/fixture.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/random_word.h"
#include "tests/support/temp_dir.h"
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

// Whether a section is walked ahead on a thread of its own or not, a run
// says the same and leaves the same files: old dictionaries of several
// sections drawn from one pool of words (so that later sections repeat
// words stored from earlier ones), with words the main dictionary holds,
// possessives, words that cannot be stored and words longer than 30
// letters; saved every few hundred words, overflowing into VORNE2.USR,
// stopped by the work bound, or with all nine files full.
TEST_F(UpdateInProcessTest, WalkingAheadChangesNothingARunSaysOrWrites) {
  struct Case {
    const char* Name;
    int Sections;
    int Words;  // a section
    int Pool;   // of the words drawn
    int CheckpointWords;
    int64_t WorkBound;
    bool AllFull;
  };
  const Case kCases[] = {
      {"mixed words", 5, 3000, 9000, 400, 0, false},
      {"overflow into VORNE2.USR", 4, 12000, 60000, 0, 0, false},
      {"work bound", 5, 2000, 6000, 0, 15000, false},
      {"all nine full", 3, 500, 2000, 0, 0, true},
  };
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
    std::vector<testing::OldSection> sections;
    for (int s = 0; s < c.Sections; ++s) {
      std::vector<std::string> words;
      for (int i = 0; i < c.Words; ++i)
        words.push_back(pool[rng() % pool.size()]);
      sections.push_back(testing::OldWordSection(words));
    }
    const std::string old = testing::OldDictionaryBytes(sections);
    const std::string main = ImageWithWords(main_words, 0);
    struct Outcome {
      int Code;
      std::string Text;
      std::map<std::string, std::string> Files;
    } outcomes[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      MemEnv env;
      env.SetContents("VORNE.DCT", main);
      env.SetContents("OLD.DIC", old);
      if (c.AllFull) {
        for (int n = 1; n <= 9; ++n) {
          env.SetContents("VORNE" + std::to_string(n) + ".USR",
                          testing::FullUserDictionary());
        }
      }
      StringConsole console;
      UpdateOptions options;
      options.CheckpointWords = c.CheckpointWords;
      options.OldWalkWorkBound = c.WorkBound;
      options.WalkAhead = ahead == 1;
      Outcome& o = outcomes[ahead];
      o.Code = RunUpdate({"OLD.DIC", "VORNE.DCT"}, &env, &console, options);
      o.Text = console.Text();
      for (const std::string& name : env.FileNames()) {
        ASSERT_TRUE(env.GetContents(name, &o.Files[name]));
      }
    }
    EXPECT_EQ(outcomes[1].Code, outcomes[0].Code);
    EXPECT_EQ(outcomes[1].Text, outcomes[0].Text);
    EXPECT_EQ(outcomes[1].Files, outcomes[0].Files);
    if (c.Sections * c.Words > 30000) {
      EXPECT_EQ(outcomes[0].Files.count("VORNE2.USR"), 1u);
    }
    if (c.WorkBound != 0) {
      EXPECT_NE(
          outcomes[0].Text.find("the walk stopped after 15000 node reads"),
          std::string::npos);
    }
  }
}

}  // namespace
}  // namespace lxv
