// How the language server judges words: letters as the dictionaries hold
// them (code page 437, the CodeTable), letters they cannot hold told apart
// from punctuation by their Unicode category (the pipe's KindOf), and a
// word known when a dictionary knows it or it is accepted for the session.
#ifndef LXV_LXVDICT_LSP_CHECK_H_
#define LXV_LXVDICT_LSP_CHECK_H_

#include <array>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dictionary/dictionary.h"
#include "lxvdict/lsp_document.h"
#include "textscan/text_scan.h"

namespace lxv {

class DictionaryJudge final : public WordJudge, public WordAlphabet {
 public:
  // lib must have been started (its CodeTable and upper-case table set).
  explicit DictionaryJudge(DictionaryLibrary* lib);

  const WordAlphabet& alphabet() const override { return *this; }
  CharClass ClassOf(char32_t c) const override;
  // Known when no dictionary is open, since nothing can be judged then.
  bool IsKnown(std::string_view word) override;

  // Whether dictionaries are open to judge by.
  void SetOpen(bool open) { open_ = open; }
  bool open() const { return open_; }

  // A word of the text (UTF-8) as the dictionaries spell it: code page 437,
  // with the typographic apostrophe as "'". False when it holds a
  // character code page 437 cannot hold (*offending: the first).
  static bool ToDictionaryWord(std::string_view utf8, std::string* cp437,
                               char32_t* offending = nullptr);
  // True for one dictionary word: letters, with an apostrophe or hyphen
  // only between two of them.
  bool IsOneWord(const std::string& cp437) const;

  // Words (code page 437) known until the server ends.
  void Accept(const std::string& cp437);
  // The words to ignore as the settings give them; replaces those given
  // before (words accepted with Accept stay).
  void SetIgnored(const std::vector<std::string>& cp437_words);

 private:
  std::string Key(const std::string& cp437) const;

  DictionaryLibrary* lib_;
  bool open_ = false;
  std::array<bool, 256> upper_{};  // the capital of another byte
  std::unordered_map<char32_t, uint8_t> from_unicode_;
  std::set<std::string> accepted_;  // upper case, code page 437
  std::set<std::string> ignored_;
  std::string word_;
};

}  // namespace lxv

#endif  // LXV_LXVDICT_LSP_CHECK_H_
