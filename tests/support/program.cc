// Running the kit's programs for the tests.
#include "tests/support/program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

extern char** environ;

namespace lxv::testing {

std::vector<std::string> ChildEnvironment(
    const std::map<std::string, std::string>& set,
    const std::vector<std::string>& unset) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string key = entry.substr(0, entry.find('='));
    if (set.count(key) ||
        std::find(unset.begin(), unset.end(), key) != unset.end()) {
      continue;
    }
    env.push_back(entry);
  }
  for (const auto& [key, value] : set) env.push_back(key + "=" + value);
  return env;
}

ExecVectors::ExecVectors(const std::string& program,
                         const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& set_env,
                         const std::vector<std::string>& unset_env)
    : env_strings_(ChildEnvironment(set_env, unset_env)) {
  arg_strings_.push_back(program);
  arg_strings_.insert(arg_strings_.end(), args.begin(), args.end());
  for (std::string& s : arg_strings_) argv_.push_back(s.data());
  argv_.push_back(nullptr);
  for (std::string& s : env_strings_) envp_.push_back(s.data());
  envp_.push_back(nullptr);
}

std::string ProgramPath(const std::string& name) {
  const char* dir = std::getenv("LXV_BIN_DIR");
  return std::string(dir ? dir : ".") + "/" + name;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

ProgramResult RunProgram(const std::string& program,
                         const std::vector<std::string>& args,
                         const ProgramOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  ExecVectors exec(program, args, options.Env, options.UnsetEnv);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]}) {
      close(fd);
    }
    // The program is opened before the ids are dropped, so that it starts
    // even where the other user may not reach it through its path.
    const int binary = open(program.c_str(), O_RDONLY | O_CLOEXEC);
    if (binary < 0) _exit(127);
    if (!options.WorkingDirectory.empty() &&
        chdir(options.WorkingDirectory.c_str()) != 0) {
      _exit(126);
    }
    if (options.Gid >= 0 &&
        (setgroups(0, nullptr) != 0 || setgid(options.Gid) != 0)) {
      _exit(125);
    }
    if (options.Uid >= 0 && setuid(options.Uid) != 0) _exit(125);
    if (options.FileSizeLimit >= 0) {
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit{static_cast<rlim_t>(options.FileSizeLimit),
                   static_cast<rlim_t>(options.FileSizeLimit)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    // Only standard input, output and error go to the program, whatever
    // the test's runner left open, so that a limit of open files means the
    // same in every run.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    for (auto [resource, value] :
         {std::pair{RLIMIT_AS, options.AddressSpaceLimit},
          std::pair{RLIMIT_NOFILE, options.OpenFilesLimit}}) {
      if (value < 0) continue;
      rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(125);
    }
    fexecve(binary, exec.Argv(), exec.Envp());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  signal(SIGPIPE, SIG_IGN);

  ProgramResult result;
  size_t written = 0;
  if (options.Input.empty()) {
    close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  bool out_open = true, err_open = true;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_index = -1, err_index = -1, in_index = -1;
    if (out_open) {
      fds[n] = {out_pipe[0], POLLIN, 0};
      out_index = n++;
    }
    if (err_open) {
      fds[n] = {err_pipe[0], POLLIN, 0};
      err_index = n++;
    }
    if (in_pipe[1] >= 0) {
      fds[n] = {in_pipe[1], POLLOUT, 0};
      in_index = n++;
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char buffer[65536];
    auto drain = [&](int index, int fd, std::string* sink, bool* open) {
      if (index < 0 || fds[index].revents == 0) return;
      ssize_t r = read(fd, buffer, sizeof buffer);
      if (r > 0) {
        sink->append(buffer, static_cast<size_t>(r));
      } else {
        *open = false;
      }
    };
    drain(out_index, out_pipe[0], &result.Output, &out_open);
    drain(err_index, err_pipe[0], &result.Errors, &err_open);
    if (in_index >= 0 && fds[in_index].revents != 0) {
      ssize_t w = write(in_pipe[1], options.Input.data() + written,
                        options.Input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w <= 0 || written == options.Input.size()) {
        close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
  }
  if (in_pipe[1] >= 0) close(in_pipe[1]);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.ExitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.ExitCode = 128 + WTERMSIG(status);
  }
  return result;
}

bool CanRunAs(const std::string& program, int uid, int gid) {
  if (geteuid() != 0) return false;
  ProgramOptions options;
  options.Uid = uid;
  options.Gid = gid;
  options.WorkingDirectory = "/";
  // 125 to 127: the ids could not be taken or the program not started.
  const int code = RunProgram(program, {"--help"}, options).ExitCode;
  return code >= 0 && code < 125;
}

std::string ThisProcessAsHolder() {
  if (access("/proc/locks", R_OK) != 0) return "another program";
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name + " (process " + std::to_string(getpid()) + ")";
}

}  // namespace lxv::testing
