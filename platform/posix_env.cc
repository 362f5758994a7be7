// The Env of the real host: POSIX file calls, with DOS paths resolved
// through the drive map. errno becomes a Status only through PosixError.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>

#include "platform/env.h"

namespace lxv {
namespace {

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
}

// The kit's own rule on top of the host's: a regular file that grants
// writing to no one is not written, whoever asks (root included).
bool ReadOnlyByMode(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

// The directory part of a host path, with its "/"; "" for a bare name.
std::string HostDirectory(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? std::string() : host.substr(0, slash + 1);
}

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

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { Close(); }

  Status Read(uint64_t offset, size_t n, uint8_t* buffer,
              size_t* got) override {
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

  Status Write(uint64_t offset, const uint8_t* data, size_t n) override {
    if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
    size_t done = 0;
    while (done < n) {
      ssize_t r = ::pwrite(fd_, data + done, n - done,
                           static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return PosixError(path_, errno);
      }
      if (r == 0) return Status::NoSpace(path_ + ": short write");
      done += static_cast<size_t>(r);
    }
    return Status::OK();
  }

  Status GetSize(uint64_t* size) override {
    FileInfo info;
    Status s = GetInfo(&info);
    *size = info.Size;
    return s;
  }

  Status Sync() override {
    if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
    if (::fsync(fd_) != 0) return PosixError(path_, errno);
    return Status::OK();
  }

  Status GetInfo(FileInfo* info) override {
    struct stat st;
    if (fd_ < 0) return Status::IOError(path_ + ": file is closed");
    if (::fstat(fd_, &st) != 0) return PosixError(path_, errno);
    const int mode = ::fcntl(fd_, F_GETFL) & O_ACCMODE;
    FillInfo(st, mode == O_RDWR || mode == O_WRONLY, info);
    return Status::OK();
  }

  Status Close() override {
    if (fd_ < 0) return Status::OK();
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return PosixError(path_, errno);
    return Status::OK();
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
  PosixEnv(const DriveMap& drives, bool dos_only)
      : drives_(drives), dos_only_(dos_only) {}

  Status OpenReadOnly(const std::string& path,
                      std::unique_ptr<File>* file) override {
    return Open(path, O_RDONLY, file);
  }
  Status OpenReadWrite(const std::string& path,
                       std::unique_ptr<File>* file) override {
    return Open(path, O_RDWR, file);
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    return Open(path, O_RDWR | O_CREAT | O_TRUNC, file);
  }
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override {
    return Open(path, O_RDWR | O_CREAT | O_EXCL, file);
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

  // The name: the base name of `beside`, six random letters and digits,
  // and ".tmp" (VORNE1.USR.k3Q9xZ.tmp), created with O_EXCL so that an
  // entry of that name, a user's file or a link, is never opened; another
  // name is drawn while one exists.
  Status CreateTemporary(const std::string& beside, const FileInfo* like,
                         std::string* path,
                         std::unique_ptr<File>* file) override {
    std::string host;
    Status s = HostPath(beside, &host);
    if (!s.ok()) return s;
    const std::string host_directory = HostDirectory(host);
    std::string base = host.substr(host_directory.size());
    if (base.size() > 200) base.resize(200);  // room below NAME_MAX
    static const char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
    int fd = -1;
    std::string name;
    for (int attempt = 0; fd < 0; ++attempt) {
      name = base + ".";
      for (int i = 0; i < 6; ++i) name.push_back(kLetters[pick(random_)]);
      name += ".tmp";
      // Readable by the owner alone until the mode of `like` is set.
      fd = ::open((host_directory + name).c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                  like != nullptr ? 0600 : 0666);
      if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
        return PosixError(DirectoryOf(beside) + name, errno);
      }
    }
    *path = DirectoryOf(beside) + name;
    if (like != nullptr) {
      mode_t mode = like->Mode & 07777;
      struct stat st;
      if (::fstat(fd, &st) == 0) {
        bool owner_kept = st.st_uid == like->Owner;
        bool group_kept = st.st_gid == like->Group;
        if (!owner_kept || !group_kept) {
          if (::fchown(fd, like->Owner, like->Group) == 0) {
            owner_kept = group_kept = true;
          } else if (!group_kept &&
                     ::fchown(fd, static_cast<uid_t>(-1), like->Group) == 0) {
            group_kept = true;
          }
        }
        if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
        if (!group_kept) mode &= ~static_cast<mode_t>(S_ISGID | 0070);
      }
      // A host that keeps no modes leaves the file at 0600: narrower, never
      // wider.
      ::fchmod(fd, mode);
    }
    *file = std::make_unique<PosixFile>(fd, *path);
    return Status::OK();
  }

  Status ResolveLinks(const std::string& path, std::string* target) override {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    bool followed = false;
    for (int hops = 0;; ++hops) {
      struct stat st;
      if (::lstat(host.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) break;  // nothing there yet
        return PosixError(path, errno);
      }
      if (!S_ISLNK(st.st_mode)) break;
      if (hops >= 40) return PosixError(path, ELOOP);
      char buffer[PATH_MAX];
      ssize_t n = ::readlink(host.c_str(), buffer, sizeof buffer);
      if (n < 0) return PosixError(path, errno);
      if (n == 0 || static_cast<size_t>(n) >= sizeof buffer) {
        return PosixError(path, ENAMETOOLONG);
      }
      std::string destination(buffer, static_cast<size_t>(n));
      host = destination[0] == '/' ? destination
                                   : HostDirectory(host) + destination;
      followed = true;
    }
    if (!followed) {
      *target = path;
      return Status::OK();
    }
    // A host name that reads as a DOS path would be taken for another file.
    if (IsDosPath(host)) {
      return Status::IOError(path + ": links to " + host +
                             ", a name this program cannot use");
    }
    *target = host;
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

  Status Open(const std::string& path, int flags, std::unique_ptr<File>* file) {
    std::string host;
    Status s = HostPath(path, &host);
    if (!s.ok()) return s;
    // Checked before the open, which would already empty it (O_TRUNC). A
    // device is never a file of ours to write: what is written to it is not
    // kept as a file, and opening one may act on the device.
    const bool writing = (flags & O_ACCMODE) != O_RDONLY;
    struct stat before;
    if (writing && (flags & O_EXCL) == 0 &&
        ::stat(host.c_str(), &before) == 0) {
      if (S_ISCHR(before.st_mode) || S_ISBLK(before.st_mode)) {
        return Status::IOError(path + ": is not a regular file");
      }
      if (ReadOnlyByMode(before)) return PosixError(path, EACCES);
    }
    // O_NONBLOCK so that opening a FIFO does not wait for a writer.
    int fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return PosixError(path, errno);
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

  DriveMap drives_;
  std::mt19937_64 random_{std::random_device{}() ^
                          static_cast<uint64_t>(::getpid())};
  bool dos_only_;
};

}  // namespace

std::unique_ptr<Env> NewPosixEnv(const DriveMap& drives) {
  return std::make_unique<PosixEnv>(drives, false);
}

std::unique_ptr<Env> NewDosEnv(const DriveMap& drives) {
  return std::make_unique<PosixEnv>(drives, true);
}

}  // namespace lxv
