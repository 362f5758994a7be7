// The POSIX keyboard: key mapping of a terminal or a byte stream, the
// terminal's non-canonical mode and its restoration on every way out.
#include "platform/keyboard.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

namespace lxv {
namespace {

// The terminal settings that a signal handler puts back. Filled in while a
// terminal keyboard exists, cleared when it is destroyed.
struct SavedTerminal {
  volatile sig_atomic_t Active = 0;
  int Fd = -1;
  termios Settings{};
};
SavedTerminal saved_terminal;

void RestoreSavedTerminal() {
  if (saved_terminal.Active) {
    ::tcsetattr(saved_terminal.Fd, TCSANOW, &saved_terminal.Settings);
  }
}

// SIGINT is the break key: terminal back, the line ended, exit code 255.
// Only async-signal-safe calls here.
void OnBreakSignal(int) {
  RestoreSavedTerminal();
  ssize_t ignored = ::write(STDOUT_FILENO, "\n", 1);
  (void)ignored;
  ::_exit(255);
}

// Any other terminating signal: terminal back, then the signal's own
// default action (the handler was installed with SA_RESETHAND).
void OnFatalSignal(int signal_number) {
  RestoreSavedTerminal();
  ::raise(signal_number);
}

constexpr int kFatalSignals[] = {SIGHUP, SIGTERM, SIGQUIT, SIGABRT, SIGPIPE};
constexpr size_t kFatalSignalCount = sizeof kFatalSignals / sizeof(int);

constexpr uint8_t kCtrlC = 3;
constexpr int kTimedOut = -2;
constexpr int kEndOfInput = -1;

class PosixKeyboard final : public Keyboard {
 public:
  explicit PosixKeyboard(int fd) : fd_(fd) {
    termios settings;
    terminal_ = ::isatty(fd) == 1 && ::tcgetattr(fd, &settings) == 0;

    struct sigaction on_break = {};
    on_break.sa_handler = OnBreakSignal;
    sigemptyset(&on_break.sa_mask);
    ::sigaction(SIGINT, &on_break, &old_break_);
    if (!terminal_) return;

    erase_ = settings.c_cc[VERASE];
    end_of_file_ = settings.c_cc[VEOF];
    saved_terminal.Fd = fd;
    saved_terminal.Settings = settings;
    saved_terminal.Active = 1;
    struct sigaction on_fatal = {};
    on_fatal.sa_handler = OnFatalSignal;
    on_fatal.sa_flags = SA_RESETHAND;
    sigemptyset(&on_fatal.sa_mask);
    for (size_t i = 0; i < kFatalSignalCount; ++i) {
      ::sigaction(kFatalSignals[i], &on_fatal, &old_fatal_[i]);
    }

    termios raw = settings;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
  }

  ~PosixKeyboard() override {
    if (terminal_) {
      RestoreSavedTerminal();
      saved_terminal.Active = 0;
      for (size_t i = 0; i < kFatalSignalCount; ++i) {
        ::sigaction(kFatalSignals[i], &old_fatal_[i], nullptr);
      }
    }
    ::sigaction(SIGINT, &old_break_, nullptr);
  }

  bool ReadKey(uint8_t* key) override {
    for (;;) {
      int byte = NextByte(-1);
      if (byte == kEndOfInput) return false;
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
        } else if (byte == kKeyBackspace || (IsSet(erase_) && byte == erase_)) {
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
      } else if (byte == kKeyBackspace || byte == 127) {
        *key = kKeyBackspace;
      } else {
        *key = static_cast<uint8_t>(byte);
      }
      return true;
    }
  }

  bool KeyWaiting() override {
    for (;;) {
      if (!pending_.empty() || ended_) return true;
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

 private:
  static bool IsSet(uint8_t control_character) {
    return control_character != _POSIX_VDISABLE;
  }

  // The next byte, waiting up to timeout_ms (-1: for ever); kTimedOut, or
  // kEndOfInput at the end of the data or a hang-up.
  int NextByte(int timeout_ms) {
    if (!pending_.empty()) {
      uint8_t byte = pending_.front();
      pending_.pop_front();
      return byte;
    }
    if (ended_) return kEndOfInput;
    for (;;) {
      pollfd p = {fd_, POLLIN, 0};
      int r = ::poll(&p, 1, timeout_ms);
      if (r < 0 && errno == EINTR) continue;
      if (r == 0) return kTimedOut;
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
  struct sigaction old_break_ = {};
  struct sigaction old_fatal_[kFatalSignalCount] = {};
};

}  // namespace

std::unique_ptr<Keyboard> NewPosixKeyboard(int fd) {
  return std::make_unique<PosixKeyboard>(fd);
}

ScriptedKeyboard::ScriptedKeyboard(const std::string& keys, bool is_terminal)
    : is_terminal_(is_terminal) {
  for (char c : keys) bursts_.push_back(std::string(1, c));
}

ScriptedKeyboard::ScriptedKeyboard(std::vector<std::string> bursts,
                                   bool is_terminal)
    : bursts_(std::move(bursts)), is_terminal_(is_terminal) {
  std::erase_if(bursts_, [](const std::string& b) { return b.empty(); });
}

bool ScriptedKeyboard::ReadKey(uint8_t* key) {
  if (UsedUp()) return false;
  if (before_key_) before_key_(keys_read_);
  *key = static_cast<uint8_t>(bursts_[burst_][position_]);
  ++keys_read_;
  if (++position_ == bursts_[burst_].size()) {
    ++burst_;
    position_ = 0;
  }
  return true;
}

bool ScriptedKeyboard::KeyWaiting() { return UsedUp() || position_ > 0; }

}  // namespace lxv
