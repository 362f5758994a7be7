// The dictionary library: the set of open dictionaries of the current
// format, node access through the NodeCache, word lookup and word insertion
// into user dictionaries with numbered overflow files VORNE1.USR..VORNE9.USR,
// and a read-only view of the open dictionaries for tools and tests.
//
// All state lives in a DictionaryLibrary object, so a test can make a fresh
// one; the records of the open dictionaries are the library's own, and
// callers hold them only as handles (Dictionary*). A main dictionary is held
// as an in-memory copy of its file (the first 64 MiB of it): lookup scans
// its lists there, and ReadNode reads it through the NodeCache. A user
// dictionary opened for writing is checked and then held as an in-memory trie:
// words are inserted there, and the whole file image is written to a temporary
// file, synced and renamed over the dictionary at checkpoints (every 16,384
// words stored, before the next numbered file is created, and at close). A file
// on disk is therefore always a complete dictionary holding the words stored up
// to some word of the run, whatever happens to the process or the disk. The
// bytes written are exactly those that inserting the words node by node in
// place would leave.
//
// Other programs may change the same files. A user dictionary open for
// writing holds the file it read (its directory, device and inode, size and
// modification time); a save writes only while the name still leads to that
// file unchanged. When another program replaced, removed or changed it, the
// save reads what the name holds now and stores the words of this library
// stored since the last save into it, so that no word of either is lost
// (RereadIfChanged).
#ifndef LXV_DICTIONARY_DICTIONARY_H_
#define LXV_DICTIONARY_DICTIONARY_H_

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/format.h"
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
// The filter of the words a user dictionary held in memory holds: 2^12
// words of 64 bits, about one false "maybe" in a hundred at 20,000 words.
constexpr int kDefaultUserWordFilterLog2 = 12;

// One open dictionary file. Its record belongs to the library; callers
// pass it back as a handle and look at it through InspectDictionary.
struct Dictionary;
// The open dictionaries, newest first, and the NodeCache.
struct DictionarySet;

struct DictionaryLibrary {
  DictionaryLibrary();
  ~DictionaryLibrary();
  DictionaryLibrary(const DictionaryLibrary&) = delete;
  DictionaryLibrary& operator=(const DictionaryLibrary&) = delete;

  Env* env = nullptr;
  const UpcaseTable* upcase = nullptr;
  CodeTable Codes{};
  // Words stored in memory before a file is brought up to date.
  int CheckpointWords = kDefaultCheckpointWords;
  // The size of the filter of the words each user dictionary held in
  // memory keeps: 2^n words of 64 bits (0 to 24). A small one only makes
  // lookups slower (tests use one to make it answer "maybe" most times).
  int UserWordFilterLog2 = kDefaultUserWordFilterLog2;
  // The user dictionaries the library creates are readable and writable
  // by their owner alone (0600), as in the user's own directories of
  // dictionaries found by name; else they have the mode of any new file
  // (0666 less the umask).
  bool PrivateNewFiles = false;
  // The library's working state, made by InitDictionaryLibrary.
  std::unique_ptr<DictionarySet> Set;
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

// Opens an existing user dictionary to be searched and read, never
// written: read-only, and checked as OpenDictionary checks one (WriteBlock
// says why it is not written). Returns false, with nothing linked, when the
// file cannot be opened.
bool OpenUserDictionaryReadOnly(DictionaryLibrary* lib, const std::string& path,
                                Status* error = nullptr);

// Creates a user dictionary of the given capacity and links it at the head
// of the set, 0600 when lib->PrivateNewFiles says so.
// The file appears complete or not at all. It refuses to replace
// an existing file of that name (InvalidArgument naming it).
Status CreateUserDictionary(DictionaryLibrary* lib, const std::string& path,
                            int32_t capacity);

// The exit step that InitDictionaryLibrary registers: closes whatever is
// still open.
void DictionaryExitHandler(DictionaryLibrary* lib);

// Brings every user dictionary file up to date, closes every file and
// empties the set. Safe on an empty set. Returns the first write failure.
Status CloseAllDictionaries(DictionaryLibrary* lib);

// Writes the pending words of a user dictionary to its file. A file that
// another program replaced, removed or changed since it was read or last
// saved is first read again as RereadIfChanged reads it; when what it now
// holds cannot be written (damaged, not a regular file, no room for the
// words), the save fails, the words are not saved, and the dictionary is
// written no more (its WriteBlock says why).
Status Checkpoint(DictionaryLibrary* lib, Dictionary* dictionary);

// For a caller that takes the directory's lock only for the moment of each
// store (lock, RereadIfChanged, AddUserWord, Checkpoint, unlock): when the
// file of a user dictionary open for writing is no longer the one it read
// or last saved, reads what the name now holds (nothing: an empty
// dictionary of the same capacity) and stores into it the words stored
// since the last save, which are then pending again; nothing is written.
// *changed (when given) tells whether that happened. OK and nothing done
// for other dictionaries. On failure the dictionary is as it was.
Status RereadIfChanged(DictionaryLibrary* lib, Dictionary* dictionary,
                       bool* changed = nullptr);

// Node access. ReadNode reads node index; a main dictionary through the
// NodeCache. A node past the end of the file reads as false.
bool ReadNode(DictionaryLibrary* lib, Dictionary* dictionary, int64_t index,
              TrieNode* node);

// Writes node index straight into the file. A user dictionary held in
// memory is first brought up to date and then read from the file again.
Status WriteNode(DictionaryLibrary* lib, Dictionary* dictionary, int64_t index,
                 const TrieNode& node);

// Writes the in-memory header back: into the pending image of a dictionary
// held in memory, else into the file at HeaderPosition.
Status WriteHeader(DictionaryLibrary* lib, Dictionary* dictionary);

// Replaces the in-memory header of a dictionary and writes it back, as
// WriteHeader does (for callers that change a dictionary node by node).
Status SetHeader(DictionaryLibrary* lib, Dictionary* dictionary,
                 const DictionaryHeader& header);

// True when the word (cut to 30 characters, upper-cased) is known: shorter
// than two characters, or held by an open dictionary, or a known word with
// "'S" appended. False at once for a word with a digit. A user dictionary
// held in memory whose word filter rules the word out is not walked. A scan
// of a sibling list ends after kMaxListNodes nodes or where the file ends;
// a dictionary where that happened is marked (DictionaryInfo::ListDamage).
bool IsKnownWord(DictionaryLibrary* lib, const std::string& word);

// The main dictionary's part of a lookup, for a caller whose words come
// with how many of their first characters they share with the word asked
// before (an OldWordSink's words do): it keeps the list reached by each
// prefix of the last word, so that a word costs the letters it adds,
// without comparing the words. True when the open main dictionary holds the
// word as it stands (cut to 30 characters, upper-cased, without a digit),
// or without its "'S" where looking for the whole word met no damaged
// list: the word is then known whatever else is open. False decides
// nothing: IsKnownWord then answers with every rule (user dictionaries, the
// "'S" rule) and marks the damaged lists this lookup passes without
// marking.
// It answers false while the set holds no main dictionary or more than one,
// or, newer than the main dictionary, a user dictionary read from its file,
// whose scans come first and may mark it.
class MainDictionaryLookup {
 public:
  explicit MainDictionaryLookup(DictionaryLibrary* lib);
  bool KnownByMain(std::string_view word, size_t shared);
  // After KnownByMain said false: whether that settles the word as unknown,
  // IsKnownWord's answer too, so that it need not be asked. So it is when
  // the main dictionary is the only one open, the word has two characters
  // or more, and no damaged list was met, for the word or by the "'S"
  // rule.
  bool SettledUnknown() const { return settled_; }

 private:
  void FollowSet();

  DictionaryLibrary* lib_;
  uint64_t set_changes_ = 0;
  bool usable_ = false;
  const uint8_t* nodes_ = nullptr;  // node n at nodes_ + 3n
  int64_t whole_nodes_ = 0;         // nodes below this lie in the image
  // The CharCode of each character once upper-cased; digits have none.
  std::array<uint8_t, 256> code_of_{};
  // Whether upper-casing twice gives what upper-casing once does, as the
  // "'S" rule's second lookup needs to be answered from these lists.
  bool upcase_stable_ = true;
  // The "'S" rule may be answered here too.
  bool possessive_rule_ = false;
  // lists_[k]: the list reached by the first k characters of the last word
  // (0: none), known for k up to known_. Only lists_[known_] may be 0;
  // damaged_ says whether a damaged list cut it off.
  std::array<uint32_t, kMaxUserWordLength> lists_{};
  size_t known_ = 0;
  bool damaged_ = false;
  bool only_main_ = false;  // the set holds the main dictionary alone
  bool settled_ = false;
};

// The result of AddUserWord.
struct AddOutcome {
  enum Kind {
    kStored,      // the word was stored
    kKnown,       // an open dictionary knows it already, or it is too short
                  // to need storing (fewer than two characters)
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

// The path of VORNE<digit>.USR in directory (empty or ending in a
// separator).
std::string NumberedUserDictionary(const std::string& directory, int digit);

// True when the last component of path is VORNE<n>.USR, n from 1 to 9,
// ignoring ASCII case.
bool IsUserDictionaryName(std::string_view path);

// Adds a word that no open dictionary knows to the newest user dictionary,
// creating the smallest-numbered missing VORNE<n>.USR in directory (which is
// empty or ends in a separator) when that one has no room or there is none.
// A caller that has just asked IsKnownWord of the same word, with nothing
// changed since, may pass known_checked to skip the second lookup; words
// that IsKnownWord takes as known without a lookup (fewer than two
// characters) are never stored, and a word with a digit is unstorable.
AddOutcome AddUserWord(DictionaryLibrary* lib, const std::string& word,
                       const std::string& directory,
                       bool known_checked = false);

// ---- Opening the user dictionaries to store words -------------------------
//
// One program at a time writes the user dictionaries of a directory: it
// holds a lock on the directory, a run that stores a batch of words
// (update, lxvdict import) for the whole run, an editor's pipe, the
// language server or the Enchant provider for the moment of one store.
// The holder of the lock also removes the temporary files that saves
// killed before they finished left there.

// The node capacity with which such a run creates a missing VORNE1.USR.
constexpr int32_t kUserDictionaryCapacity = 50;

// How long a program waits for the lock while another holds it: a store
// holds it for milliseconds, a run for as long as the run.
constexpr int kStoreLockWaitMs = 3000;

// Takes the lock that one program at a time holds on directory (empty or
// ending in a separator) while it stores words in the user dictionaries
// there, trying again for wait_ms while another process holds it: *lock
// holds it until destroyed. *lock_path is what was locked, the directory
// or "." (for messages). Busy when another still holds it; *holder then
// names that process as far as the host tells (Process 0 when it does
// not).
Status LockUserDictionaries(Env* env, const std::string& directory, int wait_ms,
                            std::unique_ptr<FileLock>* lock,
                            std::string* lock_path, LockHolder* holder);

// The holder of the lock for messages: "update (process 4242)", or
// "another program" when the host does not tell.
std::string HolderName(const LockHolder& holder);

// Whether the holder of the lock is a run of update.
bool HolderIsUpdate(const LockHolder& holder);

// For the holder of the lock: removes the temporary files that saves of
// VORNE1.USR to VORNE9.USR in directory began and never finished
// (VORNE1.USR.k3Q9xZ.tmp, left by a program that was killed), as
// Env::RemoveAbandonedFiles removes them; how many went. A file of another
// name, of another user, with several names, or held by a save in
// progress stays.
int RemoveAbandonedSaves(Env* env, const std::string& directory);

// How OpenUserDictionariesToStore went.
struct UserStoreOpening {
  enum Kind {
    kOpened,        // locked, and every user dictionary open and sound
    kBusy,          // another run holds the lock
    kLockFailed,    // the lock could not be taken (Error)
    kCannotOpen,    // Path is there but cannot be looked at or opened for
                    // writing (Error)
    kCannotCreate,  // Path, VORNE1.USR, could not be created (Error)
    kDamaged,       // Damaged: why each damaged one is not written,
                    // VORNE1.USR first
  };
  Kind Result = kOpened;
  std::string LockPath;  // what is locked: the directory, or "."
  LockHolder Holder;     // kBusy: who holds the lock
  std::string Path;
  Status Error;
  std::vector<std::string> Damaged;
};

// Takes the lock on directory (empty or ending in a separator), waiting
// kStoreLockWaitMs for another program's store, removes what killed saves
// left (RemoveAbandonedSaves) and opens VORNE1.USR there, creating it with
// kUserDictionaryCapacity when no file has that name, and then every further
// VORNE<n>.USR, so that the words of earlier runs are all known and the newest
// file receives new words. Every one must be sound: the newest receives the
// words, and a damaged older one would answer lookups wrongly. *lock holds the
// lock until it is destroyed, which must come after the dictionaries are
// closed. On any result but kOpened nothing has been written; what was opened
// stays in the set.
UserStoreOpening OpenUserDictionariesToStore(DictionaryLibrary* lib,
                                             const std::string& directory,
                                             std::unique_ptr<FileLock>* lock);

// ---- Looking at the open dictionaries --------------------------------------
//
// Nothing below changes a dictionary, a file or the set (VisitWords,
// ListWords and ReadNode only fill the NodeCache).

// The dictionary at position (0 is the head of the set, the newest) or null
// when the set holds fewer.
Dictionary* DictionaryAt(const DictionaryLibrary* lib, int position);

// What a caller may see of an open dictionary.
struct DictionaryInfo {
  std::string Path;
  bool IsMain = false;  // opened as main: read-only, through the NodeCache
  int32_t NodeBase = kNodeBase;
  DictionaryHeader Header;  // the copy in memory, counters of this run in
  uint64_t FileSize = 0;
  bool IsOpen = false;
  // A checked user dictionary, held in memory as a trie.
  bool HeldInMemory = false;
  // Why this user dictionary is not written (damaged, opened read-only, or
  // a write to it failed); OK while it may be written.
  Status WriteBlock;
  // Words stored in memory since the file was last brought up to date.
  int PendingWords = 0;
  // How often its file was found replaced or changed by another program
  // and read again (Checkpoint, RereadIfChanged).
  int64_t Rereads = 0;
  // A lookup met a sibling list that no sound file holds (longer than
  // kMaxListNodes nodes, or running out of the file), so words this
  // dictionary holds may not have been found.
  bool ListDamage = false;
  // Tells this opening from every other of the library's: a file closed
  // and opened again (perhaps another file by then) gets another number.
  uint64_t Opening = 0;
};
DictionaryInfo InspectDictionary(const Dictionary* dictionary);

// Words held in memory by dictionaries that may still be written: what
// closing will write.
int64_t PendingWordCount(const DictionaryLibrary* lib);

// The Key of NodeCache slot (0 to 511): the BlockPosition of the block it
// holds, -1 when empty.
int32_t CacheSlotKey(const DictionaryLibrary* lib, int slot);

// The check that OpenDictionary applies to a user dictionary: OK when the
// library would write to a file of these bytes, else Corruption saying why.
Status CheckUserDictionaryImage(const std::vector<uint8_t>& image);

// Calls visit with every word stored in a dictionary (code page 437), in
// trie order: a word where it ends, then the longer words below it. Reads
// through ReadNode; a list ends where it leaves the file or after
// kMaxListNodes nodes, a child list that lies back on the word's own path
// is not entered, and nothing below a 30th letter. Returns false when it
// stopped after node_budget node reads: a damaged trie may lead to more
// words than any file of its size holds.
bool VisitWords(DictionaryLibrary* lib, Dictionary* dictionary,
                int64_t node_budget,
                const std::function<void(std::string_view word)>& visit);

// The words of VisitWords in a list (for tools and tests), with a budget
// bounded by the size of the file.
std::vector<std::string> ListWords(DictionaryLibrary* lib,
                                   Dictionary* dictionary);

}  // namespace lxv

#endif  // LXV_DICTIONARY_DICTIONARY_H_
