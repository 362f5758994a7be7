// The dictionaries that a spelling checker of text works with (the main
// dictionary and every VORNE1.USR..VORNE9.USR of a directory) and the
// storing of a word its user adds: the one way that lxvdict's pipe, its
// language server and the Enchant provider store words.
//
// A word is stored as update stores one, under update's lock on the
// directory, and the lock is held only for the moment of the store: the
// user dictionaries are looked at again under it (a file another program
// saved since is read again, one it made is opened), so that the words
// other programs stored are known and kept, the word is added through
// AddUserWord, the file is saved, and the lock is let go.
#ifndef LXV_LXVDICT_WORD_STORE_H_
#define LXV_LXVDICT_WORD_STORE_H_

#include <functional>
#include <string>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "platform/env.h"

namespace lxv {

// Where a checker's dictionaries are: the main dictionary's path and the
// directory of the user dictionaries (empty or ending in a separator).
struct CheckerDictionaries {
  std::string Main;
  std::string UserDirectory;
  // False for a dictionary found by name when there is no user directory
  // (neither XDG_DATA_HOME nor HOME): no user dictionary is searched and
  // no word stored.
  bool HasUserDirectory = true;
  // The user's own directory of a dictionary found by name: made for the
  // user alone (0700) when the first word is stored, the dictionaries made
  // in it 0600.
  bool OwnDirectory = false;
};

// Where the dictionaries of a main dictionary given by name or path
// (dictionary/places.h) are.
CheckerDictionaries CheckerDictionariesAt(const DictionaryLocation& location);

// A warning about a user dictionary that is searched but not written.
using DictionaryWarning =
    std::function<void(const std::string& path, const std::string& warning)>;

// True for a byte (code page 437) that the dictionaries hold as a letter.
bool IsDictionaryLetter(const DictionaryLibrary& lib, uint8_t c);

// The main dictionary without -d: $LXV_DICTIONARY, else VORNE.DCT in the
// current directory.
std::string DefaultMainDictionary();

// Opens the main dictionary at path and checks it as check does. False,
// with *error saying why, when it cannot be opened or is damaged (a word
// list, a file cut short): lookup in it would call every word unknown. The
// message on a damaged one ends in "; " and not_done, what is therefore
// not done; nothing stays open then.
bool OpenCheckedMainDictionary(DictionaryLibrary* lib, Env* env,
                               const std::string& path, const char* not_done,
                               std::string* error);

// Opens the main dictionary and every user dictionary of the directory,
// the highest number newest, as update does; writable: the user
// dictionaries are opened to store words in, else for reading only. False,
// with *error saying why, when the main dictionary cannot be opened or is
// damaged as a main dictionary (lookup in it would call every word
// unknown). A user dictionary that cannot be opened is passed over, one
// that is damaged (or, when writable, cannot be written) is still
// searched; warn is told why.
bool OpenCheckerDictionaries(DictionaryLibrary* lib, Env* env,
                             const CheckerDictionaries& where, bool writable,
                             const DictionaryWarning& warn, std::string* error);

// Opens the user dictionary at path at the head of lib's set (the newest)
// as OpenCheckerDictionaries opens each; false, with warn told why, when
// it cannot be opened at all.
bool OpenUserDictionary(DictionaryLibrary* lib, const std::string& path,
                        bool writable, const DictionaryWarning& warn);

// The directory of the user dictionaries that an option names: a
// directory, or a VORNE<n>.USR in it (which need not exist yet). False
// when path is neither.
bool UserDirectoryOf(Env* env, const std::string& path, std::string* directory);

struct StoreOutcome {
  enum Kind {
    kStored,     // the word is on disk
    kKnown,      // a dictionary knows it already (perhaps since the look)
    kNotStored,  // Why says why; no file changed
  };
  Kind Result = kNotStored;
  std::string Why;
  // Not stored only because another program held the directory for the
  // whole wait: a later store may get it.
  bool Busy = false;
  // Not stored because the file could not be saved.
  bool SaveFailed = false;
  // False when the dictionaries could not be opened again: nothing is open
  // (Why says why).
  bool DictionariesOpen = true;
};

struct StoreOptions {
  // How long the store waits for the directory's lock (milliseconds).
  int LockWaitMs = kStoreLockWaitMs;
  // A name the word list holds with a capital, typed in lower case:
  // lookup, which has no case, knows it, so it is stored unless a user
  // dictionary holds it as it stands.
  bool KnownInAnotherCase = false;
};

// Stores word (code page 437, one dictionary word) in the newest user
// dictionary of where.UserDirectory at once, as update would (VORNE1.USR
// is created when there is none, VORNE2.USR and on when it is full; when
// the newest is damaged, the next number after it is made): under update's
// lock on the directory, taken for this store only. The user's own
// directory (where.OwnDirectory) is made first. Under the lock the files
// that killed saves left are removed, and the dictionaries open in lib are
// brought up to what is on disk: each user dictionary that another program
// saved since is read again, and a VORNE<n>.USR made since is opened (lib
// with nothing open: everything is opened; a user dictionary removed, or
// one that cannot be read again: everything is opened again). lib's
// dictionaries stay open for checking afterwards.
StoreOutcome StoreUserWord(DictionaryLibrary* lib, Env* env,
                           const CheckerDictionaries& where,
                           const std::string& word,
                           const DictionaryWarning& warn,
                           const StoreOptions& options = {});

}  // namespace lxv

#endif  // LXV_LXVDICT_WORD_STORE_H_
