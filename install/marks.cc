// File marks of the installer.
#include "install/marks.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace lxv {

uint64_t Fingerprint(const uint8_t* data, size_t n) {
  uint64_t hash = 14695981039346656037ull;
  for (size_t i = 0; i < n && i < kFingerprintBytes; ++i) {
    hash ^= data[i];
    hash *= 1099511628211ull;
  }
  return hash;
}

Status MarkFile(Env* files, const std::string& path, const std::string& name,
                FileMark* mark) {
  std::unique_ptr<File> file;
  Status s = files->OpenReadOnly(path, &file);
  if (!s.ok()) return s;
  FileInfo info;
  s = file->GetInfo(&info);
  if (!s.ok()) return s;
  if (!info.IsRegular) return Status::NotFound(path + ": not a file");
  std::vector<uint8_t> head(
      static_cast<size_t>(std::min<uint64_t>(info.Size, kFingerprintBytes)));
  size_t got = 0;
  s = file->Read(0, head.size(), head.data(), &got);
  if (s.ok() && got != head.size()) {
    s = Status::IOError(path + ": the file ended early");
  }
  file->Close();
  if (!s.ok()) return s;
  mark->Name = name;
  mark->Size = info.Size;
  mark->Fingerprint = Fingerprint(head.data(), head.size());
  mark->Device = info.Device;
  mark->Inode = info.Inode;
  return Status::OK();
}

Status CheckMark(Env* files, const std::string& directory,
                 const FileMark& mark) {
  const std::string path = directory + mark.Name;
  FileMark now;
  Status s = MarkFile(files, path, mark.Name, &now);
  if (!s.ok()) return s;
  if (now.Size != mark.Size || now.Fingerprint != mark.Fingerprint) {
    return Status::NotFound(path + ": another file");
  }
  return Status::OK();
}

Status IsDistributionFile(InstallContext* context, const std::string& path,
                          const FileInfo* reading, bool* is_distribution) {
  *is_distribution = false;
  FileInfo info;
  Status s = context->Files->GetFileInfo(path, &info);
  if (s.IsNotFound()) return Status::OK();
  if (!s.ok()) return s;
  if (!info.IsRegular) return Status::OK();
  if (reading != nullptr && info.Device == reading->Device &&
      info.Inode == reading->Inode) {
    *is_distribution = true;
  }
  for (const FileMark& mark : context->Distribution) {
    if (info.Device == mark.Device && info.Inode == mark.Inode) {
      *is_distribution = true;
    }
  }
  return Status::OK();
}

}  // namespace lxv
