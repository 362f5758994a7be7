// Env: the narrow interface through which the kit reaches the host's files,
// directories and locks. Programs use the POSIX implementation (NewPosixEnv);
// tests use an in-memory one (NewMemEnv) and a fault-injecting wrapper
// (FaultEnv). Paths are byte strings; the POSIX implementation maps DOS paths
// (a drive letter or a backslash) through the drive map, and uses every
// other path as the native path it is.
#ifndef LXV_PLATFORM_ENV_H_
#define LXV_PLATFORM_ENV_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_path.h"
#include "platform/status.h"

namespace lxv {

// What the host knows of a path or an open file.
struct FileInfo {
  bool IsDirectory = false;
  bool IsRegular = false;
  uint64_t Size = 0;
  // Device and inode: two names with equal values are the same file.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // The number of names (hard links) the file has.
  uint64_t Links = 1;
  // Permission bits (as chmod sets them, 07777), owner and group; 0 on a
  // host that keeps none.
  uint32_t Mode = 0;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  // Whether this process may write the file. A file whose permission bits
  // grant writing to no one (0444) is never writable, even to a process
  // that the host lets write anything (root): it is the user's statement
  // that the file must not change. File::GetInfo: opened for writing.
  bool Writable = true;
  // When the contents last changed: nanoseconds on the host, a count of
  // writes in memory. With the device, inode, size and names it tells
  // whether a file is still the one that was read (SameFile).
  int64_t Modified = 0;
};

// True when b describes the file a described, unchanged since: the same
// device and inode, size, modification time and number of names.
inline bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size &&
         a.Modified == b.Modified && a.Links == b.Links;
}

// An open file. Every access names its byte position; there is no shared
// file pointer. The destructor closes a file that is still open.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // Reads up to n bytes at offset into buffer and stores the count in *got.
  // Fewer bytes at the end of the file is not an error.
  virtual Status Read(uint64_t offset, size_t n, uint8_t* buffer,
                      size_t* got) = 0;
  // Writes all n bytes at offset, growing the file when needed. A write that
  // falls short (a full disk) fails with NoSpace.
  virtual Status Write(uint64_t offset, const uint8_t* data, size_t n) = 0;
  virtual Status GetSize(uint64_t* size) = 0;
  // Makes everything written so far durable.
  virtual Status Sync() = 0;
  virtual Status GetInfo(FileInfo* info) = 0;
  // Closing twice is allowed; the second close does nothing.
  virtual Status Close() = 0;
};

// A file read once from its start: a regular file, a pipe, a FIFO, a
// terminal, any readable stream. The destructor closes it.
class SequentialFile {
 public:
  SequentialFile() = default;
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;
  virtual ~SequentialFile() = default;

  // Reads up to n bytes into buffer and stores the count in *got, which is
  // 0 only at the end of the stream.
  virtual Status Read(size_t n, uint8_t* buffer, size_t* got) = 0;
};

// An advisory lock held on a file; released when destroyed.
class FilePlace;

class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;
};

// The place of a file that is saved whole (platform/replace_file.h): the
// directory that holds it, held open from the moment the path was followed
// there (Env::FindPlace), and the file's name in it. Nothing here follows
// a name again: every step names the file relative to the directory held,
// and no link at the name is followed.
class FilePlace {
 public:
  FilePlace() = default;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;
  virtual ~FilePlace() = default;

  // The file's path as found, for messages: the path given, or where its
  // links lead.
  virtual const std::string& Path() const = 0;
  // What the name holds now, a link taken as itself (neither a regular
  // file nor a directory). NotFound when it holds nothing.
  virtual Status Look(FileInfo* info) = 0;
  // Opens the file the name holds as Env::OpenReadOnly or, when writable,
  // Env::OpenReadWrite does; Changed when the name now holds a link.
  virtual Status Open(bool writable, std::unique_ptr<File>* file) = 0;
  // Creates an empty file in the directory under a name that no entry of
  // it has (exclusively, never over anything), and stores its path, in
  // the terms of Path(), in *path. It has the mode of any new file (0666
  // less the umask), or when private 0600 until TakeAttributes. The file
  // is held as a save's own until it is put in place or removed
  // (Env::RemoveAbandonedFiles leaves it alone).
  virtual Status CreateTemporary(bool make_private, std::string* path,
                                 std::unique_ptr<File>* file) = 0;
  // Gives the temporary file at path what the file that the name holds
  // has, which must be the file like describes (Changed otherwise): its
  // permission bits, its owner and group as far as the process may set
  // them (where the owner cannot be kept, the process's own is taken; where
  // the group cannot be kept, the group's permission bits are dropped, so
  // that no other group gains access), and every extended attribute, the
  // access list (ACL) among them, and no other. Where that cannot be done
  // without giving another user or group access the file did not give
  // (an attribute that cannot be set, an ACL whose group cannot be kept),
  // fails and says why.
  virtual Status TakeAttributes(const std::string& path,
                                const FileInfo& like) = 0;
  // Puts the temporary file at path in the name's place, in one step,
  // provided the name still holds the file expected describes, unchanged
  // (SameFile), or when expected is null, nothing at all. Changed
  // otherwise, with the name and the temporary file as they were.
  virtual Status Replace(const std::string& path, const FileInfo* expected) = 0;
  // Removes the temporary file at path.
  virtual Status RemoveTemporary(const std::string& path) = 0;
  // Makes the entries of the directory (creations, renames) durable.
  virtual Status SyncDirectory() = 0;
  // Follows the name again from the directory held, as Env::FindPlace
  // follows a path: for a file found replaced, which is then read again
  // where the name now leads.
  virtual Status FindAgain(std::unique_ptr<FilePlace>* place) = 0;
};

// The process that holds a lock LockFile found busy, as the host tells it.
struct LockHolder {
  int64_t Process = 0;
  std::string Program;  // the name it runs under ("update")
};

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // Opens an existing file for reading only. Files opened here are read at
  // positions: a directory, a FIFO or a socket is refused.
  virtual Status OpenReadOnly(const std::string& path,
                              std::unique_ptr<File>* file) = 0;
  // Opens an existing file for reading and writing; one that is not
  // Writable (see FileInfo) is refused as the host refuses it to others.
  // This and the two creations below follow links as FindPlace does.
  virtual Status OpenReadWrite(const std::string& path,
                               std::unique_ptr<File>* file) = 0;
  // Opens a file to be read once from its start; any readable stream but a
  // directory. Opening a FIFO waits for its writer, as reading one does.
  virtual Status OpenSequential(const std::string& path,
                                std::unique_ptr<SequentialFile>* file) = 0;
  // Creates a file for reading and writing, emptying one of that name (one
  // that is not Writable is refused and left as it is).
  virtual Status Create(const std::string& path,
                        std::unique_ptr<File>* file) = 0;
  // Creates a file only when no entry of that name exists.
  virtual Status CreateNew(const std::string& path,
                           std::unique_ptr<File>* file) = 0;
  // Follows path to the place of the file it names (FilePlace), for a
  // save that replaces the file whole. A symbolic link is followed only
  // where the kernel's protected_symlinks rule lets this user follow it,
  // whatever the host's setting of the rule: in a directory that all users
  // may write to and whose sticky bit is set (as /tmp), only a link of this
  // user's or of the directory's owner. A link that leads to nothing is
  // refused, so that no file is ever made through a link. The place may
  // hold nothing (FilePlace::Look says NotFound): a save then makes the
  // file. The place is only valid while this Env exists.
  virtual Status FindPlace(const std::string& path,
                           std::unique_ptr<FilePlace>* place) = 0;
  // Renames from to to, atomically replacing a file named to.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  virtual Status Remove(const std::string& path) = 0;
  // Makes the entries of a directory (creations, renames) durable. An empty
  // directory means the current one.
  virtual Status SyncDirectory(const std::string& directory) = 0;
  // What the host knows of the file path names (links followed). NotFound
  // when there is no entry of that name.
  virtual Status GetFileInfo(const std::string& path, FileInfo* info) = 0;
  // Creates one directory level. An existing directory is accepted (OK);
  // every other failure is reported.
  virtual Status MakeDirectory(const std::string& path) = 0;
  // Takes an exclusive advisory lock on the file or directory at path,
  // creating a file when there is nothing of that name. Busy when another
  // process (or another lock in this one) holds it.
  virtual Status LockFile(const std::string& path,
                          std::unique_ptr<FileLock>* lock) = 0;
  // Which process holds the lock on path that LockFile found busy; false
  // when the host does not tell (the default) or no process holds it now.
  virtual bool FindLockHolder(const std::string& path, LockHolder* holder) {
    (void)path;
    (void)holder;
    return false;
  }
  // Removes the files of directory that saves began and never finished: a
  // temporary file of FilePlace::CreateTemporary left by a save that was
  // killed. Only entries whose names ours accepts are looked at, and one is
  // removed only when it is a regular file with one name, of this
  // process's user, that no save holds (CreateTemporary's file is held from
  // its creation until it is put in place). *removed counts them. An Env
  // that cannot tell whether a save holds a file removes nothing (the
  // default).
  virtual Status RemoveAbandonedFiles(
      const std::string& directory,
      const std::function<bool(std::string_view name)>& ours, int* removed) {
    (void)directory;
    (void)ours;
    *removed = 0;
    return Status::OK();
  }
  // The current directory of the current drive as DOS shows it, for
  // example C:\HOME\ANN\DIST or C:\ for a root; empty when the host's
  // current directory lies on no drive.
  virtual std::string CurrentDosDirectory() = 0;
};

struct PosixEnvOptions {
  // The name of a temporary file beside the file named base (a name with
  // no directory), for the attempt-th try (0, 1, ...) while the names
  // drawn are taken. Null: base, a dot, six random letters and digits and
  // ".tmp" (VORNE1.USR.k3Q9xZ.tmp).
  std::function<std::string(const std::string& base, int attempt)>
      TemporaryName;
};

// Whether name is one that the default TemporaryName draws beside base.
bool IsDefaultTemporaryName(std::string_view name, std::string_view base);

// The host's file system, with DOS paths resolved through drives.
std::unique_ptr<Env> NewPosixEnv(const DriveMap& drives,
                                 PosixEnvOptions options = {});

// The same for a program whose every path is a DOS path ("\" and "/" both
// separate components; no drive letter means the current drive): no path
// ever leads outside the drives. A path that would is refused as NotFound,
// like a file on no drive.
std::unique_ptr<Env> NewDosEnv(const DriveMap& drives,
                               PosixEnvOptions options = {});

}  // namespace lxv

#endif  // LXV_PLATFORM_ENV_H_
