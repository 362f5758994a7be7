// Dictionaries found by name: the places taken from the environment, what
// is a name, the search order, the listing and the user's directories, on
// real directories.
#include "dictionary/places.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

DictionaryPlaces FromVariables(const std::map<std::string, std::string>& vars) {
  return PlacesFromEnvironment([&](const char* name) -> const char* {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  });
}

TEST(PlacesTest, FromEnvironment) {
  struct Case {
    std::map<std::string, std::string> Vars;
    std::string UserRoot;
    std::vector<std::string> SystemRoots;
  };
  const std::vector<std::string> standard = {"/usr/local/share/lexivore",
                                             "/usr/share/lexivore"};
  const Case cases[] = {
      {{{"HOME", "/home/ann"}}, "/home/ann/.local/share/lexivore", standard},
      {{{"HOME", "/home/ann/"}, {"XDG_DATA_HOME", "/data/ann/"}},
       "/data/ann/lexivore",
       standard},
      // A relative XDG_DATA_HOME is passed over, as the XDG rules say.
      {{{"HOME", "/home/ann"}, {"XDG_DATA_HOME", "data"}},
       "/home/ann/.local/share/lexivore",
       standard},
      {{}, "", standard},
      {{{"HOME", ""}, {"XDG_DATA_DIRS", ""}}, "", standard},
      {{{"HOME", "relative"}}, "", standard},
      // Relative and repeated entries go; trailing slashes do not count.
      {{{"HOME", "/h"}, {"XDG_DATA_DIRS", "/opt/x/:share::/usr/share:/opt/x"}},
       "/h/.local/share/lexivore",
       {"/opt/x/lexivore", "/usr/share/lexivore"}},
      // A system directory that is the user's own is searched once, first.
      {{{"XDG_DATA_HOME", "/usr/share"}, {"XDG_DATA_DIRS", "/usr/share"}},
       "/usr/share/lexivore",
       {}},
      {{{"HOME", "/"}, {"XDG_DATA_DIRS", "/"}},
       "/.local/share/lexivore",
       {"/lexivore"}},
  };
  for (const Case& c : cases) {
    const DictionaryPlaces places = FromVariables(c.Vars);
    std::string shown;
    for (const auto& [k, v] : c.Vars) shown += k + "=" + v + " ";
    EXPECT_EQ(places.UserRoot, c.UserRoot) << shown;
    EXPECT_EQ(places.SystemRoots, c.SystemRoots) << shown;
  }
}

TEST(PlacesTest, DictionaryNames) {
  for (const char* name : {"en", "en_US", "en_GB", "fil", "de_DE_frami",
                           "en-medical", "sr_RS-x1", "pt_BR", "es_419"}) {
    EXPECT_TRUE(IsDictionaryName(name)) << name;
  }
  for (const char* text : {"",
                           "e",
                           "engl",
                           "sample",
                           "EN_US",
                           "En_US",
                           "en_",
                           "en__US",
                           "en_US_",
                           "en/US",
                           "../en",
                           "en_US.UTF-8",
                           "en_US@euro",
                           "VORNE.DCT",
                           "./en_US",
                           "/usr/share/lexivore/en_US",
                           "C:\\LXV\\VORNE.DCT",
                           "en_abcdefghi",
                           "en US",
                           "en_\xC3\xA9"}) {
    EXPECT_FALSE(IsDictionaryName(text)) << text;
  }
  std::string longest = "en";
  while (longest.size() + 3 <= 64) longest += "_ab";
  EXPECT_EQ(longest.size(), 62u);
  EXPECT_TRUE(IsDictionaryName(longest + "c"));
  EXPECT_TRUE(IsDictionaryName(longest + "_a"));
  EXPECT_FALSE(IsDictionaryName(longest + "_ab"));  // 65 characters
}

class PlacesOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    places_.UserRoot = dir_.File("home/lexivore");
    places_.SystemRoots = {dir_.File("local/lexivore"),
                           dir_.File("share/lexivore")};
  }
  // Makes ROOT/NAME/VORNE.DCT holding text (the search looks at names).
  void Put(const std::string& root, const std::string& name) {
    std::string path;
    for (const std::string& level :
         {std::string(), std::string("/lexivore"), "/lexivore/" + name}) {
      path = dir_.File(root + level);
      ::mkdir(path.c_str(), 0755);
    }
    WriteFileBytes(path + "/VORNE.DCT", root + " " + name);
  }

  TempDir dir_;
  DictionaryPlaces places_;
};

TEST_F(PlacesOnDiskTest, FindsTheFirstPlaceThatHoldsTheName) {
  Put("share", "en_US");
  Put("share", "en_GB");
  Put("local", "en_GB");
  Put("home", "de_DE");
  DictionaryLocation at;
  ASSERT_TRUE(FindDictionaryByName(places_, "en_US", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("share/lexivore/en_US/VORNE.DCT"));
  // The user's words for it are in the user's own directory, never beside
  // the system's file.
  EXPECT_EQ(at.UserDirectory, dir_.File("home/lexivore/en_US/"));
  EXPECT_TRUE(at.HasUserDirectory);
  EXPECT_EQ(at.Name, "en_US");

  ASSERT_TRUE(FindDictionaryByName(places_, "en_GB", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("local/lexivore/en_GB/VORNE.DCT"));
  ASSERT_TRUE(FindDictionaryByName(places_, "de_DE", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("home/lexivore/de_DE/VORNE.DCT"));
  EXPECT_EQ(at.UserDirectory, dir_.File("home/lexivore/de_DE/"));

  // The user's own main dictionary comes before the system's.
  Put("home", "en_US");
  ASSERT_TRUE(FindDictionaryByName(places_, "en_US", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("home/lexivore/en_US/VORNE.DCT"));

  // Without a user directory the main dictionary is still found.
  places_.UserRoot.clear();
  ASSERT_TRUE(FindDictionaryByName(places_, "en_US", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("share/lexivore/en_US/VORNE.DCT"));
  EXPECT_FALSE(at.HasUserDirectory);
}

TEST_F(PlacesOnDiskTest, AMissingNameGetsOneLineNamingThePlaces) {
  Put("share", "en_US");
  // A directory where the main dictionary should be is no dictionary.
  ::mkdir(dir_.File("local").c_str(), 0755);
  ::mkdir(dir_.File("local/lexivore").c_str(), 0755);
  ::mkdir(dir_.File("local/lexivore/fr_FR").c_str(), 0755);
  ::mkdir(dir_.File("local/lexivore/fr_FR/VORNE.DCT").c_str(), 0755);
  for (const char* name : {"fr_FR", "xx"}) {
    DictionaryLocation at;
    Status s = FindDictionaryByName(places_, name, &at);
    EXPECT_TRUE(s.IsNotFound());
    EXPECT_EQ(s.message(), "no dictionary " + std::string(name) + " in " +
                               dir_.File("home/lexivore") + ", " +
                               dir_.File("local/lexivore") + " and " +
                               dir_.File("share/lexivore") +
                               " (each would hold " + name + "/VORNE.DCT)");
  }
}

TEST_F(PlacesOnDiskTest, ArgumentsThatAreNoNameArePaths) {
  Put("share", "en_US");
  struct Case {
    std::string Argument, Main, UserDirectory;
  };
  const Case cases[] = {
      {"VORNE.DCT", "VORNE.DCT", ""},
      {"/home/ann/LXV/VORNE.DCT", "/home/ann/LXV/VORNE.DCT", "/home/ann/LXV/"},
      {"./en_US", "./en_US", "./"},
      {"C:\\LXV\\VORNE.DCT", "C:\\LXV\\VORNE.DCT", "C:\\LXV\\"},
  };
  for (const Case& c : cases) {
    DictionaryLocation at;
    ASSERT_TRUE(LocateMainDictionary(places_, c.Argument, &at).ok());
    EXPECT_EQ(at.Main, c.Main);
    EXPECT_EQ(at.UserDirectory, c.UserDirectory);
    EXPECT_TRUE(at.Name.empty());
    EXPECT_TRUE(at.HasUserDirectory);
  }
  DictionaryLocation at;
  ASSERT_TRUE(LocateMainDictionary(places_, "en_US", &at).ok());
  EXPECT_EQ(at.Main, dir_.File("share/lexivore/en_US/VORNE.DCT"));
  EXPECT_TRUE(LocateMainDictionary(places_, "en_GB", &at).IsNotFound());
}

TEST_F(PlacesOnDiskTest, ListsEachNameOnceFromItsFirstPlace) {
  Put("share", "en_US");
  Put("share", "en_GB");
  Put("local", "en_GB");
  Put("home", "de_DE");
  Put("share", "sample");  // no language name: not listed
  ::mkdir(dir_.File("share/lexivore/fr_FR").c_str(), 0755);  // no VORNE.DCT
  std::vector<std::string> shown;
  for (const DictionaryLocation& at : ListDictionaries(places_)) {
    shown.push_back(at.Name + " " + at.Main + " " + at.UserDirectory);
  }
  const std::string home = dir_.File("home/lexivore/");
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "de_DE " + home + "de_DE/VORNE.DCT " + home + "de_DE/",
                       "en_GB " + dir_.File("local/lexivore/en_GB/VORNE.DCT ") +
                           home + "en_GB/",
                       "en_US " + dir_.File("share/lexivore/en_US/VORNE.DCT ") +
                           home + "en_US/",
                   }));
  places_ = DictionaryPlaces();
  EXPECT_TRUE(ListDictionaries(places_).empty());
}

uint32_t ModeOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

TEST_F(PlacesOnDiskTest, UserDirectoriesAreMadeForTheUserAlone) {
  ASSERT_EQ(::mkdir(dir_.File("home").c_str(), 0755), 0);
  places_.UserRoot = dir_.File("home/.local/share/lexivore");
  Put("share", "en_US");
  DictionaryLocation at;
  ASSERT_TRUE(FindDictionaryByName(places_, "en_US", &at).ok());
  ASSERT_TRUE(MakePrivateDirectory(at.UserDirectory).ok());
  EXPECT_EQ(ModeOf(dir_.File("home")), 0755u);  // there already: left as is
  for (const char* level :
       {"home/.local", "home/.local/share", "home/.local/share/lexivore",
        "home/.local/share/lexivore/en_US"}) {
    EXPECT_EQ(ModeOf(dir_.File(level)), 0700u) << level;
  }
  // Again: nothing changes, and a directory the user opened up stays open.
  ASSERT_EQ(::chmod(at.UserDirectory.c_str(), 0750), 0);
  ASSERT_TRUE(MakePrivateDirectory(at.UserDirectory).ok());
  EXPECT_EQ(ModeOf(at.UserDirectory), 0750u);

  // A file where a directory should be is reported, and left alone.
  WriteFileBytes(dir_.File("home/.local/share/lexivore/en_GB"), "mine");
  Status s =
      MakePrivateDirectory(dir_.File("home/.local/share/lexivore/en_GB/"));
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(s.message(), dir_.File("home/.local/share/lexivore/en_GB") +
                             " is not a directory");
  EXPECT_EQ(
      testing::ReadFileOrDie(dir_.File("home/.local/share/lexivore/en_GB")),
      "mine");
}

}  // namespace
}  // namespace lxv
