// UTF-8 to code page 437 and back, at the edge of the tool.
#include <algorithm>
#include <utility>

#include "lxvdict/lxvdict.h"

namespace lxv {

const std::array<char32_t, 256> kCp437ToUnicode = [] {
  static constexpr char32_t kHigh[128] = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
      0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
      0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
      0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
      0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
      0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
      0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
      0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
      0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
      0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
      0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
      0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
      0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
      0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
      0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
  };
  std::array<char32_t, 256> table{};
  for (int b = 0; b < 128; ++b) table[b] = static_cast<char32_t>(b);
  for (int b = 128; b < 256; ++b) table[b] = kHigh[b - 128];
  return table;
}();

namespace {

// The bytes 0x80-0xFF sorted by their character, for the way back.
struct Reverse {
  std::array<std::pair<char32_t, uint8_t>, 128> Entries;
  Reverse() {
    for (int b = 128; b < 256; ++b) {
      Entries[b - 128] = {kCp437ToUnicode[b], static_cast<uint8_t>(b)};
    }
    std::sort(Entries.begin(), Entries.end());
  }
  bool Find(char32_t c, uint8_t* byte) const {
    auto it = std::lower_bound(Entries.begin(), Entries.end(), c,
                               [](const std::pair<char32_t, uint8_t>& e,
                                  char32_t v) { return e.first < v; });
    if (it == Entries.end() || it->first != c) return false;
    *byte = it->second;
    return true;
  }
};

const Reverse& ReverseTable() {
  static const Reverse reverse;
  return reverse;
}

// Decodes one character at s[*i], advancing *i; false when malformed.
bool DecodeUtf8(std::string_view s, size_t* i, char32_t* c) {
  const uint8_t b0 = static_cast<uint8_t>(s[*i]);
  int length;
  char32_t value;
  char32_t minimum;
  if (b0 < 0x80) {
    *c = b0;
    ++*i;
    return true;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, value = b0 & 0x1F, minimum = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, value = b0 & 0x0F, minimum = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, value = b0 & 0x07, minimum = 0x10000;
  } else {
    return false;  // a continuation byte, C0/C1 or F5-FF
  }
  if (s.size() - *i < static_cast<size_t>(length)) return false;
  for (int k = 1; k < length; ++k) {
    const uint8_t b = static_cast<uint8_t>(s[*i + k]);
    if ((b & 0xC0) != 0x80) return false;
    value = (value << 6) | (b & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF ||
      (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  *c = value;
  *i += length;
  return true;
}

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Code page 437 holds nothing beyond the Basic Multilingual Plane.
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

TextError Utf8ToCp437(std::string_view utf8, std::string* cp437,
                      char32_t* offending) {
  cp437->clear();
  // Pure ASCII, by far the most common case, is the same in both.
  if (IsAscii(utf8)) {
    cp437->assign(utf8);
    return TextError::kOk;
  }
  const Reverse& reverse = ReverseTable();
  TextError result = TextError::kOk;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t c;
    if (!DecodeUtf8(utf8, &i, &c)) return TextError::kInvalidUtf8;
    uint8_t byte;
    if (c < 0x80) {
      byte = static_cast<uint8_t>(c);
    } else if (!reverse.Find(c, &byte)) {
      // Keep going: malformed input later on is the stronger finding.
      if (result == TextError::kOk && offending != nullptr) *offending = c;
      result = TextError::kNotInCp437;
      continue;
    }
    cp437->push_back(static_cast<char>(byte));
  }
  return result;
}

void AppendCp437AsUtf8(std::string_view cp437, std::string* utf8) {
  for (char ch : cp437) {
    AppendUtf8(kCp437ToUnicode[static_cast<uint8_t>(ch)], utf8);
  }
}

bool IsValidUtf8(std::string_view text) {
  size_t i = 0;
  char32_t c;
  while (i < text.size()) {
    if (!DecodeUtf8(text, &i, &c)) return false;
  }
  return true;
}

void AppendLatin1AsUtf8(std::string_view latin1, std::string* utf8) {
  for (char ch : latin1) AppendUtf8(static_cast<uint8_t>(ch), utf8);
}

std::string Cp437ToUtf8(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  AppendCp437AsUtf8(cp437, &utf8);
  return utf8;
}

}  // namespace lxv
