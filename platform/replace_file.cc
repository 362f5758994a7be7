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
  Status s = env->ResolveLinks(path, &target->Path);
  if (!s.ok()) return s;
  s = env->GetFileInfo(target->Path, &target->Info);
  if (s.IsNotFound()) return Status::OK();
  if (!s.ok()) return s;
  target->Exists = true;
  return CheckReplaceable(path, target->Info);
}

namespace {

Status Save(Env* env, const std::string& path, const uint8_t* data, size_t size,
            bool sync_new_name, uint32_t new_mode = 0) {
  ReplaceTarget target;
  Status s = FindReplaceTarget(env, path, &target);
  if (!s.ok()) return s;
  // A new file of given permission bits belongs to the owner and group of
  // its directory, as a new file there would.
  FileInfo like;
  const FileInfo* keep = target.Exists ? &target.Info : nullptr;
  const std::string directory = DirectoryOf(target.Path);
  if (!target.Exists && new_mode != 0 &&
      env->GetFileInfo(directory.empty() ? "." : directory, &like).ok()) {
    like.Mode = new_mode;
    keep = &like;
  }
  std::string temp;
  std::unique_ptr<File> file;
  s = env->CreateTemporary(target.Path, keep, &temp, &file);
  if (!s.ok()) return s;
  s = file->Write(0, data, size);
  if (s.ok()) s = file->Sync();
  Status closed = file->Close();
  if (s.ok()) s = closed;
  if (s.ok()) s = env->Rename(temp, target.Path);
  if (!s.ok()) {
    env->Remove(temp);
    return s;
  }
  if (!target.Exists && !sync_new_name) return Status::OK();
  return env->SyncDirectory(DirectoryOf(target.Path));
}

}  // namespace

Status ReplaceFileContents(Env* env, const std::string& path,
                           const uint8_t* data, size_t size) {
  return Save(env, path, data, size, /*sync_new_name=*/true);
}

Status CreateFileContents(Env* env, const std::string& path,
                          const uint8_t* data, size_t size, uint32_t new_mode) {
  return Save(env, path, data, size, /*sync_new_name=*/false, new_mode);
}

}  // namespace lxv
