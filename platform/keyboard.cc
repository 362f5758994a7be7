// The POSIX keyboard: key mapping of a terminal or a byte stream, the
// terminal's non-canonical mode and its restoration on every way out, and
// the signals that ask for a break.
#include "platform/keyboard.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace lxv {
namespace {

// What the signal handlers share with the keyboard. Set up while a POSIX
// keyboard exists; a new keyboard starts afresh.
struct SignalState {
  volatile sig_atomic_t BreakRequested = 0;
  volatile sig_atomic_t TerminalActive = 0;
  int Fd = -1;
  termios Saved{};    // the terminal as it was
  termios Program{};  // the terminal as the program wants it
  int WakeFd = -1;    // a byte here wakes a key read waiting in poll
};
SignalState signal_state;

void RestoreSavedTerminal() {
  if (signal_state.TerminalActive) {
    ::tcsetattr(signal_state.Fd, TCSANOW, &signal_state.Saved);
  }
}

// The program's mode again, unless the program now runs in the background
// (then a later SIGCONT, when it is brought back, does it).
void EnterProgramMode() {
  if (signal_state.TerminalActive &&
      ::tcgetpgrp(signal_state.Fd) == ::getpgrp()) {
    ::tcsetattr(signal_state.Fd, TCSANOW, &signal_state.Program);
  }
}

// The handlers make only async-signal-safe calls and keep errno.

// SIGINT, and after CatchStopSignals SIGTERM, SIGHUP and SIGPIPE: noted,
// and a key read waiting is woken.
void OnBreakSignal(int) {
  int saved_errno = errno;
  signal_state.BreakRequested = 1;
  if (signal_state.WakeFd >= 0) {
    ssize_t ignored = ::write(signal_state.WakeFd, "!", 1);
    (void)ignored;
  }
  errno = saved_errno;
}

// Any other terminating signal: terminal back, then the signal's own
// default action (the handler was installed with SA_RESETHAND).
void OnFatalSignal(int signal_number) {
  RestoreSavedTerminal();
  ::raise(signal_number);
}

// Ctrl-Z: the terminal as it was while the program is stopped. SIGSTOP
// stops the program even where the terminal's own stop signal would be
// dropped (a process group without a job-control shell above it).
void OnStopSignal(int) {
  int saved_errno = errno;
  RestoreSavedTerminal();
  ::kill(::getpid(), SIGSTOP);
  EnterProgramMode();  // continued
  errno = saved_errno;
}

void OnContinueSignal(int) {
  int saved_errno = errno;
  EnterProgramMode();
  errno = saved_errno;
}

constexpr int kFatalSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGABRT, SIGPIPE};
constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGPIPE};
// Every signal whose handler a keyboard may change.
constexpr int kHandledSignals[] = {SIGINT,  SIGHUP,  SIGTERM, SIGQUIT,
                                   SIGABRT, SIGPIPE, SIGTSTP, SIGCONT};
constexpr size_t kHandledSignalCount = sizeof kHandledSignals / sizeof(int);

void Handle(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
}

constexpr uint8_t kCtrlC = 3;
constexpr uint8_t kDelete = 127;
constexpr int kTimedOut = -2;
constexpr int kEndOfInput = -1;
constexpr int kBreak = -3;

class PosixKeyboard final : public Keyboard {
 public:
  explicit PosixKeyboard(int fd) : fd_(fd) {
    for (size_t i = 0; i < kHandledSignalCount; ++i) {
      ::sigaction(kHandledSignals[i], nullptr, &old_actions_[i]);
    }
    signal_state.BreakRequested = 0;
    if (::pipe(wake_) == 0) {
      for (int end : wake_) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
      }
      signal_state.WakeFd = wake_[1];
    } else {
      wake_[0] = wake_[1] = -1;
    }

    termios settings;
    terminal_ = ::isatty(fd) == 1 && ::tcgetattr(fd, &settings) == 0;
    Handle(SIGINT, OnBreakSignal, 0);
    if (!terminal_) return;

    erase_ = settings.c_cc[VERASE];
    end_of_file_ = settings.c_cc[VEOF];
    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    signal_state.Fd = fd;
    signal_state.Saved = settings;
    signal_state.Program = raw;
    signal_state.TerminalActive = 1;
    for (int signal_number : kFatalSignals) {
      Handle(signal_number, OnFatalSignal, SA_RESETHAND);
    }
    Handle(SIGTSTP, OnStopSignal, 0);
    Handle(SIGCONT, OnContinueSignal, 0);
    ::tcsetattr(fd, TCSANOW, &raw);
  }

  ~PosixKeyboard() override {
    if (terminal_) {
      RestoreSavedTerminal();
      signal_state.TerminalActive = 0;
    }
    for (size_t i = 0; i < kHandledSignalCount; ++i) {
      ::sigaction(kHandledSignals[i], &old_actions_[i], nullptr);
    }
    signal_state.WakeFd = -1;
    for (int end : wake_) {
      if (end >= 0) ::close(end);
    }
  }

  bool ReadKey(uint8_t* key) override {
    for (;;) {
      int byte = NextByte(-1);
      if (byte == kEndOfInput || byte == kBreak) return false;
      if (byte == kCtrlC) {  // the break key ends the input for good
        ended_ = true;
        pending_.clear();
        return false;
      }
      if (terminal_) {
        if (IsSet(end_of_file_) && byte == end_of_file_) {
          ended_ = true;
          return false;
        }
        if (byte == kKeyEsc) {
          *key = DecodeEscape();
        } else if (byte == '\r' || byte == '\n') {
          *key = kKeyEnter;
        } else if (byte == kKeyBackspace || byte == kDelete ||
                   (IsSet(erase_) && byte == erase_)) {
          *key = kKeyBackspace;
        } else {
          *key = static_cast<uint8_t>(byte);
        }
        return true;
      }
      // A byte stream: "\r\n" is one Enter.
      if (byte == '\n' && after_cr_) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = byte == '\r';
      if (byte == '\r' || byte == '\n') {
        *key = kKeyEnter;
      } else if (byte == kKeyBackspace || byte == kDelete) {
        *key = kKeyBackspace;
      } else {
        *key = static_cast<uint8_t>(byte);
      }
      return true;
    }
  }

  bool KeyWaiting() override {
    for (;;) {
      if (!pending_.empty() || ended_ || BreakRequested()) return true;
      pollfd p = {fd_, POLLIN, 0};
      int r = ::poll(&p, 1, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      if (terminal_ || !after_cr_) return true;
      // The LF of a "\r\n" is no key of its own.
      int byte = NextByte(0);
      if (byte == '\n') {
        after_cr_ = false;
        continue;
      }
      if (byte >= 0) pending_.push_front(static_cast<uint8_t>(byte));
      return byte != kTimedOut;
    }
  }

  bool IsTerminal() const override { return terminal_; }

  bool BreakRequested() override { return signal_state.BreakRequested != 0; }

  void CatchStopSignals() override {
    for (int signal_number : kStopSignals) {
      Handle(signal_number, OnBreakSignal, 0);
    }
  }

 private:
  static bool IsSet(uint8_t control_character) {
    return control_character != _POSIX_VDISABLE;
  }

  // The next byte, waiting up to timeout_ms (-1: for ever); kTimedOut,
  // kBreak for a break signal, or kEndOfInput at the end of the data or a
  // hang-up.
  int NextByte(int timeout_ms) {
    if (!pending_.empty()) {
      uint8_t byte = pending_.front();
      pending_.pop_front();
      return byte;
    }
    if (ended_) return kEndOfInput;
    for (;;) {
      if (BreakRequested()) return kBreak;
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      int r = ::poll(p, wake_[0] >= 0 ? 2 : 1, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (BreakRequested()) return kBreak;
      if (r == 0) return kTimedOut;
      if (r > 0 && p[0].revents == 0) {  // a stray wake-up byte
        uint8_t stray[16];
        while (::read(wake_[0], stray, sizeof stray) > 0) {
        }
        continue;
      }
      uint8_t byte;
      ssize_t n = r < 0 ? -1 : ::read(fd_, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ended_ = true;
      return kEndOfInput;
    }
  }

  // After an ESC on a terminal: a lone ESC is Esc; a cursor or function
  // key's sequence is read to its end and is a key without a character.
  uint8_t DecodeEscape() {
    int next = NextByte(kEscapeWaitMs);
    if (next == '[') {
      int byte = NextByte(kEscapeWaitMs);
      if (byte == '[') {  // the Linux console's F1 to F5: ESC [ [ x
        NextByte(kEscapeWaitMs);
        return kKeyNoCharacter;
      }
      // Parameter and intermediate bytes up to the final byte 0x40-0x7E.
      while (byte >= 0 && (byte < 0x40 || byte > 0x7E)) {
        byte = NextByte(kEscapeWaitMs);
      }
      return kKeyNoCharacter;
    }
    if (next == 'O') {
      NextByte(kEscapeWaitMs);
      return kKeyNoCharacter;
    }
    if (next >= 0) pending_.push_front(static_cast<uint8_t>(next));
    return kKeyEsc;
  }

  int fd_;
  bool terminal_ = false;
  uint8_t erase_ = _POSIX_VDISABLE;
  uint8_t end_of_file_ = _POSIX_VDISABLE;
  std::deque<uint8_t> pending_;
  bool ended_ = false;
  bool after_cr_ = false;
  int wake_[2] = {-1, -1};
  struct sigaction old_actions_[kHandledSignalCount] = {};
};

}  // namespace

std::unique_ptr<Keyboard> NewPosixKeyboard(int fd) {
  return std::make_unique<PosixKeyboard>(fd);
}

}  // namespace lxv
