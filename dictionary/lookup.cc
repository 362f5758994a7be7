// Word lookup: is a word known to any open dictionary?
#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"

namespace lxv {
namespace {

// Matches codes[pos..] against the sibling list that starts at node first.
// In each list the first node of the letter's code decides; the scan ends at
// the LastSibling node. A list that runs on past kMaxListNodes nodes, or out
// of the file, is damaged: the scan ends there and the dictionary is marked.
bool SearchList(DictionaryLibrary* lib, Dictionary* d, int64_t first,
                const CharCode* codes, int length, int pos) {
  DictionarySet* set = lib->Set.get();
  for (int64_t i = first; i < first + kMaxListNodes; ++i) {
    TrieNode node;
    bool read = d->IsCached && set->CacheEnabled
                    ? ReadCachedNode(set, d, i, &node)
                    : ReadNode(lib, d, i, &node);
    if (!read) {
      d->ListDamage = true;
      return false;
    }
    if (node.Code() == codes[pos]) {
      if (pos == length - 1 && node.IsEndOfWord()) return true;
      const int64_t child = ChildList(d, node);
      if (pos < length - 1 && child != 0) {
        return SearchList(lib, d, child, codes, length, pos + 1);
      }
    }
    if (node.IsLastSibling()) return false;
  }
  d->ListDamage = true;
  return false;
}

bool Holds(DictionaryLibrary* lib, Dictionary* d, const CharCode* codes,
           int length) {
  if (d->Trie != nullptr) return d->Trie->Contains(codes, length);
  return SearchList(lib, d, 1, codes, length, 0);
}

}  // namespace

bool IsKnownWord(DictionaryLibrary* lib, const std::string& word) {
  std::string w = word.substr(0, kMaxUserWordLength);
  CharCode codes[kMaxUserWordLength];
  for (size_t i = 0; i < w.size(); ++i) {
    uint8_t c = (*lib->upcase)[static_cast<uint8_t>(w[i])];
    if (c >= '0' && c <= '9') return false;
    w[i] = static_cast<char>(c);
    codes[i] = lib->Codes[c];
  }
  const int length = static_cast<int>(w.size());
  if (length < 2) return true;
  for (Dictionary* d = lib->Set->Head.get(); d != nullptr; d = d->Next.get()) {
    if (Holds(lib, d, codes, length)) return true;
  }
  if (w[length - 2] == '\'' && w[length - 1] == 'S') {
    return IsKnownWord(lib, w.substr(0, length - 2));
  }
  return false;
}

}  // namespace lxv
