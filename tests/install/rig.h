// A test rig for the installer: drives mapped onto a temporary directory,
// with floppy disks as directories that a symlink puts "in the drive", the
// distribution files, and an InstallContext over the host's file system
// (optionally through a FaultEnv), a StringConsole, scripted keys and a
// memory pool.
#ifndef LXV_TESTS_INSTALL_RIG_H_
#define LXV_TESTS_INSTALL_RIG_H_

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "install/install.h"
#include "platform/budget_pool.h"
#include "platform/env.h"
#include "platform/fault_env.h"
#include "platform/scripted_keyboard.h"
#include "platform/string_console.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace lxv::testing {

// n bytes that differ from file to file (seed) and from block to block.
inline std::string Bytes(size_t n, uint32_t seed) {
  std::string bytes(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    bytes[i] = static_cast<char>(x);
  }
  return bytes;
}

inline void MakeDir(const std::string& path) {
  ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
}

// The sizes of a distribution; every file gets its own contents.
struct Distribution {
  std::map<std::string, std::string> Files;

  static Distribution WithSizes(size_t lxv, size_t vorne, size_t kesto,
                                size_t update = 3000) {
    Distribution d;
    d.Files["INSTALL.EXE"] = Bytes(5000, 1);
    d.Files["LXV.EXE"] = Bytes(lxv, 2);
    d.Files["VORNE.DCT"] = Bytes(vorne, 3);
    d.Files["KESTO.EXE"] = Bytes(kesto, 4);
    d.Files["UPDATE.EXE"] = Bytes(update, 5);
    return d;
  }
  void WriteTo(const std::string& host_dir) const {
    for (const auto& [name, bytes] : Files) {
      WriteFileBytes(host_dir + "/" + name, bytes);
    }
  }
};

class InstallRig {
 public:
  InstallRig() {
    MakeDir(Host("c"));
    MakeDir(Host("c/DIST"));
    MakeDir(Host("disks"));
    drives_.SetRoot('C', Host("c"));
    drives_.SetRoot('A', Host("drive_a"));
    drives_.SetRoot('B', Host("drive_b"));
    char cwd[PATH_MAX];
    EXPECT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
    EXPECT_EQ(::chdir(Host("c/DIST").c_str()), 0);
    posix_ = NewPosixEnv(drives_);
    fault_ = std::make_unique<FaultEnv>(posix_.get());
    context.Files = fault_.get();
    context.Screen = &screen;
    context.Pool = &pool_;
    context.Drives = &drives_;
  }
  ~InstallRig() { EXPECT_EQ(::chdir(old_cwd_.c_str()), 0); }

  std::string Host(const std::string& relative) const {
    return dir_.path() + "/" + relative;
  }
  // A new, empty floppy disk.
  std::string NewDisk(const std::string& name) {
    std::string path = Host("disks/" + name);
    MakeDir(path);
    return path;
  }
  // Puts a disk into drive A or B (an empty string takes it out).
  void Insert(char drive, const std::string& disk) {
    std::string link = Host(drive == 'A' ? "drive_a" : "drive_b");
    ::unlink(link.c_str());
    if (!disk.empty()) {
      ASSERT_EQ(::symlink(disk.c_str(), link.c_str()), 0);
    }
  }

  void SetKeys(std::unique_ptr<ScriptedKeyboard> keys) {
    keys_ = std::move(keys);
    context.Keys = keys_.get();
  }
  ScriptedKeyboard* keys() { return keys_.get(); }
  void UsePool(MemoryPool* pool) { context.Pool = pool; }
  FaultEnv* fault() { return fault_.get(); }

  InstallContext context;
  StringConsole screen;

 private:
  TempDir dir_;
  DriveMap drives_;
  std::string old_cwd_;
  std::unique_ptr<Env> posix_;
  std::unique_ptr<FaultEnv> fault_;
  std::unique_ptr<ScriptedKeyboard> keys_;
  BudgetPool pool_{size_t{1} << 30};
};

// text with every from replaced by to.
inline std::string ReplaceAll(std::string text, const std::string& from,
                              const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// How many times needle occurs in haystack.
inline int Count(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

}  // namespace lxv::testing

#endif  // LXV_TESTS_INSTALL_RIG_H_
