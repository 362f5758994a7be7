// lxvdict pipe as an editor drives it: the protocol, its command line and
// a live session (pipe_fixture.h).
#include <fcntl.h>
#include <sys/file.h>

#include <climits>
#include <cstdlib>
#include <map>

#include "tests/lxvdict/pipe_fixture.h"

namespace lxv {
namespace {

// ---- Checking text
// -----------------------------------------------------------

TEST_F(PipeTest, AnswersLineByLine) {
  const TextCase cases[] = {
      {"known and unknown, offsets from the line start", "hello wrold\n",
       "*\n& wrold 2 6: world, word\n\n"},
      {"a caret line counts the caret", "^hello wrold\n",
       "*\n& wrold 2 7: world, word\n\n"},
      {"swap ranks first; ties by kept letters, then trie order", "teh\n",
       "& teh 3 0: the, tea, ten\n\n"},
      {"a possessive gets its stem's suggestions", "teh's TEH'S\n",
       "& teh's 3 0: the's, tea's, ten's\n& TEH'S 3 6: THE'S, TEA'S, "
       "TEN'S\n\n"},
      {"case follows the input", "Teh TEH\n",
       "& Teh 3 0: The, Tea, Ten\n& TEH 3 4: THE, TEA, TEN\n\n"},
      {"no suggestion within two edits", "xylophone\n", "# xylophone 0\n\n"},
      {"offsets count characters, not bytes", "na\xC3\xAFve wrold\n",
       "*\n& wrold 2 6: world, word\n\n"},
      {"an accented word in any case", "CAF\xC3\x89 Caf\xC3\xA9\n", "*\n*\n\n"},
      {"apostrophe inside, possessive, hyphenated parts",
       "don't cat's well-known 'the' known-\n", "*\n*\n*\n*\n*\n*\n\n"},
      {"a hyphenated word unknown whole is checked in parts", "wel-known\n",
       "& wel 2 0: well, would\n*\n\n"},
      {"each part at its own offset, in characters",
       "known-wel caf\xC3\xA9-wel\n",
       "*\n& wel 2 6: well, would\n*\n& wel 2 15: well, would\n\n"},
      {"one letter is known", "x I\n", "*\n*\n\n"},
      {"an empty line and a line of no words", "\n... !?\n", "\n\n"},
      {"terse mode drops the known, verbose brings them back",
       "!\nhello wrold\n%\nhello\n", "& wrold 2 6: world, word\n\n*\n\n"},
      {"mode and extended commands answer nothing",
       "~tex\n+\n-\n$$cr\n$$ra wrold,world\n$$cs 1,2\nhello\n", "*\n\n"},
      {"a line with one dollar sign is text", "$ hello\n", "*\n\n"},
      {"invalid UTF-8 and NUL are characters that end a word",
       std::string("\xFFwrold hel\0lo\xC3\n", 15),
       "& wrold 2 1: world, word\n& hel 1 7: hello\n& lo 1 11: on\n\n"},
      {"CR LF line ends", "hello\r\nwrold\r\n",
       "*\n\n& wrold 2 0: world, word\n\n"},
      {"a last line without its end", "hello", "*\n\n"},
  };
  for (const TextCase& c : cases) ExpectAnswers(c, Pipe(c.input));
}

TEST_F(PipeTest, SessionWordsAreKnownUntilTheEndOnly) {
  ProgramResult r = Pipe("^xyzzy\n@Xyzzy\n^XYZZY xyzzy\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "# xyzzy 1\n\n*\n*\n\n"));
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  r = Pipe("^xyzzy\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "# xyzzy 1\n\n"));
}

// ---- Case and the suggestion file
// ----------------------------------------------------------

TEST_F(PipeTest, ANameTypedInLowerCaseIsFlaggedWithTheNameFirst) {
  WriteFileBytes(Path("names.txt"),
                 "Paris\npairs\nparish\nMcDonald\npolish\nPolish\nO'Brien\n"
                 "iPhone\nphone\n");
  ASSERT_EQ(Lxvdict({"build", "names.txt", "VORNE.DCT"}).ExitCode, 0);
  ProgramResult r = Pipe(
      "paris Paris PARIS pArIs\nparis's mcdonald Mcdonald\npolish Polish\n"
      "o'brien iphone\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Escape(r.Output),
            Escape(kBanner +
                   "& paris 3 0: Paris, pairs, parish\n*\n*\n*\n\n"
                   "& paris's 3 0: Paris's, pairs's, parish's\n"
                   "& mcdonald 1 8: McDonald\n*\n\n"
                   "*\n*\n\n"
                   "& o'brien 1 0: O'Brien\n& iphone 2 8: iPhone, phone\n\n"));
  EXPECT_EQ(r.Errors, "");
  // Suggestions for unknown words come as the list spells them.
  r = Pipe("mcdonlad iphnoe MCDONLAD\n");
  EXPECT_EQ(
      Escape(r.Output),
      Escape(kBanner + "& mcdonlad 1 0: McDonald\n& iphnoe 2 9: iPhone, phone\n"
                       "& MCDONLAD 1 16: MCDONALD\n\n"));
  // Accepted for the session, and stored for good.
  r = Pipe("@paris\nparis\n*mcdonald\nmcdonald\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "*\n\n*\n\n"));
  EXPECT_EQ(WordsOf("VORNE1.USR"), (std::set<std::string>{"A", "MCDONALD"}));
  r = Pipe("paris mcdonald\n");
  EXPECT_EQ(Escape(r.Output),
            Escape(kBanner + "& paris 3 0: Paris, pairs, parish\n*\n\n"));
  // Lookup of word lists stays blind to case.
  r = Lxvdict({"unknown", "VORNE.DCT"}, "paris\nmcdonald\nparys\n");
  EXPECT_EQ(r.Output, "parys\n");
}

TEST_F(PipeTest, AStaleOrDamagedSuggestionFileIsSaidAndNotUsed) {
  WriteFileBytes(Path("names.txt"), "Paris\nMcDonald\n");
  ASSERT_EQ(Lxvdict({"build", "names.txt", "VORNE.DCT"}).ExitCode, 0);
  const std::string sug = ReadFileOrDie(Path("VORNE.SUG"));
  WriteFileBytes(Path("names.txt"), "Paris\nMcDonald\nZurich\n");
  ASSERT_EQ(Lxvdict({"build", "names.txt", "VORNE.DCT"}).ExitCode, 0);
  const std::string fresh = ReadFileOrDie(Path("VORNE.SUG"));
  std::string changed_form = fresh;  // McDonald's form made McDonbld
  ASSERT_NE(changed_form.find("McDonald"), std::string::npos);
  changed_form.replace(changed_form.find("McDonald"), 8, "McDonbld");
  const struct {
    const char* What;
    std::string Bytes;
    const char* Why;
  } cases[] = {
      {"stale", sug, "it was made for another main dictionary"},
      {"cut short", fresh.substr(0, fresh.size() - 1),
       "its sizes do not add up"},
      {"no suggestion file", "VORNE.DCT, not a suggestion file",
       "it is no suggestion file of this version"},
      {"a form changed into another word", changed_form,
       "a word's form is another word"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFileBytes(Path("VORNE.SUG"), c.Bytes);
    ProgramResult r = Pipe("paris mcdonlad\n");
    EXPECT_EQ(r.ExitCode, 0) << Describe(r);
    // The dictionary alone: known as lookup knows it, suggestions in the
    // input's case.
    EXPECT_EQ(Escape(r.Output),
              Escape(kBanner + "*\n& mcdonlad 1 6: mcdonald\n\n"));
    EXPECT_EQ(r.Errors, "lxvdict: warning: VORNE.SUG: " + std::string(c.Why) +
                            "; suggestions are made without it (lxvdict "
                            "build makes it anew)\n");
  }
  // Without one, nothing is said.
  ASSERT_EQ(unlink(Path("VORNE.SUG").c_str()), 0);
  ProgramResult r = Pipe("mcdonlad\n");
  EXPECT_EQ(Escape(r.Output), Escape(kBanner + "& mcdonlad 1 0: mcdonald\n\n"));
  EXPECT_EQ(r.Errors, "");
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
  // -v: the version line alone; -vv: and where the main dictionary is,
  // as ispell's LIBDIR (an absolute path: editors run it elsewhere).
  ProgramResult version = Lxvdict({"-v"});
  EXPECT_EQ(version.ExitCode, 0);
  EXPECT_EQ(version.Output, kBanner);
  char real[PATH_MAX];
  ASSERT_NE(realpath(Path("user").c_str(), real), nullptr);
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string main;
  } configurations[] = {
      {{"-vv", "-d", "user/X.DCT"}, {}, "user/X.DCT"},
      {{"-vv"}, {{"LXV_DICTIONARY", Path("user/Y.DCT")}}, Path("user/Y.DCT")},
  };
  for (const auto& c : configurations) {
    ProgramOptions options;
    options.WorkingDirectory = dir_.path();
    options.Env = c.env;
    ProgramResult r =
        testing::RunProgram(testing::ProgramPath("lxvdict"), c.args, options);
    EXPECT_EQ(r.ExitCode, 0);
    EXPECT_EQ(r.Output, kBanner + "Configuration:\n\tLIBDIR = \"" + real +
                            "\"\t(where the main dictionary is)\n\tMAIN = \"" +
                            c.main +
                            "\"\t(-d, else $LXV_DICTIONARY, else VORNE.DCT)\n");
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
      {{"-a", "-d", "VORNE.DCT", "-p", "/dev/null"},
       1,
       "lxvdict: cannot use /dev/null as a personal word list: it is no "
       "regular file\n"},
      {{"-a", "-d", "VORNE.DCT", "-p", "VORNE.DCT"},
       1,
       "lxvdict: cannot read the personal word list VORNE.DCT: invalid "
       "argument: VORNE.DCT is no word list: it holds NUL bytes, as no text "
       "does\n"},
      {{"-a", "-d", "VORNE.DCT", "-p", "BIG.TXT"},
       1,
       "lxvdict: cannot read the personal word list BIG.TXT: invalid "
       "argument: BIG.TXT is larger than 64 MiB, which no word list is\n"},
  };
  // A word list one byte over the bound (sparse: nothing of it is read).
  {
    const int fd = open(Path("BIG.TXT").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (off_t{64} << 20) + 1), 0);
    close(fd);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ProgramResult r = Lxvdict(c.args, "hello\n");
    EXPECT_EQ(r.ExitCode, c.exit_code) << Describe(r);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors.substr(0, c.error.size()), c.error);
  }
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

// Lines come in pieces of 64 KiB: every word of a line is checked, the
// ones across a cut between pieces (a character cut in two too) whole,
// with offsets counted from the line's start.
TEST_F(PipeTest, LinesOfAnyLengthAreCheckedWhole) {
  std::string mib;
  while (mib.size() < (1u << 20)) mib += "hello ";
  // "wrold" from byte 65533 to 65537, then "café" with its é cut in two,
  // then "teh": offsets in characters.
  std::string cut(65533, ' ');
  cut += "wrold";
  cut.append(65536 * 2 - 1 - cut.size() - 3, ' ');
  cut += "caf\xC3\xA9 teh";
  ASSERT_EQ(cut.substr(65536 * 2 - 4, 5), "caf\xC3\xA9");
  const struct {
    const char* name;
    std::string line;
    std::string answers;
  } cases[] = {
      {"a typo at the end of 1 MiB", mib + "wrold",
       "& wrold 2 1048578: world, word\n\n"},
      {"words across the cuts", cut,
       "& wrold 2 65533: world, word\n& teh 3 131073: the, tea, "
       "ten\n\n"},
      {"a run of letters too long for a word, then a word",
       std::string(70000, 'q') + " wrold", "& wrold 2 70001: world, word\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramResult r = Pipe("!\n" + c.line + "\nwrold\n");
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    EXPECT_EQ(Escape(r.Output),
              Escape(kBanner + c.answers + "& wrold 2 0: world, word\n\n"));
    EXPECT_EQ(r.Errors, "");
  }
}

}  // namespace
}  // namespace lxv
