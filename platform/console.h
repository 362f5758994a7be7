// Console: where the programs write their text. The POSIX console is
// standard output; tests capture the bytes in a StringConsole (in the
// test-only library). A line end is "\n"; clearing the screen writes
// ESC [2J ESC [H only on a terminal.
#ifndef LXV_PLATFORM_CONSOLE_H_
#define LXV_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace lxv {

class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Writes text as it is, without a line end.
  virtual void Write(std::string_view text) = 0;
  // Sends what was written on to the screen.
  virtual void Flush() = 0;
  // Sends what was written on within a moment: for a counter rewritten many
  // times a second, so that the screen follows it without a system call for
  // every change. Call it often; what it holds back goes out at a later
  // call or with the next Flush.
  virtual void FlushSoon() { Flush(); }
  virtual bool IsTerminal() const = 0;

  void WriteLine(std::string_view text = {}) {
    Write(text);
    Write("\n");
  }
  void ClearScreen() {
    if (IsTerminal()) Write("\x1b[2J\x1b[H");
  }
};

// "1 word", "2 words": a count and its noun, in the singular for one.
inline std::string CountOf(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Standard output, buffered until Flush.
std::unique_ptr<Console> NewStdoutConsole();

}  // namespace lxv

#endif  // LXV_PLATFORM_CONSOLE_H_
