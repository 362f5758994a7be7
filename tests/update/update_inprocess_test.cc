// The updater run in-process over an in-memory file system: a read-only old
// dictionary and a stop request. Runs that die or lose power at each file
// operation are the fault sweep's (tests/reliability).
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

}  // namespace
}  // namespace lxv
