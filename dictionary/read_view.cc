// The read-only view of the open dictionaries, and the listing of a
// dictionary's words.
#include <algorithm>
#include <functional>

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
  info.IsMain = d->IsMain;
  info.NodeBase = d->NodeBase;
  info.Header = d->Header;
  info.FileSize = d->FileSize;
  info.IsOpen = d->IsOpen;
  info.HeldInMemory = d->Trie != nullptr;
  info.WriteBlock = d->WriteBlock;
  info.PendingWords = d->PendingWords;
  info.Rereads = d->Rereads;
  info.ListDamage = d->ListDamage;
  info.Opening = d->Opening;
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

// Lists words depth-first through ReadNode, first[k] and reached[k] the
// nodes of the list at depth k that the path has passed.
struct WordLister {
  DictionaryLibrary* lib;
  Dictionary* d;
  const std::function<void(std::string_view)>& visit;
  int64_t budget;
  bool stopped = false;
  std::string prefix;
  int64_t first[kMaxUserWordLength] = {};
  int64_t reached[kMaxUserWordLength] = {};

  void Walk(int64_t start) {
    const size_t depth = prefix.size();
    first[depth] = start;
    for (int64_t i = start; i < start + kMaxListNodes; ++i) {
      if (budget-- == 0) {
        stopped = true;
        return;
      }
      TrieNode node;
      if (!ReadNode(lib, d, i, &node)) return;
      reached[depth] = i;
      prefix.push_back(static_cast<char>(CodeAlphabet(node.CodeByte)));
      if (node.IsEndOfWord()) visit(prefix);
      const int64_t child = ChildList(d, node);
      if (child != 0 &&
          prefix.size() < static_cast<size_t>(kMaxUserWordLength) &&
          !OnPath(child, depth)) {
        Walk(child);
      }
      prefix.pop_back();
      if (node.IsLastSibling() || stopped) return;
    }
  }

  bool OnPath(int64_t list, size_t depth) const {
    for (size_t k = 0; k <= depth; ++k) {
      if (first[k] <= list && list <= reached[k]) return true;
    }
    return false;
  }
};

}  // namespace

bool VisitWords(DictionaryLibrary* lib, Dictionary* d, int64_t node_budget,
                const std::function<void(std::string_view word)>& visit) {
  WordLister lister{lib, d, visit, node_budget, false, {}, {}, {}};
  lister.Walk(1);
  return !lister.stopped;
}

std::vector<std::string> ListWords(DictionaryLibrary* lib, Dictionary* d) {
  std::vector<std::string> words;
  // A sound trie visits each node once (a main dictionary's shared lists
  // once per path); a damaged one stops at this budget.
  const int64_t budget = std::max<int64_t>(
      int64_t{1} << 22, 64 * static_cast<int64_t>(d->FileSize / 3));
  VisitWords(lib, d, budget,
             [&words](std::string_view word) { words.emplace_back(word); });
  return words;
}

}  // namespace lxv
