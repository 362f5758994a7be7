// MemEnv: a file system held in memory, for tests and fuzzing. Paths are
// used exactly as given (no drive mapping). Like a real disk it keeps apart
// what was written from what was made durable: file contents become durable
// through File::Sync, and names (creations, renames, removals) through
// SyncDirectory. DropUnsyncedData() then acts as a power loss.
#ifndef LXV_PLATFORM_MEM_ENV_H_
#define LXV_PLATFORM_MEM_ENV_H_

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/env.h"

namespace lxv {

class MemEnv final : public Env {
 public:
  MemEnv();
  ~MemEnv() override;

  Status OpenReadOnly(const std::string& path,
                      std::unique_ptr<File>* file) override;
  Status OpenReadWrite(const std::string& path,
                       std::unique_ptr<File>* file) override;
  Status Create(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncDirectory(const std::string& directory) override;
  Status GetFileInfo(const std::string& path, FileInfo* info) override;
  Status MakeDirectory(const std::string& path) override;
  Status LockFile(const std::string& path,
                  std::unique_ptr<FileLock>* lock) override;
  std::string CurrentDosDirectory() override { return current_directory_; }

  // Test helpers. SetContents writes a file durably (as if it had always
  // been there); GetContents reads what a program would now read.
  void SetContents(const std::string& path, const std::string& bytes);
  bool GetContents(const std::string& path, std::string* bytes) const;
  bool Exists(const std::string& path) const;
  // Files that may be opened for reading but not for writing.
  void SetReadOnly(const std::string& path, bool read_only);
  // Names of every file, in byte order.
  std::vector<std::string> FileNames() const;
  void SetCurrentDosDirectory(std::string directory) {
    current_directory_ = std::move(directory);
  }
  // Forgets every write and every name change not made durable.
  void DropUnsyncedData();

  struct Node;

 private:
  Status OpenExisting(const std::string& path, bool writable,
                      std::unique_ptr<File>* file);
  Status CreateFile(const std::string& path, bool exclusive,
                    std::unique_ptr<File>* file);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<std::string, std::shared_ptr<Node>> durable_entries_;
  std::set<std::string> directories_;
  std::set<std::string> read_only_;
  std::shared_ptr<std::set<std::string>> locks_;
  std::string current_directory_ = "C:\\";
  uint64_t next_inode_ = 1;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_MEM_ENV_H_
