// File helpers for the tests: whole files read and written as byte strings,
// directory listings, links looked at without following them, ids of
// "another user", and bytes rendered for failure messages.
#ifndef LXV_TESTS_SUPPORT_FILES_H_
#define LXV_TESTS_SUPPORT_FILES_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <set>
#include <string>
#include <vector>

namespace lxv::testing {

bool ReadFileBytes(const std::string& path, std::string* bytes);
std::string ReadFileOrDie(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Names in a directory, sorted, without "." and "..".
std::vector<std::string> ListDirectory(const std::string& path);

// The words of the user dictionary at path, read by the tests' own reader
// of the format (format_reader.h); a file that cannot be read or is not
// well formed fails the test and gives no words.
std::set<std::string> UserWordsIn(const std::string& path);

// The status of path itself (lstat): a link is not followed. Fails the test
// when there is nothing there.
struct stat LinkStat(const std::string& path);
// What the symbolic link at path names, or "(no link)".
std::string LinkText(const std::string& path);

// Ids no account of the host has, for files of "another user", and for the
// user some runs run as (tests run as root give files to them).
constexpr uid_t kOtherUser = 23456;
constexpr gid_t kOtherGroup = 23457;
constexpr uid_t kRunner = 34567;
constexpr gid_t kRunnerGroup = 34568;

// Renders bytes for a failure message: printable ASCII as is, others \xNN.
std::string Escape(const std::string& bytes);

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_FILES_H_
