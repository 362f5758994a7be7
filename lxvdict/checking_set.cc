// Opening the dictionaries of a spell-checking program, and storing one
// word the user adds.
#include "lxvdict/checking_set.h"

#include "lxvdict/check.h"
#include "lxvdict/lxvdict.h"
#include "platform/exit_chain.h"

namespace lxv {
namespace {

// Why a user dictionary is open for reading only, naming it once: the
// refusal to open it for writing, which starts with its path ("X has 2
// names (hard links); ...", "X: Permission denied").
std::string WhyReadOnly(const std::string& path, const Status& s) {
  const std::string& m = s.message();
  if (m.size() > path.size() + 1 && m.compare(0, path.size(), path) == 0) {
    if (m.compare(path.size(), 2, ": ") == 0) {
      return path + " is open for reading only: " + m.substr(path.size() + 2);
    }
    if (m[path.size()] == ' ') return m;
  }
  return path + " is open for reading only: " + s.ToString();
}

// Opens every VORNE<n>.USR of the user directory, lowest number first, so
// that the highest is the newest.
void OpenUserDictionaries(DictionaryLibrary* lib,
                          const DictionaryLocation& location,
                          bool writable_users,
                          std::vector<std::string>* warnings) {
  if (!location.HasUserDirectory) return;
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string path =
        NumberedUserDictionary(location.UserDirectory, digit);
    FileInfo info;
    if (!lib->env->GetFileInfo(path, &info).ok()) continue;
    Status not_writable, s;
    const bool opened =
        (writable_users && OpenDictionary(lib, path, false, &not_writable)) ||
        OpenUserDictionaryReadOnly(lib, path, &s);
    if (!opened) {
      warnings->push_back("cannot open the user dictionary " + path + ": " +
                          s.ToString());
      continue;
    }
    const Status blocked = InspectDictionary(DictionaryAt(lib, 0)).WriteBlock;
    if (blocked.ok() || (!writable_users && !blocked.IsCorruption())) continue;
    const std::string why = not_writable.ok() || blocked.IsCorruption()
                                ? blocked.message()
                                : WhyReadOnly(path, not_writable);
    warnings->push_back(why + "; its words are searched, none is added to it");
  }
}

}  // namespace

bool IsWordLetter(const DictionaryLibrary& lib, uint8_t c) {
  if (c >= '0' && c <= '9') return false;
  const CharCode code = lib.Codes[c];
  // Code 0 is 'A', and every byte outside the alphabet.
  if (code == 0) return c == 'A' || c == 'a';
  return code != 26 && code != 27 && code < 60;
}

bool OpenCheckingSet(DictionaryLibrary* lib, const DictionaryLocation& location,
                     bool writable_users, std::vector<std::string>* warnings,
                     std::string* error) {
  const std::string& main = location.Main;
  Status s;
  if (!OpenDictionary(lib, main, true, &s)) {
    *error = "cannot open the main dictionary " + main + ": " + s.ToString();
    return false;
  }
  // Lookup in a main dictionary that is no dictionary at all (a word list,
  // a cut file) would call every word unknown: refused, as unknown refuses
  // it.
  DictionaryCheck check;
  s = CheckDictionaryFile(lib->env, main, false, &check);
  if (!s.ok()) {
    *error = "cannot open the main dictionary " + main + ": " + s.ToString();
    return false;
  }
  if (!check.Sound()) {
    *error = main +
             " is damaged as a main dictionary (lxvdict check tells how); no "
             "word was looked up";
    return false;
  }
  OpenUserDictionaries(lib, location, writable_users, warnings);
  return true;
}

StoreOutcome StoreUserWordNow(Env* env, const UpcaseTable* upcase,
                              const DictionaryLocation& location,
                              const std::string& word) {
  StoreOutcome outcome;
  if (!location.Name.empty()) {
    Status s = MakeUserDirectory(location);
    if (!s.ok()) {
      outcome.Why =
          location.HasUserDirectory
              ? "cannot make " + location.UserDirectory + ": " + s.message()
              : s.message();
      return outcome;
    }
  }
  const std::string& directory = location.UserDirectory;
  const std::string lock_path = directory.empty() ? "." : directory;
  // Declared first, so that it is released after the dictionaries close.
  std::unique_ptr<FileLock> lock;
  Status s = env->LockFile(lock_path, &lock);
  if (!s.ok()) {
    outcome.Why = s.IsBusy()
                      ? "another program (update?) is adding words to "
                        "the user dictionaries in " +
                            lock_path + "; try again when it has finished"
                      : "cannot lock the user dictionaries in " + lock_path +
                            ": " + s.ToString();
    return outcome;
  }
  DictionaryLibrary lib;
  // Destroyed before the library: its step closes every dictionary, which
  // saves what a failed save left in memory, still under the lock.
  ExitChain exits;
  InitDictionaryLibrary(&lib, env, upcase, &exits);
  if (!location.Name.empty()) lib.NewFileMode = kPrivateFileMode;
  std::vector<std::string> warnings;
  OpenUserDictionaries(&lib, location, true, &warnings);
  const std::string first = NumberedUserDictionary(directory, 1);
  FileInfo info;
  if (DictionaryAt(&lib, 0) == nullptr &&
      !env->GetFileInfo(first, &info).ok()) {
    s = CreateUserDictionary(&lib, first, kFirstUserDictionaryCapacity);
    if (!s.ok()) {
      outcome.Why = "cannot create " + first + ": " + s.ToString();
      return outcome;
    }
  }
  const AddOutcome added = AddUserWord(&lib, word, directory);
  switch (added.Result) {
    case AddOutcome::kStored:
      s = CloseAllDictionaries(&lib);
      if (s.ok()) {
        outcome.Result = StoreOutcome::kStored;
      } else {
        outcome.Why = "it was not saved: " + s.ToString();
      }
      break;
    case AddOutcome::kKnown:
      outcome.Result = StoreOutcome::kKnown;
      break;
    case AddOutcome::kUnstorable:
      outcome.Why = "it holds a character the dictionaries cannot store";
      break;
    case AddOutcome::kAllFull:
      outcome.Why = first + " to VORNE9.USR are all full";
      break;
    case AddOutcome::kFailed:
      outcome.Why = added.Error.ToString();
      break;
  }
  return outcome;
}

}  // namespace lxv
