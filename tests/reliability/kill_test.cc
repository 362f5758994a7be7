// The real `update`, killed with SIGKILL at random moments of a long run.
// After each kill the user dictionaries are sound and hold the words they
// held plus a prefix of the run's words, and a second run ends with exactly
// the files of a run that was never killed.
//
// CI kills 12 runs of 4000 words; LXV_KILL_POINTS and LXV_KILL_WORDS set a
// longer campaign (tests/reliability/campaign.sh: 200 kills, 30000 words).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "tests/reliability/rig.h"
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

std::vector<std::string> Args(const std::string& dir) {
  return {dir + "/OLD.DIC", dir + "/VORNE.DCT"};
}

TEST(KillTest, KilledAtRandomMomentsThenRunAgain) {
  const int kills = EnvNumber("LXV_KILL_POINTS", 12);
  const int words = EnvNumber("LXV_KILL_WORDS", 4000);
  // VORNE1.USR has room for about a tenth of the words.
  const testing::Scenario scenario =
      testing::MakeScenario(words, words / 2, 23);
  const std::string update = testing::ProgramPath("update");

  testing::TempDir clean;
  WriteScenario(scenario, clean.path());
  auto start = std::chrono::steady_clock::now();
  testing::Process first(update, Args(clean.path()), clean.File("out"));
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
  // Delays over the whole run and a little beyond it.
  std::uniform_int_distribution<int64_t> delay(0, run_us + run_us / 10);
  int killed = 0, finished = 0;
  std::map<size_t, int> stored_at_kill;
  std::vector<std::string> problems;
  // Kills that land after the run's end do not count; at most three tries
  // per kill wanted.
  int k = 0;
  for (; killed < kills && k < 3 * kills; ++k) {
    testing::TempDir dir;
    WriteScenario(scenario, dir.path());
    const int64_t wait_us = delay(rng);
    testing::Process run(update, Args(dir.path()), dir.File("out"));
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

    testing::Process again(update, Args(dir.path()), dir.File("out"));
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
  }
  std::string spread;
  for (const auto& [tenth, n] : stored_at_kill) {
    spread += " " + std::to_string(tenth * 10) + "%:" + std::to_string(n);
  }
  std::printf(
      "[ figures ] %d words, a run of %lld us; %d tries: %d killed, %d had "
      "finished; words stored at the kill, by tenth of the run:%s; %zu "
      "problems\n",
      words, static_cast<long long>(run_us), k, killed, finished,
      spread.c_str(), problems.size());
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 15; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
  EXPECT_EQ(killed, kills);
}

}  // namespace
}  // namespace lxv
