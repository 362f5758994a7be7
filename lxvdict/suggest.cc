// The suggestion walk and the ranking of what it finds.
#include "lxvdict/suggest.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace lxv {
namespace {

constexpr int kMaxWord = kMaxUserWordLength;
// Words one search keeps: far more than a sound dictionary holds within two
// edits of any word, and a bound on memory for a damaged one.
constexpr size_t kMaxCandidates = size_t{1} << 16;

struct Candidate {
  std::string Word;  // upper case, code page 437
  int Edits = 0;
  int Weighted = 0;
  int Kept = 0;  // letters of the start and the end shared with the input
  size_t Order = 0;
};

// Walks one trie depth-first. rows[k] holds the edit distances between the
// path's first k letters and each start of the word (optimal string
// alignment: insert, delete, replace, swap of neighbours); a branch is left
// when every entry of its row exceeds the limit.
class TrieWalk {
 public:
  TrieWalk(DictionaryLibrary* lib, Dictionary* d, bool is_main,
           const CharCode* word, int length, int limit, int64_t* budget,
           std::vector<Candidate>* found)
      : lib_(lib),
        d_(d),
        is_main_(is_main),
        word_(word),
        length_(length),
        limit_(limit),
        budget_(budget),
        found_(found) {
    for (int j = 0; j <= length_; ++j) rows_[0][j] = j;
  }

  void Walk(int64_t list, int depth) {
    // As lookup, a sibling list ends where no sound file's would.
    for (int64_t i = list; i < list + kMaxListNodes; ++i) {
      if (--*budget_ < 0) return;
      TrieNode node;
      if (!ReadNode(lib_, d_, i, &node)) return;
      const CharCode c = node.Code();
      path_[depth] = c;
      const int* prev = rows_[depth];
      int* row = rows_[depth + 1];
      row[0] = depth + 1;
      int best = row[0];
      for (int j = 1; j <= length_; ++j) {
        int v = std::min(prev[j], row[j - 1]) + 1;
        v = std::min(v, prev[j - 1] + (c != word_[j - 1]));
        if (depth >= 1 && j >= 2 && c == word_[j - 2] &&
            path_[depth - 1] == word_[j - 1]) {
          v = std::min(v, rows_[depth - 1][j - 2] + 1);
        }
        row[j] = v;
        best = std::min(best, v);
      }
      if (node.IsEndOfWord() && row[length_] <= limit_ && depth + 1 >= 2 &&
          found_->size() < kMaxCandidates) {
        Candidate candidate;
        candidate.Word.resize(depth + 1);
        for (int k = 0; k <= depth; ++k) {
          candidate.Word[k] = static_cast<char>(CodeAlphabet(path_[k]));
        }
        candidate.Edits = row[length_];
        found_->push_back(std::move(candidate));
      }
      // In a user dictionary 65000 marks a free slot, never a child list.
      const bool has_child =
          node.Child != 0 && (is_main_ || node.Child != kFreeNodeMark);
      if (has_child && best <= limit_ && depth + 1 < kMaxWord) {
        Walk(node.Child, depth + 1);
      }
      if (node.IsLastSibling() || *budget_ < 0) return;
    }
  }

 private:
  DictionaryLibrary* lib_;
  Dictionary* d_;
  bool is_main_;
  const CharCode* word_;
  int length_;
  int limit_;
  int64_t* budget_;
  std::vector<Candidate>* found_;
  int rows_[kMaxWord + 1][kMaxWord + 1];
  CharCode path_[kMaxWord];
};

// Every word of the open dictionaries within limit edits, once each.
std::vector<Candidate> Collect(DictionaryLibrary* lib, const CharCode* codes,
                               int length, int limit, int64_t budget) {
  std::vector<Candidate> found;
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(lib, k)) != nullptr; ++k) {
    int64_t left = budget;
    TrieWalk walk(lib, d, InspectDictionary(d).IsMain, codes, length, limit,
                  &left, &found);
    walk.Walk(1, 0);
  }
  std::set<std::string> seen;
  std::vector<Candidate> unique;
  for (Candidate& c : found) {
    if (seen.insert(c.Word).second) {
      c.Order = unique.size();
      unique.push_back(std::move(c));
    }
  }
  return unique;
}

// Costs of the weighted distance, in hundredths of an edit, chosen by
// measuring on real misspellings (bench/README.md): a letter the input
// lacks is the commonest slip, then a doubled or undoubled letter and a
// swap; telling vowels or keyboard neighbours apart made the ranking worse.
constexpr int kPlainEdit = 100;
constexpr int kMissingLetterCost = 60;
constexpr int kDoubleCost = 50;
constexpr int kSwapCost = 55;
constexpr int kFirstLetterExtra = 40;

// Counts the letters that the candidate keeps of the input's start and
// end.
int KeptLetters(std::string_view a, std::string_view b) {
  size_t front = 0;
  while (front < a.size() && front < b.size() && a[front] == b[front]) ++front;
  size_t back = 0;
  while (back < a.size() - front && back < b.size() - front &&
         a[a.size() - 1 - back] == b[b.size() - 1 - back]) {
    ++back;
  }
  return static_cast<int>(front + back);
}

// Lower case of a code page 437 byte: the inverse of the upper-case table.
std::array<uint8_t, 256> LowerTable(const UpcaseTable& upcase) {
  std::array<uint8_t, 256> lower;
  for (int i = 0; i < 256; ++i) lower[i] = static_cast<uint8_t>(i);
  for (int i = 255; i >= 0; --i) {
    const uint8_t up = upcase[i];
    if (up != i && lower[up] == up) lower[up] = static_cast<uint8_t>(i);
  }
  return lower;
}

}  // namespace

int WeightedDistance(std::string_view from, std::string_view to) {
  const int n = static_cast<int>(std::min<size_t>(from.size(), kMaxWord));
  const int m = static_cast<int>(std::min<size_t>(to.size(), kMaxWord));
  auto at = [](std::string_view s, int i) {
    return static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  };
  // An inserted or deleted letter that repeats its neighbour is a doubled
  // or undoubled letter.
  auto gap = [&](std::string_view s, int i, int len, int plain = kPlainEdit) {
    const uint8_t c = at(s, i);
    const bool doubled =
        (i > 0 && at(s, i - 1) == c) || (i + 1 < len && at(s, i + 1) == c);
    return (doubled ? kDoubleCost : plain) + (i == 0 ? kFirstLetterExtra : 0);
  };
  int dist[kMaxWord + 1][kMaxWord + 1];
  dist[0][0] = 0;
  for (int i = 1; i <= n; ++i)
    dist[i][0] = dist[i - 1][0] + gap(from, i - 1, n);
  for (int j = 1; j <= m; ++j)
    dist[0][j] = dist[0][j - 1] + gap(to, j - 1, m, kMissingLetterCost);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j) {
      int replace = at(from, i - 1) == at(to, j - 1) ? 0 : kPlainEdit;
      if (replace != 0 && (i == 1 || j == 1)) replace += kFirstLetterExtra;
      int v = dist[i - 1][j - 1] + replace;
      v = std::min(v, dist[i - 1][j] + gap(from, i - 1, n));
      v = std::min(v, dist[i][j - 1] + gap(to, j - 1, m, kMissingLetterCost));
      if (i >= 2 && j >= 2 && at(from, i - 1) == at(to, j - 2) &&
          at(from, i - 2) == at(to, j - 1)) {
        v = std::min(v, dist[i - 2][j - 2] + kSwapCost);
      }
      dist[i][j] = v;
    }
  }
  return dist[n][m];
}

std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options) {
  std::vector<std::string> result;
  if (word.size() < 2 || word.size() > static_cast<size_t>(kMaxWord)) {
    return result;
  }
  std::string upper(word);
  CharCode codes[kMaxWord];
  for (size_t i = 0; i < upper.size(); ++i) {
    const uint8_t c = (*lib->upcase)[static_cast<uint8_t>(upper[i])];
    if (c >= '0' && c <= '9') return result;
    upper[i] = static_cast<char>(c);
    codes[i] = lib->Codes[c];
  }
  const int length = static_cast<int>(upper.size());
  // Lookup knows a word with "'S" appended when it knows the word, and
  // dictionaries hold few such forms: a possessive gets the suggestions of
  // its stem, each with the input's own ending.
  if (length >= 4 && upper[length - 2] == '\'' && upper[length - 1] == 'S') {
    std::vector<std::string> stems =
        SuggestWords(lib, word.substr(0, word.size() - 2), options);
    if (!stems.empty()) {
      for (std::string& stem : stems) stem.append(word.substr(word.size() - 2));
      return stems;
    }
  }
  std::vector<Candidate> found =
      Collect(lib, codes, length, 1, options.NodeBudget);
  if (static_cast<int>(found.size()) < options.SecondEditBelow) {
    found = Collect(lib, codes, length, 2, options.NodeBudget);
  }
  for (Candidate& c : found) {
    c.Weighted = WeightedDistance(upper, c.Word);
    c.Kept = KeptLetters(upper, c.Word);
  }
  if (options.Ranking == SuggestRanking::kWeighted) {
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) {
                if (a.Weighted != b.Weighted) return a.Weighted < b.Weighted;
                if (a.Edits != b.Edits) return a.Edits < b.Edits;
                if (a.Kept != b.Kept) return a.Kept > b.Kept;
                return a.Order < b.Order;
              });
  } else {
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) {
                       return a.Edits < b.Edits;
                     });
  }

  // The case of the input: all capitals (two letters or more), a capital
  // first, or lower case.
  const std::array<uint8_t, 256> lower = LowerTable(*lib->upcase);
  bool all_upper = true;
  for (char ch : word) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (lower[c] != c) continue;
    if ((*lib->upcase)[c] != c) all_upper = false;
  }
  const uint8_t first = static_cast<uint8_t>(word[0]);
  const bool capital = (*lib->upcase)[first] == first && lower[first] != first;
  for (const Candidate& c : found) {
    if (static_cast<int>(result.size()) >= options.MaxCount) break;
    std::string shown = c.Word;
    if (!all_upper) {
      for (size_t i = 0; i < shown.size(); ++i) {
        if (i == 0 && capital) continue;
        shown[i] = static_cast<char>(lower[static_cast<uint8_t>(shown[i])]);
      }
    }
    result.push_back(std::move(shown));
  }
  return result;
}

}  // namespace lxv
