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
#include <memory>
#include <string>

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
};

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
class FileLock {
 public:
  FileLock() = default;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  virtual ~FileLock() = default;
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
  // Creates a new, empty file in the directory of `beside`, under a name
  // that no entry of that directory has (the file is created exclusively,
  // never over anything), and stores that name, a path in the terms of
  // `beside`, in *path. With like, the file gets like's permission bits,
  // and its owner and group as far as the process may set them: where the
  // owner cannot be kept, the process's own is taken; where the group
  // cannot be kept, the group's permission bits are dropped as well, so
  // that no other group gains access. Without like, the mode of any new
  // file (0666 less the umask).
  virtual Status CreateTemporary(const std::string& beside,
                                 const FileInfo* like, std::string* path,
                                 std::unique_ptr<File>* file) = 0;
  // Follows symbolic links from path to the name they finally lead to and
  // stores it in *target: path itself when it is no link (or names
  // nothing), else the last link's destination, a relative one taken from
  // that link's directory. A link to nothing leads to the name it holds.
  virtual Status ResolveLinks(const std::string& path, std::string* target) = 0;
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
  // The current directory of the current drive as DOS shows it, for
  // example C:\HOME\ANN\DIST or C:\ for a root; empty when the host's
  // current directory lies on no drive.
  virtual std::string CurrentDosDirectory() = 0;
};

// The host's file system, with DOS paths resolved through drives.
std::unique_ptr<Env> NewPosixEnv(const DriveMap& drives);

// The same for a program whose every path is a DOS path ("\" and "/" both
// separate components; no drive letter means the current drive): no path
// ever leads outside the drives. A path that would is refused as NotFound,
// like a file on no drive.
std::unique_ptr<Env> NewDosEnv(const DriveMap& drives);

}  // namespace lxv

#endif  // LXV_PLATFORM_ENV_H_
