// Two real `update` runs started at once on the same directory. One of them
// may be refused with the message that another run is adding words; it is
// then run again. In the end the user dictionaries are sound and hold every
// word of both runs, each once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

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
    std::set<std::string> added;
    size_t duplicates = 0;
    ASSERT_EQ(testing::ReadAddedWords(testing::UserFilesIn(dir.path()),
                                      testing::ScenarioUserFiles(s), &added,
                                      &duplicates),
              "");
    EXPECT_EQ(duplicates, 0u);
    std::set<std::string> want(a.begin(), a.end());
    if (!same) want.insert(b.begin(), b.end());
    EXPECT_TRUE(added == want)
        << added.size() << " words stored, want " << want.size();
  }
  std::printf(
      "[ figures ] %d rounds of two runs at once: %d runs refused "
      "with the busy message and run again\n",
      rounds, refused);
}

}  // namespace
}  // namespace lxv
