// lxvdict: the kit's dictionary tool. It lists, checks and builds the
// dictionary files that `update` works on, and spell-checks word lists
// against them:
//
//   lxvdict words [--old | --user] FILE
//   lxvdict check [--old | --user] FILE
//   lxvdict build WORDLIST OUT
//   lxvdict build --old WORDLIST OUT [--section-words N]
//   lxvdict unknown DICT [DICT...] < WORDS
//
// Words are read and printed as UTF-8 and held as code page 437 inside; the
// conversion happens at the edge (Utf8ToCp437, Cp437ToUtf8). The builders
// and the checker work on byte images, so tests can use them directly.
#ifndef LXV_LXVDICT_LXVDICT_H_
#define LXV_LXVDICT_LXVDICT_H_

#include <array>
#include <cstddef>
#include <cstdint>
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

// Converts UTF-8 text to code page 437 bytes. On kNotInCp437, *offending
// (when not null) is the first character that has no byte.
TextError Utf8ToCp437(std::string_view utf8, std::string* cp437,
                      char32_t* offending = nullptr);

// Converts code page 437 bytes to UTF-8; every byte has a character.
std::string Cp437ToUtf8(std::string_view cp437);
void AppendCp437AsUtf8(std::string_view cp437, std::string* utf8);

// ---- Building dictionaries -------------------------------------------------

// Node indexes of a main dictionary stay below the FreeNodeMark.
constexpr int32_t kMaxMainNodes = kFreeNodeMark - 1;  // 64999
// Child indexes of the older format stay below the OldNoChildMark.
constexpr int32_t kMaxOldSectionNodes = 131000 - 1;

struct BuiltDictionary {
  std::string Bytes;        // the whole file
  int32_t NodeCount = 0;    // nodes needed (also when refused)
  int32_t WordCount = 0;    // words stored
  int32_t Duplicates = 0;   // repeated words dropped
  int32_t Possessives = 0;  // "'S" forms dropped: lookup finds their stem
  int32_t OneLetter = 0;    // one-letter words dropped (older format only)
  int32_t Sections = 0;     // older format: sections written
};

// Builds a main dictionary: a minimal DAWG of the words, siblings in byte
// order, identical lists stored once and a list that equals the tail of
// another pointing into it; the root list at node 1. The words must be
// upper-cased, 1 to 30 characters of the CodeAlphabet without digits; they
// may come in any order and repeat. Repeated words and "'S" forms whose stem
// is known without them are dropped. Refuses (InvalidArgument, with
// out->NodeCount set to the nodes needed) when more than max_nodes nodes are
// needed.
Status BuildMainDictionary(std::vector<std::string> words, int32_t max_nodes,
                           BuiltDictionary* out);

// Builds an older-format dictionary: one trie per section, lists laid out
// depth-first in byte order. The words must be upper-cased OldAlphabet
// characters, 2 to 30 of them (one-letter words are dropped, since no walk
// reports them); repeats are dropped, the first one kept. Sections take
// section_words words each in the order given; with section_words 0 a
// section takes words until the next would need more than max_section_nodes
// nodes. Refuses (InvalidArgument) a section of section_words words that
// needs more than max_section_nodes nodes.
Status BuildOldDictionary(const std::vector<std::string>& words,
                          int32_t section_words, int32_t max_section_nodes,
                          BuiltDictionary* out);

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

// True when the last component of path is VORNE<n>.USR, n from 1 to 9,
// ignoring ASCII case.
bool IsUserDictionaryName(std::string_view path);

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
};

struct ToolStreams {
  Env* env = nullptr;
  TextInput* in = nullptr;
  Console* out = nullptr;  // results
  Console* err = nullptr;  // messages
};

// Runs lxvdict with its arguments (without the program name) and returns
// the exit code: 0 done (check: sound), 1 failed (check: damaged; a file
// that cannot be read or written; build refused), 2 usage error.
int RunLxvdict(const std::vector<std::string>& args, const ToolStreams& io);

// The program's streams on file descriptors: standard input, and output
// buffered until Flush that remembers the first failed write.
std::unique_ptr<TextInput> NewFdInput(int fd);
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
