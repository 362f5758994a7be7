// Drive mapping, directory splitting and DOS path resolution on real
// temporary directories.
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

TEST(DirectoryOfTest, Cases) {
  struct Case {
    const char* path;
    const char* directory;
  } cases[] = {
      {"VORNE.DCT", ""},         {"D:\\LXV\\VORNE.DCT", "D:\\LXV\\"},
      {"C:VORNE.DCT", "C:\\"},   {"C:", "C:\\"},
      {"\\VORNE.DCT", "\\"},     {"/srv/lxv/VORNE.DCT", "/srv/lxv/"},
      {"lxv/VORNE.DCT", "lxv/"}, {"D:\\LXV/VORNE.DCT", "D:\\LXV/"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
  }
}

TEST(IsDosPathTest, DriveOrBackslash) {
  EXPECT_TRUE(IsDosPath("C:VORNE.DCT"));
  EXPECT_TRUE(IsDosPath("d:\\x"));
  EXPECT_TRUE(IsDosPath("LXV\\VORNE.DCT"));
  EXPECT_FALSE(IsDosPath("/srv/lxv/VORNE.DCT"));
  EXPECT_FALSE(IsDosPath("VORNE.DCT"));
  EXPECT_FALSE(IsDosPath("1:x"));
}

TEST(LocateCurrentDirectoryTest, LongestRootWins) {
  DriveMap drives = DriveMap::Default();
  DosLocation at_root = LocateCurrentDirectory(drives, "/home/ann/dist");
  EXPECT_EQ(at_root.Drive, 'C');
  EXPECT_EQ(at_root.Directory, "C:\\HOME\\ANN\\DIST");

  testing::TempDir temp;
  mkdir(temp.File("dist").c_str(), 0755);
  drives.SetRoot('D', temp.path());
  DosLocation on_d = LocateCurrentDirectory(drives, temp.File("dist"));
  EXPECT_EQ(on_d.Drive, 'D');
  EXPECT_EQ(on_d.Directory, "D:\\DIST");
  EXPECT_EQ(LocateCurrentDirectory(drives, temp.path()).Directory, "D:\\");
  // The same root on two letters: the earlier letter wins.
  drives.SetRoot('E', temp.path());
  EXPECT_EQ(LocateCurrentDirectory(drives, temp.path()).Drive, 'D');
}

class ResolveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mkdir(temp_.File("d").c_str(), 0755);
    mkdir(temp_.File("d/Lxv").c_str(), 0755);
    mkdir(temp_.File("d/work").c_str(), 0755);
    testing::WriteFileBytes(temp_.File("d/Lxv/Vorne.dct"), "x");
    drives_ = DriveMap::Default();
    drives_.SetRoot('D', temp_.File("d"));
  }

  std::string Resolve(const std::string& dos, const std::string& cwd) {
    std::string host;
    Status s = ResolveDosPath(drives_, cwd, dos, &host);
    return s.ok() ? host : "<" + s.ToString() + ">";
  }

  testing::TempDir temp_;
  DriveMap drives_;
};

TEST_F(ResolveTest, ComponentsMatchIgnoringCase) {
  std::string root = temp_.File("d");
  EXPECT_EQ(Resolve("D:\\LXV\\VORNE.DCT", "/"), root + "/Lxv/Vorne.dct");
  EXPECT_EQ(Resolve("d:/lxv/vorne1.usr", "/"), root + "/Lxv/vorne1.usr");
  EXPECT_EQ(Resolve("D:\\LXV\\..\\..\\..\\LXV", "/"), root + "/Lxv");
}

TEST_F(ResolveTest, RelativeToCurrentDirectoryOfCurrentDrive) {
  std::string root = temp_.File("d");
  std::string cwd = root + "/work";
  EXPECT_EQ(Resolve("D:VORNE.DCT", cwd), cwd + "/VORNE.DCT");
  EXPECT_EQ(Resolve("..\\LXV\\VORNE.DCT", cwd), root + "/Lxv/Vorne.dct");
  EXPECT_EQ(Resolve("\\LXV", cwd), root + "/Lxv");
  // C: is not the current drive here, so C:NAME starts at the root of C.
  EXPECT_EQ(Resolve("C:VORNE.DCT", cwd), "/VORNE.DCT");
}

TEST_F(ResolveTest, DriveNotReady) {
  EXPECT_EQ(Resolve("A:\\INSTALL.EXE", "/").substr(0, 10), "<not found");
}

}  // namespace
}  // namespace lxv
