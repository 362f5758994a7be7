// The real `install` program as a user runs it: keys on standard input,
// drives mapped onto temporary directories, the screen text byte for byte,
// the exit code and the files. Floppy swaps happen while the program waits
// at its prompts (an interactive session on pipes).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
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

TEST(InstallProgramTest, NoDistributionAnywhere) {
  ProgramRig rig;
  rig.working_directory = rig.Host("c/EMPTY");
  rig.MapFloppy('A', rig.NewDisk("blank"));  // B stays not ready
  ProgramResult r = rig.Run("h\r");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output,
            "Lexivore v3.0 installation utility\n"
            "\n"
            "Looking for install files...\n"
            "Cannot find Lexivore files to install.\n"
            "\n"
            "Change to the drive or directory with install files before\n"
            "running Install.\n");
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
// user decides which disk to put in (answer returns the disk for the
// prompt's kind and its number, counted from 1), then presses Enter.
struct SingleDriveRun {
  int exit_code = -1;
  std::string screen;
};
SingleDriveRun RunSingleDrive(
    ProgramRig* rig, const std::string& source,
    std::function<std::string(bool is_target, int number)> answer) {
  rig->working_directory = rig->Host("c/EMPTY");
  rig->MapFloppy('A', source);
  Session session(ProgramPath("install"), {}, rig->Interactive(false));
  EXPECT_TRUE(session.Started());
  EXPECT_TRUE(session.WaitFor(kModePrompt));
  session.Send("fa");
  int targets = 0, sources = 0;
  for (;;) {
    // The next prompt, whichever it is: the program waits there.
    if (!session.WaitFor("Press [ENTER] when ready")) break;
    std::string screen = session.ScreenText();
    size_t target_at = screen.rfind("Insert target floppy");
    size_t source_at = screen.rfind("Insert source floppy");
    bool is_target = source_at == std::string::npos ||
                     (target_at != std::string::npos && target_at > source_at);
    std::string disk = answer(is_target, is_target ? ++targets : ++sources);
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

TEST(SingleDriveProgramTest, SwapsPerBatchAndAsksAgainWhileTheSourceIsIn) {
  ProgramRig rig;
  // 204801 bytes: two batches of up to 50 blocks.
  rig.dist = Distribution::WithSizes(204801, 20000, 4096, 5000);
  std::string source = rig.NewDisk("source");
  std::string target = rig.NewDisk("target");
  rig.WriteDistribution(source);
  WriteFileBytes(target + "/LXV.EXE", Bytes(300000, 6));  // older, longer
  SingleDriveRun run = RunSingleDrive(
      &rig, source, [&](bool is_target, int number) -> std::string {
        // At the first target prompt the user presses Enter without a swap.
        if (is_target) return number == 1 ? "" : target;
        return source;
      });
  EXPECT_EQ(run.exit_code, 0);
  std::string lxv = "Copying file: LXV.EXE...\n" + kTargetPrompt + "\n" +
                    kTargetPrompt + "\n" + kSourcePrompt + "\n" +
                    kTargetPrompt + "\n" + kSourcePrompt + "\n";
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
  EXPECT_EQ(Escape(r.Output),
            Escape(kSingleDriveHead + "Copying file: LXV.EXE...\n" +
                   kTargetPrompt + "\n" + kTargetPrompt + "\n" + kTargetPrompt +
                   "\n" + kTargetPrompt + "\n"));
  rig.ExpectSourceIntact(source);
  EXPECT_EQ(ListDirectory(source).size(), 5u);
}

TEST(SingleDriveProgramTest, WrongDiskAfterASwapFailsTheCopy) {
  struct Case {
    std::string label;
    // Which disk goes in at the given prompt; "" keeps the right one.
    bool at_target;
    int number;
    std::string disk;  // "blank" or "target"
    std::string failure;
    bool shrink_source = false;
  };
  const std::vector<Case> cases = {
      {"a blank disk for the second batch", true, 2, "blank",
       "Could not copy LXV.EXE: the disk in the drive does not hold the part "
       "already copied (A:\\LXV.EXE: No such file or directory)."},
      {"a blank disk instead of the source", false, 1, "blank",
       "Could not copy LXV.EXE: the source file cannot be read again "
       "(A:\\LXV.EXE: No such file or directory)."},
      {"the source shrank while it was out", false, 1, "",
       "Could not copy LXV.EXE: the disk in the drive does not hold the file "
       "being copied (A:\\LXV.EXE: 100 bytes, not 204801).",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    rig.dist = Distribution::WithSizes(204801, 20000, 4096, 5000);
    std::string source = rig.NewDisk("source");
    std::string target = rig.NewDisk("target");
    std::string blank = rig.NewDisk("blank");
    rig.WriteDistribution(source);
    SingleDriveRun run = RunSingleDrive(
        &rig, source, [&](bool is_target, int number) -> std::string {
          if (is_target == c.at_target && number == c.number) {
            if (c.shrink_source) {
              WriteFileBytes(rig.SourceFile(source, "LXV.EXE"), Bytes(100, 1));
              return source;
            }
            return c.disk == "blank" ? blank : target;
          }
          return is_target ? target : source;
        });
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.screen.ends_with("Press [ENTER] when ready\n" + c.failure +
                                     "\n" + kClosing))
        << Escape(run.screen);
    EXPECT_TRUE(ListDirectory(blank).empty());
  }
}

// Failed copies: the file and the cause on one line, the partial target
// removed, no PATH advice, the closing note, exit code 1.
TEST(InstallProgramTest, FailedCopiesAreReportedAndCleanedUp) {
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  struct Case {
    std::string label;
    std::function<void(ProgramRig*)> prepare;
    std::string keys;
    std::string failed_line;
    std::function<void(const ProgramRig&)> check;  // the files afterwards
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
       "cannot be created (C:\\LXV\\VORNE.DCT: Is a directory).",
       [](const ProgramRig& rig) {
         EXPECT_EQ(ListDirectory(rig.Host("c/LXV")),
                   (std::vector<std::string>{"LXV.EXE", "VORNE.DCT"}));
         rig.ExpectSourceIntact(rig.Host("c/DIST"));
       }},
      {"a full disk",
       [](ProgramRig* rig) {
         MakeDir(rig->Host("c/LXV"));
         ASSERT_EQ(::symlink("/dev/full", rig->Host("c/LXV/VORNE.DCT").c_str()),
                   0);
       },
       hard,
       "Copying file: VORNE.DCT...\nCould not copy VORNE.DCT: the target disk "
       "is full (C:\\LXV\\VORNE.DCT: No space left on device).",
       [](const ProgramRig& rig) {
         // The partial target (here the link to the full disk) is gone.
         rig.ExpectCopies(rig.Host("c/LXV"), {"LXV.EXE"});
       }},
      {"the source directory under another name", [](ProgramRig*) {},
       "h" + kBs7 + ".\r",
       "Copying file: LXV.EXE...\nCould not copy LXV.EXE: the target is the "
       "source file itself (.\\LXV.EXE).",
       [](const ProgramRig& rig) {
         rig.ExpectSourceIntact(rig.Host("c/DIST"));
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

}  // namespace
}  // namespace lxv::testing
