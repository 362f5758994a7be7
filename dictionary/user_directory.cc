// The lock on the directory of the user dictionaries, and what its holder
// clears.
#include "dictionary/user_directory.h"

#include <chrono>
#include <thread>

#include "dictionary/dictionary.h"

namespace lxv {
namespace {

constexpr auto kLockPause = std::chrono::milliseconds(50);

}  // namespace

std::string LockPathOf(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

Status LockForStore(Env* env, const std::string& directory, int wait_ms,
                    std::unique_ptr<FileLock>* lock, LockHolder* holder) {
  const std::string path = LockPathOf(directory);
  const auto until =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    Status s = env->LockFile(path, lock);
    if (!s.IsBusy()) return s;
    lock->reset();
    if (std::chrono::steady_clock::now() >= until) {
      *holder = LockHolder();
      env->FindLockHolder(path, holder);
      return s;
    }
    std::this_thread::sleep_for(kLockPause);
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

}  // namespace lxv
