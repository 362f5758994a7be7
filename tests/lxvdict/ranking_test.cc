// The ranking of suggestions as an editor meets it: `lxvdict build` on a
// real word list (Debian's wamerican) with the kit's frequency list, then
// `lxvdict pipe` on real misspellings, each of which must get the word
// people meant as its first suggestion. A handful for each kind of slip.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::ProgramOptions;
using testing::ProgramResult;

constexpr char kWordList[] = "/usr/share/dict/american-english";

struct Misspelling {
  const char* Kind;
  const char* Typed;
  const char* Meant;
};

const Misspelling kMisspellings[] = {
    {"a letter left out", "enviroment", "environment"},
    {"a letter left out", "goverment", "government"},
    {"a letter left out", "knowlege", "knowledge"},
    {"a letter left out", "rythm", "rhythm"},
    {"a letter left out", "completly", "completely"},
    {"a letter undoubled", "begining", "beginning"},
    {"a letter undoubled", "occured", "occurred"},
    {"a letter undoubled", "tommorow", "tomorrow"},
    {"a letter undoubled", "accomodate", "accommodate"},
    {"a letter undoubled", "embarass", "embarrass"},
    {"a letter doubled", "untill", "until"},
    {"a letter doubled", "harrass", "harass"},
    {"a letter doubled", "occassion", "occasion"},
    {"a letter added", "truely", "truly"},
    {"a letter added", "arguement", "argument"},
    {"a letter added", "pronounciation", "pronunciation"},
    {"two letters swapped", "teh", "the"},
    {"two letters swapped", "recieve", "receive"},
    {"two letters swapped", "freind", "friend"},
    {"two letters swapped", "becuase", "because"},
    {"two letters swapped", "lenght", "length"},
    {"two letters swapped", "adn", "and"},
    {"a vowel for another", "seperate", "separate"},
    {"a vowel for another", "definately", "definitely"},
    {"a vowel for another", "independant", "independent"},
    {"a vowel for another", "existance", "existence"},
    {"a vowel for another", "calender", "calendar"},
    {"a vowel for another", "cemetary", "cemetery"},
    {"spelt as it sounds", "fotograph", "photograph"},
    {"spelt as it sounds", "filosophy", "philosophy"},
    {"spelt as it sounds", "fenomenon", "phenomenon"},
    {"spelt as it sounds", "kwestion", "question"},
    {"spelt as it sounds", "skool", "school"},
    {"spelt as it sounds", "nolidge", "knowledge"},
    {"spelt as it sounds", "concious", "conscious"},
    {"the commoner word first", "wich", "which"},
    {"the commoner word first", "thier", "their"},
    {"the commoner word first", "wih", "with"},
    {"the commoner word first", "buisness", "business"},
    {"a name, in its case", "mcdonlad", "McDonald"},
    {"a name, in its case", "iphnoe", "iPhone"},
    {"a name, in its case", "obrein", "O'Brien"},
    {"a name, in its case", "carribean", "Caribbean"},
};

TEST(RankingTest, RealMisspellingsGetTheWordMeantFirst) {
  if (!testing::FileExists(kWordList)) {
    GTEST_SKIP() << kWordList << " is missing (Debian's wamerican)";
  }
  testing::TempDir dir;
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  options.UnsetEnv = {"LXV_DICTIONARY"};
  const std::string lxvdict = testing::ProgramPath("lxvdict");
  ProgramResult r =
      testing::RunProgram(lxvdict, {"build", kWordList, "VORNE.DCT"}, options);
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  for (const Misspelling& m : kMisspellings) {
    options.Input += std::string("^") + m.Typed + "\n";
  }
  r = testing::RunProgram(lxvdict, {"pipe", "-d", "VORNE.DCT"}, options);
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  std::istringstream lines(r.Output);
  std::string line;
  std::getline(lines, line);  // the banner
  for (const Misspelling& m : kMisspellings) {
    std::string answer, empty;
    std::getline(lines, answer);
    std::getline(lines, empty);
    // "& typed N 1: first, second, ..."
    const std::string head = std::string("& ") + m.Typed + " ";
    const size_t colon = answer.find(": ");
    ASSERT_TRUE(answer.rfind(head, 0) == 0 && colon != std::string::npos)
        << m.Typed << " (" << m.Kind << "): " << answer;
    const std::string rest = answer.substr(colon + 2);
    const std::string first = rest.substr(0, rest.find(", "));
    EXPECT_EQ(first, m.Meant)
        << m.Typed << " (" << m.Kind << ") got " << rest.substr(0, 60);
  }
}

}  // namespace
}  // namespace lxv
