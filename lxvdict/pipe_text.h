// The text side of lxvdict's pipe: what Unicode makes of the characters an
// editor sends (through libutf8proc), the normal form words are looked up
// in, and the scanner that cuts lines of any length into words as they
// stream in (in pieces: line_reader.h), in bounded memory.
#ifndef LXV_LXVDICT_PIPE_TEXT_H_
#define LXV_LXVDICT_PIPE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lxv {

// ---- Characters -------------------------------------------------------------

enum class CharKind : uint8_t {
  kOther,   // punctuation, blanks, symbols, bytes that are no UTF-8
  kLetter,  // a Unicode letter of any script
  kMark,    // a combining mark (an accent sent after its letter)
  kDigit,   // a decimal digit
};
CharKind KindOf(char32_t c);

// What no valid character is: an invalid byte of the input.
constexpr char32_t kInvalidByte = 0xFFFFFFFF;

// Normalisation Form C of valid UTF-8 text; text that is not valid UTF-8
// is given back as it is.
std::string ToNfc(std::string_view utf8);

// The form in which two spellings of a word that differ only in case or
// normalisation are equal: NFC, case-folded.
std::string FoldedKey(std::string_view utf8);

// The letters of a word without their accents (compatibility
// decomposition, marks dropped): "ř" gives "r", "ﬁ" gives "fi"; a letter
// without a decomposition ("ø") stays as it is.
std::string WithoutMarks(std::string_view utf8);

// ---- Words of the text ------------------------------------------------------

// A filter of a text format: which characters are text to be checked and
// which belong to the markup (commands, tags, math, comments). It sees
// every character of the input in order and keeps its state across lines,
// as an argument or a comment may span them.
class Markup {
 public:
  Markup() = default;
  Markup(const Markup&) = delete;
  Markup& operator=(const Markup&) = delete;
  virtual ~Markup() = default;
  // Whether c (kInvalidByte for a byte that is no UTF-8), the next
  // character of the input, is text.
  virtual bool IsText(char32_t c) = 0;
  // The end of a line of input.
  virtual void EndLine() = 0;
};

// TeX and LaTeX: command names, the arguments of the commands that name
// things (\ref, \cite, \label, \includegraphics, \begin/\end, ...), math,
// verbatim text, comments and the preamble are not text.
std::unique_ptr<Markup> NewTexMarkup();
// HTML, XML and SGML: tags with their attributes (but for the text of
// alt="..."), comments, entities, and the contents of script, style, code
// and pre are not text.
std::unique_ptr<Markup> NewHtmlMarkup();

// A word of the text: its bytes as sent and the number of characters before
// it on its line.
struct TextWord {
  std::string_view Text;
  size_t Start = 0;
};

// The longest word kept whole; a longer run of letters is no word of any
// dictionary and gets no answer.
constexpr size_t kMaxWordBytes = 64 * 1024;

// Cuts lines into words as ispell does: runs of letters, digits and marks,
// joined by an apostrophe or a hyphen between two of them. A line may come
// in pieces, cut anywhere (inside a character too); memory stays bounded
// by the longest word kept.
class WordScanner {
 public:
  using Sink = std::function<void(const TextWord&)>;
  explicit WordScanner(Sink sink) : sink_(std::move(sink)) {}

  // A new line; offsets start at base (1 after a '^' that was taken off).
  void StartLine(size_t base);
  void Feed(std::string_view bytes);
  // The end of the line: its last word is given to the sink.
  void EndLine();
  // Null: plain text. Not owned.
  void SetMarkup(Markup* markup) { markup_ = markup; }

 private:
  void Character(char32_t c, std::string_view bytes);
  void EndWord();
  void FlushPending();

  Sink sink_;
  Markup* markup_ = nullptr;
  size_t position_ = 0;    // characters of the line seen
  std::string pending_;    // the bytes of a character not yet complete
  std::string word_;       // the word being read, with a joiner after it
  size_t word_start_ = 0;  // its offset
  bool in_word_ = false;
  bool joiner_ = false;  // word_ ends in an apostrophe or hyphen
  bool overlong_ = false;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_PIPE_TEXT_H_
