// The console of the real host: standard output.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace lxv {
namespace {

class StdoutConsole final : public Console {
 public:
  StdoutConsole() : is_terminal_(::isatty(STDOUT_FILENO) == 1) {}
  ~StdoutConsole() override { Flush(); }

  void Write(std::string_view text) override {
    if (gone_) return;
    buffer_.append(text);
    if (buffer_.size() >= 8192) Flush();
  }

  void FlushSoon() override {
    // The clock is read on every 256th call only: calls come millions of
    // times a second while a counter runs, and a clock read may cost a
    // system call.
    if (++calls_ % 256 != 0) return;
    auto now = std::chrono::steady_clock::now();
    if (now - last_flush_ >= kFlushInterval) Flush();
  }

  void Flush() override {
    last_flush_ = std::chrono::steady_clock::now();
    size_t done = 0;
    while (!gone_ && done < buffer_.size()) {
      ssize_t n =
          ::write(STDOUT_FILENO, buffer_.data() + done, buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // The console is gone (a closed pipe, with SIGPIPE ignored): nothing
      // more can be said, so nothing more is tried.
      if (n <= 0) gone_ = true;
      if (n > 0) done += static_cast<size_t>(n);
    }
    buffer_.clear();
  }

  bool IsTerminal() const override { return is_terminal_; }

 private:
  static constexpr std::chrono::milliseconds kFlushInterval{20};

  bool is_terminal_;
  bool gone_ = false;
  std::string buffer_;
  std::chrono::steady_clock::time_point last_flush_{};
  unsigned calls_ = 0;
};

}  // namespace

std::unique_ptr<Console> NewStdoutConsole() {
  return std::make_unique<StdoutConsole>();
}

}  // namespace lxv
