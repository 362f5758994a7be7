// Two real `update` runs started at once on the same directory. One of them
// may be refused with the message that another run is adding words; it is
// then run again. In the end the user dictionaries are sound and hold every
// word of both runs, each once. And two editors' pipes adding words in turn
// while `update` runs beside them: update waits for the moment of a store,
// the pipes for the run, and every word of the three is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/pty.h"
#include "tests/support/random_word.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

// The user dictionaries of dir are sound, as the independent reader finds
// them, and hold the scenario's first words and want, each once.
void ExpectEveryWordOnce(const testing::TempDir& dir,
                         const testing::Scenario& s,
                         const std::set<std::string>& want) {
  std::set<std::string> added;
  size_t duplicates = 0;
  ASSERT_EQ(testing::ReadAddedWords(testing::UserFilesIn(dir.path()),
                                    testing::ScenarioUserFiles(s), &added,
                                    &duplicates),
            "");
  EXPECT_EQ(duplicates, 0u);
  EXPECT_TRUE(added == want)
      << added.size() << " words stored, want " << want.size();
}

TEST(ConcurrentTest, TwoRunsAtOnceOnOneDirectory) {
  const char* rounds_env = std::getenv("LXV_CONCURRENT_ROUNDS");
  const int rounds = rounds_env != nullptr ? std::atoi(rounds_env) : 6;
  const testing::Scenario s = testing::MakeScenario(6000, 2000, 31);
  const std::vector<std::string> a(s.Order.begin(),
                                   s.Order.begin() + s.Order.size() / 2);
  const std::vector<std::string> b(s.Order.begin() + s.Order.size() / 2,
                                   s.Order.end());
  const std::string old_a =
      testing::OldDictionaryBytes({testing::OldWordSection(a)});
  const std::string old_b =
      testing::OldDictionaryBytes({testing::OldWordSection(b)});
  const std::string update = testing::ProgramPath("update");
  const std::string busy = "Another UPDATE is adding words";

  int refused = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Odd rounds: both runs carry the same words.
    const bool same = round % 2 == 1;
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("VORNE.DCT"), s.Main);
    testing::WriteFileBytes(dir.File("VORNE1.USR"), s.FirstUser);
    testing::WriteFileBytes(dir.File("A.DIC"), old_a);
    testing::WriteFileBytes(dir.File("B.DIC"), same ? old_a : old_b);
    const std::string names[2] = {"A.DIC", "B.DIC"};
    std::unique_ptr<testing::Process> runs[2];
    for (int i = 0; i < 2; ++i) {
      runs[i] = std::make_unique<testing::Process>(
          update,
          std::vector<std::string>{dir.File(names[i]), dir.File("VORNE.DCT")},
          dir.File("out" + std::to_string(i)));
    }
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(runs[i]->Wait(300000)) << "run " << i << " hangs";
    }
    for (int i = 0; i < 2; ++i) {
      const std::string out =
          testing::ReadFileOrDie(dir.File("out" + std::to_string(i)));
      if (runs[i]->ExitCode() == 0) continue;
      // Refused: the other run held the directory. Run it again now.
      EXPECT_EQ(runs[i]->ExitCode(), 10) << out;
      EXPECT_NE(out.find(busy), std::string::npos) << out;
      ++refused;
      testing::ProgramResult again = testing::RunProgram(
          update, {dir.File(names[i]), dir.File("VORNE.DCT")});
      EXPECT_EQ(again.ExitCode, 0) << again.Output;
    }
    std::set<std::string> want(a.begin(), a.end());
    if (!same) want.insert(b.begin(), b.end());
    ExpectEveryWordOnce(dir, s, want);
  }
  std::printf(
      "[ figures ] %d rounds of two runs at once: %d runs refused "
      "with the busy message and run again\n",
      rounds, refused);
}

// A run of update that holds the directory longer than any store: another
// update, and an editor's pipe, name it. The holder is a copy of flock(1)
// named update, holding the lock as a long run would.
TEST(ConcurrentTest, ARunOfUpdateHoldingTheDirectoryIsNamed) {
  const char* flock_program = "/usr/bin/flock";
  if (access(flock_program, X_OK) != 0) GTEST_SKIP() << "needs flock(1)";
  testing::TempDir dir;
  const testing::Scenario s = testing::MakeScenario(10, 2000, 3);
  testing::WriteFileBytes(dir.File("VORNE.DCT"), s.Main);
  testing::WriteFileBytes(dir.File("OLD.DIC"), s.Old);
  ASSERT_EQ(mkdir(dir.File("bin").c_str(), 0755), 0);
  testing::WriteFileBytes(dir.File("bin/update"),
                          testing::ReadFileOrDie(flock_program));
  ASSERT_EQ(chmod(dir.File("bin/update").c_str(), 0755), 0);
  testing::Process holder(dir.File("bin/update"), {dir.path(), "sleep", "60"},
                          dir.File("holder"));
  // Until flock(1) holds the lock.
  const int fd = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  int tries = 0;
  while (flock(fd, LOCK_EX | LOCK_NB) == 0 && ++tries < 1000) {
    flock(fd, LOCK_UN);
    usleep(10000);
  }
  close(fd);
  ASSERT_LT(tries, 1000);
  testing::ProgramResult r =
      testing::RunProgram(testing::ProgramPath("update"),
                          {dir.File("OLD.DIC"), dir.File("VORNE.DCT")});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_NE(
      r.Output.find("Another UPDATE is adding words to the user "
                    "dictionaries in " +
                    dir.path() + "/; run UPDATE again when it has finished.\n"),
      std::string::npos)
      << r.Output;
  testing::ProgramOptions options;
  options.Input = "*xyzzy\n";
  options.WorkingDirectory = dir.path();
  r = testing::RunProgram(testing::ProgramPath("lxvdict"),
                          {"-a", "-d", "VORNE.DCT"}, options);
  EXPECT_EQ(r.ExitCode, 1);
  if (access("/proc/locks", R_OK) == 0) {
    EXPECT_NE(
        r.Errors.find("\"xyzzy\" is not stored yet: the user dictionaries "
                      "in . are held by update (process " +
                      std::to_string(holder.pid()) + ")"),
        std::string::npos)
        << r.Errors;
  }
  holder.Kill();
}

TEST(ConcurrentTest, TwoEditorsAndAnUpdateOnOneDirectory) {
  const char* rounds_env = std::getenv("LXV_CONCURRENT_ROUNDS");
  const int rounds = rounds_env != nullptr ? std::atoi(rounds_env) : 4;
  const testing::Scenario s = testing::MakeScenario(3000, 2000, 37);
  const std::string update = testing::ProgramPath("update");
  std::mt19937 rng(53);
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TempDir dir;
    testing::WriteFileBytes(dir.File("VORNE.DCT"), s.Main);
    testing::WriteFileBytes(dir.File("VORNE1.USR"), s.FirstUser);
    testing::WriteFileBytes(dir.File("OLD.DIC"), s.Old);
    testing::SessionOptions options;
    options.Terminal = false;
    options.WorkingDirectory = dir.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    std::unique_ptr<testing::Session> editors[2];
    for (auto& editor : editors) {
      editor = std::make_unique<testing::Session>(
          testing::ProgramPath("lxvdict"),
          std::vector<std::string>{"-a", "-d", "VORNE.DCT"}, options);
      ASSERT_TRUE(editor->Started());
    }
    std::set<std::string> want(s.Order.begin(), s.Order.end());
    // A word, then the word checked: its answer comes once it is stored
    // (or waits for the lock, accepted).
    auto add = [&](int editor) {
      const std::string word = "QX" + testing::RandomWord(&rng, 8, 10);
      want.insert(word);
      editors[editor]->Send("*" + word + "\n^" + word + "\n");
      ASSERT_TRUE(editors[editor]->WaitFor("*\n\n"));
    };
    for (int k = 0; k < 4; ++k) add(k % 2);
    // update starts while both editors are open, each having stored words.
    testing::Process run(update, {dir.File("OLD.DIC"), dir.File("VORNE.DCT")},
                         dir.File("out"));
    for (int k = 0; k < 20; ++k) add(k % 2);
    ASSERT_TRUE(run.Wait(300000));
    EXPECT_EQ(run.ExitCode(), 0) << testing::ReadFileOrDie(dir.File("out"));
    for (int k = 0; k < 4; ++k) add(k % 2);
    for (auto& editor : editors) {
      editor->CloseInput();
      EXPECT_EQ(editor->Wait(), 0) << testing::Escape(editor->ScreenText());
    }
    ExpectEveryWordOnce(dir, s, want);
  }
}

}  // namespace
}  // namespace lxv
