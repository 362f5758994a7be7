// What a word of the text is to lxvdict's pipe: the form the dictionaries
// hold it in (code page 437, their alphabet), numbers and ordinals that are
// known without them, the letters suggestions are looked for from, and
// the shape of a word an editor tells the pipe to store.
#ifndef LXV_LXVDICT_PIPE_WORDS_H_
#define LXV_LXVDICT_PIPE_WORDS_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/format.h"
#include "lxvdict/suggest.h"

namespace lxv {

// Calls f(character, its bytes) for each character of UTF-8 text; a byte
// that starts no valid character is kInvalidByte.
void ForEachChar(std::string_view utf8,
                 const std::function<void(char32_t, std::string_view)>& f);

// A letter, apostrophe or hyphen of code page 437 that the dictionaries
// hold (their CodeTable).
bool Holdable(const CodeTable& codes, uint8_t c);

// The word (NFC) in code page 437, when the dictionaries can hold it;
// else false, with *lacking the first character they cannot hold.
bool HeldForm(const CodeTable& codes, std::string_view nfc, std::string* cp437,
              char32_t* lacking = nullptr);

// What a word (NFC) is made of.
struct WordMakeup {
  bool Letters = false;
  bool Digits = false;
};
WordMakeup MakeupOf(std::string_view nfc);

// 1st, 2nd, 3rd, 4th, 11th, 21st...: English ordinals, known as numbers
// are.
bool IsOrdinal(std::string_view word);

// The letters of a word (NFC) that suggestions are looked for from: those
// the dictionaries hold, an accented letter they lack by its letter
// without the accent ("ř" by "r"); digits and other letters left out.
std::string SuggestionBase(const CodeTable& codes, std::string_view nfc);

// Whether the dictionaries know a word of the text (NFC) as the pipe
// answers it, before the words of its session: a word without letters (a
// number), an ordinal, or a word of code page 437 that lookup knows, and
// not a name typed in lower case (Suggester::IsNameInLowerCase). Shared by
// every checker of words of the text (the pipe, the Enchant provider), so
// that they answer alike.
bool DictionariesKnow(DictionaryLibrary* lib, Suggester* suggester,
                      const std::string& nfc);

// The suggestions for an unknown word of the text (NFC), best first, as
// the pipe gives them (code page 437): those of its SuggestionBase.
std::vector<std::string> SuggestionsFor(const CodeTable& codes,
                                        Suggester* suggester,
                                        const std::string& nfc,
                                        const SuggestOptions& options);

// Letters (with their marks), an apostrophe or hyphen only between two of
// them: what may be stored as a word.
bool IsOneWord(std::string_view nfc);

// The word in lower case.
std::string Lowered(std::string_view utf8);

// "U+00F8"
std::string CodeName(char32_t c);

// Text of the input as a message shows it: at most limit bytes, bytes that
// are no UTF-8 and control characters as '?'.
std::string Printable(std::string_view text, size_t limit);

}  // namespace lxv

#endif  // LXV_LXVDICT_PIPE_WORDS_H_
