// Faults injected at every file operation of an `update` run, in turn: the
// Nth operation fails (once, or from then on), falls short (once, or from
// then on), or the program dies there (with no power loss, a power loss
// that drops everything not durable, or one that keeps a random part of it).
// The runs start from several states: VORNE1.USR nearly full, no VORNE1.USR
// yet, a temporary file left by a dead run, existing VORNE2.USR and
// VORNE3.USR, all nine files full, and the files of a run that was stopped
// half way; and with the dictionaries in the current directory or another.
//
// After each run: every user dictionary is well formed (as an independent
// reader sees it) and holds the words it held plus a prefix of the run's
// words; that prefix holds at least every word that had been made durable
// before the fault (the words of every checkpoint that had completed, and
// those of a full file once the next file exists); a run that did not
// finish said why; and a second, undisturbed run ends with exactly the files
// of a run that was never disturbed. Every point tried must see its fault.
//
// CI takes every 8th operation (fewer in long runs), each of the first 24
// and each of the last twelve; LXV_FULL_SWEEP=1 takes every one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "platform/fault_env.h"
#include "platform/string_console.h"
#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "update/updater.h"

namespace lxv {
namespace {

using testing::CheckUserFiles;
using testing::Scenario;

constexpr int kCheckpointWords = 16;

using Files = std::map<std::string, std::string>;

const Scenario& SweepScenario() {
  // About 300 words: some 150 fill VORNE1.USR, the rest go to VORNE2.USR.
  static const Scenario* scenario =
      new Scenario(testing::MakeScenario(300, 800, 7));
  return *scenario;
}

struct RunResult {
  int Code = 0;
  std::string Output;
};

RunResult RunOnce(Env* env, const std::string& dir, StringConsole* console,
                  const volatile std::sig_atomic_t* stop = nullptr) {
  UpdateOptions options;
  options.CheckpointWords = kCheckpointWords;
  options.StopRequested = stop;
  RunResult r;
  r.Code =
      RunUpdate({dir + "OLD.DIC", dir + "VORNE.DCT"}, env, console, options);
  r.Output = console->Text();
  return r;
}

RunResult RunOnce(Env* env, const std::string& dir) {
  StringConsole console;
  return RunOnce(env, dir, &console);
}

// The user dictionaries in dir, by their names without dir.
Files UserFilesIn(const MemEnv& env, const std::string& dir) {
  Files files;
  for (const auto& [name, bytes] : testing::UserFiles(env, dir)) {
    files[name.substr(dir.size())] = bytes;
  }
  return files;
}

void Install(const Files& files, const std::string& dir, MemEnv* env) {
  const Scenario& s = SweepScenario();
  env->SetContents(dir + "VORNE.DCT", s.Main);
  env->SetContents(dir + "OLD.DIC", s.Old);
  for (const auto& [name, bytes] : files) env->SetContents(dir + name, bytes);
}

// The last number the progress counter shows in out, or 0.
size_t CounterShown(const std::string& out) {
  size_t end = out.size();
  while (end > 0 && out[end - 1] == '\b') --end;
  size_t begin = end;
  while (begin > 0 && std::isdigit(static_cast<unsigned char>(out[begin - 1])))
    --begin;
  if (begin == end || out.find("Moving words: ") == std::string::npos) {
    return 0;
  }
  return std::stoul(out.substr(begin, end - begin));
}

// A state to start from: files beside the dictionaries (user dictionaries
// and others) and the words the run then has to store.
struct Start {
  Files Before;
  std::vector<std::string> Order;
};

Files FullFiles() {
  static const Files* files = [] {
    auto* f = new Files;
    const std::string full = testing::FullUserFile(5);
    for (char d = '1'; d <= '9'; ++d) {
      (*f)[std::string("VORNE") + d + ".USR"] = full;
    }
    return f;
  }();
  return *files;
}

// The files of a run stopped after some 200 words.
Files StoppedRunFiles() {
  MemEnv env;
  Install({{"VORNE1.USR", SweepScenario().FirstUser}}, "", &env);
  StringConsole console;
  volatile std::sig_atomic_t stop = 0;
  FaultEnv watch(&env);
  watch.SetOperationHandler([&](const std::string&) {
    if (CounterShown(console.Text()) >= 200) stop = 1;
  });
  EXPECT_EQ(RunOnce(&watch, "", &console, &stop).Code, kStoppedExitCode);
  return UserFilesIn(env, "");
}

enum class StartKind {
  kNearlyFull,
  kNoVorne1,
  kLeftoverTemp,
  kVorne2And3,
  kAllNineFull,
  kSecondRun
};

Start MakeStart(StartKind kind) {
  const Scenario& s = SweepScenario();
  Start start;
  start.Order = s.Order;
  switch (kind) {
    case StartKind::kNearlyFull:
      start.Before = {{"VORNE1.USR", s.FirstUser}};
      break;
    case StartKind::kNoVorne1:
      break;
    case StartKind::kLeftoverTemp:
      start.Before = {{"VORNE1.USR", s.FirstUser},
                      {"VORNE1.USR.tmp", "left by a run that died"}};
      break;
    case StartKind::kVorne2And3:
      // The newest, VORNE3.USR, receives words; then VORNE4.USR is made.
      start.Before = {{"VORNE1.USR", s.FirstUser},
                      {"VORNE2.USR", s.FirstUser},
                      {"VORNE3.USR", s.FirstUser}};
      break;
    case StartKind::kAllNineFull:
      start.Before = FullFiles();
      break;
    case StartKind::kSecondRun: {
      start.Before = StoppedRunFiles();
      std::set<std::string> held;
      size_t duplicates = 0;
      EXPECT_EQ(
          testing::ReadAddedWords(start.Before, testing::ScenarioUserFiles(s),
                                  &held, &duplicates),
          "");
      start.Order.clear();
      for (const std::string& w : s.Order) {
        if (held.count(w) == 0) start.Order.push_back(w);
      }
      EXPECT_LT(start.Order.size(), s.Order.size());
      EXPECT_GT(start.Order.size(), 0u);
      break;
    }
  }
  return start;
}

// Where the clean run stood at each of its operations.
struct Moment {
  size_t Counter = 0;           // the number the counter showed
  std::set<std::string> Names;  // the user dictionaries that existed
};

// The words that must have been durable at a moment: those of every
// checkpoint completed (every kCheckpointWords words stored in a file) and
// of every file that filled up once the next one exists.
size_t DurableAt(const Moment& m,
                 const std::vector<std::pair<std::string, size_t>>& segments) {
  size_t durable = 0, first = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    const size_t n = segments[i].second;
    for (size_t j = kCheckpointWords; j <= n && first + j <= m.Counter;
         j += kCheckpointWords) {
      durable = std::max(durable, first + j);
    }
    if (i + 1 < segments.size() &&
        (m.Names.count(segments[i + 1].first) || m.Counter > first + n)) {
      durable = std::max(durable, first + n);
    }
    first += n;
  }
  return durable;
}

enum class PowerLoss { kNone, kAll, kRandom };

struct Sweep {
  const char* Name;
  StartKind From;
  const char* Dir;  // where the dictionaries lie
  FaultKind Kind;
  bool Persistent;
  PowerLoss Loss;
};

const Sweep kSweeps[] = {
    {"FailOnce", StartKind::kNearlyFull, "", FaultKind::kFail, false,
     PowerLoss::kNone},
    {"FailFromThenOn", StartKind::kNearlyFull, "", FaultKind::kFail, true,
     PowerLoss::kNone},
    {"ShortOnce", StartKind::kNearlyFull, "", FaultKind::kShort, false,
     PowerLoss::kNone},
    {"ShortFromThenOn", StartKind::kNearlyFull, "", FaultKind::kShort, true,
     PowerLoss::kNone},
    {"Die", StartKind::kNearlyFull, "", FaultKind::kDie, false,
     PowerLoss::kNone},
    {"DieWithPowerLoss", StartKind::kNearlyFull, "", FaultKind::kDie, false,
     PowerLoss::kAll},
    {"DieWithRandomPowerLoss", StartKind::kNearlyFull, "", FaultKind::kDie,
     false, PowerLoss::kRandom},
    {"ElsewhereDieWithPowerLoss", StartKind::kNearlyFull, "LXV/",
     FaultKind::kDie, false, PowerLoss::kAll},
    {"ElsewhereDieWithRandomPowerLoss", StartKind::kNearlyFull, "D:\\LXV\\",
     FaultKind::kDie, false, PowerLoss::kRandom},
    {"NoVorne1FailOnce", StartKind::kNoVorne1, "", FaultKind::kFail, false,
     PowerLoss::kNone},
    {"NoVorne1DieWithPowerLoss", StartKind::kNoVorne1, "", FaultKind::kDie,
     false, PowerLoss::kAll},
    {"LeftoverTempFailOnce", StartKind::kLeftoverTemp, "", FaultKind::kFail,
     false, PowerLoss::kNone},
    {"LeftoverTempDieWithPowerLoss", StartKind::kLeftoverTemp, "",
     FaultKind::kDie, false, PowerLoss::kAll},
    {"Vorne2And3FailOnce", StartKind::kVorne2And3, "", FaultKind::kFail, false,
     PowerLoss::kNone},
    {"Vorne2And3DieWithRandomPowerLoss", StartKind::kVorne2And3, "",
     FaultKind::kDie, false, PowerLoss::kRandom},
    {"AllNineFullFailOnce", StartKind::kAllNineFull, "", FaultKind::kFail,
     false, PowerLoss::kNone},
    {"AllNineFullDieWithPowerLoss", StartKind::kAllNineFull, "",
     FaultKind::kDie, false, PowerLoss::kAll},
    {"SecondRunFailOnce", StartKind::kSecondRun, "", FaultKind::kFail, false,
     PowerLoss::kNone},
    {"SecondRunDieWithPowerLoss", StartKind::kSecondRun, "", FaultKind::kDie,
     false, PowerLoss::kAll},
};

class FaultSweepTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(FaultSweepTest, EveryOperation) {
  const Sweep sweep = GetParam();
  const std::string dir = sweep.Dir;
  const Start start = MakeStart(sweep.From);
  Scenario scenario = SweepScenario();
  scenario.Order = start.Order;
  Files before;  // the user dictionaries among the files before the run
  for (const auto& [name, bytes] : start.Before) {
    if (testing::IsUserDictionaryName(name)) before[name] = bytes;
  }

  // The undisturbed run, and where it stood at each operation.
  MemEnv clean;
  Install(start.Before, dir, &clean);
  FaultEnv counter(&clean);
  StringConsole console;
  std::vector<Moment> moments(1);
  counter.SetOperationHandler([&](const std::string&) {
    Moment m;
    m.Counter = CounterShown(console.Text());
    for (const std::string& name : clean.FileNames()) {
      if (name.compare(0, dir.size(), dir) == 0 &&
          testing::IsUserDictionaryName(name.substr(dir.size()))) {
        m.Names.insert(name.substr(dir.size()));
      }
    }
    moments.push_back(std::move(m));
  });
  const RunResult undisturbed = RunOnce(&counter, dir, &console);
  const bool all_full = sweep.From == StartKind::kAllNineFull;
  ASSERT_EQ(undisturbed.Code, all_full ? kFailureExitCode : 0)
      << undisturbed.Output;
  const Files expected = UserFilesIn(clean, dir);
  size_t all = 0;
  ASSERT_EQ(CheckUserFiles(expected, scenario, &all, 0, &before), "");
  ASSERT_EQ(all, all_full ? 0 : scenario.Order.size());
  const int64_t operations = counter.OperationCount();
  ASSERT_EQ(static_cast<int64_t>(moments.size()), operations + 1);

  // The files that received the run's words, in order, with their counts.
  std::vector<std::pair<std::string, size_t>> segments;
  const std::map<std::string, std::string> where =
      testing::WhereWordsAre(expected, before);
  for (const std::string& w : scenario.Order) {
    auto it = where.find(w);
    if (it == where.end()) break;
    if (segments.empty() || segments.back().first != it->second) {
      segments.push_back({it->second, 0});
    }
    ++segments.back().second;
  }
  if (sweep.From == StartKind::kNearlyFull) {
    ASSERT_EQ(segments.size(), 2u) << "the run should reach VORNE2.USR";
  }

  const char* full = std::getenv("LXV_FULL_SWEEP");
  const bool every = full != nullptr && *full == '1';
  const std::regex not_stored("([0-9]+) words? (was|were) not stored: ");
  int64_t points = 0, fired = 0, unfinished = 0;
  std::vector<std::string> problems;
  // Some 25 points spread over the run, and every operation of its start
  // (the opening of the files) and of its end (the last save).
  const int64_t stride = std::max<int64_t>(8, operations / 25);
  for (int64_t at = 1; at <= operations; ++at) {
    if (!every && at % stride != 1 && at > 24 && at + 12 <= operations) {
      continue;
    }
    MemEnv env;
    Install(start.Before, dir, &env);
    FaultEnv faults(&env);
    faults.SetFault(sweep.Kind, at, sweep.Persistent);
    RunResult r = RunOnce(&faults, dir);
    ++points;
    if (!faults.FaultHappened()) continue;
    ++fired;
    if (sweep.Loss == PowerLoss::kAll) env.DropUnsyncedData();
    if (sweep.Loss == PowerLoss::kRandom) {
      env.DropUnsyncedData(static_cast<uint32_t>(at));
    }
    const std::string where_at = "operation " + std::to_string(at) + ": ";

    Files files = UserFilesIn(env, dir);
    size_t stored = 0;
    const size_t durable = DurableAt(moments[at], segments);
    std::string problem =
        CheckUserFiles(files, scenario, &stored, durable, &before);
    if (!problem.empty()) problems.push_back(where_at + problem);
    if (r.Code == undisturbed.Code && !faults.Died()) {
      if (files != expected) {
        problems.push_back(where_at + "exit code " + std::to_string(r.Code) +
                           " as undisturbed, but " +
                           testing::DescribeDifference(files, expected));
      }
    } else {
      ++unfinished;
      if (!faults.Died() && !testing::SaysWhatFailed(r.Output)) {
        problems.push_back(where_at + "exit code " + std::to_string(r.Code) +
                           " without a reason: " + testing::Escape(r.Output));
      }
      // The words said not to be stored cover every word missing. They may
      // be more: when making a rename durable fails, the new file is there
      // but may not survive a power loss, and counts as not stored.
      std::smatch m;
      if (!faults.Died() && !all_full &&
          std::regex_search(r.Output, m, not_stored) &&
          r.Output.find("old dictionary is damaged") == std::string::npos &&
          stored + std::stoul(m[1]) < scenario.Order.size()) {
        problems.push_back(
            where_at + "says " + m[1].str() + " words were not stored, but " +
            std::to_string(scenario.Order.size() - stored) + " are missing");
      }
    }

    RunResult again = RunOnce(&env, dir);
    Files after = UserFilesIn(env, dir);
    if (again.Code != undisturbed.Code || after != expected) {
      problems.push_back(where_at + "the second run ended with " +
                         std::to_string(again.Code) + ": " +
                         testing::DescribeDifference(after, expected) +
                         testing::Escape(again.Output));
    }
  }
  std::printf(
      "[ figures ] %s: %lld operations in the run, %lld points tried, %lld "
      "faults fired, %lld runs did not finish, %zu problems\n",
      sweep.Name, static_cast<long long>(operations),
      static_cast<long long>(points), static_cast<long long>(fired),
      static_cast<long long>(unfinished), problems.size());
  // The run before each point is the undisturbed one: every fault fires.
  EXPECT_EQ(fired, points);
  EXPECT_GT(points, 0);
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 15; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FaultSweepTest, ::testing::ValuesIn(kSweeps),
                         [](const ::testing::TestParamInfo<Sweep>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace lxv
