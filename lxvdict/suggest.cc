// The suggestion walk, the sounds-like candidates, and the ranking of what
// they find.
#include "lxvdict/suggest.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "lxvdict/sounds_like.h"

namespace lxv {
namespace {

constexpr int kMaxWord = kMaxUserWordLength;
constexpr int kLimit = 2;              // edits the walk looks within
constexpr int kBand = 2 * kLimit + 1;  // cells of a row the walk keeps
constexpr uint8_t kFar = kLimit + 1;
// Words one search keeps: far more than a sound dictionary holds within two
// edits of any word, and a bound on memory for a damaged one.
constexpr size_t kMaxCandidates = size_t{1} << 16;
// Words that sound alike taken from the suggestion file: a key shared by
// more (a short one) says little about which of them was meant.
constexpr uint32_t kMaxSoundsAlike = 100;
// Words that sound alike but differ in length by more than this many
// letters are not ranked: they never came near the top.
constexpr int kLengthApart = 3;
// The suggestion file is read only this far.
constexpr uint64_t kMaxSuggestionFile = uint64_t{256} << 20;
constexpr uint64_t kMaxMainFile = uint64_t{64} << 20;

struct Candidate {
  std::string Word;  // upper case, code page 437
  int Edits = kFar;  // within the walk's limit, or kFar: sounds alike only
  int Sounds = kFar;  // edits between its sounds-like key and the input's
  int Score = 0;
  size_t Order = 0;
  int64_t Entry = -1;  // its word in the suggestion file
};

// The letters from a list to the ends of the words below it: for the list
// that starts at each node, the fewest and the most.
struct ListLengths {
  std::vector<uint8_t> Fewest, Most;
};

// Nodes of a main dictionary read straight from its bytes, with the
// lengths of its lists.
struct ImageNodes {
  const uint8_t* Bytes;
  size_t Size;
  const ListLengths* Lengths;
  bool Read(int64_t index, TrieNode* node) const {
    const uint64_t at = kNodeBase + static_cast<uint64_t>(kNodeSize) * index;
    if (index < 1 || at + kNodeSize > Size) return false;
    *node = DecodeNode(Bytes + at);
    return true;
  }
  bool IsMain() const { return true; }
  void LengthsBelow(int64_t list, int* fewest, int* most) const {
    if (list >= 0 && static_cast<size_t>(list) < Lengths->Fewest.size()) {
      *fewest = Lengths->Fewest[list];
      *most = Lengths->Most[list];
    }
  }
};

// Works out ListLengths for every node of a trie image. A list that a
// damaged image cannot end (a cycle, a list past the file) gets the widest
// range, so that nothing is left out because of it.
class LengthFinder {
 public:
  LengthFinder(const ImageNodes& nodes, ListLengths* out)
      : nodes_(nodes), out_(out) {
    const int64_t count =
        nodes.Size > kNodeBase
            ? static_cast<int64_t>((nodes.Size - kNodeBase) / kNodeSize)
            : 0;
    out_->Fewest.assign(static_cast<size_t>(count) + 1, 0);
    out_->Most.assign(static_cast<size_t>(count) + 1, kMaxWord);
    state_.assign(static_cast<size_t>(count) + 1, 0);
  }

  // The lengths of the list starting at node n (its nodes from n to the
  // list's end).
  void Find(int64_t n, int depth) {
    if (n < 1 || static_cast<size_t>(n) >= state_.size()) return;
    if (state_[n] != 0) return;  // done, or being worked out (a cycle)
    state_[n] = 1;
    TrieNode node;
    int fewest = kMaxWord, most = 0;
    bool sound = depth < kMaxWord && nodes_.Read(n, &node);
    if (sound) {
      int below_fewest = kMaxWord, below_most = 0;
      if (node.IsEndOfWord()) below_fewest = 1, below_most = 1;
      if (node.Child != 0) {
        Find(node.Child, depth + 1);
        if (state_[node.Child] != 2) sound = false;
        below_fewest = std::min(below_fewest, 1 + out_->Fewest[node.Child]);
        below_most = std::max(below_most, 1 + out_->Most[node.Child]);
      }
      fewest = below_fewest;
      most = below_most;
      if (!node.IsLastSibling()) {
        Find(n + 1, depth);
        if (static_cast<size_t>(n + 1) >= state_.size() ||
            state_[n + 1] != 2) {
          sound = false;
        } else {
          fewest = std::min(fewest, int{out_->Fewest[n + 1]});
          most = std::max(most, int{out_->Most[n + 1]});
        }
      }
    }
    if (sound && fewest <= most && most <= kMaxWord) {
      out_->Fewest[n] = static_cast<uint8_t>(fewest);
      out_->Most[n] = static_cast<uint8_t>(most);
      state_[n] = 2;
    } else {
      state_[n] = 3;  // keeps the widest range
    }
  }

 private:
  const ImageNodes& nodes_;
  ListLengths* out_;
  std::vector<uint8_t> state_;  // 0 new, 1 in work, 2 found, 3 unknown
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
  void LengthsBelow(int64_t, int*, int*) const {}
};

// Walks one trie depth-first. rows_[i] holds the edit distances (optimal
// string alignment) between the path's first i letters and the starts of
// the word of lengths i - 2 to i + 2, the only ones within two edits;
// kFar stands for anything more. A branch is left when every cell of its
// row is kFar.
template <class Nodes>
class TrieWalk {
 public:
  TrieWalk(const Nodes& nodes, const CharCode* word, int length, int limit,
           bool first_letter_rule, int64_t* budget,
           std::vector<Candidate>* found)
      : nodes_(nodes),
        word_(word),
        length_(length),
        budget_(budget),
        found_(found),
        limit_(limit),
        first_letter_rule_(first_letter_rule),
        full_limit_(limit) {
    // Each row has a kFar cell on either side of its band.
    std::memset(rows_, kFar, sizeof rows_);
    for (int k = 0; k < kBand; ++k) {
      const int j = k - kLimit;
      if (j >= 0 && j <= length_) rows_[0][k + 1] = static_cast<uint8_t>(j);
    }
    for (int j = 0; j < length_; ++j) at_[word_[j] & 63] |= uint32_t{1} << j;
  }

  void Walk(int64_t list, int depth) {
    const int i = depth + 1;
    // The cells of row i that stand for a start of the word (j from 0 to
    // length_): k from first to last.
    const int first = std::max(0, kLimit - i);
    const int last = std::min(kBand - 1, length_ - i + kLimit);
    const uint8_t* prev = rows_[depth];
    uint8_t* row = rows_[i];
    const uint32_t before = depth >= 1 ? at_[path_[depth - 1]] : 0;
    // As lookup, a sibling list ends where no sound file's would.
    for (int64_t n = list; n < list + kMaxListNodes; ++n) {
      if (--*budget_ < 0) return;
      TrieNode node;
      if (!nodes_.Read(n, &node)) return;
      const CharCode c = node.Code();
      path_[depth] = c;
      const uint32_t here = at_[c];
      uint8_t best = kFar;
      for (int k = first; k <= last; ++k) {
        const int j = i - kLimit + k;
        uint8_t v;
        if (j == 0) {
          v = static_cast<uint8_t>(std::min(i, int{kFar}));
        } else {
          // The path's letter against the word's letter j: replaced or
          // kept; the path's letter added; the word's letter left out.
          v = static_cast<uint8_t>(prev[k + 1] + (((here >> (j - 1)) & 1) ^ 1));
          v = std::min<uint8_t>(v, prev[k + 2] + 1);
          v = std::min<uint8_t>(v, row[k] + 1);
          // The last two letters swapped.
          if (j >= 2 && ((here >> (j - 2)) & (before >> (j - 1)) & 1) != 0) {
            v = std::min<uint8_t>(v, rows_[i - 2][k + 1] + 1);
          }
          v = std::min(v, kFar);
        }
        row[k + 1] = v;
        best = std::min(best, v);
      }
      // Two edits are looked for below a first letter that is the word's
      // first or second (a swap, or a letter added before it); below any
      // other, one: people seldom get the first letter wrong, and a walk
      // within two edits of every start costs ten times as much.
      if (depth == 0 && first_letter_rule_) {
        limit_ = c == word_[0] || (length_ > 1 && c == word_[1]) ? full_limit_
                                                                  : full_limit_ - 1;
      }
      const int end = length_ - i + kLimit + 1;  // the cell of the whole word
      if (node.IsEndOfWord() && i >= 2 && end >= 1 && end <= kBand &&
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
      // Nor are two edits looked for within the first three letters.
      const int go_on = i <= 3 ? std::min(limit_, 1) : limit_;
      if (has_child && best <= go_on && i < kMaxWord &&
          Reaches(row, first, last, i, node.Child)) {
        Walk(node.Child, i);
      }
      if (node.IsLastSibling() || *budget_ < 0) return;
    }
  }

 private:
  // Whether a word below the list can lie within the limit: a cell of the
  // row that has come within it, plus the letters the rest of the word
  // and the words below differ by in length.
  bool Reaches(const uint8_t* row, int first, int last, int i,
               int64_t list) const {
    int fewest = 0, most = kMaxWord;
    nodes_.LengthsBelow(list, &fewest, &most);
    for (int k = first; k <= last; ++k) {
      const int rest = length_ - (i - kLimit + k);
      const int gap = rest < fewest ? fewest - rest
                      : rest > most ? rest - most
                                    : 0;
      if (row[k + 1] + gap <= limit_) return true;
    }
    return false;
  }

  const Nodes& nodes_;
  const CharCode* word_;
  int length_;
  int64_t* budget_;
  std::vector<Candidate>* found_;
  int limit_;  // below the path's first letter
  bool first_letter_rule_;
  const int full_limit_;  // below a first letter the rule takes
  uint8_t rows_[kMaxWord + 1][kBand + 2];
  CharCode path_[kMaxWord];
  uint32_t at_[64] = {};  // the word's positions of each code, bit j for j
};

// The words of a trie within two edits of the word (one below a first
// letter that is not among its first two), or, without first_letter_rule,
// within limit edits.
template <class Nodes>
void WalkTrie(const Nodes& nodes, const CharCode* codes, int length,
              int64_t budget, std::vector<Candidate>* found,
              bool first_letter_rule = true, int limit = kLimit) {
  TrieWalk<Nodes> walk(nodes, codes, length, limit, first_letter_rule, &budget,
                       found);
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
  ListLengths MainLengths;
  SuggestionIndex Index;
  ListLengths KeyLengths;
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
            MainBytes.size(), &MainLengths};
        WalkTrie(nodes, codes, length, options.NodeBudget, &found);
      } else {
        const LibraryNodes nodes{Lib, d, info.IsCached};
        WalkTrie(nodes, codes, length, options.NodeBudget, &found);
      }
    }
    // Each word once: by its entry in the suggestion file where it has
    // one, else by its letters; the fewest edits and the nearest key kept.
    if (!Index.empty()) {
      for (Candidate& c : found) c.Entry = Index.Find(c.Word);
      SoundsAlike(upper, options, &found);
    }
    for (size_t i = 0; i < found.size(); ++i) found[i].Order = i;
    auto same = [](const Candidate& a, const Candidate& b) {
      return a.Entry == b.Entry && (a.Entry >= 0 || a.Word == b.Word);
    };
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) {
                if (a.Entry != b.Entry) return a.Entry < b.Entry;
                return a.Entry < 0 && a.Word < b.Word;
              });
    std::vector<Candidate> once;
    once.reserve(found.size());
    for (Candidate& c : found) {
      if (!once.empty() && same(once.back(), c)) {
        Candidate& kept = once.back();
        kept.Edits = std::min(kept.Edits, c.Edits);
        kept.Sounds = std::min(kept.Sounds, c.Sounds);
        kept.Order = std::min(kept.Order, c.Order);
      } else {
        once.push_back(std::move(c));
      }
    }
    // In the order found: the walk's first, which are the likeliest.
    std::sort(once.begin(), once.end(),
              [](const Candidate& a, const Candidate& b) {
                return a.Order < b.Order;
              });
    return once;
  }

  // The letters of a candidate, upper case.
  std::string_view Letters(const Candidate& c) const {
    return c.Entry >= 0 ? Index.Key(static_cast<uint32_t>(c.Entry))
                        : std::string_view(c.Word);
  }

  // The words of the suggestion file whose sounds-like key is the input's
  // or one edit from it (the keys found by a walk of the KeyTrie), of about
  // the input's length.
  void SoundsAlike(std::string_view upper, const SuggestOptions& options,
                   std::vector<Candidate>* found) {
    std::string key = SoundsLikeKey(upper);
    if (key.size() > static_cast<size_t>(kMaxWord)) key.resize(kMaxWord);
    std::vector<Candidate> keys;
    const std::string_view trie = Index.KeyTrie();
    if (key.size() >= 2 && !trie.empty()) {
      CharCode codes[kMaxWord];
      for (size_t i = 0; i < key.size(); ++i) {
        codes[i] = Lib->Codes[static_cast<uint8_t>(key[i])];
      }
      const ImageNodes nodes{reinterpret_cast<const uint8_t*>(trie.data()),
                             trie.size(), &KeyLengths};
      WalkTrie(nodes, codes, static_cast<int>(key.size()), options.NodeBudget,
               &keys, /*first_letter_rule=*/true, /*limit=*/1);
    } else {
      Candidate same;
      same.Word = key;
      same.Edits = 0;
      keys.push_back(same);
    }
    // The nearest keys first, and no more words than can be ranked at
    // little cost.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Candidate& a, const Candidate& b) {
                       return a.Edits < b.Edits;
                     });
    uint32_t taken = 0;
    for (const Candidate& k : keys) {
      uint32_t begin, end;
      Index.SoundsRange(k.Word, &begin, &end);
      if (end - begin > kMaxSoundsAlike - taken) continue;
      taken += end - begin;
      for (uint32_t p = begin; p < end; ++p) {
        Candidate c;
        c.Entry = Index.SoundsWord(p);
        const int length =
            static_cast<int>(Index.Key(static_cast<uint32_t>(c.Entry)).size());
        if (std::abs(length - static_cast<int>(upper.size())) > kLengthApart) {
          continue;
        }
        c.Sounds = k.Edits;
        found->push_back(std::move(c));
      }
    }
  }

  void Rank(std::string_view upper, std::vector<Candidate>* found,
            const SuggestOptions& options) {
    if (options.Ranking == SuggestRanking::kEdits) {
      std::stable_sort(found->begin(), found->end(),
                       [](const Candidate& a, const Candidate& b) {
                         return a.Edits < b.Edits;
                       });
      return;
    }
    const RankWeights& w = options.Weights;
    const std::string key = Index.empty() ? "" : SoundsLikeKey(upper);
    // The scores of the best MaxCount so far (a max-heap): a candidate
    // that cannot beat the worst of them is not measured to the end.
    std::vector<int> best;
    const size_t keep = static_cast<size_t>(std::max(1, options.MaxCount));
    for (Candidate& c : *found) {
      int bonus = 0;
      if (c.Entry >= 0) {
        const uint32_t e = static_cast<uint32_t>(c.Entry);
        if (c.Sounds > 0 && Index.SoundsKey(e) == key) c.Sounds = 0;
        if (c.Sounds == 0) bonus += w.SoundsAlike;
        if (c.Sounds == 1) bonus += w.SoundsNear;
        bonus += w.PerFrequencyStep * Index.Frequency(e);
      }
      const int give_up = best.size() < keep ? kNoLimit : best.front() + bonus;
      c.Score = TypingDistance(upper, Letters(c), w.Typing, give_up) - bonus;
      if (best.size() < keep) {
        best.push_back(c.Score);
        std::push_heap(best.begin(), best.end());
      } else if (c.Score < best.front()) {
        std::pop_heap(best.begin(), best.end());
        best.back() = c.Score;
        std::push_heap(best.begin(), best.end());
      }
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
    std::string shown(Letters(c));
    if (p.AllUpper) return shown;
    for (size_t i = 0; i < shown.size(); ++i) {
      if (i == 0 && p.Capital) continue;
      shown[i] = static_cast<char>(Lower[static_cast<uint8_t>(shown[i])]);
    }
    return shown;
  }

  bool IsNameInLowerCase(std::string_view word) const {
    if (Index.empty() || word.size() < 2 ||
        word.size() > static_cast<size_t>(kMaxWord) || PatternOf(word).AnyUpper) {
      return false;
    }
    std::string upper = UpcaseString(*Lib->upcase, word);
    int64_t e = Index.Find(upper);
    // A possessive of a name ("paris's") is the name's.
    if (e < 0 && upper.size() >= 4 && upper.compare(upper.size() - 2, 2, "'S") == 0) {
      upper.resize(upper.size() - 2);
      e = Index.Find(upper);
    }
    if (e < 0) return false;
    const uint32_t entry = static_cast<uint32_t>(e);
    if (Index.FormCount(entry) == 0 || Index.HasLowerCase(entry)) return false;
    return !HeldByUserDictionary(upper);
  }

  // Whether a user dictionary holds the upper-case word as it stands.
  bool HeldByUserDictionary(std::string_view upper) const {
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(Lib, k)) != nullptr; ++k) {
      if (InspectDictionary(d).IsCached) continue;
      int64_t list = 1;
      for (size_t i = 0; i < upper.size() && list != 0; ++i) {
        const CharCode code = Lib->Codes[static_cast<uint8_t>(upper[i])];
        TrieNode node;
        bool found = false;
        for (int64_t n = list; n < list + kMaxListNodes; ++n) {
          if (!ReadNode(Lib, d, n, &node)) break;
          if (node.Code() == code) {
            found = true;
            break;
          }
          if (node.IsLastSibling()) break;
        }
        if (!found) break;
        if (i + 1 == upper.size()) {
          if (node.IsEndOfWord()) return true;
          break;
        }
        list = node.Child == kFreeNodeMark ? 0 : node.Child;
      }
    }
    return false;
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
  const ImageNodes main{reinterpret_cast<const uint8_t*>(s.MainBytes.data()),
                        s.MainBytes.size(), &s.MainLengths};
  LengthFinder(main, &s.MainLengths).Find(1, 0);
  const std::string path = SuggestionFilePath(main_path);
  std::string bytes;
  st = ReadWholeFile(s.Lib->env, path, kMaxSuggestionFile, &bytes);
  if (st.IsNotFound()) return Status::OK();
  if (!st.ok()) return Status::IOError(path + ": " + st.ToString());
  st = s.Index.Load(std::move(bytes), s.MainBytes);
  if (!st.ok()) return Status::Corruption(path + ": " + st.message());
  const std::string_view trie = s.Index.KeyTrie();
  const ImageNodes keys{reinterpret_cast<const uint8_t*>(trie.data()),
                        trie.size(), &s.KeyLengths};
  LengthFinder(keys, &s.KeyLengths).Find(1, 0);
  return Status::OK();
}

std::vector<std::string> Suggester::Suggest(std::string_view word,
                                            const SuggestOptions& options) {
  return state_->Suggest(word, options);
}

bool Suggester::IsNameInLowerCase(std::string_view word) {
  return state_->IsNameInLowerCase(word);
}

std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options) {
  Suggester suggester(lib);
  return suggester.Suggest(word, options);
}

}  // namespace lxv
