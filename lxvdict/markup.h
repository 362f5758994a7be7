// Pieces shared by the TeX and HTML filters of lxvdict's pipe.
#ifndef LXV_LXVDICT_MARKUP_H_
#define LXV_LXVDICT_MARKUP_H_

#include <string>

namespace lxv {

inline bool IsAsciiLetter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
inline bool IsBlank(char32_t c) { return c == ' ' || c == '\t' || c == '\r'; }
inline char32_t AsciiLower(char32_t c) {
  return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Matches a closing string (\end{equation}, </script) against the last
// characters seen, blanks left out.
class Closing {
 public:
  void Set(std::string text) {
    text_ = std::move(text);
    tail_.clear();
  }
  bool Push(char32_t c) {
    if (IsBlank(c)) return false;
    tail_.push_back(c < 0x80 ? static_cast<char>(c) : '\x01');
    if (tail_.size() > text_.size()) tail_.erase(0, 1);
    return tail_ == text_;
  }

 private:
  std::string text_;
  std::string tail_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_MARKUP_H_
