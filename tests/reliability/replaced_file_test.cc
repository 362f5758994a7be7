// A user dictionary that another program replaces, rewrites or links away
// while a program of the kit holds it: the real `lxvdict pipe` and `update`
// on real files, the change made between two added words or, by a second
// process, at a random moment of a run. No word of the file as it now is
// and no word of the session is lost, nothing but the user dictionaries is
// written, and a word that could not be stored is said and ends the program
// with a failure.
//
// CI makes 8 swaps during runs of update; LXV_SWAP_ROUNDS sets more.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/rig.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/program.h"
#include "tests/support/pty.h"
#include "tests/support/random_word.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

constexpr uid_t kOtherUser = 23456;

// The words of a user dictionary as the independent reader finds them; the
// test fails when the file is not well formed.
std::set<std::string> WordsIn(const std::string& path) {
  std::string bytes;
  if (!testing::ReadFileBytes(path, &bytes)) return {};
  std::vector<std::string> words;
  EXPECT_EQ(testing::ReadUserWords(bytes, &words), "") << path;
  return std::set<std::string>(words.begin(), words.end());
}

bool Includes(const std::set<std::string>& all,
              const std::set<std::string>& part) {
  for (const std::string& w : part) {
    if (!all.count(w)) {
      ADD_FAILURE() << "missing " << w;
      return false;
    }
  }
  return true;
}

std::set<std::string> RandomWords(int n, uint32_t seed,
                                  const std::set<std::string>& apart_from) {
  std::mt19937 rng(seed);
  std::set<std::string> words;
  while (static_cast<int>(words.size()) < n) {
    std::string w = testing::RandomWord(&rng, 6, 10);
    if (!apart_from.count(w)) words.insert(w);
  }
  return words;
}

std::string Dictionary(const std::set<std::string>& words) {
  return testing::ImageWithWords(
      std::vector<std::string>(words.begin(), words.end()));
}

// ---- lxvdict pipe, the change made between two words ---------------------

class PipeSwapTest : public ::testing::Test {
 protected:
  PipeSwapTest() {
    WriteFileBytes(dir_.File("main.txt"), "the\nhello\nworld\n");
    testing::ProgramOptions options;
    options.WorkingDirectory = dir_.path();
    EXPECT_EQ(testing::RunProgram(testing::ProgramPath("lxvdict"),
                                  {"build", "main.txt", "VORNE.DCT"}, options)
                  .ExitCode,
              0);
    first_ = {"FIRSTA", "FIRSTB"};
    other_ = RandomWords(218, 5, {});
    other_.insert({"QQZZYX", "XYZZYQ"});
    WriteFileBytes(dir_.File("VORNE1.USR"), Dictionary(first_));
    WriteFileBytes(dir_.File("OTHER.USR"), Dictionary(other_));
  }

  // Adds a word and waits until the pipe has taken it: the answer to the
  // text line after it comes only once the word is saved.
  static bool Add(testing::Session* session, const std::string& word) {
    session->Send("*" + word + "\n^hello\n");
    return session->WaitFor("*\n\n");
  }

  std::string File(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_;
  std::set<std::string> first_;  // VORNE1.USR at the start
  std::set<std::string> other_;  // the file another program puts there
};

TEST_F(PipeSwapTest, TheSessionsWordsGoIntoWhatTheFileNowHolds) {
  const bool root = geteuid() == 0;
  struct Case {
    const char* Name;
    std::function<void()> Change;
    // VORNE1.USR afterwards: other_'s words and the two words added after
    // the change; else what it holds is left alone.
    bool Merged;
    std::string Target;  // the file that receives the words
  };
  const std::vector<Case> cases = {
      {"another file renamed over it",
       [&] {
         ASSERT_EQ(
             rename(File("OTHER.USR").c_str(), File("VORNE1.USR").c_str()), 0);
       },
       true, "VORNE1.USR"},
      {"rewritten in place by another program",
       [&] { WriteFileBytes(File("VORNE1.USR"), Dictionary(other_)); }, true,
       "VORNE1.USR"},
      {"moved away, a link to another dictionary in its place",
       [&] {
         ASSERT_EQ(rename(File("VORNE1.USR").c_str(), File("BAK.USR").c_str()),
                   0);
         ASSERT_EQ(symlink("OTHER.USR", File("VORNE1.USR").c_str()), 0);
       },
       true, "OTHER.USR"},
      // The attack of a user who owns the directory: a link to a file of
      // the runner's that is no dictionary. The link is one the kernel
      // would follow, the file it leads to is not written.
      {"moved away, a link to a file that is no dictionary",
       [&] {
         WriteFileBytes(File("PRECIOUS"), std::string(300, 'p'));
         ASSERT_EQ(rename(File("VORNE1.USR").c_str(), File("BAK.USR").c_str()),
                   0);
         ASSERT_EQ(symlink("PRECIOUS", File("VORNE1.USR").c_str()), 0);
         if (root) {
           ASSERT_EQ(lchown(File("VORNE1.USR").c_str(), kOtherUser, 0), 0);
           ASSERT_EQ(chown(dir_.path().c_str(), kOtherUser, 0), 0);
         }
       },
       false, "PRECIOUS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* name :
         {"VORNE1.USR", "VORNE2.USR", "BAK.USR", "PRECIOUS"}) {
      unlink(File(name).c_str());
    }
    ASSERT_EQ(chown(dir_.path().c_str(), geteuid(), getegid()), 0);
    WriteFileBytes(File("VORNE1.USR"), Dictionary(first_));
    WriteFileBytes(File("OTHER.USR"), Dictionary(other_));
    const std::string precious_before = std::string(300, 'p');

    testing::SessionOptions options;
    options.Terminal = false;
    options.WorkingDirectory = dir_.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    testing::Session session(testing::ProgramPath("lxvdict"),
                             {"pipe", "-d", "VORNE.DCT"}, options);
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(Add(&session, "BEFORE"));
    c.Change();
    ASSERT_TRUE(Add(&session, "AFTERONE"));
    ASSERT_TRUE(Add(&session, "AFTERTWO"));
    session.CloseInput();
    const int code = session.Wait();
    const std::string said = session.ScreenText();
    if (c.Merged) {
      EXPECT_EQ(code, 0) << Escape(said);
      std::set<std::string> want = other_;
      want.insert({"AFTERONE", "AFTERTWO"});
      EXPECT_TRUE(Includes(WordsIn(File(c.Target)), want)) << Escape(said);
      // Read again before the next store, as every store looks at the
      // files again: nothing to say (another editor's save is the usual
      // change).
      EXPECT_EQ(said.find("lxvdict:"), std::string::npos) << Escape(said);
    } else {
      // What the name holds now is no dictionary: searched as a damaged
      // one, never written, and the words go to the next number.
      EXPECT_EQ(code, 0) << Escape(said);
      EXPECT_EQ(ReadFileOrDie(File(c.Target)), precious_before);
      EXPECT_NE(said.find("lxvdict: warning: VORNE1.USR is damaged"),
                std::string::npos)
          << Escape(said);
      EXPECT_TRUE(
          Includes(WordsIn(File("VORNE2.USR")), {"AFTERONE", "AFTERTWO"}));
    }
    // The words stored before the change are where they were saved.
    if (testing::FileExists(File("BAK.USR"))) {
      EXPECT_TRUE(Includes(WordsIn(File("BAK.USR")), {"BEFORE"}));
    }
    for (const std::string& name : testing::ListDirectory(dir_.path())) {
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    }
  }
}

// ---- update, the file swapped at a random moment of its run -----------------

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

TEST(UpdateSwapTest, AFileSwappedDuringARunLosesNoWord) {
  const int rounds = EnvNumber("LXV_SWAP_ROUNDS", 8);
  // VORNE1.USR with room for every word of the run, saved every 50 words.
  const testing::Scenario s = testing::MakeScenario(4000, 60000, 41);
  std::set<std::string> known(s.Order.begin(), s.Order.end());
  known.insert(s.InitialWords.begin(), s.InitialWords.end());
  const std::set<std::string> other = RandomWords(300, 43, known);
  const std::string update = testing::ProgramPath("update_checkpointed");

  auto prepare = [&](const testing::TempDir& dir) {
    WriteFileBytes(dir.File("VORNE.DCT"), s.Main);
    WriteFileBytes(dir.File("OLD.DIC"), s.Old);
    WriteFileBytes(dir.File("VORNE1.USR"), s.FirstUser);
    WriteFileBytes(dir.File("INCOMING"), Dictionary(other));
  };
  auto args = [](const testing::TempDir& dir) {
    return std::vector<std::string>{"50", dir.File("OLD.DIC"),
                                    dir.File("VORNE.DCT")};
  };
  // The length of an undisturbed run.
  int64_t run_us = 0;
  for (int i = 0; i < 3; ++i) {
    testing::TempDir dir;
    prepare(dir);
    const auto start = std::chrono::steady_clock::now();
    testing::Process p(update, args(dir), dir.File("out"));
    ASSERT_TRUE(p.Wait(120000));
    ASSERT_EQ(p.ExitCode(), 0) << ReadFileOrDie(dir.File("out"));
    run_us = std::max<int64_t>(
        run_us, std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count());
  }

  std::mt19937 rng(47);
  int during = 0;  // swaps between two saves of the run
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    testing::TempDir dir;
    prepare(dir);
    const int64_t delay_us =
        static_cast<int64_t>(rng() % static_cast<uint32_t>(run_us + 1));
    testing::Process run(update, args(dir), dir.File("out"));
    // A second process swaps the files, as a sync tool would.
    const std::string a = dir.File("VORNE1.USR");
    const std::string b = dir.File("INCOMING");
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
      timespec pause{static_cast<time_t>(delay_us / 1000000),
                     static_cast<long>(delay_us % 1000000) * 1000};
      nanosleep(&pause, nullptr);
      _exit(renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(),
                      RENAME_EXCHANGE) == 0
                ? 0
                : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(swapper, &status, 0), swapper);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(run.Wait(120000));
    const std::string out = ReadFileOrDie(dir.File("out"));
    EXPECT_EQ(run.ExitCode(), 0) << Escape(out);

    // VORNE1.USR holds every word of the file swapped in; the run's words
    // and those of the first VORNE1.USR are all in it or in the file that
    // was swapped out.
    const std::set<std::string> now = WordsIn(a);
    const std::set<std::string> out_file = WordsIn(b);
    EXPECT_TRUE(Includes(now, other));
    std::set<std::string> both = now;
    both.insert(out_file.begin(), out_file.end());
    EXPECT_TRUE(Includes(both, known));
    // A swap during the run leaves words of the run in both files: the
    // save after it stored its words into the file swapped in.
    bool in_out = false, in_now = false;
    for (const std::string& w : s.Order) {
      in_out = in_out || out_file.count(w) > 0;
      in_now = in_now || now.count(w) > 0;
    }
    if (in_out && in_now) ++during;
    EXPECT_EQ(testing::ListDirectory(dir.path()),
              (std::vector<std::string>{"INCOMING", "OLD.DIC", "VORNE.DCT",
                                        "VORNE1.USR", "out"}));
  }
  std::printf(
      "[ figures ] %d swaps within a run of %lld us: %d between two of its "
      "saves, the later one storing into the file swapped in\n",
      rounds, static_cast<long long>(run_us), during);
}

}  // namespace
}  // namespace lxv
