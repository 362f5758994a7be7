// The keyboards of the platform, which the installer reads: the key mapping
// of a byte stream and of a terminal, the terminal's settings while a
// keyboard exists and after, and the scripted keyboard of the tests.
#include "platform/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/scripted_keyboard.h"
#include "tests/support/files.h"

namespace lxv {
namespace {

using testing::Escape;

// Every key until the first false, as a byte string.
std::string KeysOf(Keyboard* keyboard) {
  std::string keys;
  uint8_t key;
  while (keyboard->ReadKey(&key)) keys.push_back(static_cast<char>(key));
  return keys;
}

void WriteAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
}

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    CloseWriter();
    ::close(fds_[0]);
  }
  int reader() const { return fds_[0]; }
  int writer() const { return fds_[1]; }
  void CloseWriter() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(StreamKeyboardTest, MapsEachByteToOneKey) {
  struct Case {
    std::string bytes;
    std::string keys;  // up to the end of input or the break key
  };
  const std::vector<Case> cases = {
      {"hF", "hF"},
      {"a\r\nb", "a\rb"},      // "\r\n" is one Enter
      {"\r\r\n\n", "\r\r\r"},  // CR, CRLF, LF
      {"\n\r", "\r\r"},
      {std::string("\x08\x7f", 2), "\x08\x08"},  // both are Backspace
      {"\x1b[A", "\x1b[A"},                      // no escape sequences
      {std::string("\0\xe4\x80", 3), std::string("\0\xe4\x80", 3)},
      {"ab\x03z", "ab"},  // Ctrl-C is the break key
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.bytes));
    Pipe pipe;
    WriteAll(pipe.writer(), c.bytes);
    pipe.CloseWriter();
    std::unique_ptr<Keyboard> keyboard = NewPosixKeyboard(pipe.reader());
    EXPECT_FALSE(keyboard->IsTerminal());
    EXPECT_EQ(Escape(KeysOf(keyboard.get())), Escape(c.keys));
    uint8_t key;
    EXPECT_FALSE(keyboard->ReadKey(&key));  // and it stays ended
  }
}

TEST(StreamKeyboardTest, KeyWaitingIsAZeroTimeoutPoll) {
  Pipe pipe;
  std::unique_ptr<Keyboard> keyboard = NewPosixKeyboard(pipe.reader());
  EXPECT_FALSE(keyboard->KeyWaiting());
  WriteAll(pipe.writer(), "\r\n");
  uint8_t key = 0;
  ASSERT_TRUE(keyboard->ReadKey(&key));
  EXPECT_EQ(key, kKeyEnter);
  // The LF of "\r\n" is no key of its own: nothing is waiting.
  EXPECT_FALSE(keyboard->KeyWaiting());
  WriteAll(pipe.writer(), "x");
  EXPECT_TRUE(keyboard->KeyWaiting());
  ASSERT_TRUE(keyboard->ReadKey(&key));
  EXPECT_EQ(key, 'x');
  // The end of input is waiting too, so that a read never hangs.
  pipe.CloseWriter();
  EXPECT_TRUE(keyboard->KeyWaiting());
  EXPECT_FALSE(keyboard->ReadKey(&key));
}

// A pseudo-terminal opened in the test process; the keyboard reads the
// slave side, the test types on the master side.
class TerminalKeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
  }
  void TearDown() override {
    ::close(slave_);
    ::close(master_);
  }

  termios Settings() {
    termios t;
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }

  int master_ = -1;
  int slave_ = -1;
  termios original_{};
};

TEST_F(TerminalKeyboardTest, NoEchoWhileItExistsAndRestoredAfter) {
  ASSERT_TRUE(original_.c_lflag & ICANON);
  ASSERT_TRUE(original_.c_lflag & ECHO);
  {
    std::unique_ptr<Keyboard> keyboard = NewPosixKeyboard(slave_);
    EXPECT_TRUE(keyboard->IsTerminal());
    termios now = Settings();
    EXPECT_FALSE(now.c_lflag & ICANON);
    EXPECT_FALSE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ISIG);  // Ctrl-C still raises SIGINT
    WriteAll(master_, "q");
    uint8_t key;
    ASSERT_TRUE(keyboard->ReadKey(&key));
    EXPECT_EQ(key, 'q');
  }
  termios after = Settings();
  EXPECT_EQ(after.c_lflag, original_.c_lflag);
  EXPECT_EQ(after.c_iflag, original_.c_iflag);
  EXPECT_EQ(after.c_cc[VMIN], original_.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], original_.c_cc[VTIME]);
}

TEST_F(TerminalKeyboardTest, MapsTerminalKeys) {
  const uint8_t erase = original_.c_cc[VERASE];
  struct Case {
    std::string typed;  // sent in one write
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"\r", "\r"},  // Enter (the terminal may turn it into LF)
      {"\n", "\r"},
      {std::string(1, static_cast<char>(erase)), "\x08"},
      {"\x08", "\x08"},
      {"\x1b[A", std::string(1, '\0')},     // cursor up
      {"\x1b[1;5C", std::string(1, '\0')},  // Ctrl+cursor right
      {"\x1b[15~", std::string(1, '\0')},   // F5
      {"\x1bOP", std::string(1, '\0')},     // F1
      {"\x1b[[A", std::string(1, '\0')},    // F1 on the Linux console
      {"\x1b[Ax", std::string("\0x", 2)},
      {"\x1bx", "\x1bx"},  // ESC followed by another key
      {"\xc3\xa4", "\xc3\xa4"},
  };
  std::unique_ptr<Keyboard> keyboard = NewPosixKeyboard(slave_);
  for (const Case& c : cases) {
    SCOPED_TRACE(Escape(c.typed));
    WriteAll(master_, c.typed);
    std::string keys;
    while (keys.size() < c.keys.size()) {
      uint8_t key;
      ASSERT_TRUE(keyboard->ReadKey(&key));
      keys.push_back(static_cast<char>(key));
    }
    EXPECT_EQ(Escape(keys), Escape(c.keys));
    EXPECT_FALSE(keyboard->KeyWaiting());
  }
}

TEST_F(TerminalKeyboardTest, LoneEscIsEscAndEndOfFileCharacterEndsInput) {
  std::unique_ptr<Keyboard> keyboard = NewPosixKeyboard(slave_);
  WriteAll(master_, "\x1b");
  uint8_t key = 0;
  ASSERT_TRUE(keyboard->ReadKey(&key));  // after the short wait for more
  EXPECT_EQ(key, kKeyEsc);
  WriteAll(master_, std::string(1, static_cast<char>(original_.c_cc[VEOF])));
  EXPECT_FALSE(keyboard->ReadKey(&key));
  EXPECT_FALSE(keyboard->ReadKey(&key));
}

TEST(ScriptedKeyboardTest, BurstsAreWaitingTogether) {
  ScriptedKeyboard keyboard(std::vector<std::string>{"ab", "c"},
                            /*is_terminal=*/true);
  std::vector<size_t> hook_calls;
  keyboard.SetBeforeKey([&](size_t n) { hook_calls.push_back(n); });
  uint8_t key;
  EXPECT_FALSE(keyboard.KeyWaiting());
  ASSERT_TRUE(keyboard.ReadKey(&key));
  EXPECT_EQ(key, 'a');
  EXPECT_TRUE(keyboard.KeyWaiting());  // 'b' was typed with 'a'
  ASSERT_TRUE(keyboard.ReadKey(&key));
  EXPECT_FALSE(keyboard.KeyWaiting());
  ASSERT_TRUE(keyboard.ReadKey(&key));
  EXPECT_EQ(key, 'c');
  EXPECT_TRUE(keyboard.UsedUp());
  EXPECT_TRUE(keyboard.KeyWaiting());  // the end of input
  EXPECT_FALSE(keyboard.ReadKey(&key));
  EXPECT_EQ(hook_calls, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(keyboard.KeysRead(), 3u);
}

}  // namespace
}  // namespace lxv
