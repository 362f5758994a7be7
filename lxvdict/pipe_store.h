// The dictionaries behind lxvdict's pipe: the main dictionary and the user
// dictionaries VORNE1.USR..VORNE9.USR of one directory, opened as update
// opens them (the highest number newest), and new words stored in them
// through AddUserWord as update stores them. One program at a time adds
// words to the user dictionaries of a directory: the directory's lock is
// taken at the first word to store.
#ifndef LXV_LXVDICT_PIPE_STORE_H_
#define LXV_LXVDICT_PIPE_STORE_H_

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {

class PipeDictionaries {
 public:
  PipeDictionaries(Env* env, const UpcaseTable* upcase);
  PipeDictionaries(const PipeDictionaries&) = delete;
  PipeDictionaries& operator=(const PipeDictionaries&) = delete;
  ~PipeDictionaries();

  // Opens main and every VORNE<n>.USR of directory (empty or ending in a
  // separator); writable: the user dictionaries are opened to store words
  // in. False, with *error, when the main dictionary cannot be opened or
  // is damaged as a main dictionary.
  bool Open(const std::string& main, const std::string& directory,
            bool writable, std::string* error);

  DictionaryLibrary* Library() { return &lib_; }

  // Warnings about user dictionaries that cannot be written (each said once
  // a session), gathered since the last call.
  std::vector<std::string> TakeWarnings();

  struct Stored {
    bool Ok = false;    // stored and saved, or known already
    std::string Why;    // why not
    std::string Notes;  // lines to say besides (a word cut to 30 letters)
    bool Saved = true;  // false: stored in memory, but the save failed
  };
  // Stores a word (code page 437, one that the dictionaries can hold) into
  // the newest user dictionary and brings it to the disk at once; shown is
  // the word as messages name it. With known_in_another_case (a name the
  // main dictionary holds, typed in lower case) it is stored unless a user
  // dictionary holds it already.
  Stored Store(const std::string& word, const std::string& shown,
               bool known_in_another_case = false);

  // Brings every user dictionary with words in memory to the disk; empty,
  // or why not.
  std::string Save();

  // Closes every dictionary; empty, or why the last words were not saved.
  std::string Close();

  // The dictionaries could not be opened again under the lock.
  bool Broken() const { return broken_; }

 private:
  bool OpenAll(std::string* error);
  bool TakeLock(std::string* why);
  Dictionary* NewestUserDictionary();
  bool Checkpoints(std::string* failure);

  Env* env_;
  const UpcaseTable* upcase_;
  // The exit chain is destroyed first, so that its step (closing every
  // dictionary) runs while the library still exists; the lock goes last.
  std::unique_ptr<FileLock> lock_;
  DictionaryLibrary lib_;
  ExitChain exits_;
  std::string main_;
  std::string directory_;
  bool writable_ = true;
  bool broken_ = false;
  std::set<std::string> warned_;  // user dictionaries warned about
  std::vector<std::string> warnings_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_PIPE_STORE_H_
