// Breaks at random moments of a real `install` over an older installation,
// on a hard drive and on a floppy in a second drive: each file is then
// either the older one, byte for byte, or the new one; a file not
// installed is named with the older one that is left as it was, and no
// other file is left in the target directory.
//
// CI sends 12 breaks to each kind of install; LXV_BREAK_ROUNDS sets more.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/install/program_rig.h"

namespace lxv::testing {
namespace {

int EnvNumber(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

struct InstallKind {
  const char* Name;
  bool Floppy;  // C:\DIST to a disk in drive A; else to C:\LXV
};

class InstallBreakTest : public ::testing::TestWithParam<InstallKind> {
 protected:
  // A rig with large files, and an older installation at the target.
  std::unique_ptr<ProgramRig> Prepare(std::string* target) {
    auto rig = std::make_unique<ProgramRig>();
    rig->dist = Distribution::WithSizes(3 << 20, 6 << 20, 1 << 20, 2 << 20);
    rig->WriteDistribution(rig->Host("c/DIST"));
    if (GetParam().Floppy) {
      *target = rig->NewDisk("target");
      rig->MapFloppy('A', *target);
    } else {
      *target = rig->Host("c/LXV");
      MakeDir(*target);
    }
    for (size_t i = 0; i < Names().size(); ++i) {
      WriteFileBytes(*target + "/" + Names()[i], Older(i));
    }
    return rig;
  }
  const std::vector<std::string>& Names() const {
    static const std::vector<std::string> kHard = {"LXV.EXE", "VORNE.DCT",
                                                   "KESTO.EXE", "UPDATE.EXE"};
    static const std::vector<std::string> kFloppy = {"LXV.EXE", "VORNE.DCT",
                                                     "KESTO.EXE"};
    return GetParam().Floppy ? kFloppy : kHard;
  }
  static std::string Older(size_t i) {
    return Bytes(100000 + 1000 * i, static_cast<uint32_t>(50 + i));
  }
  // Starts the install and answers the dialogue up to the first copy.
  std::unique_ptr<Session> Start(const ProgramRig& rig) {
    auto session = std::make_unique<Session>(ProgramPath("install"),
                                             std::vector<std::string>{},
                                             rig.Interactive(false));
    EXPECT_TRUE(session->Started());
    EXPECT_TRUE(session->WaitFor(kModePrompt));
    session->Send(GetParam().Floppy ? "fa" : "h\r");
    if (GetParam().Floppy) {
      EXPECT_TRUE(session->WaitFor("Press [ENTER] when ready"));
      session->Send("\r");
    }
    EXPECT_TRUE(session->WaitFor("Copying file: LXV.EXE..."));
    return session;
  }
};

TEST_P(InstallBreakTest, ABreakLeavesEveryOlderFileOrTheNewOne) {
  const int rounds = EnvNumber("LXV_BREAK_ROUNDS", 12);
  // The length of an undisturbed copy.
  int64_t copy_us = 0;
  {
    std::string target;
    auto rig = Prepare(&target);
    auto session = Start(*rig);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(session->Wait(), 0) << Escape(session->ScreenText());
    copy_us = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    rig->ExpectCopies(target, Names());
  }
  std::mt19937 rng(GetParam().Floppy ? 61 : 67);
  int stopped = 0, older_left = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::string target;
    auto rig = Prepare(&target);
    auto session = Start(*rig);
    ::usleep(static_cast<useconds_t>(rng() % (copy_us + 1)));
    session->Signal(SIGINT);
    int code = session->Wait();
    const std::string screen = session->ScreenText();
    // A break that comes once the program has put its keyboard away, at
    // its very end, ends it as the signal does: the install was finished.
    if (code == 128 + SIGINT && screen.ends_with(kClosing)) code = 0;
    ASSERT_TRUE(code == 0 || code == 255) << code << Escape(screen);
    // Each file is the new one or the older one; the new ones come first.
    size_t not_installed = Names().size();
    for (size_t i = 0; i < Names().size(); ++i) {
      SCOPED_TRACE(Names()[i]);
      std::string bytes;
      ASSERT_TRUE(ReadFileBytes(target + "/" + Names()[i], &bytes))
          << "the older file is gone: " << Escape(screen);
      if (bytes == rig->dist.Files.at(Names()[i])) {
        EXPECT_EQ(not_installed, Names().size()) << "new after an older one";
      } else {
        ASSERT_TRUE(bytes == Older(i)) << "neither the new nor the older";
        if (not_installed == Names().size()) not_installed = i;
        ++older_left;
      }
    }
    if (code == 255) {
      ++stopped;
      ASSERT_LT(not_installed, Names().size()) << Escape(screen);
      const std::string& name = Names()[not_installed];
      EXPECT_NE(screen.find("Installation stopped: " + name +
                            " was not installed; the older " + name +
                            " is left as it was.\n"),
                std::string::npos)
          << Escape(screen);
    } else {
      EXPECT_EQ(not_installed, Names().size()) << Escape(screen);
    }
    std::vector<std::string> sorted = Names();
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ListDirectory(target), sorted);
    rig->ExpectSourceIntact(rig->Host("c/DIST"));
  }
  std::printf(
      "[ figures ] %s: %d breaks within a copy of %lld us, %d stopped the "
      "install, %d older files left as they were\n",
      GetParam().Name, rounds, static_cast<long long>(copy_us), stopped,
      older_left);
}

INSTANTIATE_TEST_SUITE_P(Installs, InstallBreakTest,
                         ::testing::Values(InstallKind{"HardDrive", false},
                                           InstallKind{"TwoFloppyDrives",
                                                       true}),
                         [](const auto& info) { return info.param.Name; });

}  // namespace
}  // namespace lxv::testing
