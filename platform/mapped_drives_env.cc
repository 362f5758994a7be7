// The Env that writes only onto mapped drives: each writing call checks
// its path, then hands it on.
#include "platform/mapped_drives_env.h"

namespace lxv {
namespace {

class MappedDrivesEnv final : public Env {
 public:
  MappedDrivesEnv(Env* base, const DriveMap& drives)
      : base_(base), drives_(drives), mapped_(drives.MappedOnly()) {}

  Status OpenReadOnly(const std::string& path,
                      std::unique_ptr<File>* file) override {
    return base_->OpenReadOnly(path, file);
  }
  Status OpenReadWrite(const std::string& path,
                       std::unique_ptr<File>* file) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->OpenReadWrite(path, file) : s;
  }
  Status OpenSequential(const std::string& path,
                        std::unique_ptr<SequentialFile>* file) override {
    return base_->OpenSequential(path, file);
  }
  Status Create(const std::string& path, std::unique_ptr<File>* file) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->Create(path, file) : s;
  }
  Status CreateNew(const std::string& path,
                   std::unique_ptr<File>* file) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->CreateNew(path, file) : s;
  }
  // A place is found for a save, which writes in its directory alone.
  Status FindPlace(const std::string& path,
                   std::unique_ptr<FilePlace>* place) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->FindPlace(path, place) : s;
  }
  Status Rename(const std::string& from, const std::string& to) override {
    Status s = MayWrite(from);
    if (s.ok()) s = MayWrite(to);
    return s.ok() ? base_->Rename(from, to) : s;
  }
  Status Remove(const std::string& path) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->Remove(path) : s;
  }
  Status SyncDirectory(const std::string& directory) override {
    return base_->SyncDirectory(directory);
  }
  Status GetFileInfo(const std::string& path, FileInfo* info) override {
    return base_->GetFileInfo(path, info);
  }
  Status MakeDirectory(const std::string& path) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->MakeDirectory(path) : s;
  }
  Status LockFile(const std::string& path,
                  std::unique_ptr<FileLock>* lock) override {
    Status s = MayWrite(path);
    return s.ok() ? base_->LockFile(path, lock) : s;
  }
  bool FindLockHolder(const std::string& path, LockHolder* holder) override {
    return base_->FindLockHolder(path, holder);
  }
  Status RemoveAbandonedFiles(
      const std::string& directory,
      const std::function<bool(std::string_view name)>& ours,
      int* removed) override {
    *removed = 0;
    Status s = MayWrite(directory);
    return s.ok() ? base_->RemoveAbandonedFiles(directory, ours, removed) : s;
  }
  std::string CurrentDosDirectory() override {
    return base_->CurrentDosDirectory();
  }

 private:
  // OK when path lies on a mapped drive and, links followed, within the
  // root of a mapped drive.
  Status MayWrite(const std::string& path) {
    const std::string cwd = CurrentHostDirectory();
    char drive = DriveLetterOf(path);
    if (drive == 0) drive = LocateCurrentDirectory(drives_, cwd).Drive;
    if (drive == 0) return Status::NotFound(path + ": lies on no drive");
    // A drive without a root is not ready, which the Env below says.
    if (drives_.Root(drive).empty()) return Status::OK();
    if (!drives_.IsMapped(drive)) {
      return Status::NotFound(path + ": drive " + std::string(1, drive) +
                              ": is not mapped (LXV_DRIVE_" +
                              std::string(1, drive) + " is not set)");
    }
    std::string host;
    Status s = ResolveDosPath(drives_, cwd, path, &host);
    if (!s.ok()) return s;
    s = ConfineToDrives(mapped_, host, path);
    if (s.IsNotFound()) {
      return Status::NotFound(path + ": lies outside the mapped drives");
    }
    return s;
  }

  Env* base_;
  DriveMap drives_;
  DriveMap mapped_;
};

}  // namespace

std::unique_ptr<Env> NewMappedDrivesEnv(Env* base, const DriveMap& drives) {
  return std::make_unique<MappedDrivesEnv>(base, drives);
}

std::string HostReason(const DriveMap& drives, const std::string& dos_path,
                       const Status& s) {
  std::string host;
  if (!ResolveDosPath(drives, CurrentHostDirectory(), dos_path, &host).ok()) {
    return s.message();
  }
  return host + ": " + ReasonFor(dos_path, s);
}

}  // namespace lxv
