// Opening a checker's dictionaries, and storing one word under update's
// lock for the moment of the store.
#include "lxvdict/word_store.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "lxvdict/check.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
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

// The n of a path ending in VORNE<n>.USR.
int DigitOf(const std::string& path) { return path[path.size() - 5] - '0'; }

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

CheckerDictionaries CheckerDictionariesAt(const DictionaryLocation& location) {
  CheckerDictionaries where;
  where.Main = location.Main;
  where.UserDirectory = location.UserDirectory;
  where.HasUserDirectory = location.HasUserDirectory;
  where.OwnDirectory = !location.Name.empty();
  return where;
}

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
  if (!where.HasUserDirectory) return true;
  for (int digit = 1; digit <= 9; ++digit) {
    const std::string path = NumberedUserDictionary(where.UserDirectory, digit);
    FileInfo info;
    if (env->GetFileInfo(path, &info).ok()) {
      OpenUserDictionary(lib, path, writable, warn);
    }
  }
  return true;
}

bool OpenUserDictionary(DictionaryLibrary* lib, const std::string& path,
                        bool writable, const DictionaryWarning& warn) {
  // One that cannot be written is still searched.
  Status s;
  Status not_writable;
  if (!(writable && OpenDictionary(lib, path, false, &not_writable)) &&
      !OpenUserDictionaryReadOnly(lib, path, &s)) {
    warn(path, "cannot open the user dictionary " + path + ": " + s.ToString());
    return false;
  }
  const Status blocked = InspectDictionary(DictionaryAt(lib, 0)).WriteBlock;
  if (blocked.ok()) return true;
  // A dictionary opened for reading only on purpose is no news.
  if (blocked.IsCorruption()) {
    warn(path,
         blocked.message() + "; its words are searched, none is added " +
             (writable ? "to it, new words go to the next number" : "to it") +
             " (lxvdict check " + path + " tells what is wrong)");
  } else if (writable) {
    warn(path, (not_writable.ok() ? blocked.message()
                                  : WhyReadOnly(path, not_writable)) +
                   "; its words are searched, none is added to it");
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

namespace {

// Everything opened again under the lock.
bool OpenAgain(DictionaryLibrary* lib, Env* env,
               const CheckerDictionaries& where, const DictionaryWarning& warn,
               StoreOutcome* outcome) {
  CloseAllDictionaries(lib);
  std::string error;
  if (OpenCheckerDictionaries(lib, env, where, true, warn, &error)) {
    return true;
  }
  outcome->DictionariesOpen = false;
  if (!outcome->Why.empty()) outcome->Why += "; ";
  outcome->Why += error;
  return false;
}

// Brings the dictionaries open in lib up to what the directory holds now,
// under its lock: a user dictionary that another program saved since it
// was read is read again, a VORNE<n>.USR newer than every one open is
// opened; anything else that changed (a file gone, one that cannot be read
// again, one made below the newest) has everything opened again.
bool LookAgain(DictionaryLibrary* lib, Env* env,
               const CheckerDictionaries& where, const DictionaryWarning& warn,
               StoreOutcome* outcome) {
  if (DictionaryAt(lib, 0) == nullptr) {
    return OpenAgain(lib, env, where, warn, outcome);
  }
  bool open[10] = {};
  int newest = 0;
  Dictionary* d;
  for (int k = 0; (d = DictionaryAt(lib, k)) != nullptr; ++k) {
    const DictionaryInfo info = InspectDictionary(d);
    if (info.IsMain) continue;
    FileInfo there;
    if (!env->GetFileInfo(info.Path, &there).ok() ||
        !RereadIfChanged(lib, d).ok()) {
      return OpenAgain(lib, env, where, warn, outcome);
    }
    open[DigitOf(info.Path)] = true;
    newest = std::max(newest, DigitOf(info.Path));
  }
  for (int digit = 1; digit <= 9; ++digit) {
    if (open[digit]) continue;
    const std::string path = NumberedUserDictionary(where.UserDirectory, digit);
    std::unique_ptr<File> file;
    // One that could not be opened before, and still cannot, stays out.
    if (!env->OpenReadOnly(path, &file).ok()) continue;
    file.reset();
    if (digit < newest) return OpenAgain(lib, env, where, warn, outcome);
    OpenUserDictionary(lib, path, true, warn);
    newest = digit;
  }
  return true;
}

// Where a word goes when the newest user dictionary is damaged: a new file
// of the next number that no file has. Empty, with *why, when none is
// left.
std::string AfterDamaged(Env* env, const std::string& directory,
                         const std::string& damaged, std::string* why) {
  for (int digit = DigitOf(damaged) + 1; digit <= 9; ++digit) {
    const std::string path = NumberedUserDictionary(directory, digit);
    FileInfo info;
    if (env->GetFileInfo(path, &info).IsNotFound()) return path;
  }
  *why = damaged +
         " is damaged, and no number after it is free (lxvdict check " +
         damaged + " tells what is wrong)";
  return "";
}

}  // namespace

StoreOutcome StoreUserWord(DictionaryLibrary* lib, Env* env,
                           const CheckerDictionaries& where,
                           const std::string& word,
                           const DictionaryWarning& warn,
                           const StoreOptions& options) {
  const std::string& directory = where.UserDirectory;
  if (!where.HasUserDirectory) return NotStored(kNoUserDirectory);
  if (where.OwnDirectory) {
    Status made = MakePrivateDirectory(directory);
    if (!made.ok()) {
      return NotStored("cannot make " + directory + ": " + made.message());
    }
    lib->PrivateNewFiles = true;
  }
  std::string lock_path;
  std::unique_ptr<FileLock> lock;
  LockHolder holder;
  Status s = LockUserDictionaries(env, directory, options.LockWaitMs, &lock,
                                  &lock_path, &holder);
  if (!s.ok()) {
    StoreOutcome busy =
        NotStored(s.IsBusy() ? "the user dictionaries in " + lock_path +
                                   " are held by " + HolderName(holder)
                             : "cannot lock the user dictionaries in " +
                                   lock_path + ": " + s.ToString());
    busy.Busy = s.IsBusy();
    return busy;
  }
  RemoveAbandonedSaves(env, directory);
  StoreOutcome outcome;
  if (!LookAgain(lib, env, where, warn, &outcome)) return outcome;
  const bool known =
      options.KnownInAnotherCase
          ? UserDictionariesHold(lib, UpcaseString(*lib->upcase, word))
          : IsKnownWord(lib, word);
  if (known) {
    outcome.Result = StoreOutcome::kKnown;
    return outcome;
  }
  const std::string first = NumberedUserDictionary(directory, 1);
  Dictionary* newest = NewestUserDictionary(lib);
  std::string make;
  FileInfo info;
  int32_t capacity = kOverflowDictionaryCapacity;
  if (newest == nullptr && !env->GetFileInfo(first, &info).ok()) {
    make = first;
    capacity = kUserDictionaryCapacity;
  } else if (newest != nullptr &&
             InspectDictionary(newest).WriteBlock.IsCorruption()) {
    std::string why;
    make = AfterDamaged(env, directory, InspectDictionary(newest).Path, &why);
    if (make.empty()) return NotStored(why);
  }
  if (!make.empty()) {
    s = CreateUserDictionary(lib, make, capacity);
    if (!s.ok())
      return NotStored("cannot create " + make + ": " + s.ToString());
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
      OpenAgain(lib, env, where, warn, &outcome);  // nothing of it stays
      return outcome;
  }
  s = SaveHeldWords(lib);
  if (!s.ok()) {
    outcome = NotStored(s.ToString());
    outcome.SaveFailed = true;
    OpenAgain(lib, env, where, warn, &outcome);
    return outcome;
  }
  outcome.Result = StoreOutcome::kStored;
  return outcome;
}

}  // namespace lxv
