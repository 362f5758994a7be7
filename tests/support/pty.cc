// Interactive program runs on a pseudo-terminal or on pipes.
#include "tests/support/pty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/program.h"

namespace lxv::testing {
namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(0, left.count()));
}

}  // namespace

Session::Session(const std::string& program,
                 const std::vector<std::string>& args,
                 const SessionOptions& options)
    : terminal_(options.Terminal) {
  ExecVectors exec(program, args, options.Env, options.UnsetEnv);

  std::string slave_name;
  int child_in = -1, child_out = -1;
  if (terminal_) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    slave_name = ::ptsname(master);
    slave_fd_ = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_fd_ < 0) throw std::runtime_error("cannot open " + slave_name);
    winsize size = {};
    size.ws_row = 25;
    size.ws_col = 80;
    ::ioctl(master, TIOCSWINSZ, &size);
    if (options.AdjustTerminal) {
      termios settings;
      ::tcgetattr(slave_fd_, &settings);
      options.AdjustTerminal(&settings);
      ::tcsetattr(slave_fd_, TCSANOW, &settings);
    }
    ::tcgetattr(slave_fd_, &initial_settings_);
    input_fd_ = output_fd_ = master;
  } else {
    // Closed on exec, so that a program started later (another session's)
    // does not hold this one's input open.
    int in_pipe[2], out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    child_in = in_pipe[0];
    input_fd_ = in_pipe[1];
    output_fd_ = out_pipe[0];
    child_out = out_pipe[1];
  }
  ::signal(SIGPIPE, SIG_IGN);

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child starts with default signal handling, like from a shell.
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGINT, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (terminal_) {
      ::setsid();
      int tty = ::open(slave_name.c_str(), O_RDWR);
      if (tty < 0) ::_exit(125);
      ::ioctl(tty, TIOCSCTTY, 0);
      ::dup2(tty, 0);
      ::dup2(tty, 1);
      ::dup2(tty, 2);
      if (tty > 2) ::close(tty);
      ::close(slave_fd_);
      ::close(input_fd_);
    } else {
      ::dup2(child_in, 0);
      ::dup2(child_out, 1);
      ::dup2(child_out, 2);
      for (int fd : {child_in, child_out, input_fd_, output_fd_}) ::close(fd);
    }
    if (!options.WorkingDirectory.empty() &&
        ::chdir(options.WorkingDirectory.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(program.c_str(), exec.Argv(), exec.Envp());
    ::_exit(127);
  }
  if (!terminal_) {
    ::close(child_in);
    ::close(child_out);
  }
  ::fcntl(output_fd_, F_SETFL, ::fcntl(output_fd_, F_GETFL) | O_NONBLOCK);
}

Session::~Session() {
  if (pid_ > 0 && !exited_) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (input_fd_ >= 0 && input_fd_ != output_fd_) ::close(input_fd_);
  if (output_fd_ >= 0) ::close(output_fd_);
  if (slave_fd_ >= 0) ::close(slave_fd_);
}

void Session::Pump(int timeout_ms) {
  pollfd p = {output_fd_, POLLIN, 0};
  if (::poll(&p, 1, timeout_ms) <= 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // nothing more now, the end, or an error
  }
}

bool Session::Reap(bool block) {
  if (exited_) return true;
  int status = 0;
  pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (r != pid_) return false;
  exited_ = true;
  if (WIFEXITED(status)) {
    exit_code_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    exit_code_ = 128 + WTERMSIG(status);
  }
  return true;
}

std::string Session::ScreenText() const {
  std::string text;
  for (size_t i = 0; i < output_.size(); ++i) {
    if (output_[i] == '\r' && i + 1 < output_.size() &&
        output_[i + 1] == '\n') {
      continue;
    }
    text.push_back(output_[i]);
  }
  return text;
}

bool Session::WaitFor(const std::string& text, int timeout_ms) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    std::string screen = ScreenText();
    size_t at = screen.find(text, cursor_);
    if (at != std::string::npos) {
      cursor_ = at + text.size();
      return true;
    }
    if (exited_ || MillisecondsLeft(deadline) == 0) {
      return false;
    }
    if (Reap(false)) {
      Pump(0);
      continue;  // one last look at what it wrote before it ended
    }
    Pump(std::min(50, MillisecondsLeft(deadline)));
  }
}

void Session::Send(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(input_fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void Session::CloseInput() {
  if (!terminal_ && input_fd_ >= 0) {
    ::close(input_fd_);
    input_fd_ = -1;
  }
}

int Session::Wait(int timeout_ms) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!Reap(false)) {
    if (MillisecondsLeft(deadline) == 0) {
      ::kill(pid_, SIGKILL);
      Reap(true);
      Pump(0);
      return -1;
    }
    Pump(std::min(20, MillisecondsLeft(deadline)));
  }
  Pump(0);
  return exit_code_;
}

void Session::Signal(int signal_number) {
  if (pid_ > 0 && !exited_) ::kill(pid_, signal_number);
}

bool Session::WaitStopped(int timeout_ms) {
  Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!exited_) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG | WUNTRACED);
    if (r == pid_ && WIFSTOPPED(status)) return true;
    if (r == pid_) {
      exited_ = true;
      exit_code_ =
          WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return false;
    }
    if (MillisecondsLeft(deadline) == 0) return false;
    Pump(std::min(20, MillisecondsLeft(deadline)));
  }
  return false;
}

bool Session::TerminalSettings(termios* settings) const {
  return slave_fd_ >= 0 && ::tcgetattr(slave_fd_, settings) == 0;
}

}  // namespace lxv::testing
