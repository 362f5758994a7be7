// The file interface: the same contract on the host and in memory, the
// power-loss model of the in-memory file system, and fault injection.
#include "platform/env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>

#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

std::string ReadAll(File* file) {
  uint64_t size = 0;
  EXPECT_TRUE(file->GetSize(&size).ok());
  std::string bytes(size, '\0');
  size_t got = 0;
  EXPECT_TRUE(
      file->Read(0, size, reinterpret_cast<uint8_t*>(bytes.data()), &got).ok());
  bytes.resize(got);
  return bytes;
}

Status WriteString(File* file, uint64_t offset, const std::string& s) {
  return file->Write(offset, reinterpret_cast<const uint8_t*>(s.data()),
                     s.size());
}

// Both file systems must keep the same contract.
void ExerciseContract(Env* env, const std::string& dir) {
  std::string a = dir + "a.bin";
  std::unique_ptr<File> file;
  EXPECT_TRUE(env->OpenReadOnly(a, &file).IsNotFound());
  ASSERT_TRUE(env->Create(a, &file).ok());
  ASSERT_TRUE(WriteString(file.get(), 0, "hello").ok());
  ASSERT_TRUE(WriteString(file.get(), 7, "!").ok());  // grows with a gap
  EXPECT_EQ(ReadAll(file.get()), std::string("hello\0\0!", 8));
  uint8_t buffer[16];
  size_t got = 99;
  ASSERT_TRUE(file->Read(6, 16, buffer, &got).ok());
  EXPECT_EQ(got, 2u);  // a short read at the end is not an error
  ASSERT_TRUE(file->Read(100, 16, buffer, &got).ok());
  EXPECT_EQ(got, 0u);
  EXPECT_TRUE(file->Sync().ok());
  EXPECT_TRUE(file->Close().ok());
  EXPECT_TRUE(file->Close().ok());

  EXPECT_FALSE(env->CreateNew(a, &file).ok());
  ASSERT_TRUE(env->Create(a, &file).ok());  // replaces
  EXPECT_EQ(ReadAll(file.get()), "");
  ASSERT_TRUE(WriteString(file.get(), 0, "new").ok());
  file.reset();

  std::string b = dir + "b.bin";
  ASSERT_TRUE(env->Rename(a, b).ok());
  FileInfo info;
  EXPECT_TRUE(env->GetFileInfo(a, &info).IsNotFound());
  ASSERT_TRUE(env->GetFileInfo(b, &info).ok());
  EXPECT_EQ(info.Size, 3u);
  EXPECT_TRUE(info.IsRegular);
  ASSERT_TRUE(env->OpenReadOnly(b, &file).ok());
  EXPECT_FALSE(WriteString(file.get(), 0, "x").ok());
  file.reset();
  EXPECT_TRUE(env->Remove(b).ok());
  EXPECT_TRUE(env->Remove(b).IsNotFound());

  std::string sub = dir + "sub";
  EXPECT_TRUE(env->MakeDirectory(sub).ok());
  EXPECT_TRUE(env->MakeDirectory(sub).ok());  // an existing one is accepted
  EXPECT_FALSE(env->OpenReadOnly(sub, &file).ok());

  std::unique_ptr<FileLock> lock1, lock2;
  ASSERT_TRUE(env->LockFile(dir + "lock", &lock1).ok());
  lock1.reset();
  EXPECT_TRUE(env->LockFile(dir + "lock", &lock2).ok());
}

TEST(EnvTest, PosixContract) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  ExerciseContract(env.get(), temp.path() + "/");
  std::unique_ptr<File> file;
  EXPECT_FALSE(env->MakeDirectory(temp.File("no/such/dir")).ok());
  testing::WriteFileBytes(temp.File("plain"), "x");
  EXPECT_FALSE(env->MakeDirectory(temp.File("plain")).ok());
}

TEST(EnvTest, MemContract) {
  MemEnv env;
  ExerciseContract(&env, "");
}

TEST(EnvTest, PosixResolvesDosPaths) {
  testing::TempDir temp;
  mkdir(temp.File("Lxv").c_str(), 0755);
  testing::WriteFileBytes(temp.File("Lxv/VORNE.DCT"), "main");
  DriveMap drives = DriveMap::Default();
  drives.SetRoot('D', temp.path());
  std::unique_ptr<Env> env = NewPosixEnv(drives);
  std::unique_ptr<File> file;
  ASSERT_TRUE(env->OpenReadOnly("d:\\lxv\\vorne.dct", &file).ok());
  EXPECT_EQ(ReadAll(file.get()), "main");
  ASSERT_TRUE(env->Create("D:\\LXV\\VORNE1.USR", &file).ok());
  file.reset();
  EXPECT_TRUE(testing::FileExists(temp.File("Lxv/VORNE1.USR")));
  EXPECT_TRUE(env->OpenReadOnly("B:\\LXV.EXE", &file).IsNotFound());
}

TEST(EnvTest, PosixRefusesFifosInsteadOfWaiting) {
  testing::TempDir temp;
  ASSERT_EQ(mkfifo(temp.File("fifo").c_str(), 0644), 0);
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<File> file;
  Status s = env->OpenReadOnly(temp.File("fifo"), &file);
  EXPECT_TRUE(s.IsIOError()) << s.ToString();
  EXPECT_NE(s.message().find("not a regular file"), std::string::npos);
  EXPECT_FALSE(env->OpenReadWrite(temp.File("fifo"), &file).ok());
  // Devices still open: /dev/null reads as empty.
  ASSERT_TRUE(env->OpenReadOnly("/dev/null", &file).ok());
}

TEST(EnvTest, PosixLockIsExclusiveAcrossOpens) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<FileLock> first, second;
  ASSERT_TRUE(env->LockFile(temp.File("LOCK"), &first).ok());
  EXPECT_TRUE(env->LockFile(temp.File("LOCK"), &second).IsBusy());
}

TEST(MemEnvTest, PowerLossKeepsOnlyDurableState) {
  MemEnv env;
  env.SetContents("old", "kept");
  std::unique_ptr<File> file;
  ASSERT_TRUE(env.Create("synced", &file).ok());
  ASSERT_TRUE(WriteString(file.get(), 0, "durable").ok());
  ASSERT_TRUE(file->Sync().ok());
  ASSERT_TRUE(WriteString(file.get(), 7, " lost").ok());
  file.reset();
  ASSERT_TRUE(env.SyncDirectory("").ok());
  ASSERT_TRUE(env.Create("unnamed", &file).ok());
  ASSERT_TRUE(file->Sync().ok());  // contents durable, name not
  file.reset();
  ASSERT_TRUE(env.Rename("old", "renamed").ok());  // not made durable

  env.DropUnsyncedData();
  std::string bytes;
  ASSERT_TRUE(env.GetContents("synced", &bytes));
  EXPECT_EQ(bytes, "durable");
  EXPECT_FALSE(env.Exists("unnamed"));
  EXPECT_TRUE(env.Exists("old"));
  EXPECT_FALSE(env.Exists("renamed"));
}

// Syncing a directory makes the names of that directory durable, no other;
// a file emptied by Create loses its old bytes at a power loss.
TEST(MemEnvTest, DirectoriesAreMadeDurableOneByOne) {
  MemEnv env;
  env.SetContents("D/old", "old bytes");
  std::unique_ptr<File> file;
  for (const char* name : {"D/a", "D\\b", "E/c", "here"}) {
    ASSERT_TRUE(env.Create(name, &file).ok());
    ASSERT_TRUE(file->Sync().ok());
  }
  ASSERT_TRUE(env.Create("D/old", &file).ok());
  file.reset();
  ASSERT_TRUE(env.SyncDirectory("").ok());
  ASSERT_TRUE(env.SyncDirectory("D").ok());
  env.DropUnsyncedData();
  EXPECT_EQ(env.FileNames(),
            (std::vector<std::string>{"D/a", "D/old", "here"}));
  std::string bytes;
  ASSERT_TRUE(env.GetContents("D/old", &bytes));
  EXPECT_EQ(bytes, "");
}

// With a seed, a random part of what was not durable survives: over a few
// seeds a rename is kept and lost, and a write kept whole, in part or not.
TEST(MemEnvTest, PowerLossWithASeedKeepsARandomPart) {
  std::set<std::string> outcomes;
  for (uint32_t seed = 1; seed <= 64; ++seed) {
    MemEnv env;
    env.SetContents("f", "aaaa");
    std::unique_ptr<File> file;
    ASSERT_TRUE(env.OpenReadWrite("f", &file).ok());
    ASSERT_TRUE(WriteString(file.get(), 0, "bbbb").ok());
    file.reset();
    ASSERT_TRUE(env.Rename("f", "g").ok());
    env.DropUnsyncedData(seed);
    std::string bytes;
    const std::string name = env.Exists("g") ? "g" : "f";
    ASSERT_TRUE(env.GetContents(name, &bytes));
    ASSERT_EQ(env.FileNames().size(), 1u);
    outcomes.insert(name + ":" + bytes);
  }
  EXPECT_TRUE(outcomes.count("f:aaaa") && outcomes.count("g:aaaa") &&
              outcomes.count("g:bbbb") && outcomes.count("f:bbbb"));
  EXPECT_GT(outcomes.size(), 4u);  // some partly written
}

TEST(FaultEnvTest, FailsShortensOrDiesAtTheNthCall) {
  MemEnv mem;
  FaultEnv env(&mem);
  std::unique_ptr<File> file;

  env.SetFault(FaultKind::kFail, 2);
  ASSERT_TRUE(env.Create("f", &file).ok());                     // call 1
  EXPECT_TRUE(WriteString(file.get(), 0, "abcd").IsIOError());  // call 2
  EXPECT_TRUE(WriteString(file.get(), 0, "abcd").ok());         // transient
  EXPECT_EQ(env.OperationCount(), 3);
  file.reset();

  env.SetFault(FaultKind::kShort, 2);
  ASSERT_TRUE(env.Create("g", &file).ok());
  EXPECT_TRUE(WriteString(file.get(), 0, "abcd").IsNoSpace());
  file.reset();
  std::string bytes;
  ASSERT_TRUE(mem.GetContents("g", &bytes));
  EXPECT_EQ(bytes, "ab");

  env.SetFault(FaultKind::kFail, 1, /*persistent=*/true);
  EXPECT_FALSE(env.OpenReadOnly("g", &file).ok());
  EXPECT_FALSE(env.OpenReadOnly("g", &file).ok());

  int deaths = 0;
  env.SetDieHandler([&] { ++deaths; });
  env.SetFault(FaultKind::kDie, 2);
  ASSERT_TRUE(env.OpenReadWrite("g", &file).ok());
  EXPECT_FALSE(WriteString(file.get(), 0, "zz").ok());
  EXPECT_TRUE(env.Died());
  EXPECT_FALSE(env.Remove("g").ok());  // nothing runs after death
  EXPECT_EQ(deaths, 1);
  ASSERT_TRUE(mem.GetContents("g", &bytes));
  EXPECT_EQ(bytes, "ab");
}

}  // namespace
}  // namespace lxv
