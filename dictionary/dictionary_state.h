// The working state of the dictionary library, shared by its source files
// and by nothing else: the Dictionary record, the DictionarySet with the
// NodeCache, and the node reads of the lookup's inner loop.
#ifndef LXV_DICTIONARY_DICTIONARY_STATE_H_
#define LXV_DICTIONARY_DICTIONARY_STATE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/format.h"
#include "dictionary/user_trie.h"
#include "platform/env.h"
#include "platform/replace_file.h"
#include "platform/status.h"

namespace lxv {

struct CacheSlot {
  int32_t Key = -1;  // BlockPosition of the block held, -1 when empty
  std::array<uint8_t, 24> Block{};
};

struct Dictionary {
  DictionaryHeader Header;
  int32_t NodeBase = kNodeBase;
  std::unique_ptr<Dictionary> Next;  // the next older dictionary
  std::unique_ptr<lxv::File> File;
  std::string Path;
  bool IsOpen = false;
  bool IsMain = false;  // opened as main: read-only, through the NodeCache

  // A main dictionary's bytes, up to the first kMaxImageSize of them; a
  // user dictionary's file image while it is held in memory.
  std::vector<uint8_t> Image;
  uint64_t FileSize = 0;
  // A user dictionary that passed the check; null for a main dictionary and
  // for a user dictionary that failed it (or was changed node by node).
  std::unique_ptr<UserTrie> Trie;
  // Why this user dictionary must not be written: damaged, opened
  // read-only, or a write to it failed. OK while it may be written.
  Status WriteBlock;
  // Words stored in memory since the file was last brought up to date,
  // and those words (upper-cased, each followed by a line end, which no
  // word holds), to be stored again into what the file holds when another
  // program replaced or changed it meanwhile.
  int PendingWords = 0;
  std::string Unsaved;
  // A user dictionary open for writing: where its file is, and the file as
  // it was read or last saved, which a save expects to find there.
  ReplaceTarget Target;
  // How often the file was found replaced or changed and read again.
  int64_t Rereads = 0;
  // Image holds the trie as it now is (a dictionary held in memory).
  bool ImageCurrent = true;
  // A lookup met a list that no sound file holds.
  bool ListDamage = false;
  // The library's SetChanges when it was linked (DictionaryInfo::Opening).
  uint64_t Opening = 0;
};

struct DictionarySet {
  bool CacheEnabled = false;
  std::vector<CacheSlot> NodeCache;
  std::unique_ptr<Dictionary> Head;  // newest first
  // Raised whenever a dictionary is opened, created or closed, or a node is
  // written: what a MainDictionaryLookup learnt of the set is then stale.
  uint64_t SetChanges = 0;
  // AddUserWord found VORNE1.USR to VORNE9.USR all there in this directory
  // (with the newest full): the answer holds until the library opens,
  // creates or closes a dictionary, so the nine files are not tried again
  // for every word.
  bool AllNineThere = false;
  std::string AllNineDirectory;
};

// Files above this size are not held in memory: a main dictionary is read
// only this far, and a user dictionary that large is not written.
constexpr uint64_t kMaxImageSize = 64u << 20;

// Byte position of node n in the dictionary's file.
inline int64_t NodeOffset(const Dictionary* d, int64_t n) {
  return d->NodeBase + kNodeSize * n;
}

// ReadNode of a dictionary opened as main while the cache is enabled:
// direct-mapped 8-node blocks, the slot chosen by the block's position.
inline bool ReadCachedNode(DictionarySet* set, Dictionary* d, int64_t index,
                           TrieNode* node) {
  if (index < 1 || NodeOffset(d, index) + kNodeSize >
                       static_cast<int64_t>(d->Image.size())) {
    return false;
  }
  const int64_t block = NodeOffset(d, index & ~int64_t{7});
  CacheSlot& slot = set->NodeCache[(static_cast<uint32_t>(block) >> 3) & 511];
  if (slot.Key != block) {
    // A block at the end of the file keeps what the short read brought.
    slot.Key = static_cast<int32_t>(block);
    size_t n = std::min<size_t>(24, d->Image.size() - block);
    std::memcpy(slot.Block.data(), d->Image.data() + block, n);
  }
  *node = DecodeNode(slot.Block.data() + (index & 7) * kNodeSize);
  return true;
}

// The Child of a node as a list to follow: 0 when there is none. In a user
// dictionary 65000 marks a free slot, never a child list.
inline int64_t ChildList(const Dictionary* d, const TrieNode& node) {
  if (!d->IsMain && node.Child == kFreeNodeMark) return 0;
  return node.Child;
}

}  // namespace lxv

#endif  // LXV_DICTIONARY_DICTIONARY_STATE_H_
