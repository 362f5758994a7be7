// Faults at every file operation of a whole hard drive install, run
// in-process through RunInstall: every failed copy ends with one "Could not
// copy" message and exit code 1, no name of a file of the install holds
// less than the whole file, and the partial copy (under a name of its own)
// is removed; an install that reports itself finished has every file
// whole, or copied nothing and said it could not find the files. Every
// point must see its fault fire.
#include <gtest/gtest.h>

#include <algorithm>

#include "install/install.h"
#include "tests/install/rig.h"

namespace lxv {
namespace {

using testing::Escape;

TEST(InstallSweepTest, EveryOperationOfAHardDriveInstall) {
  const std::vector<std::string> names = {"KESTO.EXE", "LXV.EXE", "UPDATE.EXE",
                                          "VORNE.DCT"};
  // Files of several copy blocks each, one of them an exact multiple.
  const auto dist =
      testing::Distribution::WithSizes(3 * kCopyBlockSize, 9000, 100, 4096);
  auto run = [&](testing::InstallRig* rig) {
    dist.WriteTo(rig->Host("c/DIST"));
    rig->SetKeys(std::make_unique<ScriptedKeyboard>("h\r"));
    return RunInstall(&rig->context);
  };
  int64_t operations;
  {
    testing::InstallRig clean;
    ASSERT_EQ(run(&clean), 0) << Escape(clean.screen.Text());
    ASSERT_EQ(testing::ListDirectory(clean.Host("c/LXV")), names);
    operations = clean.fault()->OperationCount();
  }
  int64_t points = 0, fired = 0, failed_copies = 0;
  std::vector<std::string> problems;
  for (FaultKind kind : {FaultKind::kFail, FaultKind::kShort}) {
    for (bool persistent : {false, true}) {
      for (int64_t at = 1; at <= operations; ++at) {
        const std::string where =
            std::string(kind == FaultKind::kFail ? "fail" : "short") +
            (persistent ? " from then on" : " once") + " at operation " +
            std::to_string(at) + ": ";
        testing::InstallRig rig;
        rig.fault()->SetFault(kind, at, persistent);
        const int code = run(&rig);
        ++points;
        if (rig.fault()->FaultHappened()) ++fired;
        const std::string text = rig.screen.Text();
        const std::string target = rig.Host("c/LXV");
        std::vector<std::string> present;
        if (testing::FileExists(target)) {
          present = testing::ListDirectory(target);
        }
        if (code == 1) {
          ++failed_copies;
          size_t line = text.rfind("Could not copy ");
          if (line == std::string::npos ||
              testing::Count(text, "Could not copy ") != 1) {
            problems.push_back(where +
                               "exit 1 without one message: " + Escape(text));
            continue;
          }
        } else if (code == 0 && !present.empty() && present != names) {
          problems.push_back(
              where + "exit 0 with only some files copied: " + Escape(text));
        } else if (code == 0 && present.empty() &&
                   text.find("Cannot find Lexivore files to install.") ==
                       std::string::npos) {
          // Nothing copied: the sources could not be read, and it is said.
          problems.push_back(
              where + "exit 0, nothing copied, no reason: " + Escape(text));
        } else if (code != 0 && code != 255) {
          problems.push_back(where + "exit code " + std::to_string(code));
        } else if (code == 255 && !present.empty()) {
          problems.push_back(where + "exit 255 after copying");
        }
        for (const std::string& name : present) {
          // A persistent fault may stop the removal of a partial copy.
          if (name.ends_with(".tmp")) {
            if (!persistent) {
              problems.push_back(where + "the partial copy " + name +
                                 " is left");
            }
            continue;
          }
          // The name of the failed file holds nothing or, where only the
          // sync of its directory failed once it was in place, all of it.
          std::string bytes;
          if (!testing::ReadFileBytes(target + "/" + name, &bytes) ||
              dist.Files.count(name) == 0 || bytes != dist.Files.at(name)) {
            problems.push_back(where + name + " is not a whole copy");
          }
        }
      }
    }
  }
  std::printf(
      "[ figures ] install: %lld operations, %lld fault points, %lld "
      "ended as a failed copy, %zu problems\n",
      static_cast<long long>(operations), static_cast<long long>(points),
      static_cast<long long>(failed_copies), problems.size());
  // Each run is the clean one up to its point: every fault fires.
  EXPECT_EQ(fired, points);
  std::string listing;
  for (size_t i = 0; i < problems.size() && i < 15; ++i) {
    listing += problems[i] + "\n";
  }
  EXPECT_TRUE(problems.empty()) << listing;
}

}  // namespace
}  // namespace lxv
