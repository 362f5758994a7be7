// `lxvdict build` and the files it is given, run as a user runs it: OUT is
// never destroyed (a device, FIFO, socket or directory is refused, a link
// written through, a read-only or many-named file refused, mode and owner
// kept, the user's own OUT.tmp left alone), and the word list may be any
// readable stream (a pipe, a FIFO, /dev/stdin).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

using testing::kOtherGroup;
using testing::kOtherUser;
using testing::kRunner;
using testing::kRunnerGroup;
using testing::LinkStat;
using testing::LinkText;

class BuildFilesTest : public ::testing::Test {
 protected:
  BuildFilesTest() { WriteFileBytes(Path("list.txt"), "cat\ndog\n"); }

  ProgramResult Run(const std::vector<std::string>& args,
                    ProgramOptions options = {}) {
    options.WorkingDirectory = dir_.path();
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::vector<std::string> Names() const {
    return testing::ListDirectory(dir_.path());
  }

  // The words of a dictionary as `lxvdict words` lists them.
  std::string Words(const std::string& path) {
    ProgramResult r = Run({"words", path});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return r.Output;
  }

  // What `build list.txt` writes.
  std::string Built() {
    testing::TempDir other;
    WriteFileBytes(other.File("list.txt"), "cat\ndog\n");
    ProgramOptions options;
    options.WorkingDirectory = other.path();
    ProgramResult r = testing::RunProgram(testing::ProgramPath("lxvdict"),
                                          {"build", "list.txt", "X"}, options);
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return ReadFileOrDie(other.File("X"));
  }

  // Lets a run as kRunner work in the directory; false when no such run is
  // possible (not root, or kRunner cannot reach the program).
  bool OpenDirectoryToAll() {
    return testing::CanRunAs(testing::ProgramPath("lxvdict"), kRunner,
                             kRunnerGroup) &&
           chmod(dir_.path().c_str(), 0777) == 0;
  }

  void ExpectRefused(const ProgramResult& r, const std::string& why) {
    EXPECT_EQ(r.ExitCode, 1) << Escape(r.Errors);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors.rfind("lxvdict: cannot write OUT: ", 0), 0u)
        << Escape(r.Errors);
    EXPECT_NE(r.Errors.find(why), std::string::npos) << Escape(r.Errors);
  }

  testing::TempDir dir_;
};

// ---- OUT

TEST_F(BuildFilesTest, AnOutThatIsNoRegularFileIsRefusedAndLeftAlone) {
  const std::string out = Path("OUT");
  struct Case {
    const char* What;
    std::function<bool()> Make;
    mode_t Type;
    const char* Why;
  } cases[] = {
      {"a FIFO", [&] { return mkfifo(out.c_str(), 0644) == 0; }, S_IFIFO,
       "is not a regular file"},
      {"a socket",
       [&] {
         int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         if (out.size() >= sizeof address.sun_path) return false;
         std::memcpy(address.sun_path, out.c_str(), out.size() + 1);
         bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address),
                           sizeof address) == 0;
         close(fd);
         return bound;
       },
       S_IFSOCK, "is not a regular file"},
      {"a directory",
       [&] {
         return mkdir(out.c_str(), 0755) == 0 &&
                (WriteFileBytes(Path("OUT/inside"), "x"), true);
       },
       S_IFDIR, "is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_TRUE(c.Make());
    ExpectRefused(Run({"build", "list.txt", "OUT"}), c.Why);
    EXPECT_EQ(LinkStat(out).st_mode & S_IFMT, c.Type);
    EXPECT_EQ(Names(), (std::vector<std::string>{"OUT", "list.txt"}));
    if (c.Type == S_IFDIR) {
      EXPECT_EQ(testing::ListDirectory(out),
                std::vector<std::string>{"inside"});
      unlink(Path("OUT/inside").c_str());
      rmdir(out.c_str());
    } else {
      unlink(out.c_str());
    }
  }
}

TEST_F(BuildFilesTest, AnOutThatIsADeviceIsRefusedAndLeftAlone) {
  // The null device, made here: a device of the host is never put at risk.
  const std::string out = Path("OUT");
  if (mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "mknod: " << std::strerror(errno);
  }
  ExpectRefused(Run({"build", "list.txt", "OUT"}), "is not a regular file");
  EXPECT_TRUE(S_ISCHR(LinkStat(out).st_mode));
  EXPECT_EQ(LinkStat(out).st_rdev, makedev(1, 3));
  EXPECT_EQ(Names(), (std::vector<std::string>{"OUT", "list.txt"}));
  // And through a link.
  ASSERT_EQ(symlink("OUT", Path("LINK").c_str()), 0);
  ProgramResult r = Run({"build", "list.txt", "LINK"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Errors.find("not a regular file"), std::string::npos) << r.Errors;
  EXPECT_TRUE(S_ISCHR(LinkStat(out).st_mode));
  EXPECT_TRUE(S_ISLNK(LinkStat(Path("LINK")).st_mode));
}

TEST_F(BuildFilesTest, AnOutThatIsALinkIsWrittenThrough) {
  ASSERT_EQ(mkdir(Path("sub").c_str(), 0755), 0);
  WriteFileBytes(Path("sub/REAL.DCT"), "old bytes");
  ASSERT_EQ(chmod(Path("sub/REAL.DCT").c_str(), 0600), 0);
  ASSERT_EQ(symlink("sub/REAL.DCT", Path("OUT").c_str()), 0);
  ProgramResult r = Run({"build", "list.txt", "OUT"});
  EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
  EXPECT_EQ(LinkText(Path("OUT")), "sub/REAL.DCT");
  EXPECT_EQ(ReadFileOrDie(Path("sub/REAL.DCT")), Built());
  EXPECT_EQ(LinkStat(Path("sub/REAL.DCT")).st_mode & 07777, 0600u);
  EXPECT_EQ(Words("OUT"), "CAT\nDOG\n");
  EXPECT_EQ(testing::ListDirectory(Path("sub")),
            std::vector<std::string>{"REAL.DCT"});
  // The suggestion file lies beside the name given.
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"OUT", "OUT.SUG", "list.txt", "sub"}));

  // A link to nothing: no file is made through it.
  ASSERT_EQ(symlink("sub/NEW.DCT", Path("OUT2").c_str()), 0);
  r = Run({"build", "list.txt", "OUT2"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(Escape(r.Errors),
            "lxvdict: cannot write OUT2: is a symbolic link to sub/NEW.DCT, "
            "which does not exist; no file is made through a link\\n");
  EXPECT_EQ(LinkText(Path("OUT2")), "sub/NEW.DCT");
  EXPECT_FALSE(testing::FileExists(Path("sub/NEW.DCT")));

  // A loop of links is refused.
  ASSERT_EQ(symlink("LOOP", Path("LOOP").c_str()), 0);
  r = Run({"build", "list.txt", "LOOP"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(Escape(r.Errors),
            "lxvdict: cannot write LOOP: its symbolic links lead round in a "
            "loop (or through more than 40 links)\\n");
  EXPECT_EQ(LinkText(Path("LOOP")), "LOOP");
}

// Links are followed only where the kernel's protected_symlinks rule lets
// this user follow them: in a directory all users may write to and that
// has the sticky bit (as /tmp), a link is followed only when it is the
// runner's own or the directory owner's. Elsewhere, and for those links,
// OUT is written through the link; otherwise refused, the file it leads to
// left alone, where a shell's redirection would be refused as well.
TEST_F(BuildFilesTest, LinksInASharedDirectoryAreFollowedAsTheKernelWould) {
  if (geteuid() != 0) GTEST_SKIP() << "only root makes a link another user's";
  struct Case {
    const char* Name;
    mode_t DirectoryMode;
    uid_t DirectoryOwner;
    uid_t LinkOwner;
    bool Followed;
  };
  const Case cases[] = {
      {"sticky, all may write, another user's link", 01777, 0, kOtherUser,
       false},
      {"sticky, all may write, the runner's link", 01777, kOtherUser, 0, true},
      {"sticky, all may write, the owner's link", 01777, kOtherUser, kOtherUser,
       true},
      {"not sticky, another user's link", 0777, 0, kOtherUser, true},
      {"sticky, only its owner may write", 01755, kRunner, kOtherUser, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempDir area;
    const std::string shared = area.File("shared");
    ASSERT_EQ(mkdir(shared.c_str(), 0755), 0);
    ASSERT_EQ(chown(shared.c_str(), c.DirectoryOwner, 0), 0);
    ASSERT_EQ(chmod(shared.c_str(), c.DirectoryMode), 0);
    const std::string precious = area.File("root's file");
    WriteFileBytes(precious, "precious");
    const std::string link = shared + "/VORNE.DCT";
    ASSERT_EQ(symlink(precious.c_str(), link.c_str()), 0);
    ASSERT_EQ(lchown(link.c_str(), c.LinkOwner, 0), 0);
    ProgramResult r = Run({"build", "list.txt", link});
    if (c.Followed) {
      EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
      EXPECT_EQ(ReadFileOrDie(precious), Built());
    } else {
      EXPECT_EQ(r.ExitCode, 1);
      EXPECT_EQ(Escape(r.Errors),
                Escape("lxvdict: cannot write " + link +
                       ": is a symbolic "
                       "link that another user made in a directory all "
                       "users may write to; it is not followed\n"));
      EXPECT_EQ(ReadFileOrDie(precious), "precious");
    }
    EXPECT_EQ(LinkText(link), precious);
    // The link, and beside it the suggestion file of a dictionary built.
    const std::vector<std::string> names =
        c.Followed ? std::vector<std::string>{"VORNE.DCT", "VORNE.SUG"}
                   : std::vector<std::string>{"VORNE.DCT"};
    EXPECT_EQ(testing::ListDirectory(shared), names);
  }
}

TEST_F(BuildFilesTest, OutKeepsItsModeOwnerAndGroup) {
  WriteFileBytes(Path("OUT"), "old");
  ASSERT_EQ(chmod(Path("OUT").c_str(), 0600), 0);
  ASSERT_EQ(Run({"build", "list.txt", "OUT"}).ExitCode, 0);
  EXPECT_EQ(LinkStat(Path("OUT")).st_mode & 07777, 0600u);
  EXPECT_EQ(ReadFileOrDie(Path("OUT")), Built());
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  ASSERT_EQ(chown(Path("OUT").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(Path("OUT").c_str(), 0664), 0);
  ASSERT_EQ(Run({"build", "list.txt", "OUT"}).ExitCode, 0);
  EXPECT_EQ(LinkStat(Path("OUT")).st_uid, kOtherUser);
  EXPECT_EQ(LinkStat(Path("OUT")).st_gid, kOtherGroup);
  EXPECT_EQ(LinkStat(Path("OUT")).st_mode & 07777, 0664u);
}

TEST_F(BuildFilesTest, AReadOnlyOutIsRefusedWhoeverRuns) {
  std::vector<ProgramOptions> runs(1);
  const bool as_runner = OpenDirectoryToAll();
  if (as_runner) {
    runs.emplace_back();
    runs.back().Uid = kRunner;
    runs.back().Gid = kRunnerGroup;
  }
  for (const ProgramOptions& options : runs) {
    SCOPED_TRACE(options.Uid);
    WriteFileBytes(Path("OUT"), "read-only");
    ASSERT_EQ(chmod(Path("OUT").c_str(), 0444), 0);
    ExpectRefused(Run({"build", "list.txt", "OUT"}, options),
                  "OUT: Permission denied");
    EXPECT_EQ(ReadFileOrDie(Path("OUT")), "read-only");
    EXPECT_EQ(LinkStat(Path("OUT")).st_mode & 07777, 0444u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"OUT", "list.txt"}));
    unlink(Path("OUT").c_str());
  }
  if (!as_runner) {
    GTEST_SKIP() << "checked for this user only: another user's run needs "
                    "root and a program that user can reach";
  }
}

TEST_F(BuildFilesTest, AnOutWithSeveralNamesIsRefusedWithTheReason) {
  WriteFileBytes(Path("OUT"), "shared");
  ASSERT_EQ(link(Path("OUT").c_str(), Path("OTHER").c_str()), 0);
  ExpectRefused(Run({"build", "list.txt", "OUT"}),
                "has 2 names (hard links); saving it would part them, so "
                "it is not written");
  EXPECT_EQ(ReadFileOrDie(Path("OUT")), "shared");
  EXPECT_EQ(LinkStat(Path("OUT")).st_ino, LinkStat(Path("OTHER")).st_ino);
  EXPECT_EQ(Names(), (std::vector<std::string>{"OTHER", "OUT", "list.txt"}));
}

TEST_F(BuildFilesTest, TheUsersOwnTmpFileIsNeverTouched) {
  WriteFileBytes(Path("OUT.tmp"), "mine");
  WriteFileBytes(Path("elsewhere"), "precious");
  ASSERT_EQ(symlink("elsewhere", Path("NEW.tmp").c_str()), 0);
  for (const char* out : {"OUT", "NEW"}) {
    SCOPED_TRACE(out);
    ProgramResult r = Run({"build", "list.txt", out});
    EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
    EXPECT_EQ(ReadFileOrDie(Path(out)), Built());
  }
  EXPECT_EQ(ReadFileOrDie(Path("OUT.tmp")), "mine");
  EXPECT_EQ(LinkText(Path("NEW.tmp")), "elsewhere");
  EXPECT_EQ(ReadFileOrDie(Path("elsewhere")), "precious");
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEW", "NEW.SUG", "NEW.tmp",
                                               "OUT", "OUT.SUG", "OUT.tmp",
                                               "elsewhere", "list.txt"}));
}

// The suggestion file beside OUT is the kit's own: one of its name that
// is something else is the user's, and stays as it is.
TEST_F(BuildFilesTest, AFileOfTheSuggestionFilesNameIsReplacedOnlyWhenOurs) {
  WriteFileBytes(Path("OUT.SUG"), "my notes");
  ProgramResult r = Run({"build", "list.txt", "OUT"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(Escape(r.Errors),
            Escape("lxvdict: OUT was written, but not its suggestion file "
                   "OUT.SUG: a file of that name is there that is no "
                   "suggestion file; it is left as it is\n"));
  EXPECT_EQ(ReadFileOrDie(Path("OUT")), Built());
  EXPECT_EQ(ReadFileOrDie(Path("OUT.SUG")), "my notes");

  // One of ours is made anew.
  ASSERT_EQ(unlink(Path("OUT.SUG").c_str()), 0);
  ASSERT_EQ(Run({"build", "list.txt", "OUT"}).ExitCode, 0);
  const std::string first = ReadFileOrDie(Path("OUT.SUG"));
  WriteFileBytes(Path("list.txt"), "cat\ndog\nCairo\n");
  r = Run({"build", "list.txt", "OUT"});
  EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
  EXPECT_NE(ReadFileOrDie(Path("OUT.SUG")), first);
  EXPECT_EQ(Names(), (std::vector<std::string>{"OUT", "OUT.SUG", "list.txt"}));
}

// OUT is found before the word list is read; another program that
// replaces it or makes it meanwhile (here while the list, a FIFO, waits for
// its words) keeps its file, and the build says so and fails.
TEST_F(BuildFilesTest, AnOutReplacedWhileTheListIsReadIsLeftAsItIs) {
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  for (bool there_before : {true, false}) {
    SCOPED_TRACE(there_before ? "replaced" : "made");
    unlink(Path("OUT").c_str());
    if (there_before) WriteFileBytes(Path("OUT"), "old");
    std::thread other([this] {
      // The open waits for the build to open the list, which it does once
      // it has found OUT.
      int fd = open(Path("fifo").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      WriteFileBytes(Path("THEIRS"), "theirs");
      ASSERT_EQ(rename(Path("THEIRS").c_str(), Path("OUT").c_str()), 0);
      const std::string words = "gnu\nant\n";
      EXPECT_EQ(write(fd, words.data(), words.size()),
                static_cast<ssize_t>(words.size()));
      close(fd);
    });
    ProgramResult r = Run({"build", "fifo", "OUT"});
    other.join();
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(Escape(r.Errors),
              "lxvdict: cannot write OUT: another program replaced, changed "
              "or made it while the dictionary was built; it is left as it "
              "is\\n");
    EXPECT_EQ(ReadFileOrDie(Path("OUT")), "theirs");
    EXPECT_EQ(Names(), (std::vector<std::string>{"OUT", "fifo", "list.txt"}));
  }
}

// ---- the word list

TEST_F(BuildFilesTest, AWordListMayBeAPipe) {
  // Standard input named as a file.
  ProgramOptions options;
  options.Input = "dog\ncat\n";
  ProgramResult r = Run({"build", "/dev/stdin", "P.DCT"}, options);
  EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
  EXPECT_EQ(Words("P.DCT"), "CAT\nDOG\n");

  // A process substitution of the shell.
  r = testing::RunProgram(
      "/bin/bash",
      {"-c", "cd \"$1\" && exec \"$2\" build <(printf 'cat\\nemu\\n') Q.DCT",
       "bash", dir_.path(), testing::ProgramPath("lxvdict")});
  EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
  EXPECT_EQ(Words("Q.DCT"), "CAT\nEMU\n");

  // A FIFO with a writer that comes and goes.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  std::thread writer([this] {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
      fd = open(Path("fifo").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd < 0) return;
    const std::string words = "gnu\nant\n";
    EXPECT_EQ(write(fd, words.data(), words.size()),
              static_cast<ssize_t>(words.size()));
    close(fd);
  });
  r = Run({"build", "fifo", "R.DCT"});
  writer.join();
  EXPECT_EQ(r.ExitCode, 0) << Escape(r.Errors);
  EXPECT_EQ(Words("R.DCT"), "ANT\nGNU\n");
}

TEST_F(BuildFilesTest, AWordListThatCannotBeReadNamesItself) {
  ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
  ProgramResult r = Run({"build", "adir", "OUT"});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Errors.rfind("lxvdict: cannot open adir: ", 0), 0u) << r.Errors;
  EXPECT_NE(r.Errors.find("is a directory"), std::string::npos) << r.Errors;
  EXPECT_FALSE(testing::FileExists(Path("OUT")));
}

}  // namespace
}  // namespace lxv
