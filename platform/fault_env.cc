// The fault-injecting Env wrapper.
#include "platform/fault_env.h"

#include <algorithm>
#include <vector>

namespace lxv {

Status InjectedFault(const std::string& what) {
  return Status::IOError(what + ": injected fault");
}

namespace {

class FaultFile final : public File {
 public:
  FaultFile(FaultEnv* env, std::unique_ptr<File> base, std::string path)
      : env_(env), base_(std::move(base)), path_(std::move(path)) {}

  Status Read(uint64_t offset, size_t n, uint8_t* buffer,
              size_t* got) override {
    *got = 0;
    switch (env_->NextOperation(path_)) {
      case FaultKind::kNone:
        return base_->Read(offset, n, buffer, got);
      case FaultKind::kShort:
        return base_->Read(offset, n / 2, buffer, got);
      default:
        return InjectedFault(path_);
    }
  }

  Status Write(uint64_t offset, const uint8_t* data, size_t n) override {
    switch (env_->NextOperation(path_)) {
      case FaultKind::kNone:
        Wrote(offset, n);
        return base_->Write(offset, data, n);
      case FaultKind::kShort: {
        Wrote(offset, n / 2);
        Status s = base_->Write(offset, data, n / 2);
        if (!s.ok()) return s;
        return Status::NoSpace(path_ + ": injected short write");
      }
      default:
        return InjectedFault(path_);
    }
  }

  Status GetSize(uint64_t* size) override {
    *size = 0;
    if (env_->NextOperation(path_) != FaultKind::kNone)
      return InjectedFault(path_);
    return base_->GetSize(size);
  }

  Status Sync() override {
    if (env_->NextOperation(path_) != FaultKind::kNone)
      return InjectedFault(path_);
    return base_->Sync();
  }

  Status GetInfo(FileInfo* info) override {
    if (env_->NextOperation(path_) != FaultKind::kNone)
      return InjectedFault(path_);
    return base_->GetInfo(info);
  }

  Status Close() override {
    if (closed_) return Status::OK();
    closed_ = true;
    FaultKind kind = env_->NextOperation(path_);
    // A dead program closes nothing; the base is released without a call.
    if (kind == FaultKind::kDie || env_->Died()) return InjectedFault(path_);
    if (kind != FaultKind::kNone) {
      if (written_end_ > written_begin_) {
        std::vector<uint8_t> zeros(written_end_ - written_begin_, 0);
        base_->Write(written_begin_, zeros.data(), zeros.size());
      }
      base_->Close();
      return InjectedFault(path_);
    }
    return base_->Close();
  }

 private:
  void Wrote(uint64_t offset, size_t n) {
    if (n == 0) return;
    if (written_end_ == written_begin_) {
      written_begin_ = offset;
      written_end_ = offset + n;
    } else {
      written_begin_ = std::min(written_begin_, offset);
      written_end_ = std::max<uint64_t>(written_end_, offset + n);
    }
  }

  uint64_t written_begin_ = 0;
  uint64_t written_end_ = 0;
  FaultEnv* env_;
  std::unique_ptr<File> base_;
  std::string path_;
  bool closed_ = false;
};

// Each read is one operation.
class FaultSequentialFile final : public SequentialFile {
 public:
  FaultSequentialFile(FaultEnv* env, std::unique_ptr<SequentialFile> base,
                      std::string path)
      : env_(env), base_(std::move(base)), path_(std::move(path)) {}

  Status Read(size_t n, uint8_t* buffer, size_t* got) override {
    *got = 0;
    switch (env_->NextOperation(path_)) {
      case FaultKind::kNone:
        return base_->Read(n, buffer, got);
      case FaultKind::kShort:
        return base_->Read(n / 2 > 0 ? n / 2 : n, buffer, got);
      default:
        return InjectedFault(path_);
    }
  }

 private:
  FaultEnv* env_;
  std::unique_ptr<SequentialFile> base_;
  std::string path_;
};

}  // namespace

void FaultEnv::SetFault(FaultKind kind, int64_t at, bool persistent) {
  kind_ = kind;
  at_ = at;
  persistent_ = persistent;
  count_ = 0;
  died_ = false;
  fault_happened_ = false;
}

FaultKind FaultEnv::NextOperation(const std::string& path) {
  if (died_) return FaultKind::kDie;
  if (!filter_.empty() && path.find(filter_) == std::string::npos) {
    return FaultKind::kNone;
  }
  ++count_;
  if (operation_handler_) operation_handler_(path);
  if (kind_ == FaultKind::kNone) return FaultKind::kNone;
  if (count_ == at_ || (persistent_ && count_ > at_)) {
    fault_happened_ = true;
    if (fired_handler_) fired_handler_();
    if (kind_ == FaultKind::kDie) {
      died_ = true;
      if (die_handler_) die_handler_();
    }
    return kind_;
  }
  return FaultKind::kNone;
}

Status FaultEnv::Wrap(const std::string& path, Status s,
                      std::unique_ptr<File>* file) {
  if (s.ok()) {
    *file = std::make_unique<FaultFile>(this, std::move(*file), path);
  }
  return s;
}

#define LXV_FAULT_GATE(what)                                                 \
  do {                                                                       \
    if (NextOperation(what) != FaultKind::kNone) return InjectedFault(what); \
  } while (0)

Status FaultEnv::OpenReadOnly(const std::string& path,
                              std::unique_ptr<File>* file) {
  LXV_FAULT_GATE(path);
  return Wrap(path, base_->OpenReadOnly(path, file), file);
}

Status FaultEnv::OpenReadWrite(const std::string& path,
                               std::unique_ptr<File>* file) {
  LXV_FAULT_GATE(path);
  return Wrap(path, base_->OpenReadWrite(path, file), file);
}

Status FaultEnv::OpenSequential(const std::string& path,
                                std::unique_ptr<SequentialFile>* file) {
  LXV_FAULT_GATE(path);
  Status s = base_->OpenSequential(path, file);
  if (s.ok()) {
    *file = std::make_unique<FaultSequentialFile>(this, std::move(*file), path);
  }
  return s;
}

namespace {

// A place whose every step is an operation: on the file's path, on the
// temporary file's, and for the directory's sync on the directory's.
class FaultPlace final : public FilePlace {
 public:
  FaultPlace(FaultEnv* env, std::unique_ptr<FilePlace> base)
      : env_(env), base_(std::move(base)) {}

  const std::string& Path() const override { return base_->Path(); }
  Status Look(FileInfo* info) override {
    if (!Pass(Path())) return InjectedFault(Path());
    return base_->Look(info);
  }
  Status Open(bool writable, std::unique_ptr<File>* file) override {
    if (!Pass(Path())) return InjectedFault(Path());
    return Wrapped(Path(), base_->Open(writable, file), file);
  }
  Status CreateTemporary(bool make_private, std::string* path,
                         std::unique_ptr<File>* file) override {
    // The name is not known before the file is made; it starts with the
    // file's and a dot, and that is what a path filter sees.
    if (!Pass(Path() + ".")) return InjectedFault(Path() + ".");
    Status s = base_->CreateTemporary(make_private, path, file);
    return s.ok() ? Wrapped(*path, s, file) : s;
  }
  Status TakeAttributes(const std::string& path,
                        const FileInfo& like) override {
    if (!Pass(path)) return InjectedFault(path);
    return base_->TakeAttributes(path, like);
  }
  Status Replace(const std::string& path, const FileInfo* expected) override {
    if (!Pass(path)) return InjectedFault(path);
    return base_->Replace(path, expected);
  }
  Status RemoveTemporary(const std::string& path) override {
    if (!Pass(path)) return InjectedFault(path);
    return base_->RemoveTemporary(path);
  }
  Status SyncDirectory() override {
    const std::string directory = DirectoryOf(Path());
    if (!Pass(directory)) return InjectedFault(directory);
    return base_->SyncDirectory();
  }
  Status FindAgain(std::unique_ptr<FilePlace>* place) override {
    if (!Pass(Path())) return InjectedFault(Path());
    Status s = base_->FindAgain(place);
    if (s.ok()) *place = std::make_unique<FaultPlace>(env_, std::move(*place));
    return s;
  }

 private:
  bool Pass(const std::string& path) {
    return env_->NextOperation(path) == FaultKind::kNone;
  }
  Status Wrapped(const std::string& path, Status s,
                 std::unique_ptr<File>* file) {
    if (s.ok()) {
      *file = std::make_unique<FaultFile>(env_, std::move(*file), path);
    }
    return s;
  }

  FaultEnv* env_;
  std::unique_ptr<FilePlace> base_;
};

}  // namespace

Status FaultEnv::FindPlace(const std::string& path,
                           std::unique_ptr<FilePlace>* place) {
  LXV_FAULT_GATE(path);
  Status s = base_->FindPlace(path, place);
  if (s.ok()) *place = std::make_unique<FaultPlace>(this, std::move(*place));
  return s;
}

Status FaultEnv::Create(const std::string& path, std::unique_ptr<File>* file) {
  LXV_FAULT_GATE(path);
  return Wrap(path, base_->Create(path, file), file);
}

Status FaultEnv::CreateNew(const std::string& path,
                           std::unique_ptr<File>* file) {
  LXV_FAULT_GATE(path);
  return Wrap(path, base_->CreateNew(path, file), file);
}

Status FaultEnv::Rename(const std::string& from, const std::string& to) {
  LXV_FAULT_GATE(Watched(from) ? from : to);
  return base_->Rename(from, to);
}

Status FaultEnv::Remove(const std::string& path) {
  LXV_FAULT_GATE(path);
  return base_->Remove(path);
}

Status FaultEnv::SyncDirectory(const std::string& directory) {
  LXV_FAULT_GATE(directory);
  return base_->SyncDirectory(directory);
}

Status FaultEnv::GetFileInfo(const std::string& path, FileInfo* info) {
  LXV_FAULT_GATE(path);
  return base_->GetFileInfo(path, info);
}

Status FaultEnv::MakeDirectory(const std::string& path) {
  LXV_FAULT_GATE(path);
  return base_->MakeDirectory(path);
}

Status FaultEnv::LockFile(const std::string& path,
                          std::unique_ptr<FileLock>* lock) {
  LXV_FAULT_GATE(path);
  return base_->LockFile(path, lock);
}

Status FaultEnv::RemoveAbandonedFiles(
    const std::string& directory,
    const std::function<bool(std::string_view name)>& ours, int* removed) {
  *removed = 0;
  LXV_FAULT_GATE(directory);
  return base_->RemoveAbandonedFiles(directory, ours, removed);
}

#undef LXV_FAULT_GATE

}  // namespace lxv
