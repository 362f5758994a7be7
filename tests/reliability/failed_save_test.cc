// A save that fails in the middle of an update run: the files hold the
// words up to the failure, and the words not stored are counted exactly.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/console.h"
#include "platform/fault_env.h"
#include "platform/string_console.h"
#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "update/updater.h"

namespace lxv {
namespace {

int RunUpdateOn(Env* env, std::string* out,
                const volatile std::sig_atomic_t* stop = nullptr) {
  StringConsole console;
  UpdateOptions options;
  options.CheckpointWords = 8;
  options.StopRequested = stop;
  int code = RunUpdate({"OLD.DIC", "VORNE.DCT"}, env, &console, options);
  *out = console.Text();
  return code;
}

// The last number the progress counter showed, or -1.
int LastCounterValue(const std::string& out) {
  const std::string start = "Moving words: ";
  size_t at = out.find(start);
  if (at == std::string::npos) return -1;
  std::string line = out.substr(at + start.size());
  line = line.substr(0, line.find('\n'));
  int last = -1;
  size_t pos = 0;
  while (pos < line.size()) {
    size_t end = line.find('\b', pos);
    if (end == std::string::npos) end = line.size();
    if (end > pos) last = std::stoi(line.substr(pos, end - pos));
    pos = line.find_first_not_of('\b', end);
    if (pos == std::string::npos) break;
  }
  return last;
}

struct FailedSaveCase {
  const char* Name;
  const char* Path;  // the operations on this file fail: its creation first
  bool Persistent;
  bool Stop;  // a stop is requested when the save fails
};

class FailedSaveTest : public ::testing::TestWithParam<FailedSaveCase> {};

// A save that fails stops the storing of words: the files hold the words up
// to the failure, the count of words not stored is exact, the counter never
// shows the word whose save failed, a stop then counts only the words kept,
// and a second run ends with the files of a run that never failed.
TEST_P(FailedSaveTest, FilesHoldAPrefixAndTheCountIsExact) {
  const FailedSaveCase& c = GetParam();
  static const testing::Scenario* scenario =
      new testing::Scenario(testing::MakeScenario(40, 120, 11));
  MemEnv clean;
  testing::InstallScenario(*scenario, &clean);
  std::string out;
  ASSERT_EQ(RunUpdateOn(&clean, &out), 0) << out;
  const auto expected = testing::UserFiles(clean);
  ASSERT_EQ(expected.size(), 2u);
  // The word whose save fails: the 8th (the first checkpoint) in
  // VORNE1.USR, or the first that VORNE1.USR has no room for.
  std::vector<std::string> first_words;
  ASSERT_EQ(testing::ReadUserWords(expected.at("VORNE1.USR"), &first_words),
            "");
  const int failing_word =
      c.Path[5] == '1' ? 8
                       : static_cast<int>(first_words.size() -
                                          scenario->InitialWords.size()) +
                             1;

  MemEnv env;
  testing::InstallScenario(*scenario, &env);
  FaultEnv failing(&env);
  failing.SetPathFilter(c.Path);
  failing.SetFault(FaultKind::kFail, 1, c.Persistent);
  volatile std::sig_atomic_t stop = 0;
  if (c.Stop) failing.SetFiredHandler([&stop] { stop = 1; });
  const int code = RunUpdateOn(&failing, &out, &stop);
  ASSERT_TRUE(failing.FaultHappened());
  size_t stored = 0;
  EXPECT_EQ(
      testing::CheckUserFiles(testing::UserFiles(env), *scenario, &stored), "");
  EXPECT_EQ(LastCounterValue(out), failing_word - 1) << testing::Escape(out);
  if (c.Stop) {
    EXPECT_EQ(code, kStoppedExitCode);
    EXPECT_NE(out.find("Stopped before the end: " + std::to_string(stored) +
                       (stored == 1 ? " word was" : " words were") + " moved."),
              std::string::npos)
        << testing::Escape(out);
  } else {
    EXPECT_EQ(code, kFailureExitCode);
    const size_t missing = scenario->Order.size() - stored;
    EXPECT_NE(out.find(std::to_string(missing) + " words were not stored: "),
              std::string::npos)
        << out;
  }

  EXPECT_EQ(RunUpdateOn(&env, &out), 0) << out;
  EXPECT_TRUE(testing::UserFiles(env) == expected)
      << testing::DescribeDifference(testing::UserFiles(env), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, FailedSaveTest,
    ::testing::Values(
        FailedSaveCase{"FirstOnce", "VORNE1.USR.", false, false},
        FailedSaveCase{"FirstAlways", "VORNE1.USR.", true, false},
        FailedSaveCase{"FirstThenStop", "VORNE1.USR.", false, true},
        FailedSaveCase{"SecondOnce", "VORNE2.USR.", false, false},
        FailedSaveCase{"SecondThenStop", "VORNE2.USR.", false, true}),
    [](const ::testing::TestParamInfo<FailedSaveCase>& info) {
      return std::string(info.param.Name);
    });

}  // namespace
}  // namespace lxv
