// The suggestion walk, the sounds-like candidates, and the ranking of what
// they find.
#include "lxvdict/suggest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdlib>

#include "lxvdict/sounds_like.h"

namespace lxv {
namespace {

constexpr int kMaxWord = kMaxUserWordLength;
}
long g_visits = 0;
namespace {
constexpr int kLimit = 2;              // edits the walk looks within
constexpr int kBand = 2 * kLimit + 1;  // cells of a row the walk keeps
constexpr uint8_t kFar = kLimit + 1;
// Words one search keeps: far more than a sound dictionary holds within two
// edits of any word, and a bound on memory for a damaged one.
constexpr size_t kMaxCandidates = size_t{1} << 16;
// Words that sound alike taken from the suggestion file: a key shared by
// more (a short one) says little about which of them was meant.
constexpr uint32_t kMaxSoundsAlike = 400;
// The suggestion file is read only this far.
constexpr uint64_t kMaxSuggestionFile = uint64_t{256} << 20;
constexpr uint64_t kMaxMainFile = uint64_t{64} << 20;

struct Candidate {
  std::string Word;  // upper case, code page 437
  int Edits = kFar;  // within the walk's limit, or kFar: sounds alike only
  int Score = 0;
  size_t Order = 0;
  int64_t Entry = -1;  // its word in the suggestion file
};

// Nodes of a main dictionary read straight from its bytes.
struct ImageNodes {
  const uint8_t* Bytes;
  size_t Size;
  bool Read(int64_t index, TrieNode* node) const {
    const uint64_t at = kNodeBase + static_cast<uint64_t>(kNodeSize) * index;
    if (index < 1 || at + kNodeSize > Size) return false;
    *node = DecodeNode(Bytes + at);
    return true;
  }
  bool IsMain() const { return true; }
};

// Nodes of any open dictionary, through ReadNode.
struct LibraryNodes {
  DictionaryLibrary* Lib;
  Dictionary* Dict;
  bool Main;
  bool Read(int64_t index, TrieNode* node) const {
    return ReadNode(Lib, Dict, index, node);
  }
  bool IsMain() const { return Main; }
};

// Walks one trie depth-first. rows_[i] holds the edit distances (optimal
// string alignment) between the path's first i letters and the starts of
// the word of lengths i - 2 to i + 2, the only ones within two edits;
// kFar stands for anything more. A branch is left when every cell of its
// row is kFar.
template <class Nodes>
class TrieWalk {
 public:
  TrieWalk(const Nodes& nodes, const CharCode* word, int length,
           int64_t* budget, std::vector<Candidate>* found)
      : nodes_(nodes),
        word_(word),
        length_(length),
        budget_(budget),
        found_(found) {
    for (int k = 0; k < kBand; ++k) {
      const int j = k - kLimit;
      rows_[0][k] = j < 0 || j > length_ ? kFar : static_cast<uint8_t>(j);
    }
  }

  void Walk(int64_t list, int depth) {
    // As lookup, a sibling list ends where no sound file's would.
    for (int64_t n = list; n < list + kMaxListNodes; ++n) {
      if (--*budget_ < 0) return;
      ++g_visits;
      TrieNode node;
      if (!nodes_.Read(n, &node)) return;
      const CharCode c = node.Code();
      path_[depth] = c;
      const int i = depth + 1;
      const uint8_t* prev = rows_[depth];
      uint8_t* row = rows_[i];
      uint8_t best = kFar;
      for (int k = 0; k < kBand; ++k) {
        const int j = i - kLimit + k;
        uint8_t v = kFar;
        if (j == 0) {
          v = static_cast<uint8_t>(std::min(i, int{kFar}));
        } else if (j > 0 && j <= length_) {
          v = static_cast<uint8_t>(prev[k] + (c != word_[j - 1]));
          if (k + 1 < kBand) v = std::min<uint8_t>(v, prev[k + 1] + 1);
          if (k > 0) v = std::min<uint8_t>(v, row[k - 1] + 1);
          if (i >= 2 && j >= 2 && c == word_[j - 2] &&
              path_[depth - 1] == word_[j - 1]) {
            v = std::min<uint8_t>(v, rows_[i - 2][k] + 1);
          }
          v = std::min(v, kFar);
        }
        row[k] = v;
        best = std::min(best, v);
      }
      // Two edits are looked for below a first letter that is the word's
      // first or second (a swap, or a letter added before it); below any
      // other, one: people seldom get the first letter wrong, and a walk
      // within two edits of every start costs ten times as much.
      if (depth == 0) {
        limit_ = c == word_[0] || (length_ > 1 && c == word_[1]) ? kLimit : 1;
      }
      const int end = length_ - i + kLimit;  // the cell of the whole word
      if (node.IsEndOfWord() && i >= 2 && end >= 0 && end < kBand &&
          row[end] <= limit_ && found_->size() < kMaxCandidates) {
        Candidate candidate;
        candidate.Word.resize(i);
        for (int k = 0; k < i; ++k) {
          candidate.Word[k] = static_cast<char>(CodeAlphabet(path_[k]));
        }
        candidate.Edits = row[end];
        found_->push_back(std::move(candidate));
      }
      // In a user dictionary 65000 marks a free slot, never a child list.
      const bool has_child = node.Child != 0 &&
                             (nodes_.IsMain() || node.Child != kFreeNodeMark);
      if (has_child && best <= limit_ && i < kMaxWord) Walk(node.Child, i);
      if (node.IsLastSibling() || *budget_ < 0) return;
    }
  }

 private:
  const Nodes& nodes_;
  const CharCode* word_;
  int length_;
  int64_t* budget_;
  std::vector<Candidate>* found_;
  int limit_ = kLimit;  // below the path's first letter
  uint8_t rows_[kMaxWord + 1][kBand];
  CharCode path_[kMaxWord];
};

template <class Nodes>
void WalkTrie(const Nodes& nodes, const CharCode* codes, int length,
              int64_t budget, std::vector<Candidate>* found) {
  TrieWalk<Nodes> walk(nodes, codes, length, &budget, found);
  walk.Walk(1, 0);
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

struct Suggester::State {
  DictionaryLibrary* Lib;
  std::string MainPath;
  std::string MainBytes;  // empty: the main dictionary is read by ReadNode
  SuggestionIndex Index;
  std::array<uint8_t, 256> Lower{};

  // How the input is written, for showing words the list has no capital
  // for.
  struct Pattern {
    bool AllUpper = false;
    bool Capital = false;  // a capital first
    bool AnyUpper = false;
  };
  Pattern PatternOf(std::string_view word) const {
    Pattern p;
    p.AllUpper = true;
    for (char ch : word) {
      const uint8_t c = static_cast<uint8_t>(ch);
      const bool upper = (*Lib->upcase)[c] == c && Lower[c] != c;
      const bool lower = (*Lib->upcase)[c] != c;
      if (upper) p.AnyUpper = true;
      if (lower) p.AllUpper = false;
    }
    const uint8_t first = static_cast<uint8_t>(word[0]);
    p.Capital = (*Lib->upcase)[first] == first && Lower[first] != first;
    return p;
  }

  // Every candidate for the upper-case word, once each, with its entry in
  // the suggestion file.
  std::vector<Candidate> Collect(std::string_view upper, const CharCode* codes,
                                 const SuggestOptions& options) {
    std::vector<Candidate> found;
    const int length = static_cast<int>(upper.size());
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(Lib, k)) != nullptr; ++k) {
      const DictionaryInfo info = InspectDictionary(d);
      if (info.IsCached && !MainBytes.empty() && info.Path == MainPath) {
        const ImageNodes nodes{
            reinterpret_cast<const uint8_t*>(MainBytes.data()),
            MainBytes.size()};
        WalkTrie(nodes, codes, length, options.NodeBudget, &found);
      } else {
        const LibraryNodes nodes{Lib, d, info.IsCached};
        WalkTrie(nodes, codes, length, options.NodeBudget, &found);
      }
    }
    if (!Index.empty() && getenv("LXV_BRUTE")) {
      const std::string key = SoundsLikeKey(upper);
      const int lim = atoi(getenv("LXV_BRUTE"));
      for (uint32_t e = 0; e < Index.size(); ++e) {
        std::string_view k2 = Index.SoundsKey(e);
        if (std::abs((int)k2.size() - (int)key.size()) > lim) continue;
        TypingCosts t; t.Missing = 100; t.Double = 100; t.Swap = 100; t.FirstLetter = 0;
        if (TypingDistance(key, k2, t) <= lim * 100) {
          Candidate c; c.Entry = e; c.Word = std::string(Index.Key(e)); found.push_back(c);
        }
      }
    }
    if (!Index.empty()) {
      uint32_t begin, end;
      Index.SoundsRange(SoundsLikeKey(upper), &begin, &end);
      if (end - begin <= kMaxSoundsAlike) {
        for (uint32_t p = begin; p < end; ++p) {
          Candidate c;
          c.Entry = Index.SoundsWord(p);
          c.Word = std::string(Index.Key(static_cast<uint32_t>(c.Entry)));
          found.push_back(std::move(c));
        }
      }
    }
    // Once each, the fewest edits kept; trie order is the order found.
    for (size_t i = 0; i < found.size(); ++i) found[i].Order = i;
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) {
                if (a.Word != b.Word) return a.Word < b.Word;
                return a.Edits < b.Edits;
              });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const Candidate& a, const Candidate& b) {
                              return a.Word == b.Word;
                            }),
                found.end());
    return found;
  }

  void Rank(std::string_view upper, std::vector<Candidate>* found,
            const SuggestOptions& options) {
    if (options.Ranking == SuggestRanking::kEdits) {
      std::sort(found->begin(), found->end(),
                [](const Candidate& a, const Candidate& b) {
                  if (a.Edits != b.Edits) return a.Edits < b.Edits;
                  return a.Order < b.Order;
                });
      return;
    }
    const RankWeights& w = options.Weights;
    const std::string key = Index.empty() ? "" : SoundsLikeKey(upper);
    for (Candidate& c : *found) {
      c.Score = TypingDistance(upper, c.Word, w.Typing);
      if (Index.empty()) continue;
      if (c.Entry < 0) c.Entry = Index.Find(c.Word);
      if (c.Entry < 0) continue;
      const uint32_t e = static_cast<uint32_t>(c.Entry);
      if (Index.SoundsKey(e) == key) c.Score -= w.SoundsAlike;
      c.Score -= w.PerFrequencyStep * Index.Frequency(e);
    }
    std::sort(found->begin(), found->end(),
              [](const Candidate& a, const Candidate& b) {
                if (a.Score != b.Score) return a.Score < b.Score;
                if (a.Edits != b.Edits) return a.Edits < b.Edits;
                return a.Order < b.Order;
              });
  }

  // The candidate as it is shown: the word list's form where it has a
  // capital and no lower-case form, else in the input's case pattern.
  std::string Shown(const Candidate& c, const Pattern& p) const {
    if (c.Entry >= 0) {
      const uint32_t e = static_cast<uint32_t>(c.Entry);
      if (Index.FormCount(e) > 0 && !Index.HasLowerCase(e) && !p.AllUpper) {
        return std::string(Index.Form(e, 0));
      }
    }
    std::string shown = c.Word;
    if (p.AllUpper) return shown;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i == 0 && p.Capital) continue;
      shown[i] = static_cast<char>(Lower[static_cast<uint8_t>(shown[i])]);
    }
    return shown;
  }

  std::vector<std::string> Suggest(std::string_view word,
                                   const SuggestOptions& options) {
    std::vector<std::string> result;
    if (word.size() < 2 || word.size() > static_cast<size_t>(kMaxWord)) {
      return result;
    }
    std::string upper(word);
    CharCode codes[kMaxWord];
    for (size_t i = 0; i < upper.size(); ++i) {
      const uint8_t c = (*Lib->upcase)[static_cast<uint8_t>(upper[i])];
      if (c >= '0' && c <= '9') return result;
      upper[i] = static_cast<char>(c);
      codes[i] = Lib->Codes[c];
    }
    const int length = static_cast<int>(upper.size());
    // Lookup knows a word with "'S" appended when it knows the word, and
    // dictionaries hold few such forms: a possessive gets the suggestions
    // of its stem, each with the input's own ending.
    if (length >= 4 && upper[length - 2] == '\'' && upper[length - 1] == 'S') {
      std::vector<std::string> stems =
          Suggest(word.substr(0, word.size() - 2), options);
      if (!stems.empty()) {
        for (std::string& stem : stems) {
          stem.append(word.substr(word.size() - 2));
        }
        return stems;
      }
    }
    std::vector<Candidate> found = Collect(upper, codes, options);
    Rank(upper, &found, options);
    const Pattern p = PatternOf(word);
    for (const Candidate& c : found) {
      if (static_cast<int>(result.size()) >= options.MaxCount) break;
      std::string shown = Shown(c, p);
      if (std::find(result.begin(), result.end(), shown) == result.end()) {
        result.push_back(std::move(shown));
      }
    }
    return result;
  }
};

Suggester::Suggester(DictionaryLibrary* lib) : state_(new State) {
  state_->Lib = lib;
  state_->Lower = LowerTable(*lib->upcase);
}

Suggester::~Suggester() = default;

Status Suggester::UseMainDictionary(const std::string& main_path) {
  State& s = *state_;
  s.MainPath = main_path;
  s.MainBytes.clear();
  s.Index = SuggestionIndex();
  Status st = ReadWholeFile(s.Lib->env, main_path, kMaxMainFile, &s.MainBytes);
  if (!st.ok()) {
    s.MainBytes.clear();
    return st;
  }
  const std::string path = SuggestionFilePath(main_path);
  std::string bytes;
  st = ReadWholeFile(s.Lib->env, path, kMaxSuggestionFile, &bytes);
  if (st.IsNotFound()) return Status::OK();
  if (!st.ok()) return Status::IOError(path + ": " + st.ToString());
  st = s.Index.Load(std::move(bytes), s.MainBytes);
  if (!st.ok()) return Status::Corruption(path + ": " + st.message());
  return Status::OK();
}

std::vector<std::string> Suggester::Suggest(std::string_view word,
                                            const SuggestOptions& options) {
  return state_->Suggest(word, options);
}

bool Suggester::IsNameInLowerCase(std::string_view word) {
  (void)word;
  return false;
}

std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options) {
  Suggester suggester(lib);
  return suggester.Suggest(word, options);
}

}  // namespace lxv
