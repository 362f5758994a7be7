// The dictionaries behind lxvdict's pipe: the main dictionary and the user
// dictionaries VORNE1.USR..VORNE9.USR of one directory, opened as update
// opens them (the highest number newest), and new words stored in them
// through StoreUserWord (word_store.h), under the directory's lock for the
// moment of each store, or in a personal word list (word_list.h).
#ifndef LXV_LXVDICT_PIPE_STORE_H_
#define LXV_LXVDICT_PIPE_STORE_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/word_list.h"
#include "lxvdict/word_store.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {

// A word to store: into the personal word list as ListWord, or into the
// user dictionaries as Cp437 (one they can hold); Shown is the word as
// messages name it.
struct WordToStore {
  std::string Shown;
  std::string ListWord;
  std::string Cp437;
  // A name the main dictionary holds, typed in lower case: stored unless a
  // user dictionary holds it already.
  bool KnownInAnotherCase = false;
};

class PipeDictionaries {
 public:
  PipeDictionaries(Env* env, const UpcaseTable* upcase);
  PipeDictionaries(const PipeDictionaries&) = delete;
  PipeDictionaries& operator=(const PipeDictionaries&) = delete;
  ~PipeDictionaries();

  // Opens the main dictionary and every VORNE<n>.USR of the user
  // directory (word_store.h); writable: the user dictionaries are opened
  // to store words in. False, with *error, when the main dictionary cannot
  // be opened or is damaged as a main dictionary.
  bool Open(const CheckerDictionaries& where, bool writable,
            std::string* error);

  DictionaryLibrary* Library() { return &lib_; }

  // Takes the personal word list at path (ispell's and hunspell's kind)
  // for the new words; false, with *error, when it cannot be read.
  bool UseWordList(const std::string& path, std::string* error);
  const PersonalWordList* WordList() const { return word_list_.get(); }

  // Warnings about user dictionaries that cannot be written (each said once
  // a session), gathered since the last call.
  std::vector<std::string> TakeWarnings();

  struct Stored {
    bool Ok = false;    // stored and saved, or known already
    std::string Why;    // why not
    std::string Notes;  // lines to say besides (a word cut to 30 letters)
    bool Saved = true;  // false: the save failed
    bool Busy = false;  // another program held the directory all the while
  };
  // Stores a word into the personal word list, or the newest user
  // dictionary, and brings it to the disk at once, waiting up to wait_ms
  // for the directory's lock.
  Stored Store(const WordToStore& word, int wait_ms);

  // Closes every dictionary; empty, or why the last words were not saved.
  std::string Close();

  // The dictionaries could not be opened again under the lock.
  bool Broken() const { return broken_; }

 private:
  DictionaryWarning Warn();

  Env* env_;
  const UpcaseTable* upcase_;
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists.
  DictionaryLibrary lib_;
  ExitChain exits_;
  CheckerDictionaries where_;
  std::unique_ptr<PersonalWordList> word_list_;
  bool broken_ = false;
  std::set<std::string> warned_;  // user dictionaries warned about
  std::vector<std::string> warnings_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_PIPE_STORE_H_
