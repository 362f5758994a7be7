// The real `install` program on a pseudo-terminal: keys read without echo,
// Backspace as the terminal sends it, cursor keys ignored, a lone Esc, and
// the terminal's settings put back on every way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/install/program_rig.h"
#include "tests/support/pty.h"

namespace lxv::testing {
namespace {

const std::string kClear = "\x1b[2J\x1b[H";

void ExpectSameSettings(const termios& a, const termios& b) {
  EXPECT_EQ(a.c_lflag, b.c_lflag);
  EXPECT_EQ(a.c_iflag, b.c_iflag);
  EXPECT_EQ(a.c_oflag, b.c_oflag);
  EXPECT_EQ(a.c_cc[VMIN], b.c_cc[VMIN]);
  EXPECT_EQ(a.c_cc[VTIME], b.c_cc[VTIME]);
}

TEST(TerminalTest, MainDialogueWithoutEcho) {
  ProgramRig rig;
  Session session(ProgramPath("install"), {}, rig.Interactive(true));
  ASSERT_TRUE(session.Started());
  const termios& before = session.InitialSettings();
  ASSERT_TRUE(before.c_lflag & ECHO);
  ASSERT_TRUE(before.c_lflag & ICANON);
  ASSERT_EQ(before.c_cc[VERASE], 127);

  ASSERT_TRUE(session.WaitFor(kModePrompt));
  termios during;
  ASSERT_TRUE(session.TerminalSettings(&during));
  EXPECT_FALSE(during.c_lflag & ECHO);
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_TRUE(during.c_lflag & ISIG);

  // A key the prompt ignores, a cursor key, then the answer.
  session.Send("x");
  session.Send("\x1b[A");
  session.Send("h");
  ASSERT_TRUE(session.WaitFor("H\n\n" + kDirPrompt));
  // Backspace as the terminal sends it erases "LXV\".
  session.Send("\x7f\x7f\x7f\x7f");
  ASSERT_TRUE(session.WaitFor("\b \b\b \b\b \b\b \b"));
  session.Send("\x1b[D");  // cursor left: ignored in the line too
  session.Send("new\r");
  EXPECT_EQ(session.Wait(), 0);

  EXPECT_EQ(Escape(session.ScreenText()),
            Escape(kClear + kHead + kModePrompt + "H\n\n" + kDirPrompt +
                   "\b \b\b \b\b \b\b \bNEW\n" + kHardDriveCopies +
                   PathAdvice("C:\\NEW\\") + kClosing));
  rig.ExpectCopies(rig.Host("c/NEW"),
                   {"LXV.EXE", "VORNE.DCT", "KESTO.EXE", "UPDATE.EXE"});
  termios after;
  ASSERT_TRUE(session.TerminalSettings(&after));
  ExpectSameSettings(after, before);
}

// Every way out puts the terminal back as it was.
TEST(TerminalTest, SettingsAreRestoredOnEveryWayOut) {
  std::string no_disk;  // why no small disk can be mounted here
  {
    ProgramRig probe;
    probe.MountSmallDisk("c/EMPTY", 16384, &no_disk);
  }
  // The copy of VORNE.DCT fails: the disk is full, or, where no small disk
  // can be had, a directory has its name.
  const std::string failed_copy =
      no_disk.empty()
          ? "the target disk is full (C:\\LXV\\VORNE.DCT: No space left on "
            "device).\n"
          : "the target file cannot be created (C:\\LXV\\VORNE.DCT: Is a "
            "directory).\n";
  struct Case {
    std::string label;
    std::string keys;   // sent at the directory prompt
    int signal_number;  // or sent instead of keys
    int exit_code;
    std::string screen_end;
  };
  const std::vector<Case> cases = {
      {"Esc alone", "\x1b", 0, 0, kDirPrompt + kClosing},
      {"Ctrl-C", "\x03", 0, 255, kDirPrompt + "\n"},
      {"end of input (Ctrl-D)", "\x04", 0, 255, kDirPrompt + "\n"},
      {"a failed copy", "\r", 0, 1, failed_copy + kClosing},
      {"a terminating signal", "", SIGTERM, 128 + SIGTERM, kDirPrompt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ProgramRig rig;
    // A disk of four pages: LXV.EXE (9000 bytes) fits, VORNE.DCT (20000)
    // does not.
    MakeDir(rig.Host("c/LXV"));
    if (no_disk.empty()) {
      std::string why;
      ASSERT_TRUE(rig.MountSmallDisk("c/LXV", 16384, &why)) << why;
    } else {
      MakeDir(rig.Host("c/LXV/VORNE.DCT"));
    }
    Session session(ProgramPath("install"), {}, rig.Interactive(true));
    ASSERT_TRUE(session.Started());
    ASSERT_TRUE(session.WaitFor(kModePrompt));
    session.Send("h");
    ASSERT_TRUE(session.WaitFor(kDirPrompt));
    termios during;
    ASSERT_TRUE(session.TerminalSettings(&during));
    EXPECT_FALSE(during.c_lflag & ECHO);
    if (c.signal_number != 0) {
      session.Signal(c.signal_number);
    } else {
      session.Send(c.keys);
    }
    EXPECT_EQ(session.Wait(), c.exit_code);
    std::string screen = session.ScreenText();
    EXPECT_TRUE(screen.ends_with(c.screen_end)) << Escape(screen);
    termios after;
    ASSERT_TRUE(session.TerminalSettings(&after));
    ExpectSameSettings(after, session.InitialSettings());
  }
}

// Waits until the terminal is in the program's mode (no echo, keys one by
// one); false after a few seconds.
bool WaitForProgramMode(const Session& session) {
  for (int i = 0; i < 500; ++i) {
    termios now;
    if (session.TerminalSettings(&now) && !(now.c_lflag & (ICANON | ECHO))) {
      return true;
    }
    ::usleep(10000);
  }
  return false;
}

// Ctrl-Z gives the terminal back as it was while the program is stopped;
// brought back, the program reads single keys without echo again.
TEST(TerminalTest, StoppedWithCtrlZAndBroughtBack) {
  ProgramRig rig;
  Session session(ProgramPath("install"), {}, rig.Interactive(true));
  ASSERT_TRUE(session.Started());
  ASSERT_EQ(session.InitialSettings().c_cc[VSUSP], 0x1a);
  ASSERT_TRUE(session.WaitFor(kModePrompt));
  for (const std::string& at :
       {std::string("the mode prompt"), std::string("the directory line")}) {
    SCOPED_TRACE(at);
    session.Send("\x1a");
    ASSERT_TRUE(session.WaitStopped(5000));
    termios stopped;
    ASSERT_TRUE(session.TerminalSettings(&stopped));
    ExpectSameSettings(stopped, session.InitialSettings());
    session.Signal(SIGCONT);
    ASSERT_TRUE(WaitForProgramMode(session));
    if (at == "the mode prompt") {
      // A single key, without Enter, answers the prompt.
      session.Send("h");
      ASSERT_TRUE(session.WaitFor("H\n\n" + kDirPrompt));
    }
  }
  session.Send("\x1b");  // a lone Esc, not "^[" in a cooked line
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(
      Escape(session.ScreenText()),
      Escape(kClear + kHead + kModePrompt + "H\n\n" + kDirPrompt + kClosing));
  termios after;
  ASSERT_TRUE(session.TerminalSettings(&after));
  ExpectSameSettings(after, session.InitialSettings());
}

// With `stty erase ^H` the terminal sends 8 for Backspace; 127 (DEL) and 8
// are Backspace all the same, and neither is typed into the line.
TEST(TerminalTest, EveryEraseCharacterIsBackspace) {
  ProgramRig rig;
  SessionOptions options = rig.Interactive(true);
  options.AdjustTerminal = [](termios* t) { t->c_cc[VERASE] = 8; };
  Session session(ProgramPath("install"), {}, options);
  ASSERT_TRUE(session.Started());
  ASSERT_EQ(session.InitialSettings().c_cc[VERASE], 8);
  ASSERT_TRUE(session.WaitFor(kModePrompt));
  session.Send("h");
  ASSERT_TRUE(session.WaitFor(kDirPrompt));
  session.Send("\x7f\x08\x7f");
  ASSERT_TRUE(session.WaitFor("\b \b\b \b\b \b", 5000));
  session.Send("q\r");
  EXPECT_EQ(session.Wait(), 0);
  EXPECT_EQ(Escape(session.ScreenText()),
            Escape(kClear + kHead + kModePrompt + "H\n\n" + kDirPrompt +
                   "\b \b\b \b\b \bQ\n" + kHardDriveCopies +
                   PathAdvice("C:\\LQ\\") + kClosing));
  rig.ExpectCopies(rig.Host("c/LQ"),
                   {"LXV.EXE", "VORNE.DCT", "KESTO.EXE", "UPDATE.EXE"});
}

}  // namespace
}  // namespace lxv::testing
