// lxvdict as a user runs it: the real binary on real files in a temporary
// directory, word lists on standard input, output and exit codes, for its
// commands words, check, build and unknown: one fixture and the round trips
// between the commands, so over 500 lines (the files that build writes are
// in build_files_test.cc, the pipe in pipe_test.cc).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>

#include "dictionary/dictionary.h"
#include "lxvdict/lxvdict.h"
#include "platform/dos_path.h"
#include "platform/env.h"
#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::FileExists;
using testing::ListDirectory;
using testing::MakeImage;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

class LxvdictTest : public ::testing::Test {
 protected:
  ProgramResult Run(const std::vector<std::string>& args,
                    const std::string& input = "") {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }

  // Builds a main dictionary from the lines given; expects success.
  std::string BuildMain(const std::string& name, const std::string& lines) {
    WriteFileBytes(Path(name + ".txt"), lines);
    ProgramResult r = Run({"build", name + ".txt", name});
    EXPECT_EQ(r.ExitCode, 0) << r.Errors;
    return Path(name);
  }

  testing::TempDir dir_;
};

std::string Describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

// ---- Round trips
// --------------------------------------------------------------

TEST_F(LxvdictTest, BuildCheckWordsRoundTrip) {
  // Mixed case, a repeat, a possessive of a word it holds, CR LF line
  // ends, blank lines, a byte order mark, an accented letter.
  const std::string list =
      "\xEF\xBB\xBF"
      "zebra\r\n"
      "Apple\n"
      "\n"
      "  apple  \n"
      "zebra's\n"
      "M\xC3\xBCller\n"  // Müller
      "o'clock\n"
      "well-known\n"
      "I\n";
  BuildMain("VORNE.DCT", list);
  ProgramResult r = Run({"check", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output,
            "VORNE.DCT: checked as a main dictionary, " +
                std::to_string(ReadFileOrDie(Path("VORNE.DCT")).size()) +
                " bytes\n"
                "header: \"Main Dictionary\", NodeCount 34, NodeCapacity 34, "
                "WordCount 6, Reserved 0, HeaderPosition 0\n"
                "nodes: 34 in the file, 34 used\n"
                "words: 6, the longest 10 letters\n"
                "lists: 29, of them 0 shared by several parents and 0 in "
                "the tail of another list\n"
                "sound\n");

  r = Run({"words", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "APPLE\nI\nM\xC3\x9CLLER\nO'CLOCK\nWELL-KNOWN\nZEBRA\n");
  EXPECT_EQ(r.Errors, "");
  // No temporary file is left beside the output.
  EXPECT_EQ(
      ListDirectory(dir_.path()),
      (std::vector<std::string>{"VORNE.DCT", "VORNE.DCT.txt", "VORNE.SUG"}));
}

TEST_F(LxvdictTest, BuildSummaryTellsWhatWasDropped) {
  WriteFileBytes(Path("list.txt"), "cat\nCat\ncat's\ndog\n");
  ProgramResult r = Run({"build", "list.txt", "OUT.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output,
            "OUT.DCT: 2 words in 6 nodes (dropped, since lookup knows them "
            "anyway: 1 repeated, 1 \"'S\" forms of words it holds)\n"
            "OUT.SUG: suggestions for 2 words, 1 with a capital, 2 with a "
            "frequency\n");
  EXPECT_EQ(r.Errors, "");
}

TEST_F(LxvdictTest, BuildReplacesAnExistingFile) {
  WriteFileBytes(Path("OUT.DCT"), std::string(5000, 'x'));
  BuildMain("OUT.DCT", "one\ntwo\n");
  ProgramResult r = Run({"words", "OUT.DCT"});
  EXPECT_EQ(r.Output, "ONE\nTWO\n");
}

TEST_F(LxvdictTest, OldFormatRoundTripInSections) {
  WriteFileBytes(Path("user.txt"),
                 "Zanzibar\ne.g.\nO'Brien\nand/or\nsnake_case\nwild*\n"
                 "x\nZanzibar\nsmith-jones\n");
  ProgramResult r =
      Run({"build", "--old", "user.txt", "OLD.DIC", "--section-words", "3"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output,
            "OLD.DIC: 7 words in 51 nodes, 3 sections (dropped: 1 repeated, "
            "1 of one letter, which the walk of update never reports)\n");

  r = Run({"check", "--old", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_NE(r.Output.find("3 sections\n"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("section 1 at byte 0: \"Dictionary Version 2.0\""),
            std::string::npos)
      << r.Output;
  EXPECT_NE(r.Output.find("words: 7, the longest 11 letters\nsound\n"),
            std::string::npos)
      << r.Output;
  // Checked as a current-format file it is damaged, and the last line
  // points at --old.
  r = Run({"check", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_TRUE(r.Output.ends_with(
      "\nhint: OLD.DIC is a sound older-format dictionary: lxvdict check "
      "--old OLD.DIC\n"))
      << r.Output;

  // Last section first, each in byte order.
  r = Run({"words", "--old", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output,
            "SMITH-JONES\n"
            "AND/OR\nSNAKE_CASE\nWILD*\n"
            "E.G.\nO'BRIEN\nZANZIBAR\n");
}

TEST_F(LxvdictTest, OldFormatSkipsWhatItCannotHold) {
  WriteFileBytes(Path("user.txt"), "good\nbad word\nc3po\n\xC3\xA9t\xC3\xA9\n");
  ProgramResult r = Run({"build", "--old", "user.txt", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors,
            "lxvdict: user.txt:2: \"bad word\" holds \" \", which the older "
            "format cannot hold; skipped\n"
            "lxvdict: user.txt:3: \"c3po\" holds \"3\", which the older "
            "format cannot hold; skipped\n"
            "lxvdict: user.txt:4: \"\xC3\xA9t\xC3\xA9\" holds \"\xC3\x89\", "
            "which the older format cannot hold; skipped\n"
            "lxvdict: 3 words skipped\n");
  EXPECT_EQ(Run({"words", "--old", "OLD.DIC"}).Output, "GOOD\n");
}

TEST_F(LxvdictTest, BuildRefusesAListThatNeedsTooManyNodes) {
  // Random words share little: far more than 65000 nodes.
  std::mt19937 rng(4);
  std::string list;
  for (int i = 0; i < 25000; ++i) {
    for (int k = 0; k < 8; ++k)
      list.push_back(static_cast<char>('a' + rng() % 26));
    list.push_back('\n');
  }
  WriteFileBytes(Path("big.txt"), list);
  ProgramResult r = Run({"build", "big.txt", "BIG.DCT"});
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(r.Output, "");
  EXPECT_EQ(r.Errors.rfind("lxvdict: cannot build BIG.DCT: the words need ", 0),
            0u)
      << r.Errors;
  EXPECT_NE(r.Errors.find(" nodes; a main dictionary holds at most 64999\n"),
            std::string::npos)
      << r.Errors;
  EXPECT_EQ(ListDirectory(dir_.path()), std::vector<std::string>{"big.txt"});
}

// ---- Word lists with what the dictionary cannot hold
// ---------------------------

TEST_F(LxvdictTest, BuildReportsAndSkipsWordsItCannotStore) {
  const std::string list =
      "fine\n"
      "abc1\n"                             // a digit
      "abcdefghijklmnopqrstuvwxyzabcde\n"  // 31 letters
      "abcdefghijklmnopqrstuvwxyzabcd\n"   // 30 letters: kept
      "e.g.\n"                             // a full stop
      "caf\xC3\xA9\n"                      // café: é is in the alphabet
      "\xC3\xB9n\n"                        // ùn: ù is not
      "bad\xFFutf\n"                       // not UTF-8
      "snow\xE2\x98\x83\n"                 // snow☃
      "tab\there\n";                       // a control character
  WriteFileBytes(Path("list.txt"), list);
  ProgramResult r = Run({"build", "list.txt", "OUT.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors,
            "lxvdict: list.txt:2: \"abc1\" has a digit, and lookup knows no "
            "word with one; skipped\n"
            "lxvdict: list.txt:3: \"abcdefghijklmnopqrstuvwxyzabcde\" is "
            "longer than 30 characters, and lookup looks at 30; skipped\n"
            "lxvdict: list.txt:5: \"e.g.\" holds \".\", which the dictionary "
            "alphabet cannot hold; skipped\n"
            "lxvdict: list.txt:7: \"\xC3\xB9n\" holds \"\xC3\xB9\", which "
            "the dictionary alphabet cannot hold; skipped\n"
            "lxvdict: list.txt:8: not valid UTF-8; skipped\n"
            "lxvdict: list.txt:9: \"snow\xE2\x98\x83\" holds U+2603, which "
            "code page 437 cannot hold; skipped\n"
            "lxvdict: list.txt:10: \"tab\\x09here\" holds \"\\x09\", which "
            "the dictionary alphabet cannot hold; skipped\n"
            "lxvdict: 7 words skipped\n");
  r = Run({"words", "OUT.DCT"});
  EXPECT_EQ(r.Output, "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD\nCAF\xC3\x89\nFINE\n");
}

// ---- unknown
// --------------------------------------------------------------------

TEST_F(LxvdictTest, UnknownPrintsWhatNoDictionaryKnowsInInputOrder) {
  BuildMain("VORNE.DCT", "the\ncat\nsat\non\nmat\nM\xC3\xBCller\n");
  // A user dictionary made by the library, as `update` makes them.
  {
    std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
    UpcaseTable upcase;
    InitUpcaseTable(&upcase);
    DictionaryLibrary lib;
    ExitChain exits;
    InitDictionaryLibrary(&lib, env.get(), &upcase, &exits);
    ASSERT_TRUE(CreateUserDictionary(&lib, Path("VORNE1.USR"), 50).ok());
    ASSERT_TRUE(AddUserWord(&lib, "ZORBLAX", "").Stored());
    ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
  }
  const std::string user_before = ReadFileOrDie(Path("VORNE1.USR"));
  const std::string input =
      "The\n"
      "dog\n"
      "cat's\n"
      "zorblax\n"
      "m\xC3\xBCller\n"  // müller: ü folds onto Ü
      "MULLER\n"
      "r2d2\n"          // a digit: never known
      "x\n"             // one letter: always known
      "\xE2\x98\x83\n"  // ☃
      "bad\xC3\n"       // cut UTF-8
      "mat\r\n"
      "sat down\n";
  ProgramResult r = Run({"unknown", "VORNE.DCT", "VORNE1.USR"}, input);
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "dog\nMULLER\nr2d2\nsat down\n");
  EXPECT_EQ(r.Errors,
            "lxvdict: standard input:9: \"\xE2\x98\x83\" holds U+2603, which "
            "code page 437 cannot hold; skipped\n"
            "lxvdict: standard input:10: not valid UTF-8; skipped\n"
            "lxvdict: 2 words skipped\n");
  // The user dictionary was only read.
  EXPECT_EQ(ReadFileOrDie(Path("VORNE1.USR")), user_before);

  // Without the user dictionary its word is unknown.
  r = Run({"unknown", "VORNE.DCT"}, "zorblax\ncat\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "zorblax\n");
}

TEST_F(LxvdictTest, UnknownOnManyWords) {
  std::string list, input, expected;
  std::mt19937 rng(5);
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (int k = 0; k < 6; ++k)
      w.push_back(static_cast<char>('a' + rng() % 26));
    if (i % 2 == 0) {
      list += w + "\n";
    } else {
      expected += w + "\n";
    }
    input += w + "\n";
  }
  BuildMain("VORNE.DCT", list);
  ProgramResult r = Run({"unknown", "VORNE.DCT"}, input);
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  // Random words of six letters: a clash between the halves is unlikely
  // but possible, and would show as a missing line.
  EXPECT_EQ(r.Output, expected);
}

// A sorted list, as word lists mostly are: neighbours share long prefixes
// (the lookup goes on from the letters a word shares with the one before),
// words of every length from 2 to 40 bytes, accented letters at every
// position, capitals, and characters code page 437 lacks. What is known
// is worked out here from the word set.
TEST_F(LxvdictTest, UnknownOnWordsOfEveryLengthSortedAndShuffled) {
  std::mt19937 rng(11);
  std::vector<std::string> words;
  for (int i = 0; i < 6000; ++i) {
    std::string w;
    const size_t length = 2 + rng() % 29;  // up to 30 letters
    for (size_t k = 0; k < length; ++k) {
      w.push_back("abc"[rng() % 3]);  // few letters: long shared prefixes
    }
    if (i % 5 == 0) {
      // e with an acute accent (code page 437 has it), at any position
      w.replace(rng() % w.size(), 1, "\xC3\xA9");
    }
    words.push_back(w);
  }
  std::sort(words.begin(), words.end());
  words.erase(std::unique(words.begin(), words.end()), words.end());
  std::set<std::string> known;
  std::string list;
  for (const std::string& w : words) {
    if (rng() % 2 == 0) {
      known.insert(w);
      list += w + "\n";
    }
  }
  BuildMain("VORNE.DCT", list);
  std::string input, expected;
  int skipped = 0;
  for (const std::string& w : words) {
    std::string line = w;
    if (rng() % 7 == 0 && w[0] != '\xC3') line[0] = 'A' + (w[0] - 'a');
    input += line + "\n";
    if (!known.count(w)) expected += line + "\n";
    if (rng() % 11 == 0) {
      // Longer than any word of the list, past 16 and 32 bytes (lookup
      // holds a word to 30 letters: these differ from every word within
      // them), or holding a snowman, which code page 437 lacks: never
      // known, the snowman's skipped.
      if (w.size() < 30) {
        const std::string longer = w + std::string(6 + rng() % 20, 'd');
        input += longer + "\n";
        expected += longer + "\n";
      }
      std::string snow = w;
      snow.insert(rng() % (snow.size() + 1), "\xE2\x98\x83");
      input += snow + "\n";
      ++skipped;
    }
  }
  ProgramResult r = Run({"unknown", "VORNE.DCT"}, input);
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Output, expected);
  EXPECT_NE(
      r.Errors.find("lxvdict: " + std::to_string(skipped) + " words skipped\n"),
      std::string::npos)
      << r.Errors;

  // The same lines shuffled: neighbours share less, and differently.
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = input.find('\n', at)) != std::string::npos;
       at = end + 1) {
    lines.push_back(input.substr(at, end - at));
  }
  std::shuffle(lines.begin(), lines.end(), rng);
  std::set<std::string> unknown;
  for (size_t at = 0, end; (end = expected.find('\n', at)) != std::string::npos;
       at = end + 1) {
    unknown.insert(expected.substr(at, end - at));
  }
  std::string shuffled, shuffled_expected;
  for (const std::string& line : lines) {
    shuffled += line + "\n";
    if (unknown.count(line)) shuffled_expected += line + "\n";
  }
  r = Run({"unknown", "VORNE.DCT"}, shuffled);
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Output, shuffled_expected);
}

// ---- check on damaged files
// -------------------------------------------------------

TEST_F(LxvdictTest, CheckFindsDamage) {
  const std::string good = ReadFileOrDie(
      BuildMain("GOOD.DCT", "alpha\nalps\nbeta\nbetter\ngamma\ngammas\n"));
  std::mt19937 rng(9);
  std::string random(3000, '\0');
  for (char& c : random) c = static_cast<char>(rng());
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Problem;
    const char* Listed;  // what words lists, when it is known
  };
  const Case kCases[] = {
      {"truncated", good.substr(0, good.size() - 7), "lies beyond node",
       nullptr},
      {"header only", good.substr(0, 50), "too short for the 86-byte header",
       ""},
      // A -> [B] -> [A]: the walk does not go back onto its own path.
      {"cyclic child",
       MakeImage(2, 2, 1, {TrieNode{2, 0x40}, TrieNode{1, 0xC1}}), "(a cycle)",
       "AB\n"},
      {"list past end",
       MakeImage(2, 2, 2, {TrieNode{0, 0x80}, TrieNode{0, 0x81}}),
       "runs past the end", "A\nB\n"},
      {"random bytes", random, "problem", nullptr},
  };
  for (const Case& c : kCases) {
    WriteFileBytes(Path("BAD.DCT"), c.Bytes);
    ProgramResult r = Run({"check", "BAD.DCT"});
    EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
    EXPECT_NE(r.Output.find(c.Problem), std::string::npos) << c.Name << "\n"
                                                           << r.Output;
    EXPECT_NE(r.Output.find("\ndamaged: "), std::string::npos) << c.Name;
    EXPECT_EQ(r.Output.find("hint:"), std::string::npos) << c.Name;
    // Listing a damaged file ends, and says so.
    r = Run({"words", "BAD.DCT"});
    EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
    EXPECT_NE(r.Errors.find("is damaged"), std::string::npos) << c.Name;
    if (c.Listed != nullptr) {
      EXPECT_EQ(r.Output, c.Listed) << c.Name;
    }
  }
}

TEST_F(LxvdictTest, AListEndsAfter64Nodes) {
  // The root list of 64 nodes ends in Z, whose child list holds Z: the
  // word ZZ. With a 65th node before the Z, readers stop before it.
  WriteFileBytes(Path("SOUND.DCT"), testing::RootListOfLength(64));
  WriteFileBytes(Path("LONG.DCT"), testing::RootListOfLength(65));
  ProgramResult r = Run({"words", "SOUND.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "ZZ\n");
  r = Run({"words", "LONG.DCT"});
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_EQ(r.Output, "");
  r = Run({"check", "LONG.DCT"});
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);
  EXPECT_NE(r.Output.find("words: 0,"), std::string::npos) << r.Output;
  EXPECT_NE(r.Output.find("problem: the list at node 1 runs on past 64 nodes"),
            std::string::npos)
      << r.Output;
}

TEST_F(LxvdictTest, CheckJudgesByWhatTheLibraryReads) {
  // A main dictionary with NodeCount and WordCount zeroed: the library
  // reads no header field of a main dictionary, so that is a note.
  std::string zeroed = ReadFileOrDie(BuildMain("VORNE.DCT", "cat\ndog\n"));
  for (int i = 69; i < 81; ++i) {
    if (i < 73 || i >= 77) zeroed[i] = '\0';  // NodeCount, WordCount
  }
  WriteFileBytes(Path("VORNE.DCT"), zeroed);
  ProgramResult r = Run({"check", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output.rfind("VORNE.DCT: checked as a main dictionary, ", 0), 0u)
      << r.Output;
  EXPECT_NE(r.Output.find("note: NodeCount says 0 nodes, the file holds 6; "
                          "the header of a main dictionary is not read\n"
                          "note: WordCount says 0 words, the trie holds 2; "
                          "the header of a main dictionary is not read\n"
                          "sound\n"),
            std::string::npos)
      << r.Output;
  r = Run({"words", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "CAT\nDOG\n");

  // A second dictionary that check calls sound (a DAWG, whose shared lists
  // a user dictionary may not have) is used without a warning; one named
  // as a user dictionary is held to those rules, as check holds it.
  BuildMain("BR.DCT", "bat\nrat\nmat\n");
  ASSERT_EQ(Run({"check", "BR.DCT"}).ExitCode, 0);
  r = Run({"unknown", "VORNE.DCT", "BR.DCT"}, "cat\nrat\nemu\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "emu\n");
  EXPECT_EQ(r.Errors, "");
  WriteFileBytes(Path("VORNE2.USR"), ReadFileOrDie(Path("BR.DCT")));
  ASSERT_EQ(Run({"check", "VORNE2.USR"}).ExitCode, 1);
  r = Run({"unknown", "VORNE.DCT", "VORNE2.USR"}, "cat\nrat\nemu\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "emu\n");
  EXPECT_EQ(r.Errors,
            "lxvdict: warning: VORNE2.USR is damaged as a user dictionary "
            "(lxvdict check tells how); it is searched as far as its lists "
            "lead\n");
}

TEST_F(LxvdictTest, UnknownRefusesAMainDictionaryThatIsNone) {
  // A text word list and a dictionary cut short are refused as words
  // refuses them, before a word is read.
  const std::string good = ReadFileOrDie(
      BuildMain("GOOD.DCT", "alpha\nalps\nbeta\nbetter\ngamma\n"));
  std::string text;
  for (int i = 0; i < 400; ++i) text += "word" + std::to_string(i) + "\n";
  const std::pair<const char*, std::string> kCases[] = {
      {"WORDS", text},
      {"CUT.DCT", good.substr(0, good.size() - 9)},
  };
  for (const auto& [name, bytes] : kCases) {
    WriteFileBytes(Path(name), bytes);
    ASSERT_EQ(Run({"words", name}).ExitCode, 1) << name;
    ProgramResult r = Run({"unknown", name}, "cat\ndog\n");
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_EQ(r.Output, "");
    EXPECT_EQ(r.Errors, "lxvdict: " + std::string(name) +
                            " is damaged as a main dictionary (lxvdict check "
                            "tells how); no word was looked up\n");
  }
}

TEST_F(LxvdictTest, CheckHoldsUserDictionariesToTheirRules) {
  // A minimal DAWG shares lists: sound as a main dictionary only.
  const std::string dawg =
      ReadFileOrDie(BuildMain("VORNE.DCT", "cat\nbat\nrat\n"));
  ProgramResult r = Run({"check", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  WriteFileBytes(Path("vorne2.usr"), dawg);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "vorne2.usr"},
        std::vector<std::string>{"check", "--user", "VORNE.DCT"}}) {
    r = Run(args);
    EXPECT_EQ(r.ExitCode, 1) << Describe(r);
    EXPECT_NE(r.Output.find(": checked as a user dictionary,"),
              std::string::npos);
    EXPECT_NE(r.Output.find("problem: the list at node 4 has 3 parents; each "
                            "list must have one\n"),
              std::string::npos)
        << r.Output;
  }
  // A new user dictionary is sound: node 1 "A", free slots after it.
  WriteFileBytes(Path("VORNE1.USR"), NewUserDictionaryImage(50));
  r = Run({"check", "VORNE1.USR"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_NE(r.Output.find("header: \"User Dictionary\", NodeCount 1, "
                          "NodeCapacity 50, WordCount 1"),
            std::string::npos)
      << r.Output;
  r = Run({"words", "VORNE1.USR"});
  EXPECT_EQ(r.Output, "A\n");
}

TEST_F(LxvdictTest, CheckOldFindsDamage) {
  using testing::OldDictionaryBytes;
  using testing::OldSectionLayout;
  using testing::OldWordSection;
  OldSectionLayout looping;
  looping.AddNode(2, 'A', true, false).AddNode(1, 'B', true, true);
  OldSectionLayout shifted = OldWordSection({"CAT", "DOG"});
  shifted.HeaderPosition = 7;
  OldSectionLayout twice;
  twice.AddNode(0, 'A', false, true).AddNode(2, 'A', true, false);
  twice.AddNode(0, 'B', true, true);
  const std::string two = OldDictionaryBytes(
      {OldWordSection({"ONE", "TWO"}), OldWordSection({"THREE"})});
  struct Case {
    const char* Name;
    std::string Bytes;
    const char* Problem;
  };
  const Case kCases[] = {
      {"cycle", OldDictionaryBytes({looping}), "(a cycle)"},
      {"truncated", two.substr(0, two.size() - 4), "runs past the end"},
      {"header position", OldDictionaryBytes({shifted}),
       "section 1: HeaderPosition is 7, but the header lies at byte 0"},
      {"letter twice", OldDictionaryBytes({twice}), "holds the letter \"A\""},
      {"too short", std::string(20, 'x'), "too short for a section header"},
  };
  for (const Case& c : kCases) {
    WriteFileBytes(Path("OLD.DIC"), c.Bytes);
    ProgramResult r = Run({"check", "--old", "OLD.DIC"});
    EXPECT_EQ(r.ExitCode, 1) << c.Name << "\n" << Describe(r);
    EXPECT_NE(r.Output.find(c.Problem), std::string::npos) << c.Name << "\n"
                                                           << r.Output;
  }
  WriteFileBytes(Path("OLD.DIC"), two);
  ProgramResult r = Run({"check", "--old", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Run({"words", "--old", "OLD.DIC"}).Output, "THREE\nONE\nTWO\n");
}

TEST_F(LxvdictTest, OldFormatLongWordsAreNoDamage) {
  const std::string long_word = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE";  // 31
  WriteFileBytes(Path("OLD.DIC"),
                 testing::OldDictionaryBytes(
                     {testing::OldWordSection({"HELLO", long_word})}));
  ProgramResult r = Run({"check", "--old", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_NE(r.Output.find("words: 1, the longest 5 letters\n"
                          "note: 1 word is longer than 30 letters; the walk "
                          "does not report them, and update does not move "
                          "them\nsound\n"),
            std::string::npos)
      << r.Output;
  r = Run({"words", "--old", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "HELLO\n");
  EXPECT_EQ(r.Errors,
            "lxvdict: note: OLD.DIC holds 1 word longer than 30 letters, not "
            "listed: update does not move them\n");
}

TEST_F(LxvdictTest, OldFormatCountsInTheSingular) {
  WriteFileBytes(Path("one.txt"), "x\nab\n");
  ProgramResult r = Run({"build", "--old", "one.txt", "OLD.DIC"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output,
            "OLD.DIC: 1 word in 2 nodes, 1 section (dropped: 1 of one letter, "
            "which the walk of update never reports)\n");
  WriteFileBytes(Path("one.txt"), "a\n");
  r = Run({"build", "one.txt", "ONE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  r = Run({"check", "ONE.DCT"});
  EXPECT_NE(r.Output.find("words: 1, the longest 1 letter\n"),
            std::string::npos)
      << r.Output;
}

// ---- The bundled samples ---------------------------------------------------

TEST_F(LxvdictTest, SampleWordListsBuildCleanly) {
  const std::string samples = LXV_SAMPLES_DIR;
  ProgramResult r = Run({"build", samples + "/main-words.txt", "VORNE.DCT"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors, "");
  r = Run({"build", "--old", samples + "/user-words.txt", "OLD.DIC",
           "--section-words", "125"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors, "");
  EXPECT_NE(r.Output.find(", 2 sections"), std::string::npos) << r.Output;
  EXPECT_EQ(Run({"check", "VORNE.DCT"}).ExitCode, 0);
  EXPECT_EQ(Run({"check", "--old", "OLD.DIC"}).ExitCode, 0);

  // Some user words are in the main list, some hold a full stop.
  const std::string user = ReadFileOrDie(samples + "/user-words.txt");
  r = Run({"unknown", "VORNE.DCT"}, user);
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  const auto lines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\n');
  };
  EXPECT_LT(lines(r.Output), lines(user));
  EXPECT_NE(user.find("e.g.\n"), std::string::npos);
  EXPECT_NE(user.find("'"), std::string::npos);
  EXPECT_NE(user.find("-"), std::string::npos);
}

// ---- Usage and file errors
// ----------------------------------------------------

TEST_F(LxvdictTest, UsageErrors) {
  const std::vector<std::vector<std::string>> kCases = {
      {},
      {"frobnicate"},
      {"words"},
      {"words", "A", "B"},
      {"words", "--bogus", "A"},
      {"check", "--old", "--user", "A"},
      {"build", "list.txt"},
      {"build", "a", "b", "c"},
      {"build", "list.txt", "OUT", "--section-words", "5"},
      {"build", "--old", "list.txt", "OUT", "--section-words"},
      {"build", "--old", "list.txt", "OUT", "--section-words", "0"},
      {"build", "--old", "list.txt", "OUT", "--section-words", "ten"},
      {"unknown"},
      {"unknown", "--old", "VORNE.DCT"},
  };
  for (const std::vector<std::string>& args : kCases) {
    ProgramResult r = Run(args);
    std::string shown;
    for (const std::string& a : args) shown += a + " ";
    EXPECT_EQ(r.ExitCode, 2) << shown << "\n" << Describe(r);
    EXPECT_EQ(r.Output, "") << shown;
    EXPECT_EQ(r.Errors.rfind("lxvdict: ", 0), 0u) << shown << r.Errors;
    EXPECT_NE(r.Errors.find("\nUsage: lxvdict words"), std::string::npos)
        << shown;
  }
  ProgramResult r = Run({"--help"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output.rfind("Usage: lxvdict words", 0), 0u);
  EXPECT_EQ(r.Errors, "");
  EXPECT_EQ(Run({"build", "--help"}).ExitCode, 0);
}

TEST_F(LxvdictTest, FileErrorsNameTheFile) {
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  WriteFileBytes(Path("list.txt"), "word\n");
  ASSERT_EQ(mkdir(Path("adir").c_str(), 0755), 0);
  const Case kCases[] = {
      {{"build", "missing.txt", "OUT.DCT"}, "lxvdict: cannot open missing.txt"},
      {{"build", "list.txt", "no/such/dir/OUT.DCT"},
       "lxvdict: cannot write no/such/dir/OUT.DCT"},
      {{"words", "missing.dct"}, "lxvdict: cannot open missing.dct"},
      {{"words", "--old", "missing.dic"}, "lxvdict: cannot open missing.dic"},
      {{"words", "--old", "adir"},
       "lxvdict: cannot open adir: is a directory\n"},
      {{"check", "--old", "adir"},
       "lxvdict: cannot read adir: is a directory\n"},
      {{"check", "missing.dct"}, "lxvdict: cannot read missing.dct"},
      {{"check", "--old", "missing.dic"}, "lxvdict: cannot read missing.dic"},
      {{"unknown", "missing.dct"}, "lxvdict: cannot open missing.dct"},
  };
  for (const Case& c : kCases) {
    ProgramResult r = Run(c.Args);
    EXPECT_EQ(r.ExitCode, 1) << c.Message << "\n" << Describe(r);
    EXPECT_EQ(r.Errors.rfind(c.Message, 0), 0u) << r.Errors;
  }
  EXPECT_FALSE(FileExists(Path("OUT.DCT")));
  // The reason follows the path, which is named once.
  for (const char* command : {"words", "check", "unknown"}) {
    ProgramResult r = Run({command, "missing.dct"});
    const char* verb = std::string(command) == "check" ? "read" : "open";
    EXPECT_EQ(r.Errors, "lxvdict: cannot " + std::string(verb) +
                            " missing.dct: No such file or directory\n");
  }
  ASSERT_EQ(mkdir(Path("ADIR").c_str(), 0755), 0);
  EXPECT_EQ(Run({"build", "list.txt", "ADIR"}).Errors,
            "lxvdict: cannot write ADIR: is a directory\n");
  // One word in one node.
  WriteFileBytes(Path("one.txt"), "q\n");
  EXPECT_EQ(Run({"build", "one.txt", "ONE.DCT"}).Output,
            "ONE.DCT: 1 word in 1 node\n"
            "ONE.SUG: suggestions for 1 word, 0 with a capital, 1 with a "
            "frequency\n");
}

TEST_F(LxvdictTest, WordListFromStandardInput) {
  ProgramResult r = Run({"build", "-", "OUT.DCT"}, "beta\nalpha\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(Run({"words", "OUT.DCT"}).Output, "ALPHA\nBETA\n");
}

}  // namespace
}  // namespace lxv
