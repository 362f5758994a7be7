// The destination dialogue: hard drive or floppy, then the drive letter or
// the directory line with its default text.
#include <string>

#include "install/install.h"
#include "install/screen.h"
#include "platform/mapped_drives_env.h"

namespace lxv {
namespace {

// Reads keys until one of accepted (or Esc) comes; other keys are ignored.
// Returns false for the break key.
bool ReadChoice(InstallContext* context, std::string_view accepted,
                uint8_t* key) {
  for (;;) {
    if (!ReadUpperKey(context, key)) return false;
    if (*key == kKeyEsc) return true;
    if (*key != 0 &&
        accepted.find(static_cast<char>(*key)) != std::string_view::npos) {
      return true;
    }
  }
}

// Creates the one directory level that target_dir names. An existing
// directory is accepted. An answer of a bare drive ("X:\") names that
// drive's root, which exists when the drive is ready. On a refusal, *why
// is the line that tells the user why: the drive's variable when the drive
// is not mapped, else the host path and the system's reason.
bool MakeTargetDirectory(InstallContext* context, const std::string& target_dir,
                         std::string* why) {
  std::string directory = target_dir.substr(0, target_dir.size() - 1);
  if (directory.empty()) {
    *why = "An empty answer names no directory.";
    return false;
  }
  if (directory.size() == 2 && directory[1] == ':') directory.push_back('\\');
  const DriveMap* drives = context->Drives;
  if (drives != nullptr) {
    char drive = DriveLetterOf(directory);
    if (drive == 0)
      drive = DriveLetterOf(context->Files->CurrentDosDirectory());
    if (drive == 0 || !drives->IsMapped(drive)) {
      *why = drive == 0 ? "The current directory lies on no drive."
                        : NotMappedLine(drive);
      return false;
    }
  }
  Status s = context->Files->MakeDirectory(directory);
  if (s.ok()) return true;
  *why = drives != nullptr ? HostReason(*drives, directory, s) : s.message();
  return false;
}

// True when target_dir is the current directory itself (the same device
// and inode), however it is spelled.
bool IsCurrentDirectory(Env* files, const std::string& target_dir) {
  const std::string here = files->CurrentDosDirectory();
  FileInfo target, current;
  return !here.empty() && files->GetFileInfo(target_dir, &target).ok() &&
         files->GetFileInfo(here, &current).ok() && target.IsDirectory &&
         target.Device == current.Device && target.Inode == current.Inode;
}

// The directory line: edits *line in place until Enter or Esc. Returns the
// key that ended it, or 0 for the break key.
uint8_t EditLine(InstallContext* context, std::string* line) {
  for (;;) {
    uint8_t key;
    if (!ReadUpperKey(context, &key)) return 0;
    if (key == kKeyEnter || key == kKeyEsc) return key;
    if (key == kKeyBackspace) {
      if (!line->empty()) {
        Say(context, "\b \b");
        line->pop_back();
      }
    } else if (key >= 32 && key <= 127 && line->size() < kMaxDirLength) {
      line->push_back(static_cast<char>(key));
      Say(context, std::string_view(&line->back(), 1));
    }
  }
}

}  // namespace

Outcome SelectDestination(InstallContext* context, std::string* target_dir) {
  Say(context, "Install to [H]ard drive or [F]loppy? ");
  uint8_t mode;
  if (!ReadChoice(context, "HF", &mode)) return Outcome::kBreak;
  if (mode == kKeyEsc) return Outcome::kEscape;
  Say(context, std::string(1, static_cast<char>(mode)));
  EndLine(context);
  EndLine(context);

  if (mode == 'F') {
    Say(context, "Drive to install to [A or B]: ");
    uint8_t drive;
    if (!ReadChoice(context, "AB", &drive)) return Outcome::kBreak;
    if (drive == kKeyEsc) return Outcome::kEscape;
    *target_dir = std::string(1, static_cast<char>(drive)) + ":\\";
    EndLine(context);
    return Outcome::kDone;
  }

  for (;;) {
    *target_dir = std::string(kDefaultTargetDir);
    Say(context, "Enter directory to install to: ");
    Say(context, *target_dir);
    uint8_t end = EditLine(context, target_dir);
    if (end == 0) return Outcome::kBreak;
    if (end == kKeyEsc) return Outcome::kEscape;
    // "/" separates components as "\\" does, and closes a directory too.
    if (target_dir->empty() ||
        (target_dir->back() != '\\' && target_dir->back() != '/')) {
      target_dir->push_back('\\');
    }

    std::string why;
    if (!MakeTargetDirectory(context, *target_dir, &why)) {
      EndLine(context);
      SayLine(context, "Could not created the directory");
      SayLine(context, why);
      EndLine(context);
      continue;
    }
    if (IsCurrentDirectory(context->Files, *target_dir)) {
      EndLine(context);
      SayLine(context, "Cannot install to the current directory.");
      EndLine(context);
      continue;
    }
    EndLine(context);
    return Outcome::kDone;
  }
}

}  // namespace lxv
