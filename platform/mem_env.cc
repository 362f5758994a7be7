// The in-memory file system of the tests, with durable and volatile state.
#include "platform/mem_env.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

namespace lxv {

struct MemEnv::Node {
  std::vector<uint8_t> Data;     // what a reader sees now
  std::vector<uint8_t> Durable;  // what survives a power loss
  bool Truncated = false;        // emptied by Create since the last sync
  uint64_t Inode = 0;
  int64_t Changes = 0;  // writes and truncations: FileInfo::Modified
};

namespace {

// The directory a name lives in: up to its last separator, or "".
std::string DirectoryPart(const std::string& path) {
  size_t last = path.find_last_of("\\/");
  return last == std::string::npos ? "" : path.substr(0, last + 1);
}

// A directory as SyncDirectory names it, in the form DirectoryPart gives.
std::string DirectoryKey(const std::string& directory) {
  if (directory.empty() || directory == "." || directory == "./") return "";
  const char last = directory.back();
  return last == '/' || last == '\\' ? directory : directory + "/";
}

class MemFile final : public File {
 public:
  MemFile(std::shared_ptr<MemEnv::Node> node, std::mutex* mutex,
          std::string path, bool writable)
      : node_(std::move(node)),
        mutex_(mutex),
        path_(std::move(path)),
        writable_(writable) {}

  Status Read(uint64_t offset, size_t n, uint8_t* buffer,
              size_t* got) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    *got = 0;
    if (closed_) return Status::IOError(path_ + ": file is closed");
    const std::vector<uint8_t>& data = node_->Data;
    if (offset >= data.size()) return Status::OK();
    size_t available = data.size() - static_cast<size_t>(offset);
    *got = std::min(n, available);
    std::memcpy(buffer, data.data() + offset, *got);
    return Status::OK();
  }

  Status Write(uint64_t offset, const uint8_t* data, size_t n) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (closed_) return Status::IOError(path_ + ": file is closed");
    if (!writable_) return Status::IOError(path_ + ": opened read-only");
    std::vector<uint8_t>& bytes = node_->Data;
    if (bytes.size() < offset + n) bytes.resize(offset + n);
    if (n > 0) std::memcpy(bytes.data() + offset, data, n);
    ++node_->Changes;
    return Status::OK();
  }

  Status GetSize(uint64_t* size) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    *size = node_->Data.size();
    return Status::OK();
  }

  Status Sync() override {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (closed_) return Status::IOError(path_ + ": file is closed");
    node_->Durable = node_->Data;
    node_->Truncated = false;
    return Status::OK();
  }

  Status GetInfo(FileInfo* info) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    info->IsRegular = true;
    info->IsDirectory = false;
    info->Size = node_->Data.size();
    info->Device = 1;
    info->Inode = node_->Inode;
    info->Writable = writable_;
    info->Modified = node_->Changes;
    return Status::OK();
  }

  Status Close() override {
    closed_ = true;
    return Status::OK();
  }

 private:
  std::shared_ptr<MemEnv::Node> node_;
  std::mutex* mutex_;
  std::string path_;
  bool writable_;
  bool closed_ = false;
};

class MemSequentialFile final : public SequentialFile {
 public:
  MemSequentialFile(std::shared_ptr<MemEnv::Node> node, std::mutex* mutex)
      : node_(std::move(node)), mutex_(mutex) {}

  Status Read(size_t n, uint8_t* buffer, size_t* got) override {
    std::lock_guard<std::mutex> lock(*mutex_);
    const std::vector<uint8_t>& data = node_->Data;
    *got = offset_ >= data.size() ? 0 : std::min(n, data.size() - offset_);
    if (*got > 0) std::memcpy(buffer, data.data() + offset_, *got);
    offset_ += *got;
    return Status::OK();
  }

 private:
  std::shared_ptr<MemEnv::Node> node_;
  std::mutex* mutex_;
  size_t offset_ = 0;
};

class MemLock final : public FileLock {
 public:
  MemLock(std::shared_ptr<std::set<std::string>> locks, std::mutex* mutex,
          std::string path)
      : locks_(std::move(locks)), mutex_(mutex), path_(std::move(path)) {}
  ~MemLock() override {
    std::lock_guard<std::mutex> lock(*mutex_);
    locks_->erase(path_);
  }

 private:
  std::shared_ptr<std::set<std::string>> locks_;
  std::mutex* mutex_;
  std::string path_;
};

}  // namespace

MemEnv::MemEnv() : locks_(std::make_shared<std::set<std::string>>()) {}
MemEnv::~MemEnv() = default;

Status MemEnv::OpenExisting(const std::string& path, bool writable,
                            std::unique_ptr<File>* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (directories_.count(path)) {
    return Status::IOError(path + ": is a directory");
  }
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    return Status::NotFound(path + ": No such file or directory");
  }
  if (writable && read_only_.count(path)) {
    return Status::IOError(path + ": Permission denied");
  }
  *file = std::make_unique<MemFile>(it->second, &mutex_, path, writable);
  return Status::OK();
}

Status MemEnv::CreateFile(const std::string& path, bool exclusive,
                          std::unique_ptr<File>* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (directories_.count(path)) {
    return Status::IOError(path + ": is a directory");
  }
  auto it = entries_.find(path);
  if (it != entries_.end()) {
    if (exclusive) return Status::IOError(path + ": File exists");
    if (read_only_.count(path)) {
      return Status::IOError(path + ": Permission denied");
    }
    it->second->Data.clear();
    it->second->Truncated = true;
    ++it->second->Changes;
    *file = std::make_unique<MemFile>(it->second, &mutex_, path, true);
    return Status::OK();
  }
  auto node = std::make_shared<Node>();
  node->Inode = next_inode_++;
  entries_[path] = node;
  RecordChange("", path, node);
  *file = std::make_unique<MemFile>(node, &mutex_, path, true);
  return Status::OK();
}

Status MemEnv::OpenReadOnly(const std::string& path,
                            std::unique_ptr<File>* file) {
  return OpenExisting(path, false, file);
}

Status MemEnv::OpenReadWrite(const std::string& path,
                             std::unique_ptr<File>* file) {
  return OpenExisting(path, true, file);
}

Status MemEnv::OpenSequential(const std::string& path,
                              std::unique_ptr<SequentialFile>* file) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (directories_.count(path)) {
    return Status::IOError(path + ": is a directory");
  }
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    return Status::NotFound(path + ": No such file or directory");
  }
  *file = std::make_unique<MemSequentialFile>(it->second, &mutex_);
  return Status::OK();
}

Status MemEnv::CreateTemporaryBeside(const std::string& path, std::string* temp,
                                     std::unique_ptr<File>* file) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    do {
      char number[24];
      std::snprintf(number, sizeof number, ".%06llu.tmp",
                    static_cast<unsigned long long>(next_temporary_++));
      name = path + number;
    } while (entries_.count(name) || directories_.count(name));
  }
  Status s = CreateFile(name, true, file);
  if (s.ok()) *temp = name;
  return s;
}

Status MemEnv::CheckIs(const std::string& path, const FileInfo& like) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end() || it->second->Inode != like.Inode) {
    return Status::Changed(path +
                           " was replaced or changed by another "
                           "program since it was read");
  }
  return Status::OK();
}

Status MemEnv::ReplaceIf(const std::string& temp, const std::string& path,
                         const FileInfo* expected) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(path);
    if (expected == nullptr && it != entries_.end()) {
      return Status::Changed(path +
                             " was made by another program since it "
                             "was looked for");
    }
    if (expected != nullptr &&
        (it == entries_.end() || it->second->Inode != expected->Inode ||
         it->second->Data.size() != expected->Size ||
         it->second->Changes != expected->Modified)) {
      return Status::Changed(path +
                             " was replaced or changed by another "
                             "program since it was read");
    }
  }
  return Rename(temp, path);
}

namespace {

class MemPlace final : public FilePlace {
 public:
  MemPlace(MemEnv* env, std::string path) : env_(env), path_(std::move(path)) {}
  const std::string& Path() const override { return path_; }
  Status Look(FileInfo* info) override {
    return env_->GetFileInfo(path_, info);
  }
  Status Open(bool writable, std::unique_ptr<File>* file) override {
    return writable ? env_->OpenReadWrite(path_, file)
                    : env_->OpenReadOnly(path_, file);
  }
  Status CreateTemporary(bool, std::string* path,
                         std::unique_ptr<File>* file) override {
    return env_->CreateTemporaryBeside(path_, path, file);
  }
  Status TakeAttributes(const std::string&, const FileInfo& like) override {
    return env_->CheckIs(path_, like);
  }
  Status Replace(const std::string& path, const FileInfo* expected) override {
    return env_->ReplaceIf(path, path_, expected);
  }
  Status RemoveTemporary(const std::string& path) override {
    return env_->Remove(path);
  }
  Status SyncDirectory() override {
    return env_->SyncDirectory(DirectoryPart(path_));
  }
  Status FindAgain(std::unique_ptr<FilePlace>* place) override {
    return env_->FindPlace(path_, place);
  }

 private:
  MemEnv* env_;
  std::string path_;
};

}  // namespace

Status MemEnv::FindPlace(const std::string& path,
                         std::unique_ptr<FilePlace>* place) {
  *place = std::make_unique<MemPlace>(this, path);
  return Status::OK();
}

Status MemEnv::Create(const std::string& path, std::unique_ptr<File>* file) {
  return CreateFile(path, false, file);
}

Status MemEnv::CreateNew(const std::string& path, std::unique_ptr<File>* file) {
  return CreateFile(path, true, file);
}

Status MemEnv::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(from);
  if (it == entries_.end()) {
    return Status::NotFound(from + ": No such file or directory");
  }
  std::shared_ptr<Node> node = it->second;
  entries_.erase(it);
  entries_[to] = node;
  RecordChange(from, to, node);
  if (read_only_.count(from)) {
    read_only_.erase(from);
    read_only_.insert(to);
  }
  return Status::OK();
}

Status MemEnv::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.erase(path) == 0) {
    return Status::NotFound(path + ": No such file or directory");
  }
  RecordChange("", path, nullptr);
  return Status::OK();
}

void MemEnv::RecordChange(std::string from, std::string to,
                          std::shared_ptr<Node> file) {
  std::string dir = DirectoryPart(to);
  pending_.push_back(
      NameChange{std::move(dir), std::move(from), std::move(to), file});
}

void MemEnv::ApplyDurably(const NameChange& change) {
  if (!change.From.empty()) durable_entries_.erase(change.From);
  if (change.File == nullptr) {
    durable_entries_.erase(change.To);
  } else {
    durable_entries_[change.To] = change.File;
  }
}

Status MemEnv::SyncDirectory(const std::string& directory) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string key = DirectoryKey(directory);
  std::vector<NameChange> rest;
  for (const NameChange& change : pending_) {
    if (change.Dir == key) {
      ApplyDurably(change);
    } else {
      rest.push_back(change);
    }
  }
  pending_ = std::move(rest);
  return Status::OK();
}

Status MemEnv::GetFileInfo(const std::string& path, FileInfo* info) {
  std::lock_guard<std::mutex> lock(mutex_);
  *info = FileInfo();
  if (directories_.count(path)) {
    info->IsDirectory = true;
    return Status::OK();
  }
  auto it = entries_.find(path);
  if (it == entries_.end()) {
    return Status::NotFound(path + ": No such file or directory");
  }
  info->IsRegular = true;
  info->Size = it->second->Data.size();
  info->Device = 1;
  info->Inode = it->second->Inode;
  info->Writable = read_only_.count(path) == 0;
  info->Modified = it->second->Changes;
  return Status::OK();
}

Status MemEnv::MakeDirectory(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.count(path)) return Status::IOError(path + ": File exists");
  directories_.insert(path);
  return Status::OK();
}

Status MemEnv::LockFile(const std::string& path,
                        std::unique_ptr<FileLock>* lock) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!locks_->insert(path).second) {
    return Status::Busy(path + ": in use by another program");
  }
  *lock = std::make_unique<MemLock>(locks_, &mutex_, path);
  return Status::OK();
}

void MemEnv::SetContents(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto node = std::make_shared<Node>();
  node->Inode = next_inode_++;
  node->Data.assign(bytes.begin(), bytes.end());
  node->Durable = node->Data;
  entries_[path] = node;
  durable_entries_[path] = node;
  // Earlier changes of that name are settled.
  std::vector<NameChange> rest;
  for (const NameChange& change : pending_) {
    if (change.To != path && change.From != path) rest.push_back(change);
  }
  pending_ = std::move(rest);
}

bool MemEnv::GetContents(const std::string& path, std::string* bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end()) return false;
  bytes->assign(it->second->Data.begin(), it->second->Data.end());
  return true;
}

bool MemEnv::Exists(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(path) > 0;
}

void MemEnv::SetReadOnly(const std::string& path, bool read_only) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (read_only) {
    read_only_.insert(path);
  } else {
    read_only_.erase(path);
  }
}

std::vector<std::string> MemEnv::FileNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, node] : entries_) names.push_back(name);
  return names;
}

void MemEnv::DropUnsyncedData() { PowerLoss(0, false); }

void MemEnv::DropUnsyncedData(uint32_t seed) { PowerLoss(seed, true); }

void MemEnv::PowerLoss(uint32_t seed, bool random) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::mt19937 rng(seed);
  if (random) {
    for (const NameChange& change : pending_) {
      if (rng() % 2 == 0) ApplyDurably(change);
    }
  }
  pending_.clear();
  entries_ = durable_entries_;
  for (auto& [name, node] : entries_) {
    if (node->Truncated) node->Durable.clear();
    if (random && node->Data != node->Durable) {
      switch (rng() % 3) {
        case 0:
          break;
        case 1:
          node->Durable = node->Data;
          break;
        default: {
          // The first bytes reached the disk, the rest did not.
          size_t n = rng() % (node->Data.size() + 1);
          std::vector<uint8_t> mixed(node->Data.begin(),
                                     node->Data.begin() + n);
          if (node->Durable.size() > n) {
            mixed.insert(mixed.end(), node->Durable.begin() + n,
                         node->Durable.end());
          }
          node->Durable = std::move(mixed);
        }
      }
    }
    node->Data = node->Durable;
    node->Truncated = false;
  }
}

}  // namespace lxv
