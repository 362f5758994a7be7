// lxvdict: the kit's dictionary tool. It lists, checks and builds the
// dictionary files that `update` works on, and spell-checks word lists
// against them:
//
//   lxvdict words [--old | --user] FILE
//   lxvdict check [--old | --user] FILE
//   lxvdict build WORDLIST OUT
//   lxvdict build --old WORDLIST OUT [--section-words N]
//   lxvdict unknown DICT [DICT...] < WORDS
//   lxvdict pipe [-d MAIN] [-p DIR]
//
// Words are read and printed as UTF-8 and held as code page 437 inside; the
// conversion happens at the edge (Utf8ToCp437, Cp437ToUtf8). The checker
// works on byte images, so tests can use it directly; the builders of both
// formats live beside the formats (dictionary/main_builder.h,
// olddict/old_builder.h).
#ifndef LXV_LXVDICT_LXVDICT_H_
#define LXV_LXVDICT_LXVDICT_H_

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/format.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/status.h"

namespace lxv {

// ---- UTF-8 and code page 437 ----------------------------------------------

// The Unicode character of each code page 437 byte; 0x00-0x7F are ASCII.
extern const std::array<char32_t, 256> kCp437ToUnicode;

enum class TextError {
  kOk,
  kInvalidUtf8,  // malformed, overlong, a surrogate or beyond U+10FFFF
  kNotInCp437,   // a character that code page 437 has no byte for
};

// Whether text is ASCII, which UTF-8 and code page 437 spell alike. Most
// words are, so their bytes are tested eight (or four) at a time, the last
// load overlapping the one before it.
inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  uint64_t high = 0;
  if (n >= 8) {
    uint64_t eight;
    for (size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&eight, p + i, 8);
      high |= eight;
    }
    std::memcpy(&eight, p + n - 8, 8);
    high |= eight;
  } else if (n >= 4) {
    uint32_t first, last;
    std::memcpy(&first, p, 4);
    std::memcpy(&last, p + n - 4, 4);
    high = first | last;
  } else {
    for (size_t i = 0; i < n; ++i) high |= static_cast<uint8_t>(p[i]);
  }
  return (high & 0x8080808080808080u) == 0;
}

// Converts UTF-8 text to code page 437 bytes. On kNotInCp437, *offending
// (when not null) is the first character that has no byte.
TextError Utf8ToCp437(std::string_view utf8, std::string* cp437,
                      char32_t* offending = nullptr);

// True when text is well-formed UTF-8 (no overlong form, surrogate or
// character beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends ISO-8859-1 text as UTF-8; every byte is the character of its
// number.
void AppendLatin1AsUtf8(std::string_view latin1, std::string* utf8);

// Converts code page 437 bytes to UTF-8; every byte has a character.
std::string Cp437ToUtf8(std::string_view cp437);
void AppendCp437AsUtf8(std::string_view cp437, std::string* utf8);

// ---- Checking dictionaries -------------------------------------------------

struct DictionaryCheck {
  bool UserRules = false;
  uint64_t FileSize = 0;
  bool HasHeader = false;
  DictionaryHeader Header;
  int64_t NodesInFile = 0;
  int64_t NodesUsed = 0;  // nodes in a list reachable from the root
  uint64_t Words = 0;     // saturates at UINT64_MAX
  int64_t LongestWord = 0;
  int64_t Lists = 0;        // distinct lists reachable from the root
  int64_t SharedLists = 0;  // lists with more than one parent
  int64_t TailLists = 0;    // lists that start inside another list
  // One line per problem, the first few of each kind; ProblemCount counts
  // them all.
  std::vector<std::string> Problems;
  int64_t ProblemCount = 0;
  // Remarks that are not damage: what the library does not read.
  std::vector<std::string> Notes;

  bool Sound() const { return Problems.empty(); }
};

// Checks a current-format dictionary file image by the rules the library
// reads it by. As a main dictionary: trie rules 1 to 4, every list ending
// within 64 nodes; the library reads no header field of a main dictionary,
// so a NodeCount or WordCount that does not match is a note. With
// user_rules, also the rules of a user dictionary: lists cover nodes 1 to
// NodeCount, each list has one parent, every child list lies above its
// parent, Child 65000 is no list, NodeCount 1 to 64999 and that many nodes
// in the file, HeaderPosition 0, WordCount the words stored. Work and memory
// are bounded by the image size; nothing outside it is read.
DictionaryCheck CheckDictionaryImage(const std::vector<uint8_t>& image,
                                     bool user_rules);

// ---- The program -----------------------------------------------------------

// Standard input, read in chunks.
class TextInput {
 public:
  TextInput() = default;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  virtual ~TextInput() = default;
  // Reads up to n bytes; *got 0 at the end of the input.
  virtual Status Read(char* buffer, size_t n, size_t* got) = 0;
  // Waits up to timeout_ms for something to read (the end of the input
  // and errors too); false when the time ran out first. An input that
  // cannot tell answers true at once.
  virtual bool WaitForInput(int timeout_ms) {
    (void)timeout_ms;
    return true;
  }
};

struct ToolStreams {
  Env* env = nullptr;
  TextInput* in = nullptr;
  Console* out = nullptr;  // results
  Console* err = nullptr;  // messages
  // Set from a signal handler when the program is asked to stop (import
  // stops between two words and saves what it stored); null: never.
  const volatile std::sig_atomic_t* Stop = nullptr;
};

// Runs lxvdict with its arguments (without the program name) and returns
// the exit code: 0 done (check: sound), 1 failed (check: damaged; a file
// that cannot be read or written; build refused), 2 usage error.
int RunLxvdict(const std::vector<std::string>& args, const ToolStreams& io);

// The program's streams on file descriptors: standard input, and output
// buffered until Flush that remembers the first failed write. A read that a
// signal interrupts goes on, unless *stop is set: it then ends as the end
// of the input does.
std::unique_ptr<TextInput> NewFdInput(
    int fd, const volatile std::sig_atomic_t* stop = nullptr);
class FdConsole final : public Console {
 public:
  explicit FdConsole(int fd) : fd_(fd) {}
  ~FdConsole() override { Flush(); }
  void Write(std::string_view text) override;
  void Flush() override;
  bool IsTerminal() const override;
  // OK, or the first write failure.
  const Status& status() const { return status_; }

 private:
  int fd_;
  std::string buffer_;
  Status status_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_LXVDICT_H_
