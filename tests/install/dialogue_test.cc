// Source discovery and the destination dialogue in-process: the search
// order, the prompts with every key they accept or ignore, the directory
// line, directory creation and the refusals, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/install.h"
#include "platform/mem_env.h"
#include "tests/install/rig.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::InstallRig;
using testing::ReplaceAll;

const std::string kModePrompt = "Install to [H]ard drive or [F]loppy? ";
const std::string kDirPrompt = "Enter directory to install to: C:\\LXV\\";
const std::string kDrivePrompt = "Drive to install to [A or B]: ";
const std::string kBs7 = std::string(7, '\b');
const std::string kErase = "\b \b";

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// ---- Source discovery ------------------------------------------------------

TEST(FindSourceFilesTest, SearchesCurrentDirectoryThenAThenB) {
  struct Case {
    std::string label;
    std::string current;             // the current directory
    std::vector<std::string> files;  // files that exist
    std::string source_dir;          // empty: not found
  };
  const std::vector<Case> cases = {
      {"current directory wins over A",
       "C:\\DIST",
       {"C:\\DIST\\INSTALL.EXE", "C:\\DIST\\LXV.EXE", "A:\\INSTALL.EXE",
        "A:\\LXV.EXE"},
       "C:\\DIST\\"},
      {"a root stays one backslash",
       "C:\\",
       {"C:\\INSTALL.EXE", "C:\\LXV.EXE"},
       "C:\\"},
      {"half a distribution here, none on A, all on B",
       "C:\\DIST",
       {"C:\\DIST\\INSTALL.EXE", "B:\\INSTALL.EXE", "B:\\LXV.EXE"},
       "B:\\"},
      {"A before B",
       "C:\\DIST",
       {"A:\\INSTALL.EXE", "A:\\LXV.EXE", "B:\\INSTALL.EXE", "B:\\LXV.EXE"},
       "A:\\"},
      {"markers split over two places",
       "C:\\DIST",
       {"C:\\DIST\\LXV.EXE", "A:\\INSTALL.EXE"},
       ""},
      {"a current directory on no drive is not searched",
       "",
       {"INSTALL.EXE", "LXV.EXE", "\\INSTALL.EXE", "\\LXV.EXE", "B:\\LXV.EXE",
        "B:\\INSTALL.EXE"},
       "B:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MemEnv env;
    env.SetCurrentDosDirectory(c.current);
    for (const std::string& f : c.files) env.SetContents(f, "x");
    StringConsole screen;
    InstallContext context;
    context.Files = &env;
    context.Screen = &screen;
    context.SourceDir = "stale";
    EXPECT_EQ(FindSourceFiles(&context), !c.source_dir.empty());
    EXPECT_EQ(context.SourceDir, c.source_dir);
    if (c.source_dir.empty()) {
      EXPECT_EQ(screen.Text(),
                "Looking for install files...\n"
                "Cannot find Lexivore files to install.\n"
                "\n"
                "Change to the drive or directory with install files before\n"
                "running Install.\n");
    } else {
      EXPECT_EQ(screen.Text(), "Looking for install files...\n");
    }
  }
}

TEST(FindSourceFilesTest, MarkerThatCannotBeOpenedCountsAsMissing) {
  MemEnv env;
  env.SetCurrentDosDirectory("C:\\DIST");
  env.MakeDirectory("C:\\DIST\\INSTALL.EXE");  // a directory, not a file
  env.SetContents("C:\\DIST\\LXV.EXE", "x");
  env.SetContents("A:\\INSTALL.EXE", "x");
  env.SetContents("A:\\LXV.EXE", "x");
  env.SetContents("B:\\INSTALL.EXE", "x");
  env.SetContents("B:\\LXV.EXE", "x");
  FaultEnv faults(&env);
  faults.SetFault(FaultKind::kFail, 2);  // the open of A:\INSTALL.EXE
  StringConsole screen;
  InstallContext context;
  context.Files = &faults;
  context.Screen = &screen;
  EXPECT_TRUE(FindSourceFiles(&context));
  EXPECT_EQ(context.SourceDir, "B:\\");
}

TEST(ShowBannerTest, ClearsOnlyATerminal) {
  for (bool terminal : {false, true}) {
    StringConsole screen(terminal);
    InstallContext context;
    context.Screen = &screen;
    ShowBanner(&context);
    EXPECT_EQ(screen.Text(), std::string(terminal ? "\x1b[2J\x1b[H" : "") +
                                 "Lexivore v3.0 installation utility\n\n");
  }
}

// ---- Destination dialogue
// ----------------------------------------------------

struct DialogueCase {
  std::string label;
  std::string keys;
  Outcome outcome;
  std::string target_dir;  // when kDone
  std::string screen;      // "<tmp>/" stands for the rig's host directory
};

class SelectDestinationTest : public ::testing::Test {
 protected:
  // Each case in a rig of its own: drive C with C:\DIST (the current
  // directory, holding LXV.EXE) and C:\EXISTS, a disk in drive A, none in B.
  void Run(const DialogueCase& c) {
    SCOPED_TRACE(c.label);
    InstallRig rig;
    testing::MakeDir(rig.Host("c/EXISTS"));
    testing::WriteFileBytes(rig.Host("c/DIST/LXV.EXE"), "x");
    rig.Insert('A', rig.NewDisk("a"));
    rig.SetKeys(std::make_unique<ScriptedKeyboard>(c.keys));
    std::string target;
    EXPECT_EQ(SelectDestination(&rig.context, &target), c.outcome);
    if (c.outcome == Outcome::kDone) {
      EXPECT_EQ(target, c.target_dir);
      EXPECT_TRUE(testing::FileExists(rig.Host("c/DIST")));
    }
    EXPECT_EQ(Escape(rig.screen.Text()),
              Escape(ReplaceAll(c.screen, "<tmp>/", rig.Host(""))));
    EXPECT_TRUE(rig.keys()->UsedUp());
  }
};

TEST_F(SelectDestinationTest, ModeAndDrivePrompts) {
  const std::string hard = kModePrompt + "H\n\n" + kDirPrompt + "\n";
  const std::string floppy = kModePrompt + "F\n\n" + kDrivePrompt;
  const std::vector<DialogueCase> cases = {
      {"H and the default", "H\r", Outcome::kDone, "C:\\LXV\\", hard},
      {"lower case h", "h\r", Outcome::kDone, "C:\\LXV\\", hard},
      {"other keys give no output", std::string("xq1 \r\b\0\x7f\xe4h\r", 11),
       Outcome::kDone, "C:\\LXV\\", hard},
      {"floppy A", "fa", Outcome::kDone, "A:\\", floppy + "\n"},
      {"floppy B, other keys ignored",
       std::string("Fc\r\0\x01"
                   "b",
                   6),
       Outcome::kDone, "B:\\", floppy + "\n"},
      {"Esc at the mode prompt", "x\x1b", Outcome::kEscape, "", kModePrompt},
      {"Esc at the drive prompt", "fz\x1b", Outcome::kEscape, "", floppy},
      {"Esc at the directory line", "hab\x1b", Outcome::kEscape, "",
       kModePrompt + "H\n\n" + kDirPrompt + "AB"},
      {"keys run out at the mode prompt", "x", Outcome::kBreak, "",
       kModePrompt},
      {"keys run out at the drive prompt", "f", Outcome::kBreak, "", floppy},
      {"keys run out in the directory line", "hq", Outcome::kBreak, "",
       kModePrompt + "H\n\n" + kDirPrompt + "Q"},
  };
  for (const DialogueCase& c : cases) Run(c);
}

TEST_F(SelectDestinationTest, DirectoryLineEditing) {
  const std::string head = kModePrompt + "H\n\n" + kDirPrompt;
  const std::string a60 = "C:\\" + std::string(57, 'A');
  const std::vector<DialogueCase> cases = {
      {"typed letters are upper-cased and echoed",
       "h" + kBs7 + "c:\\exists\\lxv2\r", Outcome::kDone, "C:\\EXISTS\\LXV2\\",
       head + Repeat(kErase, 7) + "C:\\EXISTS\\LXV2\n"},
      {"Backspace on an empty line does nothing", "h" + kBs7 + "\b\bc:\\new\r",
       Outcome::kDone, "C:\\NEW\\", head + Repeat(kErase, 7) + "C:\\NEW\n"},
      {"Backspace edits the default", "h\b\b2\r", Outcome::kDone, "C:\\LX2\\",
       head + kErase + kErase + "2\n"},
      {"an existing directory is accepted", "h" + kBs7 + "c:\\exists\\\r",
       Outcome::kDone, "C:\\EXISTS\\",
       head + Repeat(kErase, 7) + "C:\\EXISTS\\\n"},
      {"another drive", "h" + kBs7 + "a:\\lxv\r", Outcome::kDone, "A:\\LXV\\",
       head + Repeat(kErase, 7) + "A:\\LXV\n"},
      {"the root of a ready drive", "h" + kBs7 + "a:\\\r", Outcome::kDone,
       "A:\\", head + Repeat(kErase, 7) + "A:\\\n"},
      {"60 characters and no more", "h" + kBs7 + a60 + "XYZ\r", Outcome::kDone,
       a60 + "\\", head + Repeat(kErase, 7) + a60 + "\n"},
      {"keys without a character and codes above 127 are ignored",
       std::string("h\0\x80\xff", 4) + "\r", Outcome::kDone, "C:\\LXV\\",
       head + "\n"},
      {"blank and 127 are typable", "h" + kBs7 + "c:\\a b\x7f\r",
       Outcome::kDone, "C:\\A B\x7f\\",
       head + Repeat(kErase, 7) + "C:\\A B\x7f\n"},
  };
  for (const DialogueCase& c : cases) Run(c);
}

// Each refusal is followed by the line that says why: the host path and
// the system's reason, or the variable of a drive that is not mapped.
TEST_F(SelectDestinationTest, RefusalsBringTheDefaultBack) {
  const std::string head = kModePrompt + "H\n\n" + kDirPrompt;
  const std::string could_not = "\nCould not created the directory\n";
  const std::string current = "\nCannot install to the current directory.\n\n";
  const std::vector<DialogueCase> cases = {
      {"two levels below an existing directory",
       "h" + kBs7 + "c:\\none\\lxv\r\r", Outcome::kDone, "C:\\LXV\\",
       head + Repeat(kErase, 7) + "C:\\NONE\\LXV" + could_not +
           "<tmp>/c/NONE/LXV: No such file or directory\n\n" + kDirPrompt +
           "\n"},
      {"an empty answer", "h" + kBs7 + "\r\x1b", Outcome::kEscape, "",
       head + Repeat(kErase, 7) + could_not +
           "An empty answer names no directory.\n\n" + kDirPrompt},
      {"a floppy drive without a disk", "h" + kBs7 + "b:\\lxv\r\x1b",
       Outcome::kEscape, "",
       head + Repeat(kErase, 7) + "B:\\LXV" + could_not +
           "<tmp>/drive_b/LXV: No such file or directory\n\n" + kDirPrompt},
      {"a drive that is not mapped", "h" + kBs7 + "d:\\lxv\r\x1b",
       Outcome::kEscape, "",
       head + Repeat(kErase, 7) + "D:\\LXV" + could_not +
           "Drive D: is not mapped: set LXV_DRIVE_D to a host directory, "
           "e.g. LXV_DRIVE_D=$HOME/dos/d\n\n" +
           kDirPrompt},
      {"the name of a file", "h" + kBs7 + "c:\\dist\\lxv.exe\r\x1b",
       Outcome::kEscape, "",
       head + Repeat(kErase, 7) + "C:\\DIST\\LXV.EXE" + could_not +
           "<tmp>/c/DIST/LXV.EXE: File exists\n\n" + kDirPrompt},
      {"the current directory", "h" + kBs7 + "c:\\dist\r\x1b", Outcome::kEscape,
       "", head + Repeat(kErase, 7) + "C:\\DIST" + current + kDirPrompt},
      {"the current directory with its backslash",
       "h" + kBs7 + "C:\\DIST\\\r\r", Outcome::kDone, "C:\\LXV\\",
       head + Repeat(kErase, 7) + "C:\\DIST\\" + current + kDirPrompt + "\n"},
  };
  for (const DialogueCase& c : cases) Run(c);
}

TEST(CreateDirectoryTest, CreatesOneLevelOnly) {
  InstallRig rig;
  testing::MakeDir(rig.Host("c/NEW"));
  rig.SetKeys(
      std::make_unique<ScriptedKeyboard>("h" + kBs7 + "c:\\new\\lxv\r"));
  std::string target;
  ASSERT_EQ(SelectDestination(&rig.context, &target), Outcome::kDone);
  EXPECT_TRUE(testing::FileExists(rig.Host("c/NEW/LXV")));
  EXPECT_EQ(testing::ListDirectory(rig.Host("c")),
            (std::vector<std::string>{"DIST", "NEW"}));
}
// ---- The whole sequence in-process
// ---------------------------------------------

TEST(RunInstallTest, EscPrintsTheClosingNoteRightAfterThePromptLine) {
  InstallRig rig;
  testing::Distribution::WithSizes(10, 10, 10).WriteTo(rig.Host("c/DIST"));
  rig.SetKeys(std::make_unique<ScriptedKeyboard>("\x1b"));
  EXPECT_EQ(RunInstall(&rig.context), 0);
  EXPECT_EQ(rig.screen.Text(),
            "Lexivore v3.0 installation utility\n"
            "\n"
            "Looking for install files...\n" +
                kModePrompt +
                "\n"
                "** See the manual about moving your user added words to the "
                "new dictionary\n"
                "   if you are currently using an older version of Lexivore\n"
                "\n");
}

TEST(RunInstallTest, BreakEndsTheLineAndExitsWith255) {
  InstallRig rig;
  testing::Distribution::WithSizes(10, 10, 10).WriteTo(rig.Host("c/DIST"));
  rig.SetKeys(std::make_unique<ScriptedKeyboard>("h"));
  EXPECT_EQ(RunInstall(&rig.context), 255);
  EXPECT_TRUE(rig.screen.Text().ends_with(kDirPrompt + "\n"))
      << Escape(rig.screen.Text());
}

}  // namespace
}  // namespace lxv
