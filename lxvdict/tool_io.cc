// The program's standard streams on file descriptors.
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "lxvdict/lxvdict.h"

namespace lxv {
namespace {

constexpr size_t kOutputBuffer = 64 * 1024;

class FdInput final : public TextInput {
 public:
  FdInput(int fd, const volatile std::sig_atomic_t* stop)
      : fd_(fd), stop_(stop) {}
  Status Read(char* buffer, size_t n, size_t* got) override {
    for (;;) {
      ssize_t r = ::read(fd_, buffer, n);
      if (r < 0 && errno == EINTR) {
        if (stop_ != nullptr && *stop_) {
          *got = 0;
          return Status::OK();
        }
        continue;
      }
      if (r < 0) {
        *got = 0;
        return PosixError("standard input", errno);
      }
      *got = static_cast<size_t>(r);
      return Status::OK();
    }
  }
  bool WaitForInput(int timeout_ms) override {
    struct pollfd p = {fd_, POLLIN, 0};
    int r;
    do {
      r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    return r != 0;
  }

 private:
  int fd_;
  const volatile std::sig_atomic_t* stop_;
};

}  // namespace

std::unique_ptr<TextInput> NewFdInput(int fd,
                                      const volatile std::sig_atomic_t* stop) {
  return std::make_unique<FdInput>(fd, stop);
}

void FdConsole::Write(std::string_view text) {
  buffer_.append(text);
  if (buffer_.size() >= kOutputBuffer) Flush();
}

void FdConsole::Flush() {
  size_t done = 0;
  while (status_.ok() && done < buffer_.size()) {
    ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      status_ = PosixError("write", errno);
    } else {
      done += static_cast<size_t>(n);
    }
  }
  buffer_.clear();
}

bool FdConsole::IsTerminal() const { return ::isatty(fd_) == 1; }

}  // namespace lxv
