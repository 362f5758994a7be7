// Dictionaries given by name to lxvdict, as a user runs it: the real binary,
// a system data directory and a user data directory in a temporary
// directory (XDG_DATA_DIRS, XDG_DATA_HOME), answers and files compared with
// literal expectations.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::Escape;
using testing::FileExists;
using testing::ListDirectory;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

const char kBanner[] =
    "@(#) International Ispell Version 3.1.20 (but really lxvdict " LXV_VERSION
    ")\n";

uint32_t ModeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

class NamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"work", "system", "system/lexivore",
                          "system/lexivore/en_US", "other"}) {
      ASSERT_EQ(::mkdir(Path(d).c_str(), 0755), 0) << d;
    }
    WriteFileBytes(Path("work/main.txt"), "the\ncat\nsat\non\nmat\nhello\n");
    ProgramResult r =
        Lxvdict({"build", "main.txt", Path("system/lexivore/en_US/VORNE.DCT")});
    ASSERT_EQ(r.ExitCode, 0) << r.Errors;
    system_main_ = ReadFileOrDie(Path("system/lexivore/en_US/VORNE.DCT"));
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string UserRoot() const { return Path("data/lexivore"); }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "") {
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = Path("work");
    options.Env = env_;
    options.UnsetEnv = {"LXV_DICTIONARY", "HOME"};
    for (const std::string& name : unset_) options.UnsetEnv.push_back(name);
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  // The system's files are never written: the directory holds what the
  // test put there (the main dictionary and its suggestion file), the main
  // dictionary byte for byte.
  void ExpectSystemUntouched() {
    EXPECT_EQ(ListDirectory(Path("system/lexivore/en_US")),
              (std::vector<std::string>{"VORNE.DCT", "VORNE.SUG"}));
    EXPECT_EQ(ReadFileOrDie(Path("system/lexivore/en_US/VORNE.DCT")),
              system_main_);
  }

  testing::TempDir dir_;
  std::string system_main_;
  std::map<std::string, std::string> env_ = {
      {"XDG_DATA_HOME", dir_.File("data")},
      {"XDG_DATA_DIRS", dir_.File("other") + ":" + dir_.File("system")}};
  std::vector<std::string> unset_;
};

std::string Describe(const ProgramResult& r) {
  return "exit " + std::to_string(r.ExitCode) + "\nstdout:\n" +
         Escape(r.Output) + "\nstderr:\n" + Escape(r.Errors);
}

TEST_F(NamesTest, PipeKeepsTheWordsOfANameInTheUsersOwnDirectory) {
  ProgramResult r =
      Lxvdict({"pipe", "-d", "en_US"}, "the cat zorblat\n*Zorblat\nzorblat\n");
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Errors, "");
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n*\n# zorblat 8\n\n*\n\n");
  // Made for the user alone: every directory it made 0700, the file 0600.
  EXPECT_EQ(ModeOf(Path("data")), 0700u);
  EXPECT_EQ(ModeOf(UserRoot()), 0700u);
  EXPECT_EQ(ModeOf(UserRoot() + "/en_US"), 0700u);
  EXPECT_EQ(ListDirectory(UserRoot() + "/en_US"),
            std::vector<std::string>{"VORNE1.USR"});
  EXPECT_EQ(ModeOf(UserRoot() + "/en_US/VORNE1.USR"), 0600u);
  ExpectSystemUntouched();
  EXPECT_EQ(ListDirectory(Path("work")), std::vector<std::string>{"main.txt"});

  r = Lxvdict({"words", UserRoot() + "/en_US/VORNE1.USR"});
  EXPECT_EQ(r.Output, "ZORBLAT\nA\n") << Describe(r);  // trie order
  // A new process knows it, by the name; unknown searches the user's words
  // of the name too.
  r = Lxvdict({"-a", "-d", "en_US"}, "zorblat\n");
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n\n") << Describe(r);
  r = Lxvdict({"unknown", "en_US"}, "zorblat\nthe\nzorblit\n");
  EXPECT_EQ(r.Output, "zorblit\n") << Describe(r);

  // The user's own main dictionary of the name comes first; the words
  // stored stay searched with it.
  WriteFileBytes(Path("work/own.txt"), "hallo\n");
  r = Lxvdict({"build", "own.txt", "en_US"});
  ASSERT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, UserRoot() + "/en_US/VORNE.DCT: 1 word in 5 nodes\n" +
                          UserRoot() +
                          "/en_US/VORNE.SUG: suggestions for 1 word, 0 with a "
                          "capital, 1 with a frequency\n");
  r = Lxvdict({"pipe", "-d", "en_US"}, "hallo zorblat the\n");
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n*\n# the 14\n\n")
      << Describe(r);
  ExpectSystemUntouched();
}

TEST_F(NamesTest, CommandsTakeNamesAndListThem) {
  ProgramResult r = Lxvdict({"words", "en_US"});
  EXPECT_EQ(r.Output, "CAT\nHELLO\nMAT\nON\nSAT\nTHE\n") << Describe(r);
  r = Lxvdict({"check", "en_US"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  const std::string main = Path("system/lexivore/en_US/VORNE.DCT");
  EXPECT_EQ(r.Output.substr(0, main.size() + 30),
            main + ": checked as a main dictionary")
      << Describe(r);

  // build by name writes into the user's own directory, made for the
  // user alone.
  WriteFileBytes(Path("work/german.txt"), "Hallo\nWelt\n");
  r = Lxvdict({"build", "german.txt", "de_DE"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(ModeOf(UserRoot() + "/de_DE"), 0700u);
  r = Lxvdict({"words", "de_DE"});
  EXPECT_EQ(r.Output, "HALLO\nWELT\n") << Describe(r);

  // A sample directory is no language: not listed.
  ASSERT_EQ(::mkdir(Path("system/lexivore/sample").c_str(), 0755), 0);
  WriteFileBytes(Path("system/lexivore/sample/VORNE.DCT"), system_main_);
  ASSERT_EQ(Lxvdict({"pipe", "-d", "en_US"}, "*zorblat\n").ExitCode, 0);
  r = Lxvdict({"dicts"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(r.Output, "de_DE  main: " + UserRoot() +
                          "/de_DE/VORNE.DCT\n"
                          "       user: " +
                          UserRoot() +
                          "/de_DE/ (none yet)\n"
                          "en_US  main: " +
                          main +
                          "\n"
                          "       user: " +
                          UserRoot() + "/en_US/ (VORNE1.USR)\n");
  ExpectSystemUntouched();
}

TEST_F(NamesTest, ImportIntoADictionaryByName) {
  WriteFileBytes(Path("work/words.dic"), "zorblat\nquixel\nthe\n");
  ProgramResult r = Lxvdict({"import", "-d", "en_US", "words.dic"});
  EXPECT_EQ(r.ExitCode, 0) << Describe(r);
  EXPECT_EQ(ModeOf(UserRoot() + "/en_US"), 0700u);
  EXPECT_EQ(ModeOf(UserRoot() + "/en_US/VORNE1.USR"), 0600u);
  r = Lxvdict({"unknown", "en_US"}, "zorblat\nquixel\nthe\nzorblit\n");
  EXPECT_EQ(r.Output, "zorblit\n") << Describe(r);
  ExpectSystemUntouched();
  r = Lxvdict({"import", "-d", "en_GB", "words.dic"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Errors.find("lxvdict: no dictionary en_GB in "),
            std::string::npos)
      << Describe(r);
}

TEST_F(NamesTest, AMissingNameGetsOneLineNamingThePlacesSearched) {
  const std::string line = "lxvdict: no dictionary en_GB in " + UserRoot() +
                           ", " + Path("other/lexivore") + " and " +
                           Path("system/lexivore") +
                           " (each would hold en_GB/VORNE.DCT)\n";
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"pipe", "-d", "en_GB"},
                                             {"-l", "-d", "en_GB"},
                                             {"words", "en_GB"},
                                             {"check", "en_GB"},
                                             {"unknown", "en_GB"}}) {
    ProgramResult r = Lxvdict(args, "the\n");
    EXPECT_EQ(r.ExitCode, 1) << args[0] << "\n" << Describe(r);
    EXPECT_EQ(r.Errors, line) << args[0];
    EXPECT_EQ(r.Output, "") << args[0];
  }
  env_["XDG_DATA_DIRS"] = Path("nothing");
  ProgramResult r = Lxvdict({"dicts"});
  EXPECT_EQ(r.ExitCode, 0);
  EXPECT_EQ(r.Output, "no dictionaries in " + UserRoot() + " and " +
                          Path("nothing/lexivore") + "\n");
  EXPECT_FALSE(FileExists(Path("data")));
}

TEST_F(NamesTest, WithoutAHomeNoWordIsStoredAnywhere) {
  env_.erase("XDG_DATA_HOME");
  ProgramResult r =
      Lxvdict({"pipe", "-d", "en_US"}, "the\n*zorblat\nzorblat mat\n");
  EXPECT_EQ(r.ExitCode, 1) << Describe(r);  // a word not stored
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n\n*\n*\n\n");
  EXPECT_EQ(r.Errors,
            "lxvdict: \"zorblat\" was not stored: there is no directory for "
            "your own words: neither XDG_DATA_HOME nor HOME is set; it is "
            "accepted until the pipe ends\n"
            "lxvdict: 1 word was not stored (said above): \"zorblat\"\n");
  EXPECT_EQ(ListDirectory(Path("work")), std::vector<std::string>{"main.txt"});
  EXPECT_FALSE(FileExists(Path("data")));
  ExpectSystemUntouched();
  r = Lxvdict({"dicts"});
  EXPECT_EQ(r.Output,
            "en_US  main: " + Path("system/lexivore/en_US/VORNE.DCT") +
                "\n       user: none (neither XDG_DATA_HOME nor "
                "HOME is set)\n");
}

TEST_F(NamesTest, PathsWorkAsBefore) {
  // A path, even one that ends in a name, has its user dictionaries
  // beside it; -p names them for a dictionary found by name too.
  ASSERT_EQ(::mkdir(Path("work/en_US").c_str(), 0755), 0);
  WriteFileBytes(Path("work/en_US/VORNE.DCT"), system_main_);
  ProgramResult r =
      Lxvdict({"pipe", "-d", "./en_US/VORNE.DCT"}, "*zorblat\nzorblat\n");
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n\n") << Describe(r);
  EXPECT_TRUE(FileExists(Path("work/en_US/VORNE1.USR")));
  ASSERT_EQ(::mkdir(Path("work/mine").c_str(), 0755), 0);
  r = Lxvdict({"pipe", "-d", "en_US", "-p", Path("work/mine")},
              "*zorblat\nzorblat\n");
  EXPECT_EQ(r.Errors, "") << Describe(r);
  EXPECT_EQ(ListDirectory(Path("work/mine")),
            std::vector<std::string>{"VORNE1.USR"});
  EXPECT_FALSE(FileExists(Path("data")));
  // $LXV_DICTIONARY may name one too.
  ProgramOptions options;
  options.WorkingDirectory = Path("work");
  options.Env = env_;
  options.Env["LXV_DICTIONARY"] = "en_US";
  options.Input = "mat zorblat\n";
  r = testing::RunProgram(testing::ProgramPath("lxvdict"), {"-a"}, options);
  EXPECT_EQ(r.Output, std::string(kBanner) + "*\n# zorblat 4\n\n")
      << Describe(r);
  ExpectSystemUntouched();
}

}  // namespace
}  // namespace lxv
