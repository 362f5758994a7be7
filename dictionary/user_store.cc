// The lock on the user dictionaries of a directory, what its holder
// clears, and their opening for a run that stores words.
#include <chrono>
#include <thread>

#include "dictionary/dictionary.h"

namespace lxv {

Status LockUserDictionaries(Env* env, const std::string& directory, int wait_ms,
                            std::unique_ptr<FileLock>* lock,
                            std::string* lock_path, LockHolder* holder) {
  *lock_path = directory.empty() ? "." : directory;
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    Status s = env->LockFile(*lock_path, lock);
    if (!s.IsBusy()) return s;
    lock->reset();
    if (std::chrono::steady_clock::now() >= until) {
      *holder = LockHolder();
      env->FindLockHolder(*lock_path, holder);
      return s;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string HolderName(const LockHolder& holder) {
  if (holder.Process <= 0) return "another program";
  return (holder.Program.empty() ? std::string("a program") : holder.Program) +
         " (process " + std::to_string(holder.Process) + ")";
}

bool HolderIsUpdate(const LockHolder& holder) {
  return holder.Program == "update";
}

int RemoveAbandonedSaves(Env* env, const std::string& directory) {
  // VORNE1.USR.k3Q9xZ.tmp: a user dictionary's name, in any case, and the
  // ending the saves draw.
  constexpr size_t kBase = 10;  // VORNE1.USR
  auto ours = [](std::string_view name) {
    return name.size() > kBase && IsUserDictionaryName(name.substr(0, kBase)) &&
           IsDefaultTemporaryName(name, name.substr(0, kBase));
  };
  int removed = 0;
  env->RemoveAbandonedFiles(directory, ours, &removed);
  return removed;
}

UserStoreOpening OpenUserDictionariesToStore(DictionaryLibrary* lib,
                                             const std::string& directory,
                                             std::unique_ptr<FileLock>* lock) {
  UserStoreOpening opening;
  Status locked =
      LockUserDictionaries(lib->env, directory, kStoreLockWaitMs, lock,
                           &opening.LockPath, &opening.Holder);
  if (!locked.ok()) {
    opening.Result = locked.IsBusy() ? UserStoreOpening::kBusy
                                     : UserStoreOpening::kLockFailed;
    opening.Error = locked;
    return opening;
  }
  RemoveAbandonedSaves(lib->env, directory);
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
