// The sounds-like key: the letters of the word with the accents folded,
// read left to right, each letter turned into its sound by its
// neighbours.
#include "lxvdict/sounds_like.h"

#include <array>
#include <cstdint>

namespace lxv {
namespace {

// The base letter of each code page 437 byte, upper case; 0 for a byte
// that is no letter.
constexpr std::array<char, 256> kBaseLetter = [] {
  std::array<char, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<char>(c);
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<char>(c - 32);
  // 0x80 to 0xA5: the accented letters of the code page.
  const char* accented = "CUEAAAACEEEIIIAAEEEOOOUUYOU";
  for (int i = 0; accented[i] != '\0'; ++i) t[0x80 + i] = accented[i];
  const char* more = "AIOUNN";
  for (int i = 0; more[i] != '\0'; ++i) t[0xA0 + i] = more[i];
  return t;
}();

bool IsVowel(char c) {
  return c == 'A' || c == 'E' || c == 'I' || c == 'O' || c == 'U';
}

bool IsFront(char c) { return c == 'E' || c == 'I' || c == 'Y'; }

}  // namespace

std::string SoundsLikeKey(std::string_view upper) {
  std::string s;
  s.reserve(upper.size());
  for (char ch : upper) {
    const char b = kBaseLetter[static_cast<uint8_t>(ch)];
    if (b != 0) s.push_back(b);
  }
  const size_t n = s.size();
  auto at = [&](size_t k) { return k < n ? s[k] : '\0'; };
  std::string key;
  auto emit = [&](char c) {
    if (key.empty() || key.back() != c) key.push_back(c);
  };
  size_t i = 0;
  // Letters silent at the start: KN, GN, PN, PS, WR; X sounds as S, WH as W.
  if (n >= 2) {
    const char a = s[0], b = s[1];
    if ((b == 'N' && (a == 'K' || a == 'G' || a == 'P')) ||
        (a == 'P' && b == 'S') || (a == 'W' && b == 'R')) {
      i = 1;
    } else if (a == 'W' && b == 'H') {
      emit('W');
      i = 2;
    }
  }
  if (i == 0 && n >= 1 && s[0] == 'X') {
    emit('S');
    i = 1;
  }
  for (; i < n; ++i) {
    const char c = s[i];
    const char prev = i > 0 ? s[i - 1] : '\0';
    const char next = at(i + 1);
    if (c == prev && c != 'C') continue;  // a doubled letter sounds once
    if (IsVowel(c)) {
      if (i == 0) emit('A');
      continue;
    }
    switch (c) {
      case 'B':
        if (!(prev == 'M' && i + 1 == n)) emit('B');  // the B of "lamb"
        break;
      case 'C':
        if (next == 'I' && at(i + 2) == 'A') {
          emit('X');
        } else if (next == 'H') {
          emit(prev == 'S' ? 'K' : 'X');
          ++i;
        } else if (IsFront(next)) {
          emit('S');
        } else {
          emit('K');
        }
        break;
      case 'D':
        if (next == 'G' && IsFront(at(i + 2))) {
          emit('J');
          ++i;
        } else {
          emit('T');
        }
        break;
      case 'G':
        if (next == 'H') {
          // GH: hard at the start, silent elsewhere ("night", "though").
          if (i == 0) emit('K');
          ++i;
        } else if (next == 'N' &&
                   (i + 2 == n ||
                    (i + 4 == n && at(i + 2) == 'E' && at(i + 3) == 'D'))) {
          // silent: "sign", "signed"
        } else if (IsFront(next)) {
          emit('J');
        } else {
          emit('K');
        }
        break;
      case 'H':
        if (IsVowel(next) && prev != 'C' && prev != 'S' && prev != 'P' &&
            prev != 'T' && prev != 'G') {
          emit('H');
        }
        break;
      case 'K':
        if (prev != 'C') emit('K');
        break;
      case 'P':
        if (next == 'H') {
          emit('F');
          ++i;
        } else {
          emit('P');
        }
        break;
      case 'Q':
        emit('K');
        if (next == 'U') {  // QU sounds as KW
          emit('W');
          ++i;
        }
        break;
      case 'S':
        if (next == 'H') {
          emit('X');
          ++i;
        } else if (next == 'I' && (at(i + 2) == 'O' || at(i + 2) == 'A')) {
          emit('X');
        } else {
          emit('S');
        }
        break;
      case 'T':
        if (next == 'I' && (at(i + 2) == 'O' || at(i + 2) == 'A')) {
          emit('X');
        } else if (next == 'H') {
          emit('D');
          ++i;
        } else if (!(next == 'C' && at(i + 2) == 'H')) {
          emit('T');
        }
        break;
      case 'V':
        emit('F');
        break;
      case 'W':
      case 'Y':
        if (IsVowel(next)) emit(c);
        break;
      case 'X':
        emit('K');
        emit('S');
        break;
      case 'Z':
        emit('S');
        break;
      default:  // F, J, L, M, N, R
        emit(c);
        break;
    }
  }
  return key;
}

}  // namespace lxv
