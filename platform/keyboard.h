// Keyboard: single key presses, read without echo, for the installer's
// dialogue. Keys arrive mapped: Enter is 13, Backspace 8, Esc 27, and a key
// without a character (a cursor or function key) is 0, which every prompt
// ignores; every other byte comes as it is.
//
// The POSIX keyboard reads a file descriptor (standard input in the
// program). On a terminal it switches to non-canonical mode without echo,
// keeping signals, and puts the saved settings back on every way out: when
// it is destroyed, at the break key (Ctrl-C, which ends the program with
// exit code 255), and at a terminating signal. The ScriptedKeyboard hands
// out keys from a script, for tests.
#ifndef LXV_PLATFORM_KEYBOARD_H_
#define LXV_PLATFORM_KEYBOARD_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lxv {

constexpr uint8_t kKeyNoCharacter = 0;
constexpr uint8_t kKeyBackspace = 8;
constexpr uint8_t kKeyEnter = 13;
constexpr uint8_t kKeyEsc = 27;

class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  virtual ~Keyboard() = default;

  // Waits for the next key and stores it in *key. Returns false for the
  // break key and at the end of input; the caller then ends the program
  // with exit code 255.
  virtual bool ReadKey(uint8_t* key) = 0;
  // True when a key can be read at once (a zero-timeout poll). The end of
  // input counts as waiting, so that the next read does not block.
  virtual bool KeyWaiting() = 0;
  // True when the keys come from a terminal, false for a pipe or a file.
  virtual bool IsTerminal() const = 0;
};

// How long a lone ESC on a terminal waits for the rest of an escape
// sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 50;

// The keyboard on descriptor fd (not owned).
//
// On a terminal: CR and LF are Enter; byte 8 and the terminal's erase
// character are Backspace; a lone ESC is Esc, while ESC "[" ... and
// ESC "O" x are keys without a character; the terminal's end-of-file
// character (Ctrl-D) and a hang-up end the input. The terminal's interrupt
// character raises SIGINT, which restores the terminal, ends the line on
// standard output and exits with 255 at once.
//
// On a pipe or a file every byte is one key: CR, LF and "\r\n" are one
// Enter, 8 and 127 are Backspace, ESC is always Esc; the end of the data
// ends the input.
//
// In both modes the byte 3 (Ctrl-C) is the break key. Only one keyboard on
// a terminal may exist at a time, since the signal handlers share the saved
// settings.
std::unique_ptr<Keyboard> NewPosixKeyboard(int fd);

// Keys from a script, for tests. The script is a list of bursts: the keys
// of one burst are waiting together (KeyWaiting is true between them), as
// when several keys were typed ahead on a terminal. Keys are handed out as
// they stand, without mapping. When the script is used up, ReadKey returns
// false, as at the end of input.
class ScriptedKeyboard final : public Keyboard {
 public:
  // One burst per key.
  explicit ScriptedKeyboard(const std::string& keys, bool is_terminal = false);
  ScriptedKeyboard(std::vector<std::string> bursts, bool is_terminal);

  // Called before each key is handed out, with the number of keys handed
  // out so far; a test swaps disks or changes files here.
  void SetBeforeKey(std::function<void(size_t)> hook) {
    before_key_ = std::move(hook);
  }

  bool ReadKey(uint8_t* key) override;
  bool KeyWaiting() override;
  bool IsTerminal() const override { return is_terminal_; }

  size_t KeysRead() const { return keys_read_; }
  // True when every key of the script was handed out.
  bool UsedUp() const { return burst_ >= bursts_.size(); }

 private:
  std::vector<std::string> bursts_;
  bool is_terminal_;
  size_t burst_ = 0;     // current burst
  size_t position_ = 0;  // next key in it
  size_t keys_read_ = 0;
  std::function<void(size_t)> before_key_;
};

}  // namespace lxv

#endif  // LXV_PLATFORM_KEYBOARD_H_
