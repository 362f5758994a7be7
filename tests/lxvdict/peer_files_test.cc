// lxvdict export and import with the spelling checkers in use today: the
// files export writes, byte for byte; hunspell, aspell and Enchant reading
// them and knowing every word; files those programs wrote themselves
// imported; and the round trip through every format.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/lxvdict/words_rig.h"

namespace lxv::testing {
namespace {

// The user's words as the dictionary holds them (code page 437, upper
// case): an umlaut, a cedilla, a letter without a capital (â), an
// apostrophe and a hyphen.
const std::vector<std::string> kUserWords = {"ZORBLAX",
                                             "M\x9A"
                                             "LLEREI",
                                             "GAR\x80ONZ",
                                             "O'ZORBLE",
                                             "WELL-ZORK",
                                             "Z\x83"
                                             "BLE"};

// The same in lower case and UTF-8, in byte order.
const std::string kLowerWords =
    "gar\xC3\xA7onz\n"
    "m\xC3\xBCllerei\n"
    "o'zorble\n"
    "well-zork\n"
    "zorblax\n"
    "z\xC3\xA2"
    "ble\n";
const std::string kLowerWordsWithoutHyphen =
    "gar\xC3\xA7onz\n"
    "m\xC3\xBCllerei\n"
    "o'zorble\n"
    "zorblax\n"
    "z\xC3\xA2"
    "ble\n";

// What the peers are asked: every word but the hyphenated one (hunspell
// and Enchant check its halves, aspell cannot hold it) as written in
// running text: lower case, a capital first letter, capitals.
const char kAskedWords[] =
    "zorblax Zorblax ZORBLAX "
    "m\xC3\xBCllerei M\xC3\xBCllerei M\xC3\x9CLLEREI "
    "gar\xC3\xA7onz Gar\xC3\xA7onz GAR\xC3\x87ONZ "
    "z\xC3\xA2"
    "ble Z\xC3\xA2"
    "ble Z\xC3\x82"
    "BLE "
    "o'zorble O'zorble O'ZORBLE "
    // known to none of them: the peer really looked
    "zorblaxq\n";

class PeerFilesTest : public WordsRig {
 protected:
  void SetUp() override {
    WordsRig::SetUp();
    WriteUserDictionary(kUserWords, Path("VORNE1.USR"));
  }

  // The three peer spelling checkers; the test skips itself when one is
  // not installed.
  void FindPeers() {
    hunspell_ = FindProgram("hunspell");
    aspell_ = FindProgram("aspell");
    enchant_ = FindProgram("enchant-2");
    if (hunspell_.empty() || aspell_.empty() || enchant_.empty()) {
      GTEST_SKIP() << "hunspell, aspell and enchant-2 are needed (.ci/run "
                      "installs them with hunspell-en-us and aspell-en)";
    }
  }

  // Runs a peer in the rig's directory with HOME there, so that no file of
  // the user's is read or written.
  ProgramResult RunPeer(const std::string& program,
                        const std::vector<std::string>& args,
                        const std::string& input,
                        std::map<std::string, std::string> env = {}) const {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    env["HOME"] = dir_.path();
    env["LC_ALL"] = "C.UTF-8";
    options.Env = env;
    return RunProgram(program, args, options);
  }

  // Imports file into a directory of its own beside a main dictionary and
  // returns the words of its VORNE1.USR.
  std::vector<std::string> ImportIntoEmptyDirectory(const std::string& file) {
    TempDir fresh;
    WriteFileBytes(fresh.File("VORNE.DCT"),
                   ImageWithWords({"APPLE", "BANANA"}));
    ProgramResult r =
        Lxvdict({"import", "-d", fresh.File("VORNE.DCT"), Path(file)});
    EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
    return UserWords(fresh.File("VORNE1.USR"));
  }

  std::string hunspell_, aspell_, enchant_;
};

TEST_F(PeerFilesTest, ExportWritesEachFormatByteForByte) {
  struct Case {
    std::vector<std::string> Args;
    std::string File;
    int ExitCode;
  };
  const Case cases[] = {
      {{"--to", "plain"}, kLowerWords, 0},
      {{"--to", "hunspell"}, kLowerWords, 0},
      {{"--to", "libreoffice"},
       "OOoUserDict1\nlang: <none>\ntype: positive\n---\n" + kLowerWords,
       0},
      {{"--to=libreoffice", "--lang", "en_GB"},
       "OOoUserDict1\nlang: en-GB\ntype: positive\n---\n" + kLowerWords,
       0},
      // aspell refuses a whole list for one word with a hyphen: that word
      // is left out, named, and the exit code says so.
      {{"--to", "aspell"},
       "personal_ws-1.1 en 5 utf-8\n" + kLowerWordsWithoutHyphen,
       1},
      {{"--to", "aspell", "--lang=en-US"},
       "personal_ws-1.1 en_US 5 utf-8\n" + kLowerWordsWithoutHyphen,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[0] + " " + c.Args[1]);
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back("VORNE1.USR");
    // To standard output, and to a file (the directory as the operand).
    ProgramResult r = Lxvdict(args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << DescribeRun(r);
    EXPECT_EQ(Escape(r.Output), Escape(c.File));
    args.back() = ".";
    args.insert(args.end(), {"-o", "OUT.TXT"});
    r = Lxvdict(args);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << DescribeRun(r);
    EXPECT_EQ(Escape(ReadFileOrDie(Path("OUT.TXT"))), Escape(c.File));
    if (c.ExitCode != 0) {
      EXPECT_EQ(r.Errors,
                "lxvdict: \"well-zork\" was left out: aspell's word lists "
                "hold no hyphen\n"
                "lxvdict: 1 word was left out, which an aspell personal word "
                "list cannot hold; the 5 words written are all the others\n");
    } else {
      EXPECT_EQ(r.Errors, "");
    }
  }
}

TEST_F(PeerFilesTest, HunspellAspellAndEnchantKnowTheExportedWords) {
  FindPeers();
  if (IsSkipped()) return;

  ASSERT_EQ(
      Lxvdict({"export", "--to", "hunspell", "-o", "words.dic", "."}).ExitCode,
      0);
  // hunspell's own -l prints the words it does not know, one a line.
  ProgramResult r =
      RunPeer(hunspell_, {"-d", "en_US", "-p", "words.dic", "-l"}, kAskedWords);
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Output, "zorblaxq\n") << DescribeRun(r);

  ASSERT_EQ(
      Lxvdict({"export", "--to", "aspell", "-o", "words.pws", "."}).ExitCode,
      1);
  r = RunPeer(aspell_,
              {"--lang=en", "--encoding=utf-8",
               "--personal=" + Path("words.pws"), "list"},
              kAskedWords);
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Output, "zorblaxq\n") << DescribeRun(r);

  // Enchant's personal word list of en_US lies in its configuration
  // directory; the hunspell file is what it reads.
  ASSERT_EQ(::mkdir(Path("enchant").c_str(), 0755), 0);
  ASSERT_EQ(Lxvdict({"export", "--to", "hunspell", "-o", "enchant/en_US.dic",
                     "VORNE1.USR"})
                .ExitCode,
            0);
  r = RunPeer(enchant_, {"-d", "en_US", "-l"}, kAskedWords,
              {{"ENCHANT_CONFIG_DIR", Path("enchant")}});
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Output, "zorblaxq\n") << DescribeRun(r);
}

TEST_F(PeerFilesTest, RoundTripThroughEveryFormatGivesTheSameWords) {
  std::vector<std::string> all = {"A"};
  all.insert(all.end(), kUserWords.begin(), kUserWords.end());
  std::sort(all.begin(), all.end());
  std::vector<std::string> without_hyphen = all;
  without_hyphen.erase(
      std::find(without_hyphen.begin(), without_hyphen.end(), "WELL-ZORK"));
  for (const char* format : {"plain", "hunspell", "aspell", "libreoffice"}) {
    SCOPED_TRACE(format);
    const std::string file = std::string("exported.") + format;
    Lxvdict({"export", "--to", format, "-o", file, "VORNE1.USR"});
    EXPECT_EQ(ImportIntoEmptyDirectory(file),
              std::string(format) == "aspell" ? without_hyphen : all);
  }
}

TEST_F(PeerFilesTest, FilesThePeersWroteThemselvesAreImported) {
  FindPeers();
  if (IsSkipped()) return;
  // The pipe's *WORD adds a word to the personal dictionary, # saves it.
  const std::string added = "*Zorblax\n*quuxify\n*m\xC3\xBCllerei\n#\n";
  const std::vector<std::string> expected = {"A",
                                             "M\x9A"
                                             "LLEREI",
                                             "QUUXIFY", "ZORBLAX"};

  WriteFileBytes(Path("hunspell.dic"), "");  // hunspell saves to a file there
  ProgramResult r =
      RunPeer(hunspell_, {"-d", "en_US", "-p", "hunspell.dic", "-a"}, added);
  ASSERT_EQ(r.ExitCode, 0) << DescribeRun(r);
  ASSERT_NE(ReadFileOrDie(Path("hunspell.dic")), "");
  EXPECT_EQ(ImportIntoEmptyDirectory("hunspell.dic"), expected);

  // aspell writes its header and, for English, ISO-8859-1 without saying
  // so in it.
  r = RunPeer(aspell_, {"--lang=en", "--personal=" + Path("aspell.pws"), "-a"},
              added);
  ASSERT_EQ(r.ExitCode, 0) << DescribeRun(r);
  ASSERT_EQ(ReadFileOrDie(Path("aspell.pws")).rfind("personal_ws-1.1 en ", 0),
            0u);
  EXPECT_EQ(ImportIntoEmptyDirectory("aspell.pws"), expected);

  ASSERT_EQ(::mkdir(Path("enchant").c_str(), 0755), 0);
  r = RunPeer(enchant_, {"-d", "en_US", "-a"}, added,
              {{"ENCHANT_CONFIG_DIR", Path("enchant")}});
  ASSERT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(ImportIntoEmptyDirectory("enchant/en_US.dic"), expected);
}

TEST_F(PeerFilesTest, LibreOfficeUserDictionaries) {
  // Written from the format's description: the header, "=" marking where
  // a word may be hyphenated.
  WriteFileBytes(Path("standard.dic"),
                 "OOoUserDict1\n"
                 "lang: <none>\n"
                 "type: positive\n"
                 "---\n"
                 "Zorblax\n"
                 "quux=i=fy\n"
                 "M\xC3\xBCllerei\n");
  EXPECT_EQ(ImportIntoEmptyDirectory("standard.dic"),
            (std::vector<std::string>{"A",
                                      "M\x9A"
                                      "LLEREI",
                                      "QUUXIFY", "ZORBLAX"}));

  // A dictionary of exceptions lists words to mark as wrong.
  WriteFileBytes(Path("exceptions.dic"),
                 "OOoUserDict1\nlang: en-US\ntype: negative\n---\nteh\n");
  const std::string before = ReadFileOrDie(Path("VORNE1.USR"));
  ProgramResult r = Lxvdict({"import", "exceptions.dic"});
  EXPECT_EQ(r.ExitCode, 10) << DescribeRun(r);
  EXPECT_EQ(r.Errors,
            "lxvdict: exceptions.dic is a LibreOffice dictionary of "
            "exceptions (type: negative): its words are ones to mark as "
            "wrong, not to add, so none was imported\n");
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), before);
}

}  // namespace
}  // namespace lxv::testing
