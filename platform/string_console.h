// StringConsole: a Console that keeps everything written, for tests.
#ifndef LXV_PLATFORM_STRING_CONSOLE_H_
#define LXV_PLATFORM_STRING_CONSOLE_H_

#include <string>
#include <string_view>

#include "platform/console.h"

namespace lxv {

class StringConsole final : public Console {
 public:
  explicit StringConsole(bool is_terminal = false)
      : is_terminal_(is_terminal) {}
  void Write(std::string_view text) override;
  void Flush() override { ++flushes_; }
  bool IsTerminal() const override { return is_terminal_; }

  const std::string& Text() const { return text_; }
  int Flushes() const { return flushes_; }
  void Clear() { text_.clear(); }

 private:
  bool is_terminal_;
  std::string text_;
  int flushes_ = 0;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_STRING_CONSOLE_H_
