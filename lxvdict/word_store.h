// The dictionaries that a spelling checker of text works with (the main
// dictionary and every VORNE1.USR..VORNE9.USR of a directory) and the
// storing of a word its user adds, shared by lxvdict's commands that serve
// editors (the pipe opens its dictionaries here too).
//
// A word is stored as update stores one, under update's lock on the
// directory, and the lock is held only for the moment of the store: the
// dictionaries are opened again under it, so that words other programs
// stored since are read and kept, the word is added through AddUserWord,
// the file is saved, and the lock is let go.
#ifndef LXV_LXVDICT_WORD_STORE_H_
#define LXV_LXVDICT_WORD_STORE_H_

#include <functional>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/env.h"

namespace lxv {

// Where a checker's dictionaries are: the main dictionary's path and the
// directory of the user dictionaries (empty or ending in a separator).
struct CheckerDictionaries {
  std::string Main;
  std::string UserDirectory;
};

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

// The directory of the user dictionaries that an option names: a
// directory, or a VORNE<n>.USR in it (which need not exist yet). False
// when path is neither.
bool UserDirectoryOf(Env* env, const std::string& path, std::string* directory);

struct StoreOutcome {
  enum Kind {
    kStored,     // the word is on disk
    kKnown,      // a dictionary knows it already (perhaps since the reopen)
    kNotStored,  // Why says why; no file changed
  };
  Kind Result = kNotStored;
  std::string Why;
  // False when the dictionaries could not be opened again: nothing is open
  // (Why says why).
  bool DictionariesOpen = true;
};

// Stores word (code page 437, one dictionary word) in the newest user
// dictionary of where.UserDirectory at once, as update would (VORNE1.USR
// is created when there is none, VORNE2.USR and on when it is full): under
// update's lock on the directory, with the dictionaries opened again first.
// The lock is let go before it returns.
StoreOutcome StoreUserWord(DictionaryLibrary* lib, Env* env,
                           const CheckerDictionaries& where,
                           const std::string& word,
                           const DictionaryWarning& warn);

}  // namespace lxv

#endif  // LXV_LXVDICT_WORD_STORE_H_
