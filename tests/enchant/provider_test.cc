// The Enchant provider as Enchant drives it: the built enchant_lexivore.so
// loaded with dlopen and called through its entry points, on dictionaries
// in a temporary directory found by name (XDG_DATA_HOME, XDG_DATA_DIRS).
// This program stands in for Enchant's dictionary errors, so the messages
// the provider gives are seen; its answers are judged against literal
// words and against `lxvdict pipe`. Run under AddressSanitizer by the asan
// build, with bad input of every kind. Nothing the provider does may print:
// every test checks that the process's standard output and error stayed
// empty.
#include <dlfcn.h>
#include <enchant-provider.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

// Enchant's functions that the provider calls, as this program's own: the
// provider binds to them before libenchant's.
namespace {
std::map<const void*, std::string> g_errors;
}
extern "C" {
__attribute__((visibility("default"))) void enchant_dict_set_error(
    EnchantDict* dict, const char* const err) {
  g_errors[dict] = err;
}
__attribute__((visibility("default"))) void enchant_provider_set_error(
    EnchantProvider* provider, const char* const err) {
  g_errors[provider] = err;
}
}

namespace lxv {
namespace {

using testing::ListDirectory;
using testing::ProgramOptions;
using testing::ProgramResult;
using testing::ReadFileOrDie;
using testing::WriteFileBytes;

const char kWords[] =
    "the\ncat\nsat\non\nmat\nhello\nworld\nwell\nknown\nknow\nknew\n"
    "don't\ncaf\xC3\xA9\nzebra\nkernel\nhas\nParis\n";

uint32_t ModeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// While one lives, what the process writes on its standard output and
// error lands in the file sink, which the test reads at its end.
class Quiet {
 public:
  explicit Quiet(const std::string& sink) {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = ::dup(1);
    err_ = ::dup(2);
    const int fd = ::open(sink.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ::dup2(fd, 1);
    ::dup2(fd, 2);
    ::close(fd);
  }
  ~Quiet() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out_, 1);
    ::dup2(err_, 2);
    ::close(out_);
    ::close(err_);
  }

 private:
  int out_, err_;
};

class ProviderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"system", "system/lexivore", "system/lexivore/en_US",
                          "system/lexivore/en_GB"}) {
      ASSERT_EQ(::mkdir(Path(d).c_str(), 0755), 0);
    }
    WriteFileBytes(Path("words.txt"), kWords);
    ASSERT_EQ(
        Lxvdict({"build", Path("words.txt"), SystemMain("en_US")}).ExitCode, 0);
    ASSERT_EQ(
        Lxvdict({"build", Path("words.txt"), SystemMain("en_GB")}).ExitCode, 0);
    ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", Path("system").c_str(), 1);

    module_ = ::dlopen(LXV_PROVIDER_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << ::dlerror();
    using Init = EnchantProvider* (*)();
    auto init =
        reinterpret_cast<Init>(::dlsym(module_, "init_enchant_provider"));
    ASSERT_NE(init, nullptr);
    WriteFileBytes(Printed(), "");
    Quiet quiet(Printed());
    provider_ = init();
    ASSERT_NE(provider_, nullptr);
  }

  void TearDown() override {
    {
      Quiet quiet(Printed());
      for (EnchantDict* d : dicts_) provider_->dispose_dict(provider_, d);
      if (provider_ != nullptr) provider_->dispose(provider_);
    }
    if (provider_ != nullptr) {
      EXPECT_EQ(ReadFileOrDie(Printed()), "")
          << "the provider printed into the host program";
    }
    if (module_ != nullptr) ::dlclose(module_);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_DATA_DIRS");
    g_errors.clear();
  }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Printed() const { return Path("printed"); }
  std::string SystemMain(const std::string& name) const {
    return Path("system/lexivore/" + name + "/VORNE.DCT");
  }
  std::string UserDir(const std::string& name) const {
    return Path("data/lexivore/" + name);
  }

  ProgramResult Lxvdict(const std::vector<std::string>& args,
                        const std::string& input = "") {
    ProgramOptions options;
    options.Input = input;
    options.Env = {{"XDG_DATA_HOME", Path("data")},
                   {"XDG_DATA_DIRS", Path("system")}};
    options.UnsetEnv = {"LXV_DICTIONARY"};
    return testing::RunProgram(testing::ProgramPath("lxvdict"), args, options);
  }

  EnchantDict* Request(const std::string& tag) {
    Quiet quiet(Printed());
    EnchantDict* d = provider_->request_dict(provider_, tag.c_str());
    if (d != nullptr) dicts_.push_back(d);
    return d;
  }

  int Check(EnchantDict* d, const std::string& word) {
    Quiet quiet(Printed());
    return d->check(d, word.data(), word.size());
  }
  std::vector<std::string> Suggest(EnchantDict* d, const std::string& word) {
    size_t n = 12345;
    char** list;
    {
      Quiet quiet(Printed());
      list = d->suggest(d, word.data(), word.size(), &n);
    }
    std::vector<std::string> result;
    for (size_t k = 0; k < n; ++k) result.push_back(list[k]);
    if (list != nullptr) {
      EXPECT_EQ(list[n], nullptr);
    }
    g_strfreev(list);
    return result;
  }
  void Add(EnchantDict* d, const std::string& word) {
    Quiet quiet(Printed());
    d->add_to_personal(d, word.data(), word.size());
  }
  void AddToSession(EnchantDict* d, const std::string& word) {
    Quiet quiet(Printed());
    d->add_to_session(d, word.data(), word.size());
  }
  int IsWordCharacter(EnchantDict* d, uint32_t c, size_t n) {
    Quiet quiet(Printed());
    return d->is_word_character(d, c, n);
  }
  // The error the provider gave for d, cleared.
  static std::string ErrorOf(const void* d) {
    std::string e = g_errors[d];
    g_errors.erase(d);
    return e;
  }

  // The words of a user dictionary, as `lxvdict words` lists them, sorted.
  std::vector<std::string> WordsOf(const std::string& path) {
    std::istringstream lines(Lxvdict({"words", path}).Output);
    std::vector<std::string> words;
    for (std::string line; std::getline(lines, line);) words.push_back(line);
    std::sort(words.begin(), words.end());
    return words;
  }

  // The pipe's suggestions for a word, read from its answer line.
  std::vector<std::string> PipeSuggestions(const std::string& word) {
    ProgramResult r = Lxvdict({"-a", "-d", "en_US"}, "^" + word + "\n");
    std::istringstream lines(r.Output);
    std::string line;
    std::getline(lines, line);  // the version line
    std::getline(lines, line);
    std::vector<std::string> words;
    const size_t colon = line.find(": ");
    if (line.rfind("& ", 0) != 0 || colon == std::string::npos) return words;
    std::string rest = line.substr(colon + 2);
    size_t start = 0;
    while (start <= rest.size()) {
      size_t end = rest.find(", ", start);
      if (end == std::string::npos) end = rest.size();
      words.push_back(rest.substr(start, end - start));
      start = end + 2;
    }
    return words;
  }

  testing::TempDir dir_;
  void* module_ = nullptr;
  EnchantProvider* provider_ = nullptr;
  std::vector<EnchantDict*> dicts_;
};

TEST_F(ProviderTest, ListsAndOpensTheDictionariesFoundByName) {
  EXPECT_STREQ(provider_->identify(provider_), "lexivore");
  size_t n = 0;
  char** names = provider_->list_dicts(provider_, &n);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(names[0], "en_GB");
  EXPECT_STREQ(names[1], "en_US");
  EXPECT_EQ(names[2], nullptr);
  g_strfreev(names);
  EXPECT_EQ(provider_->dictionary_exists(provider_, "en_US"), 1);
  EXPECT_EQ(provider_->dictionary_exists(provider_, "fr_FR"), 0);
  EXPECT_EQ(provider_->dictionary_exists(provider_, "../system"), 0);
  // Another provider's language: nothing, and no error.
  EXPECT_EQ(Request("fr_FR"), nullptr);
  EXPECT_EQ(ErrorOf(provider_), "");
  ASSERT_NE(Request("en_US"), nullptr);
  EXPECT_EQ(ErrorOf(provider_), "");
  // Nothing is made until a word is stored.
  EXPECT_FALSE(testing::FileExists(Path("data")));
}

TEST_F(ProviderTest, ADamagedMainDictionaryIsRefusedWithEnchantsError) {
  const std::string damaged = SystemMain("en_GB");
  WriteFileBytes(damaged, "the\ncat\nsat\non\nthe mat\n");  // a word list
  EXPECT_EQ(Request("en_GB"), nullptr);
  EXPECT_EQ(ErrorOf(provider_),
            "Lexivore: " + damaged +
                " is damaged as a main dictionary (lxvdict check tells how); "
                "no word was looked up");
  WriteFileBytes(damaged, "");  // cut to nothing
  EXPECT_EQ(Request("en_GB"), nullptr);
  EXPECT_NE(ErrorOf(provider_), "");
  ASSERT_EQ(::chmod(damaged.c_str(), 0), 0);
  if (::access(damaged.c_str(), R_OK) != 0) {  // not as root
    EXPECT_EQ(Request("en_GB"), nullptr);
    EXPECT_NE(ErrorOf(provider_).find("cannot open the main dictionary"),
              std::string::npos);
  }
}

TEST_F(ProviderTest, ChecksAndSuggestsAsThePipe) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  struct Case {
    std::string Word;
    int Expected;
  };
  const Case cases[] = {
      {"the", 0},
      {"The", 0},
      {"THE", 0},
      {"kernel", 0},
      {"teh", 1},
      {"Zebras", 1},
      {"cat's", 0},
      {"don't", 0},
      {"don\xE2\x80\x99t", 0},  // the typographic apostrophe
      {"dont", 1},
      {"caf\xC3\xA9", 0},
      {"CAF\xC3\x89", 0},
      {"well-known", 0},  // every part known, as the pipe takes it
      {"well-knwn", 1},
      {"'hello'", 0},
      {"hello-", 0},
      {"abc1def", 1},  // letters and digits, as the pipe answers it
      {"1st", 0},
      {"2024", 0},
      {"21th", 1},
      {"a", 0},
      {"x", 0},
      {"\xC5\x82\xC3\xB3"
       "d\xC5\xBA",
       1},  // letters code page 437 lacks: unknown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(d, c.Word), c.Expected) << c.Word;
  }
  // The pipe's suggestions in the pipe's order.
  for (const char* word : {"teh", "Teh", "TEH", "wrld", "helo", "zebar", "dont",
                           "cafe", "kernal", "z3bra",
                           "\xC4\x89"
                           "at"}) {  // ĉat: ĉ lacking, c its base
    const std::vector<std::string> pipe = PipeSuggestions(word);
    EXPECT_FALSE(pipe.empty()) << word;
    EXPECT_EQ(Suggest(d, word), pipe) << word;
  }
  EXPECT_EQ(Suggest(d, "helo"), (std::vector<std::string>{"hello", "has"}));
  // Written with ’, suggested with ’.
  EXPECT_EQ(Suggest(d, "dom\xE2\x80\x99t"),
            (std::vector<std::string>{"don\xE2\x80\x99t", "mat"}));
  // A hyphenated word: its unknown part mended in place.
  EXPECT_EQ(Suggest(d, "well-knwn"),
            (std::vector<std::string>{"well-known", "well-know", "well-knew"}));
}

TEST_F(ProviderTest, BadInputIsUnknownAndNeverACrash) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  std::string nul = "the";
  nul += '\0';
  nul += "cat";
  const std::string megabyte(1 << 20, 'a');
  std::string accents;
  while (accents.size() < (1 << 20)) accents += "\xC3\xA9";
  const std::string cases[] = {
      nul,
      std::string("\0", 1),
      megabyte,
      "the" + megabyte,  // its first 30 letters are no word
      accents,
      "\xFF\xFE",
      "th\xC3",        // cut inside a character
      "\xC0\xAF",      // an overlong '/'
      "\xED\xA0\x80",  // a surrogate
      "hello world",
      "wel l",  // no word, though "well" is one
      std::string("kno\0wn", 6),
      "--",
      "'",
      "\xE2\x80\x99",
      "the--cat",
      "\x1B[31mred",
  };
  for (const std::string& word : cases) {
    EXPECT_EQ(Check(d, word), 1) << testing::Escape(word.substr(0, 40));
    const std::vector<std::string> s = Suggest(d, word);
    EXPECT_TRUE(s.empty()) << testing::Escape(word.substr(0, 40));
    Add(d, word);
    EXPECT_NE(ErrorOf(d), "") << testing::Escape(word.substr(0, 40));
    AddToSession(d, word);
  }
  EXPECT_EQ(Check(d, ""), 1);
  EXPECT_TRUE(Suggest(d, "").empty());
  // None of it was stored.
  EXPECT_FALSE(testing::FileExists(Path("data")));
  EXPECT_EQ(Check(d, "teh"), 1);
}

TEST_F(ProviderTest, WordCharacters) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->get_extra_word_characters(d), "'\xE2\x80\x99-");
  struct Case {
    uint32_t Char;
    int First, Inside, Last;
  };
  const Case cases[] = {
      {'a', 1, 1, 1},   {'Z', 1, 1, 1},      {0xE9, 1, 1, 1},  // é
      {0x142, 1, 1, 1},  // ł: a letter, of a word that is unknown
      {'7', 1, 1, 1},   {'\'', 0, 1, 0},     {0x2019, 0, 1, 0},
      {'-', 0, 1, 0},   {' ', 0, 0, 0},      {'.', 0, 0, 0},
      {0, 0, 0, 0},     {0x110000, 0, 0, 0}, {0xFFFFFFFF, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWordCharacter(d, c.Char, 0), c.First) << c.Char;
    EXPECT_EQ(IsWordCharacter(d, c.Char, 1), c.Inside) << c.Char;
    EXPECT_EQ(IsWordCharacter(d, c.Char, 2), c.Last) << c.Char;
  }
}

TEST_F(ProviderTest, AWordAddedIsStoredAtOnceInTheUsersOwnDirectory) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Check(d, "Zorblat"), 1);
  Add(d, "Zorblat");
  EXPECT_EQ(ErrorOf(d), "");
  EXPECT_EQ(Check(d, "zorblat"), 0);
  EXPECT_EQ(ModeOf(Path("data")), 0700u);
  EXPECT_EQ(ModeOf(Path("data/lexivore")), 0700u);
  EXPECT_EQ(ModeOf(UserDir("en_US")), 0700u);
  EXPECT_EQ(ListDirectory(UserDir("en_US")),
            std::vector<std::string>{"VORNE1.USR"});
  EXPECT_EQ(ModeOf(UserDir("en_US") + "/VORNE1.USR"), 0600u);
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "ZORBLAT"}));
  EXPECT_EQ(ListDirectory(Path("system/lexivore/en_US")),
            (std::vector<std::string>{"VORNE.DCT", "VORNE.SUG"}));
  // Known words and words of one letter are not stored again.
  Add(d, "Kernel");
  Add(d, "zorblat");
  Add(d, "q");
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "ZORBLAT"}));
  // A dictionary opened after it knows it; one of another language not.
  EnchantDict* again = Request("en_US");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Check(again, "Zorblat"), 0);
  EnchantDict* british = Request("en_GB");
  ASSERT_NE(british, nullptr);
  EXPECT_EQ(Check(british, "Zorblat"), 1);
  // The word is suggested too.
  EXPECT_EQ(Suggest(again, "zorblet"), (std::vector<std::string>{"zorblat"}));
  // The session's words are not stored.
  AddToSession(again, "Quixel");
  EXPECT_EQ(Check(again, "quixel"), 0);
  EXPECT_EQ(Check(d, "quixel"), 1);
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "ZORBLAT"}));
}

TEST_F(ProviderTest, ANameTypedInLowerCaseIsStoredAsThePipeStoresIt) {
  // The word list spells it with a capital: "paris" is unknown until the
  // user adds it, and then known in that case too, to a new dictionary.
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Check(d, "Paris"), 0);
  EXPECT_EQ(Check(d, "paris"), 1);
  EXPECT_EQ(Suggest(d, "paris"), PipeSuggestions("paris"));
  EXPECT_EQ(Suggest(d, "paris").front(), "Paris");
  Add(d, "paris");
  EXPECT_EQ(ErrorOf(d), "");
  EXPECT_EQ(Check(d, "paris"), 0);
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "PARIS"}));
  EnchantDict* again = Request("en_US");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Check(again, "paris"), 0);
}

TEST_F(ProviderTest, WordsStoredByOthersMeanwhileAreKept) {
  // Two programs with the same dictionary open, and lxvdict's pipe: each
  // store reads the files as they are, so no word overwrites another.
  EnchantDict* first = Request("en_US");
  EnchantDict* second = Request("en_US");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  Add(first, "alphaword");
  ASSERT_EQ(Lxvdict({"pipe", "-d", "en_US"}, "*pipeword\n").ExitCode, 0);
  Add(second, "betaword");
  Add(first, "gammaword");
  EXPECT_EQ(ErrorOf(first) + ErrorOf(second), "");
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "ALPHAWORD", "BETAWORD", "GAMMAWORD",
                                      "PIPEWORD"}));
  // Each sees the others' words once it has stored one of its own.
  EXPECT_EQ(Check(first, "betaword"), 0);
  EXPECT_EQ(Check(first, "pipeword"), 0);
}

TEST_F(ProviderTest, AWordThatCannotBeStoredIsRefusedAndAccepted) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  Add(d, "first");
  const std::string user = UserDir("en_US") + "/VORNE1.USR";
  const std::string before = ReadFileOrDie(user);

  // Another program holds update's lock: refused after a moment's wait,
  // and the lock is not kept.
  const int lock = ::open(UserDir("en_US").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
  Add(d, "locked");
  EXPECT_EQ(ErrorOf(d),
            "Lexivore did not store \"locked\": the user dictionaries in " +
                UserDir("en_US") + "/ are held by " +
                testing::ThisProcessAsHolder() +
                "; it is accepted until the dictionary is closed");
  EXPECT_EQ(Check(d, "locked"), 0);
  ::close(lock);
  const int again = ::open(UserDir("en_US").c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0) << "the provider kept it";
  ::close(again);

  // Not a word of the dictionaries' kind.
  Add(d, "R2D2");
  EXPECT_EQ(ErrorOf(d),
            "Lexivore cannot store \"R2D2\": a dictionary word is letters, "
            "with an apostrophe or hyphen only between two of them");

  // A read-only user dictionary is never written.
  ASSERT_EQ(::chmod(user.c_str(), 0444), 0);
  Add(d, "readonly");
  EXPECT_NE(ErrorOf(d).find("Lexivore did not store \"readonly\": "),
            std::string::npos);
  EXPECT_EQ(Check(d, "readonly"), 0);
  EXPECT_EQ(ReadFileOrDie(user), before);
  ASSERT_EQ(::chmod(user.c_str(), 0600), 0);

  // Nor a damaged one: the word goes to the next number.
  std::string damaged = before;
  damaged.replace(69, 4, "\xFF\xFF\xFF\x7F");  // NodeCount beyond any file
  WriteFileBytes(user, damaged);
  Add(d, "damaged");
  EXPECT_EQ(ErrorOf(d), "");
  EXPECT_EQ(Check(d, "damaged"), 0);
  EXPECT_EQ(ReadFileOrDie(user), damaged);
  EXPECT_EQ(ListDirectory(UserDir("en_US")),
            (std::vector<std::string>{"VORNE1.USR", "VORNE2.USR"}));
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE2.USR"),
            (std::vector<std::string>{"A", "DAMAGED"}));
  // A dictionary opened over it still answers.
  EnchantDict* other = Request("en_US");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(Check(other, "kernel"), 0);
}

TEST_F(ProviderTest, DirectoriesRemovedWhileOpen) {
  EnchantDict* d = Request("en_US");
  ASSERT_NE(d, nullptr);
  Add(d, "first");
  // The user's directory goes: the next word makes it again.
  ASSERT_EQ(std::system(("rm -rf '" + Path("data") + "'").c_str()), 0);
  Add(d, "second");
  EXPECT_EQ(ErrorOf(d), "");
  EXPECT_EQ(ModeOf(UserDir("en_US")), 0700u);
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "SECOND"}));
  // The main dictionary's directory goes: lookup goes on from memory, and
  // a word stored meanwhile is still known.
  ASSERT_EQ(std::system(("rm -rf '" + Path("system") + "'").c_str()), 0);
  EXPECT_EQ(Check(d, "kernel"), 0);
  EXPECT_EQ(Check(d, "kernal"), 1);
  // A word is stored with the main dictionary open, to know it is new:
  // refused with the reason, accepted, and the user's files as they were.
  Add(d, "third");
  EXPECT_EQ(ErrorOf(d),
            "Lexivore did not store \"third\": cannot open the main "
            "dictionary " +
                SystemMain("en_US") + ": not found: " + SystemMain("en_US") +
                ": No such file or directory; it is accepted "
                "until the dictionary is closed");
  EXPECT_EQ(Check(d, "third"), 0);
  EXPECT_EQ(Check(d, "second"), 0);
  EXPECT_FALSE(Suggest(d, "kernal").empty());
  EXPECT_EQ(WordsOf(UserDir("en_US") + "/VORNE1.USR"),
            (std::vector<std::string>{"A", "SECOND"}));
  EXPECT_EQ(Request("en_US"), nullptr);
}

}  // namespace
}  // namespace lxv
