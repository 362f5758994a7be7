// The place of a file on the host: the walk that follows a path to the
// directory holding the file, every step taken relative to a directory
// held open and every link followed under the kernel's protected_symlinks
// rule, and the steps of a whole-file save there, among them the copy of
// the old file's owner, mode and extended attributes onto the new one.
//
// Extended attributes are copied with the plain calls (flistxattr,
// fgetxattr, fsetxattr): the POSIX access list is the attribute
// system.posix_acl_access, so one loop keeps it and every other attribute
// in the kernel's own form.
//
// Over 500 lines: the walk and the steps of a save share the directory
// held and the descriptors opened from it, which no other file sees.
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/dos_path.h"
#include "platform/posix_file.h"

namespace lxv {
namespace {

constexpr int kMaxLinks = 40;
constexpr char kAccessList[] = "system.posix_acl_access";

// A descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }

 private:
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// A directory held for *at() calls only; no link is followed at name.
Fd OpenDirectory(int at, const char* name) {
  int fd;
  do {
    fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return Fd(fd);
}

std::string BaseName(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

void PushFront(const std::string& path, std::deque<std::string>* parts) {
  std::vector<std::string> split;
  size_t from = 0;
  for (;;) {
    const size_t slash = path.find('/', from);
    split.push_back(path.substr(from, slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  parts->insert(parts->begin(), split.begin(), split.end());
}

// The rule of the kernel's fs.protected_symlinks: a link in a directory
// that all may write to and that is sticky is followed only by its owner,
// or when it is the directory owner's.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  if (link.st_uid == ::geteuid()) return true;
  constexpr mode_t kShared = S_ISVTX | S_IWOTH;
  if ((directory.st_mode & kShared) != kShared) return true;
  return directory.st_uid == link.st_uid;
}

// Where a walk ended: the directory held, its path in the terms of the
// walk ("" for the current directory, else ending in "/"), the name there,
// and whether the last name of the path was a link, so that the file has
// another path than the one given.
struct Walked {
  Fd Directory;
  std::string Text;
  std::string Name;
  bool Followed = false;
};

// Walks rest from the directory start (whose path is text) to the
// directory of the last name; path names the whole in messages.
Status Walk(Fd start, std::string text, const std::string& path,
            const std::string& rest, Walked* out) {
  std::deque<std::string> parts;
  Fd directory = std::move(start);
  if (!rest.empty() && rest[0] == '/') {
    directory = OpenDirectory(AT_FDCWD, "/");
    text = "/";
  }
  if (!directory.ok()) return PosixError(path, errno);
  PushFront(rest, &parts);
  int links = 0;
  bool followed = false;
  std::string final_link;  // the last name, when it was a link
  for (;;) {
    if (parts.empty()) parts.push_back(".");
    const std::string c = parts.front();
    parts.pop_front();
    const bool last = parts.empty();
    if ((c.empty() || c == ".") && !last) continue;
    const std::string name = c.empty() ? "." : c;
    struct stat st;
    if (::fstatat(directory.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0) {
      const int error = errno;
      if (error != ENOENT || !last) return PosixError(path, error);
      if (!final_link.empty()) {
        return Status::IOError(final_link + ": is a symbolic link to " + text +
                               name +
                               ", which does not exist; no file is made "
                               "through a link");
      }
      out->Name = name;
      break;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string shown = !followed && last ? path : text + name;
      if (++links > kMaxLinks) return PosixError(path, ELOOP);
      struct stat holder;
      if (::fstat(directory.get(), &holder) != 0) {
        return PosixError(path, errno);
      }
      if (!MayFollow(st, holder)) {
        return Status::IOError(shown +
                               ": is a symbolic link that another user made "
                               "in a directory all users may write to; it "
                               "is not followed");
      }
      char buffer[PATH_MAX];
      const ssize_t n =
          ::readlinkat(directory.get(), name.c_str(), buffer, sizeof buffer);
      if (n < 0) return PosixError(path, errno);
      if (n == 0 || static_cast<size_t>(n) >= sizeof buffer) {
        return PosixError(path, ENAMETOOLONG);
      }
      const std::string target(buffer, static_cast<size_t>(n));
      if (last && final_link.empty()) final_link = shown;
      followed = true;
      if (target[0] == '/') {
        directory = OpenDirectory(AT_FDCWD, "/");
        if (!directory.ok()) return PosixError(path, errno);
        text = "/";
      }
      PushFront(target, &parts);
      continue;
    }
    if (last) {
      out->Name = name;
      break;
    }
    if (!S_ISDIR(st.st_mode)) return PosixError(path, ENOTDIR);
    Fd next = OpenDirectory(directory.get(), name.c_str());
    if (!next.ok()) {
      const int error = errno;
      // Made a link since it was looked at: looked at again.
      if ((error == ELOOP || error == ENOTDIR) && ++links <= kMaxLinks) {
        parts.push_front(name);
        continue;
      }
      return PosixError(path, error);
    }
    directory = std::move(next);
    if (name != ".") text += name + "/";
  }
  out->Directory = std::move(directory);
  out->Text = std::move(text);
  out->Followed = !final_link.empty();
  return Status::OK();
}

// The names of the extended attributes of fd.
Status ListAttributes(int fd, const std::string& path,
                      std::vector<std::string>* names) {
  names->clear();
  for (;;) {
    ssize_t n = ::flistxattr(fd, nullptr, 0);
    if (n < 0 && (errno == ENOTSUP || errno == ENOSYS)) return Status::OK();
    if (n < 0) return PosixError(path, errno);
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    n = ::flistxattr(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == ERANGE) continue;  // grew meanwhile
    if (n < 0) return PosixError(path, errno);
    for (ssize_t at = 0; at < n;) {
      const std::string name(buffer.data() + at);
      if (!name.empty()) names->push_back(name);
      at += static_cast<ssize_t>(name.size()) + 1;
    }
    return Status::OK();
  }
}

// The value of one attribute; *present false when fd has none of that name.
Status ReadAttribute(int fd, const std::string& name, const std::string& path,
                     std::string* value, bool* present) {
  *present = false;
  for (;;) {
    ssize_t n = ::fgetxattr(fd, name.c_str(), nullptr, 0);
    if (n < 0 && (errno == ENODATA || errno == ENOTSUP)) return Status::OK();
    if (n < 0) return PosixError(path, errno);
    value->assign(static_cast<size_t>(n), '\0');
    n = ::fgetxattr(fd, name.c_str(), value->data(), value->size());
    if (n < 0 && errno == ERANGE) continue;
    if (n < 0 && errno == ENODATA) return Status::OK();
    if (n < 0) return PosixError(path, errno);
    value->resize(static_cast<size_t>(n));
    *present = true;
    return Status::OK();
  }
}

class PosixPlace final : public FilePlace {
 public:
  PosixPlace(Walked walked, const std::string& path, TemporaryNames* names)
      : directory_(std::move(walked.Directory)),
        text_(std::move(walked.Text)),
        name_(std::move(walked.Name)),
        path_(walked.Followed ? text_ + name_ : path),
        names_(names) {}

  const std::string& Path() const override { return path_; }

  Status Look(FileInfo* info) override {
    struct stat st;
    if (::fstatat(directory_.get(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) !=
        0) {
      return PosixError(path_, errno);
    }
    const bool writable = S_ISREG(st.st_mode) &&
                          ::faccessat(directory_.get(), name_.c_str(), W_OK,
                                      AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    FillInfo(st, writable, info);
    return Status::OK();
  }

  Status Open(bool writable, std::unique_ptr<File>* file) override {
    return OpenFileAt(directory_.get(), name_,
                      (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW, path_, file);
  }

  Status CreateTemporary(bool make_private, std::string* path,
                         std::unique_ptr<File>* file) override {
    std::string base = name_;
    if (base.size() > 200) base.resize(200);  // room below NAME_MAX
    for (int attempt = 0;; ++attempt) {
      const std::string name = names_->Draw(base, attempt);
      int fd;
      do {
        fd = ::openat(directory_.get(), name.c_str(),
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      make_private ? 0600 : 0666);
      } while (fd < 0 && errno == EINTR);
      if (fd < 0) {
        if (errno == EEXIST && attempt < 100) continue;
        return PosixError(DirectoryOf(path_) + name, errno);
      }
      // Locked until it is put in place or removed, through a descriptor
      // of the place's own, so that it is never taken for a file that a
      // killed save left (Env::RemoveAbandonedFiles). Between the creation
      // and the lock the holder of the directory's lock may have taken it
      // for one and be removing it: then another name is drawn.
      if (!HoldAsOurs(fd, name)) {
        ::close(fd);
        if (attempt < 100) continue;
        return Status::Busy(DirectoryOf(path_) + name +
                            ": taken for a file left by a killed save");
      }
      *path = DirectoryOf(path_) + name;
      held_[name] = Fd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
      *file = std::make_unique<PosixFile>(fd, *path);
      return Status::OK();
    }
  }

  Status TakeAttributes(const std::string& path,
                        const FileInfo& like) override {
    Fd source(::openat(directory_.get(), name_.c_str(),
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!source.ok()) {
      return errno == ELOOP || errno == ENOENT ? Replaced()
                                               : PosixError(path_, errno);
    }
    struct stat old_file;
    if (::fstat(source.get(), &old_file) != 0) return PosixError(path_, errno);
    if (static_cast<uint64_t>(old_file.st_dev) != like.Device ||
        static_cast<uint64_t>(old_file.st_ino) != like.Inode) {
      return Replaced();
    }
    Fd target(::openat(directory_.get(), BaseName(path).c_str(),
                       O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!target.ok() || ::fstat(target.get(), &st) != 0) {
      return PosixError(path, errno);
    }
    mode_t mode = like.Mode & 07777;
    bool owner_kept = st.st_uid == like.Owner;
    bool group_kept = st.st_gid == like.Group;
    if (!owner_kept || !group_kept) {
      if (::fchown(target.get(), like.Owner, like.Group) == 0) {
        owner_kept = group_kept = true;
      } else if (!group_kept && ::fchown(target.get(), static_cast<uid_t>(-1),
                                         like.Group) == 0) {
        group_kept = true;
      }
    }
    if (!owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
    if (!group_kept) mode &= ~static_cast<mode_t>(S_ISGID | 0070);
    // A host that keeps no modes leaves the file at 0600: narrower, never
    // wider.
    ::fchmod(target.get(), mode);

    std::vector<std::string> names, extra;
    Status s = ListAttributes(source.get(), path_, &names);
    if (s.ok()) s = ListAttributes(target.get(), path, &extra);
    if (!s.ok()) return s;
    const bool access_list =
        std::find(names.begin(), names.end(), kAccessList) != names.end();
    if (access_list && !group_kept) {
      return Status::IOError(path_ +
                             " has an access list, and the new file cannot "
                             "have its group " +
                             std::to_string(like.Group) +
                             "; it is not saved, so that no other group "
                             "gains access");
    }
    for (const std::string& name : names) {
      std::string value, now;
      bool present = false, there = false;
      s = ReadAttribute(source.get(), name, path_, &value, &present);
      if (s.ok()) s = ReadAttribute(target.get(), name, path, &now, &there);
      if (!s.ok()) return s;
      if (!present || (there && now == value)) continue;
      if (::fsetxattr(target.get(), name.c_str(), value.data(), value.size(),
                      0) != 0) {
        return AttributeNotKept("be given", name);
      }
    }
    // What the directory gave the new file (an access list of its own) and
    // the old one had not.
    for (const std::string& name : extra) {
      if (std::find(names.begin(), names.end(), name) != names.end()) continue;
      if (::fremovexattr(target.get(), name.c_str()) != 0 && errno != ENODATA) {
        return AttributeNotKept("be rid of", name);
      }
    }
    // The bits again, where an access list the directory gave was removed.
    if (!access_list) ::fchmod(target.get(), mode);
    return Status::OK();
  }

  Status Replace(const std::string& path, const FileInfo* expected) override {
    Status s = PutInPlace(path, expected);
    if (s.ok()) held_.erase(BaseName(path));
    return s;
  }

  Status RemoveTemporary(const std::string& path) override {
    const std::string name = BaseName(path);
    const int removed = ::unlinkat(directory_.get(), name.c_str(), 0);
    const int error = errno;
    held_.erase(name);
    return removed == 0 ? Status::OK() : PosixError(path, error);
  }

  Status SyncDirectory() override {
    const std::string shown = text_.empty() ? "." : text_;
    Fd dir(::openat(directory_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.ok()) return PosixError(shown, errno);
    if (::fsync(dir.get()) != 0 && errno != EINVAL) {
      return PosixError(shown, errno);
    }
    return Status::OK();
  }

  Status FindAgain(std::unique_ptr<FilePlace>* place) override {
    Fd start(::fcntl(directory_.get(), F_DUPFD_CLOEXEC, 0));
    if (!start.ok()) return PosixError(path_, errno);
    Walked walked;
    Status s = Walk(std::move(start), text_, path_, name_, &walked);
    if (!s.ok()) return s;
    *place = std::make_unique<PosixPlace>(std::move(walked), path_, names_);
    return Status::OK();
  }

 private:
  // Locks the new file fd and checks that the name still holds it. On a
  // file system without locks the file goes unlocked, and no file there is
  // ever taken for an abandoned one.
  bool HoldAsOurs(int fd, const std::string& name) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      return false;
    }
    struct stat held, named;
    return ::fstat(fd, &held) == 0 &&
           ::fstatat(directory_.get(), name.c_str(), &named,
                     AT_SYMLINK_NOFOLLOW) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
  }

  Status PutInPlace(const std::string& path, const FileInfo* expected) {
    const std::string temporary = BaseName(path);
    const int dir = directory_.get();
    if (expected == nullptr) {
      if (::renameat2(dir, temporary.c_str(), dir, name_.c_str(),
                      RENAME_NOREPLACE) == 0) {
        return Status::OK();
      }
      const int error = errno;
      if (error == EEXIST) return Made();
      if (!Unsupported(error)) return PosixError(path_, error);
      // A file system that cannot refuse in the same step: looked at just
      // before instead.
      struct stat st;
      if (::fstatat(dir, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return Made();
      }
      if (::renameat(dir, temporary.c_str(), dir, name_.c_str()) != 0) {
        return PosixError(path_, errno);
      }
      return Status::OK();
    }
    FileInfo now;
    Status s = Look(&now);
    if (s.IsNotFound() || (s.ok() && !SameFile(now, *expected))) {
      return Replaced();
    }
    if (!s.ok()) return s;
    // Swapped in one step, and what came out checked: a file another
    // program put there after the look goes back.
    if (::renameat2(dir, temporary.c_str(), dir, name_.c_str(),
                    RENAME_EXCHANGE) == 0) {
      struct stat st;
      FileInfo out;
      if (::fstatat(dir, temporary.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        FillInfo(st, true, &out);
        if (SameFile(out, *expected)) {
          ::unlinkat(dir, temporary.c_str(), 0);
          return Status::OK();
        }
      }
      if (::renameat2(dir, temporary.c_str(), dir, name_.c_str(),
                      RENAME_EXCHANGE) != 0) {
        return Status::IOError(path_ +
                               ": another program replaced it during the "
                               "save, and its file could not be put back: "
                               "it is now " +
                               path);
      }
      return Replaced();
    }
    const int error = errno;
    if (!Unsupported(error)) return PosixError(path_, error);
    if (::renameat(dir, temporary.c_str(), dir, name_.c_str()) != 0) {
      return PosixError(path_, errno);
    }
    return Status::OK();
  }

  static bool Unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
  }
  Status Replaced() const {
    return Status::Changed(path_ +
                           " was replaced or changed by another program "
                           "since it was read");
  }
  // An extended attribute that the new file cannot be given (or rid of):
  // errno says why.
  Status AttributeNotKept(const char* what, const std::string& name) const {
    return Status::IOError(path_ + ": the new file cannot " + what +
                           " the extended attribute " + name + " (" +
                           std::strerror(errno) +
                           "); it is not saved, so that its access stays as "
                           "it was");
  }
  Status Made() const {
    return Status::Changed(path_ +
                           " was made by another program since it was "
                           "looked for");
  }

  Fd directory_;
  std::string text_;
  std::string name_;
  std::string path_;
  TemporaryNames* names_;
  // The temporary files of saves in progress, by name, each locked through
  // a descriptor of its own.
  std::map<std::string, Fd> held_;
};

}  // namespace

Status OpenAtPosixPlace(const std::string& path, const std::string& host_path,
                        int flags, std::unique_ptr<File>* file) {
  Walked walked;
  Status s = Walk(OpenDirectory(AT_FDCWD, "."), "", path, host_path, &walked);
  if (!s.ok()) return s;
  return OpenFileAt(walked.Directory.get(), walked.Name, flags | O_NOFOLLOW,
                    path, file);
}

std::string TemporaryNames::Draw(const std::string& base, int attempt) {
  if (namer_) return namer_(base, attempt);
  static const char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string name = base + ".";
  for (int i = 0; i < 6; ++i) name.push_back(kLetters[pick(random_)]);
  return name + ".tmp";
}

Status FindPosixPlace(const std::string& path, const std::string& host_path,
                      TemporaryNames* names,
                      std::unique_ptr<FilePlace>* place) {
  Walked walked;
  Status s = Walk(OpenDirectory(AT_FDCWD, "."), "", path, host_path, &walked);
  if (!s.ok()) return s;
  *place = std::make_unique<PosixPlace>(std::move(walked), path, names);
  return Status::OK();
}

}  // namespace lxv
