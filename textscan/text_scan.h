// Finds the words of a text that a spelling checker should look at, one line
// at a time: in plain text every word but URLs and e-mail addresses; in
// Markdown also not in code spans and blocks, link targets, HTML tags and
// front matter; in source files only the words of comments and string
// literals, with words in camelCase and snake_case split into their parts.
//
// What runs on from one line to the next (a fenced block, a block comment,
// a string over several lines) is carried in a ScanState, which the caller
// keeps for the start of every line. Re-scanning after an edit can then
// start at the first changed line and stop at the first line below the
// change whose starting state comes out as it was.
//
// The module knows nothing of dictionaries: a WordAlphabet says which
// characters are letters, of which case, and which letters no dictionary
// can hold (the words they are in are not checked at all).
#ifndef LXV_TEXTSCAN_TEXT_SCAN_H_
#define LXV_TEXTSCAN_TEXT_SCAN_H_

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lxv {

// The kinds of text, chosen by an editor's language id.
enum class TextSyntax : uint8_t {
  kPlain,
  kMarkdown,
  kC,           // C, C++, Objective-C, Java, C#: // and /* */, raw strings
  kGo,          // as C, with `raw strings`
  kJavaScript,  // JavaScript, TypeScript: as C, with 'strings', `templates`
  kRust,        // as C, nested /* */, r#"raw strings"#, 'c' and lifetimes
  kPython,      // # comments, '...', "...", '''...''' and """..."""
  kShell,       // # comments, '...', "..." with $expansions, here-documents
};

// The syntax of a language id (LSP's names and common editors' file types:
// "markdown", "c", "cpp", "python", "sh", "bash", "shellscript", "rust",
// "javascript", "typescriptreact", ...). Any other id is plain text.
TextSyntax SyntaxForLanguage(std::string_view language_id);

// True for the syntaxes of source files (words of comments and strings).
bool IsSourceSyntax(TextSyntax syntax);

enum class CharClass : uint8_t {
  kOther,     // separates words
  kLower,     // a letter the dictionaries hold, lower case
  kUpper,     // ... upper case
  kCaseless,  // ... without case
  kForeign,   // a letter or mark the dictionaries cannot hold
  kDigit,
  kJoiner,  // an apostrophe or hyphen: joins two letters into one word
};

class WordAlphabet {
 public:
  virtual ~WordAlphabet() = default;
  virtual CharClass ClassOf(char32_t c) const = 0;
};

// A word to check: bytes [Start, End) of the line. A Part is a part of the
// word before it (split at a hyphen, or at a camelCase boundary in source
// files): it is checked only when that whole word is unknown. A word with a
// digit or a foreign letter is never given whole; its parts without one are
// given as words of their own.
struct WordSpan {
  uint32_t Start = 0;
  uint32_t End = 0;
  bool Part = false;
  bool operator==(const WordSpan&) const = default;
};

// Where a line starts in the constructs that run over lines. Its fields
// belong to the scanner; callers keep, copy and compare states.
struct ScanState {
  uint8_t Mode = 0;
  uint8_t Close = 0;   // the closing quote or fence character
  uint16_t Count = 0;  // a fence's length, a comment's depth, raw hashes
  uint8_t Flags = 1;   // starts as "the first line of the text"
  uint8_t DelimiterLength = 0;
  std::array<char, 16> Delimiter{};  // a raw string's or here-document's
  bool operator==(const ScanState&) const = default;
};

// Scans one line (without its line end) that starts in *state: appends its
// words to *words in order and leaves in *state where the next line starts.
void ScanLine(TextSyntax syntax, std::string_view line,
              const WordAlphabet& alphabet, ScanState* state,
              std::vector<WordSpan>* words);

}  // namespace lxv

#endif  // LXV_TEXTSCAN_TEXT_SCAN_H_
