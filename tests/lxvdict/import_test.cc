// lxvdict import and export as a user runs them: each format found from
// the content, words refused by reason, damaged and hostile files, the
// closing lines and exit codes, the lock, standard input, the counter on a
// terminal, a stop by Ctrl-C, ten million words in bounded memory; the
// files export refuses to write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "lxvdict/lxvdict.h"
#include "platform/env.h"
#include "platform/string_console.h"
#include "tests/lxvdict/words_rig.h"
#include "tests/support/pty.h"

namespace lxv::testing {
namespace {

class ImportTest : public WordsRig {
 protected:
  // The words of every VORNE<n>.USR of the rig, the "A" of each included.
  std::vector<std::string> AllUserWords() const {
    std::vector<std::string> all;
    for (int n = 1; n <= 9; ++n) {
      const std::string path = Path("VORNE" + std::to_string(n) + ".USR");
      if (!FileExists(path)) continue;
      std::vector<std::string> words = UserWords(path);
      all.insert(all.end(), words.begin(), words.end());
    }
    return all;
  }

  // Writes count distinct words of five letters in the order of the
  // alphabet (aaaaa, aaaab, ...), one a line, to path, and a main
  // dictionary that knows none of them.
  void WriteFiveLetterWords(const std::string& path, int64_t count) const {
    WriteFileBytes(Path("VORNE.DCT"), ImageWithWords({"BANANA"}));
    std::ofstream out(path, std::ios::binary);
    std::string line = "aaaaa\n";
    std::string buffer;
    for (int64_t i = 0; i < count; ++i) {
      int64_t n = i;
      for (int k = 4; k >= 0; --k) {
        line[k] = static_cast<char>('a' + n % 26);
        n /= 26;
      }
      buffer += line;
      if (buffer.size() >= (1 << 20)) {
        out << buffer;
        buffer.clear();
      }
    }
    out << buffer;
  }
};

// ---- Formats, reasons and damaged files ------------------------------------

// The start of an executable after a line of text.
const char kBinary[] =
    "zorblax\n\x7F"
    "ELF\x02\x01\x01\0\0\0quuxify\n";

TEST_F(ImportTest, EachFormatIsFoundFromTheContent) {
  struct Case {
    const char* Name;
    std::string File;
    std::vector<std::string> Words;  // besides the "A" of a new VORNE1.USR
    int ExitCode;
    std::string Output;  // after "F: "
    std::string Errors;  // after "lxvdict: F "
  };
  const std::string long_line(1 << 20, 'q');
  const Case cases[] = {
      {"plain: comments, blank lines, CR LF, a byte order mark, blanks",
       "\xEF\xBB\xBF# my words\r\nZorblax\r\n\r\n  quuxify \r\n#zorbs\n",
       {"QUUXIFY", "ZORBLAX"},
       0,
       "a plain word list, 2 words imported, 0 already known\n",
       ""},
      {"plain in ISO-8859-1: the first line that is not ASCII tells",
       "zorblax\ncaf\xE9zorb\nna\xEFvezorb\n",
       {"CAF\x90ZORB", "NA\x8BVEZORB", "ZORBLAX"},
       0,
       "a plain word list, 3 words imported, 0 already known\n",
       ""},
      {"plain in UTF-8",
       "caf\xC3\xA9zorb\n",
       {"CAF\x90ZORB"},
       0,
       "a plain word list, 1 word imported, 0 already known\n",
       ""},
      {"hunspell: flags dropped, a forbidden word counted",
       "zorblax/AB\n*badzorb\nquuxify\n",
       {"QUUXIFY", "ZORBLAX"},
       0,
       "a hunspell or Enchant personal dictionary, 2 words imported, 0 "
       "already known\n"
       "1 forbidden word was not imported: the dictionaries hold words to "
       "accept, none to reject (F:2).\n",
       ""},
      {"aspell: a header that overstates its count",
       "personal_ws-1.1 en 999999999999 utf-8\nzorblax\nquuxify\n",
       {"QUUXIFY", "ZORBLAX"},
       0,
       "an aspell personal word list, 2 words imported, 0 already known\n",
       ""},
      {"aspell: a header that understates it, no encoding",
       "personal_ws-1.1 en 0\nzorblax\nquuxify\n",
       {"QUUXIFY", "ZORBLAX"},
       0,
       "an aspell personal word list, 2 words imported, 0 already known\n",
       ""},
      {"aspell in ISO-8859-1, as it writes English",
       "personal_ws-1.1 en 1 iso-8859-1\nm\xFCllerei\n",
       {"M\x9A"
        "LLEREI"},
       0,
       "an aspell personal word list, 1 word imported, 0 already known\n",
       ""},
      {"known words are skipped: the main dictionary's, repeats, one letter",
       "apple\nZorblax\nzorblax\nx\nAPPLE's\n",
       {"ZORBLAX"},
       0,
       "a plain word list, 1 word imported, 4 already known\n",
       ""},
      {"words the dictionaries cannot hold, by reason",
       "zorblaxzorblaxzorblaxzorblaxzor\nzorb42\nzorb.x\nzorb\xE2\x82\xAC\n"
       "quuxify\n",
       {"QUUXIFY"},
       0,
       "a plain word list, 1 word imported, 0 already known\n"
       "1 word was skipped: longer than 30 letters, which the dictionaries "
       "cannot hold (F:1).\n"
       "2 words were skipped: holding a digit or a sign other than the "
       "apostrophe, the hyphen and the grave accent, which the dictionaries "
       "cannot hold (F:2, F:3).\n"
       "1 word was skipped: holding a character that code page 437, the "
       "dictionaries' character set, cannot hold (F:4).\n",
       ""},
      {"a line of 1 MB between two words",
       "zorblax\n" + long_line + "\nquuxify\n",
       {"QUUXIFY", "ZORBLAX"},
       0,
       "a plain word list, 2 words imported, 0 already known\n"
       "1 word was skipped: longer than 30 letters, which the dictionaries "
       "cannot hold (F:2).\n",
       ""},
      {"invalid UTF-8 after the file showed UTF-8: damaged there",
       "m\xC3\xBCllerei\nbad\xC3\x28zorb\nzorblax\n\xFF\n\xC0\x80\nquuxify\n",
       {"M\x9A"
        "LLEREI",
        "QUUXIFY", "ZORBLAX"},
       10,
       "a plain word list, 3 words imported, 0 already known\n"
       "3 lines were skipped: no text (not valid UTF-8, or control "
       "characters), so the file is damaged there (F:2, F:4, F:5).\n",
       ""},
      {"control characters in a line",
       "zorblax\nab\x01zorb\nquuxify\nab\x1Bzorb\nx\x7Fy\n",
       {"QUUXIFY", "ZORBLAX"},
       10,
       "a plain word list, 2 words imported, 0 already known\n"
       "3 lines were skipped: no text (not valid UTF-8, or control "
       "characters), so the file is damaged there (F:2, F:4, F:5).\n",
       ""},
      {"an empty file",
       "",
       {},
       0,
       "a plain word list, 0 words imported, 0 already known\n",
       ""},
      {"a binary file",
       std::string(kBinary, sizeof kBinary - 1),
       {},
       10,
       "",
       "holds NUL bytes, as no word list does; import reads plain word lists "
       "(one word a line, UTF-8 or ISO-8859-1), hunspell and Enchant "
       "personal dictionaries, aspell personal word lists (personal_ws-1.1) "
       "and LibreOffice user dictionaries (OOoUserDict1)\n"},
      {"UTF-16",
       std::string("\xFF\xFEz\0o\0r\0b\0\n\0", 12),
       {},
       10,
       "",
       "is in UTF-16, which import does not read (iconv -f UTF-16 -t UTF-8 "
       "turns it into UTF-8)\n"},
      {"aspell in an encoding not read",
       "personal_ws-1.1 ru 1 koi8-r\n\xD3\xCC\xCF\xD7\xCF\n",
       {},
       10,
       "",
       "is an aspell personal word list in the encoding koi8-r, which import "
       "does not read: it reads UTF-8 and ISO-8859-1 (iconv converts, then "
       "change the header)\n"},
      {"aspell's replacement list",
       "personal_repl-1.1 en 0\nteh the\n",
       {},
       10,
       "",
       "is an aspell replacement list (personal_repl-1.1): it pairs "
       "misspellings with their corrections and holds no words to add\n"},
      {"a LibreOffice header without its end",
       "OOoUserDict1\nlang: <none>\ntype: positive\nzorblax\n",
       {},
       10,
       "",
       "begins as a LibreOffice user dictionary (OOoUserDict1), but no line "
       "\"---\" ends its header in its first 64 KiB, so it is damaged and "
       "none of its words was imported\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir fresh;
    WriteFileBytes(fresh.File("VORNE.DCT"),
                   ImageWithWords({"APPLE", "BANANA"}));
    WriteFileBytes(fresh.File("F"), c.File);
    ProgramOptions options;
    options.WorkingDirectory = fresh.path();
    options.UnsetEnv = {"LXV_DICTIONARY"};
    ProgramResult r =
        RunProgram(ProgramPath("lxvdict"), {"import", "F"}, options);
    EXPECT_EQ(r.ExitCode, c.ExitCode) << DescribeRun(r);
    EXPECT_EQ(Escape(r.Output),
              Escape(c.Output.empty() ? "" : "F: " + c.Output));
    EXPECT_EQ(Escape(r.Errors),
              Escape(c.Errors.empty() ? "" : "lxvdict: F " + c.Errors));
    std::vector<std::string> expected = {"A"};
    expected.insert(expected.end(), c.Words.begin(), c.Words.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(UserWords(fresh.File("VORNE1.USR")), expected);
  }
}

// ---- The run
// -----------------------------------------------------------------

TEST_F(ImportTest, StandardInputAndSeveralFilesWithOneThatCannotBeRead) {
  WriteFileBytes(Path("one.txt"), "zorblax\n");
  WriteFileBytes(Path("two.dic"), "quuxify/S\n");
  ProgramResult r = Lxvdict(
      {"import", "one.txt", "missing.txt", "-", "two.dic"}, "flimflam\n");
  EXPECT_EQ(r.ExitCode, 10) << DescribeRun(r);
  EXPECT_EQ(r.Output,
            "one.txt: a plain word list, 1 word imported, 0 already known\n"
            "standard input: a plain word list, 1 word imported, 0 already "
            "known\n"
            "two.dic: a hunspell or Enchant personal dictionary, 1 word "
            "imported, 0 already known\n");
  EXPECT_EQ(r.Errors,
            "lxvdict: cannot open missing.txt: No such file or directory; "
            "none of its words was imported\n");
  EXPECT_EQ(AllUserWords(),
            (std::vector<std::string>{"A", "FLIMFLAM", "QUUXIFY", "ZORBLAX"}));
}

TEST_F(ImportTest, AConsoleThatTakesNoTextChangesNothingButTheReport) {
  WriteFileBytes(Path("w.txt"), "zorblax\n");
  ProgramOptions options;
  options.WorkingDirectory = dir_.path();
  options.UnsetEnv = {"LXV_DICTIONARY"};
  ProgramResult r = RunProgram(
      "/bin/sh",
      {"-c", "\"$0\" import w.txt >/dev/full", ProgramPath("lxvdict")},
      options);
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Errors,
            "lxvdict: cannot write standard output: write: No space left on "
            "device\n");
  EXPECT_EQ(UserWords(Path("VORNE1.USR")),
            (std::vector<std::string>{"A", "ZORBLAX"}));
}

TEST_F(ImportTest, MainDictionaryAndUserDirectoryOptions) {
  // -d names the main dictionary; the user dictionaries lie beside it, or
  // where -p says: a directory, or a VORNE<n>.USR in it.
  ASSERT_EQ(::mkdir(Path("main").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(Path("mine").c_str(), 0755), 0);
  ASSERT_EQ(::rename(Path("VORNE.DCT").c_str(), Path("main/VORNE.DCT").c_str()),
            0);
  WriteFileBytes(Path("w.txt"), "zorblax\napple\n");
  ProgramResult r = Lxvdict({"import", "-d", "main/VORNE.DCT", "w.txt"});
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(UserWords(Path("main/VORNE1.USR")),
            (std::vector<std::string>{"A", "ZORBLAX"}));
  r = Lxvdict({"import", "-dmain/VORNE.DCT", "-p", "mine", "w.txt"});
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(UserWords(Path("mine/VORNE1.USR")),
            (std::vector<std::string>{"A", "ZORBLAX"}));
  WriteFileBytes(Path("v.txt"), "zorblax\nquuxify\n");
  r = Lxvdict({"import", "-d", "main/VORNE.DCT", "-pmine/VORNE1.USR", "v.txt"});
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Output,
            "v.txt: a plain word list, 1 word imported, 1 already known\n");
  // Without -d: $LXV_DICTIONARY.
  ProgramOptions options;
  options.WorkingDirectory = dir_.path();
  options.Env = {{"LXV_DICTIONARY", Path("main/VORNE.DCT")}};
  WriteFileBytes(Path("u.txt"), "flimflam\n");
  r = RunProgram(ProgramPath("lxvdict"), {"import", "u.txt"}, options);
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(UserWords(Path("main/VORNE1.USR")),
            (std::vector<std::string>{"A", "FLIMFLAM", "ZORBLAX"}));
}

TEST_F(ImportTest, NothingIsImportedWithoutASoundMainDictionaryOrTheLock) {
  WriteFileBytes(Path("w.txt"), "zorblax\n");
  ProgramResult r = Lxvdict({"import", "-d", "NONE.DCT", "w.txt"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_EQ(r.Errors,
            "lxvdict: cannot open the main dictionary NONE.DCT: not found: "
            "NONE.DCT: No such file or directory\n");
  // A word list where the main dictionary should be.
  r = Lxvdict({"import", "-d", "w.txt", "w.txt"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_EQ(r.Errors,
            "lxvdict: w.txt is damaged as a main dictionary (lxvdict check "
            "tells how); no word was imported\n");
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));

  // Another run holds the directory, as update would.
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<FileLock> held;
  ASSERT_TRUE(env->LockFile(dir_.path() + "/", &held).ok());
  r = Lxvdict({"import", "-p", dir_.path(), "w.txt"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_EQ(r.Errors,
            "lxvdict: the user dictionaries in " + dir_.path() +
                "/ are held by " + testing::ThisProcessAsHolder() +
                "; no word was imported: run lxvdict import again when it "
                "has finished\n");
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  held.reset();
  EXPECT_EQ(Lxvdict({"import", "w.txt"}).ExitCode, 0);
  EXPECT_EQ(UserWords(Path("VORNE1.USR")),
            (std::vector<std::string>{"A", "ZORBLAX"}));
}

TEST_F(ImportTest, ADamagedUserDictionaryStopsTheRun) {
  WriteUserDictionary({"ZORBLAX"}, Path("VORNE1.USR"));
  std::string bytes = ReadFileOrDie(Path("VORNE1.USR"));
  bytes[70] = '\xEA';  // NodeCount (bytes 69-72): far beyond the nodes there
  WriteFileBytes(Path("VORNE1.USR"), bytes);
  WriteFileBytes(Path("w.txt"), "quuxify\n");
  ProgramResult r = Lxvdict({"import", "w.txt"});
  EXPECT_EQ(r.ExitCode, 10) << DescribeRun(r);
  EXPECT_EQ(r.Errors,
            "lxvdict: cannot add words: VORNE1.USR is damaged: the header "
            "counts 59912 nodes but the file holds 50\n"
            "lxvdict: no word was imported\n");
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), bytes);
}

TEST_F(ImportTest, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"import"},
      {"import", "--frobnicate", "w.txt"},
      {"import", "-d"},
      {"import", "-p", "w.txt", "w.txt"},
      {"export", "."},
      {"export", "--to", "ispell", "."},
      {"export", "--to", "plain", "--lang", "en", "."},
      {"export", "--to", "aspell", "--lang", "en US", "."},
      {"export", "--to", "aspell"},
  };
  WriteFileBytes(Path("w.txt"), "zorblax\n");
  for (const auto& args : cases) {
    SCOPED_TRACE(args.back());
    ProgramResult r = Lxvdict(args);
    EXPECT_EQ(r.ExitCode, 2) << DescribeRun(r);
    EXPECT_NE(r.Errors.find("Try 'lxvdict --help' for more."),
              std::string::npos);
    EXPECT_EQ(r.Output, "");
  }
  EXPECT_FALSE(FileExists(Path("VORNE1.USR")));
  ProgramResult help = Lxvdict({"import", "--help"});
  EXPECT_EQ(help.ExitCode, 0);
  EXPECT_NE(help.Output.find("lxvdict import [-d MAIN] [-p DIR] FILE..."),
            std::string::npos);
}

// ---- On a terminal, stopped, and large ------------------------------------

TEST_F(ImportTest, CtrlCStopsBetweenTwoWordsAndWhatWasStoredIsKept) {
  WriteFiveLetterWords(Path("words.txt"), 1000000);
  SessionOptions options;
  options.WorkingDirectory = dir_.path();
  options.UnsetEnv = {"LXV_DICTIONARY"};
  Session session(ProgramPath("lxvdict"), {"import", "words.txt"}, options);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitFor("Importing words: "));
  session.Send("\x03");  // Ctrl-C, as the terminal sends it
  EXPECT_EQ(session.Wait(), 255);
  const std::string screen = session.ScreenText();
  const size_t stop = screen.find("Stopped before the end: ");
  ASSERT_NE(stop, std::string::npos) << Escape(screen);
  const int64_t said = std::atoll(screen.c_str() + stop + 24);
  // Every file is whole, and holds what the line says was imported.
  std::vector<std::string> words = AllUserWords();
  const int64_t files = std::count(words.begin(), words.end(), "A");
  EXPECT_EQ(static_cast<int64_t>(words.size()) - files, said);
  EXPECT_NE(screen.find(" imported. Run lxvdict import again to import the "
                        "rest.\n"),
            std::string::npos)
      << Escape(screen);
  // Run again (no terminal: no counter), it goes on where it stopped.
  ProgramResult r = Lxvdict({"import", "words.txt"});
  EXPECT_EQ(r.ExitCode, 10) << DescribeRun(r);  // the nine files fill
  words = AllUserWords();
  const int64_t stored = static_cast<int64_t>(words.size()) - 9;
  EXPECT_EQ(r.Output, "words.txt: a plain word list, " +
                          std::to_string(stored - said) + " words imported, " +
                          std::to_string(said) + " already known\n" +
                          std::to_string(1000000 - stored) +
                          " words were not stored: VORNE1.USR to VORNE9.USR "
                          "are all full.\n");
}

// Standard input that delivers its text, then is interrupted: the stop
// comes while the program waits for more, as when Ctrl-C is typed.
class InterruptedInput final : public TextInput {
 public:
  InterruptedInput(std::string text, volatile std::sig_atomic_t* stop)
      : text_(std::move(text)), stop_(stop) {}
  Status Read(char* buffer, size_t n, size_t* got) override {
    if (text_.empty()) {
      *stop_ = 1;
      *got = 0;
      return Status::OK();
    }
    *got = std::min(n, text_.size());
    std::memcpy(buffer, text_.data(), *got);
    text_.erase(0, *got);
    return Status::OK();
  }

 private:
  std::string text_;
  volatile std::sig_atomic_t* stop_;
};

TEST_F(ImportTest, AStopKeepsTheWordsReadBeforeIt) {
  volatile std::sig_atomic_t stop = 0;
  InterruptedInput in("zorblax\nquuxify\n", &stop);
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  StringConsole out, err;
  ToolStreams io{env.get(), &in, &out, &err, &stop};
  WriteFileBytes(Path("later.txt"), "flimflam\n");
  EXPECT_EQ(
      RunLxvdict({"import", "-d", Path("VORNE.DCT"), "-", Path("later.txt")},
                 io),
      255);
  EXPECT_EQ(out.Text(),
            "standard input: a plain word list, 2 words imported, 0 already "
            "known\n"
            "Stopped before the end: 2 words were imported. Run lxvdict "
            "import again to import the rest.\n");
  EXPECT_EQ(UserWords(Path("VORNE1.USR")),
            (std::vector<std::string>{"A", "QUUXIFY", "ZORBLAX"}));
}

TEST_F(ImportTest, TenMillionWordsInBoundedMemoryWithACounterOnTheTerminal) {
  constexpr int64_t kWords = 10000000;
  WriteFiveLetterWords(Path("words.txt"), kWords);
  SessionOptions options;
  options.WorkingDirectory = dir_.path();
  options.UnsetEnv = {"LXV_DICTIONARY"};
  Session session(ProgramPath("lxvdict"), {"import", "words.txt"}, options);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitFor("\rImporting words: "));
  EXPECT_EQ(session.Wait(280000), 10);
  const std::string screen = session.ScreenText();

  // The nine files are full, every one whole.
  std::vector<std::string> words = AllUserWords();
  ASSERT_TRUE(FileExists(Path("VORNE9.USR")));
  const int64_t stored = static_cast<int64_t>(words.size()) - 9;
  const std::string closing =
      "\rImporting words: " + std::to_string(stored) +
      "\nwords.txt: a plain word list, " + std::to_string(stored) +
      " words imported, 0 already known\n" + std::to_string(kWords - stored) +
      " words were not stored: VORNE1.USR to VORNE9.USR are all full.\n";
  ASSERT_GE(screen.size(), closing.size());
  EXPECT_EQ(Escape(screen.substr(screen.size() - closing.size())),
            Escape(closing));

  // The file is 60 MB; its words held in memory would take several times
  // that. What the program needs is the nine dictionaries and its buffers.
  rusage usage;
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kBoundKiB = 128 * 1024;  // the sanitizer's own shadow
#else
  constexpr long kBoundKiB = 32 * 1024;
#endif
  EXPECT_LT(usage.ru_maxrss, kBoundKiB);
}

// ---- Export's refusals
// -------------------------------------------------------

TEST_F(ImportTest, ExportNeverWritesOverWhatItMayNotReplace) {
  WriteUserDictionary({"ZORBLAX"}, Path("VORNE1.USR"));
  const std::string dictionary = ReadFileOrDie(Path("VORNE1.USR"));
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("VORNE1.USR", Path("link").c_str()), 0);
  ASSERT_EQ(::mkdir(Path("empty").c_str(), 0755), 0);
  WriteFileBytes(Path("mine.usr"), dictionary);
  // A main dictionary, whose lists are shared: no user dictionary.
  WriteFileBytes(Path("main.txt"), "cat\nbat\n");
  ASSERT_EQ(Lxvdict({"build", "main.txt", "MAIN.DCT"}).ExitCode, 0);
  struct Case {
    std::vector<std::string> Args;
    std::string Errors;
  };
  const Case cases[] = {
      {{"-o", "fifo", "VORNE1.USR"},
       "lxvdict: cannot write fifo: is not a regular file\n"},
      {{"-o", "VORNE1.USR", "VORNE1.USR"},
       "lxvdict: will not write VORNE1.USR: that is the name of a user "
       "dictionary, and what export writes is none\n"},
      {{"-o", "link", "."},
       "lxvdict: will not write link: it leads to VORNE1.USR, the name of a "
       "user dictionary, and what export writes is none\n"},
      {{"-o", "mine.usr", "mine.usr"},
       "lxvdict: will not write mine.usr: it is mine.usr, a dictionary "
       "being exported\n"},
      {{"-o", "out.txt", "empty"},
       "lxvdict: empty holds no user dictionary (VORNE1.USR to VORNE9.USR); "
       "nothing was exported\n"},
      {{"-o", "out.txt", "MAIN.DCT"},
       "lxvdict: MAIN.DCT is damaged as a user dictionary (lxvdict check "
       "tells how; lxvdict words --user lists what it holds); nothing was "
       "exported\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Args[1] + " " + c.Args[2]);
    std::vector<std::string> args = {"export", "--to", "plain"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    ProgramResult r = Lxvdict(args);
    EXPECT_EQ(r.ExitCode, 1) << DescribeRun(r);
    EXPECT_EQ(r.Errors, c.Errors);
    EXPECT_EQ(r.Output, "");
  }
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), dictionary);
  EXPECT_FALSE(FileExists(Path("out.txt")));
  struct stat st;
  ASSERT_EQ(::lstat(Path("fifo").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));

  // A link to a word list is followed, and stays a link.
  WriteFileBytes(Path("list.txt"), "old\n");
  ASSERT_EQ(::symlink("list.txt", Path("words").c_str()), 0);
  ProgramResult r =
      Lxvdict({"export", "--to", "plain", "-o", "words", "VORNE1.USR"});
  EXPECT_EQ(r.ExitCode, 0) << DescribeRun(r);
  EXPECT_EQ(r.Output, "words: 1 word in a plain word list\n");
  EXPECT_EQ(ReadFileOrDie(Path("list.txt")), "zorblax\n");
  ASSERT_EQ(::lstat(Path("words").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace lxv::testing
