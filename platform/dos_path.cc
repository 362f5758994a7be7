// DOS path handling on the host: the drive map, splitting off the directory,
// locating the current drive, and resolving names ignoring ASCII case.
#include "platform/dos_path.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace lxv {
namespace {

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

bool HasDrivePrefix(std::string_view path) {
  return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Drops trailing slashes (but keeps "/") and, when the directory exists,
// takes its canonical form so that prefixes compare as the host sees them.
std::string NormalizeRoot(std::string root) {
  if (root.empty()) return root;
  char resolved[PATH_MAX];
  if (realpath(root.c_str(), resolved) != nullptr) root = resolved;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string JoinHost(const std::string& root,
                     const std::vector<std::string>& parts) {
  std::string out = root;
  for (const std::string& p : parts) {
    if (out.empty() || out.back() != '/') out.push_back('/');
    out += p;
  }
  return out.empty() ? "/" : out;
}

// The entry of directory that matches name: exactly, else ignoring ASCII
// case (the first in byte order), else nullopt.
std::optional<std::string> FindEntry(const std::string& directory,
                                     const std::string& name) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  bool exact = false;
  while (dirent* entry = readdir(dir)) {
    std::string_view entry_name(entry->d_name);
    if (entry_name == name) {
      exact = true;
      break;
    }
    if (EqualIgnoringAsciiCase(entry_name, name) &&
        (!best || entry_name < *best)) {
      best = std::string(entry_name);
    }
  }
  closedir(dir);
  if (exact) return name;
  return best;
}

}  // namespace

// The roots are assigned as counted strings: GCC 12 warns (-Wrestrict,
// a false alarm) on assigning a string literal at -O2.
DriveMap DriveMap::Default() {
  DriveMap map;
  map.Roots[2].assign(1, '/');
  return map;
}

DriveMap DriveMap::FromEnvironment() {
  DriveMap map = Default();
  for (int i = 0; i < 26; ++i) {
    std::string name = "LXV_DRIVE_";
    name.push_back(static_cast<char>('A' + i));
    if (const char* value = std::getenv(name.c_str())) {
      map.Roots[i].assign(value, std::strlen(value));
      map.Mapped[i] = !map.Roots[i].empty();
    }
  }
  return map;
}

const std::string& DriveMap::Root(char letter) const {
  static const std::string kNone;
  if (!IsDriveLetter(letter)) return kNone;
  return Roots[UpperAscii(letter) - 'A'];
}

bool DriveMap::IsMapped(char letter) const {
  return IsDriveLetter(letter) && Mapped[UpperAscii(letter) - 'A'];
}

void DriveMap::SetRoot(char letter, std::string host_directory) {
  if (IsDriveLetter(letter)) {
    const int i = UpperAscii(letter) - 'A';
    Mapped[i] = !host_directory.empty();
    Roots[i] = std::move(host_directory);
  }
}

DriveMap DriveMap::MappedOnly() const {
  DriveMap map;
  for (int i = 0; i < 26; ++i) {
    if (Mapped[i]) {
      map.Roots[i] = Roots[i];
      map.Mapped[i] = true;
    }
  }
  return map;
}

std::string CurrentHostDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string(1, '/');
  return buffer;
}

bool IsDosPath(std::string_view path) {
  return HasDrivePrefix(path) || path.find('\\') != std::string_view::npos;
}

char DriveLetterOf(std::string_view path) {
  return HasDrivePrefix(path) ? UpperAscii(path[0]) : 0;
}

std::string DirectoryOf(std::string_view path) {
  size_t last = path.find_last_of("\\/");
  std::string directory;
  if (last != std::string_view::npos) {
    directory = std::string(path.substr(0, last + 1));
  } else if (HasDrivePrefix(path)) {
    directory = std::string(path.substr(0, 2));
  }
  if (!directory.empty() && directory.back() != '\\' &&
      directory.back() != '/') {
    directory.push_back(IsDosPath(path) ? '\\' : '/');
  }
  return directory;
}

DosLocation LocateCurrentDirectory(const DriveMap& drives,
                                   const std::string& host_cwd) {
  DosLocation location;
  size_t best_length = 0;
  std::string best_root;
  for (int i = 0; i < 26; ++i) {
    std::string root = NormalizeRoot(drives.Roots[i]);
    if (root.empty()) continue;
    bool is_prefix =
        root == "/" ||
        (host_cwd.compare(0, root.size(), root) == 0 &&
         (host_cwd.size() == root.size() || host_cwd[root.size()] == '/'));
    // "/" counts as length 0 so that any deeper root wins over it.
    size_t length = root == "/" ? 0 : root.size();
    if (is_prefix && (location.Drive == 0 || length > best_length)) {
      location.Drive = static_cast<char>('A' + i);
      best_length = length;
      best_root = root;
    }
  }
  if (location.Drive == 0) return location;
  std::string rest =
      best_root == "/" ? host_cwd : host_cwd.substr(best_root.size());
  while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  location.HostRelative = rest;
  location.Directory = std::string(1, location.Drive) + ":\\";
  for (char c : rest) {
    location.Directory.push_back(c == '/' ? '\\' : UpperAscii(c));
  }
  return location;
}

Status ResolveDosPath(const DriveMap& drives, const std::string& host_cwd,
                      std::string_view dos_path, std::string* host_path) {
  DosLocation here = LocateCurrentDirectory(drives, host_cwd);
  std::string_view rest = dos_path;
  char drive = here.Drive;
  bool explicit_drive = HasDrivePrefix(rest);
  if (explicit_drive) {
    drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  bool from_root = !rest.empty() && (rest[0] == '\\' || rest[0] == '/');

  // A bare relative path, or "X:NAME" on the current drive, starts at the
  // current directory; everything else at the root of its drive.
  std::vector<std::string> stack;
  std::string root;
  if (!from_root && (!explicit_drive || drive == here.Drive)) {
    if (here.Drive == 0) {
      // The host directory lies on no drive: resolve relative to it as is.
      root = host_cwd;
    } else {
      root = NormalizeRoot(drives.Root(here.Drive));
      stack = SplitComponents(here.HostRelative);
    }
  } else {
    if (drive == 0 || drives.Root(drive).empty()) {
      return Status::NotFound(std::string(dos_path) + ": drive " +
                              std::string(1, drive ? drive : '?') +
                              ": is not ready");
    }
    root = NormalizeRoot(drives.Root(drive));
  }

  // Along the current directory's own path its components are taken as
  // they are on disk, so that its DOS name always leads back to it, even
  // where a sibling's name differs from it only in case.
  const std::vector<std::string> here_parts =
      drive == here.Drive ? SplitComponents(here.HostRelative)
                          : std::vector<std::string>();
  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!stack.empty()) stack.pop_back();
      continue;
    }
    if (stack.size() < here_parts.size() &&
        std::equal(stack.begin(), stack.end(), here_parts.begin()) &&
        EqualIgnoringAsciiCase(part, here_parts[stack.size()])) {
      stack.push_back(here_parts[stack.size()]);
      continue;
    }
    std::optional<std::string> found = FindEntry(JoinHost(root, stack), part);
    stack.push_back(found ? *found : part);
  }
  *host_path = JoinHost(root, stack);
  return Status::OK();
}

Status ConfineToDrives(const DriveMap& drives, const std::string& host_path,
                       const std::string& name) {
  const Status outside = Status::NotFound(name + ": lies outside every drive");
  // The real place of the path: the deepest part that exists, with its
  // links followed, and the rest as it would be created. A link to
  // nothing would be created where it points, so it counts as outside.
  std::string existing = host_path;
  std::string rest;
  char resolved[PATH_MAX];
  while (realpath(existing.c_str(), resolved) == nullptr) {
    int error = errno;
    if (error != ENOENT && error != ENOTDIR) return PosixError(name, error);
    struct stat st;
    if (::lstat(existing.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      return outside;
    }
    size_t slash = existing.find_last_of('/');
    if (slash == std::string::npos || existing == "/") return outside;
    rest = existing.substr(slash) + rest;
    existing = slash == 0 ? "/" : existing.substr(0, slash);
  }
  std::string real = resolved;
  if (real == "/") real.clear();
  real += rest;
  if (real.empty()) real.assign(1, '/');
  for (const std::string& root : drives.Roots) {
    std::string normal = NormalizeRoot(root);
    if (normal.empty()) continue;
    if (normal == "/" ||
        (real.compare(0, normal.size(), normal) == 0 &&
         (real.size() == normal.size() || real[normal.size()] == '/'))) {
      return Status::OK();
    }
  }
  return outside;
}

}  // namespace lxv
