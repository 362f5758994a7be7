// A document the language server holds for an editor: its lines, where
// each line starts in the scanner's constructs, and the unknown words found
// on each line. Edits come as LSP ranges (positions counted in UTF-16 code
// units or in UTF-8 bytes, as negotiated); after an edit only the lines it
// touched are checked again, and the lines below them only as far as the
// scanner's state at their start changed (a fence opened or closed, a
// comment or string left open).
#ifndef LXV_LXVDICT_LSP_DOCUMENT_H_
#define LXV_LXVDICT_LSP_DOCUMENT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textscan/text_scan.h"

namespace lxv {

enum class PositionEncoding { kUtf16, kUtf8 };

// Says whether a word (UTF-8, as it stands in the text) is known.
class WordJudge {
 public:
  virtual ~WordJudge() = default;
  virtual const WordAlphabet& alphabet() const = 0;
  virtual bool IsKnown(std::string_view word) = 0;
};

// An unknown word of a line: bytes [Start, End), and the same in the
// positions of the session's encoding.
struct Finding {
  uint32_t Start = 0;
  uint32_t End = 0;
  uint32_t From = 0;
  uint32_t To = 0;
};

struct TextPosition {
  int64_t Line = 0;
  int64_t Character = 0;
};

class Document {
 public:
  Document(TextSyntax syntax, PositionEncoding encoding)
      : syntax_(syntax), encoding_(encoding) {}

  // Replaces the whole text and checks every line; returns the lines
  // checked.
  int64_t SetText(std::string_view text, WordJudge* judge);
  // Replaces the text between two positions (a position past the end of
  // its line is the line's end, one past the last line the end of the
  // text; the two are taken in order) and checks what the edit touched;
  // returns the lines checked.
  int64_t Edit(TextPosition from, TextPosition to, std::string_view text,
               WordJudge* judge);
  // Checks again every line that has unknown words (after a word was
  // added); returns the lines checked.
  int64_t CheckFound(WordJudge* judge);
  // Checks every line again (after the dictionaries changed).
  int64_t CheckAll(WordJudge* judge);

  size_t LineCount() const { return lines_.size(); }
  std::string_view LineText(size_t line) const { return lines_[line].Text; }
  const std::vector<Finding>& Found(size_t line) const {
    return lines_[line].Found;
  }
  // The bytes held, line ends included.
  size_t Bytes() const { return bytes_; }
  // The text as the editor has it.
  std::string Text() const;

 private:
  enum LineEnd : uint8_t { kNoEnd, kLf, kCrLf, kCr };
  struct Line {
    std::string Text;
    LineEnd End = kNoEnd;
    ScanState Start;
    bool Fresh = false;  // Start not known yet
    std::vector<Finding> Found;
  };

  static void SplitLines(std::string_view text, std::vector<Line>* out);
  size_t ByteOffset(const std::string& line, int64_t character) const;
  // Checks line k from its Start; returns the state where the next starts.
  ScanState CheckLine(size_t k, WordJudge* judge);
  // Checks lines [first, last] and on while the next line's start changed.
  int64_t CheckFrom(size_t first, size_t last, WordJudge* judge);

  TextSyntax syntax_;
  PositionEncoding encoding_;
  std::vector<Line> lines_{1};
  size_t bytes_ = 0;
  std::vector<WordSpan> spans_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_LSP_DOCUMENT_H_
