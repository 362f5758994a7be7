// The console of the real host: standard output.
#include "platform/console.h"

#include <unistd.h>

#include <cerrno>

namespace lxv {
namespace {

class StdoutConsole final : public Console {
 public:
  StdoutConsole() : is_terminal_(::isatty(STDOUT_FILENO) == 1) {}
  ~StdoutConsole() override { Flush(); }

  void Write(std::string_view text) override {
    buffer_.append(text);
    if (buffer_.size() >= 8192) Flush();
  }

  void Flush() override {
    size_t done = 0;
    while (done < buffer_.size()) {
      ssize_t n = ::write(STDOUT_FILENO, buffer_.data() + done,
                          buffer_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // the console is gone; nothing more can be said
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
  }

  bool IsTerminal() const override { return is_terminal_; }

 private:
  bool is_terminal_;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<Console> NewStdoutConsole() {
  return std::make_unique<StdoutConsole>();
}

}  // namespace lxv
