// Whole-file saves through an exclusive temporary file beside the target.
#include "platform/replace_file.h"

#include <cerrno>
#include <memory>

namespace lxv {

Status CheckReplaceable(const std::string& path, const FileInfo& info) {
  if (info.IsDirectory) return Status::IOError(path + " is a directory");
  if (!info.IsRegular) {
    return Status::IOError(path + " is not a regular file");
  }
  if (info.Links > 1) {
    return Status::IOError(path + " has " + std::to_string(info.Links) +
                           " names (hard links); saving it would part them, "
                           "so it is not written");
  }
  if (!info.Writable) return PosixError(path, EACCES);
  return Status::OK();
}

Status FindReplaceTarget(Env* env, const std::string& path,
                         ReplaceTarget* target) {
  *target = ReplaceTarget();
  Status s = env->FindPlace(path, &target->Place);
  if (!s.ok()) return s;
  s = target->Place->Look(&target->Info);
  if (s.IsNotFound()) {
    target->Info = FileInfo();
    return Status::OK();
  }
  if (!s.ok()) return s;
  target->Exists = true;
  return CheckReplaceable(path, target->Info);
}

Status WholeFileSave::Begin() {
  Abandon();
  return target_->Place->CreateTemporary(
      /*make_private=*/target_->Exists || target_->NewFilePrivate, &temporary_,
      &file_);
}

void WholeFileSave::Resume(const std::string& path,
                           std::unique_ptr<File> file) {
  Abandon();
  temporary_ = path;
  file_ = std::move(file);
}

Status WholeFileSave::Finish(bool sync_new_name) {
  if (file_ == nullptr) return Status::IOError("no save was begun");
  FilePlace* place = target_->Place.get();
  Status s;
  if (target_->Exists) s = place->TakeAttributes(temporary_, target_->Info);
  if (s.ok()) s = file_->Sync();
  FileInfo saved;
  if (s.ok()) s = file_->GetInfo(&saved);
  Status closed = file_->Close();
  if (s.ok()) s = closed;
  if (s.ok()) {
    s = place->Replace(temporary_, target_->Exists ? &target_->Info : nullptr);
  }
  if (!s.ok()) {
    Abandon();
    return s;
  }
  const bool was_there = target_->Exists;
  placed_ = true;
  file_.reset();
  temporary_.clear();
  target_->Exists = true;
  target_->Info = saved;
  if (!was_there && !sync_new_name) return Status::OK();
  return place->SyncDirectory();
}

void WholeFileSave::Abandon() {
  if (file_ == nullptr) return;
  file_->Close();
  file_.reset();
  target_->Place->RemoveTemporary(temporary_);
  temporary_.clear();
}

Status SaveWholeFile(ReplaceTarget* target, const uint8_t* data, size_t size,
                     bool sync_new_name) {
  WholeFileSave save(target);
  Status s = save.Begin();
  if (s.ok()) s = save.file()->Write(0, data, size);
  if (s.ok()) s = save.Finish(sync_new_name);
  return s;
}

namespace {

Status Save(Env* env, const std::string& path, const uint8_t* data, size_t size,
            bool sync_new_name) {
  ReplaceTarget target;
  Status s = FindReplaceTarget(env, path, &target);
  if (!s.ok()) return s;
  return SaveWholeFile(&target, data, size, sync_new_name);
}

}  // namespace

Status ReplaceFileContents(Env* env, const std::string& path,
                           const uint8_t* data, size_t size) {
  return Save(env, path, data, size, /*sync_new_name=*/true);
}

Status CreateFileContents(Env* env, const std::string& path,
                          const uint8_t* data, size_t size) {
  return Save(env, path, data, size, /*sync_new_name=*/false);
}

}  // namespace lxv
