// The syntax of a language id, UTF-8 decoding, and the splitting of prose
// into words, which every syntax shares.
#include "textscan/text_scan.h"

#include <string>

#include "textscan/scan_internal.h"

namespace lxv {
namespace scan {
namespace {

bool IsBlank(char32_t c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' ||
         c == 0xA0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool IsAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// A chunk between blanks that is a URL or an e-mail address, perhaps in
// brackets or quotes.
bool IsAddress(std::string_view chunk) {
  while (!chunk.empty() && std::string_view("([<{\"'*_").find(chunk[0]) !=
                               std::string_view::npos) {
    chunk.remove_prefix(1);
  }
  const size_t scheme = chunk.find("://");
  if (scheme != std::string_view::npos && scheme > 0 &&
      IsAsciiAlnum(chunk[scheme - 1])) {
    return true;
  }
  if (StartsWithNoCase(chunk, "www.") || StartsWithNoCase(chunk, "mailto:")) {
    return true;
  }
  const size_t at = chunk.find('@');
  if (at == std::string_view::npos || at == 0 || at + 1 >= chunk.size()) {
    return false;
  }
  if (!IsAsciiAlnum(chunk[at - 1]) || !IsAsciiAlnum(chunk[at + 1])) {
    return false;
  }
  const size_t dot = chunk.find('.', at + 1);
  return dot != std::string_view::npos && dot + 1 < chunk.size() &&
         IsAsciiAlnum(chunk[dot + 1]);
}

bool IsWordClass(CharClass c) {
  return c != CharClass::kOther && c != CharClass::kJoiner;
}

struct Char {
  size_t Pos;
  size_t Length;
  char32_t Code;
  CharClass Class;
};

bool HasUncheckable(const std::vector<Char>& chars, size_t from, size_t to) {
  for (size_t k = from; k < to; ++k) {
    if (chars[k].Class == CharClass::kDigit ||
        chars[k].Class == CharClass::kForeign) {
      return true;
    }
  }
  return false;
}

// Gives the word of chars [s, k) and its parts.
void EmitWord(const std::vector<Char>& chars, size_t s, size_t k,
              bool split_identifiers, std::vector<WordSpan>* words) {
  auto span = [&](size_t from, size_t to, bool part) {
    WordSpan w;
    w.Start = static_cast<uint32_t>(chars[from].Pos);
    w.End = static_cast<uint32_t>(chars[to - 1].Pos + chars[to - 1].Length);
    w.Part = part;
    words->push_back(w);
  };
  // Parts: at hyphens, and at camelCase boundaries ("parseHTTPReply":
  // parse, HTTP, Reply).
  size_t starts[64];
  size_t count = 0;
  size_t part = s;
  for (size_t j = s + 1; j < k; ++j) {
    const CharClass here = chars[j].Class;
    const CharClass before = chars[j - 1].Class;
    bool boundary = false;
    size_t next = j;
    if (chars[j].Code == '-') {
      boundary = true;
      next = j + 1;
    } else if (split_identifiers && here == CharClass::kUpper && j > part) {
      boundary = before == CharClass::kLower || before == CharClass::kDigit ||
                 (before == CharClass::kUpper && j + 1 < k &&
                  chars[j + 1].Class == CharClass::kLower);
    }
    if (boundary && count + 2 < sizeof starts / sizeof starts[0]) {
      starts[count++] = part;
      starts[count++] = j;
      part = next;
    }
  }
  if (count == 0) {
    if (!HasUncheckable(chars, s, k)) span(s, k, false);
    return;
  }
  starts[count++] = part;
  starts[count++] = k;
  const bool whole = !HasUncheckable(chars, s, k);
  if (whole) span(s, k, false);
  for (size_t p = 0; p < count; p += 2) {
    if (starts[p] < starts[p + 1] &&
        !HasUncheckable(chars, starts[p], starts[p + 1])) {
      span(starts[p], starts[p + 1], whole);
    }
  }
}

void SplitChunk(std::string_view line, size_t start, size_t end,
                const WordAlphabet& alphabet, bool split_identifiers,
                std::vector<Char>* chars, std::vector<WordSpan>* words) {
  chars->clear();
  for (size_t i = start; i < end;) {
    Char c;
    c.Pos = i;
    c.Code = DecodeAt(line, i, &c.Length);
    c.Class = alphabet.ClassOf(c.Code);
    chars->push_back(c);
    i += c.Length;
  }
  const std::vector<Char>& cs = *chars;
  const size_t n = cs.size();
  size_t k = 0;
  while (k < n) {
    if (!IsWordClass(cs[k].Class)) {
      ++k;
      continue;
    }
    const size_t s = k++;
    while (k < n) {
      if (IsWordClass(cs[k].Class)) {
        ++k;
      } else if (cs[k].Class == CharClass::kJoiner && k + 1 < n &&
                 IsWordClass(cs[k + 1].Class)) {
        k += 2;
      } else {
        break;
      }
    }
    if (s > 0 && (cs[s - 1].Code == '@' || cs[s - 1].Code == '\\')) continue;
    EmitWord(cs, s, k, split_identifiers, words);
  }
}

}  // namespace

char32_t DecodeAt(std::string_view s, size_t i, size_t* length) {
  const uint8_t lead = static_cast<uint8_t>(s[i]);
  *length = 1;
  if (lead < 0x80) return lead;
  size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (n == 0 || lead > 0xF4 || n > s.size() - i) return 0xFFFD;
  char32_t c = lead & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    const uint8_t b = static_cast<uint8_t>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0xFFFD;
  }
  *length = n;
  return c;
}

void SplitWords(std::string_view line, size_t start, size_t end,
                const WordAlphabet& alphabet, bool split_identifiers,
                std::vector<WordSpan>* words) {
  std::vector<Char> chars;
  size_t i = start;
  while (i < end) {
    size_t length;
    if (IsBlank(DecodeAt(line, i, &length))) {
      i += length;
      continue;
    }
    size_t chunk_end = i;
    while (chunk_end < end && !IsBlank(DecodeAt(line, chunk_end, &length))) {
      chunk_end += length;
    }
    if (chunk_end > end) chunk_end = end;
    if (!IsAddress(line.substr(i, chunk_end - i))) {
      SplitChunk(line, i, chunk_end, alphabet, split_identifiers, &chars,
                 words);
    }
    i = chunk_end;
  }
}

}  // namespace scan

TextSyntax SyntaxForLanguage(std::string_view id) {
  struct Entry {
    const char* Id;
    TextSyntax Syntax;
  };
  static constexpr Entry kIds[] = {
      {"markdown", TextSyntax::kMarkdown},
      {"c", TextSyntax::kC},
      {"cpp", TextSyntax::kC},
      {"objective-c", TextSyntax::kC},
      {"objective-cpp", TextSyntax::kC},
      {"objc", TextSyntax::kC},
      {"objcpp", TextSyntax::kC},
      {"cuda", TextSyntax::kC},
      {"cuda-cpp", TextSyntax::kC},
      {"java", TextSyntax::kC},
      {"csharp", TextSyntax::kC},
      {"cs", TextSyntax::kC},
      {"go", TextSyntax::kGo},
      {"javascript", TextSyntax::kJavaScript},
      {"javascriptreact", TextSyntax::kJavaScript},
      {"typescript", TextSyntax::kJavaScript},
      {"typescriptreact", TextSyntax::kJavaScript},
      {"jsx", TextSyntax::kJavaScript},
      {"tsx", TextSyntax::kJavaScript},
      {"rust", TextSyntax::kRust},
      {"python", TextSyntax::kPython},
      {"shellscript", TextSyntax::kShell},
      {"sh", TextSyntax::kShell},
      {"bash", TextSyntax::kShell},
      {"zsh", TextSyntax::kShell},
      {"ksh", TextSyntax::kShell},
      {"dash", TextSyntax::kShell},
  };
  for (const Entry& e : kIds) {
    if (id == e.Id) return e.Syntax;
  }
  return TextSyntax::kPlain;
}

bool IsSourceSyntax(TextSyntax syntax) {
  return syntax != TextSyntax::kPlain && syntax != TextSyntax::kMarkdown;
}

void ScanLine(TextSyntax syntax, std::string_view line,
              const WordAlphabet& alphabet, ScanState* state,
              std::vector<WordSpan>* words) {
  switch (syntax) {
    case TextSyntax::kPlain:
      state->Flags = 0;
      scan::SplitWords(line, 0, line.size(), alphabet, false, words);
      return;
    case TextSyntax::kMarkdown:
      scan::ScanMarkdownLine(line, alphabet, state, words);
      return;
    default:
      scan::ScanSourceLine(syntax, line, alphabet, state, words);
      return;
  }
}

}  // namespace lxv
