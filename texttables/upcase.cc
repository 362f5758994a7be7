// Upper-casing in code page 437.
#include "texttables/upcase.h"

namespace lxv {

uint8_t UpcaseChar(uint8_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
  switch (c) {
    case 0x87: return 0x80;  // ç Ç
    case 0x81: return 0x9A;  // ü Ü
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x82: return 0x90;  // é É
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    default: return c;
  }
}

void InitUpcaseTable(UpcaseTable* table) {
  for (int b = 0; b < 256; ++b) {
    (*table)[b] = UpcaseChar(static_cast<uint8_t>(b));
  }
}

std::string UpcaseString(const UpcaseTable& table, std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
  return out;
}

}  // namespace lxv
