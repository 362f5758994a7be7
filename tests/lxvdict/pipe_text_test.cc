// lxvdict pipe cutting text into words: words in any script answered
// whole, text looked up composed (NFC) with offsets in the characters as
// sent, words with digits, and the TeX and HTML modes, judged beside
// hunspell on the same files (pipe_fixture.h).
#include <cstdlib>
#include <sstream>

#include "tests/lxvdict/pipe_fixture.h"

namespace lxv {
namespace {

// Every word is answered whole, as the editor sent it: one answer for a
// word with letters code page 437 lacks (hunspell: "# Smørrebrød 1"),
// suggestions from the letters it has; a decomposed accent is part of its
// word and looked up composed, while offsets count what was sent.
TEST_F(PipeTest, WordsOfAnyScriptAreAnsweredWhole) {
  const TextCase cases[] = {
      {"a letter code page 437 lacks",
       "^Sm\xC3\xB8rrebr\xC3\xB8"
       "d\n",
       "# Sm\xC3\xB8rrebr\xC3\xB8"
       "d 1\n\n"},
      {"two of them, and the offset after them",
       "^\xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "ka wrold\n",
       "# \xC5\x81\xC3\xB3"
       "d\xC5\xBA"
       "ka 1\n& wrold 2 8: world, word\n\n"},
      {"suggested from its letters without the accent",
       "^Dvo\xC5\x99\xC3\xA1k\n", "& Dvo\xC5\x99\xC3\xA1k 1 1: Dvorak\n\n"},
      {"a decomposed word is looked up composed", "^cafe\xCC\x81 wrold\n",
       "*\n& wrold 2 7: world, word\n\n"},
      {"and answered as it was sent", "^cafe\xCC\x81s\n",
       "& cafe\xCC\x81s 1 1: caf\xC3\xA9\n\n"},
      {"a letter with two marks", "^Z\xCC\x88u\xCC\x88rich teh\n",
       "# Z\xCC\x88u\xCC\x88rich 1\n& teh 3 10: the, tea, ten\n\n"},
      {"a word with a letter of another script",
       "^well\xD0\xB0 \xD0\xBC\xD0\xB8\xD1\x80\n",
       "& well\xD0\xB0 2 1: well, would\n# \xD0\xBC\xD0\xB8\xD1\x80 7\n\n"},
  };
  for (const TextCase& c : cases) ExpectAnswers(c, Pipe(c.input));
  // Accepted for the session in any case and form.
  ExpectAnswers({"accepted",
                 "@Sm\xC3\xB8rrebr\xC3\xB8"
                 "d\n",
                 "*\n*\n\n"},
                Pipe("@Sm\xC3\xB8rrebr\xC3\xB8"
                     "d\n^sm\xC3\xB8rrebr\xC3\xB8"
                     "d SM\xC3\x98RREBR\xC3\x98"
                     "D\n"));
}

// As hunspell answers them with its English dictionary: numbers and
// ordinals are known, a word with digits is unknown and answered whole,
// with suggestions from its letters.
TEST_F(PipeTest, WordsWithDigitsAreAnsweredWhole) {
  const TextCase cases[] = {
      {"numbers", "^12 3.14 1,000 12-14\n", "*\n*\n*\n*\n*\n*\n\n"},
      {"ordinals", "^1st 2nd 3rd 4th 11th 12th 13th 21st 22nd 101st 2ND\n",
       "*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n*\n\n"},
      {"ordinals spelt wrong", "^1th 11st\n",
       "& 1th 3 1: the, ten, tea\n# 11st 5\n\n"},
      {"letters and digits", "^teh5 abc123 5teh\n",
       "& teh5 3 1: the, tea, ten\n# abc123 6\n& 5teh 3 13: the, tea, ten\n\n"},
  };
  for (const TextCase& c : cases) ExpectAnswers(c, Pipe(c.input));
}

// ---- TeX and HTML
// ------------------------------------------------------------

// The mode comes from the command line (-t, -H) or from '+' (TeX, as Emacs
// asks for it in latex-mode); '-' goes back to the command line's.
TEST_F(PipeTest, TheModeOfTheText) {
  const std::string tex = "^\\emph{wrold} \\ref{teh}\n";
  const std::string html = "^<b title=\"teh\">wrold</b>\n";
  const std::string plain_tex =
      "# emph 2\n& wrold 2 7: world, word\n# ref 15\n& teh "
      "3 19: "
      "the, tea, ten\n\n";
  const std::string wrold_at_7 = "& wrold 2 7: world, word\n\n";
  const std::string wrold_at_16 = "& wrold 2 16: world, word\n\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
    std::string answers;
  } cases[] = {
      {"plain", {}, tex, plain_tex},
      {"-t", {"-t"}, tex, wrold_at_7},
      {"+ and -", {}, "+\n" + tex + "-\n" + tex, wrold_at_7 + plain_tex},
      {"-H", {"-H"}, html, wrold_at_16},
      {"- keeps -H", {"-H"}, "-\n" + html, wrold_at_16},
      {"+ after -H, then -",
       {"-H"},
       "+\n" + tex + "-\n" + html,
       wrold_at_7 + wrold_at_16},
  };
  for (const auto& c : cases) {
    ExpectAnswers({c.name, c.input, c.answers}, Pipe(c.input, c.args));
  }
}

// Where the pipe skips more than hunspell does, on purpose: a figure's
// placement, math environments hunspell does not know, \begin {name} with
// a blank, a comment in the preamble; and a line where hunspell loses its
// empty line, answered as every other.
TEST_F(PipeTest, TexBeyondHunspell) {
  const TextCase cases[] = {
      {"placement", "^\\begin{figure}[htbp] teh\n",
       "& teh 3 22: the, tea, ten\n\n"},
      {"math environments",
       "^\\begin{gather*} x \\end{gather*}\\begin{eqnarray}y\\end{eqnarray} "
       "teh\n",
       "& teh 3 64: the, tea, ten\n\n"},
      {"a blank before the name",
       "^\\begin {equation} x \\end {equation} teh\n",
       "& teh 3 37: the, tea, ten\n\n"},
      {"quotes", "^``wrold'' teh\n",
       "& wrold 2 3: world, word\n& teh 3 11: the, tea, ten\n\n"},
      {"a comment in the preamble",
       "^\\documentclass{article}\n^% \\begin{document}\n^teh\n"
       "^\\begin{document}\n^teh\n",
       "\n\n\n\n& teh 3 1: the, tea, ten\n\n"},
  };
  for (const TextCase& c : cases) ExpectAnswers(c, Pipe(c.input, {"-t"}));
}

// The misspellings hunspell -a -t and -H find in the same files with a
// dictionary of the same words: the same words at the same offsets.
// Suggestions differ (hunspell has its own) and are not compared.
class BesideHunspell : public PipeTest {
 protected:
  void SetUp() override {
    PipeTest::SetUp();
    if (system("command -v hunspell >/dev/null 2>&1") != 0) {
      if (std::getenv("CI") != nullptr) {
        FAIL() << "hunspell is missing; .ci/run installs it";
      }
      GTEST_SKIP() << "hunspell is not installed (apt-get install hunspell)";
    }
    // The same words; one-letter words are known to the pipe.
    std::string dic;
    int count = 0;
    std::istringstream words(std::string(kMainWords) + "a\nI\n");
    for (std::string w; std::getline(words, w); ++count) dic += w + "\n";
    WriteFileBytes(Path("same.dic"), std::to_string(count) + "\n" + dic);
    WriteFileBytes(Path("same.aff"), "SET UTF-8\nWORDCHARS 0123456789\n");
  }

  // The unknown words of the answers: "WORD OFFSET" a line, and "|" for
  // each empty line.
  static std::string Misspellings(const std::string& answers) {
    std::istringstream lines(answers);
    std::string found;
    std::string line;
    std::getline(lines, line);  // the version line
    while (std::getline(lines, line)) {
      if (line.empty()) {
        found += "|\n";
      } else if (line[0] == '&' || line[0] == '#') {
        std::istringstream fields(line.substr(2));
        std::string word, count, offset;
        fields >> word >> count >> offset;
        if (line[0] == '&') {
          offset.pop_back();  // the colon
        } else {
          offset = count;
        }
        found += word + " " + offset + "\n";
      }
    }
    return found;
  }

  void Compare(const std::string& file, const std::string& text,
               const std::string& mode, const std::string& expected) {
    SCOPED_TRACE(file);
    // As editors send text: every line after '^'.
    std::string input;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
      input += "^" + line + "\n";
    WriteFileBytes(Path(file), input);
    ProgramOptions options;
    options.Input = input;
    options.WorkingDirectory = dir_.path();
    ProgramResult theirs = testing::RunProgram(
        "/bin/sh", {"-c", "exec hunspell -a -d same " + mode}, options);
    ASSERT_EQ(theirs.ExitCode, 0) << theirs.Errors;
    ProgramResult ours = Pipe(input, {mode});
    ASSERT_EQ(ours.ExitCode, 0) << Describe(ours);
    EXPECT_EQ(Misspellings(ours.Output), Misspellings(theirs.Output));
    // And what both find, written out.
    EXPECT_EQ(Misspellings(ours.Output), expected);
  }
};

TEST_F(BesideHunspell, TexFiles) {
  Compare("paper.tex",
          "\\documentclass[a4paper,twocolumn]{article}\n"
          "\\usepackage[utf8]{inputenc} wrold\n"
          "\\begin{document}\n"
          "The wrold is \\emph{helo} and \\textbf{cat} on \\textit{wel}.\n"
          "See \\ref{fig:zork} and \\cite{knuth84,lamprt} with "
          "\\label{sec:intro}.\n"
          "\\includegraphics[width=0.5\\textwidth]{figs/plotx.pdf}\n"
          "Math $x^2 + yy = zz$ and \\[ abc + def \\] and \\( ghi \\) done. "
          "% a commnt\n"
          "\\begin{figure} \\caption{Teh caption} \\end{figure}\n"
          "\\section*{Introdction} \\footnote{wrold} \\url{http://exmple.com}\n"
          "\\verb|xyzw| \\input{chapr} \\include{chapz} \\bibliography{refsx}\n"
          "\\newcommand{\\foo}[1]{#1bar} \\hspace{3cm} \\vspace*{2pt}\n"
          "$$ display mathx $$ text \\\\ next \\% percnt\n"
          "\\begin{equation} eqn \\end{equation} \\pagestyle{headings}\n"
          "\\begin{tabular}{lll} zebra & cell \\\\[2pt] \\end{tabular}\n"
          "\\setlength{\\parindent}{0pt} \\definecolor{mine}{rgb}{1,0,0} "
          "hello\n"
          "\\citep[see][p.~5]{doe99} \\textcolor{red}{wrold} "
          "\\begin{verbatim}\n"
          "verbatim wrold\n"
          "\\end{verbatim} teh $a\n"
          "b$ zebra\n",
          "-t",
          "|\n|\n|\n"
          "wrold 5\nis 11\nhelo 20\nand 26\nwel 54\n|\n"
          "See 1\nand 20\nwith 46\n|\n|\n"
          "Math 1\nand 22\nand 42\ndone 56\n|\n"
          "Teh 25\ncaption 29\n|\n"
          "Introdction 11\nwrold 34\n|\n|\n|\n"
          "text 21\nnext 29\npercnt 37\n|\n|\n"
          "cell 30\n|\n|\n"
          "wrold 42\n|\n|\n"
          "teh 16\n|\n|\n");
}

TEST_F(BesideHunspell, HtmlFiles) {
  Compare("page.html",
          "<!DOCTYPE html>\n"
          "<html lang=\"en\"><head><title>Teh wrold</title>\n"
          "<meta name=\"description\" content=\"zzza hello\">\n"
          "<style> body { colr: red } </style>\n"
          "<script type=\"text/javascript\">var wrold = 1;</script></head>\n"
          "<body class=\"mane\">\n"
          "<!-- a commnt\n"
          "  that spans lines -->\n"
          "<p>Hello wrold &amp; the cat&nbsp;on teh <a "
          "href=\"http://exmple.com/path\" title=\"zebra wrold\">known</a> "
          "well.</p>\n"
          "<img src=\"pic.png\" alt=\"A cta on the world\">\n"
          "<p title='x > y zzzb'>caf&eacute; zebra</p>\n"
          "<pre>code wrold\n"
          "more</pre> <code>teh</code> tea\n"
          "<p\n"
          " class=\"zzza\">helo</p>\n"
          "</body></html>\n",
          "-H",
          "|\nTeh 30\nwrold 34\n|\n|\n|\n|\n|\n|\n|\n"
          "wrold 10\nteh 38\n|\n"
          "cta 27\n|\n"
          "caf 23\n|\n|\n|\n|\n"
          "helo 15\n|\n|\n");
}

}  // namespace
}  // namespace lxv
