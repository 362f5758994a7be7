// DOS paths on a POSIX host. Drive letters map to host directories through
// the environment (LXV_DRIVE_A to LXV_DRIVE_Z; drive C is "/" unless set,
// every other unset drive is not ready). A DOS path is resolved component by
// component: an exact name is taken, else one that matches ignoring ASCII
// case (the first in byte order), else the name as given.
#ifndef LXV_PLATFORM_DOS_PATH_H_
#define LXV_PLATFORM_DOS_PATH_H_

#include <array>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace lxv {

struct DriveMap {
  // Host directory of the root of each drive A to Z; empty: not ready.
  std::array<std::string, 26> Roots;
  // The drives whose root the user set (LXV_DRIVE_X or SetRoot). Drive C
  // at "/" for want of a setting is not one of them: a program may find
  // files there, and install writes nothing there.
  std::array<bool, 26> Mapped{};

  // Reads LXV_DRIVE_A ... LXV_DRIVE_Z from the process environment.
  static DriveMap FromEnvironment();
  // Drive C at "/" (not mapped) and nothing else.
  static DriveMap Default();

  // The root of drive letter (either case), or "" when not ready.
  const std::string& Root(char letter) const;
  bool IsMapped(char letter) const;
  // Sets the root of a drive and marks it mapped ("" makes it not ready).
  void SetRoot(char letter, std::string host_directory);
  // This map with the drives that are not mapped taken out.
  DriveMap MappedOnly() const;
};

// The host's current directory ("/" when it cannot be told).
std::string CurrentHostDirectory();

// True when path starts with a drive ("X:") or holds a backslash.
bool IsDosPath(std::string_view path);

// The drive letter that path starts with ("X:"), upper-cased; 0 when it
// starts with none (it is on the current drive).
char DriveLetterOf(std::string_view path);

// The directory part of path: everything up to and including its last "\"
// or "/", or when there is none the drive prefix "X:", or "". A directory
// that does not end in a separator gets "\" (DOS path) or "/" (native).
// D:\LXV\VORNE.DCT gives D:\LXV\, C:VORNE.DCT gives C:\, VORNE.DCT "".
std::string DirectoryOf(std::string_view path);

// Where the host's current directory lies in DOS terms.
struct DosLocation {
  char Drive = 0;  // 'A' to 'Z', or 0 when on no drive
  // The current directory as DOS shows it: "C:\HOME\ANN" or "C:\".
  std::string Directory;
  // Components of the current directory below the drive root, as on disk.
  std::string HostRelative;
};

// The current drive is the one whose root is the longest prefix of the
// host's current directory (the earliest letter on a tie).
DosLocation LocateCurrentDirectory(const DriveMap& drives,
                                   const std::string& host_cwd);

// Resolves a DOS path to a host path. NotFound when its drive is not ready.
// Along the current directory's own path the components are the ones on
// disk, so that the current directory's DOS name leads back to it.
Status ResolveDosPath(const DriveMap& drives, const std::string& host_cwd,
                      std::string_view dos_path, std::string* host_path);

// OK when host_path, with every link followed (a link to nothing counts as
// outside), lies within the root of some drive; NotFound otherwise. name
// is the path as the user knows it, for the message.
Status ConfineToDrives(const DriveMap& drives, const std::string& host_path,
                       const std::string& name);

}  // namespace lxv

#endif  // LXV_PLATFORM_DOS_PATH_H_
