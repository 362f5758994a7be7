// Faults injected at every file operation of an `update` run, in turn: the
// Nth operation fails (once, or from then on), falls short (once, or from
// then on), or the program dies there (with or without losing every write
// that was not synced). After each run: the user dictionaries are sound and
// hold the words they held plus a prefix of the run's words, a run that did
// not finish said why, and a second, undisturbed run ends with exactly the
// files of a run that was never disturbed.
//
// CI takes every 5th operation; LXV_FULL_SWEEP=1 takes every one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/string_console.h"
#include "platform/fault_env.h"
#include "tests/reliability/rig.h"
#include "tests/support/temp_dir.h"
#include "update/updater.h"

namespace lxv {
namespace {

using testing::CheckUserFiles;
using testing::Scenario;
using testing::UserFiles;

constexpr int kCheckpointWords = 16;

const Scenario& SweepScenario() {
  // About 300 words: some 150 fill VORNE1.USR, the rest go to VORNE2.USR.
  static const Scenario* scenario =
      new Scenario(testing::MakeScenario(300, 800, 7));
  return *scenario;
}

int RunOnce(Env* env, std::string* output) {
  StringConsole console;
  UpdateOptions options;
  options.CheckpointWords = kCheckpointWords;
  int code = RunUpdate({"OLD.DIC", "VORNE.DCT"}, env, &console, options);
  *output = console.Text();
  return code;
}

struct Mode {
  const char* Name;
  FaultKind Kind;
  bool Persistent;
  bool PowerLoss;
};

const Mode kModes[] = {
    {"FailOnce", FaultKind::kFail, false, false},
    {"FailFromThenOn", FaultKind::kFail, true, false},
    {"ShortOnce", FaultKind::kShort, false, false},
    {"ShortFromThenOn", FaultKind::kShort, true, false},
    {"Die", FaultKind::kDie, false, false},
    {"DieWithPowerLoss", FaultKind::kDie, false, true},
};

class FaultSweepTest : public ::testing::TestWithParam<Mode> {};

TEST_P(FaultSweepTest, EveryOperation) {
  const Mode mode = GetParam();
  const Scenario& scenario = SweepScenario();

  MemEnv clean;
  testing::InstallScenario(scenario, &clean);
  FaultEnv counter(&clean);
  std::string out;
  ASSERT_EQ(RunOnce(&counter, &out), 0) << out;
  const std::map<std::string, std::string> expected = UserFiles(clean);
  ASSERT_EQ(expected.size(), 2u) << "the run should reach VORNE2.USR";
  size_t all = 0;
  ASSERT_EQ(CheckUserFiles(expected, scenario, &all), "");
  ASSERT_EQ(all, scenario.Order.size());
  const int64_t operations = counter.OperationCount();

  const char* full = std::getenv("LXV_FULL_SWEEP");
  const int64_t step = full != nullptr && *full == '1' ? 1 : 5;
  const std::regex not_stored("([0-9]+) words? (was|were) not stored: ");
  int64_t points = 0, fired = 0, unfinished = 0;
  std::vector<std::string> problems;
  for (int64_t at = 1; at <= operations; at += step) {
    MemEnv env;
    testing::InstallScenario(scenario, &env);
    FaultEnv faults(&env);
    faults.SetFault(mode.Kind, at, mode.Persistent);
    int code = RunOnce(&faults, &out);
    ++points;
    if (!faults.FaultHappened()) continue;
    ++fired;
    if (mode.PowerLoss) env.DropUnsyncedData();
    const std::string where = "operation " + std::to_string(at) + ": ";

    std::map<std::string, std::string> files = UserFiles(env);
    size_t stored = 0;
    std::string problem = CheckUserFiles(files, scenario, &stored);
    if (!problem.empty()) problems.push_back(where + problem);
    if (code == 0) {
      if (files != expected) {
        problems.push_back(where + "exit code 0 but " +
                           testing::DescribeDifference(files, expected));
      }
    } else {
      ++unfinished;
      if (!faults.Died() && !testing::SaysWhatFailed(out)) {
        problems.push_back(where + "exit code " + std::to_string(code) +
                           " without a reason: " + testing::Escape(out));
      }
      // The words said not to be stored cover every word missing. They may
      // be more: when making a rename durable fails, the new file is there
      // but may not survive a power loss, and counts as not stored.
      std::smatch m;
      if (!faults.Died() && std::regex_search(out, m, not_stored) &&
          out.find("old dictionary is damaged") == std::string::npos &&
          stored + std::stoul(m[1]) < scenario.Order.size()) {
        problems.push_back(
            where + "says " + m[1].str() + " words were not stored, but " +
            std::to_string(scenario.Order.size() - stored) + " are missing");
      }
    }

    int again = RunOnce(&env, &out);
    std::map<std::string, std::string> after = UserFiles(env);
    if (again != 0 || after != expected) {
      problems.push_back(
          where + "the second run ended with " + std::to_string(again) + ": " +
          testing::DescribeDifference(after, expected) + testing::Escape(out));
    }
  }
  std::printf(
      "[ figures ] %s: %lld operations in the run, %lld points tried, %lld "
      "faults fired, %lld runs did not finish, %zu problems\n",
      mode.Name, static_cast<long long>(operations),
      static_cast<long long>(points), static_cast<long long>(fired),
      static_cast<long long>(unfinished), problems.size());
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 15; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSweepTest, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace lxv
