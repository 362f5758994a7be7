// Keyboard: single key presses, read without echo, for the installer's
// dialogue. Keys arrive mapped: Enter is 13, Backspace 8, Esc 27, and a key
// without a character (a cursor or function key) is 0, which every prompt
// ignores; every other byte comes as it is.
//
// The keyboard is also where a break comes from: the break key, the end of
// input, and the signals that ask the program to stop. A break never ends
// the program behind the caller's back; ReadKey returns false and
// BreakRequested tells the copier between two blocks, so that the caller
// can undo its work, say what was not done and end with exit code 255.
//
// The POSIX keyboard reads a file descriptor (standard input in the
// program). On a terminal it switches to non-canonical mode without echo,
// keeping signals, and puts the saved settings back on every way out: when
// it is destroyed, at a terminating signal, and while the program is
// stopped (Ctrl-Z); on SIGCONT the program's mode is set again. Test
// doubles live in the test-only library (ScriptedKeyboard).
#ifndef LXV_PLATFORM_KEYBOARD_H_
#define LXV_PLATFORM_KEYBOARD_H_

#include <cstdint>
#include <memory>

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
  // break key, a break signal and at the end of input; the caller then
  // ends the program with exit code 255.
  virtual bool ReadKey(uint8_t* key) = 0;
  // True when a key can be read at once (a zero-timeout poll). The end of
  // input counts as waiting, so that the next read does not block.
  virtual bool KeyWaiting() = 0;
  // True when the keys come from a terminal, false for a pipe or a file.
  virtual bool IsTerminal() const = 0;
  // True once a break signal came (see NewPosixKeyboard). Cheap enough to
  // ask between two blocks of a copy.
  virtual bool BreakRequested() = 0;
  // From now on the signals that ask the program to end (SIGTERM, SIGHUP,
  // SIGPIPE) are break requests as well, instead of ending it at once: for
  // work that must be undone when it is cut short.
  virtual void CatchStopSignals() = 0;
};

// How long a lone ESC on a terminal waits for the rest of an escape
// sequence before it counts as the Esc key.
constexpr int kEscapeWaitMs = 50;

// The keyboard on descriptor fd (not owned).
//
// On a terminal: CR and LF are Enter; bytes 8 and 127 and the terminal's
// erase character are Backspace; a lone ESC is Esc, while ESC "[" ... and
// ESC "O" x are keys without a character; the terminal's end-of-file
// character (Ctrl-D) and a hang-up end the input.
//
// On a pipe or a file every byte is one key: CR, LF and "\r\n" are one
// Enter, 8 and 127 are Backspace, ESC is always Esc; the end of the data
// ends the input.
//
// In both modes the byte 3 (Ctrl-C) is the break key, and SIGINT (the
// terminal's interrupt character) is a break request at any time: a key
// read in progress returns false at once. Other terminating signals put
// the terminal back and then take their default action, until
// CatchStopSignals. Only one POSIX keyboard may exist at a time, since the
// signal handlers share its state.
std::unique_ptr<Keyboard> NewPosixKeyboard(int fd);

}  // namespace lxv

#endif  // LXV_PLATFORM_KEYBOARD_H_
