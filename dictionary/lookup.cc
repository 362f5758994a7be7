// Word lookup: is a word known to any open dictionary?
//
// A lookup matches the word one letter per sibling list: at each letter but
// the last, the first node of the letter's code that has a child list leads
// on; at the last letter, the word is held when a node of its code ends a
// word. A list is read through the ListIndex of a main dictionary, through
// the UserTrie of a user dictionary held in memory, or else scanned node by
// node. A scan ends at the LastSibling node; a list that runs on past
// kMaxListNodes nodes, or out of the file, is damaged: the scan ends there
// and the dictionary is marked.
#include <algorithm>
#include <bit>
#include <cstring>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"

namespace lxv {
namespace {

bool ReadListNode(DictionaryLibrary* lib, Dictionary* d, int64_t i,
                  TrieNode* node) {
  DictionarySet* set = lib->Set.get();
  return d->IsCached && set->CacheEnabled ? ReadCachedNode(set, d, i, node)
                                          : ReadNode(lib, d, i, node);
}

// The scan of the list at first: the child list of the first node of code
// that has one, or 0.
int64_t ScanListChild(DictionaryLibrary* lib, Dictionary* d, int64_t first,
                      CharCode code) {
  for (int64_t i = first; i < first + kMaxListNodes; ++i) {
    TrieNode node;
    if (!ReadListNode(lib, d, i, &node)) break;
    if (node.Code() == code) {
      const int64_t child = ChildList(d, node);
      if (child != 0) return child;
    }
    if (node.IsLastSibling()) return 0;
  }
  d->ListDamage = true;
  return 0;
}

// The scan of the list at first: does a node of code end a word?
bool ScanListEndsWord(DictionaryLibrary* lib, Dictionary* d, int64_t first,
                      CharCode code) {
  for (int64_t i = first; i < first + kMaxListNodes; ++i) {
    TrieNode node;
    if (!ReadListNode(lib, d, i, &node)) break;
    if (node.Code() == code && node.IsEndOfWord()) return true;
    if (node.IsLastSibling()) return false;
  }
  d->ListDamage = true;
  return false;
}

// The rules of lookup for one letter and one list of a dictionary that is
// not held as a UserTrie: the list that the first node of code with a child
// list leads to (kNoList: none), and whether a node of code ends a word.
ListRef ListChild(DictionaryLibrary* lib, Dictionary* d, ListRef list,
                  CharCode code) {
  const ListIndex& index = d->Index;
  if ((list & ListIndex::kScanList) == 0) {
    return index.Entry(list, code) & ~ListIndex::kEndsWord;
  }
  const int64_t child =
      ScanListChild(lib, d, list & ~ListIndex::kScanList, code);
  return child == 0 ? ListIndex::kNoList : index.Ref(child);
}

bool ListEndsWord(DictionaryLibrary* lib, Dictionary* d, ListRef list,
                  CharCode code) {
  if ((list & ListIndex::kScanList) == 0) {
    return (d->Index.Entry(list, code) & ListIndex::kEndsWord) != 0;
  }
  return ScanListEndsWord(lib, d, list & ~ListIndex::kScanList, code);
}

bool Holds(DictionaryLibrary* lib, Dictionary* d, const CharCode* codes,
           int length) {
  if (d->Trie != nullptr) return d->Trie->Contains(codes, length);
  ListRef list = d->Index.Ref(1);
  for (int pos = 0; pos < length - 1; ++pos) {
    list = ListChild(lib, d, list, codes[pos]);
    if (list == ListIndex::kNoList) return false;
  }
  return ListEndsWord(lib, d, list, codes[length - 1]);
}

}  // namespace

bool IsKnownWord(DictionaryLibrary* lib, const std::string& word) {
  const int length =
      static_cast<int>(std::min<size_t>(word.size(), kMaxUserWordLength));
  char w[kMaxUserWordLength];
  CharCode codes[kMaxUserWordLength];
  for (int i = 0; i < length; ++i) {
    uint8_t c = (*lib->upcase)[static_cast<uint8_t>(word[i])];
    if (c >= '0' && c <= '9') return false;
    w[i] = static_cast<char>(c);
    codes[i] = lib->Codes[c];
  }
  if (length < 2) return true;
  for (Dictionary* d = lib->Set->Head.get(); d != nullptr; d = d->Next.get()) {
    if (Holds(lib, d, codes, length)) return true;
  }
  if (w[length - 2] == '\'' && w[length - 1] == 'S') {
    return IsKnownWord(lib, std::string(w, length - 2));
  }
  return false;
}

LookupTrail::LookupTrail(DictionaryLibrary* lib) : lib_(lib) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t once = (*lib->upcase)[c];
    if ((*lib->upcase)[once] != once) upcase_stable_ = false;
    code_of_[c] = once >= '0' && once <= '9' ? kDigit : lib->Codes[once];
  }
  set_changes_ = lib->Set->SetChanges - 1;  // nothing known yet
}

// Brings the tracks in line with the set and keeps of each what still holds
// for a word whose first common codes are those of the last word.
void LookupTrail::Follow(int common) {
  const DictionarySet* set = lib_->Set.get();
  if (set_changes_ != set->SetChanges) {
    set_changes_ = set->SetChanges;
    tracks_.clear();
    for (Dictionary* d = set->Head.get(); d != nullptr; d = d->Next.get()) {
      tracks_.emplace_back();
      tracks_.back().Dict = d;
    }
  }
  for (Track& t : tracks_) {
    const UserTrie* trie = t.Dict->Trie.get();
    const uint64_t changes = trie != nullptr ? trie->Changes() : 0;
    t.Known = std::min(t.Known, common + 1);
    if (t.Known > 0 && t.Trie == trie && t.TrieChanges + 1 == changes) {
      // One word stored since: only the lists below the one it changed
      // may differ, and only on its path.
      t.Known = std::min(t.Known,
                         trie->ListsKeptByLastInsert(codes_.data(), length_));
      t.TrieChanges = changes;
    }
    if (t.Known == 0 || t.Trie != trie || t.TrieChanges != changes) {
      t.Trie = trie;
      t.TrieChanges = changes;
      // The root list (a UserTrie's list numbers are kept one higher).
      t.Lists[0] = trie != nullptr ? 1 : t.Dict->Index.Ref(1);
      t.Known = 1;
    }
  }
}

bool LookupTrail::Holds(Track* t, int length) {
  Dictionary* d = t->Dict;
  for (int k = t->Known - 1; k < length - 1; ++k) {
    uint32_t next = kDead;
    if (t->Lists[k] != kDead) {
      next = t->Trie != nullptr
                 ? static_cast<uint32_t>(
                       t->Trie->ListChild(static_cast<int32_t>(t->Lists[k] - 1),
                                          codes_[k]) +
                       1)
                 : ListChild(lib_, d, t->Lists[k], codes_[k]);
    }
    t->Lists[k + 1] = next;
  }
  t->Known = std::max(t->Known, length);
  const uint32_t list = t->Lists[length - 1];
  if (list == kDead) return false;
  return t->Trie != nullptr
             ? t->Trie->ListEndsWord(static_cast<int32_t>(list - 1),
                                     codes_[length - 1])
             : ListEndsWord(lib_, d, list, codes_[length - 1]);
}

bool LookupTrail::IsKnownWord(std::string_view word) {
  if (!upcase_stable_) return lxv::IsKnownWord(lib_, std::string(word));
  const int length =
      static_cast<int>(std::min<size_t>(word.size(), kMaxUserWordLength));
  std::array<CharCode, kCodeRoom> codes{};
  for (int i = 0; i < length; ++i) {
    const uint8_t code = code_of_[static_cast<uint8_t>(word[i])];
    if (code == kDigit) return false;
    codes[i] = code;
  }
  if (length < 2) return true;
  // The codes this word shares with the last one, eight at a time.
  const int limit = std::min(length, length_);
  int common = 0;
  while (common < limit) {
    uint64_t a, b;
    std::memcpy(&a, codes.data() + common, sizeof a);
    std::memcpy(&b, codes_.data() + common, sizeof b);
    if (a != b) {
      uint64_t differ = a ^ b;  // code i in byte i
      if constexpr (std::endian::native == std::endian::big) {
        differ = __builtin_bswap64(differ);
      }
      common += std::countr_zero(differ) / 8;
      break;
    }
    common += 8;
  }
  common = std::min(common, limit);
  codes_ = codes;
  length_ = length;
  Follow(common);
  // The possessive rule looks up the word without its "'S", a prefix of
  // this one: the trail answers it too.
  for (int n = length;; n -= 2) {
    if (n < 2) return true;
    for (Track& t : tracks_) {
      if (Holds(&t, n)) return true;
    }
    const UpcaseTable& upcase = *lib_->upcase;
    if (!(upcase[static_cast<uint8_t>(word[n - 2])] == '\'' &&
          upcase[static_cast<uint8_t>(word[n - 1])] == 'S')) {
      return false;
    }
  }
}

}  // namespace lxv
