// What the tests of the real `install` program share: a temporary host
// tree with drive C (c/, or the host's "/" when not mapped; the
// distribution in c/DIST under host names of mixed case), floppy disks as
// directories that a symlink puts into drive A or B, the environment that
// maps the drives, and the texts of the screen.
#ifndef LXV_TESTS_INSTALL_PROGRAM_RIG_H_
#define LXV_TESTS_INSTALL_PROGRAM_RIG_H_

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/install/rig.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/pty.h"
#include "tests/support/temp_dir.h"

namespace lxv::testing {

const std::string kHead =
    "Lexivore v3.0 installation utility\n\nLooking for install files...\n";
const std::string kModePrompt = "Install to [H]ard drive or [F]loppy? ";
const std::string kDirPrompt = "Enter directory to install to: C:\\LXV\\";
const std::string kDrivePrompt = "Drive to install to [A or B]: ";
const std::string kClosing =
    "\n** See the manual about moving your user added words to the new "
    "dictionary\n"
    "   if you are currently using an older version of Lexivore\n\n";
const std::string kHardDriveCopies =
    "Copying file: LXV.EXE...\n"
    "Copying file: VORNE.DCT...\n"
    "Copying file: KESTO.EXE...\n"
    "Copying file: UPDATE.EXE...\n";
const std::string kFloppyCopies =
    "Copying file: LXV.EXE...\n"
    "Copying file: VORNE.DCT...\n"
    "Copying file: KESTO.EXE...\n";

inline std::string PathAdvice(const std::string& dir) {
  return "\n** Remember to add the directory \"" + dir +
         "\" to your path statement\n"
         "   if you want to be able to use Lexivore from any directory.\n";
}

// The names the distribution has on the host; the installer finds them
// ignoring case and writes the copies under the names as it spells them.
const std::map<std::string, std::string> kHostNames = {
    {"INSTALL.EXE", "install.exe"}, {"LXV.EXE", "Lxv.Exe"},
    {"VORNE.DCT", "vorne.dct"},     {"KESTO.EXE", "KESTO.exe"},
    {"UPDATE.EXE", "update.EXE"},
};

class ProgramRig {
 public:
  ProgramRig() : dist(Distribution::WithSizes(9000, 20000, 4096, 5000)) {
    MakeDir(Host("c"));
    MakeDir(Host("c/DIST"));
    MakeDir(Host("c/EMPTY"));
    MakeDir(Host("disks"));
    WriteDistribution(Host("c/DIST"));
    working_directory = Host("c/DIST");
  }
  ~ProgramRig() {
    for (const std::string& dir : mounted_) ::umount2(dir.c_str(), MNT_DETACH);
  }

  std::string Host(const std::string& relative) const {
    return dir_.path() + "/" + relative;
  }
  void WriteDistribution(const std::string& host_dir) const {
    for (const auto& [name, bytes] : dist.Files) {
      WriteFileBytes(host_dir + "/" + kHostNames.at(name), bytes);
    }
  }
  std::string SourceFile(const std::string& host_dir,
                         const std::string& name) const {
    return host_dir + "/" + kHostNames.at(name);
  }
  std::string NewDisk(const std::string& name) {
    std::string path = Host("disks/" + name);
    MakeDir(path);
    return path;
  }
  // Maps drive A or B to a symlink that points at disk; Insert swaps.
  void MapFloppy(char drive, const std::string& disk) {
    floppies_[drive] = true;
    Insert(drive, disk);
  }
  void Insert(char drive, const std::string& disk) {
    std::string link = FloppyLink(drive);
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(disk.c_str(), link.c_str()), 0);
  }

  std::map<std::string, std::string> Environment() const {
    std::map<std::string, std::string> env;
    if (map_c) env["LXV_DRIVE_C"] = Host("c");
    for (const auto& [drive, root] : other_drives) {
      env["LXV_DRIVE_" + std::string(1, drive)] = root;
    }
    for (const auto& [drive, mapped] : floppies_) {
      env["LXV_DRIVE_" + std::string(1, drive)] = FloppyLink(drive);
    }
    return env;
  }
  // Every other drive is not ready.
  std::vector<std::string> Unset() const {
    std::vector<std::string> names;
    for (char d = 'A'; d <= 'Z'; ++d) {
      if ((d != 'C' || !map_c) && !floppies_.count(d) &&
          !other_drives.count(d)) {
        names.push_back("LXV_DRIVE_" + std::string(1, d));
      }
    }
    return names;
  }

  ProgramResult Run(const std::string& keys) const {
    ProgramOptions options;
    options.Input = keys;
    options.WorkingDirectory = working_directory;
    options.Env = Environment();
    options.UnsetEnv = Unset();
    return RunProgram(ProgramPath("install"), {}, options);
  }
  SessionOptions Interactive(bool terminal) const {
    SessionOptions options;
    options.Terminal = terminal;
    options.WorkingDirectory = working_directory;
    options.Env = Environment();
    options.UnsetEnv = Unset();
    return options;
  }

  // Every named copy in host_dir is exact, and nothing else is there.
  void ExpectCopies(const std::string& host_dir,
                    const std::vector<std::string>& names) const {
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(ListDirectory(host_dir), sorted) << host_dir;
    for (const std::string& name : names) {
      std::string bytes;
      EXPECT_TRUE(ReadFileBytes(host_dir + "/" + name, &bytes));
      EXPECT_TRUE(bytes == dist.Files.at(name)) << name;
    }
  }
  void ExpectSourceIntact(const std::string& host_dir) const {
    for (const auto& [name, bytes] : dist.Files) {
      EXPECT_TRUE(ReadFileOrDie(SourceFile(host_dir, name)) == bytes) << name;
    }
  }

  // Puts a disk of size bytes (a tmpfs, in a mount namespace of this test
  // and so of the programs it starts) at the directory relative, so that
  // writes there fill a real disk. False, with why, where the host allows
  // no such mount (neither root nor user namespaces).
  bool MountSmallDisk(const std::string& relative, size_t size,
                      std::string* why) {
    static bool own_namespace = false;
    if (!own_namespace) {
      const uid_t uid = ::getuid();
      const gid_t gid = ::getgid();
      if (::unshare(CLONE_NEWNS) != 0) {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
          *why = "no mount namespace here";
          return false;
        }
        // The same ids inside, so that the programs see their own files.
        auto put = [](const char* file, const std::string& text) {
          int fd = ::open(file, O_WRONLY);
          bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) ==
                                   static_cast<ssize_t>(text.size());
          if (fd >= 0) ::close(fd);
          return ok;
        };
        if (!put("/proc/self/setgroups", "deny") ||
            !put("/proc/self/uid_map",
                 std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map",
                 std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
          *why = "no id map for a user namespace here";
          return false;
        }
      }
      // Mounts made here must never reach the host's namespace.
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        *why = "mounts cannot be made private here";
        return false;
      }
      own_namespace = true;
    }
    const std::string dir = Host(relative);
    const std::string options = "size=" + std::to_string(size);
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      *why = "no tmpfs mount here";
      return false;
    }
    mounted_.push_back(dir);
    return true;
  }

  Distribution dist;
  std::string working_directory;
  // Drives besides C and the floppies: letter and host directory.
  std::map<char, std::string> other_drives;
  // Drive C is c/; when false it is not mapped (the host's "/").
  bool map_c = true;

 private:
  std::string FloppyLink(char drive) const {
    return Host(std::string("drive_") + static_cast<char>(drive + 32));
  }

  TempDir dir_;
  std::map<char, bool> floppies_;
  std::vector<std::string> mounted_;  // unmounted before dir_ goes
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_INSTALL_PROGRAM_RIG_H_
