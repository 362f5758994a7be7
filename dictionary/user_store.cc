// The lock on the user dictionaries of a directory, and their opening for a
// run that stores words.
#include "dictionary/dictionary.h"

namespace lxv {

Status LockUserDictionaries(Env* env, const std::string& directory,
                            std::unique_ptr<FileLock>* lock,
                            std::string* lock_path) {
  *lock_path = directory.empty() ? "." : directory;
  return env->LockFile(*lock_path, lock);
}

UserStoreOpening OpenUserDictionariesToStore(DictionaryLibrary* lib,
                                             const std::string& directory,
                                             std::unique_ptr<FileLock>* lock) {
  UserStoreOpening opening;
  Status locked =
      LockUserDictionaries(lib->env, directory, lock, &opening.LockPath);
  if (!locked.ok()) {
    opening.Result = locked.IsBusy() ? UserStoreOpening::kBusy
                                     : UserStoreOpening::kLockFailed;
    opening.Error = locked;
    return opening;
  }
  auto cannot = [&opening](UserStoreOpening::Kind kind, const std::string& path,
                           const Status& error) {
    opening.Result = kind;
    opening.Path = path;
    opening.Error = error;
    return opening;
  };
  const std::string first = NumberedUserDictionary(directory, 1);
  FileInfo info;
  Status error;
  if (lib->env->GetFileInfo(first, &info).ok()) {
    if (!OpenDictionary(lib, first, false, &error)) {
      return cannot(UserStoreOpening::kCannotOpen, first, error);
    }
  } else {
    error = CreateUserDictionary(lib, first, kUserDictionaryCapacity);
    if (!error.ok())
      return cannot(UserStoreOpening::kCannotCreate, first, error);
  }
  for (int digit = 2; digit <= 9; ++digit) {
    const std::string path = NumberedUserDictionary(directory, digit);
    Status there = lib->env->GetFileInfo(path, &info);
    if (there.IsNotFound()) continue;
    // A file that cannot even be looked at may hold words: skipping it
    // would store them again in a later file.
    if (!there.ok()) return cannot(UserStoreOpening::kCannotOpen, path, there);
    if (!OpenDictionary(lib, path, false, &error)) {
      return cannot(UserStoreOpening::kCannotOpen, path, error);
    }
  }
  // The set is newest first: VORNE1.USR is named first.
  for (int i = 0; Dictionary* d = DictionaryAt(lib, i); ++i) {
    const DictionaryInfo seen = InspectDictionary(d);
    if (!seen.IsMain && !seen.WriteBlock.ok()) {
      opening.Damaged.insert(opening.Damaged.begin(),
                             seen.WriteBlock.message());
    }
  }
  if (!opening.Damaged.empty()) opening.Result = UserStoreOpening::kDamaged;
  return opening;
}

}  // namespace lxv
