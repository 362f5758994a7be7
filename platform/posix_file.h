// What the source files of the POSIX Env share, and nothing else
// includes: the open file, FileInfo from a stat, and the walk that finds a
// file's place (posix_place.cc).
#ifndef LXV_PLATFORM_POSIX_FILE_H_
#define LXV_PLATFORM_POSIX_FILE_H_

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <random>
#include <string>

#include "platform/env.h"

namespace lxv {

void FillInfo(const struct stat& st, bool may_write, FileInfo* info);

// The kit's own rule on top of the host's: a regular file that grants
// writing to no one is not written, whoever asks (root included).
inline bool ReadOnlyByMode(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0;
}

class PosixFile final : public File {
 public:
  PosixFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~PosixFile() override { Close(); }

  Status Read(uint64_t offset, size_t n, uint8_t* buffer, size_t* got) override;
  Status Write(uint64_t offset, const uint8_t* data, size_t n) override;
  Status GetSize(uint64_t* size) override;
  Status Sync() override;
  Status GetInfo(FileInfo* info) override;
  Status Close() override;

 private:
  int fd_;
  std::string path_;
};

// Opens the entry name of the directory dir_fd for a File, never through
// a link (O_NOFOLLOW) and never waiting (a FIFO): flags are O_RDONLY or
// O_RDWR with O_CREAT, O_EXCL or O_TRUNC as the caller needs. A device is
// refused before the open, a directory, FIFO or socket after it, and a
// file that grants writing to no one is not opened for writing. path names
// the file in messages and in the File.
Status OpenFileAt(int dir_fd, const std::string& name, int flags,
                  const std::string& path, std::unique_ptr<File>* file);

// The names of temporary files: PosixEnvOptions::TemporaryName, or else
// base, a dot, six random letters and digits and ".tmp".
class TemporaryNames {
 public:
  explicit TemporaryNames(
      std::function<std::string(const std::string&, int)> namer)
      : namer_(std::move(namer)) {}
  std::string Draw(const std::string& base, int attempt);

 private:
  std::function<std::string(const std::string&, int)> namer_;
  std::mt19937_64 random_{std::random_device{}()};
};

// Finds the place of host_path (a host path, relative to the current
// directory unless it starts with "/"); path is how messages name it.
// names must outlive the place.
Status FindPosixPlace(const std::string& path, const std::string& host_path,
                      TemporaryNames* names, std::unique_ptr<FilePlace>* place);

// Opens host_path with OpenFileAt in the directory that FindPosixPlace
// finds for it, the file's own name never followed.
Status OpenAtPosixPlace(const std::string& path, const std::string& host_path,
                        int flags, std::unique_ptr<File>* file);

// Env::FindLockHolder and Env::RemoveAbandonedFiles on the host
// (posix_sharing.cc), for a host path that the caller has resolved.
bool FindPosixLockHolder(const std::string& host_path, LockHolder* holder);
Status RemoveAbandonedPosixFiles(
    const std::string& directory, const std::string& host_directory,
    const std::function<bool(std::string_view name)>& ours, int* removed);

}  // namespace lxv

#endif  // LXV_PLATFORM_POSIX_FILE_H_
