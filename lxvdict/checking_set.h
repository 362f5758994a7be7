// The dictionaries that a spell-checking program holds open (lxvdict's
// pipe, the Enchant provider): the main dictionary, refused when it is
// damaged, and every VORNE1.USR to VORNE9.USR of the user directory, each
// searched even when it cannot be written. And the one way such a program
// stores a word the user adds: whole, under update's lock on the directory,
// for that one word.
#ifndef LXV_LXVDICT_CHECKING_SET_H_
#define LXV_LXVDICT_CHECKING_SET_H_

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "platform/env.h"
#include "texttables/upcase.h"

namespace lxv {

// True when the code page 437 byte c is a letter of the dictionaries' words:
// a character of the CodeAlphabet other than the apostrophe, the backquote,
// the hyphen and the blanks. Digits are no letters.
bool IsWordLetter(const DictionaryLibrary& lib, uint8_t c);

// The capacity of a VORNE1.USR made for the first word, as update makes it.
constexpr int32_t kFirstUserDictionaryCapacity = 50;

// Opens the dictionaries at location into lib, which holds none: the main
// dictionary, checked as `lxvdict check` checks one, then every VORNE<n>.USR
// of the user directory, the highest number newest, as update opens them.
// With writable_users a user dictionary is opened for writing where it may
// be; else every one is opened for reading only. A user dictionary that
// cannot be opened, or not written, is a warning (one line each, naming
// it, added to *warnings). False, with *error one line, when the main
// dictionary cannot be opened or is damaged.
bool OpenCheckingSet(DictionaryLibrary* lib, const DictionaryLocation& location,
                     bool writable_users, std::vector<std::string>* warnings,
                     std::string* error);

struct StoreOutcome {
  enum Kind {
    kStored,   // stored and saved
    kKnown,    // a user dictionary knows it already (or it is one letter)
    kRefused,  // not stored: Why says why, in one line
  };
  Kind Result = kRefused;
  std::string Why;
};

// Stores one word (code page 437) in the newest user dictionary at
// location, as update stores it, and saves it at once: takes update's lock
// on the user directory for this store alone (the user's own directory of
// a dictionary found by name is made first), opens the user dictionaries
// as they are on disk now, so that the words another program stored
// meanwhile are kept, stores through AddUserWord (VORNE1.USR is made when
// there is none, the next file when one is full), saves, and releases the
// lock. Nothing stays open. The caller has found that its main dictionary
// does not know the word.
StoreOutcome StoreUserWordNow(Env* env, const UpcaseTable* upcase,
                              const DictionaryLocation& location,
                              const std::string& word);

}  // namespace lxv

#endif  // LXV_LXVDICT_CHECKING_SET_H_
