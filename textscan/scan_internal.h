// What the scanners of text_scan.cc, markdown.cc and source.cc share: UTF-8
// decoding and the splitting of a stretch of prose into words.
#ifndef LXV_TEXTSCAN_SCAN_INTERNAL_H_
#define LXV_TEXTSCAN_SCAN_INTERNAL_H_

#include <cstddef>
#include <string_view>
#include <vector>

#include "textscan/text_scan.h"

namespace lxv::scan {

// The character at byte i of s and its length in bytes; a byte that starts
// no valid character is U+FFFD of length 1.
char32_t DecodeAt(std::string_view s, size_t i, size_t* length);

// Appends the words of bytes [start, end) of line: blank-separated chunks
// that are URLs or e-mail addresses are passed over, and so is a word right
// after "@" or "\" (a mention, a documentation tag, a TeX command). With
// split_identifiers, camelCase words are given with their parts too.
void SplitWords(std::string_view line, size_t start, size_t end,
                const WordAlphabet& alphabet, bool split_identifiers,
                std::vector<WordSpan>* words);

void ScanMarkdownLine(std::string_view line, const WordAlphabet& alphabet,
                      ScanState* state, std::vector<WordSpan>* words);
void ScanSourceLine(TextSyntax syntax, std::string_view line,
                    const WordAlphabet& alphabet, ScanState* state,
                    std::vector<WordSpan>* words);

constexpr uint8_t kFirstLine = 1;

}  // namespace lxv::scan

#endif  // LXV_TEXTSCAN_SCAN_INTERNAL_H_
