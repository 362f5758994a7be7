// Running a program of the kit the way a user does (arguments, keys on
// standard input, environment, current directory, user and group, a file
// size limit), with its output and exit code.
#ifndef LXV_TESTS_SUPPORT_PROGRAM_H_
#define LXV_TESTS_SUPPORT_PROGRAM_H_

#include <map>
#include <string>
#include <vector>

namespace lxv::testing {

struct ProgramResult {
  int ExitCode = -1;   // exit status, or 128 + signal number
  std::string Output;  // standard output
  std::string Errors;  // standard error
};

struct ProgramOptions {
  std::string Input;                       // bytes on standard input
  std::string WorkingDirectory;            // empty: the test's own
  std::map<std::string, std::string> Env;  // added to (or replacing) environ
  std::vector<std::string> UnsetEnv;       // removed from the environment
  // When not -1 (the test runs as root): the child's group and user ids,
  // with no supplementary groups.
  int Gid = -1;
  int Uid = -1;
  // When not -1: the largest file the child may write, in bytes (a write
  // beyond it fails as on a full disk, EFBIG; SIGXFSZ is ignored).
  long FileSizeLimit = -1;
  // When not -1: the most address space (bytes, RLIMIT_AS) and the most
  // open files (RLIMIT_NOFILE) the child may have.
  long AddressSpaceLimit = -1;
  long OpenFilesLimit = -1;
};

// This process's environment with the entries of set added (or replacing
// their namesakes) and those named in unset removed, as "KEY=value" strings.
std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::string>& set,
    const std::vector<std::string>& unset);

// The argv and envp arrays that execve takes, owning their strings.
class ExecVectors {
 public:
  ExecVectors(const std::string& program, const std::vector<std::string>& args,
              const std::map<std::string, std::string>& set_env,
              const std::vector<std::string>& unset_env);
  ExecVectors(const ExecVectors&) = delete;
  ExecVectors& operator=(const ExecVectors&) = delete;

  char** Argv() { return argv_.data(); }
  char** Envp() { return envp_.data(); }

 private:
  std::vector<std::string> arg_strings_, env_strings_;
  std::vector<char*> argv_, envp_;
};

// The path of a program of the kit: $LXV_BIN_DIR/name.
std::string ProgramPath(const std::string& name);

// The path of a program on the PATH (a peer the tests run, such as
// hunspell), or "" when there is none.
std::string FindProgram(const std::string& name);

// Runs program with args and waits for it.
ProgramResult RunProgram(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProgramOptions& options = {});

// Whether program starts when run as uid:gid (only root can tell; false
// for every other runner), so that a test run as another user is skipped
// where that user cannot reach the program.
bool CanRunAs(const std::string& program, int uid, int gid);

// How the programs name this process in a message when it holds a lock
// they wait for: its name and number, as the host's list of locks and
// /proc tell them ("lxvdict_test (process 4242)"), or "another program"
// where the host keeps no such list.
std::string ThisProcessAsHolder();

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_PROGRAM_H_
