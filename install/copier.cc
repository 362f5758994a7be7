// The file copier: a hard drive copy through one block, and a floppy copy
// in batches of pool blocks with the disk prompts, swapping disks once per
// batch when source and target are the same drive.
//
// A copy either ends byte-exact or fails: a failure ends the current line,
// names the file and the cause on one line, and removes the partial target
// when the disk that holds it is in the drive. The copier never writes over
// the file it reads (the same device and inode).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "install/install.h"
#include "install/screen.h"

namespace lxv {
namespace {

// The blocks of one floppy copy, given back to the pool when it ends.
class BlockList {
 public:
  explicit BlockList(MemoryPool* pool) : pool_(pool) {}
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;
  ~BlockList() {
    for (uint8_t* block : blocks_) pool_->GiveBack(block);
  }

  bool Take() {
    uint8_t* block = pool_->TakeBlock();
    if (block == nullptr) return false;
    blocks_.push_back(block);
    return true;
  }
  size_t Allocated() const { return blocks_.size(); }
  uint8_t* operator[](size_t i) const { return blocks_[i]; }

 private:
  MemoryPool* pool_;
  std::vector<uint8_t*> blocks_;
};

// An open source file with its size and identity when it was opened. The
// copy reads exactly Info.Size bytes.
struct SourceFile {
  std::unique_ptr<File> Handle;
  FileInfo Info;
};

Status OpenSource(Env* files, const std::string& path, SourceFile* source) {
  Status s = files->OpenReadOnly(path, &source->Handle);
  if (s.ok()) s = source->Handle->GetInfo(&source->Info);
  if (!s.ok()) source->Handle.reset();
  return s;
}

// True when target_path names the very file that source is.
bool IsSourceItself(Env* files, const std::string& target_path,
                    const FileInfo& source) {
  FileInfo info;
  return files->GetFileInfo(target_path, &info).ok() && info.IsRegular &&
         info.Device == source.Device && info.Inode == source.Inode;
}

// Ends the current line and writes the failure line of name.
Outcome FailCopy(InstallContext* context, std::string_view name,
                 std::string_view cause, const std::string& detail) {
  if (context->LineOpen) EndLine(context);
  std::string line =
      "Could not copy " + std::string(name) + ": " + std::string(cause);
  if (!detail.empty()) line += " (" + detail + ")";
  SayLine(context, line + ".");
  return Outcome::kFailed;
}

std::string_view WriteCause(const Status& s) {
  return s.IsNoSpace() ? "the target disk is full"
                       : "the target file cannot be written";
}

// Closes and removes a partial target file.
void RemoveTarget(Env* files, std::unique_ptr<File>* target,
                  const std::string& path) {
  if (*target) (*target)->Close();
  target->reset();
  files->Remove(path);
}

std::string ShortReadDetail(const std::string& path, size_t got, size_t wanted,
                            uint64_t offset) {
  return path + ": " + std::to_string(got) + " of " + std::to_string(wanted) +
         " bytes at offset " + std::to_string(offset);
}

}  // namespace

bool WaitForReady(InstallContext* context) {
  context->Screen->Flush();
  uint8_t key;
  if (!context->Keys->ReadKey(&key)) return false;
  if (context->Keys->IsTerminal()) {
    while (context->Keys->KeyWaiting()) {
      if (!context->Keys->ReadKey(&key)) return false;
    }
  }
  return true;
}

// ---- Hard drive copy -------------------------------------------------------

Outcome InstallToHardDrive(InstallContext* context) {
  std::vector<uint8_t> block(kCopyBlockSize);
  for (std::string_view name : kHardDriveFiles) {
    Outcome outcome = CopyFileDirect(context, name, block.data());
    if (outcome != Outcome::kDone) return outcome;
  }
  return Outcome::kDone;
}

Outcome CopyFileDirect(InstallContext* context, std::string_view name,
                       uint8_t* block) {
  Env* files = context->Files;
  Say(context, "Copying file: " + std::string(name) + "...");
  const std::string source_path = context->SourceDir + std::string(name);
  const std::string target_path = context->TargetDir + std::string(name);

  SourceFile source;
  Status s = OpenSource(files, source_path, &source);
  if (!s.ok()) {
    return FailCopy(context, name, "the source file cannot be opened",
                    s.message());
  }
  if (IsSourceItself(files, target_path, source.Info)) {
    return FailCopy(context, name, "the target is the source file itself",
                    target_path);
  }
  std::unique_ptr<File> target;
  s = files->Create(target_path, &target);
  if (!s.ok()) {
    return FailCopy(context, name, "the target file cannot be created",
                    s.message());
  }

  uint64_t position = 0;
  while (position < source.Info.Size) {
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kCopyBlockSize, source.Info.Size - position));
    size_t got = 0;
    s = source.Handle->Read(position, wanted, block, &got);
    if (!s.ok() || got != wanted) {
      RemoveTarget(files, &target, target_path);
      return s.ok()
                 ? FailCopy(context, name, "the source file ended early",
                            ShortReadDetail(source_path, got, wanted, position))
                 : FailCopy(context, name, "the source file cannot be read",
                            s.message());
    }
    s = target->Write(position, block, got);
    if (!s.ok()) {
      RemoveTarget(files, &target, target_path);
      return FailCopy(context, name, WriteCause(s), s.message());
    }
    position += got;
  }
  source.Handle->Close();
  s = target->Close();
  if (!s.ok()) {
    RemoveTarget(files, &target, target_path);
    return FailCopy(context, name, WriteCause(s), s.message());
  }
  EndLine(context);
  return Outcome::kDone;
}

// ---- Floppy copy
// -------------------------------------------------------------

Outcome InstallToFloppy(InstallContext* context) {
  context->SingleDrive = !context->TargetDir.empty() &&
                         !context->SourceDir.empty() &&
                         context->TargetDir[0] == context->SourceDir[0];
  bool is_first_file = true;
  for (std::string_view name : kFloppyFiles) {
    Outcome outcome = CopyFileInBatches(context, name, is_first_file);
    if (outcome != Outcome::kDone) return outcome;
    is_first_file = false;
  }
  return Outcome::kDone;
}

Outcome CopyFileInBatches(InstallContext* context, std::string_view name,
                          bool is_first_file) {
  Env* files = context->Files;
  const bool single_drive = context->SingleDrive;
  const std::string drive = context->TargetDir.substr(0, 2);
  const std::string source_path = context->SourceDir + std::string(name);
  const std::string target_path = context->TargetDir + std::string(name);

  if (!single_drive && is_first_file) {
    Say(context, "Insert formatted target disk in drive " + drive);
    Say(context, "Press [ENTER] when ready");
    if (!WaitForReady(context)) return Outcome::kBreak;
    EndLine(context);
  }
  SayLine(context, "Copying file: " + std::string(name) + "...");

  // The first block without a test, then more while the pool keeps its
  // reserve.
  BlockList blocks(context->Pool);
  if (!blocks.Take()) {
    return FailCopy(context, name, "there is no memory for a copy block", "");
  }
  while (blocks.Allocated() < static_cast<size_t>(kMaxCopyBlocks) &&
         context->Pool->LargestFreeBlock() >= kHeapReserve) {
    if (!blocks.Take()) break;
  }

  SourceFile source;
  Status s = OpenSource(files, source_path, &source);
  if (!s.ok()) {
    return FailCopy(context, name, "the source file cannot be opened",
                    s.message());
  }
  const uint64_t size = source.Info.Size;
  std::unique_ptr<File> target;
  if (!single_drive) {
    if (IsSourceItself(files, target_path, source.Info)) {
      return FailCopy(context, name, "the target is the source file itself",
                      target_path);
    }
    s = files->Create(target_path, &target);
    if (!s.ok()) {
      return FailCopy(context, name, "the target file cannot be created",
                      s.message());
    }
  }

  uint64_t position = 0;  // in the source: where the next batch starts
  uint64_t written = 0;   // bytes in the target so far
  while (position < size) {
    // Read one batch. Every block but the last is full, since a read that
    // falls short before the end of the file is a failure.
    size_t blocks_filled = 0;
    size_t last_block_length = 0;
    while (blocks_filled < blocks.Allocated() && position < size) {
      size_t wanted = static_cast<size_t>(
          std::min<uint64_t>(kCopyBlockSize, size - position));
      size_t got = 0;
      s = source.Handle->Read(position, wanted, blocks[blocks_filled], &got);
      if (!s.ok() || got != wanted) {
        // In single-drive mode the partial target is on the disk that is
        // out of the drive, and is left alone.
        if (!single_drive) RemoveTarget(files, &target, target_path);
        return s.ok() ? FailCopy(
                            context, name, "the source file ended early",
                            ShortReadDetail(source_path, got, wanted, position))
                      : FailCopy(context, name,
                                 "the source file cannot be read", s.message());
      }
      ++blocks_filled;
      last_block_length = got;
      position += got;
    }
    auto write_batch = [&](File* file) {
      uint64_t offset = written;
      for (size_t i = 0; i < blocks_filled; ++i) {
        size_t n = i + 1 == blocks_filled ? last_block_length : kCopyBlockSize;
        Status w = file->Write(offset, blocks[i], n);
        if (!w.ok()) return w;
        offset += n;
      }
      return Status::OK();
    };
    const uint64_t batch_bytes =
        (blocks_filled - 1) * kCopyBlockSize + last_block_length;

    if (!single_drive) {
      s = write_batch(target.get());
      if (!s.ok()) {
        RemoveTarget(files, &target, target_path);
        return FailCopy(context, name, WriteCause(s), s.message());
      }
      written += batch_bytes;
      continue;
    }

    // Single drive: the source goes out, the target disk comes in. While
    // the disk in the drive still holds the very file being read, the
    // target prompt comes again.
    const uint64_t resume_position = position;
    source.Handle->Close();
    source.Handle.reset();
    do {
      SayLine(context, "Insert target floppy in drive " + drive);
      Say(context, "Press [ENTER] when ready");
      if (!WaitForReady(context)) return Outcome::kBreak;
      EndLine(context);
    } while (IsSourceItself(files, target_path, source.Info));

    if (written == 0) {
      s = files->Create(target_path, &target);
      if (!s.ok()) {
        return FailCopy(context, name, "the target file cannot be created",
                        s.message());
      }
    } else {
      // A later batch goes on where the last one ended. A missing or
      // different file means another disk is in the drive; appending there
      // or starting anew would drop the batches already written.
      s = files->OpenReadWrite(target_path, &target);
      uint64_t target_size = 0;
      if (s.ok()) s = target->GetSize(&target_size);
      if (!s.ok() || target_size != written) {
        target.reset();
        return FailCopy(
            context, name,
            "the disk in the drive does not hold the part already copied",
            s.ok() ? target_path + ": " + std::to_string(target_size) +
                         " bytes, not " + std::to_string(written)
                   : s.message());
      }
    }
    s = write_batch(target.get());
    if (s.ok()) s = target->Close();
    if (!s.ok()) {
      RemoveTarget(files, &target, target_path);
      return FailCopy(context, name, WriteCause(s), s.message());
    }
    target.reset();
    written += batch_bytes;

    SayLine(context, "Insert source floppy in drive " + drive);
    Say(context, "Press [ENTER] when ready");
    if (!WaitForReady(context)) return Outcome::kBreak;
    // Once the file is read in full there is nothing to read again.
    if (resume_position < size) {
      s = OpenSource(files, source_path, &source);
      if (!s.ok()) {
        return FailCopy(context, name, "the source file cannot be read again",
                        s.message());
      }
      if (source.Info.Size != size) {
        return FailCopy(context, name,
                        "the disk in the drive does not hold the file being "
                        "copied",
                        source_path + ": " + std::to_string(source.Info.Size) +
                            " bytes, not " + std::to_string(size));
      }
      position = resume_position;
    }
    EndLine(context);
  }

  if (!single_drive) {
    s = target->Close();
    if (!s.ok()) {
      RemoveTarget(files, &target, target_path);
      return FailCopy(context, name, WriteCause(s), s.message());
    }
  }
  if (source.Handle) source.Handle->Close();
  return Outcome::kDone;
}

}  // namespace lxv
