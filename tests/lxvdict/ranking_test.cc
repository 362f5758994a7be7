// The ranking of suggestions as an editor meets it: `lxvdict build` on a
// real word list (Debian's wamerican) with the kit's frequency list, made
// once for all cases by the CTest fixture lxvdict_ranking_dictionary, then
// `lxvdict pipe` on real misspellings, each of which must get the word
// people meant as its first suggestion. A handful for each kind of slip,
// each case a test of its own named by the misspelling, so that a change
// of ranking shows as the words it gets wrong.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::ProgramOptions;
using testing::ProgramResult;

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
    {"a letter left out", "shoud", "should"},
    {"a letter left out", "belive", "believe"},
    {"a letter left out", "togeter", "together"},
    {"a letter left out", "probaby", "probably"},
    {"a letter undoubled", "begining", "beginning"},
    {"a letter undoubled", "occured", "occurred"},
    {"a letter undoubled", "tommorow", "tomorrow"},
    {"a letter undoubled", "accomodate", "accommodate"},
    {"a letter undoubled", "embarass", "embarrass"},
    {"a letter undoubled", "litle", "little"},
    {"a letter undoubled", "mesage", "message"},
    {"a letter undoubled", "sucess", "success"},
    {"a letter undoubled", "droped", "dropped"},
    {"a letter undoubled", "adition", "addition"},
    {"a letter doubled", "untill", "until"},
    {"a letter doubled", "harrass", "harass"},
    {"a letter doubled", "occassion", "occasion"},
    {"a letter doubled", "comming", "coming"},
    {"a letter doubled", "familly", "family"},
    {"a letter doubled", "repport", "report"},
    {"a letter doubled", "burried", "buried"},
    {"a letter added", "truely", "truly"},
    {"a letter added", "arguement", "argument"},
    {"a letter added", "pronounciation", "pronunciation"},
    {"a letter added", "makeing", "making"},
    {"a letter added", "hopeing", "hoping"},
    {"a letter added", "possibile", "possible"},
    {"a letter added", "abount", "about"},
    {"a letter added", "bothe", "both"},
    {"a letter added", "activationg", "activating"},
    {"a letter replaced", "alwais", "always"},
    {"a letter replaced", "nunber", "number"},
    {"a letter replaced", "oppertunity", "opportunity"},
    {"a letter replaced", "easyer", "easier"},
    {"a letter replaced", "prosessor", "processor"},
    {"a letter replaced", "visious", "vicious"},
    {"a letter replaced", "stivks", "sticks"},
    {"a letter replaced", "excedded", "exceeded"},
    {"two letters swapped", "teh", "the"},
    {"two letters swapped", "recieve", "receive"},
    {"two letters swapped", "freind", "friend"},
    {"two letters swapped", "becuase", "because"},
    {"two letters swapped", "lenght", "length"},
    {"two letters swapped", "adn", "and"},
    {"two letters swapped", "thign", "thing"},
    {"two letters swapped", "agian", "again"},
    {"two letters swapped", "feild", "field"},
    {"two letters swapped", "problme", "problem"},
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
    {"more than one slip", "definetly", "definitely"},
    {"more than one slip", "nessessary", "necessary"},
    {"more than one slip", "compleatly", "completely"},
    {"more than one slip", "explane", "explain"},
    {"more than one slip", "approche", "approach"},
    {"more than one slip", "gerenation", "generation"},
    {"more than one slip", "recommds", "recommends"},
    {"the commoner word first", "wich", "which"},
    {"the commoner word first", "thier", "their"},
    {"the commoner word first", "wih", "with"},
    {"the commoner word first", "buisness", "business"},
    {"a name, in its case", "mcdonlad", "McDonald"},
    {"a name, in its case", "iphnoe", "iPhone"},
    {"a name, in its case", "obrein", "O'Brien"},
    {"a name, in its case", "carribean", "Caribbean"},
};

class FirstSuggestionTest : public ::testing::TestWithParam<Misspelling> {};

TEST_P(FirstSuggestionTest, IsTheWordMeant) {
  const Misspelling& m = GetParam();
  const std::string main = LXV_RANKING_DIR "/VORNE.DCT";
  if (!testing::FileExists(main)) {
    GTEST_SKIP() << main
                 << " is missing: CTest's fixture lxvdict_ranking_dictionary "
                    "makes it from Debian's wamerican, when that is there";
  }
  testing::TempDir dir;
  ProgramOptions options;
  options.WorkingDirectory = dir.path();
  options.UnsetEnv = {"LXV_DICTIONARY"};
  options.Input = std::string("^") + m.Typed + "\n";
  const ProgramResult r = testing::RunProgram(testing::ProgramPath("lxvdict"),
                                              {"pipe", "-d", main}, options);
  ASSERT_EQ(r.ExitCode, 0) << r.Errors;
  std::istringstream lines(r.Output);
  std::string banner, answer;
  std::getline(lines, banner);
  std::getline(lines, answer);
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

INSTANTIATE_TEST_SUITE_P(RealMisspellings, FirstSuggestionTest,
                         ::testing::ValuesIn(kMisspellings),
                         [](const ::testing::TestParamInfo<Misspelling>& info) {
                           return std::string(info.param.Typed);
                         });

}  // namespace
}  // namespace lxv
