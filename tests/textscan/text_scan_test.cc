// The words the scanners give for plain text, Markdown and source files,
// line by line, against literal lists.
#include "textscan/text_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lxv {
namespace {

// ASCII letters and digits, "é" and "ï" (lower case), "'", "’" and "-"
// joining, and the Greek letters as letters no dictionary holds.
class TestAlphabet final : public WordAlphabet {
 public:
  CharClass ClassOf(char32_t c) const override {
    if (c >= 'a' && c <= 'z') return CharClass::kLower;
    if (c >= 'A' && c <= 'Z') return CharClass::kUpper;
    if (c >= '0' && c <= '9') return CharClass::kDigit;
    if (c == 0xE9 || c == 0xEF) return CharClass::kLower;
    if (c == '\'' || c == '-' || c == 0x2019) return CharClass::kJoiner;
    if (c >= 0x3B1 && c <= 0x3C9) return CharClass::kForeign;
    return CharClass::kOther;
  }
};

// The words of text, lines split at "\n": each word as it stands, a part
// after "~", lines joined by " | ".
std::string Scan(TextSyntax syntax, const std::string& text) {
  TestAlphabet alphabet;
  ScanState state;
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    const std::string line = text.substr(start, end - start);
    std::vector<WordSpan> words;
    ScanLine(syntax, line, alphabet, &state, &words);
    if (start > 0) out += " | ";
    for (size_t k = 0; k < words.size(); ++k) {
      if (k > 0) out += " ";
      if (words[k].Part) out += "~";
      out += line.substr(words[k].Start, words[k].End - words[k].Start);
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

struct Case {
  const char* name;
  TextSyntax syntax;
  std::string text;
  std::string words;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.syntax, c.text), c.words) << c.name;
  }
}

TEST(TextScanTest, PlainText) {
  const TextSyntax p = TextSyntax::kPlain;
  RunCases({
      {"words and separators", p, "Hello, wrold! (twice)", "Hello wrold twice"},
      {"apostrophes and hyphens inside a word", p,
       "don't 'quoted' don’t well-known -x- ",
       "don't quoted don’t "
       "well-known ~well ~known x"},
      {"digits keep a word from being checked", p, "abc123 2nd x86 ok", "ok"},
      {"a word with a letter no dictionary holds is passed over", p,
       "naïve café λόγος aλb", "naïve café"},
      {"URLs and e-mail addresses", p,
       "see https://wrold.example/a-b?c=d, www.wrold.org (ann@wrold.org) "
       "mailto:x@y.z and",
       "see and"},
      {"a mention and a tag", p, "@wrold \\wrold ok", "ok"},
      {"camelCase is not split in prose", p, "iPhone camelCase",
       "iPhone camelCase"},
      {"snake_case falls apart anyway", p, "snake_case", "snake case"},
  });
}

TEST(TextScanTest, Markdown) {
  const TextSyntax m = TextSyntax::kMarkdown;
  RunCases({
      {"code spans, of one and of two backticks", m,
       "a `wrold` b ``x ` y`` c `open", "a b c open"},
      {"links: text checked, target and label not", m,
       "[the wrold](http://x.y/wrold \"t\") and [ref][wrold] ![alt](img.png)",
       "the wrold and ref alt"},
      {"a link reference definition", m, "[wrold]: http://wrold.org/ \"T\"",
       ""},
      {"autolinks, tags and entities", m,
       "<http://wrold.org> <span class=\"wrold\">in</span> &amp; &#233; x",
       "in x"},
      {"escapes", m, "\\*not\\* em", "not em"},
      {"a fenced block, closed by a longer fence of the same kind", m,
       "before\n````py\nwrold\n```\nstill\n`````\nafter",
       "before |  |  |  |  |  | after"},
      {"a tilde fence is not closed by backticks", m,
       "~~~\nwrold\n```\n~~~\nafter", " |  |  |  | after"},
      {"an indented block after a blank line", m,
       "para\n\n    wrold code\n\tmore\n\nback", "para |  |  |  |  | back"},
      {"indented lines inside a list are prose", m,
       "- item\n\n    more words\n\nout", "item |  | more words |  | out"},
      {"indented continuation of a paragraph is prose", m, "para\n    lazy",
       "para | lazy"},
      {"front matter at the very start", m, "---\ntitle: wrold\n---\ntext",
       " |  |  | text"},
      {"a rule later is no front matter", m, "text\n---\nmore",
       "text |  | more"},
      {"block quotes with a fence inside", m, "> quote\n> ```\n> wrold\n> ```",
       "quote |  |  | "},
  });
}

TEST(TextScanTest, SourceFiles) {
  RunCases({
      {"C: comments and strings, not code", TextSyntax::kC,
       "int wrold = 1; // a cownter\nchar* s = \"hello wrold\"; /* x */ y",
       "a cownter | hello wrold x"},
      {"C: block comments over lines", TextSyntax::kC,
       "/* one\n two */ code /* three */\nint four;", "one | two three | "},
      {"C: camelCase and snake_case in comments", TextSyntax::kC,
       "// parseHTTPReply get_wrold_name utf8Decoder",
       "parseHTTPReply ~parse ~HTTP ~Reply get wrold name Decoder"},
      {"C: escapes and printf conversions in strings", TextSyntax::kC,
       "printf(\"%-8.3lf items\\nnext\\x41b %% done\");", "items next done"},
      {"C: includes, char literals and digit separators", TextSyntax::kC,
       "#include \"wrold.h\"\nchar c = '\"'; int n = 1'000; // ok", " | ok"},
      {"C++: raw strings over lines", TextSyntax::kC,
       "auto s = R\"xy(one \"two\"\nthree)\" four)xy\"; // five",
       "one two | three four five"},
      {"C: a string left open ends with its line", TextSyntax::kC,
       "char* s = \"open\nint x; // closed", "open | closed"},
      {"Python: comments, strings, docstrings", TextSyntax::kPython,
       "#!/usr/bin/env python3\nx = 'one' + \"two\" # "
       "three\n\"\"\"four\nfive\"\"\" "
       "+ f'{six}'",
       " | one two three | four | five six"},
      {"shell: comments only at a word's start, expansions skipped",
       TextSyntax::kShell,
       "echo ${x#y} $# 'one $two' \"three $four ${five} $(six)\" # seven",
       "one two three seven"},
      {"shell: here-documents", TextSyntax::kShell,
       "cat <<-EOF >x\n\tone $two\n\tEOF\nyes # three\ncat <<'E'\nfour "
       "$five\nE",
       " | one |  | three |  | four five | "},
      {"Rust: nested comments, raw strings, lifetimes", TextSyntax::kRust,
       "/* one /* two */ three */ fn f<'a>(c: char) { let s = r#\"four \"\"#; "
       "let c = 'x'; } // five",
       "one two three four five"},
      {"Rust: strings over lines", TextSyntax::kRust,
       "let s = \"one\ntwo\"; // three", "one | two three"},
      {"JavaScript: templates and regular expressions", TextSyntax::kJavaScript,
       "const r = /don't\"x/g; const t = `one\ntwo`; // three",
       "one | two three"},
      {"JavaScript: a division is no regular expression",
       TextSyntax::kJavaScript, "x = a / b; // one / two", "one two"},
      {"Go: raw strings", TextSyntax::kGo, "s := `one\\n\ntwo` // three",
       "one | two three"},
  });
}

TEST(TextScanTest, LanguageIds) {
  EXPECT_EQ(SyntaxForLanguage("markdown"), TextSyntax::kMarkdown);
  EXPECT_EQ(SyntaxForLanguage("cpp"), TextSyntax::kC);
  EXPECT_EQ(SyntaxForLanguage("typescriptreact"), TextSyntax::kJavaScript);
  EXPECT_EQ(SyntaxForLanguage("sh"), TextSyntax::kShell);
  EXPECT_EQ(SyntaxForLanguage("shellscript"), TextSyntax::kShell);
  EXPECT_EQ(SyntaxForLanguage("rust"), TextSyntax::kRust);
  EXPECT_EQ(SyntaxForLanguage("python"), TextSyntax::kPython);
  EXPECT_EQ(SyntaxForLanguage("gitcommit"), TextSyntax::kPlain);
  EXPECT_EQ(SyntaxForLanguage(""), TextSyntax::kPlain);
}

}  // namespace
}  // namespace lxv
