// lexivore as a user runs it: the front command of the build tree, each of
// its commands compared with the program it stands for run directly, on the
// same arguments, input and files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::ProgramOptions;
using testing::ProgramPath;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::RunProgram;
using testing::Session;
using testing::SessionOptions;
using testing::TempDir;
using testing::WriteFileBytes;

std::string Describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

void ExpectSameRun(const ProgramResult& front, const ProgramResult& direct) {
  EXPECT_EQ(front.ExitCode, direct.ExitCode) << Describe(front);
  EXPECT_EQ(Escape(front.Output), Escape(direct.Output));
  EXPECT_EQ(Escape(front.Errors), Escape(direct.Errors));
}

ProgramResult Front(const std::vector<std::string>& args,
                    const ProgramOptions& options = {}) {
  return RunProgram(ProgramPath("lexivore"), args, options);
}

ProgramResult Direct(const std::string& program,
                     const std::vector<std::string>& args,
                     const ProgramOptions& options = {}) {
  return RunProgram(ProgramPath(program), args, options);
}

// Two directories with the same sample dictionaries, made by lxvdict: a
// main dictionary and an older-format dictionary of two sections.
class UpdateSample {
 public:
  UpdateSample() {
    for (const TempDir* dir : {&front_, &direct_}) {
      WriteFileBytes(dir->File("main.txt"), "apple\nbanana\ncherry\n");
      WriteFileBytes(dir->File("old.txt"),
                     "apple\nAbernathy\nbanana\nquince\nZanzibar\n");
      ProgramOptions in_dir;
      in_dir.WorkingDirectory = dir->path();
      EXPECT_EQ(Direct("lxvdict", {"build", "main.txt", "VORNE.DCT"}, in_dir)
                    .ExitCode,
                0);
      EXPECT_EQ(Direct("lxvdict",
                       {"build", "--old", "old.txt", "OLD.DIC",
                        "--section-words", "2"},
                       in_dir)
                    .ExitCode,
                0);
    }
  }
  const TempDir& front() const { return front_; }
  const TempDir& direct() const { return direct_; }

 private:
  TempDir front_, direct_;
};

TEST(LexivoreTest, UpdateMovesTheWordsAsUpdateDoes) {
  UpdateSample sample;
  ProgramOptions front_options, direct_options;
  front_options.WorkingDirectory = sample.front().path();
  direct_options.WorkingDirectory = sample.direct().path();
  ProgramResult front =
      Front({"update", "OLD.DIC", "VORNE.DCT"}, front_options);
  ProgramResult direct =
      Direct("update", {"OLD.DIC", "VORNE.DCT"}, direct_options);
  ExpectSameRun(front, direct);
  EXPECT_EQ(front.ExitCode, 0);
  EXPECT_NE(front.Output.find("Moving words: 1\b2\b3\b"), std::string::npos)
      << Escape(front.Output);
  EXPECT_EQ(ReadFileOrDie(sample.front().File("VORNE1.USR")),
            ReadFileOrDie(sample.direct().File("VORNE1.USR")));

  ProgramResult words = Front({"dict", "words", "VORNE1.USR"}, front_options);
  EXPECT_EQ(words.ExitCode, 0) << Describe(words);
  // In trie order; "A" is in every user dictionary.
  EXPECT_EQ(words.Output, "QUINCE\nZANZIBAR\nA\nABERNATHY\n");
}

TEST(LexivoreTest, UpdateKeepsItsUsageErrorAndExitCode) {
  TempDir dir;
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  ProgramResult front = Front({"update"}, options);
  ExpectSameRun(front, Direct("update", {}, options));
  EXPECT_EQ(front.ExitCode, 10);
  EXPECT_NE(front.Output.find("\nUsage: UPDATE olddictionary newdictionary\n"),
            std::string::npos)
      << Escape(front.Output);

  front = Front({"update", "MISSING.DIC", "VORNE.DCT"}, options);
  ExpectSameRun(front, Direct("update", {"MISSING.DIC", "VORNE.DCT"}, options));
  EXPECT_EQ(front.ExitCode, 10);
}

TEST(LexivoreTest, InstallRunsTheDialogueAsInstallDoes) {
  // A distribution in the current directory and one answer short of the
  // end: H, then the input ends at the directory prompt (the break key).
  TempDir dir;
  WriteFileBytes(dir.File("INSTALL.EXE"), "install");
  WriteFileBytes(dir.File("LXV.EXE"), "lxv");
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  options.Input = "h";
  options.UnsetEnv = {"LXV_DRIVE_A", "LXV_DRIVE_B", "LXV_DRIVE_C"};
  ProgramResult front = Front({"install"}, options);
  ExpectSameRun(front, Direct("install", {}, options));
  EXPECT_EQ(front.ExitCode, 255);
  EXPECT_NE(front.Output.find("Enter directory to install to: C:\\LXV\\"),
            std::string::npos)
      << Escape(front.Output);

  // --help reaches install, which prints its help instead of the dialogue.
  front = Front({"install", "--help"}, options);
  ExpectSameRun(front, Direct("install", {"--help"}, options));
  EXPECT_EQ(front.ExitCode, 0);
  EXPECT_EQ(front.Output.rfind("Usage: install\n", 0), 0u) << front.Output;
}

// lexivore gives way to install: on a terminal, Ctrl-C (SIGINT to the
// terminal's foreground processes) and a signal sent to the process started
// reach install alone, which puts the terminal back and ends as it does.
TEST(LexivoreTest, InstallOwnsTheTerminalAndItsSignals) {
  struct Case {
    std::string label;
    std::string keys;   // sent at the first question
    int signal_number;  // or sent instead of keys
    int exit_code;
  };
  const std::vector<Case> cases = {
      {"Ctrl-C", "\x03", 0, 255},
      {"a terminating signal", "", SIGTERM, 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    WriteFileBytes(dir.File("INSTALL.EXE"), "install");
    WriteFileBytes(dir.File("LXV.EXE"), "lxv");
    SessionOptions options;
    options.WorkingDirectory = dir.path();
    options.UnsetEnv = {"LXV_DRIVE_A", "LXV_DRIVE_B", "LXV_DRIVE_C"};
    Session session(ProgramPath("lexivore"), {"install"}, options);
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor("Install to [H]ard drive or [F]loppy? "));
    termios during;
    ASSERT_TRUE(session.TerminalSettings(&during));
    EXPECT_FALSE(during.c_lflag & ECHO);
    if (c.signal_number != 0) {
      session.Signal(c.signal_number);
    } else {
      session.Send(c.keys);
    }
    EXPECT_EQ(session.Wait(), c.exit_code) << Escape(session.ScreenText());
    termios after;
    ASSERT_TRUE(session.TerminalSettings(&after));
    EXPECT_EQ(after.c_lflag, session.InitialSettings().c_lflag);
  }
}

TEST(LexivoreTest, DictPassesEveryArgumentUnchanged) {
  TempDir dir;
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  // A blank inside an argument, an empty argument and a byte above 127
  // reach lxvdict as they are: its messages name them.
  const std::vector<std::string> args = {"words", "no such \xE9 file"};
  ProgramResult front = Front({"dict", "words", "no such \xE9 file"}, options);
  ExpectSameRun(front, Direct("lxvdict", args, options));
  EXPECT_EQ(front.ExitCode, 1);
  EXPECT_NE(front.Errors.find("no such \xE9 file"), std::string::npos)
      << Escape(front.Errors);

  front = Front({"dict", "words", "", "extra"}, options);
  ExpectSameRun(front, Direct("lxvdict", {"words", "", "extra"}, options));
  EXPECT_EQ(front.ExitCode, 2);

  front = Front({"dict", "--help"}, options);
  ExpectSameRun(front, Direct("lxvdict", {"--help"}, options));
  EXPECT_EQ(front.ExitCode, 0);
}

TEST(LexivoreTest, DictReadsStandardInput) {
  TempDir dir;
  WriteFileBytes(dir.File("main.txt"), "apple\n");
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  ASSERT_EQ(
      Direct("lxvdict", {"build", "main.txt", "VORNE.DCT"}, options).ExitCode,
      0);
  options.Input = "apple\npear\n";
  ProgramResult front = Front({"dict", "unknown", "VORNE.DCT"}, options);
  EXPECT_EQ(front.ExitCode, 0) << Describe(front);
  EXPECT_EQ(front.Output, "pear\n");
}

TEST(LexivoreTest, VersionComesFromTheProject) {
  ProgramResult front = Front({"--version"});
  EXPECT_EQ(front.ExitCode, 0);
  EXPECT_EQ(front.Output, "lexivore " LXV_VERSION "\n");
  ProgramResult lxvdict = Direct("lxvdict", {"--version"});
  EXPECT_EQ(lxvdict.ExitCode, 0);
  EXPECT_EQ(lxvdict.Output, "lxvdict " LXV_VERSION "\n");
  EXPECT_EQ(Front({"dict", "--version"}).Output, lxvdict.Output);
}

TEST(LexivoreTest, HelpNamesEveryCommand) {
  ProgramResult r = Front({"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.rfind("Usage: lexivore update OLDDICT NEWDICT\n"
                           "       lexivore install [--help]\n"
                           "       lexivore dict COMMAND [ARGUMENT...]\n"
                           "       lexivore --help | --version\n",
                           0),
            0u)
      << r.Output;
  EXPECT_EQ(r.Errors, "");
}

TEST(LexivoreTest, AnUnwritableOutputIsAnError) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  for (const char* command : {"--help", "--version"}) {
    SCOPED_TRACE(command);
    ProgramResult r = RunProgram(
        "/bin/sh", {"-c", "\"$0\" " + std::string(command) + " >/dev/full",
                    ProgramPath("lexivore")});
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_EQ(r.Errors.rfind("lexivore: cannot write standard output: ", 0), 0u)
        << r.Errors;
  }
}

TEST(LexivoreTest, UnknownOrMissingCommandIsAUsageError) {
  ProgramResult r = Front({"frob", "x"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(r.Errors.rfind("lexivore: unknown command 'frob'\nUsage: ", 0), 0u)
      << r.Errors;
  // The programs' own names are not commands: lxvdict is "dict".
  EXPECT_EQ(Front({"lxvdict"}).ExitCode, 2);
  r = Front({});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_EQ(r.Errors.rfind("lexivore: no command given\n", 0), 0u) << r.Errors;
}

TEST(LexivoreTest, FoundThroughThePath) {
  // The shell finds lexivore on the PATH and passes the bare name as
  // argv[0]; lexivore must still find the programs. An empty entry, first,
  // last or between two others, is the current directory, as the shell
  // takes it; the other directories hold no lexivore.
  const std::string bin = ProgramPath("");
  TempDir elsewhere;
  const std::string other = elsewhere.path();
  struct Case {
    const char* name;
    std::string path;
    std::string working_directory;
  };
  const Case cases[] = {
      {"the directory named", bin + ":/usr/bin:/bin", ""},
      {"a leading empty entry", ":" + other + ":/usr/bin:/bin", bin},
      {"a trailing empty entry", other + ":/usr/bin:/bin:", bin},
      {"a doubled separator", other + "::/usr/bin:/bin", bin},
      {"the only entry empty", "", bin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": PATH=" + c.path);
    ProgramOptions options;
    options.Env["PATH"] = c.path;
    options.WorkingDirectory = c.working_directory;
    ProgramResult r =
        RunProgram("/bin/sh", {"-c", "lexivore dict --version"}, options);
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_EQ(r.Output, "lxvdict " LXV_VERSION "\n");
    r = RunProgram("/bin/sh", {"-c", "lexivore update"}, options);
    EXPECT_EQ(r.ExitCode, 10) << Describe(r);
  }
}

TEST(LexivoreTest, FoundThroughASymbolicLink) {
  TempDir dir;
  ASSERT_EQ(symlink(ProgramPath("lexivore").c_str(), dir.File("lx").c_str()),
            0);
  ProgramResult r = RunProgram(dir.File("lx"), {"dict", "--version"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "lxvdict " LXV_VERSION "\n");
}

TEST(LexivoreTest, NeverRunsAnotherProgramOfTheSameName) {
  // A copy of lexivore in a directory that holds an `install` (as /usr/bin
  // holds the host's) but not the kit's program directory: it must refuse,
  // not run the stranger.
  TempDir dir;
  ASSERT_EQ(mkdir(dir.File("bin").c_str(), 0755), 0);
  const std::string copy = dir.File("bin/lexivore");
  WriteFileBytes(copy, ReadFileOrDie(ProgramPath("lexivore")));
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  for (const char* name : {"bin/install", "bin/update"}) {
    WriteFileBytes(dir.File(name), "#!/bin/sh\necho stranger\n");
    ASSERT_EQ(chmod(dir.File(name).c_str(), 0755), 0);
  }
  for (const char* command : {"install", "update"}) {
    ProgramResult r = RunProgram(copy, {command});
    EXPECT_EQ(r.ExitCode, 127) << Describe(r);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors.rfind("lexivore: cannot run " + dir.File("bin/"), 0), 0u)
        << r.Errors;
    EXPECT_NE(r.Errors.find(std::string("/") + command +
                            ": No such file or directory\n"),
              std::string::npos)
        << r.Errors;
  }
}

}  // namespace
}  // namespace lxv
