// `update` run as a user runs it: the real binary on real files in a
// temporary directory, its exact console bytes, exit codes and files. The
// cases share one fixture and its literal reference, so they stay in one
// file of somewhat over 500 lines (the saved files' modes, owners and links
// are in saved_files_test.cc).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <random>
#include <thread>

#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/format_reader.h"
#include "tests/support/literal_dictionary.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::ImageWithWords;
using testing::OldDictionaryBytes;
using testing::OldWordSection;
using testing::ProgramResult;
using testing::RunProgram;

const std::string kBanner =
    "\nDictionary Updater v1.0\n"
    "Carries user-added words into the Lexivore 3.0 dictionaries.\n\n";

// What the progress line shows for counts first..last.
std::string Counter(int first, int last) {
  std::string out;
  for (int n = first; n <= last; ++n) {
    std::string digits = std::to_string(n % 65536);
    out += digits + std::string(digits.size(), '\b');
  }
  return out;
}

class UpdateTest : public ::testing::Test {
 protected:
  UpdateTest() { InitUpcaseTable(&upcase_); }

  ProgramResult Run(const std::vector<std::string>& args,
                    testing::ProgramOptions options = {}) {
    if (options.WorkingDirectory.empty()) {
      options.WorkingDirectory = temp_.path();
    }
    return RunProgram(testing::ProgramPath("update"), args, options);
  }

  void WriteOld(const std::string& name,
                const std::vector<std::vector<std::string>>& sections) {
    std::vector<testing::OldSectionLayout> parts;
    for (const auto& words : sections) parts.push_back(OldWordSection(words));
    testing::WriteFileBytes(temp_.File(name), OldDictionaryBytes(parts));
  }

  // The user dictionaries that inserting words one by one in place would
  // leave, words in the order the walk gives them.
  std::map<int, std::string> Expected(const std::string& main,
                                      const std::vector<std::string>& words) {
    testing::LiteralRun literal(main, &upcase_);
    literal.CreateUser(1, 50);
    for (const std::string& w : words) literal.AddUserWord(w);
    return literal.Files();
  }

  // VORNE1.USR to VORNE9.USR, each without room for another word; returns
  // the bytes of each.
  std::string WriteAllNineFull() {
    const std::string full = testing::FullUserDictionary();
    for (int n = 1; n <= 9; ++n) {
      testing::WriteFileBytes(temp_.File("VORNE" + std::to_string(n) + ".USR"),
                              full);
    }
    return full;
  }

  // An oracle apart from the library: whether a user dictionary's bytes
  // hold the word.
  bool UserFileHolds(const std::string& user, const std::string& word) {
    CodeTable codes;
    BuildCodeTable(&codes);
    return testing::LiteralContains(user, codes, upcase_, true, word);
  }

  testing::TempDir temp_;
  UpcaseTable upcase_;
};

TEST_F(UpdateTest, UsageAndMissingDictionaries) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({"CAT"}));
  WriteOld("OLD.DIC", {{"DOG"}});
  const std::string usage = "Usage: UPDATE olddictionary newdictionary\n";
  struct Case {
    std::vector<std::string> args;
    std::string after_banner;
  } cases[] = {
      {{}, usage},
      {{"OLD.DIC"}, usage},
      {{"", "VORNE.DCT"}, usage},
      {{"OLD.DIC", ""}, usage},
      {{"MISSING.DIC", "VORNE.DCT"},
       "Could not find old dictionary: MISSING.DIC\n"},
      {{"MISSING.DIC", "MISSING.DCT"},
       "Could not find old dictionary: MISSING.DIC\n"},
      {{"OLD.DIC", "MISSING.DCT", "extra"},
       "Could not find new dictionary: MISSING.DCT\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.ExitCode, 10);
    EXPECT_EQ(testing::Escape(r.Output),
              testing::Escape(kBanner + c.after_banner));
    EXPECT_FALSE(testing::FileExists(temp_.File("VORNE1.USR")));
  }
}

// A dictionary that is there but cannot be opened is not "not found": the
// line says what happened.
TEST_F(UpdateTest, OpenFailuresOtherThanAMissingFileSayWhatHappened) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({"CAT"}));
  WriteOld("OLD.DIC", {{"DOG"}});
  ASSERT_EQ(symlink("LOOP.DCT", temp_.File("LOOP.DCT").c_str()), 0);
  struct Case {
    const char* Name;
    std::vector<std::string> Args;
    long OpenFiles;  // the most open files, or -1
    std::string Line;
  } cases[] = {
      {"a link that leads to itself, old",
       {"LOOP.DCT", "VORNE.DCT"},
       -1,
       "Could not open old dictionary: LOOP.DCT: its symbolic links lead "
       "round in a loop (or through more than 40 links)"},
      {"a link that leads to itself, new",
       {"OLD.DIC", "LOOP.DCT"},
       -1,
       "Could not open new dictionary: LOOP.DCT: its symbolic links lead "
       "round in a loop (or through more than 40 links)"},
      // Standard input, output and error, and the old dictionary.
      {"too many open files",
       {"OLD.DIC", "VORNE.DCT"},
       4,
       "Could not open new dictionary: VORNE.DCT: too many files are open in "
       "this program (its limit of open files was reached)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
#if defined(__SANITIZE_ADDRESS__)
    if (c.OpenFiles >= 0) {
      std::cout << "(left out: " << c.Name
                << ", as the sanitizer's runtime opens files of its own)\n";
      continue;
    }
#endif
    testing::ProgramOptions options;
    options.OpenFilesLimit = c.OpenFiles;
    ProgramResult r = Run(c.Args, options);
    EXPECT_EQ(r.ExitCode, 10);
    EXPECT_EQ(testing::Escape(r.Output),
              testing::Escape(kBanner + c.Line + "\n"));
    EXPECT_FALSE(testing::FileExists(temp_.File("VORNE1.USR")));
  }
}

// 266 bytes whose 60 nodes lead to 2^30 words: no real dictionary of that
// size holds more than 60, so no more are stored, and the run says why.
TEST_F(UpdateTest, AnOldFileLeadingToMoreWordsThanItsSizeHoldsStopsThere) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  const std::string crafted =
      OldDictionaryBytes({testing::OldSharedListSection("AB", 30)});
  ASSERT_EQ(crafted.size(), 266u);
  testing::WriteFileBytes(temp_.File("OLD.DIC"), crafted);
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_TRUE(r.Output.ends_with(
      "Moving words: " + Counter(1, 60) +
      "\nThe old dictionary leads to more words than a real dictionary of "
      "its size holds (266 bytes in 60 nodes hold at most 60 words): the "
      "walk stopped there, and only those words were moved.\n\n"))
      << testing::Escape(r.Output.substr(0, 400));
  std::vector<std::string> words;
  EXPECT_EQ(testing::ReadUserWords(
                testing::ReadFileOrDie(temp_.File("VORNE1.USR")), &words),
            "");
  EXPECT_EQ(words.size(), 61u);  // "A" and the 60
  EXPECT_FALSE(testing::FileExists(temp_.File("VORNE2.USR")));
}

// A break during a walk that meets no word for a long time (2^31 node
// reads, the walk's bound far away) stops the walk, with the stopped line.
TEST_F(UpdateTest, ABreakStopsALongWalkWithTheStoppedLine) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  testing::OldSectionLayout section;
  for (int level = 0; level < 30; ++level) {
    const int32_t child = level == 29 ? 0 : 2 * (level + 1) + 1;
    section.AddNode(child, 'A', false, false).AddNode(child, 'B', true, false);
  }
  testing::WriteFileBytes(temp_.File("OLD.DIC"), OldDictionaryBytes({section}));
  testing::SessionOptions options;
  options.Terminal = false;
  options.WorkingDirectory = temp_.path();
  testing::Session session(testing::ProgramPath("update"),
                           {"OLD.DIC", "VORNE.DCT"}, options);
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitFor("Moving words: "));
  session.Signal(SIGINT);
  EXPECT_EQ(session.Wait(), 255);
  EXPECT_TRUE(session.ScreenText().ends_with(
      "Moving words: \nStopped before the end: 0 words were moved. Run "
      "UPDATE again to move the rest.\n\n"))
      << testing::Escape(session.ScreenText());
}

TEST_F(UpdateTest, CompleteRunByteForByte) {
  std::string main = ImageWithWords({"CAT", "DOG"});
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), main);
  // The second section is walked first; DOG and CAT are known.
  WriteOld("OLD.DIC", {{"APPLE", "CAT", "ZEBRA"}, {"BANANA", "CAB", "DOG"}});
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT", "ignored"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(
      testing::Escape(r.Output),
      testing::Escape(kBanner + "Moving words: " + Counter(1, 4) + "\n\n"));
  std::string user = testing::ReadFileOrDie(temp_.File("VORNE1.USR"));
  EXPECT_EQ(user, Expected(main, {"BANANA", "CAB", "APPLE", "ZEBRA"}).at(1));
  EXPECT_EQ(testing::ListDirectory(temp_.path()),
            (std::vector<std::string>{"OLD.DIC", "VORNE.DCT", "VORNE1.USR"}));

  // A second run finds every word known: no count, nothing changes.
  r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(testing::Escape(r.Output),
            testing::Escape(kBanner + "Moving words: \n\n"));
  EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE1.USR")), user);
}

TEST_F(UpdateTest, RandomRunsMatchTheLiteralReference) {
  // Words over few letters, so that the walk's words share long prefixes
  // with each other and with the main dictionary's, with possessives of
  // words known and unknown; every word is asked as the literal reference
  // asks it, in the walk's order.
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    auto word = [&] {
      std::string w;
      for (int n = 2 + static_cast<int>(rng() % 7); n > 0; --n) {
        w.push_back("ABCDES"[rng() % 6]);
      }
      if (rng() % 4 == 0) w += "'S";
      return w;
    };
    std::vector<std::string> main_words;
    for (int i = 0; i < 1500; ++i) main_words.push_back(word());
    const std::string main = ImageWithWords(main_words, 0);
    testing::WriteFileBytes(temp_.File("VORNE.DCT"), main);
    std::vector<std::vector<std::string>> sections(2);
    for (auto& section : sections) {
      for (int i = 0; i < 1500; ++i) section.push_back(word());
      std::sort(section.begin(), section.end());
      section.erase(std::unique(section.begin(), section.end()), section.end());
    }
    WriteOld("OLD.DIC", sections);
    ::unlink(temp_.File("VORNE1.USR").c_str());
    ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;

    testing::LiteralRun literal(main, &upcase_);
    literal.CreateUser(1, 50);
    int moved = 0;
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      for (const std::string& w : *it) {
        if (!literal.IsKnownWord(w)) moved += literal.AddUserWord(w);
      }
    }
    EXPECT_GT(moved, 500);
    EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE1.USR")),
              literal.Files().at(1));
  }
}

TEST_F(UpdateTest, CounterDigitsAndWrapAt65536) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  std::vector<std::string> words;
  for (int i = 0; words.size() < 65540; ++i) {
    std::string w;
    for (int k = 0, v = i; k < 4; ++k, v /= 26)
      w.insert(w.begin(), 'A' + v % 26);
    words.push_back(w);
  }
  std::sort(words.begin(), words.end());
  WriteOld("OLD.DIC", {words});
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0);
  std::string expected =
      kBanner + "Moving words: " + Counter(1, 65540) + "\n\n";
  ASSERT_EQ(r.Output.size(), expected.size());
  EXPECT_TRUE(r.Output == expected);
  EXPECT_NE(r.Output.find("9\b10\b\b11\b\b"), std::string::npos);
  EXPECT_NE(r.Output.find("65535\b\b\b\b\b0\b1\b"), std::string::npos);
  // VORNE1.USR filled up; the rest went into VORNE2.USR.
  EXPECT_TRUE(testing::FileExists(temp_.File("VORNE2.USR")));
  EXPECT_FALSE(testing::FileExists(temp_.File("VORNE3.USR")));

  // A second run sees the words of both files and adds nothing.
  std::string v1 = testing::ReadFileOrDie(temp_.File("VORNE1.USR"));
  std::string v2 = testing::ReadFileOrDie(temp_.File("VORNE2.USR"));
  r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(testing::Escape(r.Output),
            testing::Escape(kBanner + "Moving words: \n\n"));
  EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE1.USR")), v1);
  EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE2.USR")), v2);
  EXPECT_FALSE(testing::FileExists(temp_.File("VORNE3.USR")));
}

TEST_F(UpdateTest, UserDictionaryLiesBesideTheMainDictionary) {
  mkdir(temp_.File("lxv").c_str(), 0755);
  mkdir(temp_.File("croot").c_str(), 0755);
  mkdir(temp_.File("work").c_str(), 0755);
  std::string main = ImageWithWords({"CAT"});
  testing::WriteFileBytes(temp_.File("lxv/vorne.dct"), main);
  testing::WriteFileBytes(temp_.File("croot/VORNE.DCT"), main);
  testing::WriteFileBytes(temp_.File("work/VORNE.DCT"), main);
  WriteOld("work/OLD.DIC", {{"DOG"}});
  testing::ProgramOptions options;
  options.WorkingDirectory = temp_.File("work");
  options.Env = {{"LXV_DRIVE_D", temp_.path()},
                 {"LXV_DRIVE_C", temp_.File("croot")}};
  struct Case {
    std::string main_arg;
    std::string user_file;
  } cases[] = {
      {"D:\\LXV\\VORNE.DCT", "lxv/VORNE1.USR"},
      {"C:VORNE.DCT", "croot/VORNE1.USR"},  // the root of C, not its cwd
      {"VORNE.DCT", "work/VORNE1.USR"},
      {temp_.File("lxv") + "/vorne.dct", "lxv/VORNE1.USR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_arg);
    ProgramResult r = RunProgram(testing::ProgramPath("update"),
                                 {"OLD.DIC", c.main_arg}, options);
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(testing::FileExists(temp_.File(c.user_file)));
    unlink(temp_.File(c.user_file).c_str());
  }
  EXPECT_FALSE(testing::FileExists(temp_.File("work/lxv")));
}

TEST_F(UpdateTest, ExistingUserDictionaryIsNeverReplaced) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  WriteOld("OLD.DIC", {{"DOG"}});
  // Damaged: the header counts more nodes than the file holds.
  std::string damaged = ImageWithWords({"CAT"});
  damaged[69] = 100;
  testing::WriteFileBytes(temp_.File("VORNE1.USR"), damaged);
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_NE(r.Output.find("VORNE1.USR is damaged"), std::string::npos)
      << r.Output;
  EXPECT_EQ(r.Output.find("Moving words"), std::string::npos);
  EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE1.USR")), damaged);

  // Not a file at all.
  unlink(temp_.File("VORNE1.USR").c_str());
  mkdir(temp_.File("VORNE1.USR").c_str(), 0755);
  r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_NE(r.Output.find("Cannot open the user dictionary VORNE1.USR"),
            std::string::npos)
      << r.Output;
  EXPECT_EQ(testing::ListDirectory(temp_.path()),
            (std::vector<std::string>{"OLD.DIC", "VORNE.DCT", "VORNE1.USR"}));
}

// Runs whose closing lines say what was not done: a main dictionary, an old
// dictionary and perhaps all nine user dictionaries full; the exact console
// and exit code, and the words VORNE1.USR then holds (read by the
// independent reader), or the full files unchanged. A word that several
// sections hold counts once in every count line, also when more words are
// refused than a set of the words themselves would keep within 1 MiB
// (15,000 words of 11 letters, which no full file has room for).
TEST_F(UpdateTest, ClosingLinesSayWhatWasNotDone) {
  const std::string long_word = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE";
  ASSERT_EQ(long_word.size(), 31u);
  const std::string longer(35, 'L');
  std::vector<std::string> refused;
  for (int i = 0; i < 15000; ++i) {
    std::string w = "Q";
    for (int v = i, k = 0; k < 4; ++k, v /= 26)
      w += static_cast<char>('A' + v % 26);
    refused.push_back(w + "ZZZZZZ");
  }
  const std::string empty = ImageWithWords({});
  const std::string cannot_hold =
      " skipped: the new dictionaries cannot hold the full stop, slash, "
      "underscore or asterisk.\n";
  const std::string too_long =
      " skipped: longer than 30 letters, which the new dictionaries cannot "
      "hold.\n";
  const std::string all_full =
      " not stored: VORNE1.USR to VORNE9.USR are all full.\n";
  struct Case {
    const char* Name;
    std::string Main;
    bool AllNineFull;
    std::vector<std::vector<std::string>> Sections;
    int ExitCode;
    std::string Moving;               // the console after "Moving words: "
    std::vector<std::string> Stored;  // VORNE1.USR, when not all are full
  };
  const Case kCases[] = {
      {"words that cannot be stored",
       empty,
       false,
       {{"E.G", "AND/OR", "OK"}},
       0,
       Counter(1, 1) + "\n2 words were" + cannot_hold + "\n",
       {"A", "OK"}},
      {"all nine full",
       empty,
       true,
       {{"ABCDEFGHIJKL", "XY"}},
       10,
       Counter(1, 1) + "\n1 word was" + all_full + "\n",
       {}},
      // A zero-filled main dictionary: its root list has no LastSibling
      // node. Every word is moved, and one line after the run says why
      // words the main dictionary holds may be among them.
      {"a damaged main dictionary",
       std::string(86 + 3 * 100000, '\0'),
       false,
       {{"CAT", "DOG", "EMU"}},
       10,
       Counter(1, 3) +
           "\nThe main dictionary VORNE.DCT is damaged: words it holds may "
           "have been moved as well.\n\n",
       {"A", "CAT", "DOG", "EMU"}},
      // Neither the word nor its first 30 letters are stored.
      {"a word longer than 30 letters",
       empty,
       false,
       {{"HELLO", long_word}},
       0,
       Counter(1, 1) + "\n1 word was" + too_long + "\n",
       {"A", "HELLO"}},
      {"words that several sections hold",
       empty,
       false,
       {{"E.G", "AND/OR", longer, "OK"},
        {"E.G", longer, "ZZ"},
        {"E.G", longer}},
       0,
       Counter(1, 2) + "\n2 words were" + cannot_hold + "1 word was" +
           too_long + "\n",
       {"A", "OK", "ZZ"}},
      {"a word that two sections hold, all nine full",
       empty,
       true,
       {{"ABCDEFGHIJKL"}, {"ABCDEFGHIJKL", "MNOPQRSTUVWX"}},
       10,
       "\n2 words were" + all_full + "\n",
       {}},
      {"many refused words that two sections hold",
       empty,
       true,
       {refused, refused},
       10,
       "\n15000 words were" + all_full + "\n",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    for (int n = 1; n <= 9; ++n) {
      unlink(temp_.File("VORNE" + std::to_string(n) + ".USR").c_str());
    }
    testing::WriteFileBytes(temp_.File("VORNE.DCT"), c.Main);
    const std::string full = c.AllNineFull ? WriteAllNineFull() : "";
    WriteOld("OLD.DIC", c.Sections);
    ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
    EXPECT_EQ(r.ExitCode, c.ExitCode);
    EXPECT_EQ(testing::Escape(r.Output),
              testing::Escape(kBanner + "Moving words: " + c.Moving));
    if (c.AllNineFull) {
      // VORNE9.USR, the newest, has room for a word of two letters.
      for (int n = 1; n < 9; ++n) {
        EXPECT_EQ(testing::ReadFileOrDie(
                      temp_.File("VORNE" + std::to_string(n) + ".USR")),
                  full)
            << n;
      }
      continue;
    }
    std::vector<std::string> words;
    EXPECT_EQ(testing::ReadUserWords(
                  testing::ReadFileOrDie(temp_.File("VORNE1.USR")), &words),
              "");
    EXPECT_EQ(words, c.Stored);
  }
}

// A store of another program holds the directory as the run starts: the
// run waits for it.
TEST_F(UpdateTest, ARunWaitsForAStoreToEnd) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  WriteOld("OLD.DIC", {{"WORD"}});
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<FileLock> held;
  ASSERT_TRUE(env->LockFile(temp_.path(), &held).ok());
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    held.reset();
  });
  ProgramResult r = Run({"OLD.DIC", temp_.File("VORNE.DCT")});
  release.join();
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  EXPECT_TRUE(testing::FileExists(temp_.File("VORNE1.USR")));
}

// Another program holds the directory for longer than a store takes: the
// run waits a moment, then stops naming it (another run of update is named
// so: the concurrent test).
TEST_F(UpdateTest, ADirectoryHeldByAnotherProgramStopsWithAClearMessage) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  WriteOld("OLD.DIC", {{"WORD"}});
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<FileLock> held;
  ASSERT_TRUE(env->LockFile(temp_.path(), &held).ok());
  ProgramResult r = Run({"OLD.DIC", temp_.File("VORNE.DCT")});
  EXPECT_EQ(r.ExitCode, 10);
  const std::string holder = testing::ThisProcessAsHolder();
  const std::string said = holder == "another program"
                               ? "Another UPDATE or another program holds"
                               : "Another program, " + holder + ", holds";
  EXPECT_NE(r.Output.find(said + " the user dictionaries in " + temp_.path() +
                          "/; run UPDATE again when it has "
                          "finished.\n"),
            std::string::npos)
      << r.Output;
  EXPECT_FALSE(testing::FileExists(temp_.File("VORNE1.USR")));
  held.reset();
  EXPECT_EQ(Run({"OLD.DIC", temp_.File("VORNE.DCT")}).ExitCode, 0);
  EXPECT_TRUE(testing::FileExists(temp_.File("VORNE1.USR")));
}

TEST_F(UpdateTest, AFifoWhereTheOldDictionaryShouldBeIsRefused) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  ASSERT_EQ(mkfifo(temp_.File("OLD.DIC").c_str(), 0644), 0);
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_EQ(testing::Escape(r.Output),
            testing::Escape(kBanner +
                            "Could not open old dictionary: OLD.DIC: is not a "
                            "regular file\n"));
}

// Shared lists lead to more words than their nodes could hold in a trie:
// AAA to ZZZ, 17,576 words in 78 nodes. The first 78 are moved, each once,
// and the run says why it stopped there.
TEST_F(UpdateTest, SharedListsAreMovedAsFarAsTheirNodesHoldWords) {
  const std::string main = ImageWithWords({});
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), main);
  testing::WriteFileBytes(temp_.File("OLD.DIC"),
                          OldDictionaryBytes({testing::OldSharedListSection(
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3)}));
  ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_EQ(testing::Escape(r.Output),
            testing::Escape(kBanner + "Moving words: " + Counter(1, 78) +
                            "\nThe old dictionary leads to more words than a "
                            "real dictionary of its size holds (320 bytes in "
                            "78 nodes hold at most 78 words): the walk "
                            "stopped there, and only those words were "
                            "moved.\n\n"));
  const std::string user = testing::ReadFileOrDie(temp_.File("VORNE1.USR"));
  std::vector<std::string> words;
  ASSERT_EQ(testing::ReadUserWords(user, &words), "");
  std::vector<std::string> want = {"A"};
  for (char b = 'A'; b <= 'C'; ++b) {
    for (char c = 'A'; c <= 'Z'; ++c) want.push_back(std::string{'A', b, c});
  }
  EXPECT_EQ(words, want);
  EXPECT_FALSE(testing::FileExists(temp_.File("VORNE2.USR")));
}

// Clears LastSibling on every node: every list runs to the end of the file.
std::string WithoutLastSibling(std::string image) {
  for (size_t p = kHeaderSize + 2; p < image.size(); p += kNodeSize) {
    image[p] = static_cast<char>(image[p] & ~kLastSibling);
  }
  return image;
}

TEST_F(UpdateTest, EveryDamagedUserDictionaryIsNamed) {
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), ImageWithWords({}));
  WriteOld("OLD.DIC", {{"DOG"}});
  const std::string sound = ImageWithWords({"CAT"});
  const std::string damaged =
      WithoutLastSibling(ImageWithWords({"COW", "CUB"}));
  struct Case {
    const char* Name;
    std::vector<std::string> Files;  // VORNE1.USR, VORNE2.USR, ...
    std::vector<int> Damaged;
  };
  const Case kCases[] = {
      {"an older one", {damaged, sound}, {1}},
      {"the newest", {sound, damaged}, {2}},
      {"two of three", {damaged, sound, damaged}, {1, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Name);
    for (size_t i = 0; i < 9; ++i) {
      const std::string path =
          temp_.File("VORNE" + std::to_string(i + 1) + ".USR");
      if (i < c.Files.size()) {
        testing::WriteFileBytes(path, c.Files[i]);
      } else {
        unlink(path.c_str());
      }
    }
    ProgramResult r = Run({"OLD.DIC", "VORNE.DCT"});
    EXPECT_EQ(r.ExitCode, 10);
    ASSERT_EQ(r.Output.substr(0, kBanner.size()), kBanner);
    std::vector<std::string> lines;
    for (size_t at = kBanner.size(); at < r.Output.size();) {
      const size_t end = r.Output.find('\n', at);
      lines.push_back(r.Output.substr(at, end - at));
      at = end == std::string::npos ? end : end + 1;
    }
    ASSERT_EQ(lines.size(), c.Damaged.size()) << r.Output;
    for (size_t i = 0; i < lines.size(); ++i) {
      const std::string named = "Cannot add words: VORNE" +
                                std::to_string(c.Damaged[i]) +
                                ".USR is damaged: ";
      EXPECT_EQ(lines[i].substr(0, named.size()), named);
    }
    EXPECT_EQ(r.Output.find("Moving words"), std::string::npos);
    for (size_t i = 0; i < c.Files.size(); ++i) {
      EXPECT_EQ(testing::ReadFileOrDie(
                    temp_.File("VORNE" + std::to_string(i + 1) + ".USR")),
                c.Files[i]);
    }
  }
}

// The console is a pipe that its reader closes early: the run goes on to
// its end, stores every word and exits as usual.
TEST_F(UpdateTest, AClosedConsoleDoesNotStopTheRun) {
  const std::string main = ImageWithWords({});
  testing::WriteFileBytes(temp_.File("VORNE.DCT"), main);
  std::vector<std::string> words;
  for (int i = 0; i < 20000; ++i) {
    std::string w;
    for (int k = 0, v = i; k < 4; ++k, v /= 26)
      w.insert(w.begin(), 'A' + v % 26);
    words.push_back(w);
  }
  WriteOld("OLD.DIC", {words});
  testing::ProgramOptions options;
  options.WorkingDirectory = temp_.path();
  ProgramResult r =
      RunProgram("/bin/bash",
                 {"-c",
                  "\"$0\" OLD.DIC VORNE.DCT | head -c 100 > head.out; "
                  "echo \"${PIPESTATUS[0]}\"",
                  testing::ProgramPath("update")},
                 options);
  EXPECT_EQ(r.Output, "0\n") << r.Errors;
  EXPECT_EQ(testing::ReadFileOrDie(temp_.File("head.out")).size(), 100u);
  const std::string user = testing::ReadFileOrDie(temp_.File("VORNE1.USR"));
  for (const std::string& w : words) {
    ASSERT_TRUE(UserFileHolds(user, w)) << w;
  }
}

}  // namespace
}  // namespace lxv
