// The candidates of the walks (suggest_walk.h) and of the suggestion file,
// their ranking, and the case they are shown in.
#include "lxvdict/suggest.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "lxvdict/sounds_like.h"
#include "lxvdict/suggest_walk.h"

namespace lxv {
namespace {

using suggest_walk::Candidate;
using suggest_walk::ImageNodes;
using suggest_walk::kFar;
using suggest_walk::kMaxWord;
using suggest_walk::LibraryNodes;
using suggest_walk::WalkTrie;

// Words that sound alike taken from the suggestion file: a key shared by
// more (a short one) says little about which of them was meant.
constexpr uint32_t kMaxSoundsAlike = 100;
// Words that sound alike but differ in length by more than this many
// letters are not ranked: they never came near the top.
constexpr int kLengthApart = 3;
// The suggestion file is read only this far.
constexpr uint64_t kMaxSuggestionFile = uint64_t{256} << 20;
constexpr uint64_t kMaxMainFile = uint64_t{64} << 20;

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
  // The library's opening of the main dictionary when MainBytes were read.
  uint64_t LoadedOpening = 0;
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

  // The opening of the main dictionary at MainPath in the library; 0 when
  // none is open.
  uint64_t MainOpening() const {
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(Lib, k)) != nullptr; ++k) {
      const DictionaryInfo info = InspectDictionary(d);
      if (info.IsMain && info.Path == MainPath) return info.Opening;
    }
    return 0;
  }

  Status Load(const std::string& main_path) {
    MainPath = main_path;
    MainBytes.clear();
    Index = SuggestionIndex();
    LoadedOpening = MainOpening();
    Status st = ReadWholeFile(Lib->env, main_path, kMaxMainFile, &MainBytes);
    if (!st.ok()) {
      MainBytes.clear();
      return st;
    }
    const std::string path = SuggestionFilePath(main_path);
    std::string bytes;
    st = ReadWholeFile(Lib->env, path, kMaxSuggestionFile, &bytes);
    if (st.IsNotFound()) return Status::OK();
    if (!st.ok()) return Status::IOError(path + ": " + st.ToString());
    st = Index.Load(std::move(bytes), MainBytes, *Lib->upcase);
    if (!st.ok()) return Status::Corruption(path + ": " + st.message());
    return Status::OK();
  }

  // The library opens its dictionaries again to store a word (and the main
  // dictionary may have been rebuilt meanwhile): what was read of the file
  // before is then read again, so that suggestions come from the file that
  // lookup uses. Where it can no longer be read, or the suggestion file
  // no longer fits, suggestions come from the library alone.
  void FollowLibrary() {
    if (MainPath.empty() || MainOpening() == LoadedOpening) return;
    Load(MainPath);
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
      if (info.IsMain && !MainBytes.empty() && info.Path == MainPath) {
        const ImageNodes nodes{
            reinterpret_cast<const uint8_t*>(MainBytes.data()),
            MainBytes.size()};
        WalkTrie(nodes, codes, length, options.NodeBudget, &found);
      } else {
        const LibraryNodes nodes{Lib, d, info.IsMain};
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
                             trie.size()};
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

  // Whether an open dictionary holds the word (upper case) as it stands.
  bool Held(std::string_view upper) const {
    Dictionary* d;
    for (int k = 0; (d = DictionaryAt(Lib, k)) != nullptr; ++k) {
      if (DictionaryHolds(Lib, d, upper)) return true;
    }
    return false;
  }

  bool IsNameInLowerCase(std::string_view word) const {
    if (Index.empty() || word.size() < 2 ||
        word.size() > static_cast<size_t>(kMaxWord) ||
        PatternOf(word).AnyUpper) {
      return false;
    }
    std::string upper = UpcaseString(*Lib->upcase, word);
    int64_t e = Index.Find(upper);
    // A possessive of a name ("paris's") is the name's.
    if (e < 0 && upper.size() >= 4 &&
        upper.compare(upper.size() - 2, 2, "'S") == 0) {
      upper.resize(upper.size() - 2);
      e = Index.Find(upper);
    }
    if (e < 0) return false;
    const uint32_t entry = static_cast<uint32_t>(e);
    if (Index.FormCount(entry) == 0 || Index.HasLowerCase(entry)) return false;
    return !UserDictionariesHold(Lib, upper);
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
    FollowLibrary();
    std::vector<Candidate> found = Collect(upper, codes, options);
    Rank(upper, &found, options);
    const Pattern p = PatternOf(word);
    for (const Candidate& c : found) {
      if (static_cast<int>(result.size()) >= options.MaxCount) break;
      // A word that only the suggestion file named, not a walk of the
      // dictionaries, is offered only where one holds it: a damaged file
      // must not make words up.
      if (c.Edits == kFar && !Held(Letters(c))) continue;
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
  return state_->Load(main_path);
}

std::vector<std::string> Suggester::Suggest(std::string_view word,
                                            const SuggestOptions& options) {
  return state_->Suggest(word, options);
}

bool Suggester::IsNameInLowerCase(std::string_view word) {
  state_->FollowLibrary();
  return state_->IsNameInLowerCase(word);
}

bool DictionaryHolds(DictionaryLibrary* lib, Dictionary* dictionary,
                     std::string_view upper) {
  // In a user dictionary 65000 marks a free slot, never a child list.
  const bool main = InspectDictionary(dictionary).IsMain;
  int64_t list = 1;
  for (size_t i = 0; i < upper.size() && list != 0; ++i) {
    const CharCode code = lib->Codes[static_cast<uint8_t>(upper[i])];
    TrieNode node;
    bool found = false;
    for (int64_t n = list; n < list + kMaxListNodes; ++n) {
      if (!ReadNode(lib, dictionary, n, &node)) break;
      if (node.Code() == code) {
        found = true;
        break;
      }
      if (node.IsLastSibling()) break;
    }
    if (!found) return false;
    if (i + 1 == upper.size()) return node.IsEndOfWord();
    list = !main && node.Child == kFreeNodeMark ? 0 : node.Child;
  }
  return false;
}

bool UserDictionariesHold(DictionaryLibrary* lib, std::string_view upper) {
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(lib, k)) != nullptr; ++k) {
    if (!InspectDictionary(d).IsMain && DictionaryHolds(lib, d, upper)) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> SuggestWords(DictionaryLibrary* lib,
                                      std::string_view word,
                                      const SuggestOptions& options) {
  Suggester suggester(lib);
  return suggester.Suggest(word, options);
}

}  // namespace lxv
