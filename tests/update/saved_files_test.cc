// The user dictionaries that `update` saves are the user's files: the real
// binary on real files must keep their mode, owner and group, follow a
// symbolic link to the file it names, leave alone a file that may not be
// written or that has several names, and never touch a file of the user's
// while it saves through a temporary file.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "tests/support/dictionary_images.h"
#include "tests/support/files.h"
#include "tests/support/old_dict_writer.h"
#include "tests/support/program.h"
#include "tests/support/temp_dir.h"

namespace lxv {
namespace {

using testing::ImageWithWords;
using testing::ProgramResult;

using testing::kOtherGroup;
using testing::kOtherUser;
using testing::kRunner;
using testing::kRunnerGroup;
using testing::LinkStat;
using testing::LinkText;

struct stat Stat(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st;
}

std::string Mode(const std::string& path) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o",
                static_cast<unsigned>(Stat(path).st_mode & 07777));
  return text;
}

class SavedFilesTest : public ::testing::Test {
 protected:
  SavedFilesTest() : before_(ImageWithWords({"OLD"})) {
    WriteScenario(temp_);
    // What a run on plain files leaves in VORNE1.USR.
    testing::TempDir reference;
    WriteScenario(reference);
    testing::WriteFileBytes(reference.File("VORNE1.USR"), before_);
    ProgramResult r = Run(reference, {});
    EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
    after_ = testing::ReadFileOrDie(reference.File("VORNE1.USR"));
    EXPECT_TRUE(after_ != before_);
  }

  static void WriteScenario(const testing::TempDir& dir) {
    testing::WriteFileBytes(dir.File("VORNE.DCT"), ImageWithWords({}));
    testing::WriteFileBytes(dir.File("OLD.DIC"),
                            testing::OldDictionaryBytes(
                                {testing::OldWordSection({"NEW", "WORDS"})}));
  }

  static ProgramResult Run(const testing::TempDir& dir,
                           testing::ProgramOptions options) {
    options.WorkingDirectory = dir.path();
    return testing::RunProgram(testing::ProgramPath("update"),
                               {"OLD.DIC", "VORNE.DCT"}, options);
  }
  ProgramResult Run(testing::ProgramOptions options = {}) {
    return Run(temp_, options);
  }

  // Lets a run as kRunner reach the directory and write in it; false when
  // no run as kRunner is possible (the test is not root, or kRunner cannot
  // reach the program).
  bool OpenDirectoryToAll() {
    return testing::CanRunAs(testing::ProgramPath("update"), kRunner,
                             kRunnerGroup) &&
           chmod(temp_.path().c_str(), 0777) == 0;
  }

  // Runs a tool of the host in the test's directory.
  ProgramResult Tool(const std::vector<std::string>& command) {
    testing::ProgramOptions options;
    options.WorkingDirectory = temp_.path();
    return testing::RunProgram(
        "/usr/bin/" + command[0],
        std::vector<std::string>(command.begin() + 1, command.end()), options);
  }
  static bool HaveAclTools() {
    for (const char* tool : {"setfacl", "getfacl", "setfattr", "getfattr"}) {
      if (access(("/usr/bin/" + std::string(tool)).c_str(), X_OK) != 0) {
        return false;
      }
    }
    return true;
  }

  std::vector<std::string> Names() {
    return testing::ListDirectory(temp_.path());
  }

  testing::TempDir temp_;
  std::string before_;  // VORNE1.USR before the run
  std::string after_;   // and after a run on a plain file
};

const std::vector<std::string> kPlainNames = {"OLD.DIC", "VORNE.DCT",
                                              "VORNE1.USR"};

TEST_F(SavedFilesTest, TheSavedFileKeepsItsMode) {
  for (mode_t mode : {0600, 0640, 0604, 0666, 0660}) {
    SCOPED_TRACE(mode);
    const std::string user = temp_.File("VORNE1.USR");
    testing::WriteFileBytes(user, before_);
    ASSERT_EQ(chmod(user.c_str(), mode), 0);
    const std::string wanted = Mode(user);
    ProgramResult r = Run();
    EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
    EXPECT_TRUE(testing::ReadFileOrDie(user) == after_);
    EXPECT_EQ(Mode(user), wanted);
    EXPECT_EQ(Names(), kPlainNames);
  }
  // A file the run makes gets the usual mode of a new file.
  unlink(temp_.File("VORNE1.USR").c_str());
  const mode_t mask = umask(022);
  umask(mask);
  ASSERT_EQ(Run().ExitCode, 0);
  EXPECT_EQ(Stat(temp_.File("VORNE1.USR")).st_mode & 07777, 0666 & ~mask);
}

TEST_F(SavedFilesTest, TheSavedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file away";
  const std::string user = temp_.File("VORNE1.USR");
  testing::WriteFileBytes(user, before_);
  ASSERT_EQ(chown(user.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(user.c_str(), 0640), 0);
  ProgramResult r = Run();
  EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
  EXPECT_TRUE(testing::ReadFileOrDie(user) == after_);
  EXPECT_EQ(Stat(user).st_uid, kOtherUser);
  EXPECT_EQ(Stat(user).st_gid, kOtherGroup);
  EXPECT_EQ(Mode(user), "0640");
}

// A user who may write the file but not give it to its owner: the saved
// file is the runner's, keeps its group when the runner belongs to it, and
// otherwise loses the group's permissions, so that no other group gains
// access to the words.
TEST_F(SavedFilesTest, WhereTheOwnerCannotBeKeptNoOneElseGainsAccess) {
  if (!OpenDirectoryToAll()) {
    GTEST_SKIP() << "needs root, and a program another user can reach";
  }
  const std::string user = temp_.File("VORNE1.USR");
  struct Case {
    gid_t RunnerGroup;
    gid_t WantedGroup;
    const char* WantedMode;
  } cases[] = {
      {kOtherGroup, kOtherGroup, "0666"},  // the runner is of the group
      {kRunnerGroup, kRunnerGroup, "0606"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.RunnerGroup);
    testing::WriteFileBytes(user, before_);
    ASSERT_EQ(chown(user.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(user.c_str(), 0666), 0);
    testing::ProgramOptions options;
    options.Uid = kRunner;
    options.Gid = static_cast<int>(c.RunnerGroup);
    ProgramResult r = Run(options);
    EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
    EXPECT_TRUE(testing::ReadFileOrDie(user) == after_);
    EXPECT_EQ(Stat(user).st_uid, kRunner);
    EXPECT_EQ(Stat(user).st_gid, c.WantedGroup);
    EXPECT_EQ(Mode(user), c.WantedMode);
    EXPECT_EQ(Names(), kPlainNames);
  }
}

// A read-only file is not written, whoever runs the program: root, who may
// write any file, holds to the permission bits as every user does.
TEST_F(SavedFilesTest, AFileThatMayNotBeWrittenIsNotWritten) {
  std::vector<testing::ProgramOptions> runs(1);
  const bool as_runner = OpenDirectoryToAll();
  if (as_runner) {
    runs.emplace_back();
    runs.back().Uid = kRunner;
    runs.back().Gid = kRunnerGroup;
  }
  for (const char* name : {"VORNE1.USR", "VORNE2.USR"}) {
    for (const testing::ProgramOptions& options : runs) {
      SCOPED_TRACE(std::string(name) + " as uid " +
                   std::to_string(options.Uid < 0 ? geteuid() : options.Uid));
      const std::string path = temp_.File(name);
      testing::WriteFileBytes(temp_.File("VORNE1.USR"), before_);
      testing::WriteFileBytes(path, before_);
      ASSERT_EQ(chmod(temp_.File("VORNE1.USR").c_str(), 0666), 0);
      ASSERT_EQ(chmod(path.c_str(), 0444), 0);
      ProgramResult r = Run(options);
      EXPECT_EQ(r.ExitCode, 10) << testing::Escape(r.Output);
      EXPECT_NE(r.Output.find("Cannot open the user dictionary " +
                              std::string(name) + ": Permission denied\n"),
                std::string::npos)
          << testing::Escape(r.Output);
      EXPECT_EQ(r.Output.find("Moving words"), std::string::npos);
      EXPECT_TRUE(testing::ReadFileOrDie(temp_.File("VORNE1.USR")) == before_);
      EXPECT_TRUE(testing::ReadFileOrDie(path) == before_);
      EXPECT_EQ(Mode(path), "0444");
    }
    unlink(temp_.File(name).c_str());
  }
  if (!as_runner) {
    GTEST_SKIP() << "checked for this user only: another user's run needs "
                    "root and a program that user can reach";
  }
}

TEST_F(SavedFilesTest, ASymbolicLinkIsFollowedAndStaysALink) {
  // VORNE1.USR -> files/LINK -> MINE.USR, the second link relative to its
  // own directory.
  ASSERT_EQ(mkdir(temp_.File("files").c_str(), 0755), 0);
  const std::string target = temp_.File("files/MINE.USR");
  testing::WriteFileBytes(target, before_);
  ASSERT_EQ(chmod(target.c_str(), 0600), 0);
  ASSERT_EQ(symlink("MINE.USR", temp_.File("files/LINK").c_str()), 0);
  ASSERT_EQ(symlink("files/LINK", temp_.File("VORNE1.USR").c_str()), 0);
  ProgramResult r = Run();
  EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
  EXPECT_TRUE(S_ISLNK(LinkStat(temp_.File("VORNE1.USR")).st_mode));
  EXPECT_EQ(LinkText(temp_.File("VORNE1.USR")), "files/LINK");
  EXPECT_EQ(LinkText(temp_.File("files/LINK")), "MINE.USR");
  EXPECT_TRUE(testing::ReadFileOrDie(target) == after_);
  EXPECT_EQ(Mode(target), "0600");
  EXPECT_EQ(testing::ListDirectory(temp_.File("files")),
            (std::vector<std::string>{"LINK", "MINE.USR"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"OLD.DIC", "VORNE.DCT",
                                               "VORNE1.USR", "files"}));
}

// A new user dictionary is never made through a link: one that leads to
// nothing is refused with the link and where it leads, and a link that
// another user made in a directory all users may write to (sticky, as /tmp)
// is not followed at all, as the kernel's protected_symlinks rule has it.
TEST_F(SavedFilesTest, NoUserDictionaryIsMadeThroughALink) {
  const bool root = geteuid() == 0;
  ASSERT_EQ(mkdir(temp_.File("files").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(temp_.File("shared").c_str(), 0755), 0);
  ASSERT_EQ(chmod(temp_.File("shared").c_str(), 01777), 0);
  WriteScenario(temp_);
  struct Case {
    const char* Name;
    std::string Directory;  // where VORNE.DCT and the link are
    std::string Link;       // what the link holds
    bool OtherUsers;        // the link is another user's (root only)
    std::string Line;
  };
  const std::vector<Case> cases = {
      {"a link of the runner's to nothing", "", "files/LINK", false,
       "Cannot create the user dictionary VORNE1.USR: is a symbolic link to "
       "files/MINE.USR, which does not exist; no file is "
       "made through a link"},
      {"another user's link in a shared directory", "shared/",
       temp_.File("elsewhere"), true,
       "Cannot create the user dictionary shared/VORNE1.USR: is a symbolic "
       "link that another user made in a directory all users "
       "may write to; it is not followed"},
  };
  ASSERT_EQ(symlink("MINE.USR", temp_.File("files/LINK").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.OtherUsers && !root) {
      std::cout << "[  SKIPPED ] " << c.Name
                << ": only root makes a link another user's\n";
      continue;
    }
    const std::string link = temp_.File(c.Directory + "VORNE1.USR");
    unlink(link.c_str());
    ASSERT_EQ(symlink(c.Link.c_str(), link.c_str()), 0);
    if (c.OtherUsers) {
      ASSERT_EQ(lchown(link.c_str(), kOtherUser, kOtherGroup), 0);
    }
    testing::WriteFileBytes(temp_.File(c.Directory + "VORNE.DCT"),
                            ImageWithWords({}));
    ProgramResult r =
        testing::RunProgram(testing::ProgramPath("update"),
                            {"OLD.DIC", c.Directory + "VORNE.DCT"}, [&] {
                              testing::ProgramOptions options;
                              options.WorkingDirectory = temp_.path();
                              return options;
                            }());
    EXPECT_EQ(r.ExitCode, 10);
    EXPECT_EQ(testing::Escape(r.Output),
              testing::Escape("\nDictionary Updater v1.0\nCarries user-added "
                              "words into the Lexivore 3.0 dictionaries.\n\n" +
                              c.Line + "\n"));
    EXPECT_FALSE(testing::FileExists(temp_.File("files/MINE.USR")));
    EXPECT_FALSE(testing::FileExists(temp_.File("elsewhere")));
    EXPECT_EQ(LinkText(link), c.Link);
  }
}

// The access list (an ACL: a group entry narrower than the mask, a user
// given the right to write) and every other extended attribute stay as they
// were, as getfacl and getfattr show them; an access list that a directory
// hands to new files is not taken by a saved file that had none.
TEST_F(SavedFilesTest, TheSavedFileKeepsItsAccessListAndAttributes) {
  if (!HaveAclTools())
    GTEST_SKIP() << "needs setfacl, getfacl, setfattr, getfattr";
  const std::string user = temp_.File("VORNE1.USR");
  struct Case {
    const char* Name;
    std::vector<std::vector<std::string>> Prepare;  // commands, {} for none
  };
  const std::vector<Case> cases = {
      {"a named user who may write, a narrower group, an attribute",
       {{"setfacl", "-m", "u:23456:rw-,g::r--,m::rw-", user},
        {"setfattr", "-n", "user.origin", "-v", "the sync tool", user}}},
      {"no access list in a directory that hands one to new files",
       {{"setfacl", "-d", "-m", "u:23456:rwx", temp_.path()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Tool({"setfacl", "-b", temp_.path()});
    unlink(user.c_str());  // a new file, without the last case's attributes
    testing::WriteFileBytes(user, before_);
    ASSERT_EQ(chmod(user.c_str(), 0640), 0);
    for (const auto& command : c.Prepare) ASSERT_EQ(Tool(command).ExitCode, 0);
    const std::string acl = Tool({"getfacl", "-n", "VORNE1.USR"}).Output;
    const std::string attributes =
        Tool({"getfattr", "-d", "-m", "-", "VORNE1.USR"}).Output;
    ProgramResult r = Run();
    EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
    EXPECT_TRUE(testing::ReadFileOrDie(user) == after_);
    EXPECT_EQ(Tool({"getfacl", "-n", "VORNE1.USR"}).Output, acl);
    EXPECT_EQ(Tool({"getfattr", "-d", "-m", "-", "VORNE1.USR"}).Output,
              attributes);
    EXPECT_EQ(Names(), kPlainNames);
  }
  Tool({"setfacl", "-b", temp_.path()});
}

// A user who may write another user's file through its access list, but
// whose new file cannot have that file's group: the access list's group
// entry would then grant the user's own group. The save is refused and
// says why, and the file keeps its words and its access list.
TEST_F(SavedFilesTest, AnAccessListThatCannotBeKeptRefusesTheSave) {
  if (!HaveAclTools())
    GTEST_SKIP() << "needs setfacl, getfacl, setfattr, getfattr";
  if (!OpenDirectoryToAll()) {
    GTEST_SKIP() << "needs root, and a program another user can reach";
  }
  const std::string user = temp_.File("VORNE1.USR");
  testing::WriteFileBytes(user, before_);
  ASSERT_EQ(chown(user.c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(chmod(user.c_str(), 0640), 0);
  ASSERT_EQ(Tool({"setfacl", "-m", "u:34567:rw-", user}).ExitCode, 0);
  const std::string acl = Tool({"getfacl", "-n", "VORNE1.USR"}).Output;
  testing::ProgramOptions options;
  options.Uid = kRunner;
  options.Gid = kRunnerGroup;
  ProgramResult r = Run(options);
  EXPECT_EQ(r.ExitCode, 10) << testing::Escape(r.Output);
  EXPECT_NE(r.Output.find("\n2 words were not stored: I/O error: cannot write "
                          "VORNE1.USR (VORNE1.USR has an access list, and the "
                          "new file cannot have its group 23457; it is not "
                          "saved, so that no other group gains access)\n"),
            std::string::npos)
      << testing::Escape(r.Output);
  EXPECT_TRUE(testing::ReadFileOrDie(user) == before_);
  EXPECT_EQ(Tool({"getfacl", "-n", "VORNE1.USR"}).Output, acl);
  EXPECT_EQ(Names(), kPlainNames);
}

// Replacing one name of a file with several would part the names: the
// others would keep the old words. The file is refused instead.
TEST_F(SavedFilesTest, AFileWithSeveralNamesIsRefusedWithTheReason) {
  const std::string user = temp_.File("VORNE1.USR");
  testing::WriteFileBytes(user, before_);
  ASSERT_EQ(link(user.c_str(), temp_.File("BACKUP.USR").c_str()), 0);
  const ino_t inode = Stat(user).st_ino;
  ProgramResult r = Run();
  EXPECT_EQ(r.ExitCode, 10) << testing::Escape(r.Output);
  EXPECT_NE(r.Output.find("Cannot open the user dictionary VORNE1.USR: has 2 "
                          "names (hard links); saving it would part them, so "
                          "it is not written\n"),
            std::string::npos)
      << testing::Escape(r.Output);
  EXPECT_TRUE(testing::ReadFileOrDie(user) == before_);
  EXPECT_EQ(Stat(user).st_ino, inode);
  EXPECT_EQ(Stat(temp_.File("BACKUP.USR")).st_ino, inode);
  EXPECT_EQ(Names(), (std::vector<std::string>{"BACKUP.USR", "OLD.DIC",
                                               "VORNE.DCT", "VORNE1.USR"}));
}

// A later numbered file that cannot even be looked at (a link that leads
// back to itself) ends the run, named once, before the reason.
TEST_F(SavedFilesTest, ALaterFileThatCannotBeLookedAtIsNamedOnce) {
  const std::string user = temp_.File("VORNE1.USR");
  testing::WriteFileBytes(user, before_);
  ASSERT_EQ(symlink("VORNE2.USR", temp_.File("VORNE2.USR").c_str()), 0);
  ProgramResult r = Run();
  EXPECT_EQ(r.ExitCode, 10) << testing::Escape(r.Output);
  EXPECT_NE(r.Output.find("Cannot open the user dictionary VORNE2.USR: its "
                          "symbolic links lead round in a loop (or through "
                          "more than 40 links)\n"),
            std::string::npos)
      << testing::Escape(r.Output);
  EXPECT_TRUE(testing::ReadFileOrDie(user) == before_);
}

// The temporary file is made under a name no file has: a user's own
// VORNE1.USR.tmp, or a link of that name, is left as it is; one that a
// killed save left (VORNE1.USR.k3Q9xZ.tmp) goes.
TEST_F(SavedFilesTest, TheUsersOwnTmpFileIsNeverTouched) {
  testing::WriteFileBytes(temp_.File("elsewhere"), "precious");
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing VORNE1.USR" : "a new VORNE1.USR");
    for (const char* tmp : {"VORNE1.USR.tmp", "VORNE2.USR.tmp"}) {
      unlink(temp_.File(tmp).c_str());
    }
    testing::WriteFileBytes(temp_.File("VORNE1.USR.tmp"), "mine");
    ASSERT_EQ(symlink("elsewhere", temp_.File("VORNE2.USR.tmp").c_str()), 0);
    testing::WriteFileBytes(temp_.File("VORNE1.USR.k3Q9xZ.tmp"), "killed");
    unlink(temp_.File("VORNE1.USR").c_str());
    if (existing) testing::WriteFileBytes(temp_.File("VORNE1.USR"), before_);
    ProgramResult r = Run();
    EXPECT_EQ(r.ExitCode, 0) << testing::Escape(r.Output);
    EXPECT_EQ(testing::ReadFileOrDie(temp_.File("VORNE1.USR.tmp")), "mine");
    EXPECT_EQ(LinkText(temp_.File("VORNE2.USR.tmp")), "elsewhere");
    EXPECT_EQ(testing::ReadFileOrDie(temp_.File("elsewhere")), "precious");
    if (existing) {
      EXPECT_TRUE(testing::ReadFileOrDie(temp_.File("VORNE1.USR")) == after_);
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "OLD.DIC", "VORNE.DCT", "VORNE1.USR",
                           "VORNE1.USR.tmp", "VORNE2.USR.tmp", "elsewhere"}));
  }
}

TEST_F(SavedFilesTest, AFullDiskIsReportedAndTheFileKept) {
  testing::WriteFileBytes(temp_.File("VORNE1.USR"), before_);
  testing::ProgramOptions options;
  options.FileSizeLimit = 100;  // less than a user dictionary
  ProgramResult r = Run(options);
  EXPECT_EQ(r.ExitCode, 10);
  EXPECT_NE(r.Output.find("\n2 words were not stored: disk full: cannot "
                          "write VORNE1.USR"),
            std::string::npos)
      << testing::Escape(r.Output);
  EXPECT_TRUE(testing::ReadFileOrDie(temp_.File("VORNE1.USR")) == before_);
  EXPECT_EQ(Names(), kPlainNames);
}

}  // namespace
}  // namespace lxv
