// The Env of the real host: POSIX file calls, with DOS paths resolved
// through the drive map. errno becomes a Status only through PosixError.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/env.h"
#include "platform/posix_file.h"

namespace lxv {

void FillInfo(const struct stat& st, bool may_write, FileInfo* info) {
  info->IsDirectory = S_ISDIR(st.st_mode);
  info->IsRegular = S_ISREG(st.st_mode);
  info->Size = static_cast<uint64_t>(st.st_size);
  info->Device = static_cast<uint64_t>(st.st_dev);
  info->Inode = static_cast<uint64_t>(st.st_ino);
  info->Links = static_cast<uint64_t>(st.st_nlink);
  info->Mode = static_cast<uint32_t>(st.st_mode & 07777);
  info->Owner = static_cast<uint32_t>(st.st_uid);
  info->Group = static_cast<uint32_t>(st.st_gid);
  info->Writable = may_write && (st.st_mode & 0222) != 0;
  info->Modified =
      static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

Status PosixFile::Read(uint64_t offset, size_t n, uint8_t* buffer,
                       size_t* got) {
  *got = 0;
  if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
  while (*got < n) {
    ssize_t r = ::pread(fd_, buffer + *got, n - *got,
                        static_cast<off_t>(offset + *got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return PosixError(path_, errno);
    }
    if (r == 0) break;  // end of file
    *got += static_cast<size_t>(r);
  }
  return Status::OK();
}

Status PosixFile::Write(uint64_t offset, const uint8_t* data, size_t n) {
  if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
  size_t done = 0;
  while (done < n) {
    ssize_t r =
        ::pwrite(fd_, data + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return PosixError(path_, errno);
    }
    if (r == 0) return Status::NoSpace(path_ + ": short write");
    done += static_cast<size_t>(r);
  }
  return Status::OK();
}

Status PosixFile::GetSize(uint64_t* size) {
  FileInfo info;
  Status s = GetInfo(&info);
  *size = info.Size;
  return s;
}

Status PosixFile::Sync() {
  if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
  if (::fsync(fd_) != 0) return PosixError(path_, errno);
  return Status::OK();
}

Status PosixFile::GetInfo(FileInfo* info) {
  struct stat st;
  if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
  if (::fstat(fd_, &st) != 0) return PosixError(path_, errno);
  const int mode = ::fcntl(fd_, F_GETFL) & O_ACCMODE;
  FillInfo(st, mode == O_RDWR || mode == O_WRONLY, info);
  return Status::OK();
}

Status PosixFile::Close() {
  if (fd_ < 0) return Status::OK();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return PosixError(path_, errno);
  return Status::OK();
}

Status OpenFileAt(int dir_fd, const std::string& name, int flags,
                  const std::string& path, std::unique_ptr<File>* file) {
  // Checked before the open, which would already empty it (O_TRUNC). A
  // device is never a file of ours to write: what is written to it is not
  // kept as a file, and opening one may act on the device.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY;
  const int at_flags = (flags & O_NOFOLLOW) != 0 ? AT_SYMLINK_NOFOLLOW : 0;
  struct stat before;
  if (writing && (flags & O_EXCL) == 0 &&
      ::fstatat(dir_fd, name.c_str(), &before, at_flags) == 0) {
    if (S_ISCHR(before.st_mode) || S_ISBLK(before.st_mode)) {
      return Status::IOError(path + ": is not a regular file");
    }
    if (ReadOnlyByMode(before)) return PosixError(path, EACCES);
  }
  // O_NONBLOCK so that opening a FIFO does not wait for a writer.
  int fd;
  do {
    fd = ::openat(dir_fd, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) {
      return Status::Changed(path + " is now a symbolic link");
    }
    return PosixError(path, errno);
  }
  // A directory, a FIFO or a socket opens on POSIX but is never a file of
  // ours: reading a FIFO could wait for ever.
  struct stat st;
  if (::fstat(fd, &st) == 0 &&
      (S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
       (writing && (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))))) {
    ::close(fd);
    return Status::IOError(path + (S_ISDIR(st.st_mode)
                                       ? ": is a directory"
                                       : ": is not a regular file"));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *file = std::make_unique<PosixFile>(fd, path);
  return Status::OK();
}

namespace {

class PosixSequentialFile final : public SequentialFile {
 public:
  PosixSequentialFile(int fd, std::string path)
      : fd_(fd), path_(std::move(path)) {}
  ~PosixSequentialFile() override { ::close(fd_); }

  Status Read(size_t n, uint8_t* buffer, size_t* got) override {
    *got = 0;
    for (;;) {
      ssize_t r = ::read(fd_, buffer, n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return PosixError(path_, errno);
      *got = static_cast<size_t>(r);
      return Status::OK();
    }
  }

 private:
  int fd_;
  std::string path_;
};

class PosixLock final : public FileLock {
 public:
  explicit PosixLock(int fd) : fd_(fd) {}
  ~PosixLock() override {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
  }

 private:
  int fd_;
};

class PosixEnv final : public Env {
 public:
  PosixEnv(const DriveMap& drives, bool dos_only, PosixEnvOptions options)
      : drives_(drives),
        dos_only_(dos_only),
        names_(std::move(options.TemporaryName)) {}

  Status OpenReadOnly(const std::string& path,
                      std::unique_ptr<File>* file) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    return OpenFileAt(AT_FDCWD, host, O_RDONLY, path, file);
  }
  // Writes reach a file through its place, so that links are followed as
  // FindPlace follows them.
  Status OpenReadWrite(const std::string& path,
                       std::unique_ptr<File>* file) override {
    return OpenThroughPlace(path, O_RDWR, file);
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    return OpenThroughPlace(path, O_RDWR | O_CREAT | O_TRUNC, file);
  }
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override {
    return OpenThroughPlace(path, O_RDWR | O_CREAT | O_EXCL, file);
  }

  Status FindPlace(const std::string& path,
                   std::unique_ptr<FilePlace>* place) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    return FindPosixPlace(path, host, &names_, place);
  }

  Status OpenSequential(const std::string& path,
                        std::unique_ptr<SequentialFile>* file) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    int fd;
    do {
      fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return PosixError(path, errno);
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return Status::IOError(path + ": is a directory");
    }
    *file = std::make_unique<PosixSequentialFile>(fd, path);
    return Status::OK();
  }

  Status Rename(const std::string& from, const std::string& to) override {
    std::string host_from, host_to;
    Status s = HostPath(from, &host_from);
    if (s.ok()) s = HostPath(to, &host_to);
    if (!s.ok()) return s;
    if (::rename(host_from.c_str(), host_to.c_str()) != 0) {
      return PosixError(to, errno);
    }
    return Status::OK();
  }

  Status Remove(const std::string& path) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    if (::unlink(host.c_str()) != 0) return PosixError(path, errno);
    return Status::OK();
  }

  Status SyncDirectory(const std::string& directory) override {
    std::string host = ".";
    if (!directory.empty()) {
      Status s = HostPath(directory, &host);
      if (!s.ok()) return s;
    }
    int fd = ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PosixError(directory, errno);
    Status result;
    if (::fsync(fd) != 0 && errno != EINVAL) {
      result = PosixError(directory, errno);
    }
    ::close(fd);
    return result;
  }

  Status GetFileInfo(const std::string& path, FileInfo* info) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    struct stat st;
    if (::stat(host.c_str(), &st) != 0) return PosixError(path, errno);
    FillInfo(st, ::faccessat(AT_FDCWD, host.c_str(), W_OK, AT_EACCESS) == 0,
             info);
    return Status::OK();
  }

  Status MakeDirectory(const std::string& path) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    if (::mkdir(host.c_str(), 0777) == 0) return Status::OK();
    int error = errno;
    struct stat st;
    if (error == EEXIST && ::stat(host.c_str(), &st) == 0 &&
        S_ISDIR(st.st_mode)) {
      return Status::OK();
    }
    return PosixError(path, error);
  }

  Status LockFile(const std::string& path,
                  std::unique_ptr<FileLock>* lock) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    // A directory is locked through a read-only descriptor of its own.
    struct stat st;
    bool is_directory = ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    int fd = is_directory
                 ? ::open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                 : ::open(host.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return PosixError(path, errno);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        return Status::Busy(path + ": in use by another program");
      }
      return PosixError(path, error);
    }
    *lock = std::make_unique<PosixLock>(fd);
    return Status::OK();
  }

  bool FindLockHolder(const std::string& path, LockHolder* holder) override {
    std::string host;
    return HostPath(path, &host).ok() && FindPosixLockHolder(host, holder);
  }

  Status RemoveAbandonedFiles(
      const std::string& directory,
      const std::function<bool(std::string_view name)>& ours,
      int* removed) override {
    *removed = 0;
    const std::string path = directory.empty() ? "." : directory;
    std::string host;
    Status s = HostPath(path, &host);
    return s.ok() ? RemoveAbandonedPosixFiles(path, host, ours, removed) : s;
  }

  std::string CurrentDosDirectory() override {
    return LocateCurrentDirectory(drives_, HostCwd()).Directory;
  }

 private:
  static std::string HostCwd() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
    return buffer;
  }

  Status HostPath(const std::string& path, std::string* host) {
    if (!dos_only_ && !IsDosPath(path)) {
      *host = path;
      return Status::OK();
    }
    Status s = ResolveDosPath(drives_, HostCwd(), path, host);
    if (s.ok() && dos_only_) s = ConfineToDrives(drives_, *host, path);
    return s;
  }

  Status OpenThroughPlace(const std::string& path, int flags,
                          std::unique_ptr<File>* file) {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    return OpenAtPosixPlace(path, host, flags, file);
  }

  DriveMap drives_;
  bool dos_only_;
  TemporaryNames names_;
};

}  // namespace

std::unique_ptr<Env> NewPosixEnv(const DriveMap& drives,
                                 PosixEnvOptions options) {
  return std::make_unique<PosixEnv>(drives, false, std::move(options));
}

std::unique_ptr<Env> NewDosEnv(const DriveMap& drives,
                               PosixEnvOptions options) {
  return std::make_unique<PosixEnv>(drives, true, std::move(options));
}

}  // namespace lxv
