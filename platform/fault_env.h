// FaultEnv: wraps another Env and lets its Nth operation fail, fall short or
// stop the program there as if it had died. A close that fails loses what
// was written through the file (it reads back as zeros), as a file system
// may report only at close that it could not write the data back. Every call of
// Env and File counts as one operation (CurrentDosDirectory excepted), so a
// test can walk N over every operation of a run. A failure can be transient
// (the Nth call only) or persistent (the Nth call and every one after it).
#ifndef LXV_PLATFORM_FAULT_ENV_H_
#define LXV_PLATFORM_FAULT_ENV_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/env.h"

namespace lxv {

enum class FaultKind {
  kNone,
  kFail,   // the call does nothing and reports an I/O error
  kShort,  // a read delivers half the bytes; a write stores half, then NoSpace
  kDie,    // the call does not happen, and neither does any later one
};

class FaultEnv final : public Env {
 public:
  explicit FaultEnv(Env* base) : base_(base) {}

  // Arms a fault at operation number at (1-based).
  void SetFault(FaultKind kind, int64_t at, bool persistent = false);
  // Called once when the program "dies"; from then on every call fails.
  void SetDieHandler(std::function<void()> handler) {
    die_handler_ = std::move(handler);
  }
  // Called at every operation counted, with its path, before it happens.
  void SetOperationHandler(std::function<void(const std::string&)> handler) {
    operation_handler_ = std::move(handler);
  }
  // Called each time a fault fires.
  void SetFiredHandler(std::function<void()> handler) {
    fired_handler_ = std::move(handler);
  }
  // From now on only operations on paths that contain filter count and may
  // fail (a rename when either name does); the others pass through.
  void SetPathFilter(std::string filter) { filter_ = std::move(filter); }
  int64_t OperationCount() const { return count_; }
  bool Died() const { return died_; }
  bool FaultHappened() const { return fault_happened_; }

  // Decides the fate of the next operation on path; used by the wrapped
  // files.
  FaultKind NextOperation(const std::string& path);

  Status OpenReadOnly(const std::string& path,
                      std::unique_ptr<File>* file) override;
  Status OpenReadWrite(const std::string& path,
                       std::unique_ptr<File>* file) override;
  Status OpenSequential(const std::string& path,
                        std::unique_ptr<SequentialFile>* file) override;
  Status Create(const std::string& path, std::unique_ptr<File>* file) override;
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override;
  Status FindPlace(const std::string& path,
                   std::unique_ptr<FilePlace>* place) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Remove(const std::string& path) override;
  Status SyncDirectory(const std::string& directory) override;
  Status GetFileInfo(const std::string& path, FileInfo* info) override;
  Status MakeDirectory(const std::string& path) override;
  Status LockFile(const std::string& path,
                  std::unique_ptr<FileLock>* lock) override;
  // Asks the Env below; not counted (it changes nothing).
  bool FindLockHolder(const std::string& path, LockHolder* holder) override {
    return base_->FindLockHolder(path, holder);
  }
  Status RemoveAbandonedFiles(
      const std::string& directory,
      const std::function<bool(std::string_view name)>& ours,
      int* removed) override;
  std::string CurrentDosDirectory() override {
    return base_->CurrentDosDirectory();
  }

 private:
  bool Watched(const std::string& path) const {
    return filter_.empty() || path.find(filter_) != std::string::npos;
  }
  Status Wrap(const std::string& path, Status s, std::unique_ptr<File>* file);

  Env* base_;
  FaultKind kind_ = FaultKind::kNone;
  int64_t at_ = 0;
  bool persistent_ = false;
  int64_t count_ = 0;
  bool died_ = false;
  bool fault_happened_ = false;
  std::function<void()> die_handler_;
  std::function<void()> fired_handler_;
  std::function<void(const std::string&)> operation_handler_;
  std::string filter_;
};

// The status that an injected fault reports.
Status InjectedFault(const std::string& what);

}  // namespace lxv

#endif  // LXV_PLATFORM_FAULT_ENV_H_
