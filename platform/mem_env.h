// MemEnv: a file system held in memory, for tests and fuzzing. Paths are
// used exactly as given (no drive mapping). Like a real disk it keeps apart
// what was written from what was made durable: file contents become durable
// through File::Sync, and the names of a directory (creations, renames,
// removals) through SyncDirectory of that directory only. The directory of
// a path is everything up to its last "/" or "\" ("" for the current one).
// DropUnsyncedData() then acts as a power loss.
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
  Status OpenSequential(const std::string& path,
                        std::unique_ptr<SequentialFile>* file) override;
  Status Create(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override;
  // There are no links here: every path is its own place. Temporary files
  // are named path + ".000001.tmp", the next number while a name is
  // taken; there are no modes, owners or attributes to take.
  Status FindPlace(const std::string& path,
                   std::unique_ptr<FilePlace>* place) override;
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
  // A power loss: forgets every write and every name change not made
  // durable. A file truncated since its last sync (Create over an existing
  // file) stays truncated, as the truncation reaches the disk before data.
  void DropUnsyncedData();
  // A power loss after which a random part of what was not durable
  // survives, chosen by seed: each name change, in order, survives or not;
  // each file with unsynced data keeps its durable bytes, all new bytes, or
  // the new bytes up to a random length (the durable ones after them).
  void DropUnsyncedData(uint32_t seed);

  struct Node;

  // The steps of a save at path (MemEnv's FilePlace).
  Status CreateTemporaryBeside(const std::string& path, std::string* temp,
                               std::unique_ptr<File>* file);
  Status ReplaceIf(const std::string& temp, const std::string& path,
                   const FileInfo* expected);
  Status CheckIs(const std::string& path, const FileInfo& like);

 private:
  Status OpenExisting(const std::string& path, bool writable,
                      std::unique_ptr<File>* file);
  Status CreateFile(const std::string& path, bool exclusive,
                    std::unique_ptr<File>* file);

  // A creation, rename or removal not yet durable. Dir is the directory
  // whose sync makes it durable (that of the new name).
  struct NameChange {
    std::string Dir;
    std::string From;            // rename: the old name; otherwise empty
    std::string To;              // the name created, renamed to or removed
    std::shared_ptr<Node> File;  // null for a removal
  };
  void RecordChange(std::string from, std::string to,
                    std::shared_ptr<Node> file);
  void ApplyDurably(const NameChange& change);
  void PowerLoss(uint32_t seed, bool random);

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> entries_;
  std::map<std::string, std::shared_ptr<Node>> durable_entries_;
  std::vector<NameChange> pending_;
  std::set<std::string> directories_;
  std::set<std::string> read_only_;
  std::shared_ptr<std::set<std::string>> locks_;
  std::string current_directory_ = "C:\\";
  uint64_t next_inode_ = 1;
  uint64_t next_temporary_ = 1;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_MEM_ENV_H_
