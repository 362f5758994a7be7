// lxvdict pipe as an editor drives it: the real binary on pipes, a small
// main dictionary and user dictionaries in a temporary directory, answers
// compared with the literal lines of the ispell pipe protocol.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "dictionary/format.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::FileExists;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

const std::string kBanner =
    "@(#) International Ispell Version 3.1.20 (but really lxvdict " LXV_VERSION
    ")\n";

// The main dictionary of every case.
const char kMainWords[] =
    "the\nten\ntea\nworld\nword\nwould\nhello\ncat\non\nwell\nknown\n"
    "caf\xC3\xA9\nna\xC3\xAFve\ndon't\nzebra\n";

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Path("main.txt"), kMainWords);
    ProgramResult r = Lxvdict({"build", "main.txt", "VORNE.DCT"});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "") {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  ProgramResult Pipe(const std::string& input,
                     std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"pipe", "-d", "VORNE.DCT"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Lxvdict(args, input);
  }

  // The words of a dictionary file as `lxvdict words` lists them.
  std::set<std::string> WordsOf(const std::string& name) {
    ProgramResult r = Lxvdict({"words", name});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    std::set<std::string> words;
    std::istringstream lines(r.Output);
    for (std::string w; std::getline(lines, w);) words.insert(w);
    return words;
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  testing::TempDir dir_;
};

std::string Describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

// ---- Checking text
// -----------------------------------------------------------

struct ProtocolCase {
  const char* name;
  std::string input;
  std::string answers;  // after the banner
};

TEST_F(PipeTest, AnswersLineByLine) {
  const ProtocolCase cases[] = {
      {"known and unknown, offsets from the line start", "hello wrold\n",
       "*\n& wrold 3 6: world, word, would\n\n"},
      {"a caret line counts the caret", "^hello wrold\n",
       "*\n& wrold 3 7: world, word, would\n\n"},
      {"swap ranks first; ties by kept letters, then trie order", "teh\n",
       "& teh 3 0: the, tea, ten\n\n"},
      {"a possessive gets its stem's suggestions", "teh's TEH'S\n",
       "& teh's 3 0: the's, tea's, ten's\n& TEH'S 3 6: THE'S, TEA'S, "
       "TEN'S\n\n"},
      {"case follows the input", "Teh TEH\n",
       "& Teh 3 0: The, Tea, Ten\n& TEH 3 4: THE, TEA, TEN\n\n"},
      {"no suggestion within two edits", "xylophone\n", "# xylophone 0\n\n"},
      {"offsets count characters, not bytes", "na\xC3\xAFve wrold\n",
       "*\n& wrold 3 6: world, word, would\n\n"},
      {"an accented word in any case", "CAF\xC3\x89 Caf\xC3\xA9\n", "*\n*\n\n"},
      {"apostrophe inside, possessive, hyphenated parts",
       "don't cat's well-known 'the' known-\n", "*\n*\n*\n*\n*\n*\n\n"},
      {"a hyphenated word unknown whole is checked in parts", "wel-known\n",
       "& wel 3 0: well, tea, ten\n*\n\n"},
      {"words with digits are skipped, one letter is known", "abc123 2nd x I\n",
       "*\n*\n\n"},
      {"an empty line and a line of no words", "\n... !?\n", "\n\n"},
      {"terse mode drops the known, verbose brings them back",
       "!\nhello wrold\n%\nhello\n",
       "& wrold 3 6: world, word, would\n\n*\n\n"},
      {"mode and extended commands answer nothing",
       "~tex\n+\n-\n$$cr\n$$ra wrold,world\n$$cs 1,2\nhello\n", "*\n\n"},
      {"a line with one dollar sign is text", "$5 hello\n", "*\n\n"},
      {"invalid UTF-8 and NUL are characters that end a word",
       std::string("\xFFwrold hel\0lo\xC3\n", 15),
       "& wrold 3 1: world, word, would\n& hel 5 7: hello, well, the, tea, "
       "ten\n& lo 1 11: on\n\n"},
      {"CR LF line ends", "hello\r\nwrold\r\n",
       "*\n\n& wrold 3 0: world, word, would\n\n"},
      {"a last line without its end", "hello", "*\n\n"},
  };
  for (const ProtocolCase& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = Pipe(c.input);
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_EQ(Escape(r.Output), Escape(kBanner + c.answers));
    EXPECT_EQ(r.Errors, "");
  }
}

TEST_F(PipeTest, SessionWordsAreKnownUntilTheEndOnly) {
  ProgramResult r = Pipe("^xyzzy\n@Xyzzy\n^XYZZY xyzzy\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "# xyzzy 1\n\n*\n*\n\n"));
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  r = Pipe("^xyzzy\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "# xyzzy 1\n\n"));
}

// ---- The command line
// ----------------------------------------------------------

TEST_F(PipeTest, EditorCommandLines) {
  ASSERT_EQ(mkdir(Path("user").c_str(), 0755), 0);
  // How editors call ispell: -a first, options it does not need passed
  // over, the personal dictionary as a directory or a file in it.
  const std::vector<std::vector<std::string>> lines = {
      {"-a", "-m", "-d", "VORNE.DCT", "-p", "user", "-B"},
      {"-a", "-dVORNE.DCT", "-puser/VORNE1.USR", "--encoding=utf-8"},
      {"-a", "-m", "-C", "-S", "-T", "latin1", "-i", "UTF-8", "-d", "VORNE.DCT",
       "-p", "user/"},
  };
  for (const auto& args : lines) {
    SCOPED_TRACE(args[1]);
    ProgramResult r = Lxvdict(args, "^teh\n");
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_EQ(Escape(r.Output),
              Escape(kBanner + "& teh 3 1: the, tea, ten\n\n"));
  }
  // -v and -vv: the version line alone.
  for (const char* v : {"-v", "-vv"}) {
    ProgramResult r = Lxvdict({v});
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Output, kBanner);
  }
  // --help: the help of lxvdict, which tells the pipe's command line.
  ProgramResult help = Lxvdict({"pipe", "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Output.find("\nThe pipe: MAIN is the main dictionary"),
            std::string::npos);
  // -l: the unknown words, one a line, commands not taken.
  ProgramResult r =
      Lxvdict({"-l", "-d", "VORNE.DCT"}, "hello wrold teh\n*xyzzy xyzzy\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "wrold\nteh\nxyzzy\nxyzzy\n");
  // The main dictionary from the environment, else VORNE.DCT here.
  ProgramOptions options;
  options.Input = "teh\n";
  options.WorkingDirectory = Path("user");
  options.Env = {{"LXV_DICTIONARY", Path("VORNE.DCT")}};
  r = testing::RunProgram(testing::ProgramPath("lxvdict"), {"-a"}, options);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "& teh 3 0: the, tea, ten\n\n"));
  r = Lxvdict({"pipe"}, "teh\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "& teh 3 0: the, tea, ten\n\n"));
}

TEST_F(PipeTest, RefusedBeforeTheBanner) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string error;  // the start of standard error
  };
  // A main dictionary cut short, and one that is a word list.
  const std::string main = ReadFileOrDie(Path("VORNE.DCT"));
  WriteFileBytes(Path("CUT.DCT"), main.substr(0, main.size() - 10));
  const Case cases[] = {
      {{"pipe", "-d", "MISSING.DCT"},
       1,
       "lxvdict: cannot open the main dictionary MISSING.DCT: "},
      {{"pipe", "-d", "main.txt"},
       1,
       "lxvdict: main.txt is damaged as a main dictionary (lxvdict check "
       "tells how); no word was looked up\n"},
      {{"-a", "-d", "CUT.DCT"},
       1,
       "lxvdict: CUT.DCT is damaged as a main dictionary (lxvdict check "
       "tells how); no word was looked up\n"},
      {{"-a", "-d"}, 2, "lxvdict: -d needs a value\n"},
      {{"-a", "-d", "VORNE.DCT", "--encoding=latin1"},
       2,
       "lxvdict: the pipe speaks UTF-8 only, not 'latin1'\n"},
      {{"-a", "-d", "VORNE.DCT", "-p", "main.txt"},
       2,
       "lxvdict: -p wants the directory of the user dictionaries or a "
       "VORNE<n>.USR in it, not main.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ProgramResult r = Lxvdict(c.args, "hello\n");
    EXPECT_EQ(r.ExitCode, c.exit_code) << Describe(r);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors.substr(0, c.error.size()), c.error);
  }
}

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

TEST_F(PipeTest, RefusedWordsAreReportedAndNothingStored) {
  struct Case {
    std::string command;
    std::string error;
  };
  const Case cases[] = {
      {"*caf\xE2\x82\xAC",
       "lxvdict: cannot store \"caf\xE2\x82\xAC\": it holds U+20AC, which "
       "code page 437 cannot hold\n"},
      {"*two words",
       "lxvdict: cannot store \"two words\": a dictionary word is letters, "
       "with an apostrophe or hyphen only between two of them\n"},
      {"*abc1",
       "lxvdict: cannot store \"abc1\": a dictionary word is letters, with "
       "an apostrophe or hyphen only between two of them\n"},
      {"*\xFF", "lxvdict: cannot take a word that is not valid UTF-8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.command));
    ProgramResult r = Pipe(c.command + "\nhello\n");
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
    EXPECT_EQ(Escape(r.Errors), Escape(c.error));
    EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  }
}

// A sound user dictionary of 64990 nodes, room for a word of 9 letters but
// not 10: every word of one to four letters A to Z, breadth first, as far
// as the nodes go.
std::string NearlyFullUserDictionary() {
  const size_t count = 64990;
  std::vector<TrieNode> nodes;        // nodes[k] is node k + 1
  std::vector<size_t> parents = {0};  // 0: the root list
  for (size_t next = 0; nodes.size() < count; ++next) {
    const size_t parent = parents[next];
    const size_t start = nodes.size() + 1;
    for (uint8_t code = 0; code < 26 && nodes.size() < count; ++code) {
      nodes.push_back(TrieNode{0, static_cast<uint8_t>(code | kEndOfWord)});
      parents.push_back(nodes.size());
    }
    nodes.back().CodeByte |= kLastSibling;
    if (parent != 0) nodes[parent - 1].Child = static_cast<uint16_t>(start);
  }
  return testing::MakeImage(static_cast<int32_t>(count), 50,
                            static_cast<int32_t>(count), nodes);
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
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
  EXPECT_EQ(r.Errors,
            "lxvdict: \"abcdefghijkl\" was not stored: VORNE1.USR to "
            "VORNE9.USR are all full; it is accepted until the pipe ends\n");
  for (int n = 1; n <= 9; ++n) {
    EXPECT_EQ(ReadFileOrDie(Path("VORNE" + std::to_string(n) + ".USR")), full);
  }
}

TEST_F(PipeTest, AnotherProgramHoldingTheDirectoryLock) {
  // update holds this lock while it adds words.
  int fd = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  ProgramResult r = Pipe("*xyzzy\nxyzzy\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
  EXPECT_NE(r.Errors.find("\"xyzzy\" was not stored: another program "
                          "(update?) is adding words to the user "
                          "dictionaries in "),
            std::string::npos)
      << r.Errors;
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  close(fd);
  // Released, the next pipe stores it.
  r = Pipe("*xyzzy\n");
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "XYZZY"}));
}

TEST_F(PipeTest, ADamagedUserDictionaryIsSearchedButNotWritten) {
  std::string damaged = NearlyFullUserDictionary();
  damaged.resize(damaged.size() - 300);  // NodeCount beyond the file
  WriteFileBytes(Path("VORNE1.USR"), damaged);
  ProgramResult r = Pipe("*xyzzy\nhello\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n"));
  EXPECT_NE(r.Errors.find("lxvdict: warning: "), std::string::npos);
  EXPECT_NE(r.Errors.find("\"xyzzy\" was not stored: "), std::string::npos);
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), damaged);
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
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n*\n*\n\n"));
    EXPECT_EQ(Escape(r.Errors), Escape(c.warning + not_stored));
    EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), file);
  }
}

// ---- A live pipe
// -------------------------------------------------------------

// The program on two pipes, talked to a line at a time.
class LivePipe {
 public:
  LivePipe(const std::string& dir, const std::vector<std::string>& args) {
    int in[2], out[2];
    EXPECT_EQ(pipe(in), 0);
    EXPECT_EQ(pipe(out), 0);
    testing::ExecVectors exec(testing::ProgramPath("lxvdict"), args, {},
                              {"LXV_DICTIONARY"});
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      if (chdir(dir.c_str()) != 0) _exit(127);
      execve(testing::ProgramPath("lxvdict").c_str(), exec.Argv(), exec.Envp());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~LivePipe() {
    if (to_ >= 0) close(to_);
    close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  void Send(const std::string& text) {
    ASSERT_EQ(write(to_, text.data(), text.size()),
              static_cast<ssize_t>(text.size()));
  }
  // Reads until the output ends with an empty line.
  std::string ReadAnswer() {
    std::string got;
    char c;
    while (got.size() < 2 || got.substr(got.size() - 2) != "\n\n") {
      if (read(from_, &c, 1) != 1) break;
      got.push_back(c);
      if (got == kBanner) got.clear();
    }
    return got;
  }
  // Ends it with a signal; the exit status.
  int Kill(int signal) {
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
};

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

// ---- Bad input
// ---------------------------------------------------------------

TEST_F(PipeTest, DamagedMainDictionariesEndInBoundedTime) {
  for (const auto& [name, image] : testing::EndlessTries()) {
    SCOPED_TRACE(name);
    WriteFileBytes(Path("VORNE.DCT"), image);
    // Refused before the banner, as unknown refuses them (the walk of the
    // suggestions on such tries is bounded too: lxvdict_test).
    ProgramResult r = Pipe("^abcdefghij qz\n");
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors,
              "lxvdict: VORNE.DCT is damaged as a main dictionary (lxvdict "
              "check tells how); no word was looked up\n");
  }
}

TEST_F(PipeTest, AVeryLongLineIsAnsweredOnceAndCut) {
  // 1 MiB of words on one line, then a short line: the long one is checked
  // as far as its first 64 KiB and answered with one empty line.
  std::string line;
  while (line.size() < (1u << 20)) line += "hello ";
  ProgramResult r = Pipe("!\n" + line + "\nwrold\n");
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(Escape(r.Output),
            Escape(kBanner + "\n& wrold 3 0: world, word, would\n\n"));
  EXPECT_EQ(r.Errors,
            "lxvdict: line 2 is longer than 65536 bytes; only its start is "
            "checked\n");
}

}  // namespace
}  // namespace lxv
