// Whole-file saves (platform/replace_file.h) and the Env operations under
// them: exclusive temporary files, links followed, streams read once, and
// the rule that a file granting writing to no one is not written by anyone.
#include "platform/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

#include "platform/fault_env.h"
#include "platform/mem_env.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

Status Save(Env* env, const std::string& path, const std::string& bytes) {
  return ReplaceFileContents(
      env, path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string ReadStream(SequentialFile* file) {
  std::string out;
  uint8_t buffer[3];  // small, so that several reads are needed
  for (;;) {
    size_t got = 0;
    EXPECT_TRUE(file->Read(sizeof buffer, buffer, &got).ok());
    if (got == 0) return out;
    out.append(reinterpret_cast<char*>(buffer), got);
  }
}

// The contract both file systems keep.
void ExerciseContract(
    Env* env, const std::string& dir,
    const std::function<void(const std::string&, const std::string&)>& put,
    const std::function<std::string(const std::string&)>& get) {
  const std::string a = dir + "A.USR";
  put(a, "old");
  put(a + ".tmp", "the user's own");

  // Temporary files: new, distinct, never an existing name.
  std::unique_ptr<FilePlace> place;
  ASSERT_TRUE(env->FindPlace(a, &place).ok());
  EXPECT_EQ(place->Path(), a);
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string temp;
    std::unique_ptr<File> file;
    ASSERT_TRUE(place->CreateTemporary(false, &temp, &file).ok());
    EXPECT_NE(temp, a);
    EXPECT_NE(temp, a + ".tmp");
    EXPECT_EQ(temp.rfind(a + ".", 0), 0u) << temp;  // beside it
    EXPECT_TRUE(names.insert(temp).second) << temp;
    uint64_t size = 99;
    EXPECT_TRUE(file->GetSize(&size).ok());
    EXPECT_EQ(size, 0u);
  }
  for (const std::string& temp : names) {
    EXPECT_TRUE(place->RemoveTemporary(temp).ok());
  }
  FileInfo looked;
  ASSERT_TRUE(place->Look(&looked).ok());
  EXPECT_TRUE(looked.IsRegular);
  EXPECT_EQ(looked.Size, 3u);
  ASSERT_TRUE(env->FindPlace(dir + "none", &place).ok());
  EXPECT_EQ(place->Path(), dir + "none");
  EXPECT_TRUE(place->Look(&looked).IsNotFound());

  // Saves.
  ASSERT_TRUE(Save(env, a, "new contents").ok());
  EXPECT_EQ(get(a), "new contents");
  EXPECT_EQ(get(a + ".tmp"), "the user's own");
  ASSERT_TRUE(Save(env, dir + "B.USR", "made").ok());
  EXPECT_EQ(get(dir + "B.USR"), "made");
  FileInfo info;
  ASSERT_TRUE(env->GetFileInfo(a, &info).ok());
  EXPECT_TRUE(info.Writable);
  EXPECT_EQ(info.Links, 1u);

  // Streams.
  std::unique_ptr<SequentialFile> stream;
  ASSERT_TRUE(env->OpenSequential(a, &stream).ok());
  EXPECT_EQ(ReadStream(stream.get()), "new contents");
  EXPECT_TRUE(env->OpenSequential(dir + "none", &stream).IsNotFound());
  ASSERT_TRUE(env->MakeDirectory(dir + "sub").ok());
  Status s = env->OpenSequential(dir + "sub", &stream);
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("is a directory"), std::string::npos);
  s = Save(env, dir + "sub", "x");
  EXPECT_EQ(s.message(), dir + "sub is a directory");
}

TEST(ReplaceFileTest, PosixContract) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  ExerciseContract(
      env.get(), temp.path() + "/",
      [](const std::string& p, const std::string& b) {
        testing::WriteFileBytes(p, b);
      },
      [](const std::string& p) { return testing::ReadFileOrDie(p); });
  EXPECT_EQ(testing::ListDirectory(temp.path()),
            (std::vector<std::string>{"A.USR", "A.USR.tmp", "B.USR", "sub"}));
}

TEST(ReplaceFileTest, MemContract) {
  MemEnv env;
  ExerciseContract(
      &env, "",
      [&env](const std::string& p, const std::string& b) {
        env.SetContents(p, b);
      },
      [&env](const std::string& p) {
        std::string bytes;
        EXPECT_TRUE(env.GetContents(p, &bytes)) << p;
        return bytes;
      });
  EXPECT_EQ(env.FileNames(),
            (std::vector<std::string>{"A.USR", "A.USR.tmp", "B.USR"}));
}

// A save that returned survives a power loss: the file's bytes and the
// rename in the file's own directory were made durable.
TEST(ReplaceFileTest, AFinishedSaveSurvivesAPowerLoss) {
  MemEnv env;
  ASSERT_TRUE(env.MakeDirectory("d").ok());
  env.SetContents("d/F", "old");
  ASSERT_TRUE(Save(&env, "d/F", "new").ok());
  ASSERT_TRUE(Save(&env, "d/G", "made").ok());
  env.DropUnsyncedData();
  std::string bytes;
  ASSERT_TRUE(env.GetContents("d/F", &bytes));
  EXPECT_EQ(bytes, "new");
  ASSERT_TRUE(env.GetContents("d/G", &bytes));
  EXPECT_EQ(bytes, "made");
}

// A new file made without a sync of its directory: after any power loss its
// name is missing or names the whole contents, never fewer bytes; a save of
// another file in the directory makes the name durable; a file already
// there is replaced as by a save, durably.
TEST(ReplaceFileTest, ACreatedFileIsWholeOrMissingAfterAPowerLoss) {
  const std::string contents = "User Dictionary, no words yet";
  auto create = [&contents](MemEnv* env, const std::string& path) {
    return CreateFileContents(env, path,
                              reinterpret_cast<const uint8_t*>(contents.data()),
                              contents.size());
  };
  int missing = 0;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    MemEnv env;
    ASSERT_TRUE(env.MakeDirectory("d").ok());
    ASSERT_TRUE(create(&env, "d/N").ok());
    std::string bytes;
    ASSERT_TRUE(env.GetContents("d/N", &bytes));
    EXPECT_EQ(bytes, contents);
    env.DropUnsyncedData(seed);
    if (!env.GetContents("d/N", &bytes)) {
      ++missing;
    } else {
      EXPECT_EQ(bytes, contents) << "seed " << seed;
    }
  }
  EXPECT_GT(missing, 0);  // the name alone was not made durable

  MemEnv env;
  ASSERT_TRUE(env.MakeDirectory("d").ok());
  ASSERT_TRUE(create(&env, "d/N").ok());
  ASSERT_TRUE(Save(&env, "d/G", "made").ok());
  env.SetContents("d/F", "old");
  ASSERT_TRUE(create(&env, "d/F").ok());
  env.DropUnsyncedData();
  std::string bytes;
  ASSERT_TRUE(env.GetContents("d/N", &bytes));
  EXPECT_EQ(bytes, contents);
  ASSERT_TRUE(env.GetContents("d/F", &bytes));
  EXPECT_EQ(bytes, contents);
}

// The names here are numbered, so a taken one can be put in the way: it is
// passed over, never opened.
TEST(ReplaceFileTest, MemTemporaryNamesPassOverTakenOnes) {
  MemEnv env;
  env.SetContents("F.000001.tmp", "the user's");
  ASSERT_TRUE(env.MakeDirectory("F.000002.tmp").ok());
  std::unique_ptr<FilePlace> place;
  ASSERT_TRUE(env.FindPlace("F", &place).ok());
  std::string temp;
  std::unique_ptr<File> file;
  ASSERT_TRUE(place->CreateTemporary(false, &temp, &file).ok());
  EXPECT_EQ(temp, "F.000003.tmp");
  std::string bytes;
  ASSERT_TRUE(env.GetContents("F.000001.tmp", &bytes));
  EXPECT_EQ(bytes, "the user's");
}

// The host's names are drawn at random; a test may draw them itself
// (PosixEnvOptions), and a taken one, a file or a link, is passed over:
// the file keeps its bytes, the link stays the link it was, the file it
// names (and a file where a dangling one points) is neither written nor
// made, and the save lands.
TEST(ReplaceFileTest, PosixTemporaryNamesMayBeChosenAndPassOverTakenOnes) {
  struct Case {
    const char* Name;
    const char* File;  // the name the user's file is planted at
    const char* Link;  // the name of the link
    const char* To;    // what the link names
  };
  const Case cases[] = {
      {"a file, then a link to a file", "F.test0.tmp", "F.test1.tmp", "victim"},
      {"a link to a file, then a file", "F.test1.tmp", "F.test0.tmp", "victim"},
      {"a file, then a dangling link", "F.test0.tmp", "F.test1.tmp",
       "elsewhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    testing::TempDir temp;
    PosixEnvOptions options;
    options.TemporaryName = [](const std::string& base, int attempt) {
      return base + ".test" + std::to_string(attempt) + ".tmp";
    };
    std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default(), options);
    testing::WriteFileBytes(temp.File("victim"), "the victim's");
    testing::WriteFileBytes(temp.File(c.File), "the user's");
    ASSERT_EQ(symlink(c.To, temp.File(c.Link).c_str()), 0);
    testing::WriteFileBytes(temp.File("F"), "old");
    ASSERT_TRUE(Save(env.get(), temp.File("F"), "new").ok());
    EXPECT_EQ(testing::ReadFileOrDie(temp.File("F")), "new");
    EXPECT_EQ(testing::ReadFileOrDie(temp.File(c.File)), "the user's");
    EXPECT_TRUE(S_ISLNK(testing::LinkStat(temp.File(c.Link)).st_mode));
    EXPECT_EQ(testing::LinkText(temp.File(c.Link)), c.To);
    EXPECT_EQ(testing::ReadFileOrDie(temp.File("victim")), "the victim's");
    EXPECT_FALSE(testing::FileExists(temp.File("elsewhere")));
    EXPECT_EQ(testing::ListDirectory(temp.path()),
              (std::vector<std::string>{"F", "F.test0.tmp", "F.test1.tmp",
                                        "victim"}));
  }
}

// A save puts its file in place only while the name holds what was found:
// a file another program renamed there, wrote over, removed or made
// meanwhile stays, the save fails as Changed, and its temporary file goes.
void ExerciseChangedTargets(
    Env* env, const std::string& dir,
    const std::function<void(const std::string&, const std::string&)>& put,
    const std::function<void(const std::string&, const std::string&)>& rewrite,
    const std::function<void(const std::string&)>& remove,
    const std::function<bool(const std::string&, std::string*)>& get) {
  const std::string f = dir + "F";
  struct Case {
    const char* Name;
    bool ThereBefore;
    std::function<void()> Change;
    const char* After;  // what F holds then, or null for nothing
  };
  const Case cases[] = {
      {"another file renamed over it", true,
       [&] {
         put(dir + "OTHER", "theirs");
         ASSERT_TRUE(env->Rename(dir + "OTHER", f).ok());
       },
       "theirs"},
      {"written over in place", true, [&] { rewrite(f, "rewritten"); },
       "rewritten"},
      {"removed", true, [&] { remove(f); }, nullptr},
      {"made where there was nothing", false, [&] { put(f, "theirs"); },
       "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    remove(f);
    if (c.ThereBefore) put(f, "old");
    ReplaceTarget target;
    ASSERT_TRUE(FindReplaceTarget(env, f, &target).ok());
    EXPECT_EQ(target.Exists, c.ThereBefore);
    c.Change();
    const std::string bytes = "mine";
    Status s = SaveWholeFile(
        &target, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_TRUE(s.IsChanged()) << s.ToString();
    EXPECT_EQ(s.message().find(f), 0u) << s.message();
    std::string now;
    EXPECT_EQ(get(f, &now), c.After != nullptr);
    if (c.After != nullptr) {
      EXPECT_EQ(now, c.After);
    }
    std::string other;
    EXPECT_FALSE(get(f + ".000001.tmp", &other));
  }
}

TEST(ReplaceFileTest, PosixAReplacedOrChangedTargetIsNotOverwritten) {
  testing::TempDir temp;
  PosixEnvOptions options;
  options.TemporaryName = [](const std::string& base, int attempt) {
    return base + ".00000" + std::to_string(attempt + 1) + ".tmp";
  };
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default(), options);
  ExerciseChangedTargets(
      env.get(), temp.path() + "/",
      [](const std::string& p, const std::string& b) {
        testing::WriteFileBytes(p, b);
      },
      [](const std::string& p, const std::string& b) {
        // The same file, other bytes: written in place.
        const ino_t inode = [&] {
          struct stat st {};
          stat(p.c_str(), &st);
          return st.st_ino;
        }();
        testing::WriteFileBytes(p, b);
        struct stat st {};
        ASSERT_EQ(stat(p.c_str(), &st), 0);
        ASSERT_EQ(st.st_ino, inode);
      },
      [](const std::string& p) { unlink(p.c_str()); },
      [](const std::string& p, std::string* b) {
        return testing::ReadFileBytes(p, b);
      });
  EXPECT_EQ(testing::ListDirectory(temp.path()), std::vector<std::string>{"F"});
}

TEST(ReplaceFileTest, MemAReplacedOrChangedTargetIsNotOverwritten) {
  MemEnv env;
  ExerciseChangedTargets(
      &env, "",
      [&env](const std::string& p, const std::string& b) {
        env.SetContents(p, b);
      },
      [&env](const std::string& p, const std::string& b) {
        std::unique_ptr<File> file;
        ASSERT_TRUE(env.OpenReadWrite(p, &file).ok());
        ASSERT_TRUE(
            file->Write(0, reinterpret_cast<const uint8_t*>(b.data()), b.size())
                .ok());
      },
      [&env](const std::string& p) { env.Remove(p); },
      [&env](const std::string& p, std::string* b) {
        return env.GetContents(p, b);
      });
  EXPECT_EQ(env.FileNames(), std::vector<std::string>{"F"});
}

TEST(ReplaceFileTest, MemReadOnlyFilesAreRefused) {
  MemEnv env;
  env.SetContents("R", "kept");
  env.SetReadOnly("R", true);
  Status s = Save(&env, "R", "new");
  EXPECT_TRUE(s.IsIOError());
  EXPECT_EQ(s.message(), "R: Permission denied");
  std::string bytes;
  ASSERT_TRUE(env.GetContents("R", &bytes));
  EXPECT_EQ(bytes, "kept");
  EXPECT_EQ(env.FileNames(), std::vector<std::string>{"R"});
}

// Whatever operation fails, the save says so, the file holds its old bytes
// (the new ones once renamed), and no temporary file is left behind.
TEST(ReplaceFileTest, EveryFailedOperationLeavesTheOldFile) {
  int64_t operations = 0;
  {
    MemEnv env;
    env.SetContents("F", "old");
    FaultEnv counter(&env);
    ASSERT_TRUE(Save(&counter, "F", "new").ok());
    operations = counter.OperationCount();
  }
  // Find the place, look, create, write, take the attributes, sync, get
  // the new file's identity, close, replace, sync the directory.
  EXPECT_EQ(operations, 10);
  for (FaultKind kind : {FaultKind::kFail, FaultKind::kShort}) {
    for (int64_t at = 1; at <= operations; ++at) {
      SCOPED_TRACE("operation " + std::to_string(at));
      MemEnv env;
      env.SetContents("F", "old");
      FaultEnv faults(&env);
      faults.SetFault(kind, at);
      Status s = Save(&faults, "F", "new");
      // Every failure is reported, a failed close of the new file too.
      EXPECT_FALSE(s.ok());
      std::string bytes;
      ASSERT_TRUE(env.GetContents("F", &bytes));
      // Only the sync of the directory fails after the rename.
      EXPECT_EQ(bytes, at == operations ? "new" : "old");
      EXPECT_EQ(env.FileNames(), std::vector<std::string>{"F"});
    }
  }
}

// ---- the POSIX host

// The temporary file of a save in progress is held as the save's own from
// its creation until it is in place: the holder of the directory's lock,
// removing what killed saves left, passes over it at every step of the
// save (an abandoned one of the same kind goes).
TEST(ReplaceFileTest, PosixASaveInProgressKeepsItsTemporaryFile) {
  testing::TempDir dir;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  testing::WriteFileBytes(dir.File("target"), "old");
  testing::WriteFileBytes(dir.File("target.Killed.tmp"), "left");
  auto ours = [](std::string_view name) {
    return IsDefaultTemporaryName(name, "target");
  };
  int removed = -1;
  ASSERT_TRUE(env->RemoveAbandonedFiles(dir.path(), ours, &removed).ok());
  EXPECT_EQ(removed, 1);
  FaultEnv watched(env.get());
  int steps = 0;
  watched.SetOperationHandler([&](const std::string& path) {
    if (!path.ends_with(".tmp")) return;
    ++steps;
    int now = -1;
    ASSERT_TRUE(env->RemoveAbandonedFiles(dir.path(), ours, &now).ok());
    EXPECT_EQ(now, 0) << path;
  });
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "over a file" : "a new file");
    if (!exists) unlink(dir.File("target").c_str());
    ASSERT_TRUE(Save(&watched, dir.File("target"), "new").ok());
    EXPECT_EQ(testing::ReadFileOrDie(dir.File("target")), "new");
  }
  EXPECT_GE(steps, 8);
  EXPECT_EQ(testing::ListDirectory(dir.path()),
            std::vector<std::string>{"target"});
}

TEST(ReplaceFileTest, PosixLinksAreFollowedToTheirFile) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  ASSERT_EQ(mkdir(temp.File("d").c_str(), 0755), 0);
  testing::WriteFileBytes(temp.File("d/REAL"), "old");
  ASSERT_EQ(symlink("REAL", temp.File("d/L2").c_str()), 0);
  ASSERT_EQ(symlink("d/L2", temp.File("L1").c_str()), 0);
  ASSERT_EQ(symlink(temp.File("d/REAL").c_str(), temp.File("ABS").c_str()), 0);
  ASSERT_EQ(symlink("d/NOTYET", temp.File("DANGLING").c_str()), 0);
  ASSERT_EQ(symlink("LOOP", temp.File("LOOP").c_str()), 0);
  ASSERT_EQ(symlink("d", temp.File("DIR").c_str()), 0);
  std::unique_ptr<FilePlace> place;
  for (const char* name : {"L1", "ABS", "DIR/L2"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(env->FindPlace(temp.File(name), &place).ok());
    EXPECT_EQ(place->Path(), temp.File("d/REAL"));
  }
  Status s = env->FindPlace(temp.File("DANGLING"), &place);
  EXPECT_EQ(s.message(), temp.File("DANGLING") + ": is a symbolic link to " +
                             temp.File("d/NOTYET") +
                             ", which does not exist; no file is made "
                             "through a link");
  s = env->FindPlace(temp.File("LOOP"), &place);
  EXPECT_EQ(s.message(), temp.File("LOOP") +
                             ": its symbolic links lead round in a loop (or "
                             "through more than 40 links)");
  // The opens for writing follow links as the saves do.
  std::unique_ptr<File> file;
  EXPECT_FALSE(env->Create(temp.File("DANGLING"), &file).ok());
  EXPECT_FALSE(testing::FileExists(temp.File("d/NOTYET")));

  ASSERT_TRUE(Save(env.get(), temp.File("L1"), "new").ok());
  EXPECT_EQ(testing::ReadFileOrDie(temp.File("d/REAL")), "new");
  struct stat st;
  ASSERT_EQ(lstat(temp.File("L1").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(testing::ListDirectory(temp.File("d")),
            (std::vector<std::string>{"L2", "REAL"}));
}

// Root may write any file; the kit still leaves alone one whose permission
// bits grant writing to no one, and Create does not empty it first.
TEST(ReplaceFileTest, PosixAFileGrantingWritingToNoOneIsNotWritten) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  const std::string path = temp.File("RO");
  testing::WriteFileBytes(path, "kept");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  std::unique_ptr<File> file;
  Status s = env->OpenReadWrite(path, &file);
  EXPECT_TRUE(s.IsIOError());
  EXPECT_EQ(s.message(), path + ": Permission denied");
  EXPECT_EQ(env->Create(path, &file).message(), path + ": Permission denied");
  EXPECT_EQ(Save(env.get(), path, "new").message(),
            path + ": Permission denied");
  FileInfo info;
  ASSERT_TRUE(env->GetFileInfo(path, &info).ok());
  EXPECT_FALSE(info.Writable);
  EXPECT_EQ(info.Mode, 0444u);
  EXPECT_EQ(testing::ReadFileOrDie(path), "kept");
  // Reading is still allowed.
  EXPECT_TRUE(env->OpenReadOnly(path, &file).ok());
  EXPECT_EQ(testing::ListDirectory(temp.path()),
            std::vector<std::string>{"RO"});
}

TEST(ReplaceFileTest, PosixTemporaryFilesTakeTheModeAndOwnerOfLike) {
  testing::TempDir temp;
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  const std::string path = temp.File("F");
  testing::WriteFileBytes(path, "x");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), testing::kOtherUser, testing::kOtherGroup),
              0);
  }
  ReplaceTarget target;
  ASSERT_TRUE(FindReplaceTarget(env.get(), path, &target).ok());
  const FileInfo& like = target.Info;
  std::string name;
  std::unique_ptr<File> file;
  ASSERT_TRUE(target.Place->CreateTemporary(true, &name, &file).ok());
  ASSERT_TRUE(target.Place->TakeAttributes(name, like).ok());
  struct stat st;
  ASSERT_EQ(stat(name.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, like.Owner);
  EXPECT_EQ(st.st_gid, like.Group);
  if (!root) GTEST_SKIP() << "the owner was the runner's: only root gives away";
}

TEST(ReplaceFileTest, PosixStreamsAreReadOnceFromTheStart) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "through a pipe", 14), 14);
  close(fds[1]);
  std::unique_ptr<Env> env = NewPosixEnv(DriveMap::Default());
  std::unique_ptr<SequentialFile> stream;
  ASSERT_TRUE(
      env->OpenSequential("/dev/fd/" + std::to_string(fds[0]), &stream).ok());
  EXPECT_EQ(ReadStream(stream.get()), "through a pipe");
  stream.reset();
  close(fds[0]);
  // A pipe is still no dictionary: those are read at positions.
  ASSERT_EQ(pipe(fds), 0);
  std::unique_ptr<File> file;
  EXPECT_FALSE(
      env->OpenReadOnly("/dev/fd/" + std::to_string(fds[0]), &file).ok());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace lxv
