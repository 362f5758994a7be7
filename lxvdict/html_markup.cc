// The HTML, XML and SGML filter of lxvdict's pipe (pipe_text.h): a state
// machine that sees one character at a time, never looks ahead, and keeps
// its state across lines and across the pieces a long line comes in.
#include <string>

#include "lxvdict/markup.h"
#include "lxvdict/pipe_text.h"

namespace lxv {
namespace {

bool IsNameChar(char32_t c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == ':' || c == '-' ||
         c == '_' || c == '.';
}

// Elements whose contents are no prose.
constexpr const char* kRawElements[] = {"script", "style", "code", "pre"};

class HtmlMarkup final : public Markup {
 public:
  bool IsText(char32_t c) override {
    switch (state_) {
      case State::kText:
        if (c == '<') {
          tag_.clear();
          closing_tag_ = self_closing_ = false;
          state_ = State::kTagStart;
          return false;
        }
        if (c == '&') {
          entity_ = 0;
          state_ = State::kEntity;
          return false;
        }
        return true;
      case State::kEntity:
        if ((IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '#') &&
            entity_ < 32) {
          ++entity_;
          return false;
        }
        state_ = State::kText;
        return c == ';' ? false : IsText(c);
      case State::kTagStart:
        if (c == '!') {
          state_ = State::kBang;
        } else if (c == '/') {
          closing_tag_ = true;
          state_ = State::kTagName;
        } else if (IsAsciiLetter(c)) {
          tag_.assign(1, static_cast<char>(AsciiLower(c)));
          state_ = State::kTagName;
        } else {
          state_ = State::kTag;
          return IsText(c);
        }
        return false;
      case State::kBang:
        state_ = c == '-' ? State::kBangDash : State::kTag;
        return false;
      case State::kBangDash:
        if (c == '-') {
          dashes_ = 0;
          state_ = State::kComment;
        } else {
          state_ = State::kTag;
        }
        return false;
      case State::kComment:
        if (c == '>' && dashes_ >= 2) {
          state_ = State::kText;
        } else {
          dashes_ = c == '-' ? dashes_ + 1 : 0;
        }
        return false;
      case State::kTagName:
        if (IsNameChar(c)) {
          if (tag_.size() < 16)
            tag_.push_back(static_cast<char>(AsciiLower(c)));
          return false;
        }
        state_ = State::kTag;
        return IsText(c);
      case State::kTag:
        if (c == '>') {
          EndTag();
        } else if (c == '"' || c == '\'') {
          quote_ = c;
          alt_ = false;
          state_ = State::kQuoted;
        } else if (c == '=') {
          alt_ = false;
          state_ = State::kBeforeValue;
        } else if (IsNameChar(c)) {
          attribute_.assign(1, static_cast<char>(AsciiLower(c)));
          state_ = State::kAttribute;
        }
        if (!IsBlank(c)) self_closing_ = c == '/';
        return false;
      case State::kAttribute:
        if (IsNameChar(c)) {
          if (attribute_.size() < 16) {
            attribute_.push_back(static_cast<char>(AsciiLower(c)));
          }
          return false;
        }
        if (IsBlank(c)) return false;
        if (c == '=') {
          // Only the alternative text of an image is prose.
          alt_ = attribute_ == "alt";
          state_ = State::kBeforeValue;
          return false;
        }
        state_ = State::kTag;
        return IsText(c);
      case State::kBeforeValue:
        if (IsBlank(c)) return false;
        if (c == '"' || c == '\'') {
          quote_ = c;
          state_ = State::kQuoted;
          return false;
        }
        if (c == '>') {
          EndTag();
          return false;
        }
        state_ = State::kUnquoted;
        return alt_;
      case State::kQuoted:
        if (c == quote_) {
          state_ = State::kTag;
          return false;
        }
        return alt_;
      case State::kUnquoted:
        if (IsBlank(c)) {
          state_ = State::kTag;
          return false;
        }
        if (c == '>') {
          EndTag();
          return false;
        }
        return alt_;
      case State::kRaw:
        if (closing_.Push(AsciiLower(c))) {
          tag_ = raw_;
          closing_tag_ = true;
          state_ = State::kTagName;
        }
        return false;
    }
    return true;
  }

  void EndLine() override {
    // A line end is a blank: it ends a name and an unquoted value.
    if (state_ == State::kTagName || state_ == State::kAttribute ||
        state_ == State::kUnquoted) {
      IsText(' ');
    }
  }

 private:
  enum class State {
    kText,
    kEntity,
    kTagStart,  // after <
    kBang,      // <!
    kBangDash,  // <!-
    kComment,
    kTagName,
    kTag,  // between attributes
    kAttribute,
    kBeforeValue,
    kQuoted,
    kUnquoted,
    kRaw,  // inside script, style, code or pre
  };

  void EndTag() {
    state_ = State::kText;
    if (closing_tag_ || self_closing_) return;
    for (const char* raw : kRawElements) {
      if (tag_ == raw) {
        raw_ = tag_;
        closing_.Set("</" + raw_);
        state_ = State::kRaw;
      }
    }
  }

  State state_ = State::kText;
  std::string tag_;
  std::string raw_;
  std::string attribute_;
  bool closing_tag_ = false;
  bool self_closing_ = false;
  bool alt_ = false;
  char32_t quote_ = 0;
  int entity_ = 0;
  int dashes_ = 0;
  Closing closing_;
};

}  // namespace

std::unique_ptr<Markup> NewHtmlMarkup() {
  return std::make_unique<HtmlMarkup>();
}

}  // namespace lxv
