// The real `update` under a limit of its address space (ulimit -v), from
// too little to start up to enough for the run, in steps: every run that
// starts either ends as an undisturbed run does, or says that memory ran
// out and ends with code 10; either way the user dictionary is well formed,
// holds every word it held, and no temporary file is left.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/reliability/rig.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

TEST(LowMemoryTest, RunningOutOfMemoryEndsWithALineAndSoundFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any "
                  "limit tried here";
#endif
  const testing::Scenario s = testing::MakeScenario(3000, 40000, 71);
  // The main dictionary with 40 MiB after its nodes, all of which the
  // program reads into memory.
  const std::string main = s.Main + std::string(size_t{40} << 20, '\0');
  auto prepare = [&](const testing::TempDir& dir) {
    testing::WriteFileBytes(dir.File("VORNE.DCT"), main);
    testing::WriteFileBytes(dir.File("OLD.DIC"), s.Old);
    testing::WriteFileBytes(dir.File("VORNE1.USR"), s.FirstUser);
  };
  const std::string update = testing::ProgramPath("update");
  std::string reference;
  {
    testing::TempDir dir;
    prepare(dir);
    testing::ProgramOptions options;
    options.WorkingDirectory = dir.path();
    testing::ProgramResult r =
        testing::RunProgram(update, {"OLD.DIC", "VORNE.DCT"}, options);
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    reference = testing::ReadFileOrDie(dir.File("VORNE1.USR"));
  }
  const std::set<std::string> order(s.Order.begin(), s.Order.end());
  int out_of_memory = 0, complete = 0, not_started = 0;
  for (long mib = 4; mib <= 160; mib += 4) {
    SCOPED_TRACE(std::to_string(mib) + " MiB");
    testing::TempDir dir;
    prepare(dir);
    testing::ProgramOptions options;
    options.WorkingDirectory = dir.path();
    options.AddressSpaceLimit = mib << 20;
    testing::ProgramResult r =
        testing::RunProgram(update, {"OLD.DIC", "VORNE.DCT"}, options);
    if (r.Output.find("Dictionary Updater") == std::string::npos) {
      ++not_started;  // too little to load the program itself
      continue;
    }
    const std::string user = testing::ReadFileOrDie(dir.File("VORNE1.USR"));
    if (r.ExitCode == 0) {
      ++complete;
      EXPECT_TRUE(user == reference);
    } else {
      EXPECT_EQ(r.ExitCode, 10) << testing::Escape(r.Output + r.Errors);
      EXPECT_NE(r.Output.find("\nThere is not enough memory to go on: the "
                              "run stopped, and the user dictionaries keep "
                              "the words saved before it did. Run UPDATE "
                              "again with more memory.\n"),
                std::string::npos)
          << testing::Escape(r.Output + r.Errors);
      ++out_of_memory;
      std::vector<std::string> words;
      ASSERT_EQ(testing::ReadUserWords(user, &words), "");
      const std::set<std::string> held(words.begin(), words.end());
      for (const std::string& w : s.InitialWords) {
        EXPECT_TRUE(held.count(w)) << w;
      }
      for (const std::string& w : held) {
        EXPECT_TRUE(s.InitialWords.count(w) || order.count(w)) << w;
      }
    }
    EXPECT_EQ(testing::ListDirectory(dir.path()),
              (std::vector<std::string>{"OLD.DIC", "VORNE.DCT", "VORNE1.USR"}));
  }
  EXPECT_GT(out_of_memory, 0);
  EXPECT_GT(complete, 0);
  std::printf(
      "[ figures ] limits of 4 to 160 MiB: %d too small to start, %d out of "
      "memory, %d complete\n",
      not_started, out_of_memory, complete);
}

}  // namespace
}  // namespace lxv
