// The dictionary library: the set of open dictionaries of the current
// format, node access through the NodeCache, word lookup and word insertion
// into user dictionaries with numbered overflow files VORNE1.USR..VORNE9.USR.
//
// All state lives in a DictionaryLibrary object, so a test can make a fresh
// one. A main dictionary is read through the NodeCache over an in-memory copy
// of its file. A user dictionary opened for writing is checked and then held
// as an in-memory trie: words are inserted there, and the whole file image is
// written to a temporary file, synced and renamed over the dictionary at
// checkpoints (every few thousand words, before the next numbered file is
// created, and at close). A file on disk is therefore always a complete
// dictionary holding the words stored up to some word of the run, whatever
// happens to the process or the disk. The bytes written are exactly those
// that inserting the words node by node in place would leave.
#ifndef LXV_DICTIONARY_DICTIONARY_H_
#define LXV_DICTIONARY_DICTIONARY_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dictionary/format.h"
#include "dictionary/user_trie.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "platform/status.h"
#include "texttables/upcase.h"

namespace lxv {

constexpr int kCacheSlotCount = 512;
constexpr int kMaxUserWordLength = 30;
constexpr int32_t kOverflowDictionaryCapacity = 500;
// Words stored in memory before the dictionary file is brought up to date.
constexpr int kDefaultCheckpointWords = 16384;

struct CacheSlot {
  int32_t Key = -1;  // BlockPosition of the block held, -1 when empty
  std::array<uint8_t, 24> Block{};
};

// One open dictionary file.
struct Dictionary {
  DictionaryHeader Header;
  int32_t NodeBase = kNodeBase;
  std::unique_ptr<Dictionary> Next;  // the next older dictionary
  std::unique_ptr<lxv::File> File;
  std::string Path;
  bool IsOpen = false;
  bool IsCached = false;  // opened as main: read through the NodeCache

  // A main dictionary's bytes (as far as 16-bit node numbers reach).
  std::vector<uint8_t> Image;
  uint64_t FileSize = 0;
  // A user dictionary that passed the check; null for a main dictionary and
  // for a user dictionary that failed it (or was changed node by node).
  std::unique_ptr<UserTrie> Trie;
  // Why this user dictionary must not be written: damaged, or a write to it
  // failed. OK while it may be written.
  Status WriteBlock;
  // Words stored in memory since the file was last brought up to date.
  int PendingWords = 0;
  // Image holds the trie as it now is (a dictionary held in memory).
  bool ImageCurrent = true;
};

struct DictionaryLibrary {
  Env* env = nullptr;
  const UpcaseTable* upcase = nullptr;
  CodeTable Codes{};
  bool CacheEnabled = false;
  std::vector<CacheSlot> NodeCache;
  std::unique_ptr<Dictionary> Head;  // the DictionarySet, newest first
  int CheckpointWords = kDefaultCheckpointWords;
};

// Starts the library: an empty set, the CodeTable, the 512 empty cache
// slots, and the exit step (close every dictionary) registered on exits.
void InitDictionaryLibrary(DictionaryLibrary* lib, Env* env,
                           const UpcaseTable* upcase, ExitChain* exits);

// Opens an existing dictionary and puts it at the head of the set. A main
// dictionary (is_main) is opened read-only; a user dictionary read/write,
// and it is checked: one that fails the check is still searched, but never
// written (its WriteBlock says why). Returns false, with nothing linked, when
// the file cannot be opened.
bool OpenDictionary(DictionaryLibrary* lib, const std::string& path,
                    bool is_main, Status* error = nullptr);

// Creates a user dictionary of the given capacity and links it at the head
// of the set. The file appears complete or not at all. It refuses to replace
// an existing file of that name (InvalidArgument naming it).
Status CreateUserDictionary(DictionaryLibrary* lib, const std::string& path,
                            int32_t capacity);

// The exit step that InitDictionaryLibrary registers: closes whatever is
// still open.
void DictionaryExitHandler(DictionaryLibrary* lib);

// Brings every user dictionary file up to date, closes every file and
// empties the set. Safe on an empty set. Returns the first write failure.
Status CloseAllDictionaries(DictionaryLibrary* lib);

// Writes the pending words of a user dictionary to its file.
Status Checkpoint(DictionaryLibrary* lib, Dictionary* dictionary);

// Node access. ReadNode reads node index; a main dictionary through the
// NodeCache. A node past the end of the file reads as false.
bool ReadNode(DictionaryLibrary* lib, Dictionary* dictionary, int64_t index,
              TrieNode* node);
// ReadNode of a dictionary opened as main while the cache is enabled:
// direct-mapped 8-node blocks, the slot chosen by the block's position.
inline bool ReadCachedNode(DictionaryLibrary* lib, Dictionary* d, int64_t index,
                           TrieNode* node) {
  const int64_t position = NodePosition(index);
  if (index < 1 ||
      position + kNodeSize > static_cast<int64_t>(d->Image.size())) {
    return false;
  }
  const int64_t block = (index & ~int64_t{7}) * kNodeSize + d->NodeBase;
  CacheSlot& slot = lib->NodeCache[(static_cast<uint32_t>(block) >> 3) & 511];
  if (slot.Key != block) {
    // A block at the end of the file keeps what the short read brought.
    slot.Key = static_cast<int32_t>(block);
    size_t n = std::min<size_t>(24, d->Image.size() - block);
    std::memcpy(slot.Block.data(), d->Image.data() + block, n);
  }
  *node = DecodeNode(slot.Block.data() + (index & 7) * kNodeSize);
  return true;
}

// Writes node index straight into the file. A user dictionary held in
// memory is first brought up to date and then read from the file again.
Status WriteNode(DictionaryLibrary* lib, Dictionary* dictionary, int64_t index,
                 const TrieNode& node);

// True when the word (cut to 30 characters, upper-cased) is known: shorter
// than two characters, or held by an open dictionary, or a known word with
// "'S" appended. False at once for a word with a digit.
bool IsKnownWord(DictionaryLibrary* lib, const std::string& word);

// The result of AddUserWord.
struct AddOutcome {
  enum Kind {
    kStored,      // the word was stored
    kKnown,       // an open dictionary knows it already
    kUnstorable,  // it holds a character the dictionaries cannot store
    kAllFull,     // VORNE1.USR to VORNE9.USR all exist and none has room
    kFailed,      // a write failed or the dictionary is damaged: see Error
  };
  Kind Result = kKnown;
  Status Error;
  // With kFailed: words stored earlier in this run that the failure kept
  // from reaching the disk (this word not included).
  int LostWords = 0;
  bool Stored() const { return Result == kStored; }
};

// Adds a word that no open dictionary knows to the newest user dictionary,
// creating the smallest-numbered missing VORNE<n>.USR in directory (which is
// empty or ends in a separator) when that one has no room or there is none.
// A caller that has just asked IsKnownWord of the same word, with nothing
// changed since, may pass known_checked to skip the second lookup.
AddOutcome AddUserWord(DictionaryLibrary* lib, const std::string& word,
                       const std::string& directory,
                       bool known_checked = false);

// Writes the in-memory header back: into the pending image of a dictionary
// held in memory, else into the file at HeaderPosition.
Status WriteHeader(DictionaryLibrary* lib, Dictionary* dictionary);

// The words stored in a dictionary, in trie order (for tools and tests).
// Reads through ReadNode; a damaged trie ends where it leaves the file, and
// the number of nodes visited is bounded by the size of the file.
std::vector<std::string> ListWords(DictionaryLibrary* lib,
                                   Dictionary* dictionary);

}  // namespace lxv

#endif  // LXV_DICTIONARY_DICTIONARY_H_
