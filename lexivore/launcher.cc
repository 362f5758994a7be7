// Finding the front command's own file and the programs beside it.
#include "lexivore/launcher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace lxv {
namespace {

// The path with symbolic links, "." and ".." resolved; empty when it does
// not name an existing file.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return "";
  std::string result(real);
  std::free(real);
  return result;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

KitProgram ProgramForCommand(std::string_view command) {
  if (command == "update") return KitProgram::kUpdate;
  if (command == "install") return KitProgram::kInstall;
  if (command == "dict") return KitProgram::kLxvdict;
  return KitProgram::kNone;
}

std::string FindSelf(const std::string& argv0, const char* search_path) {
  if (argv0.empty()) return "";
  if (argv0.find('/') != std::string::npos) return RealPath(argv0);
  // The shell's own default when PATH is unset.
  const std::string path =
      search_path != nullptr ? search_path : "/usr/bin:/bin";
  size_t start = 0;
  for (;;) {
    const size_t colon = path.find(':', start);
    const std::string dir = path.substr(
        start, colon == std::string::npos ? std::string::npos : colon - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + argv0;
    if (IsExecutableFile(candidate)) return RealPath(candidate);
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

std::string ProgramPath(const std::string& self, KitProgram program,
                        const std::string& program_dir) {
  const std::string dir = DirectoryOf(self);
  switch (program) {
    case KitProgram::kUpdate:
      return dir + "/" + program_dir + "/update";
    case KitProgram::kInstall:
      return dir + "/" + program_dir + "/install";
    case KitProgram::kLxvdict:
      return dir + "/lxvdict";
    case KitProgram::kNone:
      break;
  }
  return "";
}

}  // namespace lxv
