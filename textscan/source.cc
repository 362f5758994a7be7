// Source files: the prose of comments and string literals. Code between
// them is passed over; so are escapes, printf conversions and the shell's
// $expansions inside strings, the path of a C #include, character literals
// and JavaScript's regular expressions. Words are split at camelCase
// boundaries, as identifiers in comments are written so.
#include <cstring>
#include <string>

#include "textscan/scan_internal.h"

namespace lxv::scan {
namespace {

enum Mode : uint8_t {
  kCode = 0,
  kBlockComment,  // Count: depth (Rust nests them)
  kString,        // Close: the quote
  kTriple,        // Python's ''' or """; Close: the quote
  kRawCpp,        // R"delimiter( ... )delimiter"
  kRawRust,       // r#"..."#; Count: the number of #
  kBacktick,      // JavaScript's template, Go's raw string
  kHereDocument,  // the shell's <<WORD; Delimiter: WORD
};
enum Flag : uint8_t {
  kNoEscapes = 2,     // the string takes no backslash escapes
  kExpansions = 4,    // $name, ${...} and $(...) inside (the shell)
  kHereNext = 8,      // a here-document starts on the next line
  kHereLiteral = 16,  // <<'WORD': no expansions inside
  kHereTabs = 32,     // <<-WORD: leading tabs before the end word
};

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
         (c >= 'A' && c <= 'F');
}

bool Slashes(TextSyntax s) {
  return s == TextSyntax::kC || s == TextSyntax::kGo ||
         s == TextSyntax::kJavaScript || s == TextSyntax::kRust;
}

bool MultilineStrings(TextSyntax s) {
  return s == TextSyntax::kRust || s == TextSyntax::kShell;
}

bool At(std::string_view line, size_t i, std::string_view what) {
  return line.size() >= i + what.size() &&
         line.compare(i, what.size(), what) == 0;
}

// Where the printf conversion at i ("%d", "%-8.3lf", "%%") ends, or i when
// there is none.
size_t PrintfEnd(std::string_view line, size_t i) {
  size_t k = i + 1;
  while (k < line.size() && std::strchr("-+#0", line[k]) != nullptr &&
         line[k] != '\0') {
    ++k;
  }
  while (k < line.size() && ((line[k] >= '0' && line[k] <= '9') ||
                             line[k] == '*' || line[k] == '.')) {
    ++k;
  }
  while (k < line.size() && std::strchr("hlLqjzt", line[k]) != nullptr &&
         line[k] != '\0') {
    ++k;
  }
  if (k < line.size() && line[k] != '\0' &&
      std::strchr("diouxXeEfFgGaAcspn%", line[k]) != nullptr) {
    return k + 1;
  }
  return i;
}

// Where the escape at i (a backslash) ends.
size_t EscapeEnd(std::string_view line, size_t i) {
  size_t k = i + 2;
  if (k > line.size()) return line.size();
  const char c = line[i + 1];
  if (c == 'x' || c == 'u' || c == 'U') {
    if (k < line.size() && line[k] == '{') {
      const size_t close = line.find('}', k);
      return close == std::string_view::npos ? line.size() : close + 1;
    }
    while (k < line.size() && k - i < 10 && IsHexDigit(line[k])) ++k;
  } else if (c >= '0' && c <= '7') {
    while (k < line.size() && k - i < 4 && line[k] >= '0' && line[k] <= '7') {
      ++k;
    }
  }
  return k;
}

// Where the shell expansion at i ("$name", "${...}", "$(...)") ends.
size_t ExpansionEnd(std::string_view line, size_t i) {
  size_t k = i + 1;
  if (k >= line.size()) return k;
  if (line[k] == '{' || line[k] == '(') {
    const char open = line[k], close = open == '{' ? '}' : ')';
    int depth = 0;
    for (; k < line.size(); ++k) {
      if (line[k] == open) ++depth;
      if (line[k] == close && --depth == 0) return k + 1;
    }
    return line.size();
  }
  while (k < line.size() && IsIdentifierChar(line[k])) ++k;
  return k == i + 1 ? i + 2 : k;
}

class LineScanner {
 public:
  LineScanner(TextSyntax syntax, std::string_view line,
              const WordAlphabet& alphabet, ScanState* state,
              std::vector<WordSpan>* words)
      : syntax_(syntax),
        line_(line),
        alphabet_(alphabet),
        state_(state),
        words_(words) {}

  void Run() {
    const bool first = (state_->Flags & kFirstLine) != 0;
    state_->Flags &= static_cast<uint8_t>(~kFirstLine);
    if (state_->Mode == kHereDocument) {
      HereDocumentLine();
      return;
    }
    if (first && At(line_, 0, "#!") && line_.size() > 2 &&
        (line_[2] == '/' || line_[2] == ' ')) {
      return;  // #!/bin/sh
    }
    include_ = syntax_ == TextSyntax::kC && IsIncludeLine();
    size_t i = 0;
    for (;;) {
      if (state_->Mode == kCode) {
        if (!FindOpening(&i)) break;
      } else if (state_->Mode == kBlockComment) {
        if (!BlockComment(&i)) return;
      } else if (!StringBody(&i)) {
        const bool continued = !line_.empty() && line_.back() == '\\';
        if (state_->Mode == kString && !MultilineStrings(syntax_) &&
            !continued) {
          EndString();
        }
        return;
      }
    }
    if (state_->Flags & kHereNext) {
      state_->Flags &= static_cast<uint8_t>(~kHereNext);
      state_->Mode = kHereDocument;
    }
  }

 private:
  void Prose(size_t from, size_t to) {
    if (to > from) SplitWords(line_, from, to, alphabet_, true, words_);
  }

  void EndString() {
    state_->Mode = kCode;
    state_->Close = 0;
    state_->Count = 0;
    state_->DelimiterLength = 0;
    state_->Delimiter = {};
    state_->Flags &= static_cast<uint8_t>(~(kNoEscapes | kExpansions));
  }

  void Open(Mode mode, char close, uint8_t flags) {
    state_->Mode = mode;
    state_->Close = static_cast<uint8_t>(close);
    state_->Flags |= flags;
  }

  bool IsIncludeLine() const {
    size_t k = 0;
    while (k < line_.size() && (line_[k] == ' ' || line_[k] == '\t')) ++k;
    if (k >= line_.size() || line_[k] != '#') return false;
    ++k;
    while (k < line_.size() && (line_[k] == ' ' || line_[k] == '\t')) ++k;
    return At(line_, k, "include") || At(line_, k, "import");
  }

  // Code from *i on: true with the mode set and *i after the opening of a
  // comment or string; false at the end of the line.
  bool FindOpening(size_t* at) {
    const size_t n = line_.size();
    for (size_t i = *at; i < n; ++i) {
      const char c = line_[i];
      const char next = i + 1 < n ? line_[i + 1] : '\0';
      const char before = i > 0 ? line_[i - 1] : ' ';
      if (Slashes(syntax_) && c == '/' && next == '/') {
        Prose(i + 2, n);
        return false;
      }
      if (Slashes(syntax_) && c == '/' && next == '*') {
        state_->Mode = kBlockComment;
        state_->Count = 1;
        *at = i + 2;
        return true;
      }
      if (c == '#' &&
          (syntax_ == TextSyntax::kPython ||
           (syntax_ == TextSyntax::kShell &&
            (i == 0 || std::strchr(" \t;|&(", before) != nullptr)))) {
        Prose(i + 1, n);
        return false;
      }
      if (c == '"' || (c == '\'' && (syntax_ == TextSyntax::kPython ||
                                     syntax_ == TextSyntax::kJavaScript ||
                                     syntax_ == TextSyntax::kShell))) {
        if (include_) {
          const size_t close = line_.find('"', i + 1);
          if (close == std::string_view::npos) return false;
          i = close;
          continue;
        }
        if (syntax_ == TextSyntax::kPython && next == c && i + 2 < n &&
            line_[i + 2] == c) {
          Open(kTriple, c, 0);
          *at = i + 3;
          return true;
        }
        if (c == '"' && syntax_ == TextSyntax::kC && before == 'R' &&
            OpenRawCpp(i, at)) {
          return true;
        }
        uint8_t flags = 0;
        if (syntax_ == TextSyntax::kShell) {
          flags = c == '\'' ? kNoEscapes : kExpansions;
        }
        Open(kString, c, flags);
        *at = i + 1;
        return true;
      }
      if (c == '\'') {
        i = CharacterLiteralEnd(i) - 1;
        continue;
      }
      if (c == '`' &&
          (syntax_ == TextSyntax::kJavaScript || syntax_ == TextSyntax::kGo)) {
        Open(kBacktick, '`', syntax_ == TextSyntax::kGo ? kNoEscapes : 0);
        *at = i + 1;
        return true;
      }
      if (syntax_ == TextSyntax::kRust && c == 'r' &&
          (i == 0 || !IsIdentifierChar(before) || before == 'b') &&
          (next == '#' || next == '"')) {
        size_t k = i + 1;
        while (k < n && line_[k] == '#') ++k;
        if (k < n && line_[k] == '"') {
          state_->Mode = kRawRust;
          state_->Count = static_cast<uint16_t>(k - i - 1);
          *at = k + 1;
          return true;
        }
      }
      if (syntax_ == TextSyntax::kJavaScript && c == '/' && RegexAllowed(i)) {
        i = RegexEnd(i) - 1;
        continue;
      }
      if (syntax_ == TextSyntax::kShell && c == '<' && next == '<' &&
          (i + 2 >= n || line_[i + 2] != '<')) {
        i = HereDocumentStart(i) - 1;
        continue;
      }
    }
    *at = n;
    return false;
  }

  // R"delim( with the delimiter of at most 16 characters.
  bool OpenRawCpp(size_t quote, size_t* at) {
    const size_t open = line_.find('(', quote + 1);
    if (open == std::string_view::npos || open - quote - 1 > 16) return false;
    for (size_t k = quote + 1; k < open; ++k) {
      if (std::strchr(" \\)\t\"", line_[k]) != nullptr) return false;
    }
    state_->Mode = kRawCpp;
    state_->DelimiterLength = static_cast<uint8_t>(open - quote - 1);
    std::memcpy(state_->Delimiter.data(), line_.data() + quote + 1,
                state_->DelimiterLength);
    *at = open + 1;
    return true;
  }

  // Where a character literal at i ends: 'a', '\n', '\x41'; in C++ a quote
  // after a digit is a digit separator (1'000), in Rust 'a without a
  // closing quote is a lifetime.
  size_t CharacterLiteralEnd(size_t i) const {
    const size_t n = line_.size();
    if (i > 0 && IsIdentifierChar(line_[i - 1])) return i + 1;
    size_t k = i + 1;
    if (k < n && line_[k] == '\\') {
      k = EscapeEnd(line_, k);
    } else if (k < n) {
      size_t length;
      DecodeAt(line_, k, &length);
      k += length;
    }
    if (k < n && line_[k] == '\'') return k + 1;
    return i + 1;
  }

  // A slash starts a regular expression where a value is expected.
  bool RegexAllowed(size_t i) const {
    size_t k = i;
    while (k > 0 && (line_[k - 1] == ' ' || line_[k - 1] == '\t')) --k;
    if (k == 0) return true;
    return std::strchr("(,=:[!&|?{};+-*%<>~^", line_[k - 1]) != nullptr;
  }

  size_t RegexEnd(size_t i) const {
    bool in_class = false;
    for (size_t k = i + 1; k < line_.size(); ++k) {
      if (line_[k] == '\\') {
        ++k;
      } else if (line_[k] == '[') {
        in_class = true;
      } else if (line_[k] == ']') {
        in_class = false;
      } else if (line_[k] == '/' && !in_class) {
        return k + 1;
      }
    }
    return i + 1;  // no closing slash: a division after all
  }

  // <<WORD, <<-WORD, <<'WORD', <<"WORD": the body starts on the next line.
  size_t HereDocumentStart(size_t i) {
    size_t k = i + 2;
    uint8_t flags = 0;
    if (k < line_.size() && line_[k] == '-') {
      flags |= kHereTabs;
      ++k;
    }
    while (k < line_.size() && (line_[k] == ' ' || line_[k] == '\t')) ++k;
    char quote = 0;
    if (k < line_.size() && (line_[k] == '\'' || line_[k] == '"')) {
      quote = line_[k++];
      flags |= kHereLiteral;
    } else if (k < line_.size() && line_[k] == '\\') {
      ++k;
      flags |= kHereLiteral;
    }
    const size_t start = k;
    while (k < line_.size() &&
           (IsIdentifierChar(line_[k]) || line_[k] == '-' || line_[k] == '.')) {
      ++k;
    }
    const size_t length = k - start;
    if (length == 0 || length > state_->Delimiter.size()) return i + 2;
    if (quote != 0) {
      if (k >= line_.size() || line_[k] != quote) return i + 2;
      ++k;
    }
    state_->Flags = static_cast<uint8_t>(
        (state_->Flags & ~(kHereLiteral | kHereTabs)) | flags | kHereNext);
    state_->DelimiterLength = static_cast<uint8_t>(length);
    state_->Delimiter = {};
    std::memcpy(state_->Delimiter.data(), line_.data() + start, length);
    return k;
  }

  void HereDocumentLine() {
    std::string_view body = line_;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (state_->Flags & kHereTabs) {
      while (!body.empty() && body.front() == '\t') body.remove_prefix(1);
    }
    if (body ==
        std::string_view(state_->Delimiter.data(), state_->DelimiterLength)) {
      state_->Flags &= static_cast<uint8_t>(~(kHereLiteral | kHereTabs));
      EndString();
      return;
    }
    if (state_->Flags & kHereLiteral) {
      Prose(0, line_.size());
      return;
    }
    size_t prose = 0;
    for (size_t k = 0; k < line_.size();) {
      if (line_[k] == '$' || line_[k] == '`') {
        Prose(prose, k);
        k = line_[k] == '$' ? ExpansionEnd(line_, k) : k + 1;
        prose = k;
      } else {
        ++k;
      }
    }
    Prose(prose, line_.size());
  }

  // Inside a block comment from *at: true with *at after its end.
  bool BlockComment(size_t* at) {
    size_t prose = *at;
    for (size_t k = *at; k + 1 < line_.size(); ++k) {
      if (line_[k] == '*' && line_[k + 1] == '/') {
        Prose(prose, k);
        if (--state_->Count == 0) {
          state_->Mode = kCode;
          *at = k + 2;
          return true;
        }
        prose = ++k + 1;
      } else if (syntax_ == TextSyntax::kRust && line_[k] == '/' &&
                 line_[k + 1] == '*') {
        Prose(prose, k);
        ++state_->Count;
        prose = ++k + 1;
      }
    }
    Prose(prose, line_.size());
    return false;
  }

  // The closing of the string being read, as text.
  std::string_view Closing() {
    switch (state_->Mode) {
      case kTriple:
        closing_.assign(3, static_cast<char>(state_->Close));
        break;
      case kRawCpp:
        closing_ = ")";
        closing_.append(state_->Delimiter.data(), state_->DelimiterLength);
        closing_ += "\"";
        break;
      case kRawRust:
        closing_ = "\"";
        closing_.append(state_->Count, '#');
        break;
      default:
        closing_.assign(1, static_cast<char>(state_->Close));
        break;
    }
    return closing_;
  }

  // Inside a string from *at: true with *at after its closing.
  bool StringBody(size_t* at) {
    const std::string_view closing = Closing();
    const bool raw = state_->Mode == kRawCpp || state_->Mode == kRawRust ||
                     (state_->Flags & kNoEscapes) != 0;
    const bool expansions = (state_->Flags & kExpansions) != 0;
    size_t prose = *at;
    size_t k = *at;
    while (k < line_.size()) {
      if (At(line_, k, closing)) {
        Prose(prose, k);
        *at = k + closing.size();
        EndString();
        return true;
      }
      size_t skip = k;
      if (!raw && line_[k] == '\\') {
        skip = EscapeEnd(line_, k);
      } else if (expansions && (line_[k] == '$' || line_[k] == '`')) {
        skip = line_[k] == '$' ? ExpansionEnd(line_, k) : k + 1;
      } else if (!raw && line_[k] == '%') {
        skip = PrintfEnd(line_, k);
      }
      if (skip > k) {
        Prose(prose, k);
        k = prose = skip;
      } else {
        ++k;
      }
    }
    Prose(prose, line_.size());
    return false;
  }

  TextSyntax syntax_;
  std::string_view line_;
  const WordAlphabet& alphabet_;
  ScanState* state_;
  std::vector<WordSpan>* words_;
  bool include_ = false;
  std::string closing_;
};

}  // namespace

void ScanSourceLine(TextSyntax syntax, std::string_view line,
                    const WordAlphabet& alphabet, ScanState* state,
                    std::vector<WordSpan>* words) {
  LineScanner(syntax, line, alphabet, state, words).Run();
}

}  // namespace lxv::scan
