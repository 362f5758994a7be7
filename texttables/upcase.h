// The code page 437 upper-case table: ASCII letters and the eight accented
// lower-case letters whose capitals the code page holds. Every other byte is
// its own upper-case form.
#ifndef LXV_TEXTTABLES_UPCASE_H_
#define LXV_TEXTTABLES_UPCASE_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lxv {

using UpcaseTable = std::array<uint8_t, 256>;

// The upper-case form of one byte.
uint8_t UpcaseChar(uint8_t c);

// Fills all 256 entries with UpcaseChar.
void InitUpcaseTable(UpcaseTable* table);

// A copy of s, of the same length, with every byte upper-cased.
std::string UpcaseString(const UpcaseTable& table, std::string_view s);

}  // namespace lxv

#endif  // LXV_TEXTTABLES_UPCASE_H_
