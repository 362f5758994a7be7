// What the POSIX Env learns of the other processes that use a directory:
// which one holds a lock on it (from the kernel's list, /proc/locks), and
// which temporary files of the saves' names no save holds any more.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_file.h"

namespace lxv {

bool IsDefaultTemporaryName(std::string_view name, std::string_view base) {
  constexpr size_t kRandom = 6;
  constexpr std::string_view kEnd = ".tmp";
  if (name.size() != base.size() + 1 + kRandom + kEnd.size() ||
      !name.starts_with(base) || name[base.size()] != '.' ||
      !name.ends_with(kEnd)) {
    return false;
  }
  for (char c : name.substr(base.size() + 1, kRandom)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

bool FindPosixLockHolder(const std::string& host_path, LockHolder* holder) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return false;
  char device[64];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev),
                minor(st.st_dev), static_cast<unsigned long long>(st.st_ino));
  // "1: FLOCK  ADVISORY  WRITE 4242 fe:00:1234 0 EOF"; a waiter's line has
  // "->" after the number.
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    int64_t process = 0;
    if (!(fields >> number >> kind >> mode >> access >> process >> where) ||
        kind != "FLOCK" || where != device || process <= 0) {
      continue;
    }
    holder->Process = process;
    std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
    std::getline(comm, holder->Program);
    return true;
  }
  return false;
}

Status RemoveAbandonedPosixFiles(
    const std::string& directory, const std::string& host_directory,
    const std::function<bool(std::string_view name)>& ours, int* removed) {
  *removed = 0;
  const int dir =
      ::open(host_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return PosixError(directory, errno);
  std::vector<std::string> names;
  // The listing reads a descriptor of its own; dir stays for the removals.
  DIR* listing = ::fdopendir(::fcntl(dir, F_DUPFD_CLOEXEC, 0));
  if (listing == nullptr) {
    const int error = errno;
    ::close(dir);
    return PosixError(directory, error);
  }
  while (const struct dirent* entry = ::readdir(listing)) {
    if (ours(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : names) {
    const int fd =
        ::openat(dir, name.c_str(),
                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held, named;
    // A save's own file is locked until it is put in place; one whose save
    // was killed has lost its lock. The name must still hold the file
    // locked when it is removed.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_nlink == 1 && held.st_uid == ::geteuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino &&
        ::unlinkat(dir, name.c_str(), 0) == 0) {
      ++*removed;
    }
    ::close(fd);
  }
  ::close(dir);
  return Status::OK();
}

}  // namespace lxv
