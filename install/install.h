// The installer: finds the distribution (the current directory, else the
// root of drive A, else of B), asks for the destination (a hard drive
// directory, default C:\LXV\, or a floppy drive), copies the product's files
// there, with disk prompts for floppies, and closes with its notes.
//
// Everything it touches comes in through an InstallContext, so that tests
// can run it on their own file system, screen, keys and memory.
//
// Exit codes of RunInstall: 0 for a finished install, a cancelled dialogue
// or a missing distribution; 1 when a copy failed (the failure is named on
// the screen and the partial target file removed); 255 for the break key,
// the end of input at a key read, or a break signal (during the copy the
// file not installed is named and its partial target removed).
#ifndef LXV_INSTALL_INSTALL_H_
#define LXV_INSTALL_INSTALL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/env.h"
#include "platform/keyboard.h"
#include "platform/memory_pool.h"

namespace lxv {

constexpr std::string_view kDefaultTargetDir = "C:\\LXV\\";
constexpr size_t kMaxDirLength = 60;
constexpr size_t kCopyBlockSize = 4096;
constexpr int kMaxCopyBlocks = 50;
constexpr size_t kHeapReserve = 10000;
static_assert(kCopyBlockSize == MemoryPool::kBlockSize);

constexpr std::array<std::string_view, 2> kMarkerFiles = {"INSTALL.EXE",
                                                          "LXV.EXE"};
constexpr std::array<std::string_view, 4> kHardDriveFiles = {
    "LXV.EXE", "VORNE.DCT", "KESTO.EXE", "UPDATE.EXE"};
constexpr std::array<std::string_view, 3> kFloppyFiles = {
    "LXV.EXE", "VORNE.DCT", "KESTO.EXE"};
// Every file of the distribution: what the source disk is recognised by.
constexpr std::array<std::string_view, 5> kDistributionFiles = {
    "INSTALL.EXE", "LXV.EXE", "VORNE.DCT", "KESTO.EXE", "UPDATE.EXE"};
// How many leading bytes of a file its fingerprint covers.
constexpr size_t kFingerprintBytes = 4096;

// A file as it was seen: its size, a fingerprint of its first bytes (what
// survives a disk swap), and its device and inode (which file it was).
struct FileMark {
  std::string Name;
  uint64_t Size = 0;
  uint64_t Fingerprint = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;
};

struct InstallContext {
  Env* Files = nullptr;
  Console* Screen = nullptr;
  Keyboard* Keys = nullptr;
  MemoryPool* Pool = nullptr;  // the floppy copier's blocks
  // The drives of the host the program runs on: a directory answer on a
  // drive the user has not mapped is refused with a line that names its
  // variable, and the reason of any other refusal names the host path.
  // Null (tests on their own file system): the answers are only created.
  const DriveMap* Drives = nullptr;

  // Set once each, by FindSourceFiles and SelectDestination; both end in a
  // backslash once set.
  std::string SourceDir;
  std::string TargetDir;
  // Source and target are the same floppy drive (set by InstallToFloppy).
  bool SingleDrive = false;
  // The files of the distribution as found in SourceDir (set when the
  // source is found, or by the copier when nobody did): no target may be
  // one of them, and in single-drive mode they tell the source disk.
  bool DistributionMarked = false;
  std::vector<FileMark> Distribution;
  // Single-drive mode: the files this install has put on the target disk,
  // which tell the target disk from any other.
  std::vector<FileMark> Installed;
  // The screen's current line holds text and has no line end yet.
  bool LineOpen = false;
};

// How a step of the install ended.
enum class Outcome {
  kDone,
  kEscape,  // the user pressed Esc at a prompt
  kFailed,  // a copy failed; the failure is on the screen
  kBreak,   // the break key or the end of input at a key read
};

// The whole install, from the banner to the closing note. Returns the exit
// code.
int RunInstall(InstallContext* context);

// Clears the screen and writes the banner and an empty line.
void ShowBanner(InstallContext* context);

// When drive C is not mapped (it is the host's "/", for finding files
// only), the lines that say so and name its variable; nothing otherwise.
void ShowDriveNotice(InstallContext* context);

// The line after a refused directory answer on a drive that is not mapped.
std::string NotMappedLine(char drive);

// Sets SourceDir to the first place that holds both marker files and marks
// the distribution there. When there is none, writes the lines that say so
// and returns false.
bool FindSourceFiles(InstallContext* context);

// Marks every file of kDistributionFiles in SourceDir that can be read.
void MarkDistribution(InstallContext* context);

// The destination dialogue. kDone: *target_dir is "A:\", "B:\" or an
// existing directory ending in a backslash. kEscape or kBreak otherwise.
Outcome SelectDestination(InstallContext* context, std::string* target_dir);

// Copies kHardDriveFiles from SourceDir to TargetDir through one block.
Outcome InstallToHardDrive(InstallContext* context);
// Copies one file through block (kCopyBlockSize bytes).
Outcome CopyFileDirect(InstallContext* context, std::string_view name,
                       uint8_t* block);

// Copies kFloppyFiles from SourceDir to TargetDir in batches, with the disk
// prompts; sets SingleDrive first. In single-drive mode a disk put in at a
// prompt is checked: the source disk by the distribution's marks, the
// target disk by the marks of what this install wrote to it; the wrong
// disk is named in one line and the prompt comes again.
Outcome InstallToFloppy(InstallContext* context);
Outcome CopyFileInBatches(InstallContext* context, std::string_view name,
                          bool is_first_file);

// After "Press [ENTER] when ready": waits for a key and discards it; on a
// terminal every key waiting after it goes too. False for the break key or
// the end of input.
bool WaitForReady(InstallContext* context);

}  // namespace lxv

#endif  // LXV_INSTALL_INSTALL_H_
