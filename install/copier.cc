// The file copier: a hard drive copy through one block, and a floppy copy
// in batches of pool blocks with the disk prompts, swapping disks once per
// batch when source and target are the same drive.
//
// Each file is copied under a temporary name beside its target and put in
// the target's place only when it is whole and durable, so that an older
// file of that name stays as it was until then. A copy either ends
// byte-exact or fails: a failure ends the current line, names the file and
// the cause on one line (and the older file that is left as it was), and
// removes the partial copy when the disk that holds it is in the drive. A
// break (the break key, the end of input, a break signal between two
// blocks) does the same and says which file was not installed. The copier
// never opens for writing a file of the distribution (the same device and
// inode). Both copies share that failure and break handling, and the disk
// checks of a single drive, so they stay in this one file of somewhat over
// 500 lines.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "install/install.h"
#include "install/marks.h"
#include "install/screen.h"
#include "platform/replace_file.h"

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

// What the end of a line about name says of an older file left there.
std::string OlderLeft(std::string_view name, bool older) {
  return older ? "; the older " + std::string(name) + " is left as it was"
               : std::string();
}

// Ends the current line and writes the failure line of name; older: an
// older file of that name is left as it was.
Outcome FailCopy(InstallContext* context, std::string_view name,
                 std::string_view cause, const std::string& detail,
                 bool older = false) {
  if (context->LineOpen) EndLine(context);
  std::string line =
      "Could not copy " + std::string(name) + ": " + std::string(cause);
  if (!detail.empty()) line += " (" + detail + ")";
  SayLine(context, line + OlderLeft(name, older) + ".");
  return Outcome::kFailed;
}

// A failure of the copy being written at temporary, named as the target.
std::string TargetDetail(const std::string& target_path,
                         const std::string& temporary, const Status& s) {
  return target_path + ": " + ReasonFor(temporary, s);
}

std::string_view WriteCause(const Status& s) {
  return s.IsNoSpace() ? "the target disk is full"
                       : "the target file cannot be written";
}

// Before a target is opened for writing: fails the copy when target_path
// is a file of the distribution or cannot be looked at.
Outcome GuardTarget(InstallContext* context, std::string_view name,
                    const std::string& target_path, const FileInfo& reading) {
  bool is_distribution = false;
  Status s =
      IsDistributionFile(context, target_path, &reading, &is_distribution);
  if (!s.ok()) {
    return FailCopy(context, name, "the target file cannot be created",
                    s.message());
  }
  if (!is_distribution) return Outcome::kDone;
  FileInfo info;
  bool itself = context->Files->GetFileInfo(target_path, &info).ok() &&
                info.Device == reading.Device && info.Inode == reading.Inode;
  return FailCopy(context, name,
                  itself ? "the target is the source file itself"
                         : "the target is a file of the distribution",
                  target_path);
}

// The line of a break during the copy of name; part_left: the name of a
// partial copy left on the target disk, out of the drive.
Outcome StopCopy(InstallContext* context, std::string_view name,
                 const std::string& part_left, bool older) {
  if (context->LineOpen) EndLine(context);
  SayLine(context, "Installation stopped: " + std::string(name) +
                       " was not installed" +
                       (part_left.empty() ? ""
                                          : "; part of it is left on the "
                                            "target disk as " +
                                                part_left) +
                       OlderLeft(name, older) + ".");
  return Outcome::kBreak;
}

// The line of a copy that another program's file took the place of.
Outcome TargetChanged(InstallContext* context, std::string_view name,
                      const std::string& target_path) {
  return FailCopy(context, name,
                  "another program replaced or changed the target file "
                  "during the copy, and its file is left as it is",
                  target_path);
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
  if (!context->DistributionMarked) MarkDistribution(context);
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
  ReplaceTarget target;
  const Status found = FindReplaceTarget(files, target_path, &target);
  const bool older = found.ok() && target.Exists;
  if (context->Keys->BreakRequested()) {
    return StopCopy(context, name, "", older);
  }

  SourceFile source;
  Status s = OpenSource(files, source_path, &source);
  if (!s.ok()) {
    return FailCopy(context, name, "the source file cannot be opened",
                    s.message(), older);
  }
  Outcome guard = GuardTarget(context, name, target_path, source.Info);
  if (guard != Outcome::kDone) return guard;
  if (!found.ok()) {
    return FailCopy(context, name, "the target file cannot be created",
                    found.message());
  }
  WholeFileSave save(&target);
  s = save.Begin();
  if (!s.ok()) {
    return FailCopy(context, name, "the target file cannot be created",
                    s.message(), older);
  }

  uint64_t position = 0;
  while (position < source.Info.Size) {
    if (context->Keys->BreakRequested()) {
      save.Abandon();
      return StopCopy(context, name, "", older);
    }
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kCopyBlockSize, source.Info.Size - position));
    size_t got = 0;
    s = source.Handle->Read(position, wanted, block, &got);
    if (!s.ok() || got != wanted) {
      save.Abandon();
      return s.ok()
                 ? FailCopy(context, name, "the source file ended early",
                            ShortReadDetail(source_path, got, wanted, position),
                            older)
                 : FailCopy(context, name, "the source file cannot be read",
                            s.message(), older);
    }
    s = save.file()->Write(position, block, got);
    if (!s.ok()) {
      const std::string detail =
          TargetDetail(target_path, save.TemporaryPath(), s);
      save.Abandon();
      return FailCopy(context, name, WriteCause(s), detail, older);
    }
    position += got;
  }
  source.Handle->Close();
  const std::string temporary = save.TemporaryPath();
  s = save.Finish();
  if (s.IsChanged()) return TargetChanged(context, name, target_path);
  if (!s.ok()) {
    return FailCopy(context, name, WriteCause(s),
                    TargetDetail(target_path, temporary, s),
                    older && !save.Placed());
  }
  EndLine(context);
  return Outcome::kDone;
}

// ---- Floppy copy -----------------------------------------------------------

namespace {

// How a disk put in at a single-drive prompt was found.
enum class DiskCheck {
  kRight,
  kWrong,   // the one-line reason is on the screen; ask again
  kFailed,  // the disk cannot be read; the failure is on the screen
};

// One file of a floppy copy, from its first block to its last.
class BatchCopy {
 public:
  BatchCopy(InstallContext* context, std::string_view name)
      : context_(context),
        files_(context->Files),
        name_(name),
        drive_(context->TargetDir.substr(0, 2)),
        source_path_(context->SourceDir + name_),
        target_path_(context->TargetDir + name_),
        blocks_(context->Pool) {}

  // kDone once the file is whole on the target; *installed tells a break
  // after that (at the file's last source prompt) from one before.
  Outcome Run(bool is_first_file, bool* installed);

 private:
  Outcome Fail(std::string_view cause, const std::string& detail) {
    return FailCopy(context_, name_, cause, detail, older_);
  }
  // A write to the copy that failed: the partial copy goes.
  Outcome WriteFailed(const Status& s);
  Outcome Stop();
  // Puts the copy, whole on the target disk, in the target's place.
  Outcome PutInPlace(WholeFileSave* save);
  // Closes and removes the partial copy, whose disk is in the drive.
  void RemovePart();
  Status ReadBatch(uint64_t size);
  Status WriteBatch(File* file);
  Outcome SwapForTarget();
  Outcome SwapForSource();
  DiskCheck CheckTargetDisk();
  DiskCheck CheckSourceDisk();
  DiskCheck WrongDisk(std::string_view what);
  bool PartIsInTheDrive();
  // The mark of what the copy holds so far, under its name.
  FileMark WrittenPart() const {
    FileMark mark;
    mark.Name = temporary_.substr(context_->TargetDir.size());
    mark.Size = written_;
    mark.Fingerprint = head_fingerprint_;
    return mark;
  }

  InstallContext* context_;
  Env* files_;
  const std::string name_;
  const std::string drive_;
  const std::string source_path_;
  const std::string target_path_;
  BlockList blocks_;
  SourceFile source_;
  FileInfo source_info_;  // the source as first opened
  // The target as found before the copy was made (its place is let go
  // while the target disk is out of the drive), and whether an older file
  // was there.
  ReplaceTarget target_;
  bool older_ = false;
  // Two drives: the save of the whole file. One drive: the copy made on
  // the target disk (temporary_, a path under TargetDir), open while a
  // batch is written to it.
  std::unique_ptr<WholeFileSave> save_;
  std::string temporary_;
  std::unique_ptr<File> part_;
  bool target_created_ = false;
  uint64_t position_ = 0;          // in the source: where the next batch starts
  uint64_t written_ = 0;           // bytes in the target so far
  uint64_t head_fingerprint_ = 0;  // of the target's first bytes
  size_t blocks_filled_ = 0;
  size_t last_block_length_ = 0;
  bool installed_ = false;
};

Outcome BatchCopy::Run(bool is_first_file, bool* installed) {
  const bool single_drive = context_->SingleDrive;
  *installed = false;
  if (!single_drive && is_first_file) {
    Say(context_, "Insert formatted target disk in drive " + drive_);
    Say(context_, "Press [ENTER] when ready");
    if (!WaitForReady(context_)) return Stop();
    EndLine(context_);
  }
  SayLine(context_, "Copying file: " + name_ + "...");

  // The first block without a test, then more while the pool keeps its
  // reserve.
  if (!blocks_.Take()) return Fail("there is no memory for a copy block", "");
  while (blocks_.Allocated() < static_cast<size_t>(kMaxCopyBlocks) &&
         context_->Pool->LargestFreeBlock() >= kHeapReserve) {
    if (!blocks_.Take()) break;
  }

  Status s = OpenSource(files_, source_path_, &source_);
  if (!s.ok()) return Fail("the source file cannot be opened", s.message());
  source_info_ = source_.Info;
  const uint64_t size = source_info_.Size;
  if (!single_drive) {
    Outcome guard = GuardTarget(context_, name_, target_path_, source_info_);
    if (guard != Outcome::kDone) return guard;
    s = FindReplaceTarget(files_, target_path_, &target_);
    older_ = s.ok() && target_.Exists;
    save_ = std::make_unique<WholeFileSave>(&target_);
    if (s.ok()) s = save_->Begin();
    if (!s.ok()) return Fail("the target file cannot be created", s.message());
    temporary_ = save_->TemporaryPath();
    target_created_ = true;
  }

  // At least one batch, so that an empty file is created like any other.
  do {
    s = ReadBatch(size);
    if (context_->Keys->BreakRequested()) return Stop();
    if (!s.ok()) {
      // In single-drive mode the partial copy is on the disk that is out
      // of the drive, and is left alone.
      if (save_) save_->Abandon();
      return s.IsCorruption()
                 ? Fail("the source file ended early", s.message())
                 : Fail("the source file cannot be read", s.message());
    }
    if (!single_drive) {
      s = WriteBatch(save_->file());
      if (context_->Keys->BreakRequested()) return Stop();
      if (!s.ok()) return WriteFailed(s);
      continue;
    }
    Outcome outcome = SwapForTarget();
    if (outcome == Outcome::kDone) outcome = SwapForSource();
    if (outcome != Outcome::kDone) {
      *installed = installed_;
      return outcome;
    }
  } while (position_ < size);

  if (!single_drive) {
    Outcome placed = PutInPlace(save_.get());
    if (placed != Outcome::kDone) return placed;
  }
  if (source_.Handle) source_.Handle->Close();
  *installed = true;
  return Outcome::kDone;
}

Outcome BatchCopy::WriteFailed(const Status& s) {
  const std::string detail = TargetDetail(target_path_, temporary_, s);
  if (save_) save_->Abandon();
  RemovePart();
  return Fail(WriteCause(s), detail);
}

void BatchCopy::RemovePart() {
  if (part_ == nullptr) return;
  part_->Close();
  part_.reset();
  files_->Remove(temporary_);
}

Outcome BatchCopy::PutInPlace(WholeFileSave* save) {
  Status s = save->Finish();
  if (s.IsChanged()) {
    older_ = false;
    return TargetChanged(context_, name_, target_path_);
  }
  if (!s.ok()) {
    older_ = older_ && !save->Placed();
    return Fail(WriteCause(s), TargetDetail(target_path_, temporary_, s));
  }
  return Outcome::kDone;
}

// Reads one batch at position_. Every block but the last is full, since a
// read that falls short before the end of the file is a failure
// (Corruption here, for the message). A break ends it early.
Status BatchCopy::ReadBatch(uint64_t size) {
  blocks_filled_ = 0;
  last_block_length_ = 0;
  while (blocks_filled_ < blocks_.Allocated() && position_ < size) {
    if (context_->Keys->BreakRequested()) return Status::OK();
    size_t wanted = static_cast<size_t>(
        std::min<uint64_t>(kCopyBlockSize, size - position_));
    size_t got = 0;
    Status s =
        source_.Handle->Read(position_, wanted, blocks_[blocks_filled_], &got);
    if (!s.ok()) return s;
    if (got != wanted) {
      return Status::Corruption(
          ShortReadDetail(source_path_, got, wanted, position_));
    }
    ++blocks_filled_;
    last_block_length_ = got;
    position_ += got;
  }
  return Status::OK();
}

// Writes the batch at the end of what the target holds so far.
Status BatchCopy::WriteBatch(File* file) {
  for (size_t i = 0; i < blocks_filled_; ++i) {
    if (context_->Keys->BreakRequested()) return Status::OK();
    size_t n = i + 1 == blocks_filled_ ? last_block_length_ : kCopyBlockSize;
    if (written_ == 0) head_fingerprint_ = Fingerprint(blocks_[i], n);
    Status s = file->Write(written_, blocks_[i], n);
    if (!s.ok()) return s;
    written_ += n;
  }
  if (written_ == 0) head_fingerprint_ = Fingerprint(nullptr, 0);
  return Status::OK();
}

// Single drive, states 2 and 3: the source goes out, the target disk comes
// in (asked for until it is the right one), and the batch is written.
Outcome BatchCopy::SwapForTarget() {
  source_.Handle->Close();
  source_.Handle.reset();
  for (;;) {
    SayLine(context_, "Insert target floppy in drive " + drive_);
    Say(context_, "Press [ENTER] when ready");
    if (!WaitForReady(context_)) return Stop();
    EndLine(context_);
    DiskCheck check = CheckTargetDisk();
    if (check == DiskCheck::kFailed) return Outcome::kFailed;
    if (check == DiskCheck::kRight) break;
  }

  Status s;
  if (!target_created_) {
    // The copy is made on the target disk beside the target, under a name
    // of its own; the place of the target is not held while the disk is
    // out.
    s = FindReplaceTarget(files_, target_path_, &target_);
    older_ = s.ok() && target_.Exists;
    std::string made;
    if (s.ok()) {
      s = target_.Place->CreateTemporary(older_, &made, &part_);
    }
    if (!s.ok()) return Fail("the target file cannot be created", s.message());
    temporary_ =
        context_->TargetDir + made.substr(made.find_last_of("\\/") + 1);
    target_created_ = true;
    target_.Place.reset();
  } else {
    s = files_->OpenReadWrite(temporary_, &part_);
    if (!s.ok()) return Fail("the target file cannot be written", s.message());
  }
  s = WriteBatch(part_.get());
  if (context_->Keys->BreakRequested()) return Stop();
  if (!s.ok()) return WriteFailed(s);
  if (position_ >= source_info_.Size) {
    // The last batch: the file is whole on the target disk, and goes in
    // the target's place if that still holds what was found there.
    ReplaceTarget now;
    s = FindReplaceTarget(files_, target_path_, &now);
    if (!s.ok()) {
      RemovePart();
      return Fail("the target file cannot be written", s.message());
    }
    now.Exists = older_;
    now.Info = target_.Info;
    WholeFileSave save(&now);
    save.Resume(temporary_, std::move(part_));
    Outcome placed = PutInPlace(&save);
    if (placed != Outcome::kDone) return placed;
    installed_ = true;
    FileMark mark = WrittenPart();
    mark.Name = name_;
    context_->Installed.push_back(mark);
    return Outcome::kDone;
  }
  s = part_->Close();
  if (!s.ok()) return WriteFailed(s);
  part_.reset();
  return Outcome::kDone;
}

// Single drive, states 4 and 5: the source disk comes back (asked for
// until it is the right one) and the source is opened again where the
// next batch starts.
Outcome BatchCopy::SwapForSource() {
  for (;;) {
    SayLine(context_, "Insert source floppy in drive " + drive_);
    Say(context_, "Press [ENTER] when ready");
    if (!WaitForReady(context_)) return Stop();
    DiskCheck check = CheckSourceDisk();
    if (check == DiskCheck::kFailed) return Outcome::kFailed;
    if (check == DiskCheck::kRight) break;
  }
  // Once the file is read in full there is nothing to read again.
  if (position_ < source_info_.Size) {
    Status s = OpenSource(files_, source_path_, &source_);
    if (!s.ok()) {
      return Fail("the source file cannot be read again", s.message());
    }
    if (source_.Info.Size != source_info_.Size) {
      return Fail("the disk in the drive does not hold the file being copied",
                  source_path_ + ": " + std::to_string(source_.Info.Size) +
                      " bytes, not " + std::to_string(source_info_.Size));
    }
  }
  EndLine(context_);
  return Outcome::kDone;
}

DiskCheck BatchCopy::WrongDisk(std::string_view what) {
  if (context_->LineOpen) EndLine(context_);
  SayLine(context_, "The disk in drive " + drive_ + " " + std::string(what));
  return DiskCheck::kWrong;
}

// The target disk: no file of the distribution where the target goes, and
// every file this install wrote to it, the part of this one included, as
// it was written.
DiskCheck BatchCopy::CheckTargetDisk() {
  FileInfo directory;
  Status s = files_->GetFileInfo(context_->TargetDir, &directory);
  if (s.IsNotFound() || (s.ok() && !directory.IsDirectory)) {
    return WrongDisk("is not the target disk.");  // or no disk at all
  }
  bool is_distribution = false;
  if (s.ok()) {
    s = IsDistributionFile(context_, target_path_, &source_info_,
                           &is_distribution);
  }
  if (s.ok() && is_distribution) return WrongDisk("is the source disk.");
  std::vector<FileMark> marks = context_->Installed;
  if (s.ok() && target_created_) {
    marks.push_back(WrittenPart());
  }
  for (size_t i = 0; s.ok() && i < marks.size(); ++i) {
    s = CheckMark(files_, context_->TargetDir, marks[i]);
    if (s.IsNotFound()) return WrongDisk("is not the target disk.");
  }
  if (!s.ok()) {
    Fail("the target disk cannot be read", s.message());
    return DiskCheck::kFailed;
  }
  return DiskCheck::kRight;
}

// The source disk: every file of the distribution as it was found.
DiskCheck BatchCopy::CheckSourceDisk() {
  for (const FileMark& mark : context_->Distribution) {
    Status s = CheckMark(files_, context_->SourceDir, mark);
    if (s.IsNotFound()) return WrongDisk("is not the source disk.");
    if (!s.ok()) {
      Fail("the source disk cannot be read", s.message());
      return DiskCheck::kFailed;
    }
  }
  return DiskCheck::kRight;
}

// True when the disk in the drive holds this file's partial target.
bool BatchCopy::PartIsInTheDrive() {
  bool is_distribution = true;
  if (!IsDistributionFile(context_, target_path_, &source_info_,
                          &is_distribution)
           .ok() ||
      is_distribution) {
    return false;
  }
  return CheckMark(files_, context_->TargetDir, WrittenPart()).ok();
}

// A break: the partial copy goes when its disk is in the drive; an older
// file is left as it was.
Outcome BatchCopy::Stop() {
  if (installed_) {
    // The break came at the file's last source prompt: it is whole.
    if (context_->LineOpen) EndLine(context_);
    return Outcome::kBreak;
  }
  std::string part_left;
  if (save_) {
    save_->Abandon();
  } else if (part_) {
    RemovePart();  // being written: its disk is in
  } else if (target_created_) {
    if (PartIsInTheDrive()) {
      files_->Remove(temporary_);
    } else {
      part_left = temporary_.substr(context_->TargetDir.size());
    }
  }
  return StopCopy(context_, name_, part_left, older_);
}

}  // namespace

Outcome InstallToFloppy(InstallContext* context) {
  if (!context->DistributionMarked) MarkDistribution(context);
  context->SingleDrive = !context->TargetDir.empty() &&
                         !context->SourceDir.empty() &&
                         context->TargetDir[0] == context->SourceDir[0];
  context->Installed.clear();
  for (size_t i = 0; i < kFloppyFiles.size(); ++i) {
    bool installed = false;
    BatchCopy copy(context, kFloppyFiles[i]);
    Outcome outcome = copy.Run(i == 0, &installed);
    if (outcome == Outcome::kBreak && installed &&
        i + 1 < kFloppyFiles.size()) {
      // The next file is not begun; the target disk, and what it holds of
      // that name, is out of the drive.
      return StopCopy(context, kFloppyFiles[i + 1], "", false);
    }
    if (outcome != Outcome::kDone) return outcome;
  }
  return Outcome::kDone;
}

Outcome CopyFileInBatches(InstallContext* context, std::string_view name,
                          bool is_first_file) {
  if (!context->DistributionMarked) MarkDistribution(context);
  bool installed = false;
  BatchCopy copy(context, name);
  return copy.Run(is_first_file, &installed);
}

}  // namespace lxv
