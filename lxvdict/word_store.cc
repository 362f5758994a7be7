// Opening a checker's dictionaries, and storing one word under update's
// lock for the moment of the store.
#include "lxvdict/word_store.h"

#include <cstdlib>
#include <memory>

#include "lxvdict/check.h"
#include "lxvdict/lxvdict.h"
#include "platform/dos_path.h"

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

Dictionary* NewestUserDictionary(DictionaryLibrary* lib) {
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(lib, k)) != nullptr; ++k) {
    if (!InspectDictionary(d).IsMain) return d;
  }
  return nullptr;
}

// Brings every user dictionary with words in memory to the disk.
Status SaveHeldWords(DictionaryLibrary* lib) {
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(lib, k)) != nullptr; ++k) {
    const DictionaryInfo info = InspectDictionary(d);
    if (info.IsMain || info.PendingWords == 0 || !info.WriteBlock.ok()) {
      continue;
    }
    Status s = Checkpoint(lib, d);
    if (!s.ok()) return s;
  }
  return Status::OK();
}

StoreOutcome NotStored(const std::string& why) {
  StoreOutcome outcome;
  outcome.Result = StoreOutcome::kNotStored;
  outcome.Why = why;
  return outcome;
}

}  // namespace

bool IsDictionaryLetter(const DictionaryLibrary& lib, uint8_t c) {
  if (c >= '0' && c <= '9') return false;
  const CharCode code = lib.Codes[c];
  if (code == 0) return c == 'A' || c == 'a';
  return code != 26 && code != 27 && code < 60;
}

std::string DefaultMainDictionary() {
  const char* from_environment = std::getenv("LXV_DICTIONARY");
  return from_environment != nullptr && *from_environment != '\0'
             ? from_environment
             : "VORNE.DCT";
}

bool OpenCheckedMainDictionary(DictionaryLibrary* lib, Env* env,
                               const std::string& path, const char* not_done,
                               std::string* error) {
  Status s;
  if (!OpenDictionary(lib, path, true, &s)) {
    *error = "cannot open the main dictionary " + path + ": " + s.ToString();
    return false;
  }
  DictionaryCheck check;
  s = CheckDictionaryFile(env, path, false, &check);
  if (!s.ok()) {
    CloseAllDictionaries(lib);
    *error = "cannot open the main dictionary " + path + ": " + s.ToString();
    return false;
  }
  if (!check.Sound()) {
    CloseAllDictionaries(lib);
    *error = path + " is damaged as a main dictionary (lxvdict check tells " +
             "how); " + not_done;
    return false;
  }
  return true;
}

bool OpenCheckerDictionaries(DictionaryLibrary* lib, Env* env,
                             const CheckerDictionaries& where, bool writable,
                             const DictionaryWarning& warn,
                             std::string* error) {
  // Lookup in a main dictionary that is no dictionary at all (a word list,
  // a cut file) would call every word unknown: refused, as unknown refuses
  // it.
  if (!OpenCheckedMainDictionary(lib, env, where.Main, "no word was looked up",
                                 error)) {
    return false;
  }
  Status s;
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string path = NumberedUserDictionary(where.UserDirectory, digit);
    FileInfo info;
    if (!env->GetFileInfo(path, &info).ok()) continue;
    // One that cannot be written is still searched.
    Status not_writable;
    if (!(writable && OpenDictionary(lib, path, false, &not_writable)) &&
        !OpenUserDictionaryReadOnly(lib, path, &s)) {
      warn(path,
           "cannot open the user dictionary " + path + ": " + s.ToString());
      continue;
    }
    const Status blocked = InspectDictionary(DictionaryAt(lib, 0)).WriteBlock;
    if (blocked.ok()) continue;
    // A dictionary opened for reading only on purpose is no news.
    if (blocked.IsCorruption()) {
      warn(path, blocked.message() +
                     "; its words are searched, none is added to it (lxvdict "
                     "check " +
                     path + " tells what is wrong)");
    } else if (writable) {
      warn(path, (not_writable.ok() ? blocked.message()
                                    : WhyReadOnly(path, not_writable)) +
                     "; its words are searched, none is added to it");
    }
  }
  return true;
}

bool UserDirectoryOf(Env* env, const std::string& path,
                     std::string* directory) {
  if (path.empty()) {
    directory->clear();
    return true;
  }
  FileInfo info;
  if (env->GetFileInfo(path, &info).ok() && info.IsDirectory) {
    const char last = path.back();
    *directory = path;
    if (last != '/' && last != '\\' && last != ':') {
      *directory += IsDosPath(path) ? "\\" : "/";
    }
    return true;
  }
  if (IsUserDictionaryName(path)) {
    *directory = DirectoryOf(path);
    return true;
  }
  return false;
}

StoreOutcome StoreUserWord(DictionaryLibrary* lib, Env* env,
                           const CheckerDictionaries& where,
                           const std::string& word,
                           const DictionaryWarning& warn) {
  const std::string& directory = where.UserDirectory;
  std::string lock_path;
  std::unique_ptr<FileLock> lock;
  Status s = LockUserDictionaries(env, directory, &lock, &lock_path);
  if (!s.ok()) {
    return NotStored(
        s.IsBusy() ? "another program (update?) is adding words to the user "
                     "dictionaries in " +
                         lock_path + "; try again when it has finished"
                   : "cannot lock the user dictionaries in " + lock_path +
                         ": " + s.ToString());
  }
  // Opened again under the lock, so that the words other programs stored
  // since the dictionaries were opened are known, and kept when the file
  // is written.
  auto reopen = [&](StoreOutcome* outcome) {
    CloseAllDictionaries(lib);
    std::string error;
    if (!OpenCheckerDictionaries(lib, env, where, true, warn, &error)) {
      outcome->DictionariesOpen = false;
      if (!outcome->Why.empty()) outcome->Why += "; ";
      outcome->Why += error;
      return false;
    }
    return true;
  };
  StoreOutcome outcome;
  if (!reopen(&outcome)) return outcome;
  if (IsKnownWord(lib, word)) {
    outcome.Result = StoreOutcome::kKnown;
    return outcome;
  }
  const std::string first = NumberedUserDictionary(directory, 1);
  FileInfo info;
  if (NewestUserDictionary(lib) == nullptr &&
      !env->GetFileInfo(first, &info).ok()) {
    s = CreateUserDictionary(lib, first, kUserDictionaryCapacity);
    if (!s.ok())
      return NotStored("cannot create " + first + ": " + s.ToString());
  }
  const AddOutcome added = AddUserWord(lib, word, directory, true);
  switch (added.Result) {
    case AddOutcome::kStored:
      break;
    case AddOutcome::kKnown:
      outcome.Result = StoreOutcome::kKnown;
      return outcome;
    case AddOutcome::kUnstorable:
      return NotStored("it holds a character the dictionaries cannot store");
    case AddOutcome::kAllFull:
      return NotStored(first + " to VORNE9.USR are all full");
    case AddOutcome::kFailed:
      outcome = NotStored(added.Error.ToString());
      reopen(&outcome);  // nothing of the failed store stays in memory
      return outcome;
  }
  s = SaveHeldWords(lib);
  if (!s.ok()) {
    outcome = NotStored("it was not saved: " + s.ToString());
    reopen(&outcome);
    return outcome;
  }
  outcome.Result = StoreOutcome::kStored;
  return outcome;
}

}  // namespace lxv
