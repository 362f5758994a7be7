// The word rules of lxvdict's pipe.
#include "lxvdict/pipe_words.h"

#include <utf8proc.h>

#include <cctype>
#include <cstdio>

#include "lxvdict/lxvdict.h"
#include "lxvdict/pipe_text.h"

namespace lxv {

void ForEachChar(std::string_view utf8,
                 const std::function<void(char32_t, std::string_view)>& f) {
  size_t i = 0;
  while (i < utf8.size()) {
    utf8proc_int32_t c = 0;
    utf8proc_ssize_t n = utf8proc_iterate(
        reinterpret_cast<const utf8proc_uint8_t*>(utf8.data() + i),
        static_cast<utf8proc_ssize_t>(utf8.size() - i), &c);
    char32_t ch = static_cast<char32_t>(c);
    if (n <= 0) n = 1, ch = kInvalidByte;
    f(ch, utf8.substr(i, static_cast<size_t>(n)));
    i += static_cast<size_t>(n);
  }
}

bool Holdable(const CodeTable& codes, uint8_t c) {
  if (c == '\'' || c == '-') return true;
  if (c >= '0' && c <= '9') return false;
  const CharCode code = codes[c];
  if (code == 0) return c == 'A' || c == 'a';
  return code != 26 && code != 27 && code < 60;
}

bool HeldForm(const CodeTable& codes, std::string_view nfc, std::string* cp437,
              char32_t* lacking) {
  if (Utf8ToCp437(nfc, cp437) == TextError::kOk) {
    bool held = true;
    for (char ch : *cp437)
      held = held && Holdable(codes, static_cast<uint8_t>(ch));
    if (held) return true;
  }
  if (lacking != nullptr) {
    *lacking = 0;
    std::string one;
    ForEachChar(nfc, [&](char32_t c, std::string_view bytes) {
      if (*lacking == 0 && (Utf8ToCp437(bytes, &one) != TextError::kOk ||
                            !Holdable(codes, static_cast<uint8_t>(one[0])))) {
        *lacking = c;
      }
    });
  }
  return false;
}

WordMakeup MakeupOf(std::string_view nfc) {
  WordMakeup m;
  // ASCII, the most common case, without a Unicode lookup.
  bool ascii = true;
  for (char ch : nfc) {
    const uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 0x80) {
      ascii = false;
      break;
    }
    m.Letters = m.Letters || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    m.Digits = m.Digits || (c >= '0' && c <= '9');
  }
  if (ascii) return m;
  m = WordMakeup();
  ForEachChar(nfc, [&](char32_t c, std::string_view) {
    const CharKind kind = KindOf(c);
    m.Letters = m.Letters || kind == CharKind::kLetter;
    m.Digits = m.Digits || kind == CharKind::kDigit;
  });
  return m;
}

bool IsOrdinal(std::string_view w) {
  size_t digits = 0;
  while (digits < w.size() && w[digits] >= '0' && w[digits] <= '9') ++digits;
  if (digits == 0 || w.size() != digits + 2) return false;
  std::string suffix(w.substr(digits));
  for (char& ch : suffix) ch = static_cast<char>(std::tolower(ch));
  const int last = w[digits - 1] - '0';
  const bool teen = digits >= 2 && w[digits - 2] == '1';
  const char* want = teen        ? "th"
                     : last == 1 ? "st"
                     : last == 2 ? "nd"
                     : last == 3 ? "rd"
                                 : "th";
  return suffix == want;
}

std::string SuggestionBase(const CodeTable& codes, std::string_view nfc) {
  std::string base;
  std::string one;
  ForEachChar(nfc, [&](char32_t c, std::string_view bytes) {
    if (KindOf(c) == CharKind::kDigit) return;
    if (Utf8ToCp437(bytes, &one) != TextError::kOk ||
        !Holdable(codes, static_cast<uint8_t>(one[0]))) {
      // What code page 437 cannot hold is left out of one.
      if (Utf8ToCp437(WithoutMarks(bytes), &one) == TextError::kInvalidUtf8) {
        return;
      }
    }
    for (char ch : one) {
      if (Holdable(codes, static_cast<uint8_t>(ch))) base.push_back(ch);
    }
  });
  return base;
}

bool DictionariesKnow(DictionaryLibrary* lib, Suggester* suggester,
                      const std::string& nfc) {
  const WordMakeup makeup = MakeupOf(nfc);
  if (!makeup.Letters) return true;
  if (makeup.Digits && IsOrdinal(nfc)) return true;
  std::string cp437;
  // A name typed in lower case ("paris") is known to lookup, which has no
  // case, but not as typed: it is known only as the session knows it.
  return !makeup.Digits && HeldForm(lib->Codes, nfc, &cp437) &&
         IsKnownWord(lib, cp437) && !suggester->IsNameInLowerCase(cp437);
}

std::vector<std::string> SuggestionsFor(const CodeTable& codes,
                                        Suggester* suggester,
                                        const std::string& nfc,
                                        const SuggestOptions& options) {
  const std::string base = SuggestionBase(codes, nfc);
  if (base.empty()) return {};
  return suggester->Suggest(base, options);
}

bool IsOneWord(std::string_view nfc) {
  bool one_word = !nfc.empty();
  bool after_letter = false;
  bool joiner = false;
  ForEachChar(nfc, [&](char32_t c, std::string_view) {
    const CharKind kind = KindOf(c);
    if (kind == CharKind::kLetter ||
        (kind == CharKind::kMark && after_letter)) {
      after_letter = true;
      joiner = false;
    } else if ((c == '\'' || c == '-') && after_letter) {
      after_letter = false;
      joiner = true;
    } else {
      one_word = false;
    }
  });
  return one_word && !joiner;
}

std::string Lowered(std::string_view utf8) {
  std::string lower;
  ForEachChar(utf8, [&](char32_t c, std::string_view bytes) {
    const utf8proc_int32_t l =
        c == kInvalidByte ? -1 : utf8proc_tolower(static_cast<int32_t>(c));
    if (l < 0 || static_cast<char32_t>(l) == c) {
      lower.append(bytes);
      return;
    }
    utf8proc_uint8_t out[4];
    const utf8proc_ssize_t n = utf8proc_encode_char(l, out);
    lower.append(reinterpret_cast<const char*>(out), static_cast<size_t>(n));
  });
  return lower;
}

std::string CodeName(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return code;
}

std::string Printable(std::string_view text, size_t limit) {
  std::string shown;
  ForEachChar(text.substr(0, limit), [&](char32_t c, std::string_view bytes) {
    if (c == kInvalidByte || c < 0x20 || c == 0x7F) {
      shown.push_back('?');
    } else {
      shown.append(bytes);
    }
  });
  return shown;
}

}  // namespace lxv
