// Characters, normal forms and the word scanner of lxvdict's pipe.
//
// Unicode's tables (letters, marks, normalisation, case folding) come from
// libutf8proc, a small C library that Debian keeps; the scanner's own UTF-8
// decoding only finds where characters start, so that a line cut into
// pieces anywhere decodes as it would whole.
#include "lxvdict/pipe_text.h"

#include <utf8proc.h>

#include <cstdlib>

namespace lxv {

CharKind KindOf(char32_t c) {
  if (c < 0x80) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
      return CharKind::kLetter;
    }
    return c >= '0' && c <= '9' ? CharKind::kDigit : CharKind::kOther;
  }
  if (c > 0x10FFFF) return CharKind::kOther;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
      return CharKind::kLetter;
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
      return CharKind::kMark;
    case UTF8PROC_CATEGORY_ND:
      return CharKind::kDigit;
    default:
      return CharKind::kOther;
  }
}

namespace {

std::string Map(std::string_view utf8, int options) {
  utf8proc_uint8_t* out = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                   static_cast<utf8proc_ssize_t>(utf8.size()), &out,
                   static_cast<utf8proc_option_t>(options));
  if (n < 0) return std::string(utf8);
  std::string result(reinterpret_cast<const char*>(out),
                     static_cast<size_t>(n));
  std::free(out);
  return result;
}

bool IsAscii(std::string_view s) {
  for (char ch : s) {
    if (static_cast<uint8_t>(ch) >= 0x80) return false;
  }
  return true;
}

// The length of the character a lead byte starts; 0 for a byte that
// starts none.
size_t SequenceLength(uint8_t lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::string ToNfc(std::string_view utf8) {
  // ASCII is its own normal form, and by far the most common text.
  if (IsAscii(utf8)) return std::string(utf8);
  return Map(utf8, UTF8PROC_STABLE | UTF8PROC_COMPOSE);
}

std::string FoldedKey(std::string_view utf8) {
  if (IsAscii(utf8)) {
    std::string key(utf8);
    for (char& ch : key) {
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return key;
  }
  return Map(utf8, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);
}

std::string WithoutMarks(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Map(utf8, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_COMPAT |
                       UTF8PROC_STRIPMARK);
}

// ---- WordScanner
// --------------------------------------------------------------

void WordScanner::StartLine(size_t base) {
  position_ = base;
  pending_.clear();
  word_.clear();
  in_word_ = joiner_ = overlong_ = false;
}

void WordScanner::Feed(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (!pending_.empty()) {
      if ((b & 0xC0) == 0x80) {
        pending_.push_back(static_cast<char>(b));
        if (pending_.size() < SequenceLength(pending_[0])) continue;
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(
            reinterpret_cast<const utf8proc_uint8_t*>(pending_.data()),
            static_cast<utf8proc_ssize_t>(pending_.size()), &c);
        if (n == static_cast<utf8proc_ssize_t>(pending_.size())) {
          const std::string one = std::move(pending_);
          pending_.clear();
          Character(static_cast<char32_t>(c), one);
        } else {
          // Overlong, a surrogate, beyond U+10FFFF: each byte stands alone.
          FlushPending();
        }
        continue;
      }
      FlushPending();
    }
    const size_t length = SequenceLength(b);
    if (length == 1) {
      Character(b, bytes.substr(i, 1));
    } else if (length == 0) {
      Character(kInvalidByte, bytes.substr(i, 1));
    } else {
      pending_.push_back(static_cast<char>(b));
    }
  }
}

void WordScanner::FlushPending() {
  const std::string bytes = std::move(pending_);
  pending_.clear();
  for (size_t k = 0; k < bytes.size(); ++k) {
    Character(kInvalidByte, std::string_view(bytes).substr(k, 1));
  }
}

void WordScanner::EndLine() {
  FlushPending();
  EndWord();
  if (markup_ != nullptr) markup_->EndLine();
}

void WordScanner::Character(char32_t c, std::string_view bytes) {
  const bool text = markup_ == nullptr || markup_->IsText(c);
  const CharKind kind =
      c == kInvalidByte || !text ? CharKind::kOther : KindOf(c);
  const bool starts = kind == CharKind::kLetter || kind == CharKind::kDigit;
  auto append = [&] {
    if (word_.size() + bytes.size() > kMaxWordBytes) {
      overlong_ = true;
    } else if (!overlong_) {
      word_.append(bytes);
    }
  };
  if (in_word_) {
    if (starts || (kind == CharKind::kMark && !joiner_)) {
      joiner_ = false;
      append();
    } else if (text && (c == '\'' || c == '-') && !joiner_) {
      // Joins only when a letter or digit follows.
      joiner_ = true;
      append();
    } else {
      EndWord();
    }
  } else if (starts) {
    in_word_ = true;
    word_start_ = position_;
    append();
  }
  ++position_;
}

void WordScanner::EndWord() {
  if (!in_word_) return;
  if (joiner_ && !overlong_) word_.pop_back();
  if (!overlong_) sink_(TextWord{word_, word_start_});
  word_.clear();
  in_word_ = joiner_ = overlong_ = false;
}

}  // namespace lxv
