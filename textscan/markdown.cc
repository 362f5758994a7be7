// Markdown: the prose of a line, without code spans and blocks (fenced and
// indented), link targets and reference labels, link reference
// definitions, autolinks and HTML tags, entities and front matter.
//
// It follows CommonMark's block rules as far as one line and a small state
// can: fences of three or more backticks or tildes (closed by at least as
// many of the same), code indented by four columns after a blank line
// outside a list, a "---" front matter at the very start. A code span must
// close on its own line.
#include <cstring>

#include "textscan/scan_internal.h"

namespace lxv::scan {
namespace {

enum Mode : uint8_t { kText = 0, kFence, kIndentedCode, kFrontMatter };
enum Flag : uint8_t { kPreviousBlank = 2, kInList = 4 };

bool IsSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

bool IsBlankFrom(std::string_view line, size_t i) {
  for (; i < line.size(); ++i) {
    if (!IsSpaceOrTab(line[i]) && line[i] != '\r') return false;
  }
  return true;
}

size_t RunOf(std::string_view line, size_t i, char c) {
  size_t k = i;
  while (k < line.size() && line[k] == c) ++k;
  return k - i;
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsListMarker(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest[0] == '-' || rest[0] == '*' || rest[0] == '+') {
    return rest.size() == 1 || IsSpaceOrTab(rest[1]);
  }
  size_t k = 0;
  while (k < rest.size() && k < 9 && rest[k] >= '0' && rest[k] <= '9') ++k;
  if (k == 0 || k >= rest.size() || (rest[k] != '.' && rest[k] != ')')) {
    return false;
  }
  return k + 1 == rest.size() || IsSpaceOrTab(rest[k + 1]);
}

// "[label]: destination ...": nothing of it is prose.
bool IsReferenceDefinition(std::string_view rest) {
  if (rest.empty() || rest[0] != '[') return false;
  const size_t close = rest.find(']');
  return close != std::string_view::npos && close > 1 &&
         close + 1 < rest.size() && rest[close + 1] == ':';
}

// The end of the bracketed stretch that starts with open at i, with nested
// pairs and backslash escapes; npos when it does not close on the line.
size_t MatchingClose(std::string_view line, size_t i, char open, char close) {
  int depth = 0;
  for (size_t k = i; k < line.size(); ++k) {
    if (line[k] == '\\') {
      ++k;
    } else if (line[k] == open) {
      ++depth;
    } else if (line[k] == close && --depth == 0) {
      return k;
    }
  }
  return std::string_view::npos;
}

// The inline prose of line from byte from on.
void ScanInline(std::string_view line, size_t from,
                const WordAlphabet& alphabet, std::vector<WordSpan>* words) {
  const size_t n = line.size();
  size_t prose = from;
  auto skip_to = [&](size_t at, size_t resume) {
    if (at > prose) SplitWords(line, prose, at, alphabet, false, words);
    prose = resume;
  };
  size_t i = from;
  while (i < n) {
    const char c = line[i];
    if (c == '\\' && i + 1 < n &&
        std::strchr("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", line[i + 1]) !=
            nullptr &&
        line[i + 1] != '\0') {
      skip_to(i, i + 2);
      i += 2;
    } else if (c == '`') {
      // A code span closes with a run of exactly as many backticks.
      const size_t run = RunOf(line, i, '`');
      size_t k = i + run;
      size_t close = std::string_view::npos;
      while (k < n) {
        const size_t other = RunOf(line, k, '`');
        if (other == run) {
          close = k;
          break;
        }
        k += other > 0 ? other : 1;
      }
      if (close == std::string_view::npos) {
        i += run;
      } else {
        skip_to(i, close + run);
        i = close + run;
      }
    } else if (c == ']' && i + 1 < n &&
               (line[i + 1] == '(' || line[i + 1] == '[')) {
      // A link's target, or a reference link's label.
      const char open = line[i + 1];
      const size_t close =
          MatchingClose(line, i + 1, open, open == '(' ? ')' : ']');
      const size_t resume = close == std::string_view::npos ? n : close + 1;
      skip_to(i, resume);
      i = resume;
    } else if (c == '<' && i + 1 < n &&
               (IsAsciiLetter(line[i + 1]) || line[i + 1] == '/' ||
                line[i + 1] == '!' || line[i + 1] == '?')) {
      // An autolink or an HTML tag.
      const size_t close = line.find('>', i + 1);
      if (close == std::string_view::npos) {
        ++i;
      } else {
        skip_to(i, close + 1);
        i = close + 1;
      }
    } else if (c == '&') {
      size_t k = i + 1;
      if (k < n && line[k] == '#') ++k;
      const size_t name = k;
      while (k < n && k - name < 32 &&
             (IsAsciiLetter(line[k]) || (line[k] >= '0' && line[k] <= '9'))) {
        ++k;
      }
      if (k > name && k < n && line[k] == ';') {
        skip_to(i, k + 1);
        i = k + 1;
      } else {
        ++i;
      }
    } else {
      ++i;
    }
  }
  skip_to(n, n);
}

}  // namespace

void ScanMarkdownLine(std::string_view line, const WordAlphabet& alphabet,
                      ScanState* state, std::vector<WordSpan>* words) {
  const bool first = (state->Flags & kFirstLine) != 0;
  state->Flags &= static_cast<uint8_t>(~kFirstLine);
  std::string_view trimmed = line;
  while (!trimmed.empty() &&
         (IsSpaceOrTab(trimmed.back()) || trimmed.back() == '\r')) {
    trimmed.remove_suffix(1);
  }
  if (state->Mode == kFrontMatter) {
    if (trimmed == "---" || trimmed == "...") {
      state->Mode = kText;
      state->Flags |= kPreviousBlank;
    }
    return;
  }
  if (first && trimmed == "---") {
    state->Mode = kFrontMatter;
    return;
  }

  // Block quote markers, then the indentation in columns.
  size_t i = 0;
  for (;;) {
    size_t k = i;
    while (k < line.size() && k - i < 3 && line[k] == ' ') ++k;
    if (k < line.size() && line[k] == '>') {
      i = k + 1;
      if (i < line.size() && line[i] == ' ') ++i;
    } else {
      break;
    }
  }
  size_t columns = 0;
  size_t body = i;
  while (body < line.size() && IsSpaceOrTab(line[body])) {
    columns = line[body] == '\t' ? (columns / 4 + 1) * 4 : columns + 1;
    ++body;
  }
  const std::string_view rest = line.substr(body);
  const bool blank = IsBlankFrom(line, body);

  if (state->Mode == kFence) {
    const size_t run = RunOf(line, body, static_cast<char>(state->Close));
    if (run >= state->Count && IsBlankFrom(line, body + run)) {
      state->Mode = kText;
      state->Close = 0;
      state->Count = 0;
    }
    return;
  }
  if (state->Mode == kIndentedCode) {
    if (blank || columns >= 4) return;
    state->Mode = kText;
  }
  if (blank) {
    state->Flags |= kPreviousBlank;
    return;
  }
  const bool after_blank = (state->Flags & kPreviousBlank) != 0;
  state->Flags &= static_cast<uint8_t>(~kPreviousBlank);

  for (const char fence : {'`', '~'}) {
    const size_t run = RunOf(line, body, fence);
    if (run >= 3 && (fence == '~' ||
                     line.find('`', body + run) == std::string_view::npos)) {
      state->Mode = kFence;
      state->Close = static_cast<uint8_t>(fence);
      state->Count = static_cast<uint16_t>(run > 0xFFFF ? 0xFFFF : run);
      return;
    }
  }
  if (columns >= 4 && after_blank && (state->Flags & kInList) == 0) {
    state->Mode = kIndentedCode;
    return;
  }
  if (IsListMarker(rest)) {
    state->Flags |= kInList;
  } else if (columns == 0 && after_blank) {
    state->Flags &= static_cast<uint8_t>(~kInList);
  }
  if (IsReferenceDefinition(rest)) return;
  ScanInline(line, body, alphabet, words);
}

}  // namespace lxv::scan
