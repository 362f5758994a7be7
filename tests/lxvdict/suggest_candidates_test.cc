// The candidates of the suggestions against a brute-force reference: for
// every word of a small dictionary, seeded typos of one and two edits of
// each kind (a letter added, left out, replaced, two neighbours swapped),
// and for each typo the words the suggester offers, compared as a set with
// the words that a plain enumeration of edits written here reaches. The
// reference shares no code with the suggester: it tries every way of
// editing, letter by letter, with no table of distances.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/main_builder.h"
#include "lxvdict/suggest.h"
#include "platform/mem_env.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

// Whether b can be made from a with at most k edits, each one made at
// letters of a that no other edit touches: a letter left out, a letter
// added, a letter replaced, two neighbours swapped. Every way is tried.
bool Within(std::string_view a, std::string_view b, int k) {
  if (a.size() > b.size() + k || b.size() > a.size() + k) return false;
  if (a.empty() || b.empty()) return true;  // the rest added or left out
  if (a[0] == b[0] && Within(a.substr(1), b.substr(1), k)) return true;
  if (k == 0) return false;
  if (Within(a.substr(1), b, k - 1)) return true;            // left out
  if (Within(a, b.substr(1), k - 1)) return true;            // added
  if (Within(a.substr(1), b.substr(1), k - 1)) return true;  // replaced
  return a.size() >= 2 && b.size() >= 2 && a[0] == b[1] && a[1] == b[0] &&
         Within(a.substr(2), b.substr(2), k - 1);  // swapped
}

enum class Slip { kAdded, kLeftOut, kReplaced, kSwapped };

const char* SlipName(Slip slip) {
  switch (slip) {
    case Slip::kAdded:
      return "a letter added";
    case Slip::kLeftOut:
      return "a letter left out";
    case Slip::kReplaced:
      return "a letter replaced";
    case Slip::kSwapped:
      return "two neighbours swapped";
  }
  return "";
}

// The word with count slips of one kind at random places; empty where the
// word is too short for them.
std::string Misspell(std::string word, Slip slip, int count,
                     std::mt19937* rng) {
  auto below = [&](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(*rng);
  };
  auto letter = [&] { return static_cast<char>('a' + below(26)); };
  for (int done = 0; done < count; ++done) {
    switch (slip) {
      case Slip::kAdded:
        word.insert(word.begin() + below(word.size() + 1), letter());
        break;
      case Slip::kLeftOut:
        if (word.size() < 3) return "";
        word.erase(below(word.size()), 1);
        break;
      case Slip::kReplaced: {
        const size_t at = below(word.size());
        char c;
        do c = letter();
        while (c == word[at]);
        word[at] = c;
        break;
      }
      case Slip::kSwapped: {
        // Two different neighbours, apart from an earlier swap.
        std::vector<size_t> places;
        for (size_t i = 0; i + 1 < word.size(); ++i) {
          if (word[i] != word[i + 1]) places.push_back(i);
        }
        if (places.empty()) return "";
        const size_t at = places[below(places.size())];
        std::swap(word[at], word[at + 1]);
        break;
      }
    }
  }
  return word;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return s;
}

class SuggestCandidatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(LXV_SAMPLES_DIR "/main-words.txt");
    for (std::string w; std::getline(in, w);) {
      if (!w.empty()) words_.push_back(w);
    }
    ASSERT_GT(words_.size(), 400u);
    // Most words in the main dictionary, every seventh in a user
    // dictionary: the suggestions come from every open dictionary.
    std::vector<std::string> main_words, user_words;
    for (size_t i = 0; i < words_.size(); ++i) {
      (i % 7 == 3 ? user_words : main_words).push_back(Upper(words_[i]));
    }
    BuiltMainDictionary built;
    ASSERT_TRUE(BuildMainDictionary(main_words, kMaxMainNodes, &built).ok());
    env_.SetContents("VORNE.DCT", built.Bytes);
    InitUpcaseTable(&upcase_);
    InitDictionaryLibrary(&lib_, &env_, &upcase_, nullptr);
    ASSERT_TRUE(OpenDictionary(&lib_, "VORNE.DCT", true));
    ASSERT_TRUE(CreateUserDictionary(&lib_, "VORNE1.USR", 4000).ok());
    for (const std::string& w : user_words) {
      ASSERT_TRUE(AddUserWord(&lib_, w, "").Stored()) << w;
    }
    from_bytes_ = std::make_unique<Suggester>(&lib_);
    ASSERT_TRUE(from_bytes_->UseMainDictionary("VORNE.DCT").ok());
  }
  void TearDown() override { CloseAllDictionaries(&lib_); }

  // The words offered for typo: those of two letters or more within two
  // edits of it, one where their first letter is neither of the typo's
  // first two; and two edits are not looked for within a word's first
  // three letters: each start of the word up to three letters (short of
  // the whole word) lies within one edit of a start of the typo.
  std::set<std::string> Reached(const std::string& typo) const {
    std::set<std::string> reached;
    for (const std::string& w : words_) {
      if (w.size() < 2) continue;
      const bool first_kept =
          w[0] == typo[0] || (typo.size() > 1 && w[0] == typo[1]);
      const int limit = first_kept ? 2 : 1;
      if (!Within(typo, w, limit)) continue;
      bool starts_near = true;
      for (size_t i = 1; i <= 3 && i < w.size() && starts_near; ++i) {
        starts_near = false;
        for (size_t j = 0; j <= typo.size() && !starts_near; ++j) {
          starts_near = Within(typo.substr(0, j), w.substr(0, i), 1);
        }
      }
      if (starts_near) reached.insert(w);
    }
    return reached;
  }

  // What the suggester offers for typo, all of it: reading the main
  // dictionary's nodes through the library, or its bytes as read by a
  // Suggester told of the file (which has no suggestion file here).
  std::set<std::string> Offered(const std::string& typo, bool from_bytes) {
    SuggestOptions options;
    options.MaxCount = 1 << 20;
    const std::vector<std::string> offered =
        from_bytes ? from_bytes_->Suggest(typo, options)
                   : SuggestWords(&lib_, typo, options);
    return std::set<std::string>(offered.begin(), offered.end());
  }

  std::vector<std::string> words_;  // lower case, as in the list
  MemEnv env_;
  UpcaseTable upcase_{};
  DictionaryLibrary lib_;
  std::unique_ptr<Suggester> from_bytes_;
};

std::string Join(const std::set<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

TEST_F(SuggestCandidatesTest, EveryWordWithinReachOfATypoIsOfferedAndNoOther) {
  std::mt19937 rng(20260428);
  int typos = 0, failures = 0;
  for (const std::string& word : words_) {
    for (Slip slip :
         {Slip::kAdded, Slip::kLeftOut, Slip::kReplaced, Slip::kSwapped}) {
      for (int count : {1, 2}) {
        const std::string typo = Misspell(word, slip, count, &rng);
        if (typo.size() < 2) continue;
        ++typos;
        const std::set<std::string> expected = Reached(typo);
        for (bool from_bytes : {false, true}) {
          const std::set<std::string> offered = Offered(typo, from_bytes);
          if (offered == expected) continue;
          std::set<std::string> missing, extra;
          std::set_difference(expected.begin(), expected.end(), offered.begin(),
                              offered.end(),
                              std::inserter(missing, missing.end()));
          std::set_difference(offered.begin(), offered.end(), expected.begin(),
                              expected.end(),
                              std::inserter(extra, extra.end()));
          ADD_FAILURE() << "\"" << typo << "\" (" << word << ", " << count
                        << " times " << SlipName(slip) << "; main dictionary "
                        << (from_bytes ? "read whole" : "read node by node")
                        << "): missing {" << Join(missing)
                        << "}, not within reach {" << Join(extra) << "}";
          if (++failures >= 20) return;
        }
      }
    }
  }
  EXPECT_GT(typos, 3000);
}

}  // namespace
}  // namespace lxv
