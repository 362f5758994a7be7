// lxvdict pipe beside the other programs that use the same directory:
// update's lock on it taken for the moment of each store only, words that
// find it held waiting for it, and the temporary files of saves that were
// killed removed by the holder of the lock, nothing else
// (pipe_fixture.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "tests/lxvdict/pipe_fixture.h"

namespace lxv {
namespace {

// Update's lock on a directory, held by this process as a run of update
// holds it.
class HeldDirectory {
 public:
  explicit HeldDirectory(const std::string& dir)
      : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY)) {}
  ~HeldDirectory() { Release(); }
  // Takes the lock; false when another process holds it.
  bool Take() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
  void Release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

std::string NotStoredYet(const std::string& word, const std::string& held) {
  return "lxvdict: \"" + word + "\" is not stored yet: " + held + " " +
         testing::ThisProcessAsHolder() +
         "; it and the words added after it are stored when they are free "
         "(tried again at each line), and accepted until then\n";
}

constexpr char kUserDictionariesHeld[] =
    "the user dictionaries in . are held by";

// Between two stores another program takes the directory at once; a word
// added while it holds it is stored at the next line once it is free, or,
// with no line to come (an editor may kill the pipe at any moment), as
// soon as it is free.
TEST_F(PipeTest, EachStoreHoldsTheDirectoryForItsMomentOnly) {
  LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT"}, /*merge_errors=*/true);
  live.Send("*xyzzy\n^xyzzy\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n\n");
  {
    HeldDirectory held(dir_.path());
    ASSERT_TRUE(held.Take()) << "the pipe holds the lock between stores";
    live.Send("*blorb\n*quux\n^hello\n");
    EXPECT_EQ(Escape(live.ReadAnswer()),
              Escape(NotStoredYet("blorb", kUserDictionariesHeld) + "*\n\n"));
    EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
  }
  live.Send("^blorb quux\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n*\n\n");
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "BLORB", "QUUX", "XYZZY"}));

  // Held for a moment, as by another editor's store: the store waits for
  // it, with nothing to say.
  {
    HeldDirectory held(dir_.path());
    ASSERT_TRUE(held.Take());
    live.Send("*frobnitz\n^frobnitz\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  EXPECT_EQ(live.ReadAnswer(), "*\n\n");
  EXPECT_EQ(WordsOf("VORNE1.USR").count("FROBNITZ"), 1u);

  {
    HeldDirectory held(dir_.path());
    ASSERT_TRUE(held.Take());
    live.Send("*zorkmid\n^hello\n");
    EXPECT_EQ(Escape(live.ReadAnswer()),
              Escape(NotStoredYet("zorkmid", kUserDictionariesHeld) + "*\n\n"));
  }
  // Nothing more is sent: the word reaches the disk by itself.
  bool stored = false;
  for (int tries = 0; tries < 300 && !stored; ++tries) {
    stored = WordsOf("VORNE1.USR").count("ZORKMID") > 0;
    if (!stored) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(stored);
  live.Kill(SIGKILL);
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "BLORB", "FROBNITZ", "QUUX", "XYZZY",
                                   "ZORKMID"}));
}

// A word still waiting for the lock when the input ends: the pipe waits a
// moment for it before it gives up.
TEST_F(PipeTest, AtTheEndAWaitingWordIsStoredOnceTheLockIsFree) {
  LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT"}, /*merge_errors=*/true);
  HeldDirectory held(dir_.path());
  ASSERT_TRUE(held.Take());
  live.Send("*xyzzy\n");
  EXPECT_EQ(Escape(live.ReadUntil("accepted until then\n")),
            Escape(kBanner + NotStoredYet("xyzzy", kUserDictionariesHeld)));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.Release();
  });
  const int status = live.Finish();
  release.join();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
}

// What other programs did to the directory between two stores is seen at
// the next: a file saved anew is read again (full now, the word goes on to
// the next number), a file made since is the newest, one set aside is not
// made again.
TEST_F(PipeTest, EachStoreLooksAtTheFilesAgain) {
  const std::string small = testing::ImageWithWords({"SMALL"});
  struct Case {
    const char* Name;
    bool WithSecond;  // VORNE2.USR there from the start
    std::function<void()> Change;
    const char* Word;  // added after the change
    std::map<std::string, std::set<std::string>> Files;  // afterwards
  };
  const Case cases[] = {
      {"VORNE1.USR saved anew, full",
       false,
       [&] {
         WriteFileBytes(Path("FULL"), NearlyFullUserDictionary());
         ASSERT_EQ(rename(Path("FULL").c_str(), Path("VORNE1.USR").c_str()), 0);
       },
       "abcdefghij",
       {{"VORNE2.USR", {"A", "ABCDEFGHIJ"}}}},
      {"VORNE2.USR made",
       false,
       [&] { WriteFileBytes(Path("VORNE2.USR"), small); },
       "blorb",
       {{"VORNE1.USR", {"A", "XYZZY"}},
        {"VORNE2.USR", {"A", "BLORB", "SMALL"}}}},
      {"VORNE2.USR set aside",
       true,
       [&] {
         ASSERT_EQ(rename(Path("VORNE2.USR").c_str(), Path("ASIDE").c_str()),
                   0);
       },
       "blorb",
       {{"VORNE1.USR", {"A", "BLORB"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int n = 1; n <= 9; ++n) unlink(Path(UserFile(n)).c_str());
    if (c.WithSecond) WriteFileBytes(Path("VORNE2.USR"), small);
    LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT"},
                  /*merge_errors=*/true);
    live.Send("*xyzzy\n^xyzzy\n");
    EXPECT_EQ(live.ReadAnswer(), "*\n\n");
    c.Change();
    live.Send(std::string("*") + c.Word + "\n^" + c.Word + "\n");
    EXPECT_EQ(live.ReadAnswer(), "*\n\n");
    for (int n = 1; n <= 9; ++n) {
      const auto want = c.Files.find(UserFile(n));
      if (want == c.Files.end()) {
        if (n > 1) {
          EXPECT_FALSE(FileExists(Path(UserFile(n)))) << n;
        }
        continue;
      }
      EXPECT_EQ(WordsOf(UserFile(n)), want->second) << n;
    }
  }
}

// The lock held all the while (as update holds it for a run): the words
// wait for it, are accepted, and are said not stored when the input ends.
TEST_F(PipeTest, AnotherProgramHoldingTheDirectoryLock) {
  HeldDirectory held(dir_.path());
  ASSERT_TRUE(held.Take());
  ProgramResult r = Pipe("*xyzzy\n*blorb\nxyzzy blorb\n");
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  EXPECT_EQ(Escape(r.Errors),
            Escape(NotStoredYet("xyzzy", kUserDictionariesHeld) +
                   "lxvdict: 2 words were not stored (said above): "
                   "\"xyzzy\", \"blorb\"\n"));
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  held.Release();
  // Released, the next pipe stores it.
  r = Pipe("*xyzzy\n");
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
}

// The temporary files that killed saves of the user dictionaries left
// behind go at the next store; every other file stays as it was, however
// like one of ours its name is.
TEST_F(PipeTest, AbandonedSavesAreRemovedAndNothingElse) {
  ASSERT_EQ(Pipe("*xyzzy\n").ExitCode, 0);
  WriteFileBytes(Path("target"), "precious");
  struct Entry {
    const char* Name;
    std::function<void(const std::string& path)> Make;
    bool Removed;
  };
  auto file = [](const std::string& path) { WriteFileBytes(path, "part"); };
  int held_fd = -1;
  std::vector<Entry> entries = {
      {"VORNE1.USR.k3Q9xZ.tmp", file, true},
      {"VORNE2.USR.AAAAAA.tmp", file, true},
      {"VORNE9.USR.000042.tmp", file, true},
      {"VORNE1.USR.tmp", file, false},
      {"VORNE1.USR.k3Q9x.tmp", file, false},
      {"VORNE1.USR.k3Q9xZZ.tmp", file, false},
      {"VORNE1.USR.k3Q9-Z.tmp", file, false},
      {"VORNE1.USR.k3Q9xZ.TMP", file, false},
      {"VORNE1.USR.k3Q9xZ.tmp.old", file, false},
      {"VORNE.DCT.k3Q9xZ.tmp", file, false},
      {"VORNE0.USR.k3Q9xZ.tmp", file, false},
      {"NOTES1.USR.k3Q9xZ.tmp", file, false},
      {"VORNE1.USR.Dir000.tmp",
       [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); },
       false},
      {"VORNE1.USR.Link00.tmp",
       [](const std::string& path) {
         ASSERT_EQ(symlink("target", path.c_str()), 0);
       },
       false},
      {"VORNE1.USR.Fifo00.tmp",
       [](const std::string& path) {
         ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
       },
       false},
      {"VORNE1.USR.Hard00.tmp",
       [&](const std::string& path) {
         ASSERT_EQ(link(Path("target").c_str(), path.c_str()), 0);
       },
       false},
      // A save in progress holds its file.
      {"VORNE1.USR.Held00.tmp",
       [&](const std::string& path) {
         file(path);
         held_fd = open(path.c_str(), O_RDONLY);
         ASSERT_EQ(flock(held_fd, LOCK_EX | LOCK_NB), 0);
       },
       false},
  };
  if (geteuid() == 0) {
    entries.push_back({"VORNE1.USR.Other0.tmp",
                       [&](const std::string& path) {
                         file(path);
                         ASSERT_EQ(chown(path.c_str(), 23456, 23456), 0);
                       },
                       false});
  }
  for (const Entry& e : entries) e.Make(Path(e.Name));
  ProgramResult r = Pipe("*blorb\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors, "");
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.Name);
    struct stat st;
    EXPECT_EQ(lstat(Path(e.Name).c_str(), &st) != 0, e.Removed);
    if (!e.Removed && S_ISREG(st.st_mode) && st.st_nlink == 1) {
      EXPECT_EQ(ReadFileOrDie(Path(e.Name)), "part");
    }
  }
  EXPECT_EQ(ReadFileOrDie(Path("target")), "precious");
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "BLORB", "XYZZY"}));
  close(held_fd);
}

}  // namespace
}  // namespace lxv
