// The language server's judge of words.
#include "lxvdict/lsp_check.h"

#include "lxvdict/lxvdict.h"
#include "lxvdict/pipe_text.h"
#include "lxvdict/word_store.h"

namespace lxv {

DictionaryJudge::DictionaryJudge(DictionaryLibrary* lib) : lib_(lib) {
  for (int c = 0; c < 256; ++c) {
    const uint8_t up = (*lib_->upcase)[c];
    if (up != c) upper_[up] = true;
  }
  for (int b = 0x80; b < 256; ++b) {
    from_unicode_.emplace(kCp437ToUnicode[b], static_cast<uint8_t>(b));
  }
}

CharClass DictionaryJudge::ClassOf(char32_t c) const {
  if (c == '\'' || c == 0x2019 || c == '-') return CharClass::kJoiner;
  if (c >= '0' && c <= '9') return CharClass::kDigit;
  int byte = -1;
  if (c < 0x80) {
    byte = static_cast<int>(c);
  } else {
    const auto found = from_unicode_.find(c);
    if (found != from_unicode_.end()) byte = found->second;
  }
  if (byte >= 0 && IsDictionaryLetter(*lib_, static_cast<uint8_t>(byte))) {
    if ((*lib_->upcase)[byte] != byte) return CharClass::kLower;
    return upper_[byte] ? CharClass::kUpper : CharClass::kCaseless;
  }
  if (c < 0x80) return CharClass::kOther;
  switch (KindOf(c)) {
    case CharKind::kLetter:
    case CharKind::kMark:
      return CharClass::kForeign;
    case CharKind::kDigit:
      return CharClass::kDigit;
    default:
      return CharClass::kOther;
  }
}

bool DictionaryJudge::ToDictionaryWord(std::string_view utf8,
                                       std::string* cp437,
                                       char32_t* offending) {
  // The typographic apostrophe (E2 80 99) is the dictionaries' "'".
  std::string plain;
  const std::string_view kApostrophe = "\xE2\x80\x99";
  if (utf8.find(kApostrophe) != std::string_view::npos) {
    plain.assign(utf8);
    for (size_t at; (at = plain.find(kApostrophe)) != std::string::npos;) {
      plain.replace(at, kApostrophe.size(), 1, '\'');
    }
    utf8 = plain;
  }
  cp437->clear();
  return Utf8ToCp437(utf8, cp437, offending) == TextError::kOk;
}

bool DictionaryJudge::IsOneWord(const std::string& w) const {
  auto letter = [&](char c) {
    return IsDictionaryLetter(*lib_, static_cast<uint8_t>(c));
  };
  if (w.empty() || !letter(w.front()) || !letter(w.back())) return false;
  for (size_t k = 1; k < w.size(); ++k) {
    if (!letter(w[k]) && !((w[k] == '\'' || w[k] == '-') && letter(w[k - 1]))) {
      return false;
    }
  }
  return true;
}

std::string DictionaryJudge::Key(const std::string& cp437) const {
  return UpcaseString(*lib_->upcase, cp437.substr(0, kMaxUserWordLength));
}

bool DictionaryJudge::IsKnown(std::string_view word) {
  if (!open_) return true;
  if (!ToDictionaryWord(word, &word_)) return true;  // nothing can hold it
  if (IsKnownWord(lib_, word_)) return true;
  if (accepted_.empty() && ignored_.empty()) return false;
  const std::string key = Key(word_);
  return accepted_.count(key) > 0 || ignored_.count(key) > 0;
}

void DictionaryJudge::Accept(const std::string& cp437) {
  accepted_.insert(Key(cp437));
}

void DictionaryJudge::SetIgnored(const std::vector<std::string>& words) {
  ignored_.clear();
  for (const std::string& w : words) ignored_.insert(Key(w));
}

}  // namespace lxv
