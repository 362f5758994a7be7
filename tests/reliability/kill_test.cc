// The real `update`, killed with SIGKILL at random moments of a long run.
// After each kill the user dictionaries are sound and hold the words they
// held plus a prefix of the run's words, and a second run ends with exactly
// the files of a run that was never killed, the temporary files of the
// saves a kill cut short removed.
//
// Two programs are killed: `update` as shipped, which saves a user
// dictionary when the next numbered file is needed and at the end, and the
// same program saving every 50 words, so that kills land between many
// saves. CI kills 12 runs of 4000 words of each; LXV_KILL_POINTS and
// LXV_KILL_WORDS set a longer campaign (tests/reliability/campaign.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

void WriteScenario(const testing::Scenario& s, const std::string& dir) {
  testing::WriteFileBytes(dir + "/VORNE.DCT", s.Main);
  testing::WriteFileBytes(dir + "/OLD.DIC", s.Old);
  testing::WriteFileBytes(dir + "/VORNE1.USR", s.FirstUser);
}

struct KilledProgram {
  const char* Name;
  const char* Program;
  const char* CheckpointWords;  // null for the shipped program
};

std::vector<std::string> Args(const KilledProgram& p, const std::string& dir) {
  std::vector<std::string> args;
  if (p.CheckpointWords != nullptr) args.push_back(p.CheckpointWords);
  args.push_back(dir + "/OLD.DIC");
  args.push_back(dir + "/VORNE.DCT");
  return args;
}

class KillTest : public ::testing::TestWithParam<KilledProgram> {};

TEST_P(KillTest, KilledAtRandomMomentsThenRunAgain) {
  const KilledProgram& p = GetParam();
  const int kills = EnvNumber("LXV_KILL_POINTS", 12);
  const int words = EnvNumber("LXV_KILL_WORDS", 4000);
  // VORNE1.USR has room for about a tenth of the words.
  const testing::Scenario scenario =
      testing::MakeScenario(words, words / 2, 23);
  const std::string update = testing::ProgramPath(p.Program);

  testing::TempDir clean;
  WriteScenario(scenario, clean.path());
  auto start = std::chrono::steady_clock::now();
  testing::Process first(update, Args(p, clean.path()), clean.File("out"));
  ASSERT_TRUE(first.Wait(300000));
  ASSERT_EQ(first.ExitCode(), 0) << testing::ReadFileOrDie(clean.File("out"));
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  const auto expected = testing::UserFilesIn(clean.path());
  ASSERT_GE(expected.size(), 2u);
  size_t all = 0;
  ASSERT_EQ(testing::CheckUserFiles(expected, scenario, &all), "");
  ASSERT_EQ(all, scenario.Order.size());

  std::mt19937 rng(EnvNumber("LXV_KILL_SEED", 1));
  // Delays over the whole run. A run that ends before its kill makes the
  // range shorter, so that a machine that runs faster than it did for the
  // first run still gets its kills.
  int64_t delay_bound = run_us;
  int killed = 0, finished = 0, left_temporaries = 0;
  std::map<size_t, int> stored_at_kill;
  std::vector<std::string> problems;
  // Kills that land after the run's end do not count; at most five tries
  // per kill wanted.
  int k = 0;
  for (; killed < kills && k < 5 * kills; ++k) {
    testing::TempDir dir;
    WriteScenario(scenario, dir.path());
    const int64_t wait_us =
        std::uniform_int_distribution<int64_t>(0, delay_bound)(rng);
    testing::Process run(update, Args(p, dir.path()), dir.File("out"));
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    run.Kill();
    if (!run.Wait(300000)) {
      problems.push_back("kill " + std::to_string(k) + ": no end");
      continue;
    }
    const std::string where = "kill " + std::to_string(k) + " after " +
                              std::to_string(wait_us) + " us: ";
    if (run.Signaled()) {
      ++killed;
    } else {
      ++finished;
      delay_bound = std::max<int64_t>(delay_bound * 3 / 4, 1000);
      if (run.ExitCode() != 0) {
        problems.push_back(where + "exit code " +
                           std::to_string(run.ExitCode()));
      }
    }
    size_t stored = 0;
    std::string problem = testing::CheckUserFiles(
        testing::UserFilesIn(dir.path()), scenario, &stored);
    if (!problem.empty()) problems.push_back(where + problem);
    ++stored_at_kill[stored * 10 / scenario.Order.size()];
    auto temporaries = [&] {
      int n = 0;
      for (const std::string& name : testing::ListDirectory(dir.path())) {
        n += name.ends_with(".tmp");
      }
      return n;
    };
    left_temporaries += temporaries() > 0;

    testing::Process again(update, Args(p, dir.path()), dir.File("out"));
    if (!again.Wait(300000) || again.ExitCode() != 0) {
      problems.push_back(where + "the second run failed: " +
                         testing::ReadFileOrDie(dir.File("out")));
      continue;
    }
    const auto files = testing::UserFilesIn(dir.path());
    if (files != expected) {
      problems.push_back(where + "after the second run " +
                         testing::DescribeDifference(files, expected));
    }
    if (temporaries() > 0) {
      problems.push_back(where + "the second run left a temporary file");
    }
  }
  std::string spread;
  for (const auto& [tenth, n] : stored_at_kill) {
    spread += " " + std::to_string(tenth * 10) + "%:" + std::to_string(n);
  }
  std::printf(
      "[ figures ] %s: %d words, a run of %lld us; %d tries: %d killed, %d "
      "had finished; words stored at the kill, by tenth of the run:%s; %d "
      "left a temporary file for the next run to remove; %zu problems\n",
      p.Name, words, static_cast<long long>(run_us), k, killed, finished,
      spread.c_str(), left_temporaries, problems.size());
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 15; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
  EXPECT_EQ(killed, kills);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, KillTest,
    ::testing::Values(KilledProgram{"Shipped", "update", nullptr},
                      KilledProgram{"SavingEvery50Words", "update_checkpointed",
                                    "50"}),
    [](const ::testing::TestParamInfo<KilledProgram>& info) {
      return std::string(info.param.Name);
    });

}  // namespace
}  // namespace lxv
