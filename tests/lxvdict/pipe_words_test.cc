// lxvdict pipe storing the words an editor tells it to learn: into the
// user dictionaries or a personal word list, and what it says and how it
// ends when it cannot (pipe_fixture.h).
#include <fcntl.h>
#include <sys/file.h>

#include <functional>
#include <sstream>

#include "tests/lxvdict/pipe_fixture.h"

namespace lxv {
namespace {

// ---- Adding words
// ------------------------------------------------------------

TEST_F(PipeTest, AddedWordsAreStoredAndKnownAtOnce) {
  ProgramResult r = Pipe("^xyzzy\n*Xyzzy\n^xyzzy\n&Blorb\n^BLORB\n#\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "# xyzzy 1\n\n*\n\n*\n\n"));
  EXPECT_EQ(r.Errors, "");
  // As update makes VORNE1.USR: capacity 50, the word "A" and the new ones.
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "XYZZY", "BLORB"}));
  std::string file = ReadFileOrDie(Path("VORNE1.USR"));
  ASSERT_GE(file.size(), static_cast<size_t>(kHeaderSize));
  DictionaryHeader header =
      DecodeHeader(reinterpret_cast<const uint8_t*>(file.data()));
  EXPECT_EQ(header.NodeCapacity, 50);
  EXPECT_EQ(header.WordCount, 3);
  // A later pipe knows them, and a known word is not stored twice.
  r = Pipe("xyzzy blorb\n*xyzzy\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), file);
}

TEST_F(PipeTest, UserDictionariesOfAnotherDirectory) {
  ASSERT_EQ(mkdir(Path("mine").c_str(), 0755), 0);
  ProgramResult r = Pipe("*Xyzzy\n", {"-p", "mine"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  EXPECT_EQ(WordsOf("mine/VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
  // Every VORNE<n>.USR there is searched.
  ASSERT_EQ(
      rename(Path("mine/VORNE1.USR").c_str(), Path("mine/VORNE7.USR").c_str()),
      0);
  r = Pipe("xyzzy\n", {"-p", "mine"});
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
}

// A word that is not stored is said at once, named again at the end, and
// the pipe ends with exit code 1; nothing is stored, in pieces or whole.
// One the user dictionaries cannot hold is accepted until the end.
TEST_F(PipeTest, RefusedWordsAreReportedAndNothingStored) {
  const std::string shape =
      "\": a dictionary word is letters, with an apostrophe or hyphen only "
      "between two of them\n";
  const std::string cannot_hold =
      "), which the dictionaries cannot hold (a personal word list given with "
      "-p can); it is accepted until the pipe ends\n";
  struct Case {
    std::string word;  // as sent after '*'
    std::string error;
    std::string named;  // in the closing line
    bool accepted;      // known until the end
  };
  const Case cases[] = {
      {"Sm\xC3\xB8rrebr\xC3\xB8"
       "d",
       "lxvdict: \"Sm\xC3\xB8rrebr\xC3\xB8"
       "d\" was not stored: it holds "
       "\xC3\xB8 (U+00F8" +
           cannot_hold,
       "Sm\xC3\xB8rrebr\xC3\xB8"
       "d",
       true},
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "ka",
       "lxvdict: \"\xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "ka\" was not stored: it "
       "holds \xC5\x81 (U+0141" +
           cannot_hold,
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "ka",
       true},
      // In code page 437, but not in the dictionaries' alphabet.
      {"Stra\xC3\x9F"
       "e",
       "lxvdict: \"Stra\xC3\x9F"
       "e\" was not stored: it holds \xC3\x9F "
       "(U+00DF" +
           cannot_hold,
       "Stra\xC3\x9F"
       "e",
       true},
      {"caf\xE2\x82\xAC", "lxvdict: cannot store \"caf\xE2\x82\xAC" + shape,
       "caf\xE2\x82\xAC", false},
      {"two words", "lxvdict: cannot store \"two words" + shape, "two words",
       false},
      {"abc1", "lxvdict: cannot store \"abc1" + shape, "abc1", false},
      {"\xFF", "lxvdict: cannot take a word that is not valid UTF-8\n", "?",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.word));
    ProgramResult r = Pipe("*" + c.word + "\nhello\n" +
                           (c.accepted ? "^" + c.word + "\n" : ""));
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_EQ(Escape(r.Output),
              Escape(kBanner + "*\n\n" + (c.accepted ? "*\n\n" : "")));
    EXPECT_EQ(
        Escape(r.Errors),
        Escape(c.error + "lxvdict: 1 word was not stored (said above): \"" +
               c.named + "\"\n"));
    EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  }
}

// A word sent decomposed (an accent after its letter) is stored composed,
// and then known in either form.
TEST_F(PipeTest, WordsAreStoredInTheirComposedForm) {
  ProgramResult r = Pipe("*Zu\xCC\x88rich\n^Z\xC3\xBCrich ZU\xCC\x88RICH\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  // On disk in code page 437: 0x9A is the capital U with diaeresis.
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "Z\x9ARICH"}));
}

TEST_F(PipeTest, AFullDictionaryOverflowsIntoTheNextNumber) {
  WriteFileBytes(Path("VORNE1.USR"), NearlyFullUserDictionary());
  ProgramResult r = Pipe("*abcdefghi\n*abcdefghij\nabcdefghij abcdefghi\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  EXPECT_EQ(r.Errors, "");
  EXPECT_EQ(WordsOf("VORNE1.USR").count("ABCDEFGHI"), 1u);
  EXPECT_EQ(WordsOf("VORNE1.USR").count("ABCDEFGHIJ"), 0u);
  EXPECT_EQ(WordsOf("VORNE2.USR"), (std::set<std::string>{"A", "ABCDEFGHIJ"}));
  EXPECT_EQ(ReadFileOrDie(Path("VORNE2.USR")).size(), 1586u);
}

TEST_F(PipeTest, AllNineFullIsReportedAndTheWordKeptForTheSession) {
  const std::string full = NearlyFullUserDictionary();
  for (int n = 1; n <= 9; ++n) {
    WriteFileBytes(Path("VORNE" + std::to_string(n) + ".USR"), full);
  }
  ProgramResult r = Pipe("*abcdefghijkl\nabcdefghijkl\n");
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
  EXPECT_EQ(r.Errors,
            "lxvdict: \"abcdefghijkl\" was not stored: VORNE1.USR to "
            "VORNE9.USR are all full; it is accepted until the pipe ends\n"
            "lxvdict: 1 word was not stored (said above): \"abcdefghijkl\"\n");
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(ReadFileOrDie(Path("VORNE" + std::to_string(n) + ".USR")), full);
  }
}

// A damaged user dictionary is searched and never written: the words go
// to a new file of the next number, and on into it from then on.
TEST_F(PipeTest, ADamagedUserDictionarySendsWordsToTheNextNumber) {
  std::string damaged = NearlyFullUserDictionary();
  damaged.resize(damaged.size() - 300);  // NodeCount beyond the file
  const std::string sound = testing::ImageWithWords({"SOUND"});
  const std::string warning =
      " is damaged: the header counts 64990 nodes but the file holds 64890; "
      "its words are searched, none is added to it, new words go to the next "
      "number (lxvdict check ";
  struct Case {
    const char* Name;
    std::vector<int> Sound;  // numbers of sound files
    int Damaged;
    std::string Gets;  // the file the words go to; empty: none
  };
  const Case cases[] = {
      {"VORNE1.USR damaged", {}, 1, "VORNE2.USR"},
      {"the newest of two damaged", {1}, 2, "VORNE3.USR"},
      {"VORNE9.USR damaged", {1}, 9, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    for (int n = 1; n <= 9; ++n) unlink(Path(UserFile(n)).c_str());
    for (int n : c.Sound) WriteFileBytes(Path(UserFile(n)), sound);
    const std::string bad = UserFile(c.Damaged);
    WriteFileBytes(Path(bad), damaged);
    ProgramResult r = Pipe("*xyzzy\n^xyzzy\n");
    EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
    const std::string warned =
        "lxvdict: warning: " + bad + warning + bad + " tells what is wrong)\n";
    if (c.Gets.empty()) {
      EXPECT_EQ(r.ExitCode, 1) << Describe(r);
      EXPECT_EQ(r.Errors, warned + "lxvdict: \"xyzzy\" was not stored: " + bad +
                              " is damaged, and no number after it is free "
                              "(lxvdict check " +
                              bad +
                              " tells what is wrong); it is accepted until "
                              "the pipe ends\nlxvdict: 1 word was not stored "
                              "(said above): \"xyzzy\"\n");
    } else {
      EXPECT_EQ(r.ExitCode, 0) << Describe(r);
      EXPECT_EQ(r.Errors, warned);
      EXPECT_EQ(WordsOf(c.Gets), (std::set<std::string>{"A", "XYZZY"}));
      // The next session stores into it as the newest.
      r = Pipe("*blorb\n");
      EXPECT_EQ(r.ExitCode, 0) << Describe(r);
      EXPECT_EQ(WordsOf(c.Gets),
                (std::set<std::string>{"A", "BLORB", "XYZZY"}));
    }
    EXPECT_EQ(ReadFileOrDie(Path(bad)), damaged);
    for (int n : c.Sound) EXPECT_EQ(ReadFileOrDie(Path(UserFile(n))), sound);
  }
}

TEST_F(PipeTest, AReadOnlyUserDictionaryIsWarnedAboutOnceWithTheCause) {
  ASSERT_EQ(Pipe("*xyzzy\n").ExitCode, 0);
  const std::string file = ReadFileOrDie(Path("VORNE1.USR"));
  const std::string not_stored =
      "lxvdict: \"blorb\" was not stored: invalid argument: VORNE1.USR is "
      "open for reading only; it is accepted until the pipe ends\n";
  struct Case {
    const char* name;
    std::function<void()> make;  // makes VORNE1.USR read-only
    std::function<void()> undo;
    std::string warning;
  };
  const Case cases[] = {
      {"a second name",
       [&] {
         ASSERT_EQ(link(Path("VORNE1.USR").c_str(), Path("OTHER.USR").c_str()),
                   0);
       },
       [&] { ASSERT_EQ(unlink(Path("OTHER.USR").c_str()), 0); },
       "lxvdict: warning: VORNE1.USR has 2 names (hard links); saving it "
       "would part them, so it is not written; its words are searched, none "
       "is added to it\n"},
      {"no write permission",
       [&] { ASSERT_EQ(chmod(Path("VORNE1.USR").c_str(), 0444), 0); },
       [&] { ASSERT_EQ(chmod(Path("VORNE1.USR").c_str(), 0644), 0); },
       "lxvdict: warning: VORNE1.USR is open for reading only: Permission "
       "denied; its words are searched, none is added to it\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    // The word added opens the dictionaries again, under the lock.
    ProgramResult r = Pipe("*blorb\nhello xyzzy blorb\n");
    c.undo();
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n*\n\n"));
    EXPECT_EQ(Escape(r.Errors),
              Escape(c.warning + not_stored +
                     "lxvdict: 1 word was not stored (said above): "
                     "\"blorb\"\n"));
    EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), file);
  }
}

// ---- A live pipe
// -------------------------------------------------------------

TEST_F(PipeTest, AWordAddedIsOnDiskBeforeThePipeEnds) {
  LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT"});
  live.Send("*xyzzy\n^xyzzy\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n\n");
  // The editor may end it at any moment; the word is there, the file whole.
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
  live.Send("*blorb\n^blorb\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n\n");
  int status = live.Kill(SIGKILL);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WordsOf("VORNE1.USR"),
            (std::set<std::string>{"A", "XYZZY", "BLORB"}));
  ProgramResult check = Lxvdict({"check", "VORNE1.USR"});
  EXPECT_EQ(check.ExitCode, 0) << check.Output;
}

// The main dictionary rebuilt while an editor's session runs, and the
// user dictionary removed: storing a word then opens every dictionary
// again, and what is asked after it is answered from the new main
// dictionary alone, suggestions included (nothing read of the old file may
// answer for the new one).
TEST_F(PipeTest, AMainDictionaryRebuiltDuringTheSession) {
  LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT"});
  live.Send("*xyzzy\n^helo\n");
  EXPECT_EQ(live.ReadAnswer(), "& helo 1 1: hello\n\n");
  WriteFileBytes(Path("new.txt"), "cat\nhalo\nknown\non\ntea\nzebra\n");
  ProgramResult r = Lxvdict({"build", "new.txt", "VORNE.DCT"});
  ASSERT_EQ(r.ExitCode, 0) << Describe(r);
  ASSERT_EQ(::unlink(Path("VORNE1.USR").c_str()), 0);
  live.Send("*blorb\n^helo\n");
  EXPECT_EQ(live.ReadAnswer(), "& helo 1 1: halo\n\n");
  live.Send("^hello zebr wrld\n");
  EXPECT_EQ(live.ReadAnswer(),
            "& hello 1 1: halo\n& zebr 1 7: zebra\n# wrld 12\n\n");
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "BLORB"}));
}

}  // namespace
}  // namespace lxv

namespace lxv {
namespace {

// ---- What is said, and when
// -----------------------------------------------------------

// Where standard error is standard output too (Emacs reads both as one),
// the version line comes alone and every answer whole: a warning about a
// user dictionary waits for a word to store, or for the end of the input;
// the words not stored are named again last.
TEST_F(PipeTest, WarningsWaitForAWordToStore) {
  std::string damaged = NearlyFullUserDictionary();
  damaged.resize(damaged.size() - 300);
  WriteFileBytes(Path("VORNE1.USR"), damaged);
  const std::string warning =
      "lxvdict: warning: VORNE1.USR is damaged: the header counts 64990 "
      "nodes but the file holds 64890; its words are searched, none is added "
      "to it, new words go to the next number (lxvdict check VORNE1.USR "
      "tells what is wrong)\n";
  ProgramResult r = MergedPipe("^hello\n^well known\n*xyzzy\n^hello\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Escape(r.Output),
            Escape(kBanner + "*\n\n*\n*\n\n" + warning + "*\n\n"));
  EXPECT_EQ(WordsOf("VORNE2.USR"), (std::set<std::string>{"A", "XYZZY"}));
  r = MergedPipe("^hello\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n" + warning));
  // -l, whose output editors read as a list of words, stores nothing and
  // warns of nothing.
  r = Lxvdict({"-l", "-d", "VORNE.DCT"}, "wrold hello\n");
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "wrold\n");
  EXPECT_EQ(r.Errors, "");
}

// A full disk: the word whose save failed and the next one, which cannot
// be stored after it, are named; no closing line says that no word was
// lost.
TEST_F(PipeTest, AFullDiskIsNotReportedAsSuccess) {
  const std::string full = NearlyFullUserDictionary();
  WriteFileBytes(Path("VORNE1.USR"), full);
  ProgramOptions options;
  options.FileSizeLimit = 100000;  // VORNE1.USR is 194,994 bytes
  ProgramResult r =
      Pipe("*abcdefghi\n*abcdefghj\n^abcdefghi abcdefghj\n", {}, options);
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  std::istringstream lines(r.Errors);
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  ASSERT_EQ(said.size(), 3u) << r.Errors;
  EXPECT_TRUE(said[0].starts_with("lxvdict: \"abcdefghi\" was not saved: "))
      << said[0];
  EXPECT_TRUE(said[1].starts_with("lxvdict: \"abcdefghj\" was not saved: "))
      << said[1];
  EXPECT_TRUE(said[1].ends_with("; it is accepted until the pipe ends"));
  EXPECT_EQ(said[2],
            "lxvdict: 2 words were not stored (said above): \"abcdefghi\", "
            "\"abcdefghj\"");
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), full);
}

// A directory where VORNE1.USR cannot be made.
TEST_F(PipeTest, AReadOnlyDirectoryIsReported) {
  constexpr int kRunner = 34567;
  constexpr int kRunnerGroup = 34568;
  ProgramOptions options;
  if (geteuid() == 0) {
    // Root writes anywhere: run as another user.
    if (!testing::CanRunAs(testing::ProgramPath("lxvdict"), kRunner,
                           kRunnerGroup)) {
      GTEST_SKIP() << "needs a program another user can reach";
    }
    options.Uid = kRunner;
    options.Gid = kRunnerGroup;
  }
  ASSERT_EQ(chmod(dir_.path().c_str(), 0555), 0);
  ProgramResult r = Pipe("*xyzzy\n^xyzzy\n", {}, options);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
  EXPECT_TRUE(r.Errors.starts_with(
      "lxvdict: \"xyzzy\" was not stored: cannot create VORNE1.USR: "))
      << r.Errors;
  EXPECT_NE(r.Errors.find("Permission denied"), std::string::npos) << r.Errors;
  EXPECT_TRUE(r.Errors.ends_with(
      "; it is accepted until the pipe ends\nlxvdict: 1 word was not stored "
      "(said above): \"xyzzy\"\n"))
      << r.Errors;
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
}

// ---- A personal word list
// -------------------------------------------------------------

// -p FILE, a word list of ispell's and hunspell's kind: its words are
// known (without their /FLAGS; a *word is none), new ones are appended a
// line each, every line of the file kept, and the user dictionaries are
// left alone.
TEST_F(PipeTest, APersonalWordListKnowsAndTakesWords) {
  WriteFileBytes(Path("words.txt"), "zorkmid\nblorb/X\n*forb\nlast");
  ProgramResult r = Pipe(
      "^zorkmid Blorb LAST\n*quux\n&Sm\xC3\xB8rrebr\xC3\xB8"
      "d\n*zorkmid\n"
      "^quux sm\xC3\xB8rrebr\xC3\xB8"
      "d\n",
      {"-p", "words.txt"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n*\n\n*\n*\n\n"));
  EXPECT_EQ(r.Errors, "");
  EXPECT_EQ(Escape(ReadFileOrDie(Path("words.txt"))),
            Escape("zorkmid\nblorb/X\n*forb\nlast\nquux\n"
                   "sm\xC3\xB8rrebr\xC3\xB8"
                   "d\n"));
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  r = Lxvdict({"-l", "-d", "VORNE.DCT", "-p", "words.txt"},
              "zorkmid forb quux\n");
  EXPECT_EQ(r.Output, "forb\n");
  // A list that is not there yet is made at the first word.
  r = Pipe("*Xyzzy\n", {"-p", "new.txt"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(ReadFileOrDie(Path("new.txt")), "Xyzzy\n");
}

// Two editors with one list: each save reads the list again, so that the
// other's words are kept, and known from then on.
TEST_F(PipeTest, APersonalWordListKeepsWhatOthersAdded) {
  WriteFileBytes(Path("words.txt"), "zorkmid\n");
  LivePipe live(dir_.path(), {"-a", "-d", "VORNE.DCT", "-p", "words.txt"});
  live.Send("*alpha\n^alpha\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n\n");
  EXPECT_EQ(ReadFileOrDie(Path("words.txt")), "zorkmid\nalpha\n");
  WriteFileBytes(Path("words.txt"), "zorkmid\nalpha\nbeta\n");
  live.Send("*gamma\n^beta gamma\n");
  EXPECT_EQ(live.ReadAnswer(), "*\n*\n\n");
  EXPECT_EQ(ReadFileOrDie(Path("words.txt")), "zorkmid\nalpha\nbeta\ngamma\n");
}

// A list that may not be written is searched; a word for it is reported,
// kept for the session, named at the end, and the file left as it is.
TEST_F(PipeTest, APersonalWordListThatMayNotBeWritten) {
  WriteFileBytes(Path("words.txt"), "zorkmid\n");
  ASSERT_EQ(chmod(Path("words.txt").c_str(), 0444), 0);
  ProgramResult r = Pipe("*quux\n^quux zorkmid\n", {"-p", "words.txt"});
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n\n"));
  EXPECT_TRUE(r.Errors.starts_with("lxvdict: \"quux\" was not stored: "))
      << r.Errors;
  EXPECT_NE(r.Errors.find("words.txt"), std::string::npos) << r.Errors;
  EXPECT_TRUE(r.Errors.ends_with(
      "; it is accepted until the pipe ends\nlxvdict: 1 word was not stored "
      "(said above): \"quux\"\n"))
      << r.Errors;
  EXPECT_EQ(ReadFileOrDie(Path("words.txt")), "zorkmid\n");
}

// Another program saving words in the directory holds its lock: the save
// waits for it as a store into the user dictionaries does.
TEST_F(PipeTest, APersonalWordListWaitsForTheDirectoryLock) {
  WriteFileBytes(Path("words.txt"), "zorkmid\n");
  int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ProgramResult r = Pipe("*quux\n", {"-p", "words.txt"});
  close(fd);
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(r.Errors, "lxvdict: \"quux\" is not stored yet: . is held by " +
                          testing::ThisProcessAsHolder() +
                          "; it and the words added after it are stored when "
                          "they are free (tried again at each line), and "
                          "accepted until then\nlxvdict: 1 word was not "
                          "stored (said above): \"quux\"\n");
  EXPECT_EQ(ReadFileOrDie(Path("words.txt")), "zorkmid\n");
}

}  // namespace
}  // namespace lxv
