// The read-only view of the open dictionaries, and the listing of a
// dictionary's words.
#include <algorithm>

#include "dictionary/dictionary.h"
#include "dictionary/dictionary_state.h"
#include "dictionary/user_trie.h"

namespace lxv {

Dictionary* DictionaryAt(const DictionaryLibrary* lib, int position) {
  if (lib->Set == nullptr || position < 0) return nullptr;
  Dictionary* d = lib->Set->Head.get();
  for (; d != nullptr && position > 0; --position) d = d->Next.get();
  return d;
}

DictionaryInfo InspectDictionary(const Dictionary* d) {
  DictionaryInfo info;
  info.Path = d->Path;
  info.IsCached = d->IsCached;
  info.NodeBase = d->NodeBase;
  info.Header = d->Header;
  info.FileSize = d->FileSize;
  info.IsOpen = d->IsOpen;
  info.HeldInMemory = d->Trie != nullptr;
  info.WriteBlock = d->WriteBlock;
  info.PendingWords = d->PendingWords;
  info.Rereads = d->Rereads;
  info.ListDamage = d->ListDamage;
  return info;
}

int64_t PendingWordCount(const DictionaryLibrary* lib) {
  int64_t pending = 0;
  for (Dictionary* d = DictionaryAt(lib, 0); d != nullptr; d = d->Next.get()) {
    if (d->WriteBlock.ok()) pending += d->PendingWords;
  }
  return pending;
}

int32_t CacheSlotKey(const DictionaryLibrary* lib, int slot) {
  if (lib->Set == nullptr || slot < 0 ||
      slot >= static_cast<int>(lib->Set->NodeCache.size())) {
    return -1;
  }
  return lib->Set->NodeCache[slot].Key;
}

Status CheckUserDictionaryImage(const std::vector<uint8_t>& image) {
  UserTrie trie(/*filter_log2=*/0);  // only checked, never asked
  return UserTrie::Parse(image, &trie);
}

namespace {

struct Lister {
  DictionaryLibrary* lib;
  Dictionary* d;
  std::vector<std::string>* words;
  int64_t budget;
  std::string prefix;

  void Walk(int64_t first) {
    for (int64_t i = first; i < first + kMaxListNodes && budget-- > 0; ++i) {
      TrieNode node;
      if (!ReadNode(lib, d, i, &node)) return;
      prefix.push_back(static_cast<char>(CodeAlphabet(node.CodeByte)));
      if (node.IsEndOfWord()) words->push_back(prefix);
      const int64_t child = ChildList(d, node);
      if (child != 0 &&
          prefix.size() < static_cast<size_t>(kMaxUserWordLength)) {
        Walk(child);
      }
      prefix.pop_back();
      if (node.IsLastSibling()) return;
    }
  }
};

}  // namespace

std::vector<std::string> ListWords(DictionaryLibrary* lib, Dictionary* d) {
  std::vector<std::string> words;
  // A sound trie visits each node once (a main dictionary's shared lists
  // once per path); a damaged one stops at this budget.
  int64_t budget = std::max<int64_t>(
      int64_t{1} << 22, 64 * static_cast<int64_t>(d->FileSize / 3));
  Lister lister{lib, d, &words, budget, {}};
  lister.Walk(1);
  return words;
}

}  // namespace lxv
