// The real `install` program as a user runs it: keys on standard input,
// drives mapped onto temporary directories, the screen text byte for byte,
// the exit code and the files. Floppy swaps happen while the program waits
// at its prompts (an interactive session on pipes).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "tests/install/program_rig.h"

namespace lxv::testing {
namespace {

const std::vector<std::string> kHardDriveNames = {"LXV.EXE", "VORNE.DCT",
                                                  "KESTO.EXE", "UPDATE.EXE"};
const std::vector<std::string> kFloppyNames = {"LXV.EXE", "VORNE.DCT",
                                               "KESTO.EXE"};
const std::string kBs7(7, '\b');
const std::string kErase7 =
    "\b \b\b \b\b \b\b \b\b \b\b \b\b \b";  // the default text erased
const std::string kTargetPrompt =
    "Insert target floppy in drive A:\nPress [ENTER] when ready";
const std::string kNotFound =
    "Lexivore v3.0 installation utility\n"
    "\n"
    "Looking for install files...\n"
    "Cannot find Lexivore files to install.\n"
    "\n"
    "Change to the drive or directory with install files before\n"
    "running Install.\n";

const std::string kSourcePrompt =
    "Insert source floppy in drive A:\nPress [ENTER] when ready";

TEST(InstallProgramTest, HardDriveInstallToTheDefaultDirectory) {
  ProgramRig rig;
  ProgramResult r = rig.Run("h\r");
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(Escape(r.Output),
            Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + "\n" +
                   kHardDriveCopies + PathAdvice("C:\\LXV\\") + kClosing));
  rig.ExpectCopies(rig.Host("c/LXV"), kHardDriveNames);
  EXPECT_EQ(ListDirectory(rig.Host("c")),
            (std::vector<std::string>{"DIST", "EMPTY", "LXV"}));

  // A second install accepts the directory and replaces every copy.
  WriteFileBytes(rig.Host("c/LXV/KESTO.EXE"), Bytes(50000, 77));
  r = rig.Run("H\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Escape(r.Output),
            Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + "\n" +
                   kHardDriveCopies + PathAdvice("C:\\LXV\\") + kClosing));
  rig.ExpectCopies(rig.Host("c/LXV"), kHardDriveNames);
}

// A current directory that lies on no drive is not searched, and the
// screen says so and how to map a drive to it.
TEST(InstallProgramTest, ACurrentDirectoryOnNoDriveIsNamed) {
  ProgramRig rig;
  MakeDir(rig.Host("dist"));
  rig.WriteDistribution(rig.Host("dist"));
  rig.working_directory = rig.Host("dist");
  ProgramResult r = rig.Run("h\r");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, kNotFound +
                          "The current directory lies on no drive: map one "
                          "to it, e.g. LXV_DRIVE_D=$PWD\n");
  EXPECT_EQ(ListDirectory(rig.Host("c")),
            (std::vector<std::string>{"DIST", "EMPTY"}));
}

TEST(InstallProgramTest, NoDistributionAnywhere) {
  ProgramRig rig;
  rig.working_directory = rig.Host("c/EMPTY");
  rig.MapFloppy('A', rig.NewDisk("blank"));  // B stays not ready
  ProgramResult r = rig.Run("h\r");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, kNotFound);
  EXPECT_EQ(ListDirectory(rig.Host("c")),
            (std::vector<std::string>{"DIST", "EMPTY"}));
}

TEST(InstallProgramTest, SourceIsFoundOnTheFloppyDrivesInOrder) {
  const Distribution on_a = Distribution::WithSizes(111, 222, 333, 444);
  const Distribution on_b = Distribution::WithSizes(100, 200, 300, 400);
  struct Case {
    std::string label;
    bool has_a;
    const Distribution* expected;
  };
  for (const Case& c :
       {Case{"only B", false, &on_b}, Case{"A before B", true, &on_a}}) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    // The current directory holds INSTALL.EXE but not LXV.EXE.
    rig.working_directory = rig.Host("c/EMPTY");
    WriteFileBytes(rig.Host("c/EMPTY/INSTALL.EXE"), "x");
    std::string a = rig.NewDisk("a"), b = rig.NewDisk("b");
    if (c.has_a) {
      rig.dist = on_a;
      rig.WriteDistribution(a);
    }
    rig.dist = on_b;
    rig.WriteDistribution(b);
    rig.MapFloppy('A', a);
    rig.MapFloppy('B', b);
    ProgramResult r = rig.Run("h\r");
    EXPECT_EQ(r.ExitCode, 0);
    rig.dist = *c.expected;
    rig.ExpectCopies(rig.Host("c/LXV"), kHardDriveNames);
  }
}

TEST(InstallProgramTest, EscAndTheEndOfInputAtEachPrompt) {
  struct Case {
    std::string keys;
    int exit_code;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"\x1b", 0, kHead + kModePrompt + kClosing},
      {"f\x1b", 0, kHead + kModePrompt + "F\n\n" + kDrivePrompt + kClosing},
      {"hab\x1b", 0,
       kHead + kModePrompt + "H\n\n" + kDirPrompt + "AB" + kClosing},
      {"", 255, kHead + kModePrompt + "\n"},
      {"f", 255, kHead + kModePrompt + "F\n\n" + kDrivePrompt + "\n"},
      {"hx", 255, kHead + kModePrompt + "H\n\n" + kDirPrompt + "X\n"},
      {"h\x03\r", 255, kHead + kModePrompt + "H\n\n" + kDirPrompt + "\n"},
      // From the first copy prompt on, the line says what was not done.
      {"fa", 255,
       kHead + kModePrompt + "F\n\n" + kDrivePrompt +
           "\nInsert formatted target disk in drive A:Press [ENTER] when "
           "ready\nInstallation stopped: LXV.EXE was not installed.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.keys));
    ProgramRig rig;
    ProgramResult r = rig.Run(c.keys);
    EXPECT_EQ(r.ExitCode, c.exit_code);
    EXPECT_EQ(Escape(r.Output), Escape(c.output));
    EXPECT_EQ(ListDirectory(rig.Host("c")),
              (std::vector<std::string>{"DIST", "EMPTY"}));
  }
}

TEST(InstallProgramTest, HardDriveAnswerOnAFloppyDriveTakesTheFloppyPath) {
  ProgramRig rig;
  std::string disk = rig.NewDisk("target");
  rig.MapFloppy('A', disk);
  ProgramResult r = rig.Run("h" + kBs7 + "a:\\lxv\r\r");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Escape(r.Output),
            Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + kErase7 +
                   "A:\\LXV\n"
                   "Insert formatted target disk in drive A:Press [ENTER] "
                   "when ready\n" +
                   kFloppyCopies + kClosing));
  rig.ExpectCopies(disk + "/LXV", kFloppyNames);
}

TEST(InstallProgramTest, TwoDriveFloppyInstall) {
  ProgramRig rig;
  rig.working_directory = rig.Host("c/EMPTY");
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  rig.WriteDistribution(source);
  WriteFileBytes(target + "/LXV.EXE", Bytes(70000, 5));  // an older copy
  rig.MapFloppy('A', source);
  rig.MapFloppy('B', target);
  ProgramResult r = rig.Run("fB\r");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Escape(r.Output),
            Escape(kHead + kModePrompt + "F\n\n" + kDrivePrompt +
                   "\n"
                   "Insert formatted target disk in drive B:Press [ENTER] "
                   "when ready\n" +
                   kFloppyCopies + kClosing));
  rig.ExpectCopies(target, kFloppyNames);
  rig.ExpectSourceIntact(source);
}

// A single-drive install on drive A, run interactively: at each prompt the
// user decides which disk to put in (answer gets the prompt's kind, its
// number counted from 1 and what the screen showed since the last prompt,
// and returns the disk, "" to leave the drive as it is, or kEndInput), then
// presses Enter. After kMaxPrompts prompts the input ends.
struct SingleDriveRun {
  int exit_code = -1;
  std::string screen;
};
struct SwapPrompt {
  bool is_target;
  int number;
  std::string since_last;
};
const std::string kEndInput = "(end of input)";
const std::string kInterrupt = "(SIGINT)";  // instead of a key
constexpr int kMaxPrompts = 200;
SingleDriveRun RunSingleDrive(
    ProgramRig* rig, const std::string& source,
    const std::function<std::string(const SwapPrompt&)>& answer) {
  rig->working_directory = rig->Host("c/EMPTY");
  rig->MapFloppy('A', source);
  Session session(ProgramPath("install"), {}, rig->Interactive(false));
  EXPECT_TRUE(session.Started());
  EXPECT_TRUE(session.WaitFor(kModePrompt));
  session.Send("fa");
  int targets = 0, sources = 0;
  size_t last = 0;
  for (int prompts = 0;; ++prompts) {
    // The next prompt, whichever it is: the program waits there.
    if (!session.WaitFor("Press [ENTER] when ready")) break;
    std::string screen = session.ScreenText();
    size_t target_at = screen.rfind("Insert target floppy");
    size_t source_at = screen.rfind("Insert source floppy");
    SwapPrompt prompt;
    prompt.is_target =
        source_at == std::string::npos ||
        (target_at != std::string::npos && target_at > source_at);
    prompt.number = prompt.is_target ? ++targets : ++sources;
    prompt.since_last = screen.substr(last);
    last = screen.size();
    std::string disk = prompts < kMaxPrompts ? answer(prompt) : kEndInput;
    if (disk == kEndInput) {
      session.CloseInput();
      break;
    }
    if (disk == kInterrupt) {
      session.Signal(SIGINT);
      break;
    }
    if (!disk.empty()) rig->Insert('A', disk);
    session.Send("\r");
  }
  SingleDriveRun run;
  run.exit_code = session.Wait();
  run.screen = session.ScreenText();
  return run;
}

std::string SingleDriveScreen(const std::string& name, int batches) {
  std::string text = "Copying file: " + name + "...\n";
  for (int i = 0; i < batches; ++i) {
    text += kTargetPrompt + "\n" + kSourcePrompt + "\n";
  }
  return text;
}

const std::string kSingleDriveHead =
    kHead + kModePrompt + "F\n\n" + kDrivePrompt + "\n";
const std::string kSourceDiskIn = "The disk in drive A: is the source disk.\n";
const std::string kNotSourceDisk =
    "The disk in drive A: is not the source disk.\n";
const std::string kNotTargetDisk =
    "The disk in drive A: is not the target disk.\n";

TEST(SingleDriveProgramTest, SwapsPerBatchAndAsksAgainWhileTheSourceIsIn) {
  ProgramRig rig;
  // 204801 bytes: two batches of up to 50 blocks.
  rig.dist = Distribution::WithSizes(204801, 20000, 4096, 5000);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  rig.WriteDistribution(source);
  WriteFileBytes(target + "/LXV.EXE", Bytes(300000, 6));  // older, longer
  SingleDriveRun run =
      RunSingleDrive(&rig, source, [&](const SwapPrompt& p) -> std::string {
        // At the first target prompt the user presses Enter without a swap.
        if (p.is_target) return p.number == 1 ? "" : target;
        return source;
      });
  EXPECT_EQ(run.exit_code, 0);
  std::string lxv = "Copying file: LXV.EXE...\n" + kTargetPrompt + "\n" +
                    kSourceDiskIn + kTargetPrompt + "\n" + kSourcePrompt +
                    "\n" + kTargetPrompt + "\n" + kSourcePrompt + "\n";
  EXPECT_EQ(Escape(run.screen),
            Escape(kSingleDriveHead + lxv + SingleDriveScreen("VORNE.DCT", 1) +
                   SingleDriveScreen("KESTO.EXE", 1) + kClosing));
  rig.ExpectCopies(target, kFloppyNames);
  rig.ExpectSourceIntact(source);
}

TEST(SingleDriveProgramTest, EnterWithoutEverSwappingNeverTouchesTheSource) {
  ProgramRig rig;
  std::string source = rig.NewDisk("source");
  rig.WriteDistribution(source);
  rig.working_directory = rig.Host("c/EMPTY");
  rig.MapFloppy('A', source);
  ProgramResult r = rig.Run("fa\r\r\r");
  EXPECT_EQ(r.ExitCode, 255);
  EXPECT_EQ(
      Escape(r.Output),
      Escape(kSingleDriveHead + "Copying file: LXV.EXE...\n" + kTargetPrompt +
             "\n" + kSourceDiskIn + kTargetPrompt + "\n" + kSourceDiskIn +
             kTargetPrompt + "\n" + kSourceDiskIn + kTargetPrompt + "\n" +
             "Installation stopped: LXV.EXE was not installed.\n"));
  rig.ExpectSourceIntact(source);
  EXPECT_EQ(ListDirectory(source).size(), 5u);
}

// The wrong disk at one prompt is named in one line, the prompt comes
// again, and with the right disk the install goes on to an exact copy.
TEST(SingleDriveProgramTest, WrongDiskIsNamedAndTheRightOneAskedFor) {
  struct Case {
    std::string label;
    bool at_target;  // the prompt where the wrong disk goes in
    int number;
    std::string disk;  // "blank", "target", or "shrunk" (the source changed)
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"a blank disk for the second batch", true, 2, "blank", kNotTargetDisk},
      {"a blank disk instead of the source", false, 1, "blank", kNotSourceDisk},
      {"the target disk left in after the first file", false, 2, "target",
       kNotSourceDisk},
      {"the source changed while it was out", false, 1, "shrunk",
       kNotSourceDisk},
      {"the source disk for a later file", true, 3, "source", kSourceDiskIn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    rig.dist = Distribution::WithSizes(204801, 20000, 4096, 5000);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    std::string blank = rig.NewDisk("blank");
    rig.WriteDistribution(source);
    // An earlier install left an old VORNE.DCT on the target disk.
    WriteFileBytes(target + "/VORNE.DCT", Bytes(1000, 9));
    bool refused = false;
    SingleDriveRun run =
        RunSingleDrive(&rig, source, [&](const SwapPrompt& p) -> std::string {
          if (p.is_target == c.at_target && p.number == c.number) {
            if (c.disk == "shrunk") {
              WriteFileBytes(rig.SourceFile(source, "LXV.EXE"), Bytes(100, 1));
              return source;
            }
            return c.disk == "blank"    ? blank
                   : c.disk == "source" ? source
                                        : target;
          }
          if (p.since_last.find(c.refusal) != std::string::npos) {
            refused = true;
            rig.WriteDistribution(source);  // the source as it was
          }
          return p.is_target ? target : source;
        });
    EXPECT_TRUE(refused) << Escape(run.screen);
    EXPECT_EQ(run.exit_code, 0) << Escape(run.screen);
    EXPECT_EQ(Count(run.screen, "The disk in drive A:"), 1)
        << Escape(run.screen);
    rig.ExpectCopies(target, kFloppyNames);
    rig.ExpectSourceIntact(source);
    EXPECT_TRUE(ListDirectory(blank).empty());
  }
}

// Whatever disk goes in at whatever prompt, the distribution disk never
// changes, and the install ends with exit code 0 only when a disk holds an
// exact copy of every file. Sizes, disks and the end of the input are
// drawn from a seeded generator; a failure names the seed and the run.
TEST(SingleDriveProgramTest, NoDiskAtAnyPromptHarmsTheDistribution) {
  constexpr uint32_t kSeed = 20261222;
  constexpr int kRuns = 40;
  std::mt19937 random(kSeed);
  auto below = [&](uint32_t n) {
    return std::uniform_int_distribution<uint32_t>(0, n - 1)(random);
  };
  int finished = 0;
  for (int run_number = 0; run_number < kRuns; ++run_number) {
    SCOPED_TRACE("seed " + std::to_string(kSeed) + ", run " +
                 std::to_string(run_number));
    ProgramRig rig;
    const size_t sizes[] = {0, 1, 1000, 4096, 204800, 204801, 300000};
    rig.dist = Distribution::WithSizes(1 + below(300000), sizes[below(7)],
                                       sizes[below(5)], 100);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    std::string blank = rig.NewDisk("blank");
    std::string none = rig.Host("disks/none");  // an empty drive
    rig.WriteDistribution(source);
    const std::vector<std::string> source_names = ListDirectory(source);
    WriteFileBytes(target + "/VORNE.DCT", Bytes(1000, 9));
    WriteFileBytes(target + "/KESTO.EXE", Bytes(below(5000), 10));
    const std::vector<std::string> disks = {source, target, blank, none};
    const uint32_t wrong_in_100 = 10 + below(50);

    // The target is the disk the install first accepted; until then the
    // user means the target disk.
    std::string accepted, last_target_answer;
    bool last_was_target = false;
    SingleDriveRun run =
        RunSingleDrive(&rig, source, [&](const SwapPrompt& p) -> std::string {
          if (last_was_target && accepted.empty() &&
              p.since_last.find("The disk in drive") == std::string::npos) {
            accepted = last_target_answer;
          }
          if (below(200) == 0) return kEndInput;
          std::string right =
              p.is_target ? (accepted.empty() ? target : accepted) : source;
          std::string disk = below(100) < wrong_in_100 && p.number < 30
                                 ? disks[below(4)]
                                 : right;
          last_was_target = p.is_target;
          last_target_answer = disk;
          return disk;
        });

    ASSERT_TRUE(run.exit_code == 0 || run.exit_code == 255)
        << run.exit_code << " " << Escape(run.screen);
    EXPECT_EQ(ListDirectory(source), source_names);
    rig.ExpectSourceIntact(source);
    EXPECT_EQ(Count(run.screen, "Could not"), 0) << Escape(run.screen);
    if (run.exit_code != 0) continue;
    ++finished;
    bool whole = false;
    for (const std::string& disk : {target, blank}) {
      bool all = true;
      for (const std::string& name : kFloppyNames) {
        std::string bytes;
        all = all && ReadFileBytes(disk + "/" + name, &bytes) &&
              bytes == rig.dist.Files.at(name);
      }
      whole = whole || all;
    }
    EXPECT_TRUE(whole) << Escape(run.screen);
  }
  EXPECT_GT(finished, kRuns / 2);
}

TEST(SingleDriveProgramTest, AnEmptyFileIsCopiedLikeAnyOther) {
  ProgramRig rig;
  rig.dist = Distribution::WithSizes(9000, 20000, 0, 5000);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  rig.WriteDistribution(source);
  WriteFileBytes(target + "/KESTO.EXE", Bytes(50000, 6));  // an older one
  SingleDriveRun run =
      RunSingleDrive(&rig, source, [&](const SwapPrompt& p) -> std::string {
        return p.is_target ? target : source;
      });
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Escape(run.screen),
            Escape(kSingleDriveHead + SingleDriveScreen("LXV.EXE", 1) +
                   SingleDriveScreen("VORNE.DCT", 1) +
                   SingleDriveScreen("KESTO.EXE", 1) + kClosing));
  rig.ExpectCopies(target, kFloppyNames);
  EXPECT_TRUE(ReadFileOrDie(target + "/KESTO.EXE").empty());
}

// A break at a single-drive prompt: the partial target goes when its disk
// is in the drive; one line says which file was not installed.
TEST(SingleDriveProgramTest, BreakAtEachPromptSaysWhatWasNotInstalled) {
  struct Case {
    std::string label;
    bool at_target;
    int number;
    std::string disk_in;  // "source" or "target", put in before the break
    std::string how;      // kInterrupt or kEndInput
    std::string last_line;
    std::vector<std::string> whole;  // the files whole on the target
  };
  const std::string lxv_stopped =
      "Installation stopped: LXV.EXE was not installed.\n";
  const std::vector<Case> cases = {
      {"the target disk in for the second batch",
       true,
       2,
       "target",
       kInterrupt,
       lxv_stopped,
       {}},
      {"the source disk still in for the second batch",
       true,
       2,
       "source",
       kInterrupt,
       "Installation stopped: LXV.EXE was not installed; part of it is left "
       "on the target disk as LXV.EXE.",
       {}},
      {"the target disk still in after the first batch",
       false,
       1,
       "target",
       kEndInput,
       lxv_stopped,
       {}},
      {"after the last batch of LXV.EXE",
       false,
       2,
       "source",
       kEndInput,
       "Installation stopped: VORNE.DCT was not installed.\n",
       {"LXV.EXE"}},
      {"after the last batch of the last file", false, 4, "source", kEndInput,
       "", kFloppyNames},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    rig.dist = Distribution::WithSizes(204801, 20000, 4096, 5000);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    rig.WriteDistribution(source);
    SingleDriveRun run =
        RunSingleDrive(&rig, source, [&](const SwapPrompt& p) -> std::string {
          if (p.is_target == c.at_target && p.number == c.number) {
            rig.Insert('A', c.disk_in == "source" ? source : target);
            return c.how;
          }
          return p.is_target ? target : source;
        });
    EXPECT_EQ(run.exit_code, 255);
    if (c.last_line.find("part of it is left") != std::string::npos) {
      // The first batch, on the disk that was out of the drive, under the
      // name the line gives.
      const std::vector<std::string> left = ListDirectory(target);
      ASSERT_EQ(left.size(), 1u);
      EXPECT_TRUE(left[0].starts_with("LXV.EXE.") && left[0].ends_with(".tmp"))
          << left[0];
      EXPECT_TRUE(run.screen.ends_with("Press [ENTER] when ready\n" +
                                       c.last_line + left[0].substr(8) + ".\n"))
          << Escape(run.screen);
      EXPECT_TRUE(ReadFileOrDie(target + "/" + left[0]) ==
                  rig.dist.Files.at("LXV.EXE").substr(0, 204800));
    } else {
      EXPECT_TRUE(
          run.screen.ends_with("Press [ENTER] when ready\n" + c.last_line))
          << Escape(run.screen);
      rig.ExpectCopies(target, c.whole);
    }
    rig.ExpectSourceIntact(source);
  }
}

// A break while a file is being copied (Ctrl-C, SIGINT, SIGTERM): the
// partial target is removed, one line names the file, exit code 255. The
// program is stopped while LXV.EXE is half copied and the break is sent
// then, so that it comes in the middle of the copy.
TEST(InstallProgramTest, BreakDuringACopyRemovesThePartialFile) {
  struct Case {
    std::string label;
    bool floppy;    // two drives, C:\DIST to A:; else the hard drive
    bool terminal;  // Ctrl-C is typed; else signal_number is sent
    int signal_number;
  };
  const std::vector<Case> cases = {
      {"SIGINT, hard drive", false, false, SIGINT},
      {"SIGTERM, hard drive", false, false, SIGTERM},
      {"SIGINT, two floppy drives", true, false, SIGINT},
      {"Ctrl-C on a terminal, hard drive", false, true, SIGINT},
      {"SIGTERM on a terminal, two floppy drives", true, true, SIGTERM},
  };
  constexpr off_t kBigSize = off_t{160} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    // A large LXV.EXE, sparse, so that its copy takes a while.
    const std::string big = rig.SourceFile(rig.Host("c/DIST"), "LXV.EXE");
    ASSERT_EQ(::truncate(big.c_str(), kBigSize), 0);
    std::string disk = rig.NewDisk("target");
    if (c.floppy) rig.MapFloppy('A', disk);
    const std::string target_dir = c.floppy ? disk : rig.Host("c/LXV");
    Session session(ProgramPath("install"), {}, rig.Interactive(c.terminal));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor(kModePrompt));
    session.Send(c.floppy ? "fa" : "h\r");
    if (c.floppy) {
      ASSERT_TRUE(session.WaitFor("Press [ENTER] when ready"));
      session.Send("\r");
    }
    ASSERT_TRUE(session.WaitFor("Copying file: LXV.EXE..."));
    // Stop it where the copy (under a name of its own until it is whole)
    // exists and is not yet whole.
    off_t size = -1;
    for (int tries = 0; tries < 2000; ++tries) {
      session.Signal(SIGSTOP);
      ASSERT_TRUE(session.WaitStopped(5000));
      size = -1;
      for (const std::string& name : ListDirectory(target_dir)) {
        struct stat st;
        if (::stat((target_dir + "/" + name).c_str(), &st) == 0) {
          size = name == "LXV.EXE" ? kBigSize : st.st_size;
        }
      }
      if (size > 0 || size == kBigSize) break;
      session.Signal(SIGCONT);
      ::usleep(500);
    }
    ASSERT_GT(size, 0);
    ASSERT_LT(size, kBigSize) << "the copy was done before it was stopped";
    if (c.terminal && c.signal_number == SIGINT) {
      session.Send("\x03");
    } else {
      session.Signal(c.signal_number);
    }
    session.Signal(SIGCONT);
    EXPECT_EQ(session.Wait(), 255);

    std::string expected =
        (c.terminal ? "\x1b[2J\x1b[H" : "") + kHead + kModePrompt +
        (c.floppy ? "F\n\n" + kDrivePrompt +
                        "\nInsert formatted target disk in drive A:Press "
                        "[ENTER] when ready\n"
                  : "H\n\n" + kDirPrompt + "\n") +
        "Copying file: LXV.EXE...\n"
        "Installation stopped: LXV.EXE was not installed.\n";
    EXPECT_EQ(Escape(session.ScreenText()), Escape(expected));
    EXPECT_TRUE(ListDirectory(target_dir).empty());
    struct stat st;
    ASSERT_EQ(::stat(big.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, kBigSize);
    if (c.terminal) {
      termios after;
      ASSERT_TRUE(session.TerminalSettings(&after));
      EXPECT_EQ(after.c_lflag, session.InitialSettings().c_lflag);
    }
  }
}

// Every path the installer forms is a DOS path: "\" and "/" both separate
// components, no drive letter means the current drive, a relative path
// starts at the current directory. Nothing lands outside the drives.
TEST(InstallProgramTest, EveryAnswerIsADosPathWithinTheDrives) {
  const std::string probe = "LXVPROBE" + std::to_string(::getpid());
  struct Case {
    std::string typed;   // after the default text is erased
    std::string target;  // host directory under the temporary tree
    std::string shown;   // TargetDir in the PATH advice
  };
  const std::vector<Case> cases = {
      {"/" + probe, "c/" + probe, "/" + probe + "\\"},
      {"sub/new", "c/DIST/sub/NEW", "SUB/NEW\\"},
      {"sub\\new2", "c/DIST/sub/NEW2", "SUB\\NEW2\\"},
      {"c:/spell/", "c/SPELL", "C:/SPELL/"},
      {"\\dist/../spell2", "c/SPELL2", "\\DIST/../SPELL2\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ProgramRig rig;
    MakeDir(rig.Host("c/DIST/sub"));
    ProgramResult r = rig.Run("h" + kBs7 + c.typed + "\r");
    std::string upper = c.typed;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    EXPECT_EQ(r.ExitCode, 0) << Escape(r.Output);
    EXPECT_EQ(
        Escape(r.Output),
        Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + kErase7 + upper +
               "\n" + kHardDriveCopies + PathAdvice(c.shown) + kClosing));
    rig.ExpectCopies(rig.Host(c.target), kHardDriveNames);
    // The old fault put a host path at the real root.
    const std::string host_probe = "/" + probe;
    EXPECT_FALSE(FileExists(host_probe)) << host_probe;
    if (FileExists(host_probe)) {
      for (const std::string& name : ListDirectory(host_probe)) {
        ::unlink((host_probe + "/" + name).c_str());
      }
      ::rmdir(host_probe.c_str());
    }
  }
}

TEST(InstallProgramTest, ADirectoryLinkedOutsideTheDrivesIsRefused) {
  ProgramRig rig;
  MakeDir(rig.Host("outside"));
  ASSERT_EQ(::symlink(rig.Host("outside").c_str(), rig.Host("c/OUT").c_str()),
            0);
  ProgramResult r = rig.Run("h" + kBs7 + "c:\\out\\lxv\r\x1b");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(
      Escape(r.Output),
      Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + kErase7 +
             "C:\\OUT\\LXV\nCould not created the directory\n" +
             rig.Host("c/OUT/LXV") + ": lies outside the mapped drives\n\n" +
             kDirPrompt + kClosing));
  EXPECT_TRUE(ListDirectory(rig.Host("outside")).empty());
}

// Without LXV_DRIVE_C, drive C is the host's "/": the distribution is found
// there, but no answer on C is made or written, and the screen says once
// which variable maps C and, at each refusal, why. Every answer here lies
// in the temporary tree, so that a fault writes nothing elsewhere.
TEST(InstallProgramTest, NothingIsWrittenOntoADriveThatIsNotMapped) {
  const std::string notice =
      "Drive C: is not mapped: it is the host's /, searched but never "
      "written to.\n"
      "To install onto C:, map it to a directory first: "
      "LXV_DRIVE_C=$HOME/dos/c\n\n";
  const std::string refusal = "\nCould not created the directory\n";
  const std::string c_not_mapped =
      refusal +
      "Drive C: is not mapped: set LXV_DRIVE_C to a host directory, e.g. "
      "LXV_DRIVE_C=$HOME/dos/c\n\n" +
      kDirPrompt + "\n";
  struct Case {
    std::string label;
    // After the default text is erased ("" keeps it); <c> stands for the
    // temporary c/ spelled on drive C, <d> for the host directory of D.
    std::string typed;
    std::string after;  // the screen after the typed line
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"the default C:\\LXV\\", "", c_not_mapped, 255},
      {"a relative answer on the current drive", "NEW", c_not_mapped, 255},
      {"an absolute answer on C", "<c>\\NEW", c_not_mapped, 255},
      {"an answer on a mapped drive", "D:\\LXV",
       "\n" + kHardDriveCopies + PathAdvice("D:\\LXV\\") + kClosing, 0},
      {"a directory on a mapped drive that links out of it", "D:\\OUT\\LXV",
       refusal + "<d>/OUT/LXV: lies outside the mapped drives\n\n" +
           kDirPrompt + "\n",
       255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    rig.map_c = false;
    rig.other_drives['D'] = rig.Host("d");
    MakeDir(rig.Host("d"));
    MakeDir(rig.Host("outside"));
    ASSERT_EQ(::symlink(rig.Host("outside").c_str(), rig.Host("d/OUT").c_str()),
              0);
    std::string on_c = "C:";
    for (char ch : rig.Host("c")) {
      on_c.push_back(ch == '/' ? '\\' : static_cast<char>(std::toupper(ch)));
    }
    const std::string typed = ReplaceAll(c.typed, "<c>", on_c);
    if (typed.size() > kMaxDirLength) {
      ADD_FAILURE() << "the temporary directory's name is too long to type: "
                    << typed;
      continue;
    }
    // The default answer names /LXV on the host; a fault would make it.
    const bool had_root_lxv = FileExists("/LXV");
    ProgramResult r =
        rig.Run(typed.empty() ? "h\r" : "h" + kBs7 + typed + "\r");
    if (!had_root_lxv && FileExists("/LXV")) {
      ADD_FAILURE() << "/LXV was made";
      for (const std::string& name : ListDirectory("/LXV")) {
        ::unlink(("/LXV/" + name).c_str());
      }
      ::rmdir("/LXV");
    }
    EXPECT_EQ(r.ExitCode, c.exit_code);
    EXPECT_EQ(Escape(r.Output),
              Escape(kHead + notice + kModePrompt + "H\n\n" + kDirPrompt +
                     (typed.empty() ? "" : kErase7 + typed) +
                     ReplaceAll(c.after, "<d>", rig.Host("d"))));
    EXPECT_EQ(ListDirectory(rig.Host("c")),
              (std::vector<std::string>{"DIST", "EMPTY"}));
    EXPECT_EQ(ListDirectory(rig.Host("c/DIST")).size(), 5u);
    EXPECT_TRUE(ListDirectory(rig.Host("outside")).empty());
    if (c.exit_code == 0) rig.ExpectCopies(rig.Host("d/LXV"), kHardDriveNames);
  }
}

// A copy onto a mapped drive never writes through a link to a file
// elsewhere: the file the link names stays as it was.
TEST(InstallProgramTest, ACopyIsNeverWrittenThroughALinkOutOfTheDrives) {
  ProgramRig rig;
  rig.map_c = false;
  rig.other_drives['D'] = rig.Host("d");
  MakeDir(rig.Host("d"));
  MakeDir(rig.Host("d/LXV"));
  WriteFileBytes(rig.Host("victim"), "not yours");
  ASSERT_EQ(
      ::symlink(rig.Host("victim").c_str(), rig.Host("d/LXV/LXV.EXE").c_str()),
      0);
  ProgramResult r = rig.Run("h" + kBs7 + "D:\\LXV\r");
  EXPECT_EQ(r.ExitCode, 1) << Escape(r.Output);
  EXPECT_NE(r.Output.find("Could not copy LXV.EXE"), std::string::npos)
      << Escape(r.Output);
  EXPECT_EQ(ReadFileOrDie(rig.Host("victim")), "not yours");
}

// --help, and no other argument, is taken; the help says where the
// distribution comes from and how drives are mapped.
TEST(InstallProgramTest, HelpAndArguments) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    ProgramResult r = RunProgram(ProgramPath("install"), {flag}, {});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_TRUE(r.Output.starts_with("Usage: install\n")) << r.Output;
    for (const char* text :
         {"INSTALL.EXE", "LXV.EXE", "VORNE.DCT", "KESTO.EXE", "UPDATE.EXE",
          "your own Lexivore 3.0\ndisks", "LXV_DRIVE_C=$HOME/dos/c"}) {
      EXPECT_NE(r.Output.find(text), std::string::npos) << text;
    }
  }
  ProgramRig rig;
  ProgramOptions options;
  options.Input = "h\r";
  options.WorkingDirectory = rig.working_directory;
  options.Env = rig.Environment();
  ProgramResult r = RunProgram(ProgramPath("install"), {"C:\\LXV"}, options);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Output, "");
  EXPECT_NE(r.Errors.find("install --help"), std::string::npos) << r.Errors;
  EXPECT_EQ(ListDirectory(rig.Host("c")),
            (std::vector<std::string>{"DIST", "EMPTY"}));
}

// The current directory is the process's own, whatever its siblings are
// called: the distribution is found there, and every spelling of it is
// refused as the target (the same device and inode).
TEST(InstallProgramTest, TheCurrentDirectoryIsTheProcesssOwn) {
  const Distribution other = Distribution::WithSizes(111, 222, 333, 444);
  struct Case {
    std::string label;
    std::string sibling;  // next to c/dist, the current directory
    bool sibling_holds_other;
  };
  for (const Case& c : {Case{"a sibling DIST with other files", "DIST", true},
                        Case{"an empty sibling Dist", "Dist", false}}) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    MakeDir(rig.Host("c/dist"));
    rig.WriteDistribution(rig.Host("c/dist"));
    for (const std::string& name : ListDirectory(rig.Host("c/DIST"))) {
      ASSERT_EQ(::unlink(rig.Host("c/DIST/" + name).c_str()), 0);
    }
    ASSERT_EQ(::rmdir(rig.Host("c/DIST").c_str()), 0);
    MakeDir(rig.Host("c/" + c.sibling));
    if (c.sibling_holds_other) {
      Distribution mine = rig.dist;
      rig.dist = other;
      rig.WriteDistribution(rig.Host("c/" + c.sibling));
      rig.dist = mine;
    }
    rig.working_directory = rig.Host("c/dist");
    ProgramResult r = rig.Run("h\r");
    EXPECT_EQ(r.ExitCode, 0) << Escape(r.Output);
    rig.ExpectCopies(rig.Host("c/LXV"), kHardDriveNames);
    rig.ExpectSourceIntact(rig.Host("c/dist"));
  }
  for (const std::string& typed :
       {std::string("C:\\DIST"), std::string("c:\\dist\\"),
        std::string("C:/DIST"), std::string("\\DIST"), std::string("."),
        std::string("C:\\DIST\\."), std::string("..\\DIST")}) {
    SCOPED_TRACE(typed);
    ProgramRig rig;
    ProgramResult r = rig.Run("h" + kBs7 + typed + "\r\x1b");
    std::string upper = typed;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(Escape(r.Output),
              Escape(kHead + kModePrompt + "H\n\n" + kDirPrompt + kErase7 +
                     upper + "\nCannot install to the current directory.\n\n" +
                     kDirPrompt + kClosing));
    rig.ExpectSourceIntact(rig.Host("c/DIST"));
    EXPECT_EQ(ListDirectory(rig.Host("c/DIST")).size(), 5u);
  }
}

// Failed copies: the file and the cause on one line, the partial target
// removed, no PATH advice, the closing note, exit code 1.
TEST(InstallProgramTest, FailedCopiesAreReportedAndCleanedUp) {
  std::string no_disk;  // why no small disk can be mounted here
  {
    ProgramRig probe;
    probe.MountSmallDisk("c/EMPTY", 16384, &no_disk);
  }
  struct Case {
    std::string label;
    std::function<void(ProgramRig*)> prepare;
    std::string keys;
    std::string failed_line;
    std::function<void(const ProgramRig&)> check;  // the files afterwards
    bool small_disk = false;                       // prepare mounts one
  };
  const std::string hard = "h\r";
  const std::vector<Case> cases = {
      {"a source file is missing",
       [](ProgramRig* rig) {
         ::unlink(rig->SourceFile(rig->Host("c/DIST"), "KESTO.EXE").c_str());
       },
       hard,
       "Copying file: KESTO.EXE...\nCould not copy KESTO.EXE: the source file "
       "cannot be opened (C:\\DIST\\KESTO.EXE: No such file or directory).",
       [](const ProgramRig& rig) {
         rig.ExpectCopies(rig.Host("c/LXV"), {"LXV.EXE", "VORNE.DCT"});
       }},
      {"a directory where the target file goes",
       [](ProgramRig* rig) {
         MakeDir(rig->Host("c/LXV"));
         MakeDir(rig->Host("c/LXV/VORNE.DCT"));
       },
       hard,
       "Copying file: VORNE.DCT...\nCould not copy VORNE.DCT: the target file "
       "cannot be created (C:\\LXV\\VORNE.DCT is a directory).",
       [](const ProgramRig& rig) {
         EXPECT_EQ(ListDirectory(rig.Host("c/LXV")),
                   (std::vector<std::string>{"LXV.EXE", "VORNE.DCT"}));
         rig.ExpectSourceIntact(rig.Host("c/DIST"));
       }},
      {"a full disk",
       [](ProgramRig* rig) {
         // Four pages: LXV.EXE (9000 bytes) fits, VORNE.DCT (20000) not.
         MakeDir(rig->Host("c/LXV"));
         std::string why;
         ASSERT_TRUE(rig->MountSmallDisk("c/LXV", 16384, &why)) << why;
       },
       hard,
       "Copying file: VORNE.DCT...\nCould not copy VORNE.DCT: the target disk "
       "is full (C:\\LXV\\VORNE.DCT: No space left on device).",
       [](const ProgramRig& rig) {
         // The partial target is gone.
         rig.ExpectCopies(rig.Host("c/LXV"), {"LXV.EXE"});
       },
       true},
      {"a device where the target file goes",
       [](ProgramRig* rig) {
         rig->other_drives['D'] = "/dev";  // so that /dev/null is on a drive
         MakeDir(rig->Host("c/LXV"));
         ASSERT_EQ(::symlink("/dev/null", rig->Host("c/LXV/KESTO.EXE").c_str()),
                   0);
       },
       hard,
       "Copying file: KESTO.EXE...\nCould not copy KESTO.EXE: the target file "
       "cannot be created (C:\\LXV\\KESTO.EXE is not a regular file).",
       [](const ProgramRig& rig) {
         // The device is not written to, and the link, the user's, stays.
         struct stat st;
         ASSERT_EQ(::lstat(rig.Host("c/LXV/KESTO.EXE").c_str(), &st), 0);
         EXPECT_TRUE(S_ISLNK(st.st_mode));
         EXPECT_EQ(
             ListDirectory(rig.Host("c/LXV")),
             (std::vector<std::string>{"KESTO.EXE", "LXV.EXE", "VORNE.DCT"}));
       }},
      {"a target that is another file of the distribution",
       [](ProgramRig* rig) {
         MakeDir(rig->Host("c/LXV"));
         ASSERT_EQ(
             ::link(rig->SourceFile(rig->Host("c/DIST"), "LXV.EXE").c_str(),
                    rig->Host("c/LXV/VORNE.DCT").c_str()),
             0);
       },
       hard,
       "Copying file: VORNE.DCT...\nCould not copy VORNE.DCT: the target is a "
       "file of the distribution (C:\\LXV\\VORNE.DCT).",
       [](const ProgramRig& rig) {
         rig.ExpectSourceIntact(rig.Host("c/DIST"));
       }},
      {"a target file linked to a place outside the drives",
       [](ProgramRig* rig) {
         MakeDir(rig->Host("c/LXV"));
         WriteFileBytes(rig->Host("outside"), "not ours");
         ASSERT_EQ(::symlink(rig->Host("outside").c_str(),
                             rig->Host("c/LXV/KESTO.EXE").c_str()),
                   0);
       },
       hard,
       "Copying file: KESTO.EXE...\nCould not copy KESTO.EXE: the target file "
       "cannot be created (C:\\LXV\\KESTO.EXE: lies outside the mapped "
       "drives).",
       [](const ProgramRig& rig) {
         EXPECT_EQ(ReadFileOrDie(rig.Host("outside")), "not ours");
       }},
      {"a target drive that is not ready", [](ProgramRig*) {}, "fb\r",
       "Copying file: LXV.EXE...\nCould not copy LXV.EXE: the target file "
       "cannot be created (B:\\LXV.EXE: drive B: is not ready).",
       [](const ProgramRig& rig) {
         rig.ExpectSourceIntact(rig.Host("c/DIST"));
       }},
      {"drive B is the same disk as drive A",
       [](ProgramRig* rig) {
         std::string disk = rig->NewDisk("both");
         rig->WriteDistribution(disk);
         rig->working_directory = rig->Host("c/EMPTY");
         rig->MapFloppy('A', disk);
         rig->MapFloppy('B', disk);
       },
       "fb\r",
       "Copying file: LXV.EXE...\nCould not copy LXV.EXE: the target is the "
       "source file itself (B:\\LXV.EXE).",
       [](const ProgramRig& rig) {
         rig.ExpectSourceIntact(rig.Host("disks/both"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.small_disk && !no_disk.empty()) {
      std::cout << "[  SKIPPED ] " << c.label << ": " << no_disk << "\n";
      continue;
    }
    ProgramRig rig;
    c.prepare(&rig);
    ProgramResult r = rig.Run(c.keys);
    EXPECT_EQ(r.ExitCode, 1) << r.Errors;
    EXPECT_TRUE(r.Output.ends_with(c.failed_line + "\n" + kClosing))
        << Escape(r.Output);
    EXPECT_EQ(r.Output.find("** Remember"), std::string::npos);
    c.check(rig);
  }
}

// The programs carry none of the test doubles. The binaries keep their
// symbols (the real keyboard's and file system's names are in them), so
// the names of the doubles would show if they were linked in.
TEST(ProgramFilesTest, NoTestDoublesInThePrograms) {
  const std::vector<std::string> doubles = {
      "ScriptedKeyboard", "BudgetPool", "StringConsole", "MemEnv", "FaultEnv"};
  for (const char* program : {"install", "update", "lxvdict"}) {
    SCOPED_TRACE(program);
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes(ProgramPath(program), &bytes));
    ASSERT_NE(bytes.find("NewPosixEnv"), std::string::npos)
        << "the program has no symbols to look at";
    for (const std::string& name : doubles) {
      EXPECT_EQ(bytes.find(name), std::string::npos) << name;
    }
  }
  std::string install;
  ASSERT_TRUE(ReadFileBytes(ProgramPath("install"), &install));
  EXPECT_NE(install.find("PosixKeyboard"), std::string::npos);
}

}  // namespace
}  // namespace lxv::testing
