// The updater run in-process over an in-memory file system: a read-only old
// dictionary, a stop request, and runs that die or lose power at chosen
// file operations and are then run again.
#include <random>

#include "platform/fault_env.h"
#include "platform/string_console.h"
#include "tests/dictionary/fixture.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/temp_dir.h"
#include "update/updater.h"

namespace lxv {
namespace {

using testing::ImageWithWords;

std::vector<std::string> RandomWords(int count, int seed, int min_length = 3,
                                     int max_length = 8) {
  std::mt19937 rng(seed);
  std::set<std::string> seen;
  std::vector<std::string> words;
  while (static_cast<int>(words.size()) < count) {
    std::string w;
    int length = min_length + rng() % (max_length - min_length + 1);
    for (int i = 0; i < length; ++i) w.push_back('A' + rng() % 26);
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

  std::map<std::string, std::string> UserFiles(MemEnv* env) {
    std::map<std::string, std::string> files;
    for (const std::string& name : env->FileNames()) {
      // VORNE1.USR to VORNE9.USR; not the temporary files of saves.
      if (name.size() == 10 && name.rfind("VORNE", 0) == 0 &&
          name != "VORNE.DCT") {
        env->GetContents(name, &files[name]);
      }
    }
    return files;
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

// A run stopped dead at file operation N, with or without losing what was
// not synced, leaves sound files with a prefix of the words; a second run
// then ends with exactly the files of a run that was never disturbed.
TEST_F(UpdateInProcessTest, DeathAtAnyOperationThenRunAgain) {
  // Enough words to fill VORNE1.USR and go on into VORNE2.USR.
  std::vector<std::string> words = RandomWords(12000, 5, 8, 12);
  MemEnv clean;
  SetUpFiles(&clean, words);
  ASSERT_EQ(Run(&clean, nullptr, 1500), 0);
  std::map<std::string, std::string> expected = UserFiles(&clean);
  ASSERT_EQ(expected.size(), 2u);

  // Count the operations of an undisturbed run.
  MemEnv counting;
  SetUpFiles(&counting, words);
  FaultEnv counter(&counting);
  ASSERT_EQ(Run(&counter, nullptr, 1500), 0);
  const int64_t operations = counter.OperationCount();
  ASSERT_GT(operations, 20);

  for (int64_t at = 1; at <= operations; at += 1 + operations / 16) {
    for (bool power_loss : {false, true}) {
      SCOPED_TRACE("operation " + std::to_string(at) +
                   (power_loss ? " with power loss" : ""));
      MemEnv env;
      SetUpFiles(&env, words);
      FaultEnv faults(&env);
      faults.SetFault(FaultKind::kDie, at);
      Run(&faults, nullptr, 1500);
      if (power_loss) env.DropUnsyncedData();
      // What survived is sound.
      for (const auto& [name, bytes] : UserFiles(&env)) {
        std::vector<uint8_t> image(bytes.begin(), bytes.end());
        EXPECT_TRUE(CheckUserDictionaryImage(image).ok()) << name;
      }
      std::string out;
      ASSERT_EQ(Run(&env, &out, 1500), 0) << out;
      std::map<std::string, std::string> files = UserFiles(&env);
      ASSERT_EQ(files.size(), expected.size());
      for (const auto& [name, bytes] : expected) {
        EXPECT_TRUE(files[name] == bytes) << name;
      }
    }
  }
}

// With all nine files full, the answer "no room" holds while no file
// changes: the files are not tried again for every word.
TEST_F(UpdateInProcessTest, AllNineFullIsFoundOnce) {
  const std::string full = testing::FullUserDictionary();
  auto operations = [&](int words) {
    MemEnv env;
    env.SetContents("VORNE.DCT", ImageWithWords({}));
    for (int n = 1; n <= 9; ++n) {
      env.SetContents("VORNE" + std::to_string(n) + ".USR", full);
    }
    env.SetContents("OLD.DIC",
                    testing::OldDictionaryBytes({testing::OldWordSection(
                        RandomWords(words, 7, 12, 12))}));
    FaultEnv counter(&env);
    std::string out;
    EXPECT_EQ(Run(&counter, &out), kFailureExitCode);
    EXPECT_NE(out.find(std::to_string(words) +
                       " words were not stored: "
                       "VORNE1.USR to VORNE9.USR are all full."),
              std::string::npos)
        << out;
    return counter.OperationCount();
  };
  EXPECT_EQ(operations(10), operations(300));
}

// The walk of the old dictionary stops at its work bound with a line of its
// own; what was read until then is moved.
TEST_F(UpdateInProcessTest, WorkBoundHasItsOwnLine) {
  MemEnv env;
  env.SetContents("VORNE.DCT", ImageWithWords({}));
  // AB to ZZ as two shared lists: the first 26 reads reach AA to AZ.
  env.SetContents("OLD.DIC",
                  testing::OldDictionaryBytes({testing::OldSharedListSection(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 2)}));
  StringConsole console;
  UpdateOptions options;
  options.OldWalkWorkBound = 27;
  EXPECT_EQ(RunUpdate({"OLD.DIC", "VORNE.DCT"}, &env, &console, options),
            kFailureExitCode);
  std::string counter;
  for (int n = 1; n <= 26; ++n) {
    const std::string digits = std::to_string(n);
    counter += digits + std::string(digits.size(), '\b');
  }
  EXPECT_EQ(console.Text(),
            "\nDictionary Updater v1.0\nCarries user-added words into the "
            "Lexivore 3.0 dictionaries.\n\nMoving words: " +
                counter +
                "\nThe old dictionary leads to more words than any real "
                "dictionary holds: the walk stopped after 27 node reads, and "
                "only the words read until then were moved.\n\n");

  // One more read finishes the list of A.
  options.OldWalkWorkBound = 28;
  env.Remove("VORNE1.USR");
  console.Clear();
  EXPECT_EQ(RunUpdate({"OLD.DIC", "VORNE.DCT"}, &env, &console, options),
            kFailureExitCode);
  EXPECT_NE(console.Text().find("after 28 node reads"), std::string::npos);
}

}  // namespace
}  // namespace lxv
