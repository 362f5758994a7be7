// lxvdict unknown: the words of standard input that none of the
// dictionaries knows, in input order; the first dictionary is the main one,
// the others user dictionaries.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "lxvdict/tool.h"

namespace lxv {
namespace {

// The word before the one being looked up: its first kHeld bytes (the
// lookup reads no further), to tell how many leading bytes the two share.
class WordBefore {
 public:
  static constexpr size_t kHeld = 32;
  static_assert(kHeld >= kMaxUserWordLength && kHeld >= 16);

  // For a line's text of at most 16 bytes, followed in memory by the line
  // reader's slack, as nearly every word is: false when it is not ASCII;
  // else *shared, and the text becomes the word before. Two loads of eight
  // bytes answer both, past the text's end.
  bool TakeShortAscii(std::string_view text, size_t* shared) {
    static_assert(ChunkBuffer::kSlack >= 16);
    constexpr uint64_t kHigh = 0x8080808080808080u;
    uint64_t x[2], y[2];
    std::memcpy(x, text.data(), 16);
    std::memcpy(y, bytes_, 16);
    // Past the text lie the next lines, mostly ASCII too: one test then.
    if (((x[0] | x[1]) & kHigh) != 0 &&
        FirstNonZeroByte(x[0] & kHigh, x[1] & kHigh) < text.size()) {
      return false;
    }
    *shared = std::min(
        {FirstNonZeroByte(x[0] ^ y[0], x[1] ^ y[1]), text.size(), size_});
    std::memcpy(bytes_, x, 16);
    size_ = text.size();
    return true;
  }

  // Any other word: how many leading bytes it shares with the word before
  // (at most kHeld); the word becomes the word before.
  size_t Take(std::string_view word) {
    const size_t n = std::min(word.size(), kHeld);
    size_t shared = 0;
    while (shared < std::min(n, size_) && word[shared] == bytes_[shared]) {
      ++shared;
    }
    std::memcpy(bytes_, word.data(), n);
    size_ = n;
    return shared;
  }

 private:
  char bytes_[kHeld] = {};
  size_t size_ = 0;
};

// The words of standard input that no dictionary knows, written out in
// input order; a class of its own, whose loop keeps its state in
// registers.
class UnknownWords {
 public:
  UnknownWords(Tool* tool, DictionaryLibrary* lib)
      : tool_(tool), lib_(lib), out_(tool->io().out), main_(lib) {}

  void Run(LineReader* lines) {
    ForEachWordLine(
        lines, "standard input",
        [this](const std::string& source, int64_t line, std::string_view text,
               bool too_long) { Check(source, line, text, too_long); });
  }

 private:
  void Check(const std::string& source, int64_t line, std::string_view text,
             bool too_long) {
    std::string_view word = text;  // ASCII reads the same in both
    size_t shared = 0;
    if (too_long || text.size() > 16 ||
        !before_.TakeShortAscii(text, &shared)) {
      if (too_long || !IsAscii(text)) {
        if (!tool_->ToCp437(source, line, text, too_long, &converted_)) {
          return;
        }
        word = converted_;
      }
      shared = before_.Take(word);
    }
    if (main_.KnownByMain(word, shared)) return;
    if (!main_.SettledUnknown() && IsKnownWord(lib_, std::string(word))) {
      return;
    }
    out_->Write(text);
    out_->Write("\n");
  }

  Tool* const tool_;
  DictionaryLibrary* const lib_;
  Console* const out_;
  // Word lists are mostly sorted: the main dictionary answers most words
  // from the lists it found for the letters they share with the word
  // before, IsKnownWord the rest.
  MainDictionaryLookup main_;
  WordBefore before_;
  std::string converted_;  // a line that is not ASCII, in code page 437
};

}  // namespace

int RunUnknownCommand(Tool* tool, const Options& o) {
  const ToolStreams& io = tool->io();
  DictionaryLibrary* lib = tool->StartLibrary();
  for (size_t i = 0; i < o.Operands.size(); ++i) {
    const std::string& path = o.Operands[i];
    Status s;
    const bool opened = i == 0 ? OpenDictionary(lib, path, true, &s)
                               : OpenUserDictionaryReadOnly(lib, path, &s);
    if (!opened) {
      return tool->Failed("cannot open " + path + ": " + ReasonFor(path, s));
    }
    // Each file is judged as check judges it, by its name.
    const bool user = IsUserDictionaryName(path);
    DictionaryCheck check;
    s = CheckDictionaryFile(io.env, path, user, &check);
    if (!s.ok()) {
      return tool->Failed("cannot read " + path + ": " + ReasonFor(path, s));
    }
    if (check.Sound()) continue;
    const std::string damaged =
        path + " is damaged " + RulesName(user) + " (lxvdict check tells how)";
    // Lookup in a main dictionary that is no dictionary at all would
    // answer nonsense.
    if (i == 0) return tool->Failed(damaged + "; no word was looked up");
    tool->Error("warning: " + damaged +
                "; it is searched as far as its lists "
                "lead");
  }
  LineReader lines(
      [&io](char* b, size_t n, size_t* got) { return io.in->Read(b, n, got); });
  UnknownWords(tool, lib).Run(&lines);
  CloseAllDictionaries(lib);
  tool->ReportSkipped();
  if (!lines.status().ok()) {
    return tool->Failed("cannot read standard input: " +
                        lines.status().ToString());
  }
  return kExitOk;
}

}  // namespace lxv
