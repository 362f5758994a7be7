// The installer's main sequence: banner, source discovery, the dialogue,
// the copy in the mode that the target's drive letter picks, the closing
// notes.
#include "install/install.h"

#include <memory>

#include "install/marks.h"
#include "install/screen.h"

namespace lxv {
namespace {

// True when both marker files can be opened in directory.
bool HoldsDistribution(Env* files, const std::string& directory) {
  for (std::string_view marker : kMarkerFiles) {
    std::unique_ptr<File> file;
    if (!files->OpenReadOnly(directory + std::string(marker), &file).ok()) {
      return false;
    }
    file->Close();
  }
  return true;
}

bool IsFloppyTarget(const std::string& target_dir) {
  return target_dir.starts_with("A:") || target_dir.starts_with("B:");
}

}  // namespace

void MarkDistribution(InstallContext* context) {
  context->Distribution.clear();
  for (std::string_view name : kDistributionFiles) {
    FileMark mark;
    if (MarkFile(context->Files, context->SourceDir + std::string(name),
                 std::string(name), &mark)
            .ok()) {
      context->Distribution.push_back(mark);
    }
  }
  context->DistributionMarked = true;
}

void ShowBanner(InstallContext* context) {
  context->Screen->ClearScreen();
  SayLine(context, "Lexivore v3.0 installation utility");
  EndLine(context);
}

std::string NotMappedLine(char drive) {
  const std::string letter(1, drive);
  const std::string lower(1, static_cast<char>(drive | 0x20));
  return "Drive " + letter + ": is not mapped: set LXV_DRIVE_" + letter +
         " to a host directory, e.g. LXV_DRIVE_" + letter + "=$HOME/dos/" +
         lower;
}

void ShowDriveNotice(InstallContext* context) {
  if (context->Drives == nullptr || context->Drives->IsMapped('C')) return;
  SayLine(context,
          "Drive C: is not mapped: it is the host's /, searched but never "
          "written to.");
  SayLine(context,
          "To install onto C:, map it to a directory first: "
          "LXV_DRIVE_C=$HOME/dos/c");
  EndLine(context);
}

bool FindSourceFiles(InstallContext* context) {
  Say(context, "Looking for install files...");
  context->SourceDir.clear();

  // The current directory is searched under its DOS name, so that the
  // names on the host are found ignoring case like on every other drive.
  // A host directory that lies on no drive has no such name.
  std::string here = context->Files->CurrentDosDirectory();
  if (!here.empty() && here.back() != '\\') here.push_back('\\');
  for (const std::string& place :
       {here, std::string("A:\\"), std::string("B:\\")}) {
    if (!place.empty() && HoldsDistribution(context->Files, place)) {
      context->SourceDir = place;
      MarkDistribution(context);
      EndLine(context);
      return true;
    }
  }

  EndLine(context);
  SayLine(context, "Cannot find Lexivore files to install.");
  EndLine(context);
  SayLine(context,
          "Change to the drive or directory with install files before");
  SayLine(context, "running Install.");
  if (context->Drives != nullptr && here.empty()) {
    SayLine(context,
            "The current directory lies on no drive: map one to it, e.g. "
            "LXV_DRIVE_D=$PWD");
  }
  return false;
}

int RunInstall(InstallContext* context) {
  ShowBanner(context);
  if (!FindSourceFiles(context)) return 0;
  ShowDriveNotice(context);

  Outcome outcome = SelectDestination(context, &context->TargetDir);
  if (outcome == Outcome::kDone) {
    // From here on a signal to end the program is a break like Ctrl-C, so
    // that the copy in progress is undone.
    context->Keys->CatchStopSignals();
    if (IsFloppyTarget(context->TargetDir)) {
      outcome = InstallToFloppy(context);
    } else {
      outcome = InstallToHardDrive(context);
      // A failed copy gets no advice: the directory lacks files.
      if (outcome == Outcome::kDone) {
        EndLine(context);
        SayLine(context, "** Remember to add the directory \"" +
                             context->TargetDir + "\" to your path statement");
        SayLine(context,
                "   if you want to be able to use Lexivore from any "
                "directory.");
      }
    }
  }
  if (outcome == Outcome::kBreak) {
    if (context->LineOpen) EndLine(context);
    return 255;
  }

  EndLine(context);
  SayLine(context,
          "** See the manual about moving your user added words to the new "
          "dictionary");
  SayLine(context,
          "   if you are currently using an older version of Lexivore");
  EndLine(context);
  return outcome == Outcome::kFailed ? 1 : 0;
}

}  // namespace lxv
