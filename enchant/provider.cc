// The Enchant provider "lexivore" (enchant_lexivore.so): Enchant's programs
// (gedit, Geany, Evolution, Python's enchant...) check and suggest against
// a Lexivore main dictionary found by name (dictionary/places.h) and the
// user's VORNE1.USR..VORNE9.USR, and the words they add are stored there as
// update stores them, one at a time under update's lock.
//
// A dictionary holds the main dictionary and the user dictionaries open
// for reading only; a word added is stored by StoreUserWordNow, which
// opens the user dictionaries afresh under the lock, and the dictionaries
// are then opened again. So nothing this provider holds is ever written
// back over what another program stored.
//
// Words arrive as UTF-8 of a given length. Whatever they hold (invalid
// UTF-8, NUL bytes, letters outside code page 437, a megabyte of text)
// they are answered: unknown, no suggestion, or refused with the error of
// Enchant's dictionary. No entry point lets an exception out, prints, or
// ends the host program; each dictionary takes a lock of its own, as the
// library it holds is not to be used by two threads at once.
#include <enchant-provider.h>
#include <glib.h>

#include <array>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.h"
#include "dictionary/places.h"
#include "lxvdict/checking_set.h"
#include "lxvdict/lxvdict.h"
#include "lxvdict/suggest.h"
#include "platform/env.h"
#include "platform/exit_chain.h"
#include "texttables/upcase.h"

namespace lxv {
namespace {

constexpr char32_t kRightQuote = 0x2019;  // ’, the typographic apostrophe

// The main dictionary and the user dictionaries, open for reading. The
// exit chain is destroyed first, so that its step closes them while the
// library still exists.
struct OpenDictionaries {
  DictionaryLibrary Lib;
  ExitChain Exits;
};

// A word as the dictionaries see it: code page 437, and whether the text
// wrote its apostrophes as ’.
struct Word {
  std::string Text;
  bool RightQuotes = false;
};

class LexivoreDictionary {
 public:
  explicit LexivoreDictionary(const DictionaryLocation& location)
      : location_(location), env_(NewPosixEnv(DriveMap::Default())) {
    InitUpcaseTable(&upcase_);
  }

  // Opens the dictionaries; false, with *error, when the main one cannot
  // be used.
  bool Open(std::string* error) {
    std::unique_ptr<OpenDictionaries> open = OpenAll(error);
    if (open == nullptr) return false;
    open_ = std::move(open);
    for (int c = 0; c < 256; ++c) {
      word_char_[c] = IsWordLetter(open_->Lib, static_cast<uint8_t>(c)) ||
                      (c >= '0' && c <= '9');
    }
    return true;
  }

  // 0 known, 1 unknown.
  int Check(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!Decode(utf8, &checked_)) return 1;
    return IsKnownText(checked_.Text) ? 0 : 1;
  }

  std::vector<std::string> Suggest(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> result;
    Word word;
    if (!Decode(utf8, &word) || HasDigit(word.Text)) return result;
    // A hyphenated word gets the suggestions of its first unknown part, as
    // the pipe gives them, each in the place of that part.
    std::string_view text = word.Text;
    size_t from = 0, to = text.size();
    if (!IsKnownWord(&open_->Lib, word.Text)) {
      for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('-', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start &&
            !IsKnownText(std::string(text.substr(start, end - start)))) {
          from = start;
          to = end;
          break;
        }
        start = end + 1;
      }
    }
    for (std::string& s : SuggestWords(
             &open_->Lib, text.substr(from, to - from), SuggestOptions())) {
      std::string whole(text.substr(0, from));
      whole += s;
      whole += text.substr(to);
      result.push_back(ToUtf8(whole, word.RightQuotes));
    }
    return result;
  }

  // Stores a word in the user dictionaries; false, with *error, when it is
  // not stored (it is then accepted until the dictionary is closed).
  bool AddToPersonal(std::string_view utf8, std::string* error) {
    std::lock_guard<std::mutex> hold(mutex_);
    Word word;
    if (!Decode(utf8, &word) || !IsStorable(word.Text)) {
      *error = "Lexivore cannot store \"" + Shown(utf8) +
               "\": a dictionary word is letters of code page 437, with an "
               "apostrophe or hyphen only between two of them";
      return false;
    }
    if (word.Text.size() > static_cast<size_t>(kMaxUserWordLength)) {
      *error = "Lexivore cannot store \"" + Shown(utf8) +
               "\": it is longer than 30 letters, and lookup looks at 30";
      return false;
    }
    if (IsKnownWord(&open_->Lib, word.Text)) return true;
    const StoreOutcome stored =
        StoreUserWordNow(env_.get(), &upcase_, location_, word.Text);
    if (stored.Result == StoreOutcome::kRefused) {
      session_.insert(SessionKey(word.Text));
      *error = "Lexivore did not store \"" + Shown(utf8) + "\": " + stored.Why +
               "; it is accepted until the dictionary is closed";
      return false;
    }
    // Opened again, to see the word and whatever else was stored; when
    // that fails (the directory is gone), the word is still accepted.
    std::string ignored;
    std::unique_ptr<OpenDictionaries> open = OpenAll(&ignored);
    if (open != nullptr) {
      open_ = std::move(open);
    } else {
      session_.insert(SessionKey(word.Text));
    }
    return true;
  }

  void AddToSession(std::string_view utf8) {
    std::lock_guard<std::mutex> hold(mutex_);
    Word word;
    if (Decode(utf8, &word)) session_.insert(SessionKey(word.Text));
  }

 private:
  std::unique_ptr<OpenDictionaries> OpenAll(std::string* error) {
    auto open = std::make_unique<OpenDictionaries>();
    InitDictionaryLibrary(&open->Lib, env_.get(), &upcase_, &open->Exits);
    std::vector<std::string> warnings;  // a host program has no place for them
    if (!OpenCheckingSet(&open->Lib, location_, false, &warnings, error)) {
      return nullptr;
    }
    return open;
  }

  // Converts text to a word of code page 437 (’ taken as '), leading and
  // trailing apostrophes and hyphens left out. False when it is not a word
  // of the dictionaries' kind: invalid UTF-8, a character code page 437
  // lacks, a character that is no letter, digit, apostrophe or hyphen, or
  // an apostrophe or hyphen that is not between two of those. Check, the
  // entry point called for every word of a text, reuses its buffers.
  bool Decode(std::string_view utf8, Word* word) {
    word->RightQuotes = false;
    std::string_view text = utf8;
    if (utf8.find('\xE2') != std::string_view::npos) {
      quotes_.clear();
      size_t piece = 0;
      for (size_t i = 0; i + 2 < utf8.size(); ++i) {
        if (utf8.compare(i, 3, "\xE2\x80\x99") != 0) continue;
        quotes_.append(utf8.substr(piece, i - piece));
        quotes_.push_back('\'');
        piece = i + 3;
        i += 2;
        word->RightQuotes = true;
      }
      quotes_.append(utf8.substr(piece));
      text = quotes_;
    }
    std::string& w = word->Text;
    if (Utf8ToCp437(text, &w) != TextError::kOk) return false;
    auto is_link = [](char c) { return c == '\'' || c == '-'; };
    size_t end = w.size();
    while (end > 0 && is_link(w[end - 1])) --end;
    w.resize(end);
    size_t start = 0;
    while (start < w.size() && is_link(w[start])) ++start;
    w.erase(0, start);
    if (w.empty()) return false;
    for (size_t k = 0; k < w.size(); ++k) {
      if (IsWordChar(w[k])) continue;
      if (!is_link(w[k]) || !IsWordChar(w[k - 1]) || !IsWordChar(w[k + 1])) {
        return false;
      }
    }
    return true;
  }

  bool IsWordChar(char c) const { return word_char_[static_cast<uint8_t>(c)]; }

  static bool HasDigit(std::string_view w) {
    return w.find_first_of("0123456789") != std::string_view::npos;
  }

  // Letters, with an apostrophe or hyphen only between two of them, as
  // the pipe takes a word to store.
  bool IsStorable(std::string_view w) const {
    for (size_t k = 0; k < w.size(); ++k) {
      const uint8_t c = static_cast<uint8_t>(w[k]);
      if (IsWordLetter(open_->Lib, c)) continue;
      if ((c != '\'' && c != '-') || k == 0 || k + 1 == w.size() ||
          !IsWordLetter(open_->Lib, static_cast<uint8_t>(w[k - 1]))) {
        return false;
      }
    }
    return !w.empty();
  }

  // What the pipe answers for the word: known when a word with a digit
  // (never checked), held by a dictionary or accepted for the session, or
  // hyphenated with every part known.
  bool IsKnownText(const std::string& w) {
    if (HasDigit(w)) return true;
    if (IsKnownWord(&open_->Lib, w)) return true;
    if (!session_.empty() && session_.count(SessionKey(w)) > 0) return true;
    if (w.find('-') == std::string::npos) return false;
    for (size_t start = 0; start <= w.size();) {
      size_t end = w.find('-', start);
      if (end == std::string_view::npos) end = w.size();
      if (end > start && !IsKnownText(w.substr(start, end - start))) {
        return false;
      }
      start = end + 1;
    }
    return true;
  }

  // A word accepted for the session, as lookup sees it: its first 30
  // characters, upper-cased.
  std::string SessionKey(std::string_view w) const {
    return UpcaseString(upcase_, w.substr(0, kMaxUserWordLength));
  }

  static std::string ToUtf8(std::string_view cp437, bool right_quotes) {
    std::string utf8;
    for (char c : cp437) {
      if (c == '\'' && right_quotes) {
        utf8 += "\xE2\x80\x99";
      } else {
        AppendCp437AsUtf8(std::string_view(&c, 1), &utf8);
      }
    }
    return utf8;
  }

  // Up to 60 bytes of the word for a message, control characters and
  // invalid UTF-8 shown as '?'.
  static std::string Shown(std::string_view utf8) {
    std::string shown;
    std::string ignored;
    for (size_t i = 0; i < utf8.size() && shown.size() < 60;) {
      size_t n = 1;
      const uint8_t lead = static_cast<uint8_t>(utf8[i]);
      if (lead >= 0xC0) n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const std::string_view c = utf8.substr(i, n);
      const bool valid = (lead >= 0x20 && lead < 0x7F) ||
                         (lead >= 0xC0 && c.size() == n &&
                          Utf8ToCp437(c, &ignored) != TextError::kInvalidUtf8);
      shown += valid ? std::string(c) : "?";
      i += valid ? n : 1;
    }
    return shown;
  }

  DictionaryLocation location_;
  std::unique_ptr<Env> env_;
  UpcaseTable upcase_{};
  std::unique_ptr<OpenDictionaries> open_;
  std::set<std::string> session_;      // upper case, code page 437
  std::array<bool, 256> word_char_{};  // letters and digits
  Word checked_;                       // the word Check works on
  std::string quotes_;                 // the text with ’ taken as '
  std::mutex mutex_;
};

LexivoreDictionary* Of(EnchantDict* me) {
  return static_cast<LexivoreDictionary*>(me->user_data);
}

// A list that Enchant frees with g_strfreev.
char** StringList(const std::vector<std::string>& items, size_t* count) {
  *count = items.size();
  if (items.empty()) return nullptr;
  char** list = g_new0(char*, items.size() + 1);
  for (size_t k = 0; k < items.size(); ++k)
    list[k] = g_strdup(items[k].c_str());
  return list;
}

// ---- The entry points ------------------------------------------------------

int DictCheck(EnchantDict* me, const char* word, size_t len) {
  try {
    return Of(me)->Check(std::string_view(word, len));
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory checking a word");
    return -1;
  }
}

char** DictSuggest(EnchantDict* me, const char* word, size_t len,
                   size_t* out_n_suggs) {
  *out_n_suggs = 0;
  try {
    return StringList(Of(me)->Suggest(std::string_view(word, len)),
                      out_n_suggs);
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory suggesting words");
    *out_n_suggs = 0;
    return nullptr;
  }
}

void DictAddToPersonal(EnchantDict* me, const char* word, size_t len) {
  try {
    std::string error;
    if (!Of(me)->AddToPersonal(std::string_view(word, len), &error)) {
      enchant_dict_set_error(me, error.c_str());
    }
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory storing a word");
  }
}

void DictAddToSession(EnchantDict* me, const char* word, size_t len) {
  try {
    Of(me)->AddToSession(std::string_view(word, len));
  } catch (...) {
    enchant_dict_set_error(me, "Lexivore ran out of memory");
  }
}

const char* DictExtraWordCharacters(EnchantDict*) { return "'\xE2\x80\x99-"; }

// Letters and digits anywhere, an apostrophe or hyphen inside a word (n is
// 0 for the first character, 1 for one inside, 2 for the last). A letter
// that code page 437 lacks belongs to the word too, which is then unknown.
int DictIsWordCharacter(EnchantDict*, uint32_t uc, size_t n) {
  if (uc == '\'' || uc == kRightQuote || uc == '-') return n == 1;
  return g_unichar_isalnum(static_cast<gunichar>(uc)) ? 1 : 0;
}

EnchantDict* RequestDict(EnchantProvider* me, const char* tag) {
  try {
    DictionaryLocation location;
    if (!FindDictionaryByName(PlacesFromEnvironment(), tag, &location).ok()) {
      return nullptr;  // another provider's language, most likely
    }
    auto dictionary = std::make_unique<LexivoreDictionary>(location);
    std::string error;
    if (!dictionary->Open(&error)) {
      enchant_provider_set_error(me, ("Lexivore: " + error).c_str());
      return nullptr;
    }
    EnchantDict* dict = g_new0(EnchantDict, 1);
    dict->user_data = dictionary.release();
    dict->check = DictCheck;
    dict->suggest = DictSuggest;
    dict->add_to_personal = DictAddToPersonal;
    dict->add_to_session = DictAddToSession;
    dict->get_extra_word_characters = DictExtraWordCharacters;
    dict->is_word_character = DictIsWordCharacter;
    return dict;
  } catch (...) {
    enchant_provider_set_error(me, "Lexivore ran out of memory");
    return nullptr;
  }
}

void DisposeDict(EnchantProvider*, EnchantDict* dict) {
  delete Of(dict);
  g_free(dict);
}

int DictionaryExists(EnchantProvider*, const char* tag) {
  try {
    DictionaryLocation location;
    return FindDictionaryByName(PlacesFromEnvironment(), tag, &location).ok();
  } catch (...) {
    return 0;
  }
}

char** ListDicts(EnchantProvider*, size_t* out_n_dicts) {
  *out_n_dicts = 0;
  try {
    std::vector<std::string> names;
    for (const DictionaryLocation& at :
         ListDictionaries(PlacesFromEnvironment())) {
      names.push_back(at.Name);
    }
    return StringList(names, out_n_dicts);
  } catch (...) {
    *out_n_dicts = 0;
    return nullptr;
  }
}

const char* Identify(EnchantProvider*) { return "lexivore"; }
const char* Describe(EnchantProvider*) { return "Lexivore Provider"; }
void Dispose(EnchantProvider* me) { g_free(me); }

}  // namespace
}  // namespace lxv

extern "C" {

// What Enchant calls when it loads the module.
__attribute__((visibility("default"))) EnchantProvider* init_enchant_provider(
    void) {
  EnchantProvider* provider = g_new0(EnchantProvider, 1);
  provider->dispose = lxv::Dispose;
  provider->request_dict = lxv::RequestDict;
  provider->dispose_dict = lxv::DisposeDict;
  provider->dictionary_exists = lxv::DictionaryExists;
  provider->identify = lxv::Identify;
  provider->describe = lxv::Describe;
  provider->list_dicts = lxv::ListDicts;
  return provider;
}

}  // extern "C"
