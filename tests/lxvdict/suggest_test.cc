// The parts of the suggestions in-process: the sounds-like key, the typing
// distance, the suggestion file (its forms, frequencies, staleness and
// damage), and the suggester on a small dictionary with and without it.
#include "lxvdict/suggest.h"

#include <gtest/gtest.h>

#include "dictionary/dictionary.h"
#include "dictionary/main_builder.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/sounds_like.h"
#include "lxvdict/suggestion_file.h"
#include "lxvdict/typing_distance.h"
#include "platform/mem_env.h"
#include "tests/support/dictionary_images.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

std::string Upper(const std::string& s) {
  UpcaseTable upcase{};
  InitUpcaseTable(&upcase);
  return UpcaseString(upcase, s);
}

std::string Key(const std::string& word) { return SoundsLikeKey(Upper(word)); }

// ---- The sounds-like key
// -----------------------------------------------------

TEST(SoundsLikeTest, WordsThatSoundAlikeShareAKey) {
  const std::pair<const char*, const char*> kAlike[] = {
      {"physics", "fisiks"},        // ph and f, y and i, c and k
      {"photograph", "fotograf"},   //
      {"knight", "nite"},           // a silent k, a silent gh
      {"write", "rite"},            // a silent w
      {"psychology", "sychology"},  // a silent p
      {"lamb", "lam"},              // a silent b at the end
      {"separate", "seperate"},     // vowels after the first letter
      {"necessary", "nesesary"},    // a doubled letter sounds once
      {"cell", "sell"},             // c before e
      {"judge", "juj"},             // dge and j
      {"nation", "nashun"},         // tion and sh
      {"exceed", "ekseed"},         // x as ks
      {"quick", "kwik"},            // qu as kw
      {"accept", "aksept"},         // cc before e as ks
      {"café", "cafe"},             // an accent
      {"o'brien", "obrien"},        // an apostrophe
  };
  for (const auto& [a, b] : kAlike) {
    EXPECT_EQ(Key(a), Key(b)) << a << " and " << b;
  }
  const std::pair<const char*, const char*> kApart[] = {
      {"cat", "bat"},   {"fish", "dish"},  {"thin", "tin"},
      {"ship", "sip"},  {"chip", "kip"},   {"gem", "gum"},
      {"vine", "wine"}, {"apple", "pale"},  // a first vowel counts
      {"ring", "wing"}, {"mat", "nat"},
  };
  for (const auto& [a, b] : kApart) {
    EXPECT_NE(Key(a), Key(b)) << a << " and " << b;
  }
  EXPECT_EQ(Key(""), "");
  EXPECT_EQ(Key("'-"), "");
}

// ---- The typing distance
// -------------------------------------------------------

TEST(TypingDistanceTest, CommonSlipsCostLessThanOtherEdits) {
  const TypingCosts costs;
  auto d = [&](const char* typed, const char* word) {
    return TypingDistance(Upper(typed), Upper(word), costs);
  };
  EXPECT_EQ(d("word", "word"), 0);
  // Two neighbours swapped cost less than two letters replaced.
  EXPECT_LT(d("teh", "the"), d("tha", "the") + d("tae", "the"));
  EXPECT_LT(d("teh", "the"), costs.Plain);
  // A letter left out or doubled costs less than one replaced.
  EXPECT_LT(d("wrd", "word"), d("wxrd", "word"));
  EXPECT_LT(d("worrd", "word"), d("wxrd", "word"));
  // An edit of the first letter costs more than one further on.
  EXPECT_GT(d("xord", "word"), d("wxrd", "word"));
}

// ---- The suggestion file
// -------------------------------------------------------

class SuggestionFileTest : public ::testing::Test {
 protected:
  SuggestionFileTest() { InitUpcaseTable(&upcase_); }

  std::string Make(const std::vector<std::string>& words,
                   const std::string& main) {
    return MakeSuggestionFile(words, upcase_, counts_, main);
  }

  UpcaseTable upcase_{};
  WordCounts counts_;
};

TEST_F(SuggestionFileTest, HoldsTheFormsAndFrequenciesOfTheList) {
  counts_ = {{"THE", 1000000}, {"TEA", 100}, {"PARIS", 50}};
  const std::string main = "the main dictionary's bytes";
  SuggestionIndex index;
  ASSERT_TRUE(index
                  .Load(Make({"the", "tea", "Paris", "polish", "Polish",
                              "McDonald", "Polish", "zebra"},
                             main),
                        main, upcase_)
                  .ok());
  EXPECT_EQ(index.size(), 6u);
  struct Case {
    const char* Key;
    std::vector<std::string> Forms;
    bool Lower;
  } cases[] = {
      {"THE", {}, true},
      {"TEA", {}, true},
      {"PARIS", {"Paris"}, false},
      {"POLISH", {"Polish"}, true},
      {"MCDONALD", {"McDonald"}, false},
      {"ZEBRA", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Key);
    const int64_t e = index.Find(c.Key);
    ASSERT_GE(e, 0);
    const uint32_t w = static_cast<uint32_t>(e);
    EXPECT_EQ(index.Key(w), c.Key);
    std::vector<std::string> forms;
    for (int k = 0; k < index.FormCount(w); ++k) {
      forms.emplace_back(index.Form(w, k));
    }
    EXPECT_EQ(forms, c.Forms);
    EXPECT_EQ(index.HasLowerCase(w), c.Lower);
    EXPECT_EQ(index.SoundsKey(w), SoundsLikeKey(c.Key));
  }
  EXPECT_EQ(index.Find("PARI"), -1);
  EXPECT_EQ(index.Find("ZEBRAS"), -1);
  auto frequency = [&](const char* key) {
    return index.Frequency(static_cast<uint32_t>(index.Find(key)));
  };
  EXPECT_GT(frequency("THE"), frequency("TEA"));
  EXPECT_GT(frequency("TEA"), frequency("PARIS"));
  EXPECT_GT(frequency("PARIS"), 0);
  EXPECT_EQ(frequency("ZEBRA"), 0);
  // The words of a key, found by the key.
  uint32_t begin, end;
  index.SoundsRange(SoundsLikeKey("THE"), &begin, &end);
  ASSERT_EQ(end - begin, 1u);
  EXPECT_EQ(index.Key(index.SoundsWord(begin)), "THE");
  index.SoundsRange("QQQ", &begin, &end);
  EXPECT_EQ(begin, end);
}

TEST_F(SuggestionFileTest, OneMadeForAnotherMainDictionaryIsStale) {
  const std::string bytes = Make({"cat", "dog"}, "main one");
  SuggestionIndex index;
  EXPECT_TRUE(index.Load(bytes, "main one", upcase_).ok());
  // Another length, and the same length with other bytes.
  for (const char* other : {"main one, rebuilt", "main two"}) {
    SCOPED_TRACE(other);
    const Status s = index.Load(bytes, other, upcase_);
    EXPECT_TRUE(s.IsInvalidArgument()) << s.ToString();
    EXPECT_TRUE(index.empty());
  }
}

TEST_F(SuggestionFileTest, ADamagedFileIsRefusedWithoutReadingOutsideIt) {
  const std::string main = "main";
  const std::string good = Make({"cat", "Dog", "zebra"}, main);
  SuggestionIndex index;
  ASSERT_TRUE(index.Load(good, main, upcase_).ok());
  // Every cut, and every byte of the records and the order changed:
  // refused as damaged, or taken (a changed frequency is still a sound
  // file); never read outside its bytes (the sanitizer build says so).
  for (size_t n = 0; n < good.size(); ++n) {
    const Status s = index.Load(good.substr(0, n), main, upcase_);
    EXPECT_TRUE(s.IsCorruption()) << n << ": " << s.ToString();
  }
  for (size_t at = SuggestionIndex::kHeaderBytes; at < good.size(); ++at) {
    std::string bad = good;
    bad[at] = static_cast<char>(bad[at] ^ 0xFF);
    if (index.Load(bad, main, upcase_).ok()) {
      for (uint32_t w = 0; w < index.size(); ++w) {
        index.Find(index.Key(w));
        for (int k = 0; k < index.FormCount(w); ++k) index.Form(w, k);
        uint32_t begin, end;
        index.SoundsRange(index.SoundsKey(w), &begin, &end);
      }
    }
  }
  std::string other_version = good;
  other_version[6] = '9';
  EXPECT_TRUE(index.Load(other_version, main, upcase_).IsCorruption());
}

TEST_F(SuggestionFileTest, SitsBesideItsMainDictionary) {
  EXPECT_EQ(SuggestionFilePath("VORNE.DCT"), "VORNE.SUG");
  EXPECT_EQ(SuggestionFilePath("dir/vorne.dct"), "dir/vorne.sug");
  EXPECT_EQ(SuggestionFilePath("C:\\LXV\\VORNE.DCT"), "C:\\LXV\\VORNE.SUG");
  EXPECT_EQ(SuggestionFilePath("MAIN"), "MAIN.SUG");
  EXPECT_EQ(SuggestionFilePath("v1.2/MAIN"), "v1.2/MAIN.SUG");
}

// ---- The suggester
// -----------------------------------------------------------

class SuggesterTest : public ::testing::Test {
 protected:
  SuggesterTest() { InitUpcaseTable(&upcase_); }

  // A main dictionary of the words, and its suggestion file when asked.
  void Build(const std::vector<std::string>& words, bool with_file) {
    std::vector<std::string> upper;
    for (const std::string& w : words) upper.push_back(Upper(w));
    BuiltMainDictionary built;
    ASSERT_TRUE(BuildMainDictionary(upper, kMaxMainNodes, &built).ok());
    env_.SetContents("VORNE.DCT", built.Bytes);
    if (with_file) {
      const std::string sug =
          MakeSuggestionFile(words, upcase_, WordCounts(), built.Bytes);
      env_.SetContents("VORNE.SUG", sug);
    }
  }

  std::vector<std::string> Suggest(const std::string& word, Status* used) {
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env_, &upcase_, nullptr);
    EXPECT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    Suggester suggester(&lib);
    *used = suggester.UseMainDictionary("VORNE.DCT");
    std::vector<std::string> got = suggester.Suggest(word);
    CloseAllDictionaries(&lib);
    return got;
  }

  MemEnv env_;
  UpcaseTable upcase_{};
};

TEST_F(SuggesterTest, WordsAreShownAsTheListSpellsThem) {
  Build({"Paris", "pairs", "McDonald", "polish", "Polish"}, true);
  Status used;
  EXPECT_EQ(Suggest("pariss", &used),
            (std::vector<std::string>{"Paris", "pairs"}));
  EXPECT_TRUE(used.ok()) << used.ToString();
  EXPECT_EQ(Suggest("mcdonlad", &used), std::vector<std::string>{"McDonald"});
  EXPECT_EQ(Suggest("MCDONLAD", &used), std::vector<std::string>{"MCDONALD"});
  // A word the list has in both forms follows the input.
  EXPECT_EQ(Suggest("polsh", &used), std::vector<std::string>{"polish"});
  EXPECT_EQ(Suggest("Polsh", &used), std::vector<std::string>{"Polish"});
}

TEST_F(SuggesterTest, WithoutItsFileOrWithAStaleOneTheInputsCaseIsKept) {
  Build({"Paris", "McDonald"}, false);
  Status used;
  EXPECT_EQ(Suggest("mcdonlad", &used), std::vector<std::string>{"mcdonald"});
  EXPECT_TRUE(used.ok()) << used.ToString();  // no file is no fault

  // The file of another build of the dictionary is not used, and says so.
  Build({"Paris", "McDonald"}, true);
  std::string sug;
  ASSERT_TRUE(env_.GetContents("VORNE.SUG", &sug));
  Build({"Paris", "McDonald", "Zurich"}, false);
  env_.SetContents("VORNE.SUG", sug);
  EXPECT_EQ(Suggest("mcdonlad", &used), std::vector<std::string>{"mcdonald"});
  EXPECT_NE(used.message().find("made for another main dictionary"),
            std::string::npos)
      << used.ToString();
}

// The library opens its dictionaries again to store a word; a main
// dictionary rebuilt meanwhile is then another file, and the suggestions
// come from it and its own suggestion file (the new one's name, in its
// case), not from what was read of the old one.
TEST_F(SuggesterTest, FollowsTheMainDictionaryOpenedAgain) {
  Build({"hello", "well"}, true);
  DictionaryLibrary lib;
  InitDictionaryLibrary(&lib, &env_, &upcase_, nullptr);
  ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
  Suggester suggester(&lib);
  ASSERT_TRUE(suggester.UseMainDictionary("VORNE.DCT").ok());
  EXPECT_EQ(suggester.Suggest("helo"), std::vector<std::string>{"hello"});
  Build({"Halo", "zebra"}, true);
  // Until the library opens it again, the session keeps what it read.
  EXPECT_EQ(suggester.Suggest("helo"), std::vector<std::string>{"hello"});
  ASSERT_TRUE(CloseAllDictionaries(&lib).ok());
  ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
  EXPECT_FALSE(IsKnownWord(&lib, "hello"));
  EXPECT_EQ(suggester.Suggest("helo"), std::vector<std::string>{"Halo"});
  CloseAllDictionaries(&lib);
}

// Damaged suggestion files whose sizes add up (found by the fuzz target
// suggestion_file_fuzz). One the reader can tell from a sound file is
// called damaged, and the suggestions are then made without it, in the
// input's case; none offers a word the dictionary does not hold, not even
// one whose damage cannot be told (a word changed into another).
TEST_F(SuggesterTest, ADamagedFileOffersNoWordTheDictionaryLacks) {
  Build({"Paris", "pairs", "physics", "antidisestablishmentarianism", "zebra"},
        true);
  std::string sound;
  ASSERT_TRUE(env_.GetContents("VORNE.SUG", &sound));
  // The records of the five words (ANTIDIS..., PAIRS, PARIS, PHYSICS,
  // ZEBRA) are 8 bytes each from byte 40, the sounds-like order 4 bytes a
  // word after them.
  ASSERT_EQ(sound.substr(24, 4), std::string("\5\0\0\0", 4));
  const size_t records = 40, order = 40 + 8 * 5;
  auto changed = [&](std::string_view from, std::string_view to) {
    std::string bytes = sound;
    const size_t at = bytes.find(from, order);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return bytes;
  };
  std::string swapped = sound;  // PAIRS and PARIS
  std::swap_ranges(swapped.begin() + records + 8,
                   swapped.begin() + records + 16,
                   swapped.begin() + records + 16);
  std::string repeated = sound;  // the first word again in the order
  repeated.replace(order + 4, 4, sound.substr(order, 4));
  const struct {
    const char* What;
    std::string Bytes;
    const char* Why;  // null: taken
    const char* Word;
    std::vector<std::string> Suggestions;
  } cases[] = {
      {"sound", sound, nullptr, "pariss", {"Paris", "pairs"}},
      {"sound", sound, nullptr, "fisiks", {"physics"}},
      {"a form changed into another word",
       changed("Paris", "Pbris"),
       "a word's form is another word",
       "pariss",
       {"paris", "pairs"}},
      {"two words swapped",
       swapped,
       "its words are out of order",
       "pariss",
       {"paris", "pairs"}},
      {"a letter changed into one the dictionary cannot hold",
       changed("ESTABLISHMENTA", "ESTABLISHMENT@"),
       "a word is not in capitals of the dictionary alphabet",
       "antidisestablishmentarianizm",
       {"antidisestablishmentarianism"}},
      {"a word twice in the sounds-like order",
       repeated,
       "its sounds-like order is out of order",
       "pariss",
       {"paris", "pairs"}},
      // PHYSICS, the only word that sounds like the input, made PHYSICZ.
      {"a word changed into another",
       changed("PHYSICS", "PHYSICZ"),
       nullptr,
       "fisiks",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    env_.SetContents("VORNE.SUG", c.Bytes);
    Status used;
    EXPECT_EQ(Suggest(c.Word, &used), c.Suggestions);
    if (c.Why == nullptr) {
      EXPECT_TRUE(used.ok()) << used.ToString();
    } else {
      EXPECT_TRUE(used.IsCorruption()) << used.ToString();
      EXPECT_EQ(used.message(), "VORNE.SUG: " + std::string(c.Why));
    }
  }
}

// Tries no sound dictionary has: every list the child of every node (paths
// without end), and a root list that never ends. The walk of the
// suggestions ends on them, with nothing to suggest: through ReadNode
// (SuggestWords) and on the main dictionary's bytes (a Suggester).
TEST(SuggestTest, DamagedMainDictionariesEndInBoundedTime) {
  for (const auto& [name, image] : testing::EndlessTries()) {
    SCOPED_TRACE(name);
    MemEnv env;
    env.SetContents("VORNE.DCT", image);
    UpcaseTable upcase{};
    InitUpcaseTable(&upcase);
    DictionaryLibrary lib;
    InitDictionaryLibrary(&lib, &env, &upcase, nullptr);
    ASSERT_TRUE(OpenDictionary(&lib, "VORNE.DCT", true));
    EXPECT_EQ(SuggestWords(&lib, "abcdefghij"), std::vector<std::string>{});
    EXPECT_EQ(SuggestWords(&lib, "qz"), std::vector<std::string>{});
    CloseAllDictionaries(&lib);
  }
}

TEST_F(SuggesterTest, DamagedMainDictionariesEndInBoundedTime) {
  for (const auto& [name, image] : testing::EndlessTries()) {
    SCOPED_TRACE(name);
    env_.SetContents("VORNE.DCT", image);
    Status used;
    EXPECT_EQ(Suggest("abcdefghij", &used), std::vector<std::string>{});
    EXPECT_EQ(Suggest("qz", &used), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace lxv
