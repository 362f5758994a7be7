// The TeX and LaTeX filter of lxvdict's pipe (pipe_text.h): a state
// machine that sees one character at a time, never looks ahead, and keeps
// its state across lines and across the pieces a long line comes in.
#include <cstring>
#include <string>

#include "lxvdict/markup.h"
#include "lxvdict/pipe_text.h"

namespace lxv {
namespace {

// Commands whose first arguments name things rather than say them, by the
// start of their names (\cite covers \citep, \include \includegraphics);
// [options] among those arguments go too.
struct SkippedCommand {
  const char* Name;
  int Arguments;
};
constexpr SkippedCommand kSkippedCommands[] = {
    {"cite", 1},
    {"nocite", 1},
    {"ref", 1},
    {"pageref", 1},
    {"eqref", 1},
    {"autoref", 1},
    {"cref", 1},
    {"Cref", 1},
    {"label", 1},
    {"index", 1},
    {"url", 1},
    {"input", 1},
    {"include", 1},
    {"usepackage", 1},
    {"bibliography", 1},
    {"bibitem", 1},
    {"end", 1},
    {"pagestyle", 1},
    {"thispagestyle", 1},
    {"pagenumbering", 1},
    {"hspace", 1},
    {"vspace", 1},
    {"vskip", 1},
    {"vglue", 1},
    {"parbox", 1},
    {"hyphenation", 1},
    {"selectlanguage", 1},
    {"addtocounter", 1},
    {"stepcounter", 1},
    {"color", 1},
    {"textcolor", 1},
    {"pagecolor", 1},
    {"psfig", 1},
    {"enlargethispage", 1},
    {"declaregraphicsextensions", 1},
    {"newcommand", 2},
    {"renewcommand", 2},
    {"providecommand", 2},
    {"setcounter", 2},
    {"setlength", 2},
    {"addtolength", 2},
    {"settowidth", 2},
    {"newtheorem", 2},
    {"rule", 2},
    {"addcontentsline", 2},
    {"fcolorbox", 2},
    {"definecolor", 3},
};
// Commands that take an optional argument only.
constexpr const char* kOptionalOnly[] = {"pagebreak", "nopagebreak",
                                         "linebreak", "nolinebreak"};
// Environments whose contents are math, or verbatim text.
constexpr const char* kMathEnvironments[] = {
    "math",    "displaymath", "equation", "eqnarray", "align",
    "alignat", "flalign",     "gather",   "multline"};
constexpr const char* kVerbatimEnvironments[] = {"verbatim", "Verbatim",
                                                 "lstlisting", "minted"};

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// An environment name, with or without its star, among names.
template <size_t N>
bool Among(std::string name, const char* const (&names)[N]) {
  if (!name.empty() && name.back() == '*') name.pop_back();
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

class TexMarkup final : public Markup {
 public:
  bool IsText(char32_t c) override {
    if (comment_) return false;
    return Step(c);
  }

  void EndLine() override {
    comment_ = false;
    switch (state_) {
      case State::kName:
        Finish();
        break;
      case State::kBackslash:
      case State::kVerb:
      case State::kVerbDelimiter:
        state_ = State::kText;
        break;
      case State::kDollar:
        math_ = Math::kDollar;
        state_ = State::kMath;
        break;
      default:
        break;
    }
  }

 private:
  enum class State {
    kText,
    kBackslash,  // after a backslash in text
    kName,       // a command's name
    kWaitArgument,
    kArgument,
    kOptional,
    kDollar,  // one dollar sign: math, or display math when another follows
    kMath,
    kVerbatim,  // until closing_
    kVerbDelimiter,
    kVerb,
  };
  enum class Math { kDollar, kDoubleDollar, kParen, kBracket, kClosing };

  // Starts a comment where TeX would: not in verbatim text.
  bool Comment(char32_t c) {
    if (c != '%') return false;
    comment_ = true;
    return true;
  }

  bool Step(char32_t c) {
    switch (state_) {
      case State::kText:
        if (c == '\\') {
          state_ = State::kBackslash;
          return false;
        }
        if (Comment(c)) return false;
        if (c == '$') {
          state_ = State::kDollar;
          return false;
        }
        return true;
      case State::kBackslash:
        if (IsAsciiLetter(c)) {
          name_.assign(1, static_cast<char>(c));
          state_ = State::kName;
        } else if (c == '(' || c == '[') {
          math_ = c == '(' ? Math::kParen : Math::kBracket;
          escaped_ = false;
          state_ = State::kMath;
        } else if (c == '\\') {
          // A line break, with its optional [length].
          optional_only_ = true;
          state_ = State::kWaitArgument;
        } else {
          state_ = State::kText;  // \%, \$, \', \{ ...
        }
        return false;
      case State::kName:
        if (IsAsciiLetter(c)) {
          if (name_.size() < 64) name_.push_back(static_cast<char>(c));
          return false;
        }
        if (c == '*') {
          if (name_ == "verb") {
            state_ = State::kVerbDelimiter;
          } else {
            Finish();
          }
          return false;
        }
        Finish();
        return IsText(c);
      case State::kWaitArgument:
        if (IsBlank(c) || Comment(c)) return false;
        if (c == '[' && (arguments_ > 0 || optional_only_)) {
          depth_ = 0;
          state_ = State::kOptional;
          return false;
        }
        if (c == '{' && arguments_ > 0) {
          depth_ = 1;
          escaped_ = false;
          argument_.clear();
          state_ = State::kArgument;
          return false;
        }
        arguments_ = 0;
        optional_only_ = false;
        begin_ = false;
        state_ = State::kText;
        return IsText(c);
      case State::kOptional:
        if (c == '{') ++depth_;
        if (c == '}' && depth_ > 0) --depth_;
        if (c == ']' && depth_ == 0) {
          if (optional_only_) {
            optional_only_ = false;
            state_ = arguments_ > 0 ? State::kWaitArgument : State::kText;
          } else {
            state_ = State::kWaitArgument;
          }
        }
        return false;
      case State::kArgument:
        if (escaped_) {
          escaped_ = false;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (Comment(c)) {
          return false;
        } else if (c == '{') {
          ++depth_;
        } else if (c == '}' && --depth_ == 0) {
          ArgumentDone();
          return false;
        }
        if (argument_.size() < 64 && !IsBlank(c)) {
          argument_.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
        }
        return false;
      case State::kDollar:
        math_ = c == '$' ? Math::kDoubleDollar : Math::kDollar;
        escaped_ = dollar_ = false;
        state_ = State::kMath;
        return c == '$' ? false : IsText(c);
      case State::kMath:
        if (math_ == Math::kClosing) {
          if (!Comment(c) && closing_.Push(c)) state_ = State::kText;
          return false;
        }
        if (!escaped_ && Comment(c)) return false;
        if (escaped_) {
          escaped_ = false;
          if ((math_ == Math::kParen && c == ')') ||
              (math_ == Math::kBracket && c == ']')) {
            state_ = State::kText;
          }
          return false;
        }
        if (c == '\\') {
          escaped_ = true;
          dollar_ = false;
        } else if (c == '$' && math_ == Math::kDollar) {
          state_ = State::kText;
        } else if (c == '$' && math_ == Math::kDoubleDollar) {
          if (dollar_) state_ = State::kText;
          dollar_ = true;
        } else {
          dollar_ = false;
        }
        return false;
      case State::kVerbatim:
        if (preamble_ && Comment(c)) return false;
        if (closing_.Push(c)) state_ = State::kText;
        return false;
      case State::kVerbDelimiter:
        delimiter_ = c;
        state_ = State::kVerb;
        return false;
      case State::kVerb:
        if (c == delimiter_) state_ = State::kText;
        return false;
    }
    return true;
  }

  // A command's name is complete.
  void Finish() {
    state_ = State::kText;
    if (name_ == "verb") {
      state_ = State::kVerbDelimiter;
      return;
    }
    if (StartsWith(name_, "documentclass") ||
        StartsWith(name_, "documentstyle")) {
      // The preamble names packages and options, up to the document.
      closing_.Set("\\begin{document}");
      preamble_ = true;
      state_ = State::kVerbatim;
      return;
    }
    if (StartsWith(name_, "begin")) {
      begin_ = true;
      arguments_ = 1;
      state_ = State::kWaitArgument;
      return;
    }
    for (const char* n : kOptionalOnly) {
      if (StartsWith(name_, n)) {
        optional_only_ = true;
        state_ = State::kWaitArgument;
        return;
      }
    }
    for (const SkippedCommand& s : kSkippedCommands) {
      if (StartsWith(name_, s.Name)) {
        arguments_ = s.Arguments;
        state_ = State::kWaitArgument;
        return;
      }
    }
  }

  void ArgumentDone() {
    --arguments_;
    state_ = arguments_ > 0 ? State::kWaitArgument : State::kText;
    if (!begin_) return;
    begin_ = false;
    const std::string& env = argument_;
    if (Among(env, kMathEnvironments)) {
      closing_.Set("\\end{" + env + "}");
      math_ = Math::kClosing;
      state_ = State::kMath;
    } else if (Among(env, kVerbatimEnvironments)) {
      closing_.Set("\\end{" + env + "}");
      preamble_ = false;
      state_ = State::kVerbatim;
    } else if (env == "tabular" || env == "array" || env == "thebibliography") {
      arguments_ = 1;  // the column layout, the widest label
      state_ = State::kWaitArgument;
    } else if (env == "tabular*" || env == "tabularx") {
      arguments_ = 2;  // the width too
      state_ = State::kWaitArgument;
    } else if (Among(env, {"figure", "table"})) {
      optional_only_ = true;  // the placement, [htbp]
      state_ = State::kWaitArgument;
    }
  }

  State state_ = State::kText;
  Math math_ = Math::kDollar;
  bool comment_ = false;
  bool escaped_ = false;
  bool dollar_ = false;  // display math: one closing dollar sign seen
  std::string name_;
  int arguments_ = 0;  // arguments still to skip
  bool optional_only_ = false;
  bool begin_ = false;     // the argument is the name of an environment
  bool preamble_ = false;  // kVerbatim is the preamble, where % comments
  int depth_ = 0;
  std::string argument_;
  Closing closing_;
  char32_t delimiter_ = 0;
};

}  // namespace

std::unique_ptr<Markup> NewTexMarkup() { return std::make_unique<TexMarkup>(); }

}  // namespace lxv
