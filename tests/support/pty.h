// Interactive program runs: a program of the kit started the way a user
// sits at it, on a pseudo-terminal (standard input, output and error on the
// terminal, which is the program's controlling terminal, so that Ctrl-C
// raises SIGINT) or on pipes. The test waits for text to appear, sends keys
// in between (and may change files, such as swapping a floppy), and
// collects the exit code. Every wait is bounded.
#ifndef LXV_TESTS_SUPPORT_PTY_H_
#define LXV_TESTS_SUPPORT_PTY_H_

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace lxv::testing {

struct SessionOptions {
  bool Terminal = true;                    // a pseudo-terminal, else pipes
  std::string WorkingDirectory;            // empty: the test's own
  std::map<std::string, std::string> Env;  // added to (or replacing) environ
  std::vector<std::string> UnsetEnv;       // removed from the environment
  // Terminal only: changes the terminal's settings before the program
  // starts (as `stty` would).
  std::function<void(termios*)> AdjustTerminal;
};

class Session {
 public:
  static constexpr int kTimeoutMs = 20000;

  // Starts program with args; Started() tells whether that worked.
  Session(const std::string& program, const std::vector<std::string>& args,
          const SessionOptions& options);
  ~Session();  // kills the program if it still runs
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  bool Started() const { return pid_ > 0; }

  // Waits until text appears in the screen text after the end of the last
  // match, and moves past it. False when the program ends without it or
  // the wait times out.
  bool WaitFor(const std::string& text, int timeout_ms = kTimeoutMs);
  // Sends bytes as typed keys.
  void Send(const std::string& bytes);
  // Pipes only: the end of input.
  void CloseInput();
  // Waits for the program to end: its exit code, 128 + a signal number, or
  // -1 when it did not end in time (it is then killed).
  int Wait(int timeout_ms = kTimeoutMs);

  // Everything the program wrote, as it came.
  const std::string& RawOutput() const { return output_; }
  // The same with the terminal's "\r\n" line ends turned into "\n".
  std::string ScreenText() const;
  // Terminal only: the terminal's settings as they are now, and as they
  // were before the program started.
  bool TerminalSettings(termios* settings) const;
  const termios& InitialSettings() const { return initial_settings_; }
  // Sends a signal to the program.
  void Signal(int signal_number);
  // Waits until the program is stopped (as by Ctrl-Z); false when it ends
  // or the wait times out.
  bool WaitStopped(int timeout_ms = kTimeoutMs);

 private:
  // Reads what has arrived, waiting up to timeout_ms for the first bytes.
  void Pump(int timeout_ms);
  bool Reap(bool block);

  bool terminal_;
  pid_t pid_ = -1;
  int input_fd_ = -1;   // keys go here (the master, or the stdin pipe)
  int output_fd_ = -1;  // the program's output comes from here
  int slave_fd_ = -1;   // kept open so the terminal outlives the program
  bool exited_ = false;
  int exit_code_ = -1;
  termios initial_settings_{};
  std::string output_;
  size_t cursor_ = 0;  // in ScreenText(): where the next WaitFor looks
};

}  // namespace lxv::testing

#endif  // LXV_TESTS_SUPPORT_PTY_H_
